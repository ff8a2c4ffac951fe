// The client list's routines over a session without a window: the filter choices in their
// order, the row colours, a stored custom filter and one client as a result row.
#include "clientcard/data/client_list_routines.h"
#include "clientcard/data/ext_search_query.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"

#include "client_data_session.h"

#include <gtest/gtest.h>

namespace {

using clientdata::Sql;
using TRoutines = TClientListRoutines;

// Checks the client list's routines against reference rows, clients and contracts seeded once per
// process with ids in the 900s. The fixture gives each test its own session, and the routines are
// called as statics that take no connection. The tests go from simple lookups to the two-step
// search, where a block fills clients_temp and a query reads it, and end with the text of the
// extended search. The expected values are literals taken from the seed, so a change to a seeded
// row usually means a change in a test too.
void SeedOnce()
{
    // The flag goes up before the insert, so a seed that throws is not tried again for the next
    // test.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Ids run against the names on purpose of the order check: by id the groups would be 901, 902,
    // 903, by name they are 902, 903, 901. The contract dates sit on day edges: 971 ends in the
    // last second of March, 972 begins and ends at midnight of 1 April, and 973 begins in the last
    // second of February and has no end.
    Sql(R"(
insert into client_groups (client_group_id, name) values (901, 'Ясли'), (902, 'Аптеки'), (903, 'Банки');
insert into company_info (company_info_id, code) values (911, 'ZETA'), (912, 'ALFA');
insert into client_state_types (client_state_id, name, color) values (921, 'Закрыт', -16777201), (922, 'Активен', null),
  (923, 'Блок', 0);
insert into client_types (client_type_id, name, color) values (931, 'Юрлицо', 255), (932, 'Физлицо', null);
insert into known_buildings (known_building_id, name) values (941, 'ТЦ'), (942, 'БЦ');
insert into bxclients_custom_filter (filter_id, name, where_condition) values
  (951, 'Должники', 'c.code like ''D%'' and c.state_id = 921'), (952, 'Все', '1 = 1');
insert into clients (client_id, code, name, client_group_id, state_id, client_type_id, physical, app, prev_client_id)
  values (961, 'L-961', 'Первый клиент', 902, 921, 931, 0, 'B', null),
         (962, 'L-962', 'Преемник', null, null, null, 1, null, 961);
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into client_contracts (contract_id, client_id, ident, begin_dt, end_dt) values
  (971, 961, 'E-971', '2026-03-01', '2026-03-31 23:59:59'), (972, 961, 'E-972', '2026-04-01', '2026-04-01'),
  (973, 962, 'E-973', '2026-02-28 23:59:59', null);
)");
}

class ClientListRoutines : public ::testing::Test
{
protected:
    // Runs before each test, after the session member has been built; only the first call inserts.
    void SetUp() override { SeedOnce(); }
    ClientDataSession session;
};

TEST_F(ClientListRoutines, FilterChoicesComeInTheOrderOfTheirNames)
{
    const struct
    {
        TRoutines::TFilterKind Kind;
        QList<qint64> Ids;
        QStringList Names;
    } cases[] = {
        {TRoutines::fkGroups, {902, 903, 901}, {"Аптеки", "Банки", "Ясли"}},
        {TRoutines::fkCompanies, {912, 911}, {"ALFA", "ZETA"}},
        {TRoutines::fkClientStates, {922, 923, 921}, {"Активен", "Блок", "Закрыт"}},
        {TRoutines::fkClientTypes, {932, 931}, {"Физлицо", "Юрлицо"}},
        {TRoutines::fkKnownBuildings, {942, 941}, {"БЦ", "ТЦ"}},
        {TRoutines::fkCustomFilters, {952, 951}, {"Все", "Должники"}},
    };
    for (const auto &c : cases) {
        // Puts the kind's number into a failure message, since all kinds share the two checks
        // below.
        SCOPED_TRACE(int(c.Kind));
        QList<qint64> ids;
        QStringList names;
        for (const TRoutines::TChoice &choice : TRoutines::FilterChoices(c.Kind)) {
            ids << choice.Id;
            names << choice.Name;
        }
        // The whole list is compared, so a row of the same kind seeded elsewhere in this database
        // would fail the test as surely as a wrong order.
        EXPECT_EQ(ids, c.Ids);
        EXPECT_EQ(names, c.Names);
    }
}

TEST_F(ClientListRoutines, RowColoursKeepEveryStoredColourAndSkipTheMissingOnes)
{
    const TRoutines::TRowColours colours = TRoutines::RowColours();
    // Black (0) is a colour; a system colour keeps its sign.
    const QHash<qint64, qint32> states{{921, -16777201}, {923, 0}};
    // Type 932 and state 922 have a null colour and must be absent as keys; an entry of 0 for them
    // would read as black.
    const QHash<qint64, qint32> types{{931, 255}};
    EXPECT_EQ(colours.States, states);
    EXPECT_EQ(colours.Types, types);
}

TEST_F(ClientListRoutines, CustomFilterConditionIsTheStoredText)
{
    // The doubled quotes of the seed are SQL escaping, so the stored text has single ones.
    EXPECT_EQ(TRoutines::CustomFilterCondition(951), QStringLiteral("c.code like 'D%' and c.state_id = 921"));
    EXPECT_EQ(TRoutines::CustomFilterCondition(999), QString());
}

TEST_F(ClientListRoutines, ClientRowHasTheColumnsOfAResultRow)
{
    // The caller owns the result; the second assignment further down releases the first one.
    std::unique_ptr<TbuDBRecords> row = TRoutines::ClientRow(961);
    ASSERT_FALSE(row->Eof());
    EXPECT_EQ(row->GetAsWString(u"tbl"_qs), QStringLiteral("C"));
    EXPECT_EQ(row->GetAsWString(u"id"_qs), QStringLiteral("961"));
    // The column "name" carries the client's code, while the client's name is in "client_name".
    EXPECT_EQ(row->GetAsWString(u"name"_qs), QStringLiteral("L-961"));
    EXPECT_EQ(row->GetAsWString(u"client_name"_qs), QStringLiteral("Первый клиент"));
    EXPECT_EQ(row->GetAsInteger(u"client_id"_qs), 961);
    EXPECT_EQ(row->GetAsInteger(u"cgroup_id"_qs), 902);
    EXPECT_EQ(row->GetAsInteger(u"cstate_id"_qs), 921);
    EXPECT_EQ(row->GetAsInteger(u"ctype_id"_qs), 931);
    EXPECT_EQ(row->GetAsWString(u"app"_qs), QStringLiteral("B"));
    // A client gives exactly one row, although 961 has two contracts.
    row->Next();
    EXPECT_TRUE(row->Eof());

    row = TRoutines::ClientRow(962);
    ASSERT_FALSE(row->Eof());
    EXPECT_EQ(row->GetAsInteger(u"prev_client_id"_qs), 961);

    // An unknown client still gives a result object, already at its end, so callers test Eof and
    // not the pointer.
    EXPECT_TRUE(TRoutines::ClientRow(999)->Eof());
}

TEST_F(ClientListRoutines, WireNamesOfAClientWithoutAContractAreNull)
{
    // The seed has contracts for client 961 but no wires, and nothing at all under 999; both calls
    // answer null.
    EXPECT_TRUE(TRoutines::WireNames(961).isNull());
    EXPECT_TRUE(TRoutines::WireNames(999).isNull());
}

TEST_F(ClientListRoutines, ASearchBlockLeavesNoTransactionOpenUnlessTheCallerHasOne)
{
    // The block empties clients_temp first, so ids left by an earlier search can't show up in the
    // next one.
    const QString block = u"begin delete from clients_temp; insert into clients_temp (client_id) "
                          "select client_id from clients where code = :code; end;"_qs;
    // Only the block mentions :code; the query depends on it solely through the rows left in
    // clients_temp.
    const QString query = u"select c.client_id from clients c where c.client_id in (select client_id from clients_temp)"_qs;
    TbuDBConnection *db = session.DB();
    {
        // The inner scope destroys the result before the transaction state is checked below.
        TbuBindVariables binds;
        binds.Add(u"code"_qs, u"L-962"_qs);
        std::unique_ptr<TbuDBRecords> rows = TRoutines::OpenSearchResult(block, query, &binds);
        ASSERT_FALSE(rows->Eof());
        EXPECT_EQ(rows->GetAsInteger(0), 962);
    }
    EXPECT_FALSE(db->InTransaction());
    // Inside the caller's transaction the block is part of it: the caller's rollback takes its
    // rows and the caller's own change away.
    db->StartTransaction();
    // The cast gives the null pointer a type, which settles the overload of Execute.
    db->Execute(u"update clients set name = 'Изменён' where client_id = 961"_qs, {}, static_cast<TbuBindVariables *>(nullptr));
    {
        TbuBindVariables binds;
        binds.Add(u"code"_qs, u"L-961"_qs);
        std::unique_ptr<TbuDBRecords> rows = TRoutines::OpenSearchResult(block, query, &binds);
        ASSERT_FALSE(rows->Eof());
        EXPECT_EQ(rows->GetAsInteger(0), 961);
    }
    // The search must neither commit nor roll back a transaction it did not start.
    EXPECT_TRUE(db->InTransaction());
    db->Rollback();
    // A second connection sees committed data only, so the old name shows that the search did not
    // commit the caller's update on the way.
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(bvxtest::scalar(c.get(), "select name from clients where client_id = 961"), "Первый клиент");
    // No block: the query alone.
    TbuBindVariables none;
    EXPECT_FALSE(TRoutines::OpenSearchResult(QString(), u"select 1 from dual"_qs, &none)->Eof());
}

TEST_F(ClientListRoutines, ExtendedSearchTakesTheWholeLastDayOfTheSpan)
{
    // Runs the built query and returns the seeded contract ids it finds. Other contracts in the
    // database are dropped by the range 971 to 973, and the outer "order by 1" makes the lists
    // comparable.
    const auto found = [this](bool ByOpening, QDate From, QDate To) {
        TbuBindVariables binds;
        // Query and binds belong together: the builder adds to binds the values its text refers
        // to, so the same object goes to Select.
        const QString query = ExtSearchQueryText(true, false, false, ByOpening, From, To, true, &binds);
        QList<qint64> ids;
        for (auto rows = session.DB()->Select(u"select id::bigint from ("_qs + query + u") q order by 1"_qs, {}, &binds);
             !rows->Eof(); rows->Next())
            if (const qint64 id = rows->GetAsInteger(0); id >= 971 && id <= 973)
                ids << id;
        return ids;
    };
    const QDate march1(2026, 3, 1), march31(2026, 3, 31), april1(2026, 4, 1);
    EXPECT_EQ(found(false, march1, march31), QList<qint64>{971}); // ends in the last second of the span
    // Contract 972 ends at 1 April 00:00 and comes in once the span includes that day.
    EXPECT_EQ(found(false, march1, april1), (QList<qint64>{971, 972}));
    // A span of one day is valid; 971 ended one second before it starts.
    EXPECT_EQ(found(false, april1, april1), QList<qint64>{972});
    EXPECT_EQ(found(true, march1, march31), QList<qint64>{971}); // by the begin dates
    // 973 begins at 23:59:59 on 28 February, so an upper bound at that day's midnight would lose
    // it. 971 begins one second later and stays out.
    EXPECT_EQ(found(true, QDate(2026, 2, 1), QDate(2026, 2, 28)), QList<qint64>{973});
    // Nothing chosen: no query and nothing bound.
    TbuBindVariables binds;
    // With the first three flags off the dates don't matter, and the caller can take the empty
    // text as "nothing to run".
    EXPECT_TRUE(ExtSearchQueryText(false, false, false, true, march1, march31, true, &binds).isEmpty());
    EXPECT_EQ(binds.Count(), 0);
}

} // namespace
