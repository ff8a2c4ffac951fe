// Ignored resources on the test database: names from the memo, the overlap with client
// resources in use, refused overlapping periods, and the all-or-none save.
#include "resources/data/ignored_wires.h"

#include "ground/exceptions.h"

#include "added_rows.h"
#include "error_text.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Checks the ignored-resource entries from memo text to stored rows: parsing names, saving in
// batches, refusing overlaps, finding client resources in use and listing entries for a window.
// SeedOnce inserts the shared sources and the eth7 resources once per process, since its inserts
// cannot be repeated. Pattern supplies an entry without a name, which tests complete and pass to
// Save; a second connection then shows what was committed. After each fixture test the saved
// entries are taken back, because periods left behind would collide with those of the next test.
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

// The caller must still set Name. Source 10 and type E match the seeded eth7 resources 501 and
// 502, so such an entry can meet them.
TIgnoredWire Pattern(const char *Begin, const char *End = nullptr)
{
    TIgnoredWire e;
    e.SourceId = 10;
    e.WireType = QStringLiteral("E");
    e.BeginDt = QDate::fromString(QString::fromLatin1(Begin), Qt::ISODate);
    // Without an End the date stays invalid, which means a period with no end.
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
    // Entries a test saved would overlap those of the next one.
    void TearDown() override
    {
        // Rolling back first means that takeBack runs with no transaction of this connection still
        // open.
        if (db && db->InTransaction())
            db->Rollback();
        added.takeBack();
    }
    // Only the entries' table is listed, so the seeded classes, sources and client resources stay
    // for the following tests.
    bvxtest::AddedRows added{{{"client_wires_ignore", "client_wire_ignore_id"}}};
    std::unique_ptr<TbvxOraConnection> db;
};

TEST(IgnoredWireNames, MemoLinesAreTrimmedSortedAndUnique)
{
    // Blanks and \r are trimmed, blank lines dropped and the second eth1 merged with the first.
    // Case counts both for equality and for order, so Eth0 sorts ahead of eth1.
    EXPECT_EQ(CollectIgnoredNames(QStringLiteral(" eth1\r\neth1\n\n  \neth2\nEth0\n")),
              (QStringList{QStringLiteral("Eth0"), QStringLiteral("eth1"), QStringLiteral("eth2")}));
    EXPECT_TRUE(CollectIgnoredNames(QStringLiteral("\n \n")).isEmpty());
    EXPECT_EQ(ParseWireIdList(QStringLiteral("5,7, 9")), (QList<qint64>{5, 7, 9}));
    // One bad element refuses the whole list; it is not skipped.
    EXPECT_THROW(ParseWireIdList(QStringLiteral("5,x")), EbvxException);
    EXPECT_EQ(IgnoreModeName(QStringLiteral("U")), QStringLiteral("В случае попадания в неизвестные"));
    EXPECT_TRUE(ServiceClassAllowsIgnoredWires(QStringLiteral("I")));
    EXPECT_FALSE(ServiceClassAllowsIgnoredWires(QStringLiteral("T")));
}

TEST_F(IgnoredWires, NamesFromTheMemoAreSavedTogetherWithTheDialogsValues)
{
    // The four memo lines hold two distinct names, so IgnoredWiresFromNames makes two entries that
    // share the pattern's other values.
    const QList<TIgnoredWire> saved = TIgnoredWireRoutines::Save(
        db.get(), IgnoredWiresFromNames(Pattern("2026-01-01"), CollectIgnoredNames(QStringLiteral(" eth1\neth1\n\neth2"))));
    ASSERT_EQ(saved.size(), 2);
    EXPECT_FALSE(db->InTransaction());
    auto c = bvxtest::connectTestDb();
    // In LIKE the underscore stands for one character, so eth_ matches eth1 and eth2. The final 1
    // shows that entries are active unless told otherwise.
    EXPECT_EQ(scalar(c.get(), "select string_agg(name || '/' || ignore_mode || '/' || remark || '/' || is_active, ',' order by name)"
                              " from client_wires_ignore where source_id = 10 and name like 'eth_'"),
              "eth1/U/шум/1,eth2/U/шум/1");
    const QList<TIgnoredWire> loaded = TIgnoredWireRoutines::Load(db.get(), 10, QStringLiteral("E"));
    ASSERT_GE(loaded.size(), 2);
    EXPECT_EQ(loaded[0].BeginDt, QDate(2026, 1, 1));
    EXPECT_FALSE(loaded[0].EndDt.isValid());

    // An empty batch is an error with its own message, not a save of nothing.
    EXPECT_EQ(bvxtest::MessageOf([&] { TIgnoredWireRoutines::Save(db.get(), {}); }), QStringLiteral("Укажите названия ресурсов"));
}

