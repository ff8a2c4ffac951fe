// The data form hosting a frame: modal results and the close veto, the reused modeless window,
// dialog buttons after the frame's abilities, size limits, sections and versions; offscreen.
#include "ui/data_form.h"
#include "ui/data_form_dialog.h"

#include "ground/exceptions.h"
#include "base/global_config.h"
#include "ui/status_bar.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QSizeGrip>
#include <QTemporaryDir>
#include <QTimer>

// Drives data forms through their whole life with two small frames, and compares the order of
// steps through a shared log that the demo frame's handlers write to. Modal calls block, so a test
// queues its clicks and checks first and then opens the form. Modeless windows delete themselves
// through a deferred delete, which the tests flush by hand before they look at the result. The
// fixture gives each test its own home directory and configuration and removes forms left open.
// The printer here makes failed QString comparisons readable.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Shared by all demo frames, also when two windows are open at once. A test that checks a second
// phase clears it first.
QStringList gLog;

// A small frame of the suite: a name that must be filled in before OK.
class frameDemo : public TswDataFrame
{
    Q_OBJECT
public:
    explicit frameDemo(QObject *AOwner) : TswDataFrame(AOwner)
    {
        setObjectName(QStringLiteral("frameDemo"));
        SetFramerCaption(QStringLiteral("Тарифный план"));
        // A form without extra bars takes over this size; the size test expects exactly 320 x 120.
        resize(320, 120);
        auto *form = new QFormLayout(this);
        edName = new QLineEdit(this);
        edName->setObjectName(QStringLiteral("edName"));
        form->addRow(QStringLiteral("Название:"), edName);
        auto *edNote = new QLineEdit(QStringLiteral("Для новых абонентов"), this);
        edNote->setObjectName(QStringLiteral("edNote"));
        form->addRow(QStringLiteral("Примечание:"), edNote);
        OnInit = [](TswDataFrame *) { gLog << QStringLiteral("init"); };
        OnLoadData = [](TswDataFrame *) { gLog << QStringLiteral("open"); };
        // Runs on each attempt to close, and throwing is what vetoes it. The entry is logged
        // before the throw, so a refused attempt shows up too. The number is the modal result: 0
        // for none, 1 for OK, 2 for Cancel. An empty name is refused for OK alone, so cancelling
        // an unfinished form works.
        OnCheckData = [this](TswDataFrame *s) {
            gLog << QStringLiteral("check %1").arg(s->ModalResult());
            if (s->ModalResult() == mrOk && edName->text().isEmpty())
                throw Exception(QStringLiteral("Укажите название"));
        };
        OnSaveData = [](TswDataFrame *) { gLog << QStringLiteral("close"); };
        OnDone = [](TswDataFrame *) { gLog << QStringLiteral("done"); };
    }
    QLineEdit *edName;
    // Plain fields behind the two overrides below. A test's factory sets them right after
    // construction, before the form gets the frame and asks for its abilities or version.
    bool Apply = false;
    int Version = 0;
    bool CanApply() override { return Apply; }
    int GetFrameVersion() override { return Version; }
};

// Another frame class, to tell classes apart.
class frameOther : public TswDataFrame
{
    Q_OBJECT
public:
    // Sets no size and no caption, which the test of the default list size relies on.
    explicit frameOther(QObject *AOwner) : TswDataFrame(AOwner) { setObjectName(QStringLiteral("frameOther")); }
};

// The directory is a member, so it outlives TearDown and is still there when the configuration is
// freed.
struct Forms : ::testing::Test
{
    QTemporaryDir home;
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The private home has to be in place before the configuration is created, or the test
        // would work with the settings of the real user.
        bvxtest::UsePrivateHome(home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3\\bxForms"));
        gLog.clear();
    }
    void TearDown() override
    {
        // Catches forms left behind by a test that stopped early. topLevelWidgets returns a list
        // by value, so deleting a form does not change the list being walked. The forms go before
        // the configuration that holds their sections.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TswDataForm *>(w))
                delete w;
        FreeGlobalConfig();
    }
};

