// Bulk creation of notifications over the demo database: one per object with one object that
// fails, the database's own creation, a subscription of client groups, and the default address
// of each notification's own client.
#include "notifications/bulk_notify.h"

#include "client_search_fixture.h"
#include "notifications/notification_card.h"
#include "notifications/notifications_frame.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "parameters/entity_selector_frame.h"
#include "ui/actions.h"
#include "ui/message_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>

namespace {

using bvxtest::scalar;

// Works with two sessions: the code under test uses the connection of dm, and the checks read
// through db. A row that was not committed is therefore invisible to Q(). Each test starts from
// the same template and changes only the fields it is about.
class BulkNotifications : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        // A fatal assertion leaves only the function it stands in, so a failure in the base
        // SetUp() has to be asked for here before going on.
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        tmpl.NotificationType = QStringLiteral("BALANCE");
        tmpl.CallType = QStringLiteral("EMAIL");
        tmpl.Severity = QStringLiteral("INFO");
        tmpl.Threshold = QStringLiteral("10.5");
    }
    void TearDown() override
    {
        // The checking session is closed before the base class tears down, the reverse of the
        // order in SetUp().
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    std::string Q(const std::string &Sql) { return scalar(db.get(), Sql); }
    // Runs one query per id, as Q() gives a single value: Count 2 asks for offset 0 and then
    // offset 1. The query must have no order or limit of its own, and must give at least Count
    // rows, since stoll throws on text without a number. Ordering by the first column keeps the
    // picks the same from run to run.
    QList<qint64> Ids(const std::string &Sql, int Count)
    {
        QList<qint64> out;
        for (int i = 0; i < Count; ++i)
            out << std::stoll(Q(Sql + " order by 1 offset " + std::to_string(i) + " limit 1"));
        return out;
    }
    bvxtest::PGconnPtr db;
    TBulkNotifyTemplate tmpl;
};