TEST_F(IgnoredWires, ClientResourcesInUseDuringThePeriodAreFound)
{
    // Resource 501 ends on 2026-03-31 and 502 begins on 2026-06-01. April and May fall in the gap
    // and find nothing, while an open period from 2026-03-31 meets 501 on its last day and 502
    // later. An inactive entry finds nothing, and 503 never appears because it belongs to source
    // 11.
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
        // The entry is passed twice to show that each resource is still reported once.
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
    // Both periods include 2026-01-31, since end dates are inclusive; one shared day is enough for
    // a refusal.
    clash.Name = QStringLiteral("ge0");
    TIgnoredWire fresh = Pattern("2026-01-01");
    fresh.Name = QStringLiteral("ge1");
    // The valid entry stands first, so the failure at the second one must also undo it.
    EXPECT_ANY_THROW(TIgnoredWireRoutines::Save(db.get(), {fresh, clash}));
    EXPECT_FALSE(db->InTransaction());
    auto c = bvxtest::connectTestDb();
    // The one row left is the January entry saved at the start.
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires_ignore where name in ('ge0', 'ge1')"), "1");

    // A following period, another source or another name is fine; editing an entry into an
    // overlap is refused too.
    TIgnoredWire later = Pattern("2026-02-01");
    // It begins the day after the January entry ends, so the two periods only touch.
    later.Name = QStringLiteral("ge0");
    TIgnoredWire other = Pattern("2026-01-01");
    other.Name = QStringLiteral("ge0");
    other.SourceId = 11;
    QList<TIgnoredWire> more = TIgnoredWireRoutines::Save(db.get(), {later, other});
    // This copy carries the Id that Save returned, so saving it changes the stored row. The new
    // end, 2026-02-05, runs into the entry that begins on 2026-02-01.
    TIgnoredWire edit = saved[0];
    edit.EndDt = QDate(2026, 2, 5);
    EXPECT_ANY_THROW(TIgnoredWireRoutines::Save(db.get(), {edit}));
    // The old end date shows that the refused edit left the row unchanged.
    EXPECT_EQ(scalar(c.get(), "select to_char(end_dt, 'YYYY-MM-DD') from client_wires_ignore where client_wire_ignore_id = "
                                  + std::to_string(saved[0].Id)),
              "2026-01-31");

    // Deletion goes by source, type and name, whatever the period: both ge0 entries of source 10
    // go, and the one of source 11 remains.
    TIgnoredWireRoutines::Delete(db.get(), 10, QStringLiteral("E"), QStringLiteral("ge0"));
    EXPECT_EQ(scalar(c.get(), "select count(*) from client_wires_ignore where name = 'ge0'"), "1");
}

// A second class whose source's protocol narrows the class's resource types; every test that
// needs it seeds it, once per database.
void SeedSecondClass()
{
    // Each letter of wire_types is one resource type, so class X covers E and L while protocol Q
    // leaves only L. The conflict clauses let several tests call this in whatever order they run.
    exec(bvxtest::connectTestDb().get(), R"(
insert into wire_types (wire_type, name) values ('L', 'Логин') on conflict do nothing;
insert into service_classes (service_class, name, wire_types) values ('X', 'Прочее', 'EL') on conflict do nothing;
insert into protocols (protocol, name, service_class, wire_types) values ('Q', 'Учёт', 'X', 'L') on conflict do nothing;
insert into sources (source_id, name, service_class, protocol) values (12, 'Сервер', 'X', 'Q'), (13, 'Без протокола', 'X', null)
  on conflict do nothing;
)");
}

