// The service type form over the test database with the program's own metadata: the panels of
// the accounting types, the time checks, the additional call types, a save, and a failing save
// that keeps the form open without leaving the rolled-back row behind.
#include "reference_forms.h"
#include "reference_frame.h"
#include "service_type_form.h"

#include "base/global_config.h"
#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/dictionary_builder.h"
#include "containers/xmb_reader.h"
#include "session/permissions.h"
#include "session/rules_source.h"
#include "ui/class_registry.h"
#include "ui/combo_proxy.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Opens the service type form through the reference frame's new action and checks its panels, its
// input rules and what reaches the database. SetUp loads the metadata from the program's resource
// into db, points the global rules source at it and opens a frame over the service_types
// container. WithNewForm then triggers the new action and feeds test steps to the form by timers
// while the action is still running. Count reads the saved rows, and message boxes are looked up
// in Boxes::seen.
struct ServiceTypeForm : ::testing::Test
{
    QTemporaryDir home;
    std::unique_ptr<TbvxOraConnection> conn;
    std::unique_ptr<TbuXMLDocument> doc;
    std::unique_ptr<TbuDatabase> db;
    TbuDataContainer *c = nullptr;
    std::unique_ptr<QWidget> host;
    TframeReference *frame = nullptr;
    TbvxRulesSource rules;

    static void SetUpTestSuite()
    {
        // Runs once for the whole suite, over a connection of its own. The tests choose these
        // names in the combo boxes and expect these codes in the saved rows; three of the four
        // call types belong to class T and one to class I.
        auto admin = bvxtest::connectTestDb();
        bvxtest::exec(admin.get(), (R"(
insert into service_classes (service_class, name) values ('T', 'Телефония'), ('I', 'Интернет');
insert into accounting_types (accounting_type, name) values ('T', 'Тарифы'), ('P', 'Периодические'), ('B', 'Блокировки');
insert into value_types (value_type, name) values ('S', 'Секунды');
insert into call_types (service_class, call_type, name) values ('T', 'L', 'Местные'), ('T', 'M', 'Междугородные'),
  ('T', 'I', 'Международные'), ('I', 'X', 'Трафик');
)"));
    }

    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        conn = bvxtest::makeConn();
        QFile xmb(QStringLiteral(":/BROVIX_XMB"));
        ASSERT_TRUE(xmb.open(QIODevice::ReadOnly));
        doc = ReadXMBDocument(&xmb);
        db = std::make_unique<TbuDatabase>(conn.get());
        RegisterStdCalcFields(db.get());
        LoadSchemeDefinition(doc.get(), db.get(), true, false, QString());
        LoadPreloadedData(doc.get(), db.get(), QString());
        rules.Database = db.get();
        // The global source keeps the address of a member of this fixture, and that member points
        // at db. TearDown therefore clears it before db is destroyed.
        SetRulesSource(&rules);
        TbvxPermissions::Reset();
        RegisterReferenceClasses();
        c = db->GetContainer(QStringLiteral("service_types"));
        c->SQLCheckUp(true, true);
        db->GetContainer(QStringLiteral("call_types"))->SQLCheckUp(true, true);
        host = std::make_unique<QWidget>();
        // The frame belongs to host, so TearDown calls Done() while it is alive and then only
        // resets host.
        frame = new TframeReference(host.get());
        frame->SetContainer(c);
        frame->Init();
        frame->Open();
    }
    void TearDown() override
    {
        frame->Done();
        host.reset();
        SetRulesSource(nullptr);
        TbvxPermissions::Reset();
        db.reset();
        // Ends whatever transaction a test left open. It comes after db, which was built on the
        // raw pointer to this connection.
        conn->Rollback();
        FreeGlobalConfig();
    }
    // The condition is pasted into the query as it stands. The query uses the connection the form
    // saves through, so rows not yet committed would be counted too.
    qint64 Count(const QString &where)
    {
        return conn->Select(QStringLiteral("select count(*) from service_types where ") + where, QVariantList{})
            .toLongLong();
    }
    // Runs the new action with each step on the open form, one after another: a step that presses
    // OK lets the form close (or stay open) before the next one runs. Cancel ends what is left open.
    using Step = std::function<void(TfrmServiceType *)>;
    // Runs the steps one by one, each from its own timer event, and presses Cancel after the last.
    // With two steps the first runs as soon as the form is up, the second 20 ms later and Cancel
    // 20 ms after that.
    void WithNewForm(std::vector<Step> Steps)
    {
        int ran = 0;
        std::function<void(TfrmServiceType *, size_t)> run = [&](TfrmServiceType *f, size_t i) {
            if (i == Steps.size()) {
                f->btnCancel->click();
                return;
            }
            ++ran;
            Steps[i](f);
            // The form is the timer's context object: if it is destroyed before the 20 ms are
            // over, Qt drops the call and the remaining steps do not run.
            QTimer::singleShot(20, f, [&run, f, i] { run(f, i + 1); });
        };
        // Looks for the form once, from the event loop the new action runs. If no visible form of
        // this type is found, no step runs and ran stays 0.
        QTimer::singleShot(0, [&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TfrmServiceType *>(w); f && f->isVisible()) {
                    run(f, 0);
                    return;
                }
        });
        // The form is handled while this call is running, which is what keeps run, ran and Steps
        // alive for the timers that refer to them.
        frame->acNewExecute(frame->acNew);
        EXPECT_GE(ran, 1) << "the form named by the metadata opened";
    }
    void WithNewForm(const Step &One) { WithNewForm(std::vector<Step>{One}); }
    static void Choose(QComboBox *Combo, const QString &Text)
    {
        const int i = Combo->findText(Text);
        // A fatal assertion here leaves only Choose. The calling step goes on with the box
        // unchanged.
        ASSERT_GE(i, 0) << Text.toStdString();
        Combo->setCurrentIndex(i);
    }
    static void Fill(TfrmServiceType *f, const QString &name, const char *accType)
    {
        Choose(f->cbServiceClass, QStringLiteral("Телефония"));
        Choose(f->cbAccountingType, QString::fromUtf8(accType));
        f->edName->setText(name);
    }
};

