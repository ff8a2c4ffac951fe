// The data frame's lifecycle with embedded frames, its deferred refresh and positioning, its
// saved-state section and version, and the frame list; offscreen, no database.
#include "ui/data_frame.h"

#include "ground/exceptions.h"
#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/splitter.h"

#include "message_boxes.h"
#include "private_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QTemporaryDir>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A frame that writes every step it is given into a shared log, and shows its "current record".
class LogFrame : public TswDataFrame
{
    Q_OBJECT
public:
    LogFrame(QObject *AOwner, const QString &AName, QStringList *ALog) : TswDataFrame(AOwner), Log(ALog)
    {
        setObjectName(AName);
        // Through the frame it is given, not this: the base's destructor ends a frame not yet done,
        // when this is a LogFrame no more.
        auto log = [ALog](const char *step) {
            return [ALog, step](TswDataFrame *f) { ALog->append(f->objectName() + QLatin1Char('.') + QLatin1String(step)); };
        };
        OnInit = log("init");
        OnLoadData = log("load");
        OnLoadState = log("loadstate");
        OnCheckData = log("check");
        OnSaveState = log("savestate");
        OnSaveData = log("save");
        OnDone = log("done");
        OnRefresh = log("refresh");
    }
    QStringList *Log;
    TbuRecord Current = nullptr;
    int FrameVersion = 0;
    int GetFrameVersion() override { return FrameVersion; }

protected:
    TbuRecord DoGetCurrentRecord() override { return Current; }
    void DoSetCurrentRecord(TbuRecord R) override
    {
        Current = R;
        Log->append(objectName() + QStringLiteral(".focus"));
    }
};

const TAutoOptions kAll = TAutoOptions(aoInit) | aoOpen | aoClose | aoDone;

struct Settings : ::testing::Test
{
    QTemporaryDir home;
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\bxFrames"));
    }
    void TearDown() override { FreeGlobalConfig(); }
};

} // namespace

TEST(DataFrame, LifecycleRunsEachStepOnceWithTwoEmbeddedFrames)
{
    QStringList log;
    auto outer = std::make_unique<LogFrame>(nullptr, QStringLiteral("frameOuter"), &log);
    auto *a = new LogFrame(outer.get(), QStringLiteral("frameA"), &log);
    auto *b = new LogFrame(outer.get(), QStringLiteral("frameB"), &log);
    a->SetAutoOptions(kAll);
    b->SetAutoOptions(kAll);

    outer->Init();
    outer->Init(); // a second Init only passes on to the embedded frames, which are done already
    EXPECT_EQ(log, QStringList({"frameOuter.init", "frameA.init", "frameB.init"}));
    EXPECT_TRUE(a->Initialized() && b->Initialized());

    log.clear();
    outer->Open();
    outer->Open();
    EXPECT_EQ(log, QStringList({"frameOuter.load", "frameOuter.loadstate", "frameA.load", "frameA.loadstate",
                                "frameB.load", "frameB.loadstate"}));
    EXPECT_EQ(a->Sender(), outer.get()); // the owner is the sender of the automatic steps

    log.clear();
    outer->Check(mrOk);
    EXPECT_EQ(outer->ModalResult(), mrOk);
    // Closing goes the reverse way: the outer frame first, then B, then A.
    outer->Close();
    EXPECT_EQ(log, QStringList({"frameOuter.check", "frameOuter.savestate", "frameOuter.save", "frameB.savestate",
                                "frameB.save", "frameA.savestate", "frameA.save"}));
    EXPECT_FALSE(outer->DataLoaded() || a->DataLoaded() || b->DataLoaded());

    log.clear();
    outer->Check(mrOk); // not loaded: no check handler
    outer->Done();
    outer->Done();
    EXPECT_EQ(log, QStringList({"frameOuter.done", "frameB.done", "frameA.done"}));
    EXPECT_FALSE(outer->Initialized() || a->Initialized() || b->Initialized());

    // Frames with other AutoOptions are left to their owner's code.
    log.clear();
    auto owner = std::make_unique<LogFrame>(nullptr, QStringLiteral("frameOwner"), &log);
    auto *manual = new LogFrame(owner.get(), QStringLiteral("frameManual"), &log);
    manual->SetAutoOptions(TAutoOptions(aoClose) | aoDone);
    owner->Init();
    owner->Open();
    EXPECT_FALSE(manual->Initialized());
}

