// The units updater: limits stored in base units, shown in the unit chosen, empty as null.
#include <gtest/gtest.h>

#include "tariffs/data/units_updater.h"

namespace {

// Plain variables take the place of the form's controls, the database record and the saved
// setting. The variants begin invalid, so the edit, value, flag and setting count as null until a
// test sets them.
struct Record {
    QVariant Edit, Value, NullFlag, Setting;
    int Unit = 0;
};

// Returns an updater with one slot wired to R. The closures hold R by reference, so R must outlive
// the updater and its copies; returning u by value still leaves it reading and writing the same R.
TBvxUnitsUpdater Over(Record &R, TUpdUnitsType T)
{
    TBvxUnitsUpdater u;
    // A reference is needed here: the closures must land in the updater's own slot, not in a copy.
    TBvxUnitsUpdater::Slot &s = u[T];
    s.GetEdit = [&R] { return R.Edit; };
    s.SetEdit = [&R](const QVariant &V) { R.Edit = V; };
    s.GetUnit = [&R] { return R.Unit; };
    s.SetUnit = [&R](int U) { R.Unit = U; };
    s.GetValue = [&R] { return R.Value; };
    s.SetValue = [&R](const QVariant &V) { R.Value = V; };
    s.GetNullFlag = [&R] { return R.NullFlag; };
    s.SetNullFlag = [&R](const QVariant &V) { R.NullFlag = V; };
    s.ReadSetting = [&R] { return R.Setting; };
    s.WriteSetting = [&R](int U) { R.Setting = U; };
    return u;
}

} // namespace

TEST(UnitsUpdater, ConversionsOfTheLimits)
{
    // Units count powers of the factor: 2097152 / 1024^2 = 2, 5400 / 60 = 90 and 5400 / 60^2 =
    // 1.5. The last two rows reach an empty edit by the two separate ways, the flag and the value
    // itself.
    struct Case {
        const char *what;
        TUpdUnitsType type;
        QVariant value, flag;
        int unit;
        QVariant shown;
    } shown[] = {
        {"2097152 b/s in Mbit/s", uutValue, 2097152.0, 2097152, 2, 2.0},
        {"5400 s in minutes", uutDuration, 5400.0, 5400, 1, 90.0},
        {"5400 s in hours", uutDuration, 5400.0, 5400, 2, 1.5},
        {"a null flag of -1 empties the edit", uutValue, 100.0, -1, 0, QVariant()},
        {"a null value", uutValue, QVariant(), QVariant(), 1, QVariant()},
    };
    for (const Case &c : shown)
        EXPECT_EQ(TBvxUnitsUpdater::Shown(c.value, c.flag, c.unit, c.type), c.shown) << c.what;
    // 1.5 * 1024 = 1536; going back multiplies by the factor that Shown divides by.
    EXPECT_EQ(TBvxUnitsUpdater::Stored(1.5, 1, uutValue), QVariant(1536.0));
    EXPECT_TRUE(TBvxUnitsUpdater::Stored(QVariant(), 1, uutValue).isNull());
    EXPECT_TRUE(TBvxUnitsUpdater::Stored(-3.0, 0, uutValue).isNull()) << "a negative number is no limit";
}

TEST(UnitsUpdater, EditorRoundTripKeepsTheNullFlagOfAnEmptyEditAndTheUnit)
{
    Record r;
    r.Value = 7200.0;
    r.NullFlag = 7200;
    TBvxUnitsUpdater u = Over(r, uutDuration);
    // The value slot was not filled, so this also checks that uutBoth passes over it; calling its
    // empty SetUnit would throw.
    u.UnitsRestore(uutBoth);
    EXPECT_EQ(r.Unit, 0) << "no stored setting: the base unit";
    r.Setting = 2;
    u.UnitsRestore(uutDuration);
    u.Set(uutDuration);
    EXPECT_EQ(r.Edit, QVariant(2.0));
    r.Unit = 1; // the unit changes: the record's value in the new unit
    u.Set(uutDuration);
    EXPECT_EQ(r.Edit, QVariant(120.0));
    // From here the edit is empty: Get must null the value yet not touch the flag.
    r.Edit = QVariant();
    u.Get(uutDuration);
    EXPECT_TRUE(r.Value.isNull());
    EXPECT_EQ(r.NullFlag, QVariant(7200)) << "kept until the record is read again";
    u.UnitsSave(uutDuration);
    EXPECT_EQ(r.Setting, QVariant(1));
    r.Value = 5.0;
    r.NullFlag = -1;
    u.UpdateOrigRecord(uutDuration);
    EXPECT_TRUE(r.Value.isNull());
}