TEST_F(ServiceTypeForm, TheAccountingTypeShowsItsPanels)
{
    struct Case
    {
        const char *accType;
        bool traffic, periodic, lockPlan;
    };
    // Each row names the one accounting type that shows a group of panels. The traffic flag stands
    // for two of them, pnlTPFields and pnlPeriod.
    const Case cases[] = {{"Тарифы", true, false, false}, {"Периодические", false, true, false},
                          {"Блокировки", false, false, true}};
    WithNewForm([&](TfrmServiceType *f) {
        Choose(f->cbServiceClass, QStringLiteral("Телефония"));
        for (const Case &row : cases) {
            SCOPED_TRACE(row.accType);
            Choose(f->cbAccountingType, QString::fromUtf8(row.accType));
            // isVisible() is true only when all parents are visible too, so these checks need the
            // form to be on screen, as it is inside a step.
            EXPECT_EQ(f->pnlTPFields->isVisible(), row.traffic);
            EXPECT_EQ(f->pnlPeriod->isVisible(), row.traffic);
            EXPECT_EQ(f->pnlPeriodic->isVisible(), row.periodic);
            EXPECT_EQ(f->pnlServiceLockPlan->isVisible(), row.lockPlan);
            EXPECT_TRUE(f->pnlMain->isVisible());
            EXPECT_TRUE(f->pnlOther->isVisible());
            // Checked after each switch, so the height has to follow the panels both when they
            // appear and when they go.
            EXPECT_EQ(f->minimumHeight(), f->height()) << "the dialog fits its panels";
        }
    });
}

TEST_F(ServiceTypeForm, TimesUpTo2400AreAcceptedOthersNamedInTheError)
{
    struct Case
    {
        const char *text;
        bool ok;
    };
    // A time is either empty or exactly four digits, hours then minutes. 2400 is allowed as the
    // end of the day but 2401 is not; 2360 fails on its minutes, 2500 on its hours and 930 on its
    // length.
    const Case cases[] = {{"", true}, {"0000", true}, {"2400", true}, {"2359", true},
                          {"2401", false}, {"2360", false}, {"930", false}, {"2500", false}};
    WithNewForm([&](TfrmServiceType *f) {
        for (const Case &row : cases) {
            SCOPED_TRACE(row.text);
            f->edTimeStart->setText(QString::fromLatin1(row.text));
            try {
                // The check reports an error by throwing. If it lets a bad value pass, the next
                // line fails; if it refuses a good one, the handler does.
                f->CheckTimeField(f->edTimeStart, QStringLiteral("Время начала действия"));
                EXPECT_TRUE(row.ok);
            } catch (const std::exception &e) {
                EXPECT_FALSE(row.ok);
                EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Ошибочный ввод в поле 'Время начала действия'"));
            }
        }
        f->edTimeEnd->clear();
        // Typed key by key, because setText() does not go through a line edit's validator. Of
        // "1a2:3b0" the keys 1, 2, 3 and 0 remain.
        QTest::keyClicks(f->edTimeEnd, QStringLiteral("1a2:3b0"));
        EXPECT_EQ(f->edTimeEnd->text(), QStringLiteral("1230")) << "only digits can be typed";
    });
}

