#pragma once
// One aggregation for every scalar cell type (private to the cell handlers).
//
// Sum and average fold the non-null source values into an accumulator; min and max compare on
// the result cell itself; with no non-null value min, max and average are null and the sum is 0.
// A policy names the cell class (Cell), its value (Value) and accumulator (Acc) types and says
// how values add (Add: false on overflow), compare, and become the sum and the average.

#include "base/cell_text_p.h"
#include "base/phisical_fields.h"

namespace cells_detail {

template <class Acc>
struct TAggrWork
{
    qint32 NonNull = 0;
    qint32 Overflow = 0;
    Acc Sum{};
};

template <class Policy>
struct TAggregation
{
    using Cell = typename Policy::Cell;
    using Value = typename Policy::Value;
    using Work = TAggrWork<typename Policy::Acc>;
    static_assert(sizeof(Work) <= sizeof(TAggrData::Dummy));

    static bool Begin(const Cell &C, void *PValue, TAggrData &D)
    {
        C.SetAsIs(PValue, Value{});
        Store(D.Dummy, Work());
        return true;
    }

    static void Eval(const Cell &C, void *PValue, const void *PValueSou, TAggrData &D)
    {
        if (C.IsNull(PValueSou))
            return;
        Work w = Load<Work>(D.Dummy);
        const Value v = C.GetAsIs(PValueSou);
        switch (D.Func) {
        case agfSum:
        case agfAvg:
            if (!Policy::Add(w.Sum, v))
                w.Overflow = 1;
            break;
        case agfMin:
            if (w.NonNull == 0 || Policy::Compare(v, C.GetAsIs(PValue)) < 0)
                C.SetAsIs(PValue, v);
            break;
        case agfMax:
            if (w.NonNull == 0 || Policy::Compare(v, C.GetAsIs(PValue)) > 0)
                C.SetAsIs(PValue, v);
            break;
        case agfCustom:
            return;
        }
        ++w.NonNull;
        Store(D.Dummy, w);
    }

    static bool End(const Cell &C, void *PValue, TAggrData &D)
    {
        const Work w = Load<Work>(D.Dummy);
        if ((D.Func == agfSum || D.Func == agfAvg) && w.Overflow)
            C.RangeErrorOnSet(Policy::OverflowMethod, QStringLiteral("(sum)"));
        switch (D.Func) {
        case agfSum:
            Policy::SetSum(C, PValue, w.Sum);
            break;
        case agfAvg:
            if (w.NonNull == 0)
                C.SetNull(PValue);
            else
                Policy::SetAverage(C, PValue, w.Sum, w.NonNull);
            break;
        case agfMin:
        case agfMax:
            if (w.NonNull == 0)
                C.SetNull(PValue);
            break;
        case agfCustom:
            break;
        }
        return true;
    }
};

// Values that compare with < and >.
template <class V>
inline int CompareOrdered(V a, V b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Floating values: the cells' own order (NaN and all).
struct TFloatAggrBase
{
    using Value = double;
    using Acc = double;
    static constexpr TPhisicalField::TGetSetMethod OverflowMethod = TPhisicalField::TGetSetMethod::AsFloat;
    static bool Add(double &Sum, double v)
    {
        Sum += v;
        return true;
    }
    static int Compare(double a, double b) { return CompareDoubleValues(a, b); }
    template <class C>
    static void SetSum(const C &Cell, void *PValue, double Sum)
    {
        Cell.SetAsIs(PValue, Sum);
    }
    template <class C>
    static void SetAverage(const C &Cell, void *PValue, double Sum, qint32 N)
    {
        Cell.SetAsIs(PValue, Sum / N);
    }
};

} // namespace cells_detail
