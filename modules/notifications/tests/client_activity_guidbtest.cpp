// The alert settings of a service group: a fall opens as a fall and saves the rise as 0, the
// direction switch asks before dropping an own template, the reset needs a sent alert.
#include "notifications/client_activity.h"

#include "client_search_fixture.h"

#include "base/message_sink.h"
#include "containers/container_database.h"
#include "containers/record_sets.h"
#include "session/permissions.h"
#include "session/session.h"
#include "ui/message_dialog.h"

#include "shots.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QToolButton>

namespace {

using bvxtest::scalar;

// Keeps a second session for preparing and checking rows, and answers message boxes without a
// user. The texts shown go to seen, while told holds the handler that was in place before.
class ClientActivityGuiTest : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        TbvxPermissions::Reset();
        // The answer is read when a box appears, so a test can change it between two steps.
        told = SetMessageBoxHandler([this](TMessageBoxRequest &R) {
            seen << R.Text;
            return answer;
        });
        // Takes the lowest service group that has a service. Clearing the settings afterwards lets
        // the test count on exactly one row, its own.
        sg = Q("select service_group_id from services group by 1 order by 1 limit 1");
        bvxtest::exec(db.get(), "delete from client_activity");
    }
    void TearDown() override
    {
        // The handler refers to this fixture, so the previous one is put back before the object
        // goes.
        SetMessageBoxHandler(told);
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    std::string Q(const std::string &Sql) { return scalar(db.get(), Sql); }

    bvxtest::PGconnPtr db;
    TMessageBoxHandler told;
    QStringList seen;
    int answer = mrOk;
    std::string sg;
};

TEST_F(ClientActivityGuiTest, AFallOpensAsAFallSwitchingAsksAboutAnOwnTemplateAndTheResetWantsASentAlert)
{
    // A rise of 0 and a fall of 5 make this a fall setting; sent is not given, so the reset starts
    // out disabled.
    const std::string id = Q("insert into client_activity (service_group_id, days, day_group_id, prc_inc, prc_dec, addresses, "
                             "msg_template) values (" + sg + ", 7, (select min(day_group_id) from day_groups), 0, 5, "
                             "'noc@example.org', 'Своё: %GROUP% %PRC%') returning client_activity_id");
    // The list's switch and reset follow the user's edit right (given after the rights are read:
    // a reload would drop it).
    TbvxPermissions::Reset();
    TbvxPermissions::Allow(u"client_activity"_qs, avView, QString(), false);
    CurrentDatabase()->FindContainer(u"user_permissions"_qs)->AddRecord({u"client_activity"_qs, u"E"_qs, true});
    TframeClientActivity f;
    f.ParentId = std::stoll(sg);
    f.SetServiceClass(u"I"_qs);
    f.Refresh();
    ASSERT_EQ(f.Settings().size(), 1);
    EXPECT_FALSE(f.acResetActivitySentFlag->isEnabled());

    // Stands in for running the dialog: the steps are done on the open form, and the result of
    // SaveData() is returned as the outcome.
    f.ShowDialog = [&](TfrmClientActivity *d) {
        d->show();
        EXPECT_EQ(d->cmbTrafficExpenseMode->currentIndex(), 1);
        EXPECT_TRUE(d->edPrcDec->isVisible());
        EXPECT_FALSE(d->edPrcInc->isVisible());
        // Cancel keeps the direction and the text; No switches and keeps the text.
        answer = mrCancel;
        // Index 1 is the fall and 0 the rise. After Cancel the index must be back at 1 with one
        // question asked in all, so putting it back must not ask again.
        d->cmbTrafficExpenseMode->setCurrentIndex(0);
        EXPECT_EQ(seen.size(), 1);
        EXPECT_EQ(d->cmbTrafficExpenseMode->currentIndex(), 1);
        EXPECT_EQ(d->memMsgTemplate->toPlainText(), u"Своё: %GROUP% %PRC%"_qs);
        answer = mrNo;
        d->cmbTrafficExpenseMode->setCurrentIndex(0);
        EXPECT_EQ(d->memMsgTemplate->toPlainText(), u"Своё: %GROUP% %PRC%"_qs);
        // Going back to the fall lets the edited value be saved as one: 12,5 typed with a comma is
        // stored as 12.5, and the rise stays 0.
        d->cmbTrafficExpenseMode->setCurrentIndex(1);
        d->edPrcDec->setText(u"12,5"_qs);
        d->resize(560, 520);
        bvxtest::SaveShot(d, u"client_activity_dialog"_qs);
        return d->SaveData();
    };
    f.acEditExecute();
    EXPECT_EQ(Q("select prc_inc || ' ' || prc_dec from client_activity where client_activity_id = " + id), "0 12.5");

    bvxtest::exec(db.get(), "update client_activity set sent = localtimestamp(0) where client_activity_id = " + id);
    // The sent time was written through the other session, so the list has to read its rows again
    // to see it.
    f.Refresh();
    EXPECT_TRUE(f.acResetActivitySentFlag->isEnabled());
    EXPECT_TRUE(f.acIsEnabled->isEnabled());
    f.acResetActivitySentFlagExecute();
    EXPECT_EQ(Q("select count(*) from client_activity where sent is null and client_activity_id = " + id), "1");
    EXPECT_FALSE(f.acResetActivitySentFlag->isEnabled());
    f.acIsEnabledExecute();
    EXPECT_EQ(Q("select is_enabled from client_activity where client_activity_id = " + id), "0");

    // The unit is remembered per service class.
    f.cbUnits->setCurrentIndex(1);
    emit f.cbUnits->activated(1);
    f.SetServiceClass(u"T"_qs);
    EXPECT_EQ(f.cbUnits->itemText(0), u"сек"_qs);
    EXPECT_EQ(f.cbUnits->currentIndex(), 0);
    f.SetServiceClass(u"I"_qs);
    EXPECT_EQ(f.cbUnits->currentIndex(), 1);

    f.resize(900, 300);
    f.show();
    bvxtest::SaveShot(&f, u"client_activity"_qs);
}

} // namespace
