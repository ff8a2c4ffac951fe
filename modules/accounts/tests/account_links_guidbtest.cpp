// What an account pays for, under the accounts tab, and the log of its removed service links on
// the account card, over the demo database.
#include "client_objects_dm.h"

#include "accounts/account_links.h"
#include "accounts/client_accounts.h"
#include "accounts/oper_journal.h"
#include "accounts/data/account_ledger.h"

#include "base/db_connection.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "session/session.h"
#include "ui/message_dialog.h"
#include "ui/period_selector.h"
#include "treegrid/virtual_string_tree.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "staff_fixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QTabWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>

namespace {

// Drives the accounts tab, the account card and the operation journal over a PostgreSQL demo
// database and compares what they show with queries sent straight to the server. Q runs a
// statement on a connection of its own, so it sees just what the program has committed, and what
// it inserts is there before a frame loads. The fixture gives each of its tests two new accounts
// of one demo client; the journal tests build their own frames. Inserted rows may outlive a test,
// so the journal tests keep to dates of their own and the filter test to names carrying an account
// id.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), sql);
}

std::string S(qint64 v)
{
    return std::to_string(v);
}

// Three accounts of one client serve the tests: an existing one that pays for service groups, a
// new service account and a new netting account. SetUp runs anew for each test, so links made to
// the service account in one test do not show up in the next.
class AccountLinks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The private home is in place before objtest::StartDM starts the program's side, so state
        // the frames save goes to the temporary directory.
        bvxtest::UsePrivateHome(home);
        auto c = bvxtest::connectTestDb();
        // The database login needs a staff entry in the administrators' group. The "not exists"
        // part makes repeated runs harmless: from the second SetUp on, nothing is inserted.
        bvxtest::exec(c.get(), "insert into personal (last_name, user_login, user_active, personal_group_id) "
                               "select 'Тестов', upper(session_user), 1, personal_group_id from personal_groups "
                               "where name = 'Администраторы' and not exists (select 1 from personal where user_login = "
                               "upper(session_user))");
        // std::stoll throws on an empty result, so a database without this client stops the test
        // here and not at some later comparison.
        client = std::stoll(Q("select client_id from clients where export_code = 'EX-2003'"));
        // The "exists" part guarantees at least one service group for this account; without it the
        // panel test could compare two empty lists and pass.
        group = std::stoll(Q("select min(a.account_id) from accounts a where a.client_id = " + S(client)
                             + " and a.account_cat = 'D' and exists (select 1 from service_groups g where g.account_id = "
                               "a.account_id)"));
        service = std::stoll(Q("insert into accounts (client_id, account_cat, name, currency) values (" + S(client)
                               + ", 'S', 'СЧ-связи', 'RUB') returning account_id"));
        netting = std::stoll(Q("insert into accounts (client_id, account_cat, name, currency) values (" + S(client)
                               + ", 'N', 'СЧ-зачёт', 'RUB') returning account_id"));
        // Ordered by id, so the indexes all[0], all[1] and all[2] in the tests name the same
        // services on each run over the same data.
        services = Q("select string_agg(s.service_id::text, ',' order by s.service_id) from services s join service_groups g on "
                     "g.service_group_id = s.service_group_id join client_contracts c on c.contract_id = g.contract_id "
                     "where c.client_id = " + S(client));
        objtest::StartDM();
    }
    void TearDown() override
    {
        // The tab goes before its host. It is held by this pointer and is also placed in the host,
        // so deleting the host first would leave the pointer with a destroyed widget. Both go
        // before StopDM, while the program's database objects still exist.
        tab.reset();
        host.reset();
        objtest::StopDM();
    }
    // An empty string gives a list with a single 0, not an empty list, because split keeps empty
    // parts. The tests therefore check the size before they use the indexes.
    QList<qint64> Ids(const std::string &list)
    {
        QList<qint64> out;
        for (const QString &s : QString::fromStdString(list).split(u','))
            out << s.toLongLong();
        return out;
    }
    // The client is set before the refresh that loads its accounts. The returned pointer is
    // borrowed; the fixture keeps the tab. Events are processed at the end so that the window is
    // really shown, which the isVisible checks of the tests depend on.
    TframeClientAccounts *Open()
    {
        host = std::make_unique<QWidget>();
        host->resize(1200, 520);
        tab.reset(new TframeClientAccounts(host.get()));
        TswDataFrame::PlaceOn(tab.get(), host.get());
        tab->Init();
        tab->Open();
        tab->UpdateClient(client);
        tab->Refresh();
        host->show();
        QApplication::processEvents();
        return tab.get();
    }
    // A cell without an item gives an empty string and is not skipped, so the position in the
    // result stays the row number.
    QStringList Column(int col)
    {
        QStringList out;
        QTableWidget *g = tab->frameAccountLinks->grdLinks;
        for (int i = 0; i < g->rowCount(); ++i)
            out << (g->item(i, col) ? g->item(i, col)->text() : QString());
        return out;
    }

    // Declared first and therefore destroyed last: the directory outlives the tab and the host
    // declared below it.
    QTemporaryDir home;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<TframeClientAccounts> tab;
    qint64 client = 0, group = 0, service = 0, netting = 0;
    std::string services;
};

} // namespace

