// The resource histories over the demo database: changes another program makes (plain SQL) show
// in the state log, the reservation history and the creation log.
#include "resources/wire_history.h"

#include "shots.h"
#include "test_connection.h"
#include "testdb.h"

#include "ui/period_selector.h"

#include <gtest/gtest.h>

#include <QLabel>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Drives three history windows against a live test database and compares what their grids show.
// Each test changes data with plain SQL over one connection, as another program would, then lets a
// window load over the second connection and reads the cells back by column name. The windows
// follow one order: options such as the resource id or list first or right after Setup, then
// Refresh, then the checks. Two helpers serve the tests: one picks a demo resource from either end
// of the id order, the other reads a whole grid column.
class WireHistoryWindows : public ::testing::Test
{
protected:
    // Googletest builds a new fixture object for every test and runs this before the body, so each
    // test opens its own two connections.
    void SetUp() override
    {
        pg = bvxtest::connectTestDb();
        db = bvxtest::makeConn();
        // The tests move resources to state B and expect its name in the log. An existing B row is
        // kept as it is, so its name has to match the one written here.
        exec(pg.get(), "insert into wire_type_states (state_id, name, is_enable) values ('B', 'Заблокирован', 0)"
                       " on conflict do nothing");
    }
    // A demo resource of a client's group and one more of another group.
    std::string Wire(const char *Order)
    {
        // Order is pasted into the SQL: "asc" gives the lowest id, "desc" the highest. Tests that
        // use both as two resources need at least two rows with a service group.
        return scalar(pg.get(), std::string("select wire_id from client_wires where service_group_id is not null"
                                            " order by wire_id ") + Order + " limit 1");
    }
    // Every value of one column of the grid, in row order.
    static QStringList Column(TRowsWindow &W, const char *Name)
    {
        QStringList out;
        // Repeated values are kept, so comparing the result with a list checks the number of rows
        // and their order as well as the text.
        for (int i = 0; i < W.grid->RowCount(); ++i)
            out << RowsGridText(W.grid->Value(i, QString::fromLatin1(Name)));
        return out;
    }
    bvxtest::PGconnPtr pg;
    // Windows get this as a raw pointer in Setup and use it again in Refresh. They are locals of
    // the test body, so they are gone before the fixture releases the connection.
    std::unique_ptr<TbvxOraConnection> db;
};

TEST_F(WireHistoryWindows, StateLogOfOneResourceAndOfAll)
{
    const std::string a = Wire("asc"), b = Wire("desc");
    const std::string aName = scalar(pg.get(), "select name from client_wires where wire_id = " + a);
    // The chain of inner joins goes from group to contract to client; it finds a row only because
    // Wire skips resources without a group.
    const std::string client = scalar(pg.get(), "select c.code from client_wires cw join service_groups sg using (service_group_id)"
                                                " join client_contracts cc using (contract_id) join clients c using (client_id)"
                                                " where cw.wire_id = " + a);
    // The test writes no log row for this change itself: the update alone has to lead to the row
    // expected below.
    exec(pg.get(), "update client_wires set state_id = 'B' where wire_id in (" + a + ", " + b + ")");
    // A change long before the period stays out.
    exec(pg.get(), "insert into wire_state_log (wire_id, state_id, new_state_id, change_dt) values (" + a
                       + ", 'A', 'B', '2020-01-01')");

    TframeWireStateLog linked;
    linked.ParentId = QString::fromStdString(a).toLongLong();
    linked.SetFrameViewMode(fvmLinked);
    linked.Setup(db.get());
    linked.Refresh();
    EXPECT_EQ(linked.lblCaption->text(), QStringLiteral("История изменений состояния ресурса "));
    // One row is left of three changes: b's is cut off by ParentId, the 2020 one by the default
    // period. The ASSERT stops the test here if the count is off.
    ASSERT_EQ(linked.grid->RowCount(), 1);
    EXPECT_EQ(Column(linked, "wire_name"), QStringList{QString::fromStdString(aName)});
    EXPECT_EQ(Column(linked, "old_state"), QStringList{QStringLiteral("Активен")});
    EXPECT_EQ(Column(linked, "new_state"), QStringList{QStringLiteral("Заблокирован")});
    // Hidden columns still hold data: wire_name was read by name just above.
    for (const char *hidden : {"client_name", "contract_name", "service_group_name", "source_name", "wire_name"})
        EXPECT_FALSE(linked.grid->ColumnVisible(QString::fromLatin1(hidden))) << hidden;

    // With neither ParentId nor linked mode set, the same window covers all resources and shows
    // the columns that tell them apart.
    TframeWireStateLog all;
    all.Setup(db.get());
    all.Refresh();
    EXPECT_EQ(all.lblCaption->text(), QStringLiteral("История изменений состояния ресурсов "));
    const QStringList ids = Column(all, "wire_id");
    EXPECT_TRUE(ids.contains(QString::fromStdString(a)));
    EXPECT_TRUE(ids.contains(QString::fromStdString(b)));
    // A count of 1 means the 2020 row for a stayed out; a plain contains would pass with both.
    EXPECT_EQ(ids.count(QString::fromStdString(a)), 1);
    EXPECT_TRUE(Column(all, "client_name").contains(QString::fromStdString(client)));
    for (const char *shown : {"client_name", "contract_name", "service_group_name", "source_name", "wire_name"})
        EXPECT_TRUE(all.grid->ColumnVisible(QString::fromLatin1(shown))) << shown;

    // A period that holds the old change shows it, and changing the period re-reads at once.
    all.FPeriod->SetPeriod(QDateTimeToDateTime(QDateTime(QDate(2019, 12, 1), QTime())),
                           QDateTimeToDateTime(QDateTime(QDate(2020, 2, 1), QTime())));
    // The period encloses 2020-01-01 but not today's changes, so a is listed once and b is gone.
    EXPECT_EQ(Column(all, "wire_id"), QStringList{QString::fromStdString(a)});
}

