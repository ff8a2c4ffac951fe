// The balance accounts page of the service card over the demo data: which accounts it offers and
// in what order, ticking, unticking and moving them saved with the card's one commit, Cancel and
// a failed save leaving the links as they were, and a retry after the failure.
#include "client_objects_dm.h"
#include "accounts/service_accounts.h"
#include "contracts/service_card.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "clientcard/contracts_list_routines.h"
#include "session/permissions.h"
#include "session/session.h"
#include "treegrid/virtual_string_tree.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Each call opens a connection of its own, apart from the one the card works through, so it sees
// only committed data. A link or remark read here after a save therefore shows that the card's
// transaction has really ended.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), sql);
}

// Runs outside the card's transaction and takes several statements in one string, separated by
// semicolons. What it writes outlives the test, which is why tests that change the demo links put
// them back at their end.
void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), sql);
}

// std::stoll throws on empty or non-numeric text, so a lookup that yields such a text ends the
// test here instead of going on with id 0.
qint64 Id(const std::string &sql)
{
    return std::stoll(Q(sql));
}

// The demo client EX-2001 (a company): service accounts СЧ-302001 (roubles, no contract, pays
// for all its services), СЧ-302001/USD, one without name or remark, and СЧ-302101/Д bound to its
// second contract.
qint64 Account(const std::string &Name)
{
    // An empty Name becomes "a.name is null", because in SQL a comparison with = does not match a
    // null name. The category 'S' keeps the client's other kinds of account out.
    return Id("select a.account_id from accounts a join clients c on c.client_id = a.client_id"
              " where c.export_code = 'EX-2001' and a.account_cat = 'S' and "
              + (Name.empty() ? std::string("a.name is null") : "a.name = '" + Name + "'"));
}

// Takes the lowest service id over all groups of the contract, so tests naming the same contract
// work on the same service, and one added later with a higher id does not change the answer.
qint64 ServiceOf(const std::string &Contract)
{
    return Id("select min(s.service_id) from services s join service_groups sg on sg.service_group_id = s.service_group_id"
              " join client_contracts cc on cc.contract_id = sg.contract_id where cc.export_code = '" + Contract + "'");
}

// The links of a service as "account=priority" in priority order.
std::string Links(qint64 Service)
{
    // A service without links gives an empty string rather than null. Equal priorities are ordered
    // by account id, so the text is stable: accounts 12 and 15 with priorities 1 and 2 read
    // "12=1,15=2".
    return Q("select coalesce(string_agg(account_id || '=' || priority, ',' order by priority, account_id), '')"
             " from accounts_services where service_id = " + std::to_string(Service));
}

// One item in the format Links() returns; a test joins several with commas to build the whole
// expected text.
std::string Link(qint64 Account, qint64 Priority)
{
    return std::to_string(Account) + "=" + std::to_string(Priority);
}