TEST_F(ServiceTypeForm, ATrafficServiceTypeIsSavedWithItsCallTypes)
{
    // Message boxes are caught and listed in Boxes::seen, so a step does not wait for somebody to
    // press OK.
    bvxtest::SinkGuard sink(IDOK);
    WithNewForm([&](TfrmServiceType *f) {
        Fill(f, QStringLiteral("Телефон тест"), "Тарифы");
        // Replaces the choice dialog: the callback gets the call types on offer, fills in the
        // chosen ones and returns true to accept them.
        f->OnChooseCallTypes = [](const QList<TbuRecord> &offered, QList<TbuRecord> &chosen) {
            EXPECT_EQ(offered.size(), 3) << "the class's call types only";
            chosen = offered;
            return true;
        };
        f->pnlCallTypeClick();
        EXPECT_EQ(f->pnlCallType->text(), QStringLiteral("< выбрано: 3 >"));
        f->edTimeStart->setText(QStringLiteral("0800"));
        f->edTimeEnd->setText(QStringLiteral("2400"));
        f->btnOk->click();
    });
    EXPECT_EQ(Count(QStringLiteral("name = 'Телефон тест' and accounting_type = 'T' and call_types = 'ILM' "
                                   "and time_start = '0800' and time_end = '2400' and service_type_id >= 1000000")),
              1);

    // Another accounting type keeps no additional call types.
    WithNewForm([&](TfrmServiceType *f) {
        // Starts with the tariff type so that call types can be chosen at all three, and only then
        // switches. The saved null shows that the earlier choice was dropped.
        Fill(f, QStringLiteral("Абонплата тест"), "Тарифы");
        f->OnChooseCallTypes = [](const QList<TbuRecord> &offered, QList<TbuRecord> &chosen) {
            chosen = offered;
            return true;
        };
        f->pnlCallTypeClick();
        Choose(f->cbAccountingType, QStringLiteral("Периодические"));
        f->btnOk->click();
    });
    EXPECT_EQ(Count(QStringLiteral("name = 'Абонплата тест' and accounting_type = 'P' and call_types is null")), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());
}

TEST_F(ServiceTypeForm, AFailingSaveKeepsTheFormOpenAndDropsThePost)
{
    // The trigger refuses only the code 'BAD'. A null code makes the comparison null, which counts
    // as false, so rows without a code pass. The temporary connection lives until the end of this
    // statement.
    bvxtest::exec(bvxtest::connectTestDb().get(), (R"(
create function st_refuse() returns trigger language plpgsql as $$
begin
  if new.code = 'BAD' then raise exception 'код отклонён'; end if;
  return new;
end $$;
create trigger st_refuse before insert on service_types for each row execute function st_refuse();
)"));
    bvxtest::SinkGuard sink(IDOK);
    // Taken before the form opens. A failed attempt must bring the count back to this number, and
    // the later success must add exactly one.
    const int before = c->Records()->RecordCount();
    WithNewForm({[&](TfrmServiceType *f) {
                     Fill(f, QStringLiteral("Сбойный тип"), "Периодические");
                     f->edCode->setText(QStringLiteral("BAD"));
                     // This save fails in the trigger. The checks are in a separate step so that
                     // the click has returned and its events have run before the form is examined.
                     f->btnOk->click();
                 },
                 [&](TfrmServiceType *f) {
        EXPECT_TRUE(f->isVisible()) << "the form stays open";
        ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
        EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.startsWith(QStringLiteral("Ошибка при создании Типа услуги: ")))
            << bvxtest::Boxes::seen[0].Text.toStdString();
        EXPECT_EQ(c->Records()->RecordCount(), before) << "the rolled-back row is not kept";
        // The container has to return to insert mode, or the second OK below would have no new row
        // to post.
        EXPECT_EQ(c->UserEditMode(), uemInsert) << "the insert is pending again";
        EXPECT_EQ(f->edName->text(), QStringLiteral("Сбойный тип")) << "with what was typed";
        // Corrected, the same form saves.
        f->edCode->setText(QStringLiteral("GOOD"));
        f->btnOk->click();
    }});
    EXPECT_EQ(Count(QStringLiteral("name = 'Сбойный тип'")), 1);
    EXPECT_EQ(c->Records()->RecordCount(), before + 1);
    EXPECT_FALSE(conn->InTransaction()) << "nothing is left open for the next commit";
}

TEST_F(ServiceTypeForm, ServiceTypeFormShot)
{
    WithNewForm([&](TfrmServiceType *f) {
        Fill(f, QStringLiteral("Междугородная связь"), "Тарифы");
        f->edCode->setText(QStringLiteral("MG"));
        f->edTimeStart->setText(QStringLiteral("0800"));
        f->edTimeEnd->setText(QStringLiteral("2000"));
        // Lets the form lay out and paint the panels of the chosen type before the picture is
        // taken. The form is then cancelled, so nothing is saved.
        QApplication::processEvents();
        bvxtest::SaveShot(f, QStringLiteral("service_type_form"));
    });
}

} // namespace
