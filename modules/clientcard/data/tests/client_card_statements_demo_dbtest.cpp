// The client card's statements the core's screens run once a program installs them: the client of
// a change-history row, by the row's own table or through its contract or service group, and one
// record's history with it.
#include "clientcard/data/client_card_statements.h"

#include "session/change_client_sql.h"

#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

std::string Text(const QString &S)
{
    return S.toStdString();
}

// A text as an SQL literal.
std::string Lit(const std::string &S)
{
    // Doubling each single quote keeps the text one literal: O'Neil becomes 'O''Neil'.
    std::string Out = "'";
    for (char C : S)
        Out += C == '\'' ? std::string("''") : std::string(1, C);
    return Out + "'";
}

} // namespace

TEST(ClientCardStatements, TheHistorysClientIsTheRowsClientByItsTable)
{
    // Starts from empty statements, so the two assertions below can pass only through what the
    // install call sets.
    SetChangeClientSql({});
    InstallClientCardStatements();
    const TChangeClientSql &S = ChangeClientSql();
    ASSERT_TRUE(S.ClientOf);
    ASSERT_FALSE(S.RecordHistory.isEmpty());
    auto pg = bvxtest::connectTestDb();
    // One service group is picked and its contract, client and name are read upwards from it, so
    // every key below leads to the same client.
    const std::string Group = scalar(pg.get(), "select min(sg.service_group_id) from service_groups sg");
    const std::string Contract = scalar(pg.get(), "select contract_id from service_groups where service_group_id = " + Group);
    const std::string Client = scalar(pg.get(), "select client_id from client_contracts where contract_id = " + Contract);
    const std::string Name = scalar(pg.get(), "select name from clients where client_id = " + Client);
    // An empty name could not be told from the '' expected where no client is found.
    ASSERT_FALSE(Name.empty());
    struct Case
    {
        // Client here is the expected name, not an id. Parameter rows have a compound key,
        // id|code; a table outside the set or a non-numeric id must yield no client, not an SQL
        // error.
        std::string Key, Table, Client;
    } Cases[] = {
        {Client, "CLIENTS", Name},
        {Client + "|PHONE", "CLIENT_PARAMS", Name},
        {Contract, "CLIENT_CONTRACTS", Name},
        {Contract + "|T_NUM", "CONTRACT_PARAMS", Name},
        {Group, "SERVICE_GROUPS", Name},
        {Client, "SERVICES", ""},
        {"x" + Client, "CLIENTS", ""},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Table + " " + C.Key);
        // ClientOf takes SQL expressions and returns one, hence the quoted literals.
        const QString Expr = S.ClientOf(QString::fromStdString(Lit(C.Key)), QString::fromStdString(Lit(C.Table)));
        EXPECT_EQ(scalar(pg.get(), "select coalesce(" + Text(Expr) + ", '')"), C.Client);
    }

    // One contract's history through the record's row source, with the frame's binds.
    exec(pg.get(), "begin");
    // The row is never committed, so the query below must run on this same connection to see it.
    exec(pg.get(), "insert into lg_history (pk_ids, table_field_name, pre_value, new_value) values (" + Lit(Contract)
                       + ", 'CLIENT_CONTRACTS.MANAGER_ID', 'before-stmt', 'after-stmt')");
    QString Source = S.RecordHistory;
    const std::pair<const char *, std::string> Binds[] = {
        {":lg_fields", "CLIENT_CONTRACTS.MANAGER_ID"}, {":lg_tables", "CLIENT_CONTRACTS"},
        {":lg_columns", "MANAGER_ID"}, {":lg_types", "NUMBER"}, {":pk_ids", Contract}};
    // Binds are replaced as text; the cast gives each bare literal a definite type.
    for (const auto &[Bind, Value] : Binds)
        Source.replace(QString::fromLatin1(Bind), QString::fromStdString("cast(" + Lit(Value) + " as varchar)"));
    // string_agg joins all matches, so a row returned twice would fail the comparison too.
    EXPECT_EQ(scalar(pg.get(), "select string_agg(h.pre_value || ' ' || h.client, ',') from " + Text(Source)
                                   + " h where h.new_value = 'after-stmt'"),
              "before-stmt " + Name);
    exec(pg.get(), "rollback");
    SetChangeClientSql({});
}