TEST(DataFrame, RefreshWaitsForOpenAndUpdatesNest)
{
    QStringList log;
    LogFrame f(nullptr, QStringLiteral("frameR"), &log);
    f.Init();
    f.Refresh();
    EXPECT_TRUE(log.filter(QStringLiteral("refresh")).isEmpty());
    EXPECT_TRUE(f.RefreshAfterOpen());
    log.clear();
    f.Open();
    EXPECT_EQ(log, QStringList({"frameR.load", "frameR.loadstate", "frameR.refresh"}));
    EXPECT_FALSE(f.RefreshAfterOpen());

    log.clear();
    f.BeginUpdate();
    f.BeginUpdate();
    f.EndUpdate();
    EXPECT_TRUE(log.isEmpty());
    f.EndUpdate();
    EXPECT_EQ(log, QStringList({"frameR.refresh"}));

    // A failing refresh is reported, not raised.
    bvxtest::SinkGuard sink(IDOK);
    f.OnRefresh = [](TswDataFrame *) { throw Exception(QStringLiteral("refresh failed")); };
    EXPECT_NO_THROW(f.Refresh());
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("refresh failed")));

    // Forced refresh runs while closed.
    f.Close();
    f.OnRefresh = [&](TswDataFrame *) { log << QStringLiteral("forced"); };
    f.SetAllowForceRefresh(true);
    log.clear();
    f.Refresh();
    EXPECT_EQ(log, QStringList({"forced"}));
}

TEST(DataFrame, FailingStepsLeaveTheFrameInAKnownState)
{
    QStringList log;
    bvxtest::SinkGuard sink(IDOK);
    {
        // A load that raises leaves the data unloaded and the error with the caller.
        LogFrame f(nullptr, QStringLiteral("frameF"), &log);
        f.Init();
        f.OnLoadData = [](TswDataFrame *) { throw Exception(QStringLiteral("no rows")); };
        EXPECT_THROW(f.Open(), Exception);
        EXPECT_FALSE(f.DataLoaded());
    }
    {
        // A failing close handler is reported; Done still unloads, uninitialises and frees.
        LogFrame f(nullptr, QStringLiteral("frameG"), &log);
        struct Tracker
        {
            bool *gone;
            ~Tracker() { *gone = true; }
        };
        bool freed = false;
        f.AutoFree(std::make_unique<Tracker>(Tracker{&freed}));
        f.Init();
        f.Open();
        f.OnSaveData = [](TswDataFrame *) { throw Exception(QStringLiteral("cannot save")); };
        f.Done();
        EXPECT_FALSE(f.DataLoaded());
        EXPECT_FALSE(f.Initialized());
        EXPECT_TRUE(freed);
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
    }
    {
        // A check handler's error goes to the caller (it vetoes a close).
        LogFrame f(nullptr, QStringLiteral("frameH"), &log);
        f.Init();
        f.Open();
        f.OnCheckData = [](TswDataFrame *) { throw Exception(QStringLiteral("fill in the name")); };
        EXPECT_THROW(f.Check(mrOk), Exception);
        EXPECT_TRUE(f.DataLoaded());
    }
}

TEST(DataFrame, ApplyAndModifiedFlag)
{
    QStringList log;
    LogFrame f(nullptr, QStringLiteral("frameApply"), &log);
    int applied = 0;
    bool modifiedInHandler = true;
    f.OnApply = [&](TswDataFrame *s) {
        ++applied;
        modifiedInHandler = s->IsDataModified();
    };
    f.Apply(); // only when modified
    EXPECT_EQ(applied, 0);
    f.DataModified(true);
    f.Apply();
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(modifiedInHandler);
    EXPECT_FALSE(f.IsDataModified());
    f.SetApplyOnlyIfModified(false);
    f.Apply(); // always, with the flag cleared first
    EXPECT_EQ(applied, 2);
    EXPECT_FALSE(modifiedInHandler);
}

TEST_F(Settings, SectionNamesAndTheFrameVersion)
{
    QStringList log;
    LogFrame rates(nullptr, QStringLiteral("frameRates"), &log);
    rates.SetSelectMode(true);
    EXPECT_EQ(rates.RegName(), QStringLiteral("frameRates1"));
    rates.SetSelectMode(false); // the name was fixed at the first read
    EXPECT_EQ(rates.RegName(), QStringLiteral("frameRates1"));

    LogFrame outer(nullptr, QStringLiteral("frameOuter"), &log);
    auto *inner = new LogFrame(&outer, QStringLiteral("frameInner"), &log);
    EXPECT_EQ(inner->SectionName(), QStringLiteral("frameOuter0\\frameInner0"));

    // A stored state of another version is dropped at Init; Close writes the version.
    TGlobalConfig *config = GlobalConfig();
    const QString section = QStringLiteral("frameVer0");
    config->WriteInteger(section, QStringLiteral("width"), 300);
    {
        LogFrame v(nullptr, QStringLiteral("frameVer"), &log);
        v.FrameVersion = 2;
        v.Init();
        EXPECT_EQ(config->ReadInteger(section, QStringLiteral("width"), 0), 0);
        config->WriteInteger(section, QStringLiteral("width"), 310);
        v.Open(); // the version is checked again at the open, until a close has written it
        EXPECT_EQ(config->ReadInteger(section, QStringLiteral("width"), 0), 0);
        config->WriteInteger(section, QStringLiteral("width"), 320);
        v.Close();
        EXPECT_EQ(config->ReadInteger(section, QStringLiteral("frame.version"), 0), 2);
    }
    {
        LogFrame v(nullptr, QStringLiteral("frameVer"), &log);
        v.FrameVersion = 2;
        v.Init();
        v.Open();
        EXPECT_EQ(config->ReadInteger(section, QStringLiteral("width"), 0), 320); // same version: kept
    }
}