// The panel shows by category what the current account pays for and captions itself after it.
TEST_F(AccountLinks, ThePanelFollowsTheCurrentAccountByItsCategory)
{
    const QList<qint64> all = Ids(services);
    ASSERT_GE(all.size(), 2);
    // The expected names below are read by Q on another connection, so this relies on LinkServices
    // having committed the links when it returns.
    TAccountLedger::LinkServices(CurrentDBConnection(), service, {all[0], all[1]});
    Open();

    // Names are joined with '|' in the order the panel must show them, so a wrong order fails as
    // well as a wrong name. The netting account pays for nothing, and its empty grid joins to an
    // empty string.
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
        // Called explicitly so that the panel is loaded at this point, whatever moment the tab
        // itself would choose after the move.
        tab->UpdateLinks();
        EXPECT_EQ(tab->dckPnlLinks->title(), k.caption);
        EXPECT_EQ(Column(0).join(u'|').toStdString(), k.expected);
    }
    // The services carry the account's place among their payers.
    ASSERT_TRUE(tab->GoToAccount(service));
    tab->UpdateLinks();
    // The aggregate is ordered by group and service id, like the names above, so each priority is
    // compared with the one on its own row.
    EXPECT_EQ(Column(2).join(u',').toStdString(),
              Q("select string_agg(priority::text, ',' order by s.service_group_id, s.service_id) from accounts_services a "
                "join services s on s.service_id = a.service_id where a.account_id = " + S(service)));

    // Hidden, the panel loads nothing; shown again, it catches up.
    tab->tbxLinks->setChecked(false);
    EXPECT_FALSE(tab->dckPnlLinks->isVisible());
    ASSERT_TRUE(tab->GoToAccount(group));
    tab->UpdateLinks();
    // The current account is already the group account, yet the panel still names the service
    // account: UpdateLinks did nothing while it was hidden.
    EXPECT_EQ(tab->frameAccountLinks->AccountID(), service);
    // Showing the panel has to load it without a further call to UpdateLinks.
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
    // This must run on the connection that later removes the link, because the audit id and the
    // backend pid identify that connection and the log finds its session by them. The conflict
    // clause lets the row stand if the session is already registered.
    db->Execute(u"insert into user_sessions (audsid, sid, pid, begin_dt, personal_id, program) "
                "select bvx_session.audsid(), pg_backend_pid(), pg_backend_pid(), localtimestamp(0), p.personal_id, "
                "'bxClients-test' from personal p where p.user_login = upper(session_user) "
                "on conflict (audsid, sid) do nothing"_qs,
                {}, TbuDBQueryOptions());
    // Committed so that the session is also visible to Q, which reads the log over its own
    // connection.
    db->Commit();
    const QList<qint64> all = Ids(services);
    TAccountLedger::LinkServices(db, service, {all[0], all[1]});
    // Read before the link is removed, since its row in accounts_services is gone afterwards.
    const std::string priority =
        Q("select priority from accounts_services where account_id = " + S(service) + " and service_id = " + S(all[0]));
    // The list passed is the complete set wanted: leaving out all[0] removes that link, while
    // all[1] stays as it is.
    TAccountLedger::LinkServices(db, service, {all[1]});
    // For service 12 with priority 1 the expected text is "12|1|t|bxClients-test". concat turns a
    // null into an empty string, so an absent value shows as a gap in the failure message and does
    // not blank the whole result.
    EXPECT_EQ(Q("select concat(l.service_id, '|', l.priority, '|', l.personal_name is not null, '|', l.program) "
                "from accounts_services_log_v l join personal p on p.personal_id = l.personal_id "
                "where p.user_login = upper(session_user) and l.account_id = " + S(service)),
              S(all[0]) + "|" + priority + "|t|bxClients-test");

    Open();
    ASSERT_TRUE(tab->GoToAccount(service));
    TbuDataContainer *c = tab->Container();
    // The card is filled from a pending edit of the row, not from the row as listed; the edit
    // stays open until the UserCancel after the block.
    TbuRecord r = c->UserEdit(tab->CurrentRecord());
    {
        TfrmClientAccount f;
        f.Preload(c, r);
        ASSERT_TRUE(f.frameAccountsServicesLog);
        TbuDataContainer *log = f.frameAccountsServicesLog->Container();
        // An assertion, not an expectation, because the lines below read record 0. The count of 1
        // also shows that the kept link all[1] left no entry in the log.
        ASSERT_EQ(log->Records()->Count(), 1);
        EXPECT_EQ(log->FieldByName(u"service_id"_qs)->AsInt64(log->Records()->At(0)), all[0]);
        EXPECT_EQ(log->FieldByName(u"account_name"_qs)->AsString(log->Records()->At(0)), u"СЧ-связи"_qs);
        // The log page is brought to the front for the picture; the checks above work on its
        // container and do not need it visible.
        f.pcPages->setCurrentWidget(f.pcPages->findChild<QWidget *>(QStringLiteral("tsAccountsServicesLog")));
        f.show();
        QApplication::processEvents();
        bvxtest::SaveShot(&f, QStringLiteral("account_services_log"));
    }
    // Cancelled only after the block has destroyed the card, which was showing the record being
    // edited.
    c->UserCancel();

    // Staff read the log but cannot write it.
    const bvxtest::StaffLogin clerk = bvxtest::createStaffLogin("linklog", "Pw-linklog-1", "Логов");
    bvxtest::PGconnPtr staff = bvxtest::loginAs(clerk.role, "Pw-linklog-1");
    ASSERT_TRUE(staff);
    EXPECT_EQ(bvxtest::scalar(staff.get(), "select count(*) from accounts_services_log where account_id = " + S(service)), "1");
    // The second part of the result is the error text: empty when the statement went through, so a
    // non-empty one is the refusal expected here.
    EXPECT_NE(bvxtest::failure(staff.get(), "delete from accounts_services_log where account_id = " + S(service)).second, "");
}

