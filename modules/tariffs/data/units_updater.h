#pragma once
// The units updater: a volume or duration limit is stored in base units (bytes, bits per second,
// seconds) and shown in the unit the user picks (k steps of 1024 for values, of 60 for
// durations; k = 0 the base unit). An empty limit is null, or -1 in the null-flag field the
// database computes ("nvl(limit, -1)").

#include <QString>
#include <QVariant>

#include <functional>

enum TUpdUnitsType { uutValue, uutDuration, uutBoth };

class TBvxUnitsUpdater
{
public:
    // One slot: the edit's value (null when empty) and the unit index of its combo box, the
    // record's value and null flag, and where the unit index is kept.
    struct Slot {
        std::function<QVariant()> GetEdit;
        std::function<void(const QVariant &)> SetEdit;
        std::function<int()> GetUnit;
        std::function<void(int)> SetUnit;
        std::function<QVariant()> GetValue;
        std::function<void(const QVariant &)> SetValue;
        std::function<QVariant()> GetNullFlag;
        std::function<void(const QVariant &)> SetNullFlag;
        std::function<QVariant()> ReadSetting;
        std::function<void(int)> WriteSetting;
    };

    static double Factor(TUpdUnitsType AType) { return AType == uutDuration ? 60 : 1024; }
    // The shown number of a stored limit (null: empty edit).
    static QVariant Shown(const QVariant &AValue, const QVariant &ANullFlag, int AUnit, TUpdUnitsType AType);
    // The stored limit of a shown number (null: no limit).
    static QVariant Stored(const QVariant &AShown, int AUnit, TUpdUnitsType AType);

    Slot &operator[](TUpdUnitsType AType) { return FSlots[AType == uutDuration ? 1 : 0]; }
    // uaSet: record to edit; uaGet: edit to record (the null flag becomes 0 for a value, stays for
    // an empty one); restore and save of the unit; the original record read with an empty limit
    // compares equal to one saved with an empty limit.
    void Set(TUpdUnitsType AType);
    void Get(TUpdUnitsType AType);
    void UnitsRestore(TUpdUnitsType AType);
    void UnitsSave(TUpdUnitsType AType);
    void UpdateOrigRecord(TUpdUnitsType AType);

private:
    template <class F>
    void Each(TUpdUnitsType AType, F Do)
    {
        // A slot the form did not fill is left alone.
        for (TUpdUnitsType T : {uutValue, uutDuration})
            if ((AType == uutBoth || AType == T) && (*this)[T].GetUnit)
                Do(T);
    }
    Slot FSlots[2];
};