TEST_F(Settings, SplittersOfAFrameKeepTheirSizeAndAFirstRunKeepsTheDesign)
{
    QStringList log;
    auto make = [&](std::unique_ptr<LogFrame> &f, QFrame *&panel, TswSplitter *&split) {
        f = std::make_unique<LogFrame>(nullptr, QStringLiteral("frameSplit"), &log);
        f->resize(600, 300);
        auto *layout = new QHBoxLayout(f.get());
        panel = new QFrame(f.get());
        panel->setObjectName(QStringLiteral("pnlLeft"));
        panel->setFixedWidth(200);
        layout->addWidget(panel);
        layout->addWidget(new QFrame(f.get()), 1);
        split = new TswSplitter(f.get());
        split->setObjectName(QStringLiteral("splLeft"));
        split->SetAlignControl(panel, alLeft);
        f->show();
        QApplication::processEvents();
    };
    std::unique_ptr<LogFrame> f;
    QFrame *panel = nullptr;
    TswSplitter *split = nullptr;
    make(f, panel, split);
    f->GlobalLoadState(QStringLiteral("frameSplit0")); // nothing stored: the design stays
    EXPECT_EQ(split->ControlSize(), 200);
    EXPECT_FALSE(split->IsSnapped());
    split->SetControlSize(150);
    f->GlobalSaveState(QStringLiteral("frameSplit0"));
    make(f, panel, split);
    f->GlobalLoadState(QStringLiteral("frameSplit0"));
    EXPECT_EQ(split->ControlSize(), 150);
}

namespace {

struct Rows : ::testing::Test
{
    TbuDatabase db;
    TbuDataContainer *c = db.CreateContainer(QStringLiteral("tariffs"), QString());
    TbuField *id = c->CreateField(QStringLiteral("id"), fkData, ftuInteger, ffuPrimaryKey);
    TbuField *code = c->CreateField(QStringLiteral("code"), fkData, ftuInteger);
    TbuField *name = c->CreateField(QStringLiteral("name"), fkData, ftuWideString);
    QStringList log;

    void Fill()
    {
        c->Clear();
        c->AddRecord({1, 10, QStringLiteral("Базовый")});
        c->AddRecord({2, 20, QStringLiteral("Льготный")});
        c->AddRecord({3, 30, QStringLiteral("Корпоративный")});
    }
    QString NameOf(TbuRecord r) { return r ? name->GetAsString(r) : QString(); }
};

} // namespace

TEST_F(Rows, LocateBeforeOpenKeepsKeysAcrossAReload)
{
    Fill();
    LogFrame f(nullptr, QStringLiteral("frameTariffs"), &log);
    f.SetContainer(c);
    f.Init();
    log.clear();
    TbuRecord second = nullptr;
    ASSERT_TRUE(c->Locate(id, 2, second));
    // The current record asked for while closed: a reload in OnLoadData frees that row, yet the
    // positioning finds its successor by its key after the open.
    f.SetCurrentRecord(second);
    EXPECT_EQ(f.LocateData().Mode, TLocateMode::lmLocate);
    f.OnLoadData = [&](TswDataFrame *) {
        log << QStringLiteral("reload");
        Fill();
    };
    f.OnRefresh = [&](TswDataFrame *) { log << QStringLiteral("refresh"); };
    f.Refresh();
    f.Open();
    EXPECT_EQ(log, QStringList({"reload", "frameTariffs.loadstate", "refresh", "frameTariffs.focus"}));
    EXPECT_EQ(NameOf(f.Current), QStringLiteral("Льготный"));
    EXPECT_EQ(f.LocateData().Mode, TLocateMode::lmNone);

    // By id, by key values, by named fields; the key names come from the key fields again after
    // a search by other fields.
    f.Locate(qint64(3));
    EXPECT_EQ(NameOf(f.Current), QStringLiteral("Корпоративный"));
    f.Locate(QStringLiteral("code"), QVariantList{10});
    EXPECT_EQ(NameOf(f.Current), QStringLiteral("Базовый"));
    f.Locate(QVariantList{2});
    EXPECT_EQ(f.LocateData().Fields, QStringLiteral("id"));
    EXPECT_EQ(NameOf(f.Current), QStringLiteral("Льготный"));
    f.Locate(code, 30);
    EXPECT_EQ(NameOf(f.Current), QStringLiteral("Корпоративный"));

    // Nothing found: the current record stays.
    f.Locate(qint64(99));
    EXPECT_EQ(NameOf(f.Current), QStringLiteral("Корпоративный"));
    f.Close();
    f.Done();
    EXPECT_EQ(f.Container(), nullptr); // released at Done, not freed (not the frame's)
}

