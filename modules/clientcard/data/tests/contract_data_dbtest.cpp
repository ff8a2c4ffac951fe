// The routines of a client's contracts against the test database: the deletion as one unit, the
// numbering, the renewal steps, the marks the contract card's switches make, and the choices of
// the copy dialog.
#include "billing/data/billing_card_hooks.h"
#include "bills/data/bills_card_hooks.h"
#include "clientcard/data/client_object_hooks.h"
#include "clientcard/data/contract_data.h"
#include "clientcard/data/marked_contract_data.h"

#include "base/db_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

class ContractData : public ::testing::Test
{
protected:
    // Once per process; a failure fails the test instead of skipping it.
    static void Fixture()
    {
        static bool made = false;
        if (made)
            return;
        made = true;
        auto pg = bvxtest::connectTestDb();
        exec(pg.get(), R"(
insert into client_state_types (client_state_id, name, is_enable) values (1, 'Активен', 1) on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония') on conflict do nothing;
insert into clients (client_id, code, name, begin_dt, state_id) values
  (9701, 'КД-1', 'Contracts one', '2026-01-01', 1),
  (9702, 'КД-2', 'Contracts 100%', '2026-03-01', 1),
  (9703, 'ПРОЧИЙ', 'Outsider', '2026-01-01', 1);
insert into client_contracts (contract_id, client_id, ident, begin_dt, end_dt, par_contract_id) values
  (9701, 9701, 'Б-2', '2026-01-01', null, null),
  (9702, 9701, 'А-1', '2026-01-15', '2026-06-30', null),
  (9703, 9701, 'Б-2/1', '2026-02-01', null, 9701),
  (9704, 9702, 'В-1', '2026-03-01', null, null);
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (9701, 9703, 'Группа подчинённого', '2026-02-01', 'T');
insert into www_users (login, password, contract_id) values ('kd_sub', 'x', 9703);
)");
    }

    void SetUp() override
    {
        // The deletes, copies and numbering the cards reach above them, as the programs register them.
        RegisterBillingCardHooks();
        RegisterBillsCardHooks();
        ASSERT_NO_THROW(Fixture());
        pg = bvxtest::connectTestDb();
        c = bvxtest::makeConn();
    }
    std::string Count(const std::string &Where) { return scalar(pg.get(), "select count(*) from " + Where); }

    bvxtest::PGconnPtr pg;
    std::unique_ptr<TbvxOraConnection> c;
};

TEST_F(ContractData, DeletionIsOneUnitWithTheSubContractsAndWhatTheyOwn)
{
    EXPECT_FALSE(TContractData::HasServiceGroups(c.get(), 9701));
    EXPECT_TRUE(TContractData::HasServiceGroups(c.get(), 9703));
    // A contract that is not there fails the whole list: the one before it stays.
    EXPECT_ANY_THROW(TContractData::Delete(c.get(), {9701, 9799, 9704}));
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(Count("client_contracts where contract_id in (9701, 9703, 9704)"), "3");

    TContractData::Delete(c.get(), {9701});
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(Count("client_contracts where contract_id in (9701, 9703)"), "0");
    EXPECT_EQ(Count("service_groups where service_group_id = 9701"), "0");
    EXPECT_EQ(Count("www_users where login = 'kd_sub'"), "0");
    EXPECT_EQ(Count("client_contracts where contract_id in (9702, 9704)"), "2");
    exec(pg.get(), R"(
insert into client_contracts (contract_id, client_id, ident, begin_dt, par_contract_id) values
  (9701, 9701, 'Б-2', '2026-01-01', null), (9703, 9701, 'Б-2/1', '2026-02-01', 9701);
insert into service_groups (service_group_id, contract_id, name, begin_dt, service_class) values
  (9701, 9703, 'Группа подчинённого', '2026-02-01', 'T');
)");
}

