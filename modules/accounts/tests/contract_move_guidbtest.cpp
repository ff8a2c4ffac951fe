// The move dialog over the test database: a contract moved to another client with its agreements
// and accounts, and nothing moved or staying left charged to the other client's accounts; a move
// a server rule refuses returning Cancel, the dialog's own refusals, and the reason taken from the
// server's message.
#include "clientcard/all_clients.h"
#include "client_objects_dm.h"
#include "accounts/contract_move.h"
#include "clientcard/contracts_list_routines.h"

#include "base/global_config.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "ui/message_dialog.h"
#include "session/session.h"

#include "message_boxes.h"
#include "private_home.h"
#include "shots.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Fills the test database with clients, contracts and accounts, runs TfrmMoveObject on them as a
// user would, and reads the outcome back with SQL instead of asking the dialog. Q and Sql connect
// apart from the session under test, so what Q reports has been committed. Four tests go through
// Move, which opens the contract for editing, lets a timer fill in the modal dialog and press OK,
// and hands back the modal result with the box texts. Seed has to run before SeedCharges, whose
// rows refer to the clients, contracts and accounts that Seed inserts.
std::string Q(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), sql);
}

void Sql(const std::string &sql)
{
    auto c = bvxtest::connectTestDb();
    exec(c.get(), sql);
}

// Brings the rows with ids 9600 to 9699 back to one known state, so it can run before every test
// and again between the rows of a table test.
void Seed()
{
    // Deletes go from the rows that refer to the rows referred to, and the parent links between
    // contracts are cleared before the contracts go. Accounts and contracts are found by client,
    // which still catches them after a move because both the old and the new client lie in the
    // range. The lookup rows use on conflict do nothing since they may be there already. Client
    // 9603 has an end date in the past and serves as the closed client.
    Sql(R"(
delete from accounts_services where service_id between 9600 and 9699;
delete from services where service_id between 9600 and 9699;
delete from client_wires where wire_id between 9600 and 9699;
delete from service_groups where service_group_id between 9600 and 9699;
delete from accounts where client_id between 9600 and 9699;
update client_contracts set par_contract_id = null where client_id between 9600 and 9699;
delete from client_contracts where client_id between 9600 and 9699;
delete from clients where client_id between 9600 and 9699;
insert into currencies (currency, name) values ('RUB', 'руб.') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into clients (client_id, code, name, begin_dt, end_dt) values
  (9601, 'ПР-1', 'Отдающий', '2026-01-01', null), (9602, 'ПР-2', 'Принимающий', '2026-01-01', null),
  (9603, 'ПР-3', 'Закрытый', '2024-01-01', '2024-12-31');
insert into client_contracts (contract_id, client_id, ident, begin_dt) values
  (9601, 9601, 'ПД-1', '2026-01-01'), (9602, 9601, 'ПД-1/1', '2026-01-01'), (9603, 9601, 'ПД-2', '2026-01-01');
update client_contracts set par_contract_id = 9601 where contract_id = 9602;
insert into accounts (account_id, client_id, contract_id, name, currency) values
  (9601, 9601, 9601, 'Счёт ПД-1', 'RUB'), (9602, 9601, 9603, 'Счёт ПД-2', 'RUB');
)");
}

// Takes over the message box handler for its lifetime, keeps the text of each request and answers
// it with Reply. The handler holds a pointer to this object, so the object must stay where it was
// built, and the destructor puts the former handler back.
struct Answers
{
    QStringList Texts;
    int Reply;
    TMessageBoxHandler Old;
    explicit Answers(int R) : Reply(R)
    {
        Old = SetMessageBoxHandler([this](TMessageBoxRequest &r) {
            Texts << r.Text;
            return Reply;
        });
    }
    ~Answers() { SetMessageBoxHandler(Old); }
};