TEST_F(Rows, ContainersRecordSetsAndFilters)
{
    Fill();
    LogFrame f(nullptr, QStringLiteral("frameC"), &log);
    EXPECT_EQ(f.Records(), nullptr);
    const int before = db.Count();
    f.SetContainerAsClone(c);
    TbuDataContainer *first = f.Container();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, c);
    EXPECT_TRUE(f.AutoFreeContainer());
    EXPECT_EQ(f.Records(), first->Records());
    const int withOne = db.Count();
    f.SetContainerAsClone(c); // frees the first clone: no second one stays behind
    EXPECT_EQ(db.Count(), withOne);
    f.SetContainer(nullptr);
    EXPECT_EQ(db.Count(), before);

    f.SetContainer(nullptr);
    f.SetAutoFreeContainer(false);
    f.SetContainer(c);
    f.SetRecordsFilter(QStringLiteral("code"), QVariantList{20});
    TbuRecordSet *filter = f.Records();
    EXPECT_EQ(filter->RecordCount(), 1);
    EXPECT_EQ(f.Container(), c);
    // A field filter is not the custom filter: a new one replaces it.
    f.SetRecordsFilter([this](TbuRecord r) { return id->AsInteger(r) != 1; });
    EXPECT_NE(f.Records(), filter);
    EXPECT_EQ(f.Records()->RecordCount(), 2);
    f.Done();
}

TEST_F(Rows, CaptionIsThePluralOfTheContainerCaption)
{
    LogFrame f(nullptr, QStringLiteral("frameTariffs"), &log);
    f.SetContainer(c);
    for (const auto &[caption, shown] : {std::pair{"Тарифы|Тариф", "Тарифы"}, std::pair{"Тарифы", "Тарифы"},
                                         std::pair{"", "tariffs"}}) {
        SCOPED_TRACE(caption);
        c->SetCaption(QString::fromUtf8(caption));
        EXPECT_EQ(f.GetCaption(), QString::fromUtf8(shown));
    }
    f.SetFramerCaption(QStringLiteral("Свой|заголовок")); // a caption the code gives stays as it is
    EXPECT_EQ(f.GetCaption(), QStringLiteral("Свой|заголовок"));
}

TEST_F(Rows, FrameListDrivesItsFrames)
{
    TswDataFrameList list;
    EXPECT_TRUE(list.AllReadOnly());
    auto *a = new LogFrame(nullptr, QStringLiteral("frameA"), &log);
    auto *b = new LogFrame(nullptr, QStringLiteral("frameB"), &log);
    list.Add(a);
    list.Add(b);
    list.SetAutoFreeFrames(true);
    list.InitAll(nullptr);
    list.OpenAll(nullptr);
    EXPECT_FALSE(list.AllReadOnly());
    list.SetAllReadOnly(true);
    EXPECT_TRUE(a->ReadOnly() && b->ReadOnly());
    b->DataModified(true);
    EXPECT_TRUE(list.IsModified());
    EXPECT_EQ(list.FindFrameByClass(LogFrame::staticMetaObject), a);
    EXPECT_EQ(list.FindFrameByClass(TswDataFrame::staticMetaObject), nullptr);
    log.clear();
    // The list closes and finishes its frames when it goes, and frees them.
}

TEST_F(Rows, RightsOfAFrameWithoutContainerAndOfAReadOnlyOne)
{
    LogFrame f(nullptr, QStringLiteral("frameNone"), &log);
    for (TAllowVerb v : {avNew, avView, avEdit, avDelete})
        EXPECT_FALSE(f.Allow(v)) << int(v);
    EXPECT_TRUE(f.CanChoice(nullptr));
}

TEST(DataFrame, OpensOnFirstShowOnce)
{
    QStringList log;
    QWidget host;
    auto *f = new LogFrame(&host, QStringLiteral("framePage"), &log);
    f->SetOpenOnShow(true);
    f->Init();
    EXPECT_FALSE(f->DataLoaded());
    host.show();
    QApplication::processEvents();
    EXPECT_TRUE(f->DataLoaded());
    f->hide();
    f->show();
    QApplication::processEvents();
    EXPECT_EQ(log.filter(QStringLiteral(".load")).filter(QStringLiteral("loadstate"), Qt::CaseSensitive).size(), 1);
    EXPECT_EQ(log.count(QStringLiteral("framePage.load")), 1);
}

#include "data_frame_guitest.moc"