// The filter panel's bounds apply at a refresh and only while it is shown; the category menu
// narrows the list and captions itself after the category.
TEST_F(AccountLinks, TheFilterPanelAndTheCategoryMenuNarrowTheList)
{
    // Names of this run's own, so that rows other tests left in the database do not match.
    const qint64 usd = std::stoll(Q("insert into accounts (client_id, account_cat, name, currency, balance) values ("
                                    + S(client) + ", 'S', 'СЧ-долл', 'USD', 0) returning account_id"));
    // The id in the name makes it unique, so the first case below can demand exactly one row.
    // "returning 1" gives Q a value to fetch from an update.
    Q("update accounts set name = 'СЧ-связи-" + S(service) + "' where account_id = " + S(service) + " returning 1");
    Q("update accounts set remark = 'Валютный Счёт " + S(usd) + "' where account_id = " + S(usd) + " returning 1");
    // A date in 2020 puts this account before the creation period tested further down, which
    // starts in 2021.
    Q("update accounts set create_dt = timestamp '2020-05-05 10:00' where account_id = " + S(usd) + " returning 1");
    Open();
    // Sorted by id, so the checks do not depend on the order of the grid.
    const auto listed = [this] {
        QList<qint64> ids;
        for (int i = 0; i < tab->Container()->Records()->Count(); ++i)
            ids << tab->AccountIdOf(tab->Container()->Records()->At(i));
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    // The unfiltered count of this run is the measure for the later checks. It is taken from the
    // tab and not written as a number, because earlier tests may have left accounts with this
    // client.
    const int all = int(listed().size());
    // The one name field also finds a note: "валютный*57" matches the remark "Валютный Счёт 57",
    // with the star standing for any text and case ignored. In the last case the lower bound "abc"
    // is no number and drops out, which leaves the upper bound 0.
    struct Case
    {
        const char *what;
        QString name, currency, from, to;
        QList<qint64> expected; // empty: every account of the client
    } cases[] = {
        {"name in any case", u"сч-свЯзи-"_qs + QString::number(service), {}, {}, {}, {service}},
        {"note by a mask", u"валютный*"_qs + QString::number(usd), {}, {}, {}, {usd}},
        {"currency", {}, u"USD"_qs, {}, {}, {usd}},
        {"amount bounds in the program's format; text is left out", u"СЧ-"_qs, {}, u"abc"_qs, u"0"_qs, {service, netting, usd}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        tab->edName->setText(k.name);
        // Index 0 is the entry that does not restrict the currency.
        tab->cmbCurrency->setCurrentIndex(k.currency.isEmpty() ? 0 : tab->cmbCurrency->findData(k.currency));
        tab->edQtyFrom->setText(k.from);
        tab->edQtyTo->setText(k.to);
        tab->Refresh();
        QList<qint64> got = listed();
        if (k.expected.isEmpty()) {
            EXPECT_EQ(int(got.size()), all);
            continue;
        }
        for (qint64 id : got) {
            EXPECT_NE(id, group) << "the demo account carries none of these";
        }
        // Broad filters may also match accounts left by other tests, so the expected ones are
        // looked for within the result and the lists are not compared as a whole.
        for (qint64 id : k.expected) {
            EXPECT_TRUE(got.contains(id)) << id;
        }
        // For the currency each listed row is checked against the database instead, whoever
        // created it. Where a name or note carries an id, the result must be that single account.
        if (!k.currency.isEmpty()) {
            for (qint64 id : got) {
                EXPECT_EQ(Q("select currency from accounts where account_id = " + S(id)), k.currency.toStdString());
            }
        } else if (k.expected.size() == 1) {
            EXPECT_EQ(got.size(), 1);
        }
    }
    // A creation period from 2021 leaves the old account out.
    tab->edName->clear();
    tab->cmbCurrency->setCurrentIndex(0);
    tab->edQtyFrom->clear();
    tab->edQtyTo->clear();
    // The null upper bound leaves the period open, so an account created during this run lies
    // inside it, and the one dated 5 May 2020 lies before it.
    tab->CreatePeriod()->SetPeriod(QVariant(QDateTime(QDate(2021, 1, 1), QTime(0, 0))), QVariant());
    tab->Refresh();
    EXPECT_FALSE(listed().contains(usd));
    EXPECT_TRUE(listed().contains(service));

    // Hidden, the panel restricts nothing, whatever it holds.
    tab->edName->setText(u"СЧ-долл"_qs);
    // Both the name typed above and the creation period from 2021 are still set. Getting the full
    // count back, the 2020 account included, shows that neither of them is applied.
    tab->tbxFilter->setChecked(false);
    tab->Refresh();
    EXPECT_EQ(int(listed().size()), all);

    // The category menu.
    QAction *services = nullptr;
    // The entry is found by the category code it carries as data, so the test does not depend on
    // the wording of the menu.
    for (QAction *a : tab->smiAccTypes->actions())
        if (a->data().toString() == u"S")
            services = a;
    ASSERT_TRUE(services);
    // No refresh follows: choosing a category has to reload the list by itself.
    services->trigger();
    EXPECT_EQ(tab->CurrentAccCat(), u"S"_qs);
    EXPECT_EQ(tab->smiAccTypes->title(), services->text());
    for (qint64 id : listed()) {
        EXPECT_EQ(Q("select account_cat from accounts where account_id = " + S(id)), "S");
    }
    // The first entry lifts the restriction and gives the menu its general title back. The filter
    // panel is still hidden, so the full count must return.
    tab->smiAccTypes->actions().constFirst()->trigger();
    EXPECT_EQ(tab->smiAccTypes->title(), u"Вид счёта"_qs);
    EXPECT_EQ(int(listed().size()), all);
}

// The service journal of an account lists the operations of the services it pays for; the
// combined journal adds the account's own operations with the balance after each.
TEST_F(AccountLinks, TheServiceAndCombinedJournalsOfAnAccount)
{
    const QList<qint64> all = Ids(services);
    // Two services are linked to the account and a third is needed as the one it does not pay for.
    ASSERT_GE(all.size(), 3);
    TAccountLedger::LinkServices(CurrentDBConnection(), service, {all[0], all[1]});
    // The charge covers one month to its last second: a start of 2030-03-01 00:00:00 gives an end
    // of 2030-03-31 23:59:59.
    const auto charge = [](qint64 srv, const char *day, const char *sum) {
        return Q("insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount) values (" + S(srv) + ", timestamp '"
          + day + "', 'P', timestamp '" + day + "', timestamp '" + day + "' + interval '1 month' - interval '1 second', " + sum
          + ") returning soper_id");
    };
    charge(all[0], "2030-03-01 00:00:00", "-300.00");
    const std::string metered = charge(all[1], "2030-03-01 00:00:00", "-450.50");
    // What it was charged for: 2048.5 measured, 1536.25 after rounding, 1024 of it payable, in 3 records.
    Q("update soper set value_sum = 2048.5, tvalue_sum = 1536.25, p_tvalue_sum = 1024, cnt_sum = 3, bill_id = "
      "(select min(bill_id) from bills) where soper_id = " + metered + " returning soper_id");
    charge(all[1], "2030-04-01 00:00:00", "-450.50"); // next month
    charge(all[2], "2030-03-01 00:00:00", "-99.00");  // a service the account does not pay for
    // Dated 5 March, after both charges of 1 March, so it has to come last in the combined
    // journal.
    Q("insert into joper (account_id, oper_type, oper_dt, qty_sum, remark) values (" + S(service)
      + ", 'P', timestamp '2030-03-05 10:00', 1000, 'оплата') returning joper_id");

    QWidget h;
    h.resize(900, 360);
    auto *j = new TframeOperJournal(&h);
    TswDataFrame::PlaceOn(j, &h);
    // Mode and ids are given before Init, since the frame sets itself up by them.
    j->PreInit(jmAcSoper, {service});
    j->Init();
    j->Open();
    // The charges lie exactly on the lower bound and must be listed, while the one of 1 April must
    // not.
    j->Period()->SetPeriod(QVariant(QDateTime(QDate(2030, 3, 1), QTime(0, 0))),
                           QVariant(QDateTime(QDate(2030, 3, 31), QTime(0, 0))));
    j->Refresh();
    TbuDataContainer *c = j->Container();
    // Of the four charges inserted two remain: one falls out by its date and one by its service.
    ASSERT_EQ(c->Records()->Count(), 2);
    QStringList sums;
    for (int i = 0; i < c->Records()->Count(); ++i)
        sums << c->FieldByName(u"service_id"_qs)->AsString(c->Records()->At(i));
    EXPECT_EQ(sums.join(u',').toStdString(), S(all[0]) + "," + S(all[1]));
    EXPECT_EQ(j->GetCaption(), u"Журнал операционного счета"_qs);
    EXPECT_FALSE(j->acMoveOnOtherAccount->isVisible()) << "moving belongs to the balance journal";
    const QString totals = j->OperationalTotalsText();
    EXPECT_TRUE(totals.contains(u"Абонентская плата"_qs)) << totals.toStdString();
    // One group per service class, each with its own total: count, the volumes, the records, the sum.
    EXPECT_TRUE(totals.contains(u"<b>-450.50</b>"_qs) && totals.contains(u"<b>-300.00</b>"_qs)) << totals.toStdString();
    EXPECT_EQ(totals.count(u"Итого"_qs), 2) << totals.toStdString();
    for (const QString &cap : {u"Объём"_qs, u"Округл. объём"_qs, u"Оплачиваемый объём"_qs, u"Лимит"_qs, u"Кол-во операций"_qs})
        EXPECT_TRUE(totals.contains(u"<font color=white>"_qs + cap + u"</font>"_qs)) << cap.toStdString();
    // Volumes are printed with two decimals and a no-break space between thousands, so 2048.5
    // appears as 2 048.50; the number of records stays a whole 3. The limit checked next is 2048.5
    // - 1536.25 = 512.25.
    EXPECT_TRUE(totals.contains(u"<b>2\u00a0048.50</b>"_qs) && totals.contains(u"<b>1\u00a0536.25</b>"_qs)
                && totals.contains(u"<b>1\u00a0024.00</b>"_qs) && totals.contains(u"<b>3</b>"_qs))
        << totals.toStdString();
    // An Internet service's limit is what was measured beyond the rounded volume.
    EXPECT_TRUE(totals.contains(u"<b>512.25</b>"_qs))
        << totals.toStdString();
    // The row shows its volumes and the bill it went into; a charge without them leaves them empty.
    for (int i = 0; i < c->Records()->Count(); ++i) {
        TbuRecord r = c->Records()->At(i);
        const bool isMetered = c->FieldByName(u"service_id"_qs)->AsInt64(r) == all[1];
        EXPECT_EQ(c->FieldByName(u"cnt_sum"_qs)->AsString(r), isMetered ? u"3"_qs : QString());
        EXPECT_EQ(c->FieldByName(u"bill_name"_qs)->AsString(r).isEmpty(), !isMetered);
        // The null is checked in the field itself, so a charge without volumes cannot pass by
        // holding a zero.
        EXPECT_EQ(c->FieldByName(u"value_sum"_qs)->IsNull(r), !isMetered);
        if (isMetered) {
            EXPECT_EQ(c->FieldByName(u"service_class"_qs)->AsString(r), u"I"_qs);
        }
    }
    h.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&h, QStringLiteral("oper_journal_services"));

    // The combined journal: the account's payment with the balance after it, the charges with
    // the balance at their moment, in date order.
    QWidget h2;
    h2.resize(900, 360);
    auto *a = new TframeOperJournal(&h2);
    TswDataFrame::PlaceOn(a, &h2);
    // The same account, but another mode: its own payment now joins the two service charges, which
    // makes three rows.
    a->PreInit(jmAOper, {service});
    a->Init();
    a->Open();
    a->Period()->SetPeriod(QVariant(QDateTime(QDate(2030, 3, 1), QTime(0, 0))),
                           QVariant(QDateTime(QDate(2030, 3, 31), QTime(0, 0))));
    a->Refresh();
    TbuDataContainer *ac = a->Container();
    QStringList rows;
    for (int i = 0; i < ac->Records()->Count(); ++i) {
        TbuRecord r = ac->Records()->At(i);
        rows << ac->FieldByName(u"oper_name"_qs)->AsString(r) + u' ' + ac->FieldByName(u"qty_sum"_qs)->AsString(r);
    }
    EXPECT_EQ(rows.size(), 3);
    EXPECT_EQ(ac->FieldByName(u"oper_name"_qs)->AsString(ac->Records()->At(2)), u"Платёж"_qs);
    EXPECT_EQ(a->GetCaption(), u"Журнал операций"_qs);
    // The combined journal is for reading: neither moving nor deleting is offered in it.
    EXPECT_FALSE(a->acMoveOnOtherAccount->isVisible() || a->acDelete->isVisible());
    const QString atotals = a->TotalsText();
    EXPECT_TRUE(atotals.contains(u"Абонентская плата"_qs) && atotals.contains(u"Платёж"_qs)) << atotals.toStdString();
    h2.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&h2, QStringLiteral("oper_journal_combined"));

    // An agency fee carries the number and the rated volume of the fee records it was charged on,
    // its period's last day included; the payable part is that of records that cost something.
    const std::string sg = Q("select service_group_id from services where service_id = " + S(all[0]));
    Q("insert into agency_fees (call_dt, service_id, sg_id, tr_sg_id, cost, tvalue) values ('2031-03-02 10:00', " + S(all[0]) + ", "
      + sg + ", " + sg + ", 1.5, 60), ('2031-03-31 23:00', " + S(all[0]) + ", " + sg + ", " + sg + ", 0, 30), ('2031-04-01 00:00', "
      + S(all[0]) + ", " + sg + ", " + sg + ", 2, 99) returning 1");
    const std::string fee = Q("insert into soper (service_id, oper_dt, oper_kind, date_from, date_to, amount) values (" + S(all[0])
                              + ", '2031-03-31', 'T', '2031-03-01', '2031-03-31', -1.50) returning soper_id");
    // Neither insert supplies the count or the volumes; the database fills them in on the
    // operation from the fee records of this group and period.
    Q("insert into agency_fees_opers (soper_id, sg_id, tr_sg_id, date_from, date_to) values (" + fee + ", " + sg + ", " + sg
      + ", '2031-03-01', '2031-03-31') returning 1");
    // The records of 2 March and of 31 March 23:00 fall in the period: 2 records, 60 + 30 = 90 in
    // volume. Only the first has a cost, so 60 is payable. The record of 1 April 00:00 with its 99
    // is already outside.
    EXPECT_EQ(Q("select cnt_sum || ' ' || tvalue_sum || ' ' || p_tvalue_sum || ' ' || is_auto from soper where soper_id = " + fee), "2 90 60 1");

    // The tab offers the service journal for service accounts only, with the selected ids.
    Open();
    int mode = -1;
    QList<qint64> asked;
    // The hook takes the place of the journal window: it notes the mode and the ids it was asked
    // for, and nothing modal opens to hold up the test.
    tab->ShowModeJournal = [&](int M, const QList<qint64> &Ids) {
        mode = M;
        asked = Ids;
        return false;
    };
    EXPECT_TRUE(tab->acOpersAccount->isVisible());
    ASSERT_TRUE(tab->GoToAccount(group));
    // Update evaluates the enabled state at once, so the check does not have to wait for the
    // application to be idle.
    tab->acOpersAccount->Update();
    EXPECT_FALSE(tab->acOpersAccount->isEnabled());
    ASSERT_TRUE(tab->GoToAccount(service));
    tab->acOpersAccount->Update();
    ASSERT_TRUE(tab->acOpersAccount->isEnabled());
    tab->acOpersAccount->trigger();
    EXPECT_EQ(mode, int(jmAcSoper));
    EXPECT_EQ(asked, QList<qint64>{service});
    tab->acAOpers->Update();
    tab->acAOpers->trigger();
    EXPECT_EQ(mode, int(jmAOper));
}

