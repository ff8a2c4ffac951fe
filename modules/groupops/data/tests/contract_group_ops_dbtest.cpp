// Group operations on client contracts against the database, as a demo operator: the search over
// chosen clients with bound criteria; a contract for each chosen client or an agreement under
// each chosen contract, numbered by the numerator, with a start date before the client's marked instead of
// refused; a change writes only the ticked fields and counts only what changed.
#include "groupops/data/contract_group_ops.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace groupops;

namespace {

const char *kPass = "Controps-pass3";

// Reads through a connection of its own, so it sees only what the tested session has committed.
// That is why the tests commit before they check with it.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

// Also uses a separate connection; the rows it writes must be committed for the operator's session
// to see them.
void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

// Sorts the idents so that a comparison doesn't depend on the order of the search's rows. Expected
// lists must therefore be written in ascending order.
QStringList Idents(const QList<TContractRow> &ARows)
{
    QStringList out;
    for (const TContractRow &r : ARows)
        out << r.Ident;
    std::sort(out.begin(), out.end());
    return out;
}

// The operator is created once for the suite, while the data is inserted before and removed after
// each test under fixed ids, so each test starts from the same four contracts.
class ContractGroupOps : public ::testing::Test
{
protected:
    // Stores the role name in op, which Login needs, and registers the person in the operators'
    // group, looked up by name.
    static void SetUpTestSuite()
    {
        auto su = bvxtest::connectTestDb();
        op = bvxtest::roleName("cgo_op");
        bvxtest::createRole(su.get(), op, kPass);
        bvxtest::addPerson(su.get(), op, "Договоры", std::stoi(bvxtest::scalar(su.get(), "select personal_group_id from personal_groups "
                                                                                         "where name = 'Операторы'")));
    }
    // Contracts К1, К3 and К4 share type 8100561 and only К2 has 8100562; the expected results
    // below rest on this split. The numerator's prefix is what the creation test looks for in new
    // idents.
    void SetUp() override
    {
        // Client 1 in group 8100591 with two contracts of two types; client 2 (an extra member of
        // the group's sub-group) with one; client 3 outside.
        Sql(R"(
          insert into numerators (numerator_id, obj_type, prefix, name) values (8100550, 1, 'ГрД/', 'ГрД');
          insert into contract_types (contract_type_id, name) values (8100561, 'ГрД-основной'), (8100562, 'ГрД-доп');
          insert into client_groups (client_group_id, name) values (8100591, 'ГрД-группа'), (8100592, 'ГрД-подгруппа');
          update client_groups set par_group_id = 8100591 where client_group_id = 8100592;
          insert into clients (client_id, name, client_group_id, begin_dt) values
            (8100581, 'ГрД-1', 8100591, timestamp '2025-01-01'), (8100582, 'ГрД-2', null, timestamp '2025-01-01'),
            (8100583, 'ГрД-3', null, timestamp '2025-01-01');
          insert into clients_groups_belongs (client_id, client_group_id) values (8100582, 8100592);
          insert into client_contracts (contract_id, client_id, ident, contract_type_id, begin_dt) values
            (8100571, 8100581, 'ГрД-К1', 8100561, timestamp '2025-02-01'),
            (8100572, 8100581, 'ГрД-К2', 8100562, timestamp '2025-02-01'),
            (8100573, 8100582, 'ГрД-К3', 8100561, timestamp '2025-02-01'),
            (8100574, 8100583, 'ГрД-К4', 8100561, timestamp '2025-02-01');
        )");
    }
    // Deletes dependents first: agreements before the contracts they hang under, contracts and
    // memberships before clients, the sub-group before its parent. Contracts are matched by parent
    // or client because those made by a test get ids not known beforehand. The test's own
    // connection is a local and already gone when this runs.
    void TearDown() override
    {
        Sql(R"(
          delete from client_contracts where par_contract_id between 8100571 and 8100574;
          delete from client_contracts where client_id between 8100581 and 8100583;
          delete from clients_groups_belongs where client_id between 8100581 and 8100583;
          delete from clients where client_id between 8100581 and 8100583;
          delete from client_groups where client_group_id in (8100592, 8100591);
          delete from contract_types where contract_type_id in (8100561, 8100562);
          delete from numerators where numerator_id = 8100550;
        )");
    }
    // Connects as the operator, so the tested calls run with that role's rights. The caller owns
    // the connection.
    std::unique_ptr<TbvxOraConnection> Login()
    {
        auto db = bvxtest::makeIdleConn();
        db->SetUser(QString::fromStdString(op));
        db->SetPassword(QString::fromLatin1(kPass));
        db->Connect();
        return db;
    }
    static inline std::string op;
};

TEST_F(ContractGroupOps, SearchFindsTheContractsOfTheChosenClientsNarrowedByBoundCriteria)
{
    auto db = Login();
    struct Case {
        const char *name;
        QList<qint64> clients;
        qint64 clientGroup, contractType;
        QStringList found;
    };
    // A 0 or an empty list means no restriction. In the third case client 1 belongs to the group
    // directly and client 2 through the sub-group, so only К4 drops out. In the last, К2 fails on
    // its type and К4 on its group.
    const Case cases[] = {
        {"the chosen clients", {8100581, 8100582}, 0, 0, {"ГрД-К1", "ГрД-К2", "ГрД-К3"}},
        {"a type", {8100581, 8100582, 8100583}, 0, 8100562, {"ГрД-К2"}},
        {"a client group with its sub-group's extra members", {8100581, 8100582, 8100583}, 8100591, 0,
         {"ГрД-К1", "ГрД-К2", "ГрД-К3"}},
        {"nothing chosen: every contract of the group and type", {}, 8100591, 8100561, {"ГрД-К1", "ГрД-К3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TContractSearch s;
        s.ClientIds = c.clients;
        s.ClientGroupId = c.clientGroup;
        s.ContractTypeId = c.contractType;
        EXPECT_EQ(Idents(FindContracts(db.get(), s)), c.found);
        // Ends the transaction the search ran in, so each case starts a new one.
        db->Rollback();
    }
    // Fills both an id list and a group, then checks that neither number appears in the statement
    // text: the values have to travel in the binds.
    TContractSearch s;
    s.ClientIds = {8100581};
    s.ClientGroupId = 8100591;
    QVariantList binds;
    const QString sql = ContractSearchSql(s, &binds);
    EXPECT_FALSE(sql.contains(QStringLiteral("8100581")) || sql.contains(QStringLiteral("8100591")));
}

TEST_F(ContractGroupOps, ContractsAreMadeForClientsOrUnderContractsNumberedAndMarkedNotRefused)
{
    auto db = Login();
    TContractValues v;
    v.BeginDt = QDateTime(QDate(2024, 6, 1), QTime(0, 0)); // before the clients' own start
    v.ContractTypeId = 8100562;
    // Client 8100599 isn't in the test data. The call must still return three results, with the
    // unknown client reported in its own row and the other two contracts made.
    QList<TContractCreateResult> res = CreateContracts(db.get(), TContractParents::Clients, {8100581, 8100582, 8100599}, v);
    ASSERT_EQ(res.size(), 3);
    QList<qint64> made;
    for (const TContractCreateResult &r : res) {
        SCOPED_TRACE(r.ObjectId);
        if (r.ObjectId == 8100599)
            EXPECT_TRUE(r.ContractId == 0 && r.Message == QStringLiteral("Клиент не найден"));
        else
            made << r.ContractId;
    }
    // Must be an ASSERT, since the next line indexes both elements.
    ASSERT_EQ(made.size(), 2);
    const QString ids = QString::number(made[0]) + u',' + QString::number(made[1]);
    // Read through the session that created the contracts, before its commit. Both start on 1 June
    // 2024 while their clients start on 1 January 2025, hence two marks.
    EXPECT_EQ(db->Select(QStringLiteral("select count(*) from client_contracts_temp where cause = 5 and contract_id in (%1)")
                             .arg(ids),
                         QVariantList{})
                  .toLongLong(),
              2)
        << "the early start is marked for the user to confirm";
    db->Commit();
    // К2 already has this type and client, so it is excluded by id; what remains are the two new
    // contracts, numbered with the test's prefix and without a parent.
    EXPECT_EQ(Q("select count(*) from client_contracts where client_id in (8100581, 8100582) and contract_type_id = 8100562 "
                "and ident like 'ГрД/%' and begin_dt = timestamp '2024-06-01' and par_contract_id is null "
                "and contract_id not in (8100572)"),
              "2");
    EXPECT_EQ(Q("select coalesce(current_setting('bvx_params.g_not_raise_error_begin_dt', true), '')"), "")
        << "the flag is the run's own";

    // Agreements: one under each chosen contract, of its client.
    v.BeginDt = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    // The agreements keep the type set above but now start in 2026, after their parent contracts.
    // The query below pairs each parent with its client: 8100571 with 8100581, and 8100573 with
    // 8100582.
    res = CreateContracts(db.get(), TContractParents::Contracts, {8100571, 8100573}, v);
    db->Commit();
    ASSERT_EQ(res.size(), 2);
    EXPECT_EQ(Q("select string_agg(par_contract_id || ':' || client_id, ',' order by par_contract_id) from client_contracts "
                "where par_contract_id in (8100571, 8100573)"),
              "8100571:8100581,8100573:8100582");

    // The end now lies a year before the start still held in v. Unlike the unknown client, this
    // makes the whole call throw, and the rollback clears the transaction for what follows.
    v.EndDt = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
    EXPECT_THROW(CreateContracts(db.get(), TContractParents::Clients, {8100583}, v), Exception);
    db->Rollback();
}

TEST_F(ContractGroupOps, AChangeWritesTheTickedFieldsAndCountsOnlyTheContractsItChanged)
{
    auto db = Login();
    TContractValues c;
    // Fields names the columns to write; the other values in the struct are ignored, as the end
    // date set below shows.
    c.Fields = {QStringLiteral("contract_type_id")};
    c.ContractTypeId = 8100561;
    c.EndDt = QDateTime(QDate(2030, 1, 1), QTime(0, 0)); // not ticked: stays
    // К1 and К3 already have type 8100561, so only К2 changes and the count is 1, although three
    // ids were passed.
    EXPECT_EQ(ChangeContracts(db.get(), {8100571, 8100572, 8100573}, c), 1) << "two are of that type already";
    db->Commit();
    // All three now share the type, and their end dates are still null because end_dt was not
    // listed.
    EXPECT_EQ(Q("select count(*) from client_contracts where contract_id between 8100571 and 8100573 "
                "and contract_type_id = 8100561 and end_dt is null"),
              "3");
    // Contract 8100571 begins on 1 February 2025, so an end on 1 January 2025 would precede its
    // start and must be refused.
    TContractValues early;
    early.Fields = {QStringLiteral("end_dt")};
    early.EndDt = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
    EXPECT_THROW(ChangeContracts(db.get(), {8100571}, early), Exception);
    db->Rollback();
    // The ident is not a field this call may change; naming it has to raise an exception, not be
    // skipped silently.
    TContractValues unknown;
    unknown.Fields = {QStringLiteral("ident")};
    EXPECT_THROW(ChangeContracts(db.get(), {8100571}, unknown), Exception);
    db->Rollback();
}

} // namespace