// A program without the billing has no delete: the call says so and nothing goes.
TEST_F(ContractData, WithoutTheBillingADeleteIsRefusedAndNothingGoes)
{
    TClientObjectHooks &hooks = ClientObjectHooks();
    const TClientObjectHooks kept = hooks;
    hooks = TClientObjectHooks();
    QString what;
    try {
        TContractData::Delete(c.get(), {9704});
    } catch (const std::exception &E) {
        what = QString::fromUtf8(E.what());
    }
    hooks = kept;
    EXPECT_TRUE(what.contains(u"удаление договора"_qs)) << what.toStdString();
    EXPECT_FALSE(c->InTransaction());
    EXPECT_EQ(Count("client_contracts where contract_id = 9704"), "1");
}

TEST_F(ContractData, NumberingTakesTheNumeratorsNextValue)
{
    exec(pg.get(), "delete from numerators where obj_type = 1");
    // Without a numerator the call fails and leaves the number as it was.
    EXPECT_ANY_THROW(TContractData::Numerate(c.get(), 9702));
    c->Rollback();
    EXPECT_EQ(scalar(pg.get(), "select coalesce(contract_no, '-') from client_contracts where contract_id = 9702"), "-");

    exec(pg.get(), "insert into numerators (numerator_id, obj_type, prefix, last_value) values (9701, 1, 'Н-', 41)");
    TContractData::Numerate(c.get(), 9702);
    TContractData::Numerate(c.get(), 9704);
    // A numbered contract is numbered again.
    TContractData::Numerate(c.get(), 9702);
    // In the caller's transaction: nothing is seen before its commit.
    EXPECT_EQ(Count("client_contracts where contract_no is not null and contract_id in (9702, 9704)"), "0");
    c->Commit();
    EXPECT_EQ(scalar(pg.get(), "select string_agg(contract_no, ' ' order by contract_id) from client_contracts"
                               " where contract_id in (9702, 9704)"),
              "Н-44 Н-43");
    exec(pg.get(), "delete from numerators where numerator_id = 9701;"
                   " update client_contracts set contract_no = null where contract_id in (9702, 9704)");
}

TEST_F(ContractData, RenewalStepsWhereTheProcedureExists)
{
    EXPECT_FALSE(TContractData::RenewalAvailable(c.get()));
    EXPECT_FALSE(TContractData::RenewalAvailable(nullptr));
    // The procedure renews what it can: here only the first contract.
    exec(pg.get(), "create procedure ix31_renew_contracts() language plpgsql as $$ begin"
                   " update i031_renew_cntr_params set new_contract_id = contract_id + 1000 where contract_id = 9702; end $$");
    auto renewing = bvxtest::makeConn();
    EXPECT_TRUE(TContractData::RenewalAvailable(renewing.get()));

    EXPECT_EQ(TContractData::Ident(renewing.get(), 9702).toString(), QStringLiteral("А-1"));
    EXPECT_ANY_THROW(TContractData::Ident(renewing.get(), 9799));
    bvxtest::execute(*renewing, QStringLiteral("insert into i031_renew_cntr_params (contract_id, begin_dt, srv_begin_dt, ident)"
                                               " values (9702, '2026-07-01', '2026-07-01', 'А-1н'),"
                                               " (9704, '2026-07-01', '2026-07-01', 'В-1н')"));
    TContractData::RunRenewal(renewing.get());
    EXPECT_EQ(TContractData::RenewedContractId(renewing.get(), 9702), 10702);
    // A contract the procedure did not renew reads as none.
    EXPECT_EQ(TContractData::RenewedContractId(renewing.get(), 9704), 0);
    // The parameters are emptied for the next renewal.
    TContractData::ClearRenewParams(renewing.get());
    EXPECT_ANY_THROW(TContractData::RenewedContractId(renewing.get(), 9702));
    renewing->Rollback();
    exec(pg.get(), "drop procedure ix31_renew_contracts()");
}