// The service journal deletes what may go: an operation of a periodic service once a bill entry
// was made of it stays; a tariff operation or one not yet billed goes. The server applies the
// same rule to a direct call, and refuses a login without the right.
TEST_F(AccountLinks, TheServiceJournalDeletesWhatMayGo)
{
    const std::string cl = S(client);
    // The lowest service id of the client with the given accounting type. If there is none,
    // std::stoll throws and the test ends here.
    const auto serviceOf = [&cl](const char *accounting) {
        return std::stoll(Q("select min(s.service_id) from services s join service_types st on st.service_type_id = s.service_type_id "
                            "join service_groups g on g.service_group_id = s.service_group_id join client_contracts c on "
                            "c.contract_id = g.contract_id where c.client_id = " + cl + " and st.accounting_type = '" + accounting + "'"));
    };
    const qint64 periodic = serviceOf("C"), tariff = serviceOf("T");
    const std::string entry = Q("insert into doc_entries (service_group_id, service_id, doc_type_id, entry_dt, amount, name) "
                                "select service_group_id, service_id, (select min(doc_type_id) from doc_types), "
                                "timestamp '2031-01-31', -10, 'тест' from services "
                                "where service_id = " + S(periodic) + " returning doc_entry_id");
    // The bill entry is pasted into the statement as text, so the word "null" makes an operation
    // that has not been billed.
    const auto op = [](qint64 srv, const std::string &billEntry) {
        return std::stoll(Q("insert into soper (service_id, oper_dt, oper_kind, amount, bill_entry_id) values (" + S(srv)
                            + ", timestamp '2031-01-15', 'X', -10, " + billEntry + ") returning soper_id"));
    };
    // Three operations for the three outcomes: periodic and billed stays, periodic and unbilled
    // goes, tariff and billed goes.
    const qint64 billed = op(periodic, entry), unbilled = op(periodic, "null"), tariffBilled = op(tariff, entry);

    QWidget h;
    auto *j = new TframeOperJournal(&h);
    TswDataFrame::PlaceOn(j, &h);
    j->PreInit(jmSoper, {periodic, tariff});
    j->Init();
    j->Open();
    // The operations are dated 15 January 2031; the journal must list just these three in that
    // month.
    j->Period()->SetPeriod(QVariant(QDateTime(QDate(2031, 1, 1), QTime(0, 0))),
                           QVariant(QDateTime(QDate(2031, 1, 31), QTime(0, 0))));
    j->Refresh();
    h.show();
    QApplication::processEvents();
    TbuDataContainer *c = j->Container();
    ASSERT_EQ(c->Records()->Count(), 3);
    for (int i = 0; i < c->Records()->Count(); ++i) {
        TbuRecord r = c->Records()->At(i);
        const qint64 id = c->FieldByName(u"soper_id"_qs)->AsInt64(r);
        // CanDelete is asked per row, so it is false for the billed periodic operation and true
        // for the other two.
        EXPECT_EQ(j->CanDelete(r), id != billed) << id;
    }
    j->vstData->SelectAll(false);
    j->acDelete->Update();
    EXPECT_TRUE(j->acDelete->isVisible() && j->acDelete->isEnabled()) << "a mixed selection offers the delete";
    {
        // Answers message boxes with OK and records them. The handler is put in for this block
        // alone and the previous one is restored before the count is checked.
        bvxtest::SinkGuard sink(IDOK);
        const TMessageBoxHandler old = SetMessageBoxHandler([](TMessageBoxRequest &r) { return bvxtest::Boxes::sink(r); });
        j->acDeleteExecute();
        SetMessageBoxHandler(old);
        EXPECT_EQ(bvxtest::Boxes::seen.size(), 1) << "the one question of the delete";
    }
    // The two others are gone although the billed one was selected with them. A refused batch
    // would have left all three, so the frame itself keeps back what CanDelete rejects.
    EXPECT_EQ(Q("select string_agg(soper_id::text, ',') from soper where soper_id in (" + S(billed) + "," + S(unbilled) + ","
                + S(tariffBilled) + ")"),
              S(billed));
    // The results are a set of flags, hence the bit test and not a comparison.
    EXPECT_TRUE(j->JoperResults() & jrDeleted);
    // The journal has reloaded after the delete without a refresh from here.
    EXPECT_EQ(c->Records()->Count(), 1);

    auto admin = bvxtest::connectTestDb();
    // The administrator's login has the right, so a refusal here comes from the rule about billed
    // operations.
    EXPECT_NE(bvxtest::failure(admin.get(), "select bvx_soper.delete_ops(array[" + S(billed) + "]::bigint[])").second, "");
    // An unbilled tariff operation may go by the rule, so the refusal below can be due only to the
    // clerk's lacking right.
    const qint64 other = op(tariff, "null");
    const bvxtest::StaffLogin clerk = bvxtest::createStaffLogin("soperdel", "Pw-soperdel-1", "Журналов");
    bvxtest::PGconnPtr staff = bvxtest::loginAs(clerk.role, "Pw-soperdel-1");
    ASSERT_TRUE(staff);
    EXPECT_NE(bvxtest::failure(staff.get(), "select bvx_soper.delete_ops(array[" + S(other) + "]::bigint[])").second, "")
        << "no right, no delete";
    // Going round the function with a plain delete on the table must fail as well.
    EXPECT_NE(bvxtest::failure(staff.get(), "delete from soper where soper_id = " + S(other)).second, "");
    EXPECT_EQ(Q("select count(*) from soper where soper_id = " + S(other)), "1");
}