// Fixture that gives a test a private home, freshly seeded rows and a running data module.
class TfrmMoveObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        bvxtest::UsePrivateHome(home);
        // The rows are written before the data module starts, so whatever it reads from the
        // database at start already matches the seed.
        Seed();
        objtest::StartDM();
    }
    void TearDown() override
    {
        // A test that stops at a failed assertion may leave the contract in edit mode, so the edit
        // is dropped while the data module still runs. cc() may be null here, because TearDown
        // also runs after a SetUp that failed early.
        if (cc() && cc()->UserEditMode() != uemNone)
            cc()->UserCancel();
        objtest::StopDM();
    }
    // Looks the container up anew at each call and gives null when there is no current database,
    // so no pointer is kept across StopDM.
    TbuDataContainer *cc() { return CurrentDatabase() ? CurrentDatabase()->FindContainer(u"client_contracts"_qs) : nullptr; }
    void Edit(qint64 id)
    {
        // The ASSERT needs a function returning void, which is why Edit reports nothing; when the
        // contract isn't found it leaves before UserEdit is handed a record.
        TbuRecord r = nullptr;
        ASSERT_TRUE(cc()->SQLFindRecord(QVariant(id), r, true));
        cc()->UserEdit(r);
    }
    // Shows the dialog, chooses the client, sets the boxes and presses OK; Cancel when it stays.
    int Move(qint64 contract, qint64 target, bool accounts, bool bills, QStringList *boxes = nullptr,
             QString *options = nullptr)
    {
        Edit(contract);
        int result = mrNone;
        {
            // The inner scope destroys the dialog, the message handler and the sink before the
            // edit on the container is cancelled below.
            TfrmMoveObject dlg(nullptr, cc());
            dlg.SetObjectType(otContract);
            Answers a(mrOk);
            // Queued before ShowModal, because that call blocks: the lambda runs inside the
            // dialog's own event loop. Capturing by reference is fine, as Move doesn't return
            // until the dialog has closed.
            QTimer::singleShot(0, &dlg, [&] {
                dlg.ClientWrapper()->SetClientID(target);
                dlg.ClientWrapper()->UpdateControl();
                dlg.chbTransAccounts->setChecked(accounts);
                // setChecked does not emit clicked, so the click handler is called by hand to
                // bring the dependent box up to date.
                dlg.chbTransAccountsClick();
                dlg.chbTransBills->setChecked(bills);
                if (options)
                    *options = dlg.OptionsText();
                // A dialog that stays open after OK is cancelled.
                QTimer::singleShot(100, &dlg, [&] {
                    if (dlg.isVisible())
                        dlg.btnCancel->click();
                });
                // The fallback timer is set before this click. If OK closes the dialog, the timer
                // finds it hidden or is dropped with it, since the dialog is its context object;
                // if OK is refused, Cancel ends the modal loop and the test doesn't hang.
                dlg.btnOk->click();
            });
            bvxtest::SinkGuard sink(IDOK);
            result = dlg.ShowModal();
            // Boxes can arrive by two ways, the handler in Answers and the sink, so both lists are
            // joined, the handler's texts first. A test that expects one box thereby also proves
            // that the other way stayed silent.
            if (boxes) {
                *boxes = a.Texts;
                for (const TMessageBoxRequest &r : bvxtest::Boxes::seen)
                    *boxes << r.Text;
            }
        }
        // The edit is ended after a successful move too, so the next Move in the same test can
        // open its own.
        cc()->UserCancel();
        return result;
    }
    QTemporaryDir home;
};

TEST_F(TfrmMoveObjectTest, AContractMovesWithItsAgreementsAndAccounts)
{
    QString options;
    // Only contract 9601 is named; agreement 9602 has to follow through its par_contract_id. Both
    // boxes are ticked, which gives the option text ta,tb.
    EXPECT_EQ(Move(9601, 9602, true, true, nullptr, &options), mrOk);
    EXPECT_EQ(options, u"ta,tb"_qs);
    EXPECT_EQ(Q("select string_agg(client_id::text, ',' order by contract_id) from client_contracts where contract_id in (9601, 9602)"),
              "9602,9602");
    EXPECT_EQ(Q("select client_id from accounts where account_id = 9601"), "9602");
    // Without the accounts they stay with the old client, unlinked from the contract.
    EXPECT_EQ(Move(9603, 9602, false, false), mrOk);
    EXPECT_EQ(Q("select client_id || '/' || coalesce(contract_id::text, '-') from accounts where account_id = 9602"), "9601/-");
}

