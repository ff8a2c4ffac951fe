// The look-ups of the resource windows over the demo database: the search window's lists by
// service class, and the histories' statements with their binds.
#include "resources/data/wire_history_queries.h"
#include "resources/data/wire_search_routines.h"

#include "test_connection.h"
#include "testdb.h"

#include "base/db_records.h"
#include "base/ora_connection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Rows are seeded through pg and take effect at once; db only reads them in these tests, so there
// is no transaction to roll back afterwards.
class WireLookups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pg = bvxtest::connectTestDb();
        db = bvxtest::makeConn();
    }
    bvxtest::PGconnPtr pg;
    std::unique_ptr<TbvxOraConnection> db;
};

TEST_F(WireLookups, TheSearchListsFollowTheServiceClass)
{
    // The codes are sorted so that the comparison does not depend on the order in which the list
    // offers them.
    auto codes = [](const QList<TWireSearchType> &L) {
        QStringList c;
        for (const TWireSearchType &t : L)
            c << t.Code;
        c.sort();
        return c;
    };
    EXPECT_EQ(codes(TWireSearchRoutines::Types(db.get(), u"T"_qs)), (QStringList{u"P"_qs, u"R"_qs}));
    EXPECT_EQ(codes(TWireSearchRoutines::Types(db.get(), u"I"_qs)), (QStringList{u"L"_qs, u"N"_qs}));
    // Starts as false, so the test fails both when type K is not in the list and when it lacks the
    // PinCard flag. The empty class asks for the types of all classes.
    bool pin = false;
    for (const TWireSearchType &t : TWireSearchRoutines::Types(db.get(), QString()))
        if (t.Code == u"K"_qs)
            pin = t.PinCard;
    EXPECT_TRUE(pin);
    for (const TWireChoice &s : TWireSearchRoutines::Sources(db.get(), u"I"_qs))
        EXPECT_NE(s.Id.toLongLong(), 201);
    QStringList classes;
    for (const TWireChoice &c : TWireSearchRoutines::ServiceClasses(db.get()))
        classes << c.Id.toString();
    EXPECT_TRUE(classes.contains(u"T"_qs) && classes.contains(u"I"_qs));
}

// The histories are not filled by the test: it only updates client_wires, and the database records
// the changes. Each query object brings its SQL and its binds, and running both together shows
// that they fit.
TEST_F(WireLookups, TheHistoriesStatementsRunWithTheirBinds)
{
    const std::string id = scalar(pg.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt)"
                                            " values ('hist-1', 201, 'P', 'A', '2026-01-01') returning wire_id");
    const std::string client = scalar(pg.get(), "select min(client_id) from clients");
    const std::string code = scalar(pg.get(), "select code from clients where client_id = " + client);
    // First reserved, then released, in two separate updates. Done in one, or with the same value
    // twice, there would not be the two changes expected below.
    exec(pg.get(), "update client_wires set reserved_client_id = " + client + " where wire_id = " + id);
    exec(pg.get(), "update client_wires set reserved_client_id = null where wire_id = " + id);
    // Runs the statement with its binds and collects one column as text. Column 5 is the change in
    // the reserve history and the resource's name in the state log.
    auto rows = [&](const TWireHistoryQuery &Q, int Column) {
        QStringList values;
        std::unique_ptr<TbuDBRecords> r = db->Select(Q.Sql, TbuDBQueryOptions(), Q.Params);
        for (; !r->Eof(); r->Next())
            values << r->GetAsString(Column);
        return values;
    };
    const QString none = TWireHistoryQueries::NotReservedText();
    // Oldest first: the reservation goes from no client to the code, the release from the code
    // back to none.
    EXPECT_EQ(rows(TWireHistoryQueries::ReserveHistory({std::stoll(id)}), 5),
              (QStringList{none + u" -> "_qs + QString::fromStdString(code), QString::fromStdString(code) + u" -> "_qs + none}));
    // An empty list of ids must still give a statement that runs, and one that finds nothing.
    EXPECT_TRUE(rows(TWireHistoryQueries::ReserveHistory({}), 5).isEmpty());
    // One resource's state log, or all of the period.
    exec(pg.get(), "insert into wire_type_states (state_id, name, is_enable) values ('B', 'Заблокирован', 0)"
                   " on conflict do nothing");
    // The change from A to B is what puts the resource into the state log.
    exec(pg.get(), "update client_wires set state_id = 'B' where wire_id = " + id);
    EXPECT_EQ(rows(TWireHistoryQueries::StateLog(QString(), std::stoll(id), true), 5), QStringList{u"hist-1"_qs});
    EXPECT_TRUE(rows(TWireHistoryQueries::StateLog(u"wsl.change_dt < date '2000-01-01'"_qs, 0, false), 5).isEmpty());
    EXPECT_TRUE(rows(TWireHistoryQueries::StateLog(QString(), 0, false), 5).contains(u"hist-1"_qs));
    // Only that the statement runs is checked, since no log entry is seeded here. The condition is
    // built into the statement and has to use its alias g, as the one above uses wsl.
    EXPECT_NO_THROW(rows(TWireHistoryQueries::GenLog(u"g.gen_dt >= date '2000-01-01'"_qs), 0));
}

} // namespace
