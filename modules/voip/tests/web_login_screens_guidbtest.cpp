// Staff of the VoIP operator drop a registration that waits, free or restore a quarantined
// login, and open the service names of the contract the global parameter names; shots.
#include "client_objects_dm.h"

#include "voip/service_names.h"
#include "voip/web_login_screens.h"

#include "clientcard/web_users.h"

#include "base/message_sink.h"
#include "session/session.h"
#include "shell/frame_host.h"
#include "ui/application.h"
#include "ui/data_form.h"
#include "ui/framer_dialog.h"
#include "ui/message_dialog.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// Reads through a connection from connectTestDb and not through the frame under test, so a check
// on a table cannot be satisfied by a row that merely left the screen.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), sql);
}

// Fixture for the login screens: it installs the message box handler and hands the former one
// back. Boxes::answer is not set here, so a test that meets a question sets it itself before the
// trigger.
class WebLoginsUi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        oldHandler = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        bvxtest::Boxes::seen.clear();
        objtest::StartDM();
    }
    // The handler is given back after StopDM, so a message raised while that runs does not open a
    // real box and wait for a user.
    void TearDown() override
    {
        objtest::StopDM();
        SetMessageBoxHandler(oldHandler);
    }
    QString Boxes() const
    {
        QStringList l;
        for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
            l << r.Text;
        return l.join(QStringLiteral(" | "));
    }
    // Opens the frame class F in a window and returns the frame inside it. The form stays in
    // Shown, so the caller can photograph and delete it. Null means no form or no such frame; the
    // callers assert on it, because gtest's ASSERT macros work only in functions that return void.
    template <class F>
    F *Open(TShowFramerResult &Shown)
    {
        Shown = ShowFramer(nullptr, TswDataFrameClass::Of<F>(), dtStatus, doAppWindow);
        EXPECT_TRUE(Shown.Form);
        if (!Shown.Form)
            return nullptr;
        Shown.Form->resize(700, 260);
        QApplication::processEvents();
        return Shown.Form->template findChild<F *>();
    }
    // Takes a column from top to bottom, so one comparison covers the number of rows, their texts
    // and their order.
    static QStringList Column(QTreeWidget *Tree, int C)
    {
        QStringList l;
        for (int i = 0; i < Tree->topLevelItemCount(); ++i)
            l << Tree->topLevelItem(i)->text(C);
        return l;
    }
    QTemporaryDir home;
    TMessageBoxHandler oldHandler;
};

TEST_F(WebLoginsUi, APendingRegistrationGoesWithItsLoginOnlyOnOkShot)
{
    TShowFramerResult shown;
    auto *frame = Open<TframeZntrsAutoregInProcess>(shown);
    ASSERT_TRUE(frame);
    EXPECT_EQ(Column(frame->tvList, 0), (QStringList{QStringLiteral("newbie1"), QStringLiteral("newbie2")}));
    EXPECT_EQ(frame->tvList->topLevelItem(1)->text(4), QStringLiteral("Письмо отправлено"));
    bvxtest::SaveShot(shown.Form, QStringLiteral("zntrs_pending_reg"));
    // Cancel is tried before OK, on the same row: the count of 2 shows that the question can stop
    // the deletion.
    bvxtest::Boxes::answer = IDCANCEL;
    frame->acDelete->trigger();
    EXPECT_EQ(frame->tvList->topLevelItemCount(), 2);
    bvxtest::Boxes::answer = IDOK;
    // The test selects no row, so the deletion works on the row that is current after loading.
    // That is the first one, and newbie2 remains.
    frame->acDelete->trigger();
    EXPECT_EQ(Column(frame->tvList, 0), QStringList{QStringLiteral("newbie2")});
    EXPECT_EQ(Q("select count(*) from www_users where login = 'newbie1'"), "0");
    delete shown.Form.data();
}