// Contract 9601 with its agreement 9602: group 9601 charged to the contract's account 9601, group
// 9602 to the agreement's account 9603, group 9603 to the old client's general account 9604; a
// resource of group 9602 on account 9603; service 9601 paid by accounts 9604 and 9601. Group 9604
// of the contract that stays (9603) is charged to its account 9602. Client 9602 has account 9605.
void SeedCharges()
{
    // The lookup rows tolerate being there already, but the rows numbered from 9601 up are plain
    // inserts, so a second call without Seed in between would collide with the first.
    Sql(R"(
insert into service_classes (service_class, name, wire_types) values ('T', 'Телефония', 'P') on conflict do nothing;
insert into accounting_types (accounting_type, name) values ('C', 'Периодические') on conflict do nothing;
insert into service_types (service_type_id, name, accounting_type, service_class) values
  (201, 'Абонентская плата', 'C', 'T') on conflict do nothing;
insert into wire_types (wire_type, name) values ('P', 'Телефонный номер') on conflict do nothing;
insert into wire_type_states (state_id, name, code, is_enable) values ('A', 'Активен', 'ACTIVE', 1) on conflict do nothing;
insert into sources (source_id, name, service_class) values (201, 'АТС', 'T') on conflict do nothing;
insert into accounts (account_id, client_id, contract_id, name, currency) values
  (9603, 9601, 9602, 'Счёт ПД-1/1', 'RUB'), (9604, 9601, null, 'Общий счёт', 'RUB'), (9605, 9602, null, 'Свой счёт', 'RUB');
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class, account_id) values
  (9601, 9601, 'ПГ-1', '2026-01-01', 'T', 9601), (9602, 9602, 'ПГ-1/1', '2026-01-01', 'T', 9603),
  (9603, 9601, 'ПГ-общ', '2026-01-01', 'T', 9604), (9604, 9603, 'ПГ-2', '2026-01-01', 'T', 9602);
insert into services (service_id, service_group_id, service_type_id, begin_dt, currency) values
  (9601, 9601, 201, '2026-01-01', 'RUB');
insert into accounts_services (service_id, account_id, priority) values (9601, 9604, 1), (9601, 9601, 2);
insert into client_wires (wire_id, service_group_id, account_id, name, source_id, wire_type, state_id, begin_dt) values
  (9601, 9602, 9603, '4999601', 201, 'P', 'A', '2026-01-01');
)");
}

// Who holds each account, and which account each group, the resource and the service are charged to.
std::string Charges()
{
    // Builds one line that a test can compare whole. The key k keeps accounts, groups, the
    // resource and the service in that order, and a dash stands for null. For example
    // a9603=9602/9602 is account 9603 held by client 9602 on contract 9602, and
    // s9601>9604:1,9601:2 is service 9601 paid by account 9604 first and 9601 second.
    return Q("select string_agg(x, ' ' order by k, x) from ("
             " select 1 k, 'a' || account_id || '=' || client_id || '/' || coalesce(contract_id::text, '-') x from accounts"
             "  where account_id between 9601 and 9605"
             " union all select 2, 'g' || service_group_id || '>' || coalesce(account_id::text, '-') from service_groups"
             "  where service_group_id between 9601 and 9604"
             " union all select 3, 'w9601>' || coalesce((select account_id::text from client_wires where wire_id = 9601), '-')"
             " union all select 4, 's9601>' || coalesce((select string_agg(account_id || ':' || priority, ',' order by priority)"
             "  from accounts_services where service_id = 9601), '-')) t");
}

