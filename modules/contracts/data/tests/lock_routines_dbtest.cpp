// The lock routines over the test database: one lock row written and read back for services and
// resources, the group run with its refusals, and the history's period filter.
#include "contracts/data/lock_routines.h"

#include "contracts_data_fixture.h"

#include <QDateTime>

namespace {

using namespace contracts_test;

// Writes, moves, lists and deletes locks through TLockRoutines against a test database, then
// checks both the returned rows and the tables themselves. Services and resources keep their locks
// in separate tables, picked by ltServices or ltWires in some calls and by 's' or 'w' in others. A
// lock is addressed by its object and its begin. The tests count rows per id, so each needs to
// start without locks on the ids it uses. The dates below rise in order, and most periods are
// built from them.
const QDateTime kMar1(QDate(2026, 3, 1), QTime(0, 0));
const QDateTime kMar10(QDate(2026, 3, 10), QTime(0, 0));
const QDateTime kApr1(QDate(2026, 4, 1), QTime(0, 0));

class LockRoutines : public ContractsData
{
};

TEST_F(LockRoutines, OneLockRowIsWrittenReadBackAndMovedForServicesAndResources)
{
    // Both targets use the same id on purpose: the locks go to different tables, so the second
    // pass must not collide with the first.
    const struct
    {
        TLockTarget Target;
        qint64 Id;
    } cases[] = {{ltServices, 9201}, {ltWires, 9201}};
    for (const auto &c : cases) {
        // Both passes run the same lines, so the trace tells which target a failure belongs to.
        SCOPED_TRACE(int(c.Target));
        const TLockRoutines r(db.get());
        TLockValues v;
        v.BeginDt = kMar1;
        v.LockType = u"default"_qs;
        v.IsCharge = true;
        // An invalid old begin asks for a new row; a valid one, as in the second save, names the
        // row to change.
        r.SaveLock(c.Target, c.Id, QDateTime(), v);
        TLockRow row;
        ASSERT_TRUE(r.LockRow(c.Target, c.Id, kMar1, row));
        EXPECT_EQ(row.BeginDt, kMar1);
        EXPECT_FALSE(row.EndDt.isValid()) << "an empty end is an open lock";
        EXPECT_TRUE(row.Remark.isEmpty());
        EXPECT_EQ(row.LockType, u"default"_qs);
        // Only a resource keeps the charge choice; a service reads 0.
        EXPECT_EQ(row.IsCharge, c.Target == ltWires);

        // The edit names the row by its old begin and may move the begin itself.
        v.BeginDt = kMar10;
        v.EndDt = kApr1;
        v.Remark = u"ремонт"_qs;
        v.IsCharge = false;
        r.SaveLock(c.Target, c.Id, kMar1, v);
        // Finding nothing under the old begin shows that the row was moved and not copied.
        EXPECT_FALSE(r.LockRow(c.Target, c.Id, kMar1, row));
        ASSERT_TRUE(r.LockRow(c.Target, c.Id, kMar10, row));
        EXPECT_EQ(row.EndDt, kApr1);
        EXPECT_EQ(row.Remark, u"ремонт"_qs);
        EXPECT_FALSE(row.IsCharge);
    }
    // Only the service pass wrote to this table, so one insert and one edit must leave exactly one
    // row, with its change mark set.
    EXPECT_EQ(Value(u"select count(*) from locked_services where service_id = 9201 and changed is not null"_qs), u"1"_qs);
}

// Service 9202 is locked first, from 1 March with no end, so a run from 10 March with no end must
// overlap it. The refusal comes back as an id with a message, and service 9201 is locked all the
// same.
TEST_F(LockRoutines, TheGroupRunLocksEachIdOnceAndReportsTheRefusedOnes)
{
    const TLockRoutines r(db.get());
    TLockValues held;
    held.BeginDt = kMar1;
    held.LockType = u"default"_qs;
    r.SaveLock(ltServices, 9202, QDateTime(), held);
    // 9201 twice: the temporary table takes it once; 9202 is already locked over the period.
    const auto refused = r.Run(ltServices, laCreate, {9201, 9202, 9201}, kMar10, QDateTime(), u"массово"_qs,
                               QVariant(QMetaType(QMetaType::QString)), u"default"_qs);
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0].first, 9202);
    EXPECT_EQ(refused[0].second, u"Период пересекается с другой блокировкой услуги"_qs);
    // Count and remark are read as one text: 1 shows that the repeated id made a single row, and
    // the remark shows that the run's own text was stored.
    EXPECT_EQ(Value(u"select count(*) || ' ' || max(remark) from locked_services where service_id = 9201"_qs),
              u"1 массово"_qs);

    // A second run starts from an empty temporary table: nothing of the first is refused again.
    EXPECT_TRUE(r.Run(ltServices, laDelete, {9201}, QDateTime(), QDateTime(), QString(),
                      QVariant(QMetaType(QMetaType::QString)), u"default"_qs)
                    .isEmpty());
    EXPECT_EQ(Value(u"select count(*) from locked_services where service_id = 9201"_qs), u"0"_qs);
}