// Runs Proc once the modal loop has started.
void WhenModal(std::function<void(TswDataForm *)> Proc)
{
    // A zero timer fires on the next pass of an event loop, here the nested one of the modal call.
    // WhenModal must therefore be called before the call that blocks. Proc is captured by value
    // because WhenModal has returned by the time it runs.
    QTimer::singleShot(0, [Proc] {
        // If the active modal widget is no data form, the scan below looks for a visible or hidden
        // top-level form that reports itself modal.
        auto *form = qobject_cast<TswDataForm *>(QApplication::activeModalWidget());
        if (!form)
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *f = qobject_cast<TswDataForm *>(w); f && f->IsModal())
                    form = f;
        // Leaves just this callback, so Proc never gets a null form.
        ASSERT_NE(form, nullptr);
        Proc(form);
    });
}

} // namespace

TEST_F(Forms, ModalResultComesFromTheFrameAndAFailingCheckVetoesTheClose)
{
    // Must exist before the refused OK, whose error box is then read from Boxes::seen.
    bvxtest::SinkGuard sink(IDOK);
    // OK with an empty name: the check raises, the error is shown and the dialog stays; then the
    // name is filled in and OK closes it.
    WhenModal([](TswDataForm *form) {
        auto *dlg = qobject_cast<TswDataFormDialog *>(form);
        ASSERT_NE(dlg, nullptr);
        // The click does not run the check at once, so the outcome can't be tested on the next
        // line; a second zero timer waits for the loop.
        dlg->btnOk->click();
        // The close step runs once the loop has the result; then the dialog is still there.
        QTimer::singleShot(0, form, [form, dlg] {
            EXPECT_TRUE(form->isVisible());
            // The veto has to put the result back to mrNone, otherwise the form would still count
            // as answered while it is open.
            EXPECT_EQ(form->ModalResult(), mrNone);
            EXPECT_EQ(bvxtest::Boxes::seen.size(), 1);
            static_cast<frameDemo *>(form->Frame())->edName->setText(QStringLiteral("Базовый"));
            dlg->btnOk->click();
        });
    });
    // Blocks until the second OK click; the lines below see the finished run.
    const int result = ShowFramerModal(nullptr, TswDataFrameClass::Of<frameDemo>(), dtDialog, doSelectMode);
    EXPECT_EQ(result, mrOk);
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("Укажите название")));
    // Two OK attempts give two checks but one save step: "close" and "done" follow just the check
    // that passed.
    EXPECT_EQ(gLog, QStringList({"init", "open", "check 1", "check 1", "close", "done"}));

    // Escape cancels: the check sees Cancel and lets it pass.
    gLog.clear();
    // Closing the window without a button counts as Cancel, so the check logs 2 and accepts the
    // empty name.
    WhenModal([](TswDataForm *form) { form->close(); });
    EXPECT_EQ(ShowFramerModal(nullptr, TswDataFrameClass::Of<frameDemo>(), dtDialog, doSelectMode), mrCancel);
    EXPECT_EQ(gLog, QStringList({"init", "open", "check 2", "close", "done"}));
}

TEST_F(Forms, AFrameThatResetsTheResultKeepsTheModalFormOpen)
{
    int checks = 0;
    WhenModal([&](TswDataForm *form) {
        // Replaces the frame's own handler, so the empty name no longer blocks OK. Capturing the
        // counter by reference works because the modal call below keeps this scope alive.
        form->Frame()->OnCheckData = [&](TswDataFrame *s) {
            if (++checks == 1)
                s->SetModalResult(mrNone);
        };
        // First round: the handler resets the result to mrNone and the loop goes on. The second
        // mrOk, set from the timer, is left alone and ends it, which makes two checks.
        form->SetModalResult(mrOk);
        QTimer::singleShot(0, form, [form] {
            EXPECT_TRUE(form->isVisible());
            form->SetModalResult(mrOk);
        });
    });
    TShowFramerResult r = ShowFramer(nullptr, TswDataFrameClass::Of<frameDemo>(), dtDefault, {});
    EXPECT_EQ(r.ModalResult, mrOk);
    // A modal form is gone once the call returns, so the result carries the answer but no form.
    EXPECT_TRUE(r.Form.isNull());
    EXPECT_EQ(checks, 2);
}