// What goes with a contract goes for its agreements too, and what moves is charged to no account
// of the old client; an account that would go along while something staying pays from it refuses
// the move with nothing changed.
TEST_F(TfrmMoveObjectTest, WhatMovesIsChargedToTheNewClientOnly)
{
    struct Case
    {
        // The setup statement runs after both seeds; select 1 is there for the rows that need no
        // change.
        const char *name, *setup;
        bool accounts;
        int result;
        const char *owners, *charges;
    };
    // With the accounts, 9601 and 9603 go along and keep paying for groups 9601 and 9602. Account
    // 9604 belongs to no contract and stays, so group 9603 loses its account, and the service
    // drops 9604:1 while its 9601:2 moves up to 9601:1. In the last row group 9604, on the
    // contract that stays, is paid from account 9603, so the whole move is refused and the line
    // equals the seeded state but for that one setup change.
    const Case cases[] = {
        {"without the accounts", "select 1", false, mrOk, "9602,9602",
         "a9601=9601/- a9602=9601/9603 a9603=9601/- a9604=9601/- a9605=9602/- g9601>- g9602>- g9603>- g9604>9602 "
         "w9601>- s9601>-"},
        {"with the accounts", "select 1", true, mrOk, "9602,9602",
         "a9601=9602/9601 a9602=9601/9603 a9603=9602/9602 a9604=9601/- a9605=9602/- g9601>9601 g9602>9603 g9603>- "
         "g9604>9602 w9601>9603 s9601>9601:1"},
        {"with an account that pays a group that stays", "update service_groups set account_id = 9603 where service_group_id = 9604",
         true, mrCancel, "9601,9601",
         "a9601=9601/9601 a9602=9601/9603 a9603=9601/9602 a9604=9601/- a9605=9602/- g9601>9601 g9602>9603 g9603>9604 "
         "g9604>9603 w9601>9603 s9601>9604:1,9601:2"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The row before may have moved the contract, so each row starts from fresh data.
        Seed();
        SeedCharges();
        Sql(row.setup);
        QStringList boxes;
        EXPECT_EQ(Move(9601, 9602, row.accounts, false, &boxes), row.result) << boxes.join(u" | "_qs).toStdString();
        EXPECT_EQ(Q("select string_agg(client_id::text, ',' order by contract_id) from client_contracts "
                    "where contract_id in (9601, 9602)"),
                  row.owners);
        EXPECT_EQ(Charges(), row.charges);
        if (row.result == mrCancel) {
            // A refusal must show exactly one box, and its text names the account that blocks the
            // move: the quoted name is that of account 9603.
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0], u"Счёт \"Счёт ПД-1/1\" оплачивает группы услуг, услуги или ресурсы, которые остаются у "
                                u"клиента: перенос невозможен"_qs);
        }
    }
}

