// Ignored resources on the test database: names from the memo, the overlap with client
// resources in use, refused overlapping periods, and the all-or-none save.
#include "resources/data/ignored_wires.h"

#include "ground/exceptions.h"

#include "error_text.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

void SeedOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    auto c = bvxtest::connectTestDb();
    exec(c.get(), R"(
insert into service_classes (service_class, name, wire_types) values ('I', 'Интернет', 'E');
insert into wire_types (wire_type, name) values ('E', 'Порт');
insert into wire_type_states (state_id, name) values ('A', 'Активен');
insert into sources (source_id, name, service_class) values (10, 'Коммутатор', 'I'), (11, 'Другой', 'I');
insert into client_wires (wire_id, name, source_id, wire_type, state_id, begin_dt, end_dt) values
  (501, 'eth7', 10, 'E', 'A', '2026-01-01', '2026-03-31'), (502, 'eth7', 10, 'E', 'A', '2026-06-01', null),
  (503, 'eth7', 11, 'E', 'A', '2026-01-01', null);
)");
}

TIgnoredWire Pattern(const char *Begin, const char *End = nullptr)
{
    TIgnoredWire e;
    e.SourceId = 10;
    e.WireType = QStringLiteral("E");
    e.BeginDt = QDate::fromString(QString::fromLatin1(Begin), Qt::ISODate);
    if (End)
        e.EndDt = QDate::fromString(QString::fromLatin1(End), Qt::ISODate);
    e.IgnoreMode = QStringLiteral("U");
    e.Remark = QStringLiteral("шум");
    return e;
}

class IgnoredWires : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SeedOnce();
        db = bvxtest::makeConn();
    }
    std::unique_ptr<TbvxOraConnection> db;
};

TEST(IgnoredWireNames, MemoLinesAreTrimmedSortedAndUnique)
{
    EXPECT_EQ(CollectIgnoredNames(QStringLiteral(" eth1\r\neth1\n\n  \neth2\nEth0\n")),
              (QStringList{QStringLiteral("Eth0"), QStringLiteral("eth1"), QStringLiteral("eth2")}));
    EXPECT_TRUE(CollectIgnoredNames(QStringLiteral("\n \n")).isEmpty());
    EXPECT_EQ(ParseWireIdList(QStringLiteral("5,7, 9")), (QList<qint64>{5, 7, 9}));
    EXPECT_THROW(ParseWireIdList(QStringLiteral("5,x")), EbvxException);
    EXPECT_EQ(IgnoreModeName(QStringLiteral("U")), QStringLiteral("В случае попадания в неизвестные"));
    EXPECT_TRUE(ServiceClassAllowsIgnoredWires(QStringLiteral("I")));
    EXPECT_FALSE(ServiceClassAllowsIgnoredWires(QStringLiteral("T")));
}

TEST_F(IgnoredWires, NamesFromTheMemoAreSavedTogetherWithTheDialogsValues)
{
    const QList<TIgnoredWire> saved = TIgnoredWireRoutines::Save(
        db.get(), IgnoredWiresFromNames(Pattern("2026-01-01"), CollectIgnoredNames(QStringLiteral(" eth1\neth1\n\neth2"))));
    ASSERT_EQ(saved.size(), 2);
    EXPECT_FALSE(db->InTransaction());
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select string_agg(name || '/' || ignore_mode || '/' || remark || '/' || is_active, ',' order by name)"
                              " from client_wires_ignore where source_id = 10 and name like 'eth_'"),
              "eth1/U/шум/1,eth2/U/шум/1");
    const QList<TIgnoredWire> loaded = TIgnoredWireRoutines::Load(db.get(), 10, QStringLiteral("E"));
    ASSERT_GE(loaded.size(), 2);
    EXPECT_EQ(loaded[0].BeginDt, QDate(2026, 1, 1));
    EXPECT_FALSE(loaded[0].EndDt.isValid());

    EXPECT_EQ(bvxtest::MessageOf([&] { TIgnoredWireRoutines::Save(db.get(), {}); }), QStringLiteral("Укажите названия ресурсов"));
}

TEST_F(IgnoredWires, ClientResourcesInUseDuringThePeriodAreFound)
{
    struct Case
    {
        const char *Begin, *End;
        bool Active;
        QList<qint64> Ids;
    } cases[] = {
        {"2026-02-01", "2026-02-10", true, {501}},
        {"2026-04-01", "2026-05-31", true, {}},
        {"2026-03-31", nullptr, true, {501, 502}},
        {"2026-02-01", "2026-02-10", false, {}},
    };
    for (const Case &k : cases) {
        TIgnoredWire e = Pattern(k.Begin, k.End);
        e.Name = QStringLiteral("eth7");
        e.IsActive = k.Active;
        EXPECT_EQ(TIgnoredWireRoutines::WiresInUse(db.get(), {e, e}), k.Ids) << k.Begin;
    }
}

TEST_F(IgnoredWires, OverlappingPeriodsAreRefusedAndNothingOfTheBatchStays)
{
    TIgnoredWire first = Pattern("2026-01-01", "2026-01-31");
    first.Name = QStringLiteral("ge0");
    const QList<TIgnoredWire> saved = TIgnoredWireRoutines::Save(db.get(), {first});

    // The second batch holds one new name and one overlap: neither is kept.
    TIgnoredWire clash = Pattern("2026-01-31");
    clash.Name = QStringLiteral("ge0");
    TIgnoredWire fresh = Pattern("2026-01-01");
    fresh.Name = QStringLiteral("ge1");
    EXPECT_ANY_THROW(TIgnoredWireRoutines::Save(db.get(), {fresh, clash}));
    EXPECT_FALSE(db->InTransaction());
    auto c = bvxtest::connectTestDb();
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires_ignore where name in ('ge0', 'ge1')"), "1");

    // A following period, another source or another name is fine; editing an entry into an
    // overlap is refused too.
    TIgnoredWire later = Pattern("2026-02-01");
    later.Name = QStringLiteral("ge0");
    TIgnoredWire other = Pattern("2026-01-01");
    other.Name = QStringLiteral("ge0");
    other.SourceId = 11;
    QList<TIgnoredWire> more = TIgnoredWireRoutines::Save(db.get(), {later, other});
    TIgnoredWire edit = saved[0];
    edit.EndDt = QDate(2026, 2, 5);
    EXPECT_ANY_THROW(TIgnoredWireRoutines::Save(db.get(), {edit}));
    EXPECT_EQ(scalar(c.get(), "select to_char(end_dt, 'YYYY-MM-DD') from client_wires_ignore where client_wire_ignore_id = "
                                  + std::to_string(saved[0].Id)),
              "2026-01-31");

    TIgnoredWireRoutines::Delete(db.get(), 10, QStringLiteral("E"), QStringLiteral("ge0"));
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires_ignore where name = 'ge0'"), "1");
}

} // namespace