TEST_F(IgnoredWires, ChoicesOfTheDialogAndTheWindow)
{
    SeedSecondClass();
    using TClasses = QList<QPair<QString, QString>>;
    // The whole list is compared, so a further class seeded into the same database would fail this
    // test.
    EXPECT_EQ(TIgnoredWireRoutines::ServiceClasses(db.get()),
              (TClasses{{QStringLiteral("I"), QStringLiteral("Интернет")}, {QStringLiteral("X"), QStringLiteral("Прочее")}}));
    EXPECT_EQ(TIgnoredWireRoutines::ServiceClassName(db.get(), QStringLiteral("X")), QStringLiteral("Прочее"));
    EXPECT_EQ(TIgnoredWireRoutines::ServiceClassName(db.get(), QStringLiteral("Z")), QString());

    using TSources = QList<QPair<qint64, QString>>;
    // The order is by name, not by id, which puts 11 ahead of 10.
    EXPECT_EQ(TIgnoredWireRoutines::Sources(db.get(), QStringLiteral("I")),
              (TSources{{11, QStringLiteral("Другой")}, {10, QStringLiteral("Коммутатор")}}));
    EXPECT_EQ(TIgnoredWireRoutines::Sources(db.get(), QString()),
              (TSources{{13, QStringLiteral("Без протокола")}, {11, QStringLiteral("Другой")},
                        {10, QStringLiteral("Коммутатор")}, {12, QStringLiteral("Сервер")}}))
        << "no class: every source";

    struct Case
    {
        const char *name;
        QVariant source;
        const char *classTypes, *protocolTypes;
    } cases[] = {
        {"protocol narrows", qint64(12), "EL", "L"},
        {"no protocol", qint64(13), "EL", ""},
        {"no such source", qint64(999), "", ""},
        {"none chosen", QVariant(), "", ""},
    };
    for (const Case &k : cases) {
        // The first part comes from the source's class and the second from its protocol. Source 13
        // has a class but no protocol, so only the second is empty; an unknown or null source
        // gives two empty strings.
        const auto [classTypes, protocolTypes] = TIgnoredWireRoutines::SourceWireTypes(db.get(), k.source);
        EXPECT_EQ(classTypes, QString::fromLatin1(k.classTypes)) << k.name;
        EXPECT_EQ(protocolTypes, QString::fromLatin1(k.protocolTypes)) << k.name;
    }
}

TEST_F(IgnoredWires, TheWindowListsTheClasssEntriesThatOverlapThePeriod)
{
    SeedSecondClass();
    auto entry = [](const char *Name, const char *Begin, const char *End) {
        TIgnoredWire e = Pattern(Begin, End);
        e.Name = QString::fromLatin1(Name);
        return e;
    };
    TIgnoredWire login = entry("p3", "2026-01-01", nullptr);
    login.SourceId = 12;
    login.WireType = QStringLiteral("L");
    TIgnoredWireRoutines::Save(db.get(), {entry("p1", "2026-01-01", "2026-01-31"), entry("p2", "2026-02-15", nullptr),
                                          entry("p0", "2026-03-01", "2026-03-31"), login});

    // An entry that ends on the first day of the period is in it; one that begins after its
    // last day, or of another class's resource type, is not.
    const QList<TIgnoredWireRow> rows =
        TIgnoredWireRoutines::Rows(db.get(), QStringLiteral("I"), QDate(2026, 1, 31), QDate(2026, 2, 28));
    // Asserted, not merely expected, because the lines below index into the list.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Entry.Name, QStringLiteral("p1"));
    EXPECT_EQ(rows[0].Entry.EndDt, QDate(2026, 1, 31));
    EXPECT_EQ(rows[1].Entry.Name, QStringLiteral("p2"));
    EXPECT_EQ(rows[1].Entry.BeginDt, QDate(2026, 2, 15));
    // A period with no end comes back as an invalid date, just as Pattern left it.
    EXPECT_FALSE(rows[1].Entry.EndDt.isValid());
    EXPECT_EQ(rows[1].Entry.SourceId, 10);
    EXPECT_EQ(rows[1].Entry.WireType, QStringLiteral("E"));
    EXPECT_EQ(rows[1].Entry.IgnoreMode, QStringLiteral("U"));
    EXPECT_EQ(rows[1].Entry.Remark, QStringLiteral("шум"));
    EXPECT_GT(rows[1].Entry.Id, 0);
    // The rows carry display names next to the codes, so the window needs no lookup of its own.
    EXPECT_EQ(rows[1].SourceName, QStringLiteral("Коммутатор"));
    EXPECT_EQ(rows[1].WireTypeName, QStringLiteral("Порт"));

    // The second class holds both resource types: every entry of the year, by name.
    const QList<TIgnoredWireRow> other =
        TIgnoredWireRoutines::Rows(db.get(), QStringLiteral("X"), QDate(2026, 1, 1), QDate(2026, 12, 31));
    QStringList names;
    for (const TIgnoredWireRow &r : other)
        names << r.Entry.Name;
    // Entries p0 to p2 belong to source 10 of class I, yet class X lists them too: what counts is
    // the entry's resource type, not the class of its source. The order is by name, as p0 was
    // saved third.
    EXPECT_EQ(names, (QStringList{QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3")}));
    ASSERT_EQ(other.size(), 4);
    EXPECT_EQ(other[3].SourceName, QStringLiteral("Сервер"));
    EXPECT_EQ(other[3].WireTypeName, QStringLiteral("Логин"));
    EXPECT_EQ(other[3].Entry.WireType, QStringLiteral("L"));
    // A class that does not exist gives an empty list, not an error.
    EXPECT_TRUE(TIgnoredWireRoutines::Rows(db.get(), QStringLiteral("Z"), QDate(2026, 1, 1), QDate(2026, 12, 31)).isEmpty());
}

} // namespace