TEST_F(LockRoutines, TheHistoryTakesTheLocksThatTouchThePeriodAndDeletesOneRow)
{
    const TLockRoutines r(db.get());
    // Each call adds a new service lock, since the old begin passed on is invalid.
    auto lock = [&](qint64 Id, const QDateTime &B, const QDateTime &E) {
        TLockValues v;
        v.BeginDt = B;
        v.EndDt = E;
        v.LockType = u"default"_qs;
        r.SaveLock(ltServices, Id, QDateTime(), v);
    };
    lock(9201, QDateTime(QDate(2026, 1, 5), QTime(0, 0)), QDateTime(QDate(2026, 1, 20), QTime(0, 0))); // before
    lock(9201, kMar1, kMar10);                                                                       // inside
    lock(9202, kApr1, QDateTime());                                                                  // open end
    lock(9203, kMar1, QDateTime());                                                                  // not asked for

    const QDateTime from(QDate(2026, 2, 1), QTime(0, 0)), to(QDate(2026, 12, 31), QTime(23, 59, 59));
    // The ids are asked for in reverse, so the expected order shows that the result does not
    // follow the request. Of the four locks two remain: the one ending 20 January is over before 1
    // February, and 9203 is not in the list.
    QList<TLockHistoryRow> rows = r.History('s', {9202, 9201}, from, to);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].EntityId, 9201);
    EXPECT_EQ(rows[0].BeginDt, kMar1);
    EXPECT_EQ(rows[0].Name, u"Абонентская плата"_qs);
    EXPECT_EQ(rows[0].LockTypeName, u"Блокировка"_qs);
    EXPECT_EQ(rows[1].EntityId, 9202);
    // The open end is returned as an invalid date and not cut to the end of the period asked for.
    EXPECT_FALSE(rows[1].EndDt.isValid());

    // An open end reaches any later period; a period before every lock finds none.
    EXPECT_EQ(r.History('s', {9202}, QDateTime(QDate(2030, 1, 1), QTime(0, 0)), to.addYears(10)).size(), 1);
    EXPECT_TRUE(r.History('s', {9201, 9202}, QDateTime(QDate(2025, 1, 1), QTime(0, 0)),
                          QDateTime(QDate(2025, 12, 31), QTime(0, 0)))
                    .isEmpty());

    // Service 9201 has two locks, from 5 January and from 1 March; deleting by the March begin
    // must leave the January one, hence the count of 1.
    r.DeleteLock('s', 9201, kMar1);
    EXPECT_EQ(Value(u"select count(*) from locked_services where service_id = 9201"_qs), u"1"_qs)
        << "only the row of that begin goes";
}

// The same id is locked both as a resource and as a service. The history for 'w' must show only
// the resource, recognised by its name, and deleting with 'w' must leave the service's lock in
// place.
TEST_F(LockRoutines, ResourcesHaveTheirOwnHistory)
{
    const TLockRoutines r(db.get());
    TLockValues v;
    v.BeginDt = kMar1;
    v.LockType = u"default"_qs;
    r.SaveLock(ltWires, 9202, QDateTime(), v);
    r.SaveLock(ltServices, 9202, QDateTime(), v);
    const QList<TLockHistoryRow> rows =
        r.History('w', {9202}, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Name, u"4950202"_qs);
    r.DeleteLock('w', 9202, kMar1);
    EXPECT_EQ(Value(u"select count(*) from locked_client_wires where wire_id = 9202"_qs), u"0"_qs);
    EXPECT_EQ(Value(u"select count(*) from locked_services where service_id = 9202"_qs), u"1"_qs);
}

TEST_F(LockRoutines, LockTypesComeWithTheirObjectKind)
{
    // The conflict clause lets the test run again on a database that already holds these two
    // codes.
    Sql("insert into lock_types (code, name, is_auto, object_type) values ('t_auto', 'Авто', 1, 'S'),"
        " ('t_wire', 'Ресурсная', 0, 'W') on conflict do nothing");
    const QList<TLockTypeRow> types = TLockRoutines(db.get()).LockTypes();
    QStringList names;
    for (const TLockTypeRow &t : types) {
        names << t.Name;
        // The stored object letter comes back as a number: S as 1 and W as 2, while the default
        // type is expected to give 0.
        if (t.Code == u"t_auto") {
            EXPECT_TRUE(t.IsAuto && t.ObjectType == 1);
        }
        if (t.Code == u"t_wire") {
            EXPECT_TRUE(!t.IsAuto && t.ObjectType == 2);
        }
        if (t.Code == u"default") {
            EXPECT_EQ(t.ObjectType, 0);
        }
    }
    // The checks in the loop run only for codes that were returned, so this line is what proves
    // that both inserted types are in the list.
    EXPECT_TRUE(names.contains(u"Авто"_qs) && names.contains(u"Ресурсная"_qs));
}

} // namespace
