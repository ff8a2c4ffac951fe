// What an account pays for, under the accounts tab, and the log of its removed service links on
// the account card, over the demo database.
#include "client_objects_dm.h"

#include "accounts/account_links.h"
#include "accounts/client_accounts.h"
#include "accounts/data/account_ledger.h"

#include "base/db_connection.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/session.h"

#include "private_home.h"
#include "shots.h"
#include "staff_fixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

std::string S(qint64 v)
{
    return std::to_string(v);
}

class AccountLinks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        auto c = bvxtest::connectTestDb();
        bvxtest::exec(c.get(), "insert into personal (last_name, user_login, user_active, personal_group_id) "
                               "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
                               "where name = 'Администраторы' and not exists (select 1 from personal where user_login = "
                               "upper(session_user))");
        client = std::stoll(Q("select client_id from clients where export_code = 'EX-2003'"));
        group = std::stoll(Q("select min(a.account_id) from accounts a where a.client_id = " + S(client)
                             + " and a.account_cat = 'D' and exists (select 1 from service_groups g where g.account_id = "
                               "a.account_id)"));
        service = std::stoll(Q("insert into accounts (client_id, account_cat, name, currency) values (" + S(client)
                               + ", 'S', 'СЧ-связи', 'RUB') returning account_id"));
        netting = std::stoll(Q("insert into accounts (client_id, account_cat, name, currency) values (" + S(client)
                               + ", 'N', 'СЧ-зачёт', 'RUB') returning account_id"));
        services = Q("select string_agg(s.service_id::text, ',' order by s.service_id) from services s join service_groups g on "
                     "g.service_group_id = s.service_group_id join client_contracts c on c.contract_id = g.contract_id "
                     "where c.client_id = " + S(client));
        objtest::StartDM();
    }
    void TearDown() override
    {
        tab.reset();
        host.reset();
        objtest::StopDM();
    }
    QList<qint64> Ids(const std::string &list)
    {
        QList<qint64> out;
        for (const QString &s : QString::fromStdString(list).split(u','))
            out << s.toLongLong();
        return out;
    }
    TframeClientAccounts2 *Open()
    {
        host = std::make_unique<QWidget>();
        host->resize(1200, 520);
        tab.reset(new TframeClientAccounts2(host.get()));
        TswDataFrame::PlaceOn(tab.get(), host.get());
        tab->Init();
        tab->Open();
        tab->UpdateClient(client);
        tab->Refresh();
        host->show();
        QApplication::processEvents();
        return tab.get();
    }
    QStringList Column(int col)
    {
        QStringList out;
        QTableWidget *g = tab->frameAccountLinks->grdLinks;
        for (int i = 0; i < g->rowCount(); ++i)
            out << (g->item(i, col) ? g->item(i, col)->text() : QString());
        return out;
    }

    QTemporaryDir home;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TframeClientAccounts2> tab;
    qint64 client = 0, group = 0, service = 0, netting = 0;
    std::string services;
};

} // namespace

// The panel shows by category what the current account pays for and captions itself after it.
TEST_F(AccountLinks, ThePanelFollowsTheCurrentAccountByItsCategory)
{
    const QList<qint64> all = Ids(services);
    ASSERT_GE(all.size(), 2);
    TAccountLedger::LinkServices(CurrentDBConnection(), service, {all[0], all[1]});
    Open();

    struct Case
    {
        qint64 account;
        QString caption;
        std::string expected; // names the database lists for the account
    } cases[] = {
        {group, u"Связанные группы услуг"_qs,
         Q("select string_agg(name, '|' order by service_group_id) from service_groups where account_id = " + S(group))},
        {service, u"Связанные услуги"_qs,
         Q("select string_agg(st.name, '|' order by s.service_group_id, s.service_id) from accounts_services a join services s "
           "on s.service_id = a.service_id join service_types st on st.service_type_id = s.service_type_id where a.account_id = "
           + S(service))},
        {netting, u"Связи"_qs, ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.caption.toStdString());
        ASSERT_TRUE(tab->GoToAccount(k.account));
        tab->UpdateLinks();
        EXPECT_EQ(tab->dckPnlLinks->title(), k.caption);
        EXPECT_EQ(Column(0).join(u'|').toStdString(), k.expected);
    }
    // The services carry the account's place among their payers.
    ASSERT_TRUE(tab->GoToAccount(service));
    tab->UpdateLinks();
    EXPECT_EQ(Column(2).join(u',').toStdString(),
              Q("select string_agg(priority::text, ',' order by s.service_group_id, s.service_id) from accounts_services a "
                "join services s on s.service_id = a.service_id where a.account_id = " + S(service)));

    // Hidden, the panel loads nothing; shown again, it catches up.
    tab->tbxLinks->setChecked(false);
    EXPECT_FALSE(tab->dckPnlLinks->isVisible());
    ASSERT_TRUE(tab->GoToAccount(group));
    tab->UpdateLinks();
    EXPECT_EQ(tab->frameAccountLinks->AccountID(), service);
    tab->tbxLinks->setChecked(true);
    EXPECT_EQ(tab->frameAccountLinks->AccountID(), group);
    EXPECT_EQ(tab->dckPnlLinks->title(), u"Связанные группы услуг"_qs);
}