TEST_F(ContractData, CardSwitchesDecideWhatTheServerMarks)
{
    TbuDatabase db;
    db.SetDBConnection(c.get());
    TbuDataContainer *marks = TMarkedContractData::Container(&db);
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(TMarkedContractData::Container(&db), marks) << "made once";
    EXPECT_EQ(TMarkedContractData::Container(nullptr), nullptr);
    EXPECT_TRUE(TMarkedContractData::HasCauses(c.get()));

    // A start date before the client's is marked (5) while the switch is on, and not once it
    // is off again.
    TContractData::SetNotRaiseErrorBeginDt(c.get(), true);
    bvxtest::execute(*c, QStringLiteral("insert into client_contracts (contract_id, client_id, ident, begin_dt)"
                                        " values (9711, 9702, 'Г-1', '2026-02-01')"));
    TContractData::SetNotRaiseErrorBeginDt(c.get(), false);
    bvxtest::execute(*c, QStringLiteral("insert into client_contracts (contract_id, client_id, ident, begin_dt)"
                                        " values (9712, 9702, 'Г-2', '2026-02-01')"));
    EXPECT_EQ(TMarkedContractData::CountByCause(c.get(), 5), 1);
    EXPECT_EQ(TMarkedContractData::CountByCause(c.get(), 3), 0);

    // The list shows the contract with its client.
    marks->SQLCheckUp(true, true);
    ASSERT_EQ(marks->Records()->Count(), 1);
    TbuRecord r = marks->Records()->At(0);
    EXPECT_EQ(marks->FieldByName(QStringLiteral("contract_id"))->AsInt64(r), 9711);
    EXPECT_EQ(marks->FieldByName(QStringLiteral("client_name"))->AsString(r), QStringLiteral("КД-2"));
    EXPECT_EQ(marks->FieldByName(QStringLiteral("name"))->AsString(r), QStringLiteral("Г-1"));
    marks->SQLCheckUp(true, true, TMarkedContractData::CauseCondition(3));
    EXPECT_EQ(marks->Records()->Count(), 0);
    marks->SQLCheckUp(true, true, TMarkedContractData::CauseCondition(5));
    EXPECT_EQ(marks->Records()->Count(), 1);

    // The server's second try fails while the date is still early and drops the mark once it is not.
    EXPECT_FALSE(TMarkedContractData::Process(c.get(), 9711));
    EXPECT_EQ(TMarkedContractData::CountByCause(c.get(), 5), 1);
    bvxtest::execute(*c, QStringLiteral("update client_contracts set begin_dt = '2026-03-01' where contract_id = 9711"));
    EXPECT_TRUE(TMarkedContractData::Process(c.get(), 9711));
    EXPECT_EQ(TMarkedContractData::CountByCause(c.get(), 5), 0);

    // Numbering on: an empty number comes from the numerator; without one the contract is marked 3.
    exec(pg.get(), "delete from numerators where obj_type = 1");
    TContractData::SetNumerateContracts(c.get(), true);
    bvxtest::execute(*c, QStringLiteral("insert into client_contracts (contract_id, client_id, ident, begin_dt)"
                                        " values (9713, 9702, '', '2026-03-01')"));
    TContractData::SetNumerateContracts(c.get(), false);
    EXPECT_EQ(TMarkedContractData::CountByCause(c.get(), 3), 1);
    TContractData::ClearMarks(c.get());
    EXPECT_EQ(TMarkedContractData::CountByCause(c.get(), 3), 0);
    c->Rollback();
    db.SetDBConnection(nullptr);
}