// An operation of a tariff service stands for the calls registered in its period: the journal
// shows when they were registered and keeps the operation unless it is a test one or neither
// charged nor billed; a test operation goes even from a bill entry. The server decides alike and
// refuses a batch holding one that must stay.
TEST_F(AccountLinks, TheServiceJournalKeepsTheOperationsOfRegisteredCalls)
{
    const std::string cl = S(client);
    const auto serviceOf = [&cl](const char *accounting) {
        return std::stoll(Q("select min(s.service_id) from services s join service_types st on st.service_type_id = s.service_type_id "
                            "join service_groups g on g.service_group_id = s.service_group_id join client_contracts c on "
                            "c.contract_id = g.contract_id where c.client_id = " + cl + " and st.accounting_type = '" + accounting + "'"));
    };
    const qint64 periodic = serviceOf("C"), tariff = serviceOf("T");
    // Each service gets a bill entry of its own, so an operation is billed under an entry of the
    // service it belongs to.
    const auto entryOf = [](qint64 srv) {
        return Q("insert into doc_entries (service_group_id, service_id, doc_type_id, entry_dt, amount, name) "
                 "select service_group_id, service_id, (select min(doc_type_id) from doc_types), timestamp '2033-03-31', -10, "
                 "'тест' from services where service_id = " + S(srv) + " returning doc_entry_id");
    };
    const std::string periodicEntry = entryOf(periodic), tariffEntry = entryOf(tariff);
    // The same statement serves for the first and for a later registration. The first run inserts
    // the row; a repeat meets the conflict and adds 1 to the call count. Both return the time of
    // the first registration.
    const std::string reg = "insert into billing_stat (service_id, call_dt, wire_id, call_qty, value_sum, cost_sum) values ("
                            + S(tariff) + ", timestamp '2033-03-01', 0, 2, 120, 5) on conflict (service_id, call_dt, wire_id) "
                            "do update set call_qty = billing_stat.call_qty + 1 returning to_char(first_reg_dt, 'dd.mm.yy hh24:mi:ss')";
    const std::string firstReg = Q(reg);
    // Amount, Subtype and Entry are pasted into the insert as SQL, so they hold "null" or a quoted
    // literal such as 't'. Goes is the verdict expected both from the journal and from the server;
    // Id is filled in after the insert.
    struct Op
    {
        const char *Name;
        qint64 Service;
        const char *Date, *Amount, *Subtype;
        std::string Entry;
        bool Goes;
        qint64 Id = 0;
    };
    // The last row is the contrasting case: a charged and billed tariff operation for May, when no
    // calls were registered, may go. The first, for March with its calls, must stay even without a
    // bill.
    std::vector<Op> ops{{"звонки начислены", tariff, "2033-03-31", "-10", "null", "null", false},
                        {"ничего не начислено", tariff, "2033-03-31", "0", "null", "null", true},
                        {"ничего не начислено, в счёте", tariff, "2033-03-31", "0", "null", tariffEntry, false},
                        {"тестовая, в счёте", tariff, "2033-03-31", "-5", "'t'", tariffEntry, true},
                        {"тестовая периодической услуги, в счёте", periodic, "2033-03-31", "-5", "'t'", periodicEntry, true},
                        {"месяц без звонков, в счёте", tariff, "2033-05-31", "-1", "null", tariffEntry, true}};
    // The doubled quotes put real apostrophes into the remark, and the check below expects them to
    // arrive in the journal unchanged.
    for (Op &o : ops)
        o.Id = std::stoll(Q("insert into soper (service_id, oper_dt, oper_kind, amount, oper_subtype, bill_entry_id, remark) values ("
                            + S(o.Service) + ", timestamp '" + o.Date + "', 'X', " + o.Amount + ", " + o.Subtype + ", "
                            + o.Entry + ", 'за ''" + o.Name + "''') returning soper_id"));

    QWidget h;
    auto *j = new TframeOperJournal(&h);
    TswDataFrame::PlaceOn(j, &h);
    j->PreInit(jmSoper, {periodic, tariff});
    j->Init();
    j->Open();
    j->Period()->SetPeriod(QVariant(QDateTime(QDate(2033, 3, 1), QTime(0, 0))),
                           QVariant(QDateTime(QDate(2033, 5, 31), QTime(0, 0))));
    // Returns null for an operation that is not listed. It searches anew on each call, because a
    // refresh reloads the records and an earlier pointer must not be used after it.
    const auto rowOf = [j](qint64 id) -> TbuRecord {
        TbuDataContainer *c = j->Container();
        for (int i = 0; i < c->Records()->Count(); ++i)
            if (c->FieldByName(u"soper_id"_qs)->AsInt64(c->Records()->At(i)) == id)
                return c->Records()->At(i);
        return nullptr;
    };
    const auto field = [j](TbuRecord r, const char16_t *name) {
        return j->Container()->FieldByName(QString::fromUtf16(name))->AsString(r).toStdString();
    };
    j->Refresh();
    for (const Op &o : ops) {
        SCOPED_TRACE(o.Name);
        TbuRecord r = rowOf(o.Id);
        ASSERT_TRUE(r);
        EXPECT_EQ(field(r, u"remark"), std::string("за '") + o.Name + "'");
        // Calls were registered for the tariff service in March only, so the periodic operation
        // and the one of May must show an empty period.
        const bool registered = o.Service == tariff && std::string(o.Date) == "2033-03-31";
        // With a single registration the first and last times are equal, and the column shows one
        // time without a dash.
        EXPECT_EQ(field(r, u"call_reg_period"), registered ? firstReg : std::string());
        EXPECT_EQ(j->CanDelete(r), o.Goes);
    }

    // Calls registered later widen the period; its start stays.
    Q("select pg_sleep(1.1)");
    // This second registration meets the existing row, and the start of the period must not move.
    EXPECT_EQ(Q(reg), firstReg) << "the first registration is kept";
    const std::string lastReg = Q("select to_char(last_reg_dt, 'dd.mm.yy hh24:mi:ss') from billing_stat where service_id = "
                                  + S(tariff) + " and call_dt = timestamp '2033-03-01' and wire_id = 0");
    // The column shows whole seconds. The pause of 1.1 seconds puts the second registration into
    // another one; with equal texts the range checked below could not appear.
    ASSERT_NE(lastReg, firstReg);
    j->Refresh();
    ASSERT_TRUE(rowOf(ops[0].Id));
    EXPECT_EQ(field(rowOf(ops[0].Id), u"call_reg_period"), firstReg + " - " + lastReg);
    h.resize(1100, 330);
    h.show();
    // Scrolled to the far right so that the last columns are in the picture.
    j->vstData->horizontalScrollBar()->setValue(j->vstData->horizontalScrollBar()->maximum());
    QApplication::processEvents();
    bvxtest::SaveShot(&h, QStringLiteral("oper_journal_call_registrations"));

    auto admin = bvxtest::connectTestDb();
    // Returns the server's error text, empty when the batch was deleted.
    const auto del = [&admin](const std::vector<qint64> &ids) {
        std::string list;
        for (qint64 id : ids)
            list += (list.empty() ? "" : ",") + S(id);
        return bvxtest::failure(admin.get(), "select bvx_soper.delete_ops(array[" + list + "]::bigint[])").second;
    };
    EXPECT_NE(del({ops[0].Id, ops[1].Id}), "") << "a batch with one that must stay";
    // The second operation could have gone alone. That it is still there shows that a batch is
    // deleted as a whole or not at all.
    EXPECT_EQ(Q("select count(*) from soper where soper_id = " + S(ops[1].Id)), "1") << "nothing of the batch went";
    EXPECT_NE(del({ops[2].Id}), "");
    std::vector<qint64> going;
    for (const Op &o : ops)
        if (o.Goes)
            going.push_back(o.Id);
    // Four operations in one batch: the uncharged one outside a bill, both test ones and the one
    // of May.
    EXPECT_EQ(del(going), "");
    EXPECT_EQ(Q("select count(*) from soper where soper_id in (" + S(ops[0].Id) + "," + S(ops[2].Id) + ")"), "2");
    EXPECT_EQ(Q("select count(*) from soper where soper_id in (" + S(ops[1].Id) + "," + S(ops[3].Id) + "," + S(ops[4].Id) + ","
                + S(ops[5].Id) + ")"),
              "0");
}