// An account moved alone leaves nothing of the old client charged to it: not a group, and not a
// resource or a service either.
TEST_F(TfrmMoveObjectTest, AnAccountThatPaysForSomethingStays)
{
    SeedCharges();
    // With these groups unlinked, no group is left to cause the refusal. Account 9601 is still
    // used by the service, 9603 by the resource and 9604 by the service.
    Sql("update service_groups set account_id = null where service_group_id in (9601, 9602, 9603)");
    auto c = bvxtest::connectTestDb();
    for (const char *account : {"9601", "9603", "9604"}) {
        SCOPED_TRACE(account);
        try {
            exec(c.get(), std::string("call trans_client_object(") + account + ", 9602, 3, '')");
            // Reached only when the call did not throw. It records the failure without leaving the
            // loop, so the other accounts are still tried.
            ADD_FAILURE() << "moved";
        } catch (const std::exception &e) {
            EXPECT_NE(std::string(e.what()).find("не может быть перенесён"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(Q("select string_agg(client_id::text, ',' order by account_id) from accounts where account_id in (9601, 9603, 9604)"),
              "9601,9601,9601");
    // The counter-check: nothing is charged to account 9605, so the same call goes through and the
    // refusals above can't come from a procedure that refuses everything.
    exec(c.get(), "call trans_client_object(9605, 9601, 3, '')");
    EXPECT_EQ(Q("select client_id from accounts where account_id = 9605"), "9601") << "a free account moves";
}

TEST_F(TfrmMoveObjectTest, AMoveTheServerRefusesReturnsCancel)
{
    QStringList boxes;
    // The first 9603 is the contract, held by client 9601, and the second is the closed client of
    // the same number.
    EXPECT_EQ(Move(9603, 9603, false, false, &boxes), mrCancel);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0], u"Нельзя перенести на закрытого клиента"_qs);
    EXPECT_EQ(Q("select client_id from client_contracts where contract_id = 9603"), "9601");
    // The refused call must not leave a transaction open on the session's connection, where later
    // work would fall into it.
    EXPECT_FALSE(CurrentDBConnection()->InTransaction());
}

TEST_F(TfrmMoveObjectTest, TheDialogRefusesNoClientAndTheSameClient)
{
    struct Case { const char *name; qint64 target; const char *message; };
    const Case cases[] = {
        {"no client", 0, "Выберите клиента"},
        {"its own client", 9601, "Выберите другого клиента"},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        QStringList boxes;
        // These refusals come from the dialog itself and keep it open, so mrCancel is the result
        // of the fallback timer in Move. The single box shows that cancelling adds no message of
        // its own.
        EXPECT_EQ(Move(9603, row.target, false, false, &boxes), mrCancel) << "the dialog stayed until Cancel";
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(boxes[0], QString::fromUtf8(row.message));
    }
    EXPECT_EQ(Q("select client_id from client_contracts where contract_id = 9603"), "9601");
}

TEST_F(TfrmMoveObjectTest, TheCheckBoxesFollowTheAccountsBoxAndAnAccountHasNoOptions)
{
    // The contract has to be in edit before the dialog is built on the container; its ident then
    // appears in the label checked below.
    Edit(9601);
    TfrmMoveObject dlg(nullptr, cc());
    dlg.SetObjectType(otContract);
    dlg.show();
    QApplication::processEvents();
    EXPECT_EQ(dlg.windowTitle(), u"Перенести договор"_qs);
    EXPECT_EQ(dlg.lbObject->text(), u"договор:"_qs);
    EXPECT_EQ(dlg.lbObjectId->text(), u"ПД-1"_qs);
    EXPECT_FALSE(dlg.chbTransBills->isEnabled());
    // Ticks both boxes and then takes the accounts box off again: the bills box becomes disabled
    // but keeps its tick, so the options read tb and not an empty text.
    dlg.chbTransAccounts->setChecked(true);
    dlg.chbTransAccountsClick();
    dlg.chbTransBills->setChecked(true);
    dlg.chbTransAccounts->setChecked(false);
    dlg.chbTransAccountsClick();
    EXPECT_FALSE(dlg.chbTransBills->isEnabled());
    EXPECT_EQ(dlg.OptionsText(), u"tb"_qs) << "a checked box is sent as it is";
    bvxtest::SaveShot(&dlg, u"contract_move"_qs);
    dlg.hide();
    cc()->UserCancel();
}

TEST_F(TfrmMoveObjectTest, TheReasonIsTheServerTextAlone)
{
    struct Case { const char *message, *reason; };
    // The first case loses both the code in front and the trace line after the line break, the
    // second has no trace line, and the third has a bare number without the ORA prefix or a colon.
    const Case cases[] = {
        {"ORA-20003: Нельзя перенести\nORA-06512: at line 1", "Нельзя перенести"},
        {"ORA-20003: Причина без хвоста", "Причина без хвоста"},
        {"-20003 x", "x"},
    };
    for (const Case &row : cases)
        EXPECT_EQ(ServerRuleText(QString::fromUtf8(row.message)), QString::fromUtf8(row.reason)) << row.message;
}

} // namespace