TEST_F(WireHistoryWindows, ReservationHistoryGroupsSeveralResourcesAndNamesTheClients)
{
    const std::string a = Wire("asc"), b = Wire("desc");
    // The third resource needs no service group; it only has to differ from a and b.
    const std::string c = scalar(pg.get(), "select max(wire_id) from client_wires where wire_id not in (" + a + ", " + b + ")");
    const std::string k = scalar(pg.get(), "select min(client_id) from clients");
    // Needs at least two clients: with one, K and K2 would be the same and the second update would
    // move nothing.
    const std::string k2 = scalar(pg.get(), "select max(client_id) from clients");
    const QString kCode = QString::fromStdString(scalar(pg.get(), "select code from clients where client_id = " + k));
    const QString k2Code = QString::fromStdString(scalar(pg.get(), "select code from clients where client_id = " + k2));
    // Another program reserves a for K, then moves the reservation to K2; b is reserved too.
    exec(pg.get(), "update client_wires set reserved_client_id = " + k + " where wire_id = " + a);
    exec(pg.get(), "update client_wires set reserved_client_id = " + k2 + " where wire_id = " + a);
    exec(pg.get(), "update client_wires set reserved_client_id = " + k + " where wire_id in (" + b + ", " + c + ")");
    // Clearing the field gives c a second history row, from K back to no client.
    exec(pg.get(), "update client_wires set reserved_client_id = null where wire_id = " + c);
    // A row of the same field whose key and value are not numbers is no resource of ours.
    exec(pg.get(), "insert into lg_history (table_name, pk_ids, table_field_name, pre_value, new_value)"
                   " values ('CLIENT_WIRES_TBL', '" + a + ",7', 'CLIENT_WIRES_TBL.RESERVED_CLIENT_ID', 'n/a', 'x')");

    // ids go to the window; grouped and remarks are what the grid must then show, remarks in row
    // order.
    struct Case
    {
        const char *name;
        QList<qint64> ids;
        bool grouped;
        QStringList remarks;
    };
    const qint64 ia = std::stoll(a), ib = std::stoll(b), ic = std::stoll(c);
    const QString none = QStringLiteral("[не зарезервирован]");
    auto R = [](const QString &From, const QString &To) { return From + QStringLiteral(" -> ") + To; };
    // The grouped case expects five rows: two for a, the reservations of b and c, then the release
    // of c.
    const Case cases[] = {
        {"one resource, flat", {ia}, false, {R(none, kCode), R(kCode, k2Code)}},
        {"three resources, grouped", {ia, ib, ic}, true,
         {R(none, kCode), R(kCode, k2Code), R(none, kCode), R(none, kCode), R(kCode, none)}},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        TframeWireReserveHistory h;
        h.Setup(db.get());
        h.SetlstWireId(row.ids);
        h.Refresh();
        EXPECT_TRUE(h.LastRefreshQueried());
        // One id must give a flat grid and three ids a grouped one.
        EXPECT_EQ(h.grid->GroupBy().isEmpty(), !row.grouped);
        EXPECT_EQ(h.grid->ColumnCaption(QStringLiteral("field_name")), QStringLiteral("Ресурс"));
        EXPECT_FALSE(h.grid->ColumnVisible(QStringLiteral("table_name")));
        QStringList remarks = Column(h, "remark");
        // The exact list also proves that the row with key "a,7" is left out, as it would add a
        // remark.
        EXPECT_EQ(remarks, row.remarks);
        if (row.grouped) {
            // Top-level items are the groups, so three here although the rows number five.
            EXPECT_EQ(h.grid->topLevelItemCount(), 3); // one item per resource
        }
    }

    // No ids: an empty grid, nothing asked of the database.
    TframeWireReserveHistory empty;
    empty.Setup(db.get());
    empty.SetlstWireId({});
    empty.Refresh();
    // An empty grid could also come from a query that found nothing; this flag tells the two
    // apart.
    EXPECT_FALSE(empty.LastRefreshQueried());
    EXPECT_EQ(empty.grid->RowCount(), 0);
}