// The journal of payment documents: their operations, with "В том числе по родительским
// документам" those of the documents they refer to as well, however the references run, and no
// date condition without the period.
TEST_F(AccountLinks, TheDocumentsJournalFollowsTheirReferences)
{
    // The three lowest bill ids; their order gives each its part: the first two refer to each
    // other, the third stands apart.
    const QList<qint64> bills = Ids(Q("select string_agg(bill_id::text, ',' order by bill_id) from (select bill_id from bills "
                                      "order by bill_id limit 3) b"));
    ASSERT_EQ(bills.size(), 3);
    const QList<qint64> all = Ids(services);
    // The second refers to the first and the first back to the second: a circle.
    Q("insert into bill_refs (bill_id, ref_bill_id) values (" + S(bills[1]) + ", " + S(bills[0]) + "), (" + S(bills[0])
      + ", " + S(bills[1]) + ") on conflict do nothing returning 1");
    // One operation per document, dated 1, 2 and 3 January 2001, and their ids are kept in the
    // order of the documents.
    std::string ops;
    for (int i = 0; i < 3; ++i)
        ops += (i ? "," : "") + Q("insert into soper (service_id, oper_dt, oper_kind, amount, bill_id) values (" + S(all[0])
                                  + ", timestamp '2001-01-0" + std::to_string(i + 1) + "', 'C', -1, " + S(bills[i])
                                  + ") returning soper_id");
    QWidget h;
    auto *j = new TframeOperJournal(&h);
    TswDataFrame::PlaceOn(j, &h);
    j->PreInit(jmBSoper, {bills[1]});
    // Set before Init and without it the operations of 2001 would depend on the journal's period.
    // With it off no date takes part in the query.
    j->SetUsePeriod(false);
    j->Init();
    j->Open();
    j->tbiAllDocs->setChecked(true);
    j->Refresh();
    const auto listed = [j] {
        QStringList ids;
        for (int i = 0; i < j->Container()->Records()->Count(); ++i)
            ids << j->Container()->FieldByName(u"soper_id"_qs)->AsString(j->Container()->Records()->At(i));
        return ids;
    };
    // The window is never shown, so isVisible would be false in any case; isVisibleTo tells
    // whether the toolbar would appear with it.
    EXPECT_FALSE(j->tbPeriod->isVisibleTo(&h));
    const QStringList mine = QString::fromStdString(ops).split(u',');
    QStringList got = listed();
    // Single ids are looked for, because the demo documents may have operations of their own. The
    // circle of references must also come to an end, or the refresh would not return.
    EXPECT_TRUE(got.contains(mine[0]) && got.contains(mine[1])) << "the document and the one it refers to";
    EXPECT_FALSE(got.contains(mine[2]));
    // Switching the option reloads the journal by itself; no refresh is called before the list is
    // read again.
    j->tbiAllDocs->setChecked(false);
    got = listed();
    EXPECT_TRUE(got.contains(mine[1]));
    EXPECT_FALSE(got.contains(mine[0]) || got.contains(mine[2]));
}