// Every removed link is logged by the database with the session that removed it; the card of
// the account shows its own log.
TEST_F(AccountLinks, RemovedLinksAreLoggedAndTheCardShowsThem)
{
    // The program's session, as its login registers it.
    TbuDBConnection *db = CurrentDBConnection();
    db->Execute(u"insert into user_sessions (audsid, sid, pid, begin_dt, personal_id, program) "
                "select bvx_session.audsid(), pg_backend_pid(), pg_backend_pid(), localtimestamp(0), p.personal_id, "
                "'bxClients-test' from personal p where p.user_login = upper(session_user) "
                "on conflict (audsid, sid) do nothing"_qs,
                {}, TbuDBQueryOptions());
    db->Commit();
    const QList<qint64> all = Ids(services);
    TAccountLedger::LinkServices(db, service, {all[0], all[1]});
    const std::string priority =
        Q("select priority from accounts_services where account_id = " + S(service) + " and service_id = " + S(all[0]));
    TAccountLedger::LinkServices(db, service, {all[1]});
    EXPECT_EQ(Q("select concat(l.service_id, '|', l.priority, '|', l.personal_name is not null, '|', l.program) "
                "from accounts_services_log_v l join personal p on p.personal_id = l.personal_id "
                "where p.user_login = upper(session_user) and l.account_id = " + S(service)),
              S(all[0]) + "|" + priority + "|t|bxClients-test");

    Open();
    ASSERT_TRUE(tab->GoToAccount(service));
    TbuDataContainer *c = tab->Container();
    TbuRecord r = c->UserEdit(tab->CurrentRecord());
    {
        TfrmClientAccount f;
        f.Preload(c, r);
        ASSERT_TRUE(f.frameAccountsServicesLog);
        TbuDataContainer *log = f.frameAccountsServicesLog->Container();
        ASSERT_EQ(log->Records()->Count(), 1);
        EXPECT_EQ(log->FieldByName(u"service_id"_qs)->AsInt64(log->Records()->At(0)), all[0]);
        EXPECT_EQ(log->FieldByName(u"account_name"_qs)->AsString(log->Records()->At(0)), u"СЧ-связи"_qs);
        f.pcPages->setCurrentIndex(f.pcPages->count() - 1);
        f.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("account_services_log"));
    }
    c->UserCancel();

    // Staff read the log but cannot write it.
    const bvxtest::StaffLogin clerk = bvxtest::createStaffLogin("linklog", "Pw-linklog-1", "Логов");
    bvxtest::PGconnPtr staff = bvxtest::loginAs(clerk.role, "Pw-linklog-1");
    ASSERT_TRUE(staff);
    EXPECT_EQ(bvxtest::scalar(staff.get(), "select count(*) from accounts_services_log where account_id = " + S(service)), "1");
    EXPECT_NE(bvxtest::failure(staff.get(), "delete from accounts_services_log where account_id = " + S(service)).second, "");
}

TEST_F(AccountLinks, AccountLinksShot)
{
    const QList<qint64> all = Ids(services);
    TAccountLedger::LinkServices(CurrentDBConnection(), service, {all[0], all[1]});
    Open();
    ASSERT_TRUE(tab->GoToAccount(service));
    tab->UpdateLinks();
    QApplication::processEvents();
    bvxtest::SaveShot(host.get(), QStringLiteral("client_accounts_links"));
}
