/*
 * Converts volume and duration limits between the number a user sees and the base-unit number a
 * record holds, and carries them between the two through the slots' functions. Shown and Stored
 * are the pure conversions, inverse to each other for limits of zero and up; Set and Get apply
 * them to the slots. The unit must be restored before Set, because Set divides by whatever unit
 * the slot reports at that moment.
 */
#include "tariffs/data/units_updater.h"

#include <cmath>

namespace {

// Factor to the power of the unit index: unit 2 of a duration gives 60^2 = 3600. An index outside
// 1 to 3, such as the -1 of a combo box with nothing chosen, counts as the base unit.
double Scale(int AUnit, TUpdUnitsType AType)
{
    return AUnit >= 1 && AUnit <= 3 ? std::pow(TBvxUnitsUpdater::Factor(AType), AUnit) : 1;
}

} // namespace

QVariant TBvxUnitsUpdater::Shown(const QVariant &AValue, const QVariant &ANullFlag, int AUnit, TUpdUnitsType AType)
{
    // A null value and a flag of -1 both become -1, so the one test below also empties the edit
    // for a negative stored number.
    double x = AValue.isNull() || (ANullFlag.isValid() && !ANullFlag.isNull() && ANullFlag.toInt() == -1)
                   ? -1
                   : AValue.toDouble();
    if (x < 0)
        return QVariant();
    return x / Scale(AUnit, AType);
}

QVariant TBvxUnitsUpdater::Stored(const QVariant &AShown, int AUnit, TUpdUnitsType AType)
{
    bool ok = false;
    const double x = AShown.isNull() ? -1 : AShown.toDouble(&ok);
    if (!AShown.isNull() && !ok)
        return QVariant();
    if (x < 0)
        return QVariant();
    return x * Scale(AUnit, AType);
}

void TBvxUnitsUpdater::Set(TUpdUnitsType AType)
{
    Each(AType, [this](TUpdUnitsType T) {
        Slot &s = (*this)[T];
        s.SetEdit(Shown(s.GetValue(), s.GetNullFlag ? s.GetNullFlag() : QVariant(), s.GetUnit(), T));
    });
}

void TBvxUnitsUpdater::Get(TUpdUnitsType AType)
{
    Each(AType, [this](TUpdUnitsType T) {
        Slot &s = (*this)[T];
        const QVariant v = Stored(s.GetEdit(), s.GetUnit(), T);
        s.SetValue(v);
        // A flag left at -1 would make Shown hide the value just stored.
        if (!v.isNull() && s.SetNullFlag)
            s.SetNullFlag(0);
    });
}

void TBvxUnitsUpdater::UnitsRestore(TUpdUnitsType AType)
{
    Each(AType, [this](TUpdUnitsType T) {
        Slot &s = (*this)[T];
        const QVariant v = s.ReadSetting ? s.ReadSetting() : QVariant();
        s.SetUnit(v.isValid() && !v.isNull() ? v.toInt() : 0);
    });
}

void TBvxUnitsUpdater::UnitsSave(TUpdUnitsType AType)
{
    Each(AType, [this](TUpdUnitsType T) {
        Slot &s = (*this)[T];
        if (s.WriteSetting)
            s.WriteSetting(s.GetUnit());
    });
}

void TBvxUnitsUpdater::UpdateOrigRecord(TUpdUnitsType AType)
{
    Each(AType, [this](TUpdUnitsType T) {
        Slot &s = (*this)[T];
        // A null flag converts to 0, so it leaves the value alone.
        if (s.GetNullFlag && s.GetNullFlag().toInt() == -1)
            s.SetValue(QVariant());
    });
}