TEST_F(Forms, AModelessWindowIsReusedAndFreesItselfWhenClosed)
{
    // A modeless call returns at once with a live form and mrNone, and the data is already loaded.
    TShowFramerResult first = ShowFramer(nullptr, TswDataFrameClass::Of<frameDemo>(), dtStatus, doMDIChild);
    ASSERT_FALSE(first.Form.isNull());
    EXPECT_EQ(first.ModalResult, mrNone);
    EXPECT_TRUE(first.Form->isVisible());
    EXPECT_TRUE(first.Form->Frame()->DataLoaded());
    EXPECT_EQ(first.Form->windowTitle(), QStringLiteral("Тарифный план"));

    // Minimised on purpose: reuse must bring the window back and not merely return it.
    first.Form->showMinimized();
    TShowFramerResult again = ShowFramer(nullptr, TswDataFrameClass::Of<frameDemo>(), dtStatus, doMDIChild);
    EXPECT_EQ(again.Form, first.Form);
    EXPECT_FALSE(again.Form->isMinimized());

    // A callback that rejects the open one gets a second window; another class never matches.
    TswFrameCallBackProc reject = [](TswDataFrame *, void *, TswFrameCallBackOperation Op, bool &Accept) {
        // The callback is also called for other operations, so it may refuse only during the
        // comparison.
        if (Op == fcboCompare)
            Accept = false;
    };
    TShowFramerResult second = ShowFramer(nullptr, TswDataFrameClass::Of<frameDemo>(), dtStatus, doMDIChild, {}, reject);
    EXPECT_NE(second.Form, first.Form);
    EXPECT_EQ(FindFramer(TswDataFrameClass::Of<frameOther>()), nullptr);

    // Closing frees it: the guarded pointer tells.
    gLog.clear();
    first.Form->close();
    // close() merely posts the deletion, and no event loop runs here to carry it out. Without this
    // flush the guarded pointer would still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.Form.isNull());
    // A modeless form has no modal result, hence check 0; the close still goes through check and
    // save.
    EXPECT_EQ(gLog, QStringList({"check 0", "close", "done"}));
    second.Form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Forms, ModalFormsAreNeverFound)
{
    WhenModal([](TswDataForm *form) {
        // A form of this very class is open, but a search must not hand out a modal dialog for
        // reuse.
        EXPECT_EQ(FindFramer(TswDataFrameClass::Of<frameDemo>()), nullptr);
        // Ends the modal loop; without it the call below would not return.
        form->SetModalResult(mrCancel);
    });
    ShowFramerModal(nullptr, TswDataFrameClass::Of<frameDemo>(), dtDialog, {});
}

TEST_F(Forms, DialogButtonsFollowTheFrame)
{
    // Cancel is in each row. OK comes with select mode or with a frame that can apply and is not
    // read-only. Read-only takes Apply away even if the frame offers it, so the last row keeps OK
    // through select mode alone.
    struct Case
    {
        const char *name;
        bool canApply;
        TswDlgOptions options;
        TswDlgButtons buttons;
    } cases[] = {
        {"plain", false, {}, dbCancel},
        {"select", false, doSelectMode, TswDlgButtons(dbOk) | dbCancel},
        {"apply", true, {}, TswDlgButtons(dbOk) | dbCancel | dbApply},
        {"apply read-only", true, doReadOnly, dbCancel},
        {"apply read-only select", true, TswDlgOptions(doReadOnly) | doSelectMode, TswDlgButtons(dbOk) | dbCancel},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A factory of its own instead of Of<>, because Apply must be set before the form works
        // out its buttons.
        TswDataFrameClass cls{&frameDemo::staticMetaObject, [&](QObject *o) {
                                  auto *f = new frameDemo(o);
                                  f->Apply = k.canApply;
                                  return f;
                              }};
        // This form is never closed, so it does not delete itself and the test owns it.
        std::unique_ptr<TswDataForm> form(CreateFramer(nullptr, cls, dtDialog, k.options));
        EXPECT_EQ(form->DialogButtons(), k.buttons);
        auto *dlg = static_cast<TswDataFormDialog *>(form.get());
        // Asks isHidden, not isVisible: the form is not shown, so isVisible would be false for all
        // its children.
        EXPECT_EQ(!dlg->pnlApply->isHidden(), k.buttons.testFlag(dbApply));
        EXPECT_EQ(!dlg->pnlOk->isHidden(), k.buttons.testFlag(dbOk));
        EXPECT_EQ(form->Frame()->ReadOnly(), k.options.testFlag(doReadOnly));
        EXPECT_EQ(form->Frame()->SelectMode(), k.options.testFlag(doSelectMode));
    }
    // Apply is enabled while the frame's data is modified.
    TswDataFrameClass applying{&frameDemo::staticMetaObject, [](QObject *o) {
                                   auto *f = new frameDemo(o);
                                   f->Apply = true;
                                   return f;
                               }};
    std::unique_ptr<TswDataForm> form(CreateFramer(nullptr, applying, dtDialog, {}));
    auto *dlg = static_cast<TswDataFormDialog *>(form.get());
    int applied = 0;
    form->Frame()->OnApply = [&](TswDataFrame *) { ++applied; };
    EXPECT_FALSE(dlg->btnApply->isEnabled());
    // The click below needs this, since a disabled button ignores click(). Applying clears the
    // modified state, which disables the button again.
    form->Frame()->DataModified(true);
    EXPECT_TRUE(dlg->btnApply->isEnabled());
    dlg->btnApply->click();
    EXPECT_EQ(applied, 1);
    EXPECT_FALSE(dlg->btnApply->isEnabled());
}