TEST_F(BulkNotifications, OneFailingObjectIsListedAndTheOthersAreCommitted)
{
    struct Case
    {
        const char *Name;
        TBulkNotifyKind Kind;
        const char *Table;
        const char *Key;
        int Object;
    };
    // The last column is the notification_object expected in the stored rows, so each kind is
    // checked for its own code as well as for its own key column.
    const Case cases[] = {
        {"clients", bnkClients, "clients", "client_id", 2},
        {"contracts", bnkContracts, "client_contracts", "contract_id", 1},
        {"accounts", bnkAccounts, "accounts", "account_id", 3},
        {"service groups", bnkServiceGroups, "service_groups", "service_group_id", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        QList<qint64> ids = Ids(std::string("select ") + c.Key + " from " + c.Table, 2);
        const qint64 missing = 987654321;
        // The missing id goes in the middle, giving {good, missing, good}. The second good one
        // shows that work goes on after a failure, and the good ids are now at 0 and 2, which the
        // queries below rely on.
        ids.insert(1, missing);
        const TBulkNotifyResult r = CreateBulkNotifications(dm->DBConnection(), c.Kind, ids, tmpl, {});
        EXPECT_EQ(r.Created, 2);
        EXPECT_EQ(r.Total, 3);
        EXPECT_TRUE(r.Errors.startsWith(QStringLiteral("987654321: "))) << r.Errors.toStdString();
        EXPECT_TRUE(r.Message().startsWith(QStringLiteral("Было создано 2 из 3 оповещений. Ошибки 987654321: ")))
            << r.Message().toStdString();
        // The failed object must not leave the connection inside a transaction, or the next case
        // would start in it.
        EXPECT_FALSE(dm->DBConnection()->InTransaction()) << "committed";
        // Seen from another session: the two good ones, nothing for the missing one.
        const std::string where = std::string(" from notifications where ") + c.Key + " in ("
                                  + std::to_string(ids[0]) + ", " + std::to_string(ids[2]) + ")";
        EXPECT_EQ(Q("select count(*)" + where), "2");
        EXPECT_EQ(Q("select min(notification_object)" + where), std::to_string(c.Object));
        EXPECT_EQ(Q(std::string("select count(*) from notifications where ") + c.Key + " = 987654321"), "0");
    }
}

TEST_F(BulkNotifications, ASubscriptionMakesOneNotificationForAllTheGroups)
{
    const QList<qint64> groups = Ids("select client_group_id from client_groups", 3);
    tmpl.NotificationObject = 2;
    const TBulkNotifyResult r = CreateBulkNotifications(dm->DBConnection(), bnkSubscription, groups, tmpl, {});
    EXPECT_EQ(r.Message(), QStringLiteral("Было создано 1 из 1 оповещений."));
    // The newest subscription is the one just made, so its id is the highest. Three groups must
    // give one notification row and three link rows.
    const std::string id = Q("select max(notification_id) from notifications where subscribe_type = 'client_groups'");
    EXPECT_EQ(Q("select count(*) from notifications_client_groups where notification_id = " + id), "3");

    // A group that does not exist fails the whole subscription: no notification, no group row.
    const std::string before = Q("select count(*) from notifications");
    // A subscription reports failure by throwing, unlike the other kinds, which list failed
    // objects in the result. The first group is valid, so the equal counts before and after show
    // that nothing begun for it was kept.
    try {
        CreateBulkNotifications(dm->DBConnection(), bnkSubscription, {groups[0], 987654321}, tmpl, {});
        ADD_FAILURE() << "no error";
    } catch (const std::exception &E) {
        EXPECT_TRUE(QString::fromUtf8(E.what()).startsWith(QStringLiteral("Ошибка при создании оповещений для клиентов: ")))
            << E.what();
    }
    EXPECT_FALSE(dm->DBConnection()->InTransaction());
    EXPECT_EQ(Q("select count(*) from notifications"), before);
}

TEST_F(BulkNotifications, TheDatabaseCreatesThemWhenAskedAndCountsItsOwnSuccesses)
{
    QList<qint64> ids = Ids("select client_id from clients", 2);
    ids << 987654321;
    TBulkNotifyOptions o;
    o.CreateByDefault = true;
    // A type used by this test alone lets the query below count these rows apart from other
    // notifications of the same clients. The same is done with ADDRESSED in the next test.
    tmpl.NotificationType = QStringLiteral("BY_DATABASE");
    const TBulkNotifyResult r = CreateBulkNotifications(dm->DBConnection(), bnkClients, ids, tmpl, o);
    EXPECT_EQ(r.Created, 2);
    EXPECT_EQ(r.Total, 3);
    EXPECT_TRUE(r.Errors.startsWith(QStringLiteral("987654321: "))) << r.Errors.toStdString();
    EXPECT_EQ(Q("select count(*) from notifications where client_id in (" + std::to_string(ids[0]) + ", "
                + std::to_string(ids[1]) + ") and notification_type = 'BY_DATABASE'"),
              "2");
}

TEST_F(BulkNotifications, EachNotificationTakesTheDefaultAddressOfItsOwnClient)
{
    const QList<qint64> clients = Ids("select client_id from clients", 2);
    TBulkNotifyOptions o;
    o.AutoFillAddress = true;
    tmpl.NotificationType = QStringLiteral("ADDRESSED");
    const TBulkNotifyResult r = CreateBulkNotifications(dm->DBConnection(), bnkClients, clients, tmpl, o);
    EXPECT_EQ(r.Created, 2);
    // The demo clients have e-mail contacts of their own.
    std::vector<std::string> seen;
    // The expected address is built from the contacts themselves, sorted and joined with
    // semicolons: b@x and a@x give a@x;b@x. A client without contacts would give an empty text and
    // stop the test, as there would be nothing to compare.
    for (qint64 c : clients) {
        const std::string own = Q("select coalesce(string_agg(value, ';' order by value), '') from client_contacts "
                                  "where param_code = 'EMAIL' and client_id = " + std::to_string(c));
        ASSERT_FALSE(own.empty());
        EXPECT_EQ(Q("select addresses from notifications where notification_type = 'ADDRESSED' and client_id = "
                    + std::to_string(c)),
                  own);
        seen.push_back(own);
    }
    // The two addresses must differ; with equal ones, giving the first client's address to both
    // would pass unnoticed.
    EXPECT_NE(seen[0], seen[1]);
}


// The main window's actions: the pick in the entity selector, the template in the notification
// editor, one notification per picked contract with what the editor was given. The window keeps
// the last pick and its kind.
TEST_F(BulkNotifications, TheMenuActionCreatesOneNotificationPerPickedObjectFromTheEditor)
{
    RegisterNotificationClasses();
    QWidget window;
    QList<qint64> picked;
    int pickedKind = -1;
    const QList<qint64> contracts = Ids("select contract_id from client_contracts", 2);
    std::vector<qint64> offered;
    int picks = 0;
    // Takes the place of the entity selector; the return value says whether the pick was accepted.
    // The offered ids are noted before they are overwritten, so later runs can check what the
    // selector started from. Only contracts are accepted, so the run for clients ends as a
    // cancelled pick.
    BulkNotifyPickHook() = [&](QWidget *, TSelectClientEntityCallBackExtraData &Pick) {
        ++picks;
        offered = *Pick.CheckedIDs;
        EXPECT_TRUE(Pick.ShowPeriod);
        if (Pick.ClientEntity == TSelectClientEntity::sceClientContracts)
            *Pick.CheckedIDs = {contracts[0], contracts[1]};
        return Pick.ClientEntity == TSelectClientEntity::sceClientContracts;
    };
    // Takes the place of working in the notification editor: fills the template, saves it and
    // returns true as for OK.
    BulkNotifyEditHook() = [&](TfrmNotification *E) {
        E->show();
        QApplication::processEvents();
        const int type = E->cmbNotificationType->findText(QStringLiteral("Порог по договору"));
        EXPECT_GE(type, 0);
        // Changing the index in code does not emit activated, which Qt sends only for a choice by
        // the user, so the signal is emitted by hand here and for the severity.
        E->cmbNotificationType->setCurrentIndex(type);
        emit E->cmbNotificationType->activated(type);
        const int severity = E->cmbSeverity->findText(QStringLiteral("Предупреждение"));
        E->cmbSeverity->setCurrentIndex(severity);
        emit E->cmbSeverity->activated(severity);
        // This address marks the rows of the test; the queries below find them by it.
        E->memAddresses->setPlainText(QStringLiteral("bulk@example.ru"));
        E->SaveData();
        E->hide();
        return true;
    };
    QStringList told;
    // Answers each message box at once and keeps its text, so no modal window waits for a user.
    TMessageBoxHandler old = SetMessageBoxHandler([&](TMessageBoxRequest &R) {
        told << R.Text;
        return int(mrOk);
    });
    RunBulkNotifications(&window, bnkContracts, picked, pickedKind);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0], QStringLiteral("Было создано 2 из 2 оповещений."));
    // The leading 1 is the object code of contracts, as in the table of the first test. concat_ws
    // leaves out nulls, so a missing value would shorten the text and fail the comparison.
    for (qint64 c : contracts)
        EXPECT_EQ(Q("select concat_ws('|', notification_object, severity, addresses) from notifications "
                    "where addresses = 'bulk@example.ru' and contract_id = " + std::to_string(c)),
                  "1|WARNING|bulk@example.ru");

    // The same kind again starts from the last pick; another kind starts from nothing.
    BulkNotifyEditHook() = [](TfrmNotification *) { return false; };
    // The pick is accepted again but the editor now returns false, so this run ends after the
    // selector.
    RunBulkNotifications(&window, bnkContracts, picked, pickedKind);
    EXPECT_EQ(offered, (std::vector<qint64>{contracts[0], contracts[1]}));
    RunBulkNotifications(&window, bnkClients, picked, pickedKind);
    EXPECT_TRUE(offered.empty());
    // One accepted run, one cancelled in the editor and one cancelled in the selector make three
    // picks, with still just one message and two rows.
    EXPECT_EQ(picks, 3);
    EXPECT_EQ(told.size(), 1) << "a cancelled editor or pick creates nothing and says nothing";
    EXPECT_EQ(Q("select count(*) from notifications where addresses = 'bulk@example.ru'"), "2");
    SetMessageBoxHandler(old);
    // The hooks outlive the test while their lambdas hold references to its local variables, so
    // they are emptied before those go.
    BulkNotifyPickHook() = {};
    BulkNotifyEditHook() = {};
}

} // namespace