// The containers belong to the running database session and are only borrowed here, valid between
// StartDM and StopDM. The card edits a record of services, so each test must leave that edit by a
// save or a cancel; TearDown catches the rest.
class TframeServiceAccountsTest : public ::testing::Test
{
protected:
    // Runs before each test. The plan group insert does nothing when 4161 is already there and the
    // update writes the same value again, so repeating them is harmless. The private home has to
    // be in place before StartDM.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        objtest::StartDM();
        TbvxPermissions::ObjectFeatureCheck() = {};
        services = CurrentDatabase()->FindContainer(u"services"_qs);
        groups = CurrentDatabase()->FindContainer(u"service_groups"_qs);
        // A failed ASSERT in SetUp skips the test body, but gtest still calls TearDown, which is
        // why that one checks services for null.
        ASSERT_TRUE(services && groups);
        rub = Account("СЧ-302001");
        usd = Account("СЧ-302001/USD");
        unnamed = Account("");
        byContract = Account("СЧ-302101/Д");
        // The telephony service of the main contract is charged by a plan group chosen by hand.
        Sql("insert into charge_plan_groups (charge_plan_group_id, name, currency, service_class) values"
            " (4161, 'Абонплата офиса', 'RUB', 'T') on conflict do nothing;"
            "update services set table_id = 4161 where service_id = " + std::to_string(ServiceOf("CNT-2001")));
    }
    void TearDown() override
    {
        // A test stopped by a failed ASSERT can leave the record in edit or insert mode. The edit
        // is dropped while the containers still exist, so this has to come before StopDM.
        if (services && services->UserEditMode() != uemNone)
            services->UserCancel();
        objtest::StopDM();
    }
    // The card over an existing service, shown.
    std::unique_ptr<TfrmService> EditCard(qint64 Service, bool Show = true)
    {
        const qint64 contract = Id("select sg.contract_id from services s join service_groups sg"
                                   " on sg.service_group_id = s.service_group_id where s.service_id = "
                                   + std::to_string(Service));
        // Both containers are narrowed before the card is built: the groups to the contract's own,
        // the services to the single one being edited. The conditions use the table aliases sg and
        // s.
        groups->SQLCheckUp(true, true, QStringLiteral("sg.contract_id = %1").arg(contract));
        services->SQLCheckUp(true, true, QStringLiteral("s.service_id = %1").arg(Service));
        TbuRecord r = nullptr;
        services->SQLFindRecord(QVariant(Service), r, true);
        // The record is put into edit mode first and the card is then built over it; a new service
        // goes the same way with UserInsert in place of UserEdit.
        services->UserEdit(r);
        auto card = std::make_unique<TfrmService>(nullptr, services, groups);
        card->_ClientID = Id("select client_id from client_contracts where contract_id = " + std::to_string(contract));
        card->_ContractID = contract;
        // Show is false for the Cancel test, which shows the card itself through ShowModal.
        // Otherwise the pending show events are worked off here, so the caller finds the page
        // already filled.
        if (Show) {
            card->show();
            QApplication::processEvents();
        }
        return card;
    }
    // Walks the top level nodes in the order the list shows them, ticked or not. It therefore
    // tells the position on the page, while Links() tells what is stored.
    static std::vector<qint64> Order(TframeServiceAccounts *F)
    {
        std::vector<qint64> ids;
        for (PVirtualNode n = F->vstAcc->GetFirstChildNoInit(nullptr); n; n = F->vstAcc->GetNextSibling(n))
            ids.push_back(F->AccountIdOf(n));
        return ids;
    }
    // The move buttons work on the focused node, so a test calls this before clicking them.
    // ASSERT_TRUE needs a void function and on failure leaves only this helper, not the calling
    // test.
    static void Focus(TframeServiceAccounts *F, qint64 Account)
    {
        PVirtualNode n = F->FindAccount(Account);
        ASSERT_TRUE(n) << Account;
        F->vstAcc->SetFocusedNode(n);
    }
    static void Tick(TframeServiceAccounts *F, qint64 Account, bool On)
    {
        PVirtualNode n = F->FindAccount(Account);
        ASSERT_TRUE(n) << Account;
        F->SetTicked(n, On);
    }
    // The program's own connection, unlike the ones Q and Sql open; asking it for InTransaction
    // shows whether the card left a transaction open.
    static TbuDBConnection *Conn() { return CurrentDBConnection(); }
    static qint64 Client() { return Id("select client_id from clients where export_code = 'EX-2001'"); }

    QTemporaryDir home;
    TbuDataContainer *services = nullptr, *groups = nullptr;
    qint64 rub = 0, usd = 0, unnamed = 0, byContract = 0;
};