// Makes a picture of the panel with two linked services; the picture is not compared with
// anything.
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

// The journal of one service opened from the services list recalculates its periodic charges:
// offered only for a service priced by the charge plans (the discounts likewise), on a periodic
// charge or with no operation chosen; the run's own events are shown afterwards and the queue is
// worked.
TEST_F(AccountLinks, TheServiceJournalRecalculatesThePeriodicChargesOfItsService)
{
    const std::string cl = S(client);
    // A service counts as priced by the charge plans through the table named for its accounting
    // type, compared without regard to case.
    const qint64 periodic = std::stoll(Q("select min(s.service_id) from services s join service_types st on "
                                         "st.service_type_id = s.service_type_id join accounting_types a on "
                                         "a.accounting_type = st.accounting_type join service_groups g on "
                                         "g.service_group_id = s.service_group_id join client_contracts c on "
                                         "c.contract_id = g.contract_id where c.client_id = " + cl
                                         + " and upper(a.table_name) = 'CHARGE_PLANS'"));
    const qint64 sg = std::stoll(Q("select service_group_id from services where service_id = " + S(periodic)));
    // Kind 'X' is no periodic charge, and the date lies in the February period set further down,
    // so the operation is listed but does not allow the recalculation.
    const qint64 other = std::stoll(Q("insert into soper (service_id, oper_dt, oper_kind, amount) values (" + S(periodic)
                                      + ", timestamp '2031-02-10', 'X', -1) returning soper_id"));
    struct Case
    {
        QString Table;
        bool Hook, Charges, Discounts;
    };
    // The plan table decides which of the two actions appears, and a tariff table brings neither.
    // The last case repeats the charge plans without the dialog hook: with nothing to open, both
    // stay hidden.
    for (const Case &k : {Case{u"CHARGE_PLANS"_qs, true, true, false}, Case{u"DISCOUNT_PLANS"_qs, true, false, true},
                          Case{u"TARIFF_PLANS"_qs, true, false, false}, Case{u"CHARGE_PLANS"_qs, false, false, false}}) {
        QWidget h;
        auto *j = new TframeOperJournal(&h);
        TswDataFrame::PlaceOn(j, &h);
        j->PreInit(jmSoper, {periodic});
        // The parent service is given before Init, because the visibility is settled there; the
        // checks below follow without opening the journal.
        j->SetParentService({periodic, sg, u"Абонплата"_qs, k.Table});
        if (k.Hook)
            j->ShowRecalcDialog = [](QWidget *, const TframeOperJournal::TRecalcRequest &) { return false; };
        j->Init();
        SCOPED_TRACE(k.Table.toStdString());
        EXPECT_EQ(j->acRPeriodicServices->isVisible(), k.Charges);
        EXPECT_EQ(j->acRPeriodicDiscounts->isVisible(), k.Discounts);
        EXPECT_EQ(j->GetCaption(), u"Журнал операционного счета: Абонплата"_qs);
    }

    QWidget h;
    auto *j = new TframeOperJournal(&h);
    TswDataFrame::PlaceOn(j, &h);
    j->PreInit(jmSoper, {periodic});
    j->SetParentService({periodic, sg, u"Абонплата"_qs, u"CHARGE_PLANS"_qs});
    QList<TframeOperJournal::TRecalcRequest> asked;
    j->ShowRecalcDialog = [&](QWidget *, const TframeOperJournal::TRecalcRequest &q) {
        asked << q;
        // What the dialog's OK does: the period queued for the service and committed.
        TbuDBConnection *db = CurrentDBConnection();
        db->Execute(u"insert into jt_rperiodic_services (date_from, date_to, service_group_id, service_id, oper_type) "
                    "values (date '2031-02-01', date '2031-02-28', :1, :2, 'C')"_qs,
                    QVariantList{q.ServiceGroupId, q.ServiceId}, TbuDBQueryOptions());
        db->Commit();
        // True tells the journal that the dialog was confirmed, so it goes on to run the queue.
        return true;
    };
    QString title, page;
    // Keeps the title and the page of the protocol instead of opening a window.
    j->ShowProtocol = [&](const QString &T, const QString &H) {
        title = T;
        page = H;
    };
    j->Init();
    j->Open();
    j->Period()->SetPeriod(QVariant(QDateTime(QDate(2031, 2, 1), QTime(0, 0))),
                           QVariant(QDateTime(QDate(2031, 2, 28), QTime(0, 0))));
    j->Refresh();
    // On an operation that is no periodic charge the recalculation is not offered.
    TbuRecord r = nullptr;
    // Locate hands the record found back through r.
    ASSERT_TRUE(j->Container()->Locate(j->Container()->FieldByName(u"soper_id"_qs), QVariant(other), r));
    j->SetCurrentRecord(r);
    j->acRPeriodicServices->Update();
    EXPECT_FALSE(j->acRPeriodicServices->isEnabled());
    // No current record means that no operation is chosen, and then the recalculation concerns the
    // service as a whole.
    j->SetCurrentRecord(nullptr);
    j->acRPeriodicServices->Update();
    ASSERT_TRUE(j->acRPeriodicServices->isEnabled());
    // An event written over the program's own connection just before the run. Its absence from the
    // page proves that the protocol is limited to the run and not merely to the session.
    CurrentDBConnection()->Execute(u"call write_event_log('test', 0, 'TEST', 'до запуска')"_qs, QVariantList{},
                                   TbuDBQueryOptions());
    CurrentDBConnection()->Commit();
    j->acRPeriodicExecute();
    ASSERT_EQ(asked.size(), 1);
    // With no operation chosen the request names just the service and its group.
    EXPECT_FALSE(asked[0].OnOperation);
    EXPECT_EQ(asked[0].ServiceId, periodic);
    EXPECT_EQ(asked[0].ServiceGroupId, sg);
    // Q reads over another connection, so an empty queue also means that the run has committed its
    // work.
    EXPECT_EQ(Q("select count(*) from jt_rperiodic_services"), "0") << "the queue was worked";
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
    EXPECT_EQ(title, u"Протокол задания Перерасчет абон. платы"_qs);
    // One period was queued by the hook, hence one job.
    EXPECT_TRUE(page.contains(u"Перерасчет абонентской платы выполнен, заданий: 1"_qs)) << page.toStdString();
    EXPECT_FALSE(page.contains(u"до запуска"_qs)) << "an event written before the run is not on the page";
}