TEST_F(WireHistoryWindows, GenerationLogShowsTheRunsOfThePeriod)
{
    // Only this test's runs: the demo's own PIN card run stays out of the counts.
    exec(pg.get(), "delete from wire_gen_log");
    // One run is stamped now and one in 2020, so the default period must show just the first.
    exec(pg.get(), "insert into wire_gen_log (gen_dt, wire_type, state_id, start_wire_name, wire_qty, mode_account,"
                   " expired_period, expired_qty, qty_units, note) values"
                   " (localtimestamp(0), 'P', 'A', '4959990000', 10, 'A', 'MM', 3, 150.5, 'сегодня'),"
                   " ('2020-03-01', 'P', 'A', '4959980000', 5, 'B', 'W', 1, 0, 'давно')");
    TframeWireGenLog g;
    g.Setup(db.get());
    g.Refresh();
    EXPECT_EQ(Column(g, "note"), QStringList{QStringLiteral("сегодня")});
    // The columns with a $ prefix hold display text for stored codes: A reads as "режим A", MM as
    // "Месяц".
    EXPECT_EQ(Column(g, "$mode_account"), QStringList{QStringLiteral("режим A")});
    EXPECT_EQ(Column(g, "$expired_period"), QStringList{QStringLiteral("Месяц")});
    // The stored 150.5 is shown with two decimals.
    EXPECT_EQ(Column(g, "qty_units"), QStringList{QStringLiteral("150.50")});
    g.FPeriod->SetPeriod(pdAll);
    g.Refresh();
    // Without a date limit the 2020 run joins today's, so one row becomes two.
    EXPECT_EQ(g.grid->RowCount(), 2);
}

// Saves a picture of each window; the body compares nothing itself.
TEST_F(WireHistoryWindows, WindowsShot)
{
    const std::string a = Wire("asc");
    // Fresh changes give the windows rows that fall within their default period.
    exec(pg.get(), "update client_wires set state_id = 'B' where wire_id = " + a);
    exec(pg.get(), "update client_wires set reserved_client_id = (select min(client_id) from clients) where wire_id = " + a);
    exec(pg.get(), "insert into wire_gen_log (gen_dt, wire_type, state_id, start_wire_name, wire_qty, mode_account, note)"
                   " values (localtimestamp(0), 'P', 'A', '4959990000', 10, 'A', 'партия номеров')");
    TframeWireStateLog s;
    s.Setup(db.get());
    s.Refresh();
    s.resize(1100, 360);
    bvxtest::SaveShot(&s, QStringLiteral("wire_state_log"));
    TframeWireReserveHistory h;
    h.Setup(db.get());
    // Two ids are passed, though only a is reserved in this test.
    h.SetlstWireId({std::stoll(a), std::stoll(Wire("desc"))});
    h.Refresh();
    h.resize(800, 300);
    bvxtest::SaveShot(&h, QStringLiteral("wire_reserve_history"));
    TframeWireGenLog g;
    g.Setup(db.get());
    g.Refresh();
    g.resize(1100, 300);
    bvxtest::SaveShot(&g, QStringLiteral("wire_gen_log"));
}

} // namespace