// One write can leave a contract wrong in two ways; each mark is listed and resolved on its own.
TEST_F(ContractData, AContractMarkedForTwoCausesKeepsBothMarks)
{
    TbuDatabase db;
    db.SetDBConnection(c.get());
    TbuDataContainer *marks = TMarkedContractData::Container(&db);
    ASSERT_NE(marks, nullptr);
    // Not numbered (no numerator) and starting before its client.
    bvxtest::execute(*c, QStringLiteral("delete from numerators where obj_type = 1"));
    TContractData::SetNumerateContracts(c.get(), true);
    TContractData::SetNotRaiseErrorBeginDt(c.get(), true);
    bvxtest::execute(*c, QStringLiteral("insert into client_contracts (contract_id, client_id, ident, begin_dt)"
                                        " values (9721, 9702, '', '2026-02-01')"));
    TContractData::SetNumerateContracts(c.get(), false);
    TContractData::SetNotRaiseErrorBeginDt(c.get(), false);
    EXPECT_EQ(TMarkedContractData::CountByCause(c.get(), 3), 1);
    EXPECT_EQ(TMarkedContractData::CountByCause(c.get(), 5), 1);

    marks->SQLCheckUp(true, true);
    ASSERT_EQ(marks->Records()->Count(), 2);
    QStringList rows;
    for (int i = 0; i < 2; ++i) {
        TbuRecord r = marks->Records()->At(i);
        rows << QStringLiteral("%1:%2").arg(marks->FieldByName(QStringLiteral("contract_id"))->AsInt64(r))
                    .arg(marks->FieldByName(QStringLiteral("cause"))->AsInt64(r));
    }
    rows.sort();
    EXPECT_EQ(rows.join(u','), QStringLiteral("9721:3,9721:5"));

    // The start date's try touches only its own mark, failing and then passing.
    EXPECT_FALSE(TMarkedContractData::Process(c.get(), 9721, 5));
    bvxtest::execute(*c, QStringLiteral("update client_contracts set begin_dt = '2026-03-01' where contract_id = 9721"));
    EXPECT_TRUE(TMarkedContractData::Process(c.get(), 9721, 5));
    EXPECT_EQ(TMarkedContractData::CountByCause(c.get(), 5), 0);
    EXPECT_EQ(TMarkedContractData::CountByCause(c.get(), 3), 1);
    // Every mark at once: still no numerator, so the number's mark stays with its error.
    EXPECT_FALSE(TMarkedContractData::Process(c.get(), 9721));
    EXPECT_EQ(c->Select(QStringLiteral("select count(*) || ':' || (min(error) is not null) from client_contracts_temp"
                                       " where contract_id = 9721"),
                        QVariantList{})
                  .toString(),
              QStringLiteral("1:true"));
    c->Rollback();
    db.SetDBConnection(nullptr);
}

TEST_F(ContractData, CopyDialogChoices)
{
    const QList<TContractChoiceRow> contracts = TContractData::ContractsOf(c.get(), 9701);
    ASSERT_GE(contracts.size(), 2);
    // By number; a period with an end and one without.
    EXPECT_EQ(contracts[0].Id, 9702);
    EXPECT_EQ(contracts[0].Ident, QStringLiteral("А-1"));
    EXPECT_EQ(contracts[0].Period, QStringLiteral("15.01.2026 - 30.06.2026"));
    EXPECT_EQ(contracts[1].Id, 9701);
    EXPECT_EQ(contracts[1].Period, QStringLiteral("01.01.2026"));
    EXPECT_TRUE(TContractData::ContractsOf(c.get(), 9799).isEmpty());

    struct Case {
        const char *pattern;
        QList<qint64> ids;
    } cases[] = {
        {"КД-%", {9701, 9702}},
        {"%OUTSIDER%", {9703}},            // by the name, upper case
        {"%100\x01%%", {9702}},            // a '%' of the text escaped by chr(1)
        {"%ONE", {9701}},
        {"%РОЧ%", {9703}},
        {"НЕТ ТАКОГО%", {}},
    };
    for (const Case &k : cases) {
        QList<qint64> ids;
        for (const TClientChoiceRow &row : TContractData::FindClients(c.get(), QString::fromUtf8(k.pattern)))
            if (row.Id >= 9701 && row.Id <= 9703)
                ids << row.Id;
        EXPECT_EQ(ids, k.ids) << k.pattern;
    }

    TClientChoiceRow found;
    ASSERT_TRUE(TContractData::ClientOf(c.get(), true, 9702, found));
    EXPECT_EQ(found.Id, 9702);
    EXPECT_EQ(found.Text, QStringLiteral("КД-2 - Contracts 100%"));
    ASSERT_TRUE(TContractData::ClientOf(c.get(), false, 9704, found));
    EXPECT_EQ(found.Id, 9702);
    found = {};
    EXPECT_FALSE(TContractData::ClientOf(c.get(), false, 9702 + 1000, found));
    EXPECT_FALSE(TContractData::ClientOf(c.get(), true, 9704 + 1000, found));
    EXPECT_EQ(found.Id, 0);
}

} // namespace