TEST_F(WebLoginsUi, AQuarantinedLoginIsFreedOrItsClientRestoredShot)
{
    TShowFramerResult shown;
    auto *frame = Open<TframeZntrsLoginQuarantine>(shown);
    ASSERT_TRUE(frame);
    ASSERT_EQ(Column(frame->tvList, 2), QStringList{QStringLiteral("sidorov")});
    EXPECT_EQ(frame->tvList->topLevelItem(0)->text(4), QStringLiteral("01.03.2027 00:00:00"));
    bvxtest::SaveShot(shown.Form, QStringLiteral("zntrs_login_quarantine"));
    // Restore: asked first; the client is back and its login leaves the list.
    bvxtest::Boxes::answer = IDCANCEL;
    frame->acRestoreClient->trigger();
    // Still 1 because the question was cancelled; the same count falls to 0 after OK.
    EXPECT_EQ(Q("select count(*) from zntrs_deleted_clients where client_id = 97401"), "1");
    bvxtest::Boxes::answer = IDOK;
    frame->acRestoreClient->trigger();
    EXPECT_TRUE(Boxes().contains(QStringLiteral("Восстановить выбранного клиента?")));
    EXPECT_EQ(Q("select count(*) from zntrs_deleted_clients where client_id = 97401"), "0");
    EXPECT_EQ(frame->tvList->topLevelItemCount(), 0);
    // With no row left there is nothing to restore, so the action has to go off by itself.
    EXPECT_FALSE(frame->acRestoreClient->isEnabled());
    // Deleted again, the login is freed before its time.
    Sql("insert into zntrs_deleted_clients (client_id, quarantine_till) values (97401, localtimestamp(0) + interval '90 days')");
    // The row was inserted past the screen, so the list learns of it through this refresh. The
    // answer is still IDOK, which lets the deletion below go through.
    frame->acRefresh->trigger();
    ASSERT_EQ(frame->tvList->topLevelItemCount(), 1);
    frame->acDelete->trigger();
    EXPECT_EQ(Q("select count(*) from www_users where login = 'sidorov'"), "0");
    EXPECT_EQ(frame->tvList->topLevelItemCount(), 0);
    delete shown.Form.data();
}

TEST_F(WebLoginsUi, TheServiceNamesOpenOnlyWithTheParameterAndOnce)
{
    struct Case
    {
        const char *Value;
        const char *Message;
    };
    for (const Case &c : {Case{"", "Значение глобального параметра 31.SERVICE_NAMES не определено"},
                          Case{"0", "Значение глобального параметра 31.SERVICE_NAMES не определено"},
                          Case{"договор 5", "не является номером договора"}}) {
        // Each round starts without the parameter, so a value from the round before cannot
        // influence it. When Value has no characters the insert is skipped, and the round tests a
        // parameter that has no row.
        Sql("delete from global_params where param_code = '31.SERVICE_NAMES'");
        if (*c.Value)
            Sql(std::string("insert into global_params (param_code, value) values ('31.SERVICE_NAMES', '") + c.Value + "')");
        bvxtest::Boxes::seen.clear();
        // The refusal is expected to arrive as a message, so the call runs under GuardedCall. The
        // successful call further down runs bare, where an exception would fail the test.
        GuardedCall([] { ShowZntrsServiceNames(nullptr); });
        EXPECT_TRUE(Boxes().contains(QString::fromUtf8(c.Message))) << c.Value << ": " << Boxes().toStdString();
    }
    Sql("delete from global_params where param_code = '31.SERVICE_NAMES'");
    Sql("insert into global_params (param_code, value) values ('31.SERVICE_NAMES', '97301')");
    TswDataForm *form = ShowZntrsServiceNames(nullptr);
    ASSERT_TRUE(form);
    QApplication::processEvents();
    auto *users = form->findChild<TframeWWWUsers *>();
    ASSERT_TRUE(users);
    EXPECT_EQ(users->FMode, wuByContract);
    // The number from the global parameter has become the contract by which the frame selects its
    // users.
    EXPECT_EQ(users->FID, 97301);
    EXPECT_EQ(users->FDefUserType, QChar(u'S'));
    EXPECT_EQ(users->FramerCaption(), QStringLiteral("Список служебных имён"));
    // A second use brings the same window forward.
    EXPECT_EQ(ShowZntrsServiceNames(nullptr), form);
    // Closed and shown anew long after the call that made it: the window loads the same contract.
    form->hide();
    // The id is spoilt on purpose: if it is 97301 again after show(), the window has set it anew
    // and did not merely keep the old value.
    users->FID = 0;
    form->show();
    QApplication::processEvents();
    EXPECT_EQ(users->FID, 97301);
    delete form;
}

} // namespace