TEST_F(Forms, SizeLimitsSectionsAndCaptions)
{
    QWidget w;
    // The zeros mean no limit. Inflating adds to limits that are set, so the minimum width becomes
    // 200 + 16 = 216 while the maximum stays at Qt's own.
    SetSizeConstraints(&w, 200, 0, 0, 0);
    InflateConstraints(&w, 16, 30);
    EXPECT_EQ(w.minimumWidth(), 216);
    EXPECT_EQ(w.minimumHeight(), 0); // a zero limit stays zero
    EXPECT_EQ(w.maximumWidth(), QWIDGETSIZE_MAX);
    QWidget none;
    InflateConstraints(&none, 16, 30);
    EXPECT_EQ(none.minimumSize(), QSize(0, 0));

    std::unique_ptr<TswDataForm> rates(CreateFramer(nullptr, TswDataFrameClass::Of<frameDemo>(), dtDefault, doSelectMode));
    // Select mode has a section of its own, apart from the Forms\frameDemo0 used by the version
    // test.
    EXPECT_EQ(rates->SectionName(), QStringLiteral("Forms\\frameDemo1"));
    rates->show(); // the caption is the frame's from the show on
    EXPECT_EQ(rates->windowTitle(), QStringLiteral("Выбор: Тарифный план"));
    EXPECT_EQ(rates->size(), QSize(320, 120));

    std::unique_ptr<TswDataForm> custom(
        CreateFramer(nullptr, TswDataFrameClass::Of<frameDemo>(), dtDefault, doCustomCaption));
    custom->setWindowTitle(QStringLiteral("Свой заголовок"));
    // With a custom caption, a later caption of the frame must not replace the title set by the
    // caller.
    custom->Frame()->SetFramerCaption(QStringLiteral("Другой"));
    EXPECT_EQ(custom->windowTitle(), QStringLiteral("Свой заголовок"));

    // A status form keeps the frame's height above its bar; a single border has no size grip.
    std::unique_ptr<TswDataForm> status(
        CreateFramer(nullptr, TswDataFrameClass::Of<frameDemo>(), dtStatus, doNonSizable));
    // The cast relies on dtStatus creating a TswDataFormStatus.
    auto *bar = static_cast<TswDataFormStatus *>(status.get())->tbxStatusBar;
    EXPECT_EQ(status->Frame()->StatusBar(), bar);
    EXPECT_FALSE(bar->isSizeGripEnabled());
    // The first text becomes the message and the second the tooltip; semicolons and dots are
    // passed through unchanged.
    status->SetSimpleInfo(QStringLiteral("1;2"), QStringLiteral("x.a;b"));
    EXPECT_EQ(bar->currentMessage(), QStringLiteral("1;2"));
    EXPECT_EQ(bar->toolTip(), QStringLiteral("x.a;b"));
}