// The event page: events of one kind in a row are a group with one background, the groups
// alternate, a level's image stands where a group starts or the level changes, and the text is
// escaped with its line breaks kept.
TEST(EventsPage, GroupsAlternateAndLevelsShowWhereTheyChange)
{
    // The five events cover the transitions: the same kind and level, a new level within a kind, a
    // new kind with the same level, and a new kind without a level or text.
    const QString page = TAccountLedger::EventsPage({{1, u"0"_qs, u"A"_qs, u"первое"_qs},
                                                    {2, u"0"_qs, u"A"_qs, u"второе"_qs},
                                                    {3, u"2"_qs, u"A"_qs, u"строка\r\nещё"_qs},
                                                    {4, u"2"_qs, u"B"_qs, u"<b>&"_qs},
                                                    {5, QString(), u"C"_qs, QString()}});
    EXPECT_TRUE(page.contains(u"<title>Протокол событий</title>"_qs));
    // The part before the first row tag is the head of the page and is dropped, so index 0 is the
    // first event.
    const QStringList rows = page.split(u"<tr>"_qs).mid(1);
    ASSERT_EQ(rows.size(), 5);
    // The kinds A, A, A, B, C form three groups, so the second colour appears once, for B, and C
    // returns to the first.
    const QStringList bg{u"#F0FFF0"_qs, u"#F0FFF0"_qs, u"#F0FFF0"_qs, u"#FFFFF0"_qs, u"#F0FFF0"_qs};
    // Event 2 repeats the level within its group and gets no image. Event 3 changes it from 0 to 2
    // and gets one. Event 4 keeps level 2 but starts a group, so it gets one too. Event 5 starts a
    // group but has no level to show.
    const QList<bool> image{true, false, true, true, false};
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_TRUE(rows[i].contains(bg[i])) << i;
        EXPECT_EQ(rows[i].contains(u"<img"_qs), image[i]) << i;
    }
    EXPECT_TRUE(rows[2].contains(u"строка<br>ещё"_qs));
    EXPECT_TRUE(rows[3].contains(u"&lt;b&gt;&amp;"_qs));
    // An empty text becomes a no-break space, so the event still has a visible line.
    EXPECT_TRUE(rows[4].contains(u"<li>&nbsp;"_qs));
}