TEST_F(TframeServiceAccountsTest, OffersTheClientsServiceAccountsOfTheContractLinkedOnesFirst)
{
    // Unlinked accounts follow by name; the one without a name sorts first and shows its number.
    struct Case { const char *name; const char *contract; bool withContractAccount; };
    const Case cases[] = {
        {"a service of the main contract", "CNT-2001", false},
        {"a service of the contract that has an account of its own", "CNT-2101", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 service = ServiceOf(c.contract);
        auto card = EditCard(service);
        // The frame's parent is the tab page itself. indexOf gives -1 when it is not a page of
        // this control, so the next line stops the test before page - 1 is used.
        const int page = card->PageControl->indexOf(card->frameServiceAccounts1->parentWidget());
        ASSERT_GE(page, 0);
        EXPECT_EQ(card->PageControl->tabText(page), u"Бал. счета"_qs);
        EXPECT_EQ(card->PageControl->widget(page - 1), card->tsLocks) << "right after the locks page";
        TframeServiceAccounts *f = card->frameServiceAccounts1;
        EXPECT_EQ(f->lblCaption->text(), u"Балансовые счета услуги (в порядке убывания приоритета) "_qs);
        ASSERT_TRUE(f->Initialized());
        EXPECT_TRUE(f->vstAcc->isEnabled());
        // The rouble account comes first because it is linked; among the unlinked ones the null
        // name goes before "СЧ-302001/USD". The contract's own account has the highest name, so it
        // is simply added at the end.
        std::vector<qint64> want{rub, unnamed, usd};
        if (c.withContractAccount)
            want.push_back(byContract);
        EXPECT_EQ(Order(f), want) << "wallets, debit accounts and other contracts' accounts are not offered";
        PVirtualNode first = f->FindAccount(rub);
        EXPECT_TRUE(IsChecked(f->vstAcc->CheckState(first)));
        EXPECT_EQ(f->NodeData(first)->State, TframeServiceAccounts::stLinked);
        EXPECT_FALSE(IsChecked(f->vstAcc->CheckState(f->FindAccount(usd))));
        // The number is padded with zeros to eight digits: account 57 would read "#00000057".
        EXPECT_EQ(f->AccountText(f->FindAccount(unnamed)), QStringLiteral("#%1").arg(unnamed, 8, 10, QLatin1Char('0')));
        EXPECT_EQ(f->vstAcc->Text(f->FindAccount(usd), 1), u"USD"_qs);
        // Ends the edit of this case, so that the next round can start one on another service.
        services->UserCancel();
    }
}

TEST_F(TframeServiceAccountsTest, TicksUnticksAndMovesAreSavedWithTheCardsCommit)
{
    const qint64 service = ServiceOf("CNT-2001");
    // The demo data already links the rouble account with priority 1, so the service now has three
    // links: rub 1, usd 2, unnamed 3.
    Sql("insert into accounts_services (service_id, account_id, priority) values (" + std::to_string(service) + ", "
        + std::to_string(usd) + ", 2), (" + std::to_string(service) + ", " + std::to_string(unnamed) + ", 3)");
    {
        // The top account goes; the last moves above the other: they become 1 and 2.
        auto card = EditCard(service);
        TframeServiceAccounts *f = card->frameServiceAccounts1;
        EXPECT_EQ(Order(f), (std::vector<qint64>{rub, usd, unnamed})) << "by priority";
        Tick(f, rub, false);
        // Unticking only marks the node: it keeps its place at the top, and the link is removed at
        // the save.
        EXPECT_EQ(f->NodeData(f->FindAccount(rub))->State, TframeServiceAccounts::stUnlinked);
        Focus(f, unnamed);
        EXPECT_TRUE(f->btUp->isEnabled());
        EXPECT_FALSE(f->btDown->isEnabled()) << "the last node";
        f->btUp->click();
        EXPECT_EQ(Order(f), (std::vector<qint64>{rub, unnamed, usd}));
        ASSERT_TRUE(card->SaveData());
        EXPECT_FALSE(Conn()->InTransaction()) << "committed with the service";
        // Priorities are counted over the ticked accounts alone. The list reads rub, unnamed, usd,
        // but rub is unticked and skipped, so unnamed gets 1 and usd 2.
        EXPECT_EQ(Links(service), Link(unnamed, 1) + "," + Link(usd, 2));
    }
    {
        // Unticked and ticked again is as before; a newly ticked one takes the next priority.
        auto card = EditCard(service);
        TframeServiceAccounts *f = card->frameServiceAccounts1;
        // The rouble account has lost its link and so falls behind the linked ones, although its
        // name sorts before the dollar account's.
        EXPECT_EQ(Order(f), (std::vector<qint64>{unnamed, usd, rub}));
        Tick(f, usd, false);
        Tick(f, usd, true);
        // The state returns to stLinked and not to stNewLink, since the link still exists in the
        // database and must not be inserted a second time.
        EXPECT_EQ(f->NodeData(f->FindAccount(usd))->State, TframeServiceAccounts::stLinked);
        Tick(f, rub, true);
        EXPECT_EQ(f->NodeData(f->FindAccount(rub))->State, TframeServiceAccounts::stNewLink);
        ASSERT_TRUE(card->SaveData());
        EXPECT_EQ(Links(service), Link(unnamed, 1) + "," + Link(usd, 2) + "," + Link(rub, 3));
    }
    // Brings back the single demo link, rub with priority 1, which the other tests on this service
    // start from.
    Sql("delete from accounts_services where service_id = " + std::to_string(service)
        + "; insert into accounts_services (service_id, account_id, priority) values (" + std::to_string(service) + ", "
        + std::to_string(rub) + ", 1)");
}

TEST_F(TframeServiceAccountsTest, ANewServiceIsLinkedWithItsTickedAccountsAfterItsRow)
{
    const qint64 group = Id("select sg.service_group_id from service_groups sg join client_contracts cc"
                            " on cc.contract_id = sg.contract_id where cc.export_code = 'CNT-2001'");
    const qint64 contract = Id("select contract_id from client_contracts where export_code = 'CNT-2001'");
    groups->SQLCheckUp(true, true, QStringLiteral("sg.contract_id = %1").arg(contract));
    TbuRecord r = services->UserInsert();
    // The group and the currency are set on the new record before the card is built over it.
    services->FieldByName(u"service_group_id")->SetAsVariant(r, group);
    services->FieldByName(u"currency")->SetAsString(r, u"RUB"_qs);
    auto card = std::make_unique<TfrmService>(nullptr, services, groups);
    card->_ClientID = Client();
    card->_ContractID = contract;
    card->show();
    QApplication::processEvents();
    TframeServiceAccounts *f = card->frameServiceAccounts1;
    EXPECT_EQ(Order(f), (std::vector<qint64>{unnamed, rub, usd})) << "nothing linked yet: by name";
    Tick(f, usd, true);
    Tick(f, rub, true);
    card->cbServiceType->setCurrentIndex(card->cbServiceType->findText(u"Абонентская плата за телефон"_qs));
    card->edBegin->setDate(QDate(2026, 8, 1));
    // Plan group 4161 is the one SetUp inserts, in roubles like the service.
    card->SetPlan(4161, 0);
    ASSERT_TRUE(card->SaveData());
    // The dollar account was ticked first but stands lower in the list, so priorities follow the
    // position and not the order of ticking. The id is asked after the save, when the new service
    // has its row.
    EXPECT_EQ(Links(card->ServiceID()), Link(rub, 1) + "," + Link(usd, 2));
}

TEST_F(TframeServiceAccountsTest, CancelLeavesTheLinksAsTheyWere)
{
    const qint64 service = ServiceOf("CNT-2001");
    const std::string before = Links(service);
    auto card = EditCard(service, false);
    bool changed = false;
    // The timer fires once ShowModal runs its event loop; the lambda then works the card and ends
    // the loop with Cancel. A failed ASSERT inside Tick or Focus leaves only that helper, so the
    // click on Cancel is still reached.
    QTimer::singleShot(0, card.get(), [&] {
        TframeServiceAccounts *f = card->frameServiceAccounts1;
        Tick(f, rub, false);
        Tick(f, usd, true);
        Focus(f, usd);
        f->btUp->click();
        f->btUp->click();
        // Two clicks take usd from third place to the top. Noting this proves that the page really
        // held changes when it was cancelled; otherwise unchanged links would prove nothing.
        changed = Order(f).front() == usd;
        card->btnCancel->click();
    });
    EXPECT_EQ(card->ShowModal(), mrCancel);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(Conn()->InTransaction());
    EXPECT_EQ(Links(service), before);
}

TEST_F(TframeServiceAccountsTest, AFailedSaveUndoesItsLinksAndTheRetryWritesThemOnce)
{
    const qint64 service = ServiceOf("CNT-2001");
    Sql("insert into accounts_services (service_id, account_id, priority) values (" + std::to_string(service) + ", "
        + std::to_string(usd) + ", 2)");
    // The database refuses to drop the rouble account's link, after the new link was written.
    Sql("create or replace function refuse_unlink_t() returns trigger language plpgsql as $$"
        " begin raise exception 'связь закреплена'; end $$;"
        "create trigger accounts_services_refuse before delete on accounts_services for each row"
        " when (old.account_id = " + std::to_string(rub) + ") execute function refuse_unlink_t()");
    // The trigger fires only for the rouble account's link, so the other writes of this save
    // succeed and there is something to roll back when it raises.
    auto card = EditCard(service);
    TframeServiceAccounts *f = card->frameServiceAccounts1;
    Tick(f, unnamed, true);
    Focus(f, unnamed);
    // The account starts third, so two clicks bring it to the top; the third has nowhere to move
    // it and must leave the order alone.
    f->btUp->click();
    f->btUp->click();
    f->btUp->click();
    ASSERT_EQ(Order(f), (std::vector<qint64>{unnamed, rub, usd}));
    Tick(f, rub, false);
    // Gives the service row a change of its own, so the test can see that it is rolled back
    // together with the links.
    card->mmRemark->setPlainText(u"вместе со счетами"_qs);
    EXPECT_THROW(card->SaveData(), std::exception);
    EXPECT_EQ(Links(service), Link(rub, 1) + "," + Link(usd, 2)) << "the new link went back with the failure";
    EXPECT_EQ(Q("select coalesce(remark, 'null') from services where service_id = " + std::to_string(service)), "null");
    // The page must keep its marks after the rollback. Had the state turned to stLinked, the retry
    // would take the link as stored and leave it out.
    EXPECT_EQ(f->NodeData(f->FindAccount(unnamed))->State, TframeServiceAccounts::stNewLink) << "the changes wait";

    // Only the trigger goes; the function stays without a caller, and "create or replace" allows a
    // later run to define it again.
    Sql("drop trigger accounts_services_refuse on accounts_services");
    ASSERT_TRUE(card->SaveData());
    // The same card is saved again without new ticks. With rub gone from between them, unnamed
    // takes 1 and usd stays at 2.
    EXPECT_EQ(Links(service), Link(unnamed, 1) + "," + Link(usd, 2));
    EXPECT_EQ(Q("select remark from services where service_id = " + std::to_string(service)), "вместе со счетами");
    // Besides the links the remark goes back to null, the value this test expects to find after
    // its failed save.
    Sql("delete from accounts_services where service_id = " + std::to_string(service)
        + "; insert into accounts_services (service_id, account_id, priority) values (" + std::to_string(service) + ", "
        + std::to_string(rub) + ", 1); update services set remark = null where service_id = " + std::to_string(service));
}

TEST_F(TframeServiceAccountsTest, WithoutTheEditRightTheListShowsButTakesNoChange)
{
    TbvxPermissions::Allow(services, avEdit, QString(), true);
    TbuDataContainer *rights = CurrentDatabase()->FindContainer(u"user_permissions"_qs);
    ASSERT_NE(rights, nullptr);
    // The right is recorded under RefName, or under Name when that is empty; "E" stands for
    // editing and false refuses it.
    rights->AddRecord({services->RefName().isEmpty() ? services->Name() : services->RefName(), u"E"_qs, false});
    // Checks that the refusal took effect before the card is opened; with the right still granted,
    // the rest would test nothing.
    ASSERT_FALSE(TbvxPermissions::Allow(services, avEdit, QString(), true));
    auto card = EditCard(ServiceOf("CNT-2001"));
    TframeServiceAccounts *f = card->frameServiceAccounts1;
    EXPECT_TRUE(f->Initialized());
    EXPECT_EQ(Order(f).size(), 3u) << "the accounts still show";
    // The frame is disabled as a whole, which blocks ticking and the move buttons together, while
    // its list has been loaded as usual.
    EXPECT_FALSE(f->isEnabled());
    services->UserCancel();
}

TEST_F(TframeServiceAccountsTest, ServiceAccountsPageShot)
{
    const qint64 service = ServiceOf("CNT-2101");
    auto card = EditCard(service);
    card->PageControl->setCurrentWidget(card->frameServiceAccounts1->parentWidget());
    // The tick is there for the picture only; it is never saved, and UserCancel below drops the
    // edit.
    Tick(card->frameServiceAccounts1, byContract, true);
    QApplication::processEvents();
    bvxtest::SaveShot(card.get(), u"service_card_accounts"_qs);
    services->UserCancel();
}

} // namespace