TEST_F(Forms, ARaisedVersionClearsTheSectionOnceAndIsKept)
{
    TGlobalConfig *config = GlobalConfig();
    const QString section = QStringLiteral("Forms\\frameDemo0");
    // The key is written while the section has no version yet, so a frame of version 1 counts as
    // raised.
    config->WriteInteger(section, QStringLiteral("old.key"), 5);
    TswDataFrameClass v1{&frameDemo::staticMetaObject, [](QObject *o) {
                             auto *f = new frameDemo(o);
                             f->Version = 1;
                             return f;
                         }};
    {
        TShowFramerResult r = ShowFramer(nullptr, v1, dtDefault, doAppWindow);
        EXPECT_EQ(config->ReadInteger(section, QStringLiteral("old.key"), 0), 0);
        // Written after the clearing, so it must survive the next opening, where the stored
        // version is already 1.
        config->WriteInteger(section, QStringLiteral("kept.key"), 7);
        r.Form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(config->ReadInteger(section, QStringLiteral("form.version"), 0), 1);
    }
    TShowFramerResult r = ShowFramer(nullptr, v1, dtDefault, doAppWindow);
    EXPECT_EQ(config->ReadInteger(section, QStringLiteral("kept.key"), 0), 7);
    // Checked while the second window is still open: opening at an unchanged version leaves the
    // position in place.
    EXPECT_TRUE(config->ValueExists(section, QStringLiteral("form.position")));
    r.Form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A list window whose frame has no size of its own opens at a size that shows a list, and
// opens again at the size the user gave it.
TEST_F(Forms, AnUnsizedFrameOpensAtAListSizeAndKeepsTheUsersSize)
{
    // The screen may be smaller than the default list size, so expected sizes are capped by its
    // work area.
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    TShowFramerResult r = ShowFramer(nullptr, TswDataFrameClass::Of<frameOther>(), dtStatus, doAppWindow);
    ASSERT_TRUE(r.Form);
    QApplication::processEvents();
    EXPECT_GE(r.Form->width(), qMin(600, work.width()));
    EXPECT_GE(r.Form->height(), qMin(400, work.height()));
    EXPECT_TRUE(work.contains(r.Form->frameGeometry()) || work.contains(r.Form->geometry()));
    // Larger than the 600 x 400 checked above where the screen allows. On a work area of 800 x 600
    // it is min(700, 780) by min(450, 560), so 700 x 450.
    const QSize chosen(qMin(700, work.width() - 20), qMin(450, work.height() - 40));
    r.Form->resize(chosen);
    // Lets the resize take effect before closing stores the size.
    QApplication::processEvents();
    r.Form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    TShowFramerResult again = ShowFramer(nullptr, TswDataFrameClass::Of<frameOther>(), dtStatus, doAppWindow);
    ASSERT_TRUE(again.Form);
    QApplication::processEvents();
    // The size comes from the configuration, as the first window is already deleted.
    EXPECT_EQ(again.Form->size(), chosen);
    again.Form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(Forms, AFailingInitFreesTheFormAndPropagates)
{
    TswDataFrameClass failing{&frameDemo::staticMetaObject, [](QObject *o) {
                                  auto *f = new frameDemo(o);
                                  // Replaces the logging handler, so the failure comes while the
                                  // form already exists but has not been handed to the caller.
                                  f->OnInit = [](TswDataFrame *) { throw Exception(QStringLiteral("no container")); };
                                  return f;
                              }};
    const int before = QApplication::topLevelWidgets().size();
    EXPECT_THROW(ShowFramer(nullptr, failing, dtStatus, doMDIChild), Exception);
    // The form may be released by a deferred delete, so the flush comes before the windows are
    // counted again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

TEST_F(Forms, DataFormWithDemoFrameShot)
{
    std::unique_ptr<TswDataForm> form(CreateFramer(nullptr, TswDataFrameClass::Of<frameDemo>(), dtDialog, doSelectMode));
    static_cast<frameDemo *>(form->Frame())->edName->setText(QStringLiteral("Базовый"));
    // CreateFramer neither runs this step nor shows the form, so the test does both itself.
    form->ShowStep();
    form->show();
    // Gives layout and painting a chance to finish before the picture is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(form.get(), QStringLiteral("data_form_demo"));
    form->hide();
}

#include "data_form_guitest.moc"
