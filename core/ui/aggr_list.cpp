/*
 * Accumulates grid totals and turns them into numbers and text. TAggrList::AggrBeg must come first
 * for an accumulator: it collects the totals that need a slot, numbers them and sizes the slots.
 * AggrEvl then adds one record at a time, and AggrEvl2 folds a sub-group's accumulator into its
 * parent by slot position, so both must have been begun with the same set of totals. Reading goes
 * through the item, which finds its slot by FIndex.
 */
#include "ui/aggr_list.h"

#include "base/cell_text_p.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"

#include <cmath>

// Indexed by TAggrFunction, as are the captions below, so the order must follow the enum.
const char16_t *const AggrFuncSymbols[5] = {u"cnt", u"∑", u"min", u"max", u"avg"};
const char16_t *const AggrFuncCaptions[5] = {u"количество", u"сумма", u"минимум", u"максимум", u"среднее"};

using namespace cells_detail;

namespace {

// Dates and times count as numeric because they are accumulated as doubles; a field of another
// type leaves its slot without values and so has no total.
bool NumericType(TbuDataType T)
{
    switch (T) {
    case ftuCurrency: case ftuInteger: case ftuDate: case ftuTime: case ftuFloat: case ftuDateTime: case ftuInt64:
        return true;
    default:
        return false;
    }
}

bool DateType(TbuDataType T) { return T == ftuDate || T == ftuTime || T == ftuDateTime; }

// Exact quotient rounded half away from zero.
qint64 RoundedDiv(qint64 A, qint64 B)
{
    const qint64 Q = A / B, R = A % B;
    if (2 * (R < 0 ? -R : R) >= B)
        return Q + (A < 0 ? -1 : 1);
    return Q;
}

} // namespace

// ---- total

void TAggrItem::SetAggrFunc(TAggrFunction Value)
{
    if (FAggrFunc == Value)
        return;
    FAggrFunc = Value;
    Change(FLFlags(cfText));
}

// The function is stored by its enum number, so renumbering TAggrFunction would change the meaning
// of saved strings. The inherited text is substituted last, so a percent sign in it is left alone.
QString TAggrItem::AsString() const
{
    return QStringLiteral("%1 %2").arg(int(FAggrFunc)).arg(TFieldListItem::AsString());
}

void TAggrItem::SetAsString(const QString &Value)
{
    // An empty string only disables the total; its function and field stay as they were.
    if (Value.isEmpty()) {
        SetEnabled(false);
        return;
    }
    int Number = 0;
    QString Rest;
    SplitFirst(Value, Number, Rest);
    BeginUpdate();
    // A number outside the enum, say 7, falls back to the sum.
    SetAggrFunc(Number >= afCnt && Number <= afAvg ? TAggrFunction(Number) : afSum);
    TFieldListItem::SetAsString(Rest);
    EndUpdate();
}

bool TAggrItem::Init(TbuFieldList *AFields)
{
    // The inherited Init runs first because the field it leaves in FField supplies the format. A
    // total without a field is disabled only when a field list was given, so Init with null keeps
    // the enabled state.
    const bool Result = TFieldListItem::Init(AFields);
    if (FField)
        FFormat = FField->Format();
    else if (AFields)
        SetEnabledDirect(false);
    return Result;
}

// A count is read from the accumulator's own record counter, so it takes no slot.
bool TAggrItem::NeedAggrValueInRec() const { return FEnabled && FField && FAggrFunc != afCnt; }

bool TAggrItem::IsExact() const
{
    return FField && (FField->DataType() == ftuCurrency || FField->DataType() == ftuInteger ||
                      FField->DataType() == ftuInt64);
}

// Adds one record to a single slot; money goes in as its raw integer, so no rounding enters the
// sum.
void TAggrItem::AggrEvl(TAggrSlot &Slot, TbuRecord ARecord) const
{
    if (!FField || !NumericType(FField->DataType()))
        return;
    const TPhisicalFieldClass Ph = FField->Phisical();
    const void *P = FField->GetPValue(ARecord);
    if (Ph->IsNull(P))
        return;
    if (IsExact())
        AddExact(Slot, FField->DataType() == ftuCurrency ? Ph->GetAsCurrency(P).Value : Ph->GetAsInt64(P));
    else
        AddFloat(Slot, Ph->GetAsFloat(P));
}

void TAggrItem::AddExact(TAggrSlot &Slot, qint64 Value)
{
    // Values is still 0 for the first value, which therefore replaces the zero-initialised bounds.
    // Without that test, 5 and 8 would give a minimum of 0. The counter must be raised after both
    // comparisons.
    if (Slot.Values == 0 || Value < Slot.ExactMin)
        Slot.ExactMin = Value;
    if (Slot.Values == 0 || Value > Slot.ExactMax)
        Slot.ExactMax = Value;
    Slot.ExactSum += Value;
    ++Slot.Values;
}

void TAggrItem::AddFloat(TAggrSlot &Slot, double Value)
{
    if (Slot.Values == 0 || Value < Slot.Min)
        Slot.Min = Value;
    if (Slot.Values == 0 || Value > Slot.Max)
        Slot.Max = Value;
    Slot.Sum += Value;
    ++Slot.Values;
}

void TAggrItem::Merge(TAggrSlot &Slot, const TAggrSlot &Sub)
{
    // An empty side holds zero bounds that are not real values, so it is skipped or overwritten
    // instead of compared.
    if (Sub.Values == 0)
        return;
    if (Slot.Values == 0) {
        Slot = Sub;
        return;
    }
    // Both the exact and the floating members are merged, so no field type is needed here; the set
    // a total doesn't use stays zero.
    Slot.Sum += Sub.Sum;
    Slot.Min = std::min(Slot.Min, Sub.Min);
    Slot.Max = std::max(Slot.Max, Sub.Max);
    Slot.ExactSum += Sub.ExactSum;
    Slot.ExactMin = std::min(Slot.ExactMin, Sub.ExactMin);
    Slot.ExactMax = std::max(Slot.ExactMax, Sub.ExactMax);
    Slot.Values += Sub.Values;
}

bool TAggrItem::GetExact(const TAggrRec &Rec, qint64 &AValue) const
{
    if (!FField)
        return false;
    if (FAggrFunc == afCnt) {
        AValue = Rec.Count;
        return true;
    }
    // FIndex is one-based and 0 until AggrBeg assigns it; the size check guards against an
    // accumulator with fewer slots.
    if (!IsExact() || FIndex <= 0 || size_t(FIndex) > Rec.Slots.size())
        return false;
    const TAggrSlot &S = Rec.Slots[size_t(FIndex - 1)];
    if (S.Values == 0)
        return false;
    switch (FAggrFunc) {
    case afSum: AValue = S.ExactSum; break;
    case afMin: AValue = S.ExactMin; break;
    case afMax: AValue = S.ExactMax; break;
    // The average is rounded to a whole raw unit: a sum of 7 over 2 values gives 4 here, but 3.5
    // from GetValue3.
    case afAvg: AValue = RoundedDiv(S.ExactSum, S.Values); break;
    default: return false;
    }
    return true;
}

bool TAggrItem::GetValue3(const TAggrRec &Rec, double &AValue) const
{
    if (!FField)
        return false;
    if (FAggrFunc == afCnt) {
        AValue = double(Rec.Count);
        return true;
    }
    if (!NumericType(FField->DataType()) || FIndex <= 0 || size_t(FIndex) > Rec.Slots.size())
        return false;
    const TAggrSlot &S = Rec.Slots[size_t(FIndex - 1)];
    if (S.Values == 0)
        return false;
    if (IsExact()) {
        if (FAggrFunc == afAvg) {
            // Divides in floating point to keep the fraction that GetExact rounds off.
            AValue = double(S.ExactSum) / double(S.Values);
        } else {
            qint64 V = 0;
            GetExact(Rec, V);
            AValue = double(V);
        }
        // Raw money becomes currency units only after the function is applied: a raw sum of 50000
        // over 2 values averages 25000, which is 2.5.
        if (FField->DataType() == ftuCurrency)
            AValue /= double(Currency::Scale);
        return true;
    }
    switch (FAggrFunc) {
    case afSum: AValue = S.Sum; break;
    case afMin: AValue = S.Min; break;
    case afMax: AValue = S.Max; break;
    case afAvg: AValue = S.Sum / double(S.Values); break;
    default: return false;
    }
    return true;
}

bool TAggrItem::GetDisplayText(const TAggrRec &Rec, TbuRecord TmpRec, QString &Text) const
{
    double V = 0;
    if (!GetValue3(Rec, V))
        return false;
    // A count is a plain number whatever the field's type, so it bypasses the field's formatting.
    if (FAggrFunc == afCnt) {
        Text = QString::number(Rec.Count);
        return true;
    }
    const TbuDataType T = FField->DataType();
    // A data field shows its total through its own display formatting.
    const bool IntAvg = (T == ftuInteger || T == ftuInt64) && FAggrFunc == afAvg;
    // The total is written into the scratch record and read back as display text. An integer
    // average is kept out, since an integer cell can't hold 3.5. Exact values are preferred to V
    // because a double loses units in very large integers.
    if (TmpRec && FField->FieldKind() == fkData && !IntAvg) {
        qint64 X = 0;
        if (T == ftuCurrency && GetExact(Rec, X))
            FField->SetAsCurrency(TmpRec, Currency::FromRaw(X));
        else if ((T == ftuInteger || T == ftuInt64) && GetExact(Rec, X))
            FField->SetAsInt64(TmpRec, X);
        else
            FField->SetAsFloat(TmpRec, V);
        Text = FField->AsDisplay(TmpRec);
        return true;
    }
    // The format is a picture handed to the checked formatter, never a printf format.
    switch (T) {
    // Reached when there is no scratch record or the field isn't a data field. Without a format
    // the exact raw value is printed; with one the picture works on the double.
    case ftuCurrency: {
        qint64 X = 0;
        if (FFormat.isEmpty() && GetExact(Rec, X))
            Text = CurrToStr(X);
        else
            Text = FFormat.isEmpty() ? FloatToStr(V) : FormatFloatPicture(FFormat, V);
        break;
    }
    case ftuFloat:
        Text = FFormat.isEmpty() ? FloatToStr(V) : FormatFloatPicture(FFormat, V);
        break;
    case ftuInteger:
    case ftuInt64:
        if (FAggrFunc == afAvg)
            Text = FFormat.isEmpty() ? FloatToStr(V) : FormatFloatPicture(FFormat, V);
        else
            Text = FormatFloatPicture(FFormat == QLatin1String("#") ? QStringLiteral("#,##0") : QStringLiteral("0"), V);
        break;
    default:
        if (DateType(T))
            Text = FFormat.isEmpty() ? DefaultDateTimeText(V, T == ftuDate, T == ftuTime) : FormatDateTimePicture(FFormat, V);
        else
            Text = FormatFloatPicture(QStringLiteral("0"), V);
    }
    return true;
}

// ---- list

TAggrList::~TAggrList() { FRecList.clear(); }

TAggrRec *TAggrList::CreateRec()
{
    // The list owns the accumulator, and its address stays valid while others are added or
    // removed. It has no slots until AggrBeg.
    FRecList.push_back(std::make_unique<TAggrRec>());
    return FRecList.back().get();
}

void TAggrList::DestroyRec(TAggrRec *Rec)
{
    // A pointer that isn't in the list is ignored.
    for (auto It = FRecList.begin(); It != FRecList.end(); ++It)
        if (It->get() == Rec) {
            FRecList.erase(It);
            return;
        }
}

void TAggrList::ReleaseTmpRec()
{
    // The record must go back to the container that made it, so this has to run before FFields
    // changes.
    if (FTmpRec && FFields && FFields->Container())
        FFields->Container()->DestroyRecord(FTmpRec);
    FTmpRec = nullptr;
}

TbuRecord TAggrList::GetTmpRec()
{
    // Created on first use and kept for later calls. The result stays null without fields or a
    // container, and GetDisplayText then formats the value itself.
    if (!FTmpRec && FFields && FFields->Count() > 0 && FFields->Container())
        FTmpRec = FFields->Container()->CreateRecord(rimNone);
    return FTmpRec;
}

void TAggrList::Reset()
{
    // Replaces the current totals with those declared on the fields; custom aggregates are
    // skipped. Invisible ones are added but disabled, and the list itself is switched on only if
    // at least one is visible.
    BeginUpdate();
    Clear();
    if (FFields)
        for (TbuField *F : *FFields) {
            TbuAggregateData *A = F->AggrData();
            if (!A || A->Func() == agfCustom)
                continue;
            TAggrItem *I = AddItem();
            I->FAggrFunc = A->Func() == agfSum ? afSum : A->Func() == agfMin ? afMin : A->Func() == agfMax ? afMax : afAvg;
            I->SetFieldName(F->Name());
            I->SetEnabled(A->Visible());
            if (A->Visible())
                SetEnabled(true);
        }
    EndUpdate();
}

void TAggrList::Init(TbuFieldList *AFields)
{
    // Released while FFields still names the old list.
    ReleaseTmpRec();
    // Defaults are taken only when the list is empty and the field list is a new one, so existing
    // totals are kept and totals that were cleared don't return on a repeated Init with the same
    // fields. OnChange is detached meanwhile, so seeding doesn't fire it.
    if (AFields && Count() == 0 && AFields != FFields) {
        FFields = AFields;
        const auto Saved = OnChange;
        OnChange = nullptr;
        Reset();
        OnChange = Saved;
    }
    FFields = AFields;
    TFieldListItemsList::Init(AFields);
    // These are raw pointers to items, so slots must be assigned again by AggrBeg before more
    // records are added.
    FSlotted.clear();
}

void TAggrList::AggrBeg(TAggrRec &Rec)
{
    // Slots are numbered with common totals first, then private ones. Enabling or disabling a
    // total shifts the numbering, so accumulators begun earlier no longer match.
    FSlotted.clear();
    if (CommonIsActive())
        for (int i = 0; i < Count(); ++i)
            if (Items(i)->NeedAggrValueInRec())
                FSlotted.push_back(Items(i));
    if (PrivateIsActive())
        for (int i = 0; i < PrivateCount(); ++i)
            if (auto *I = static_cast<TAggrItem *>(PrivateItems(i)); I->NeedAggrValueInRec())
                FSlotted.push_back(I);
    for (size_t k = 0; k < FSlotted.size(); ++k)
        FSlotted[k]->FIndex = int(k + 1);
    Rec.Count = 0;
    Rec.Slots.assign(FSlotted.size(), TAggrSlot());
}

void TAggrList::AggrEvl(TAggrRec &Rec, TbuRecord ARecord)
{
    // Records with null cells are counted too: for 10, null and 20 the count is 3, while the
    // average is 30/2 = 15.
    ++Rec.Count;
    // Several totals of one field read its cell once.
    const TbuField *LastField = nullptr;
    bool Null = true, Exact = false;
    qint64 X = 0;
    double D = 0;
    for (size_t k = 0; k < FSlotted.size() && k < Rec.Slots.size(); ++k) {
        const TAggrItem *I = FSlotted[k];
        TbuField *F = I->Field();
        if (!F || !NumericType(F->DataType()))
            continue;
        // The cached cell is reused only for neighbouring slots of the same field; if another
        // field comes between them, the cell is read again.
        if (F != LastField) {
            LastField = F;
            const TPhisicalFieldClass Ph = F->Phisical();
            const void *P = F->GetPValue(ARecord);
            Null = Ph->IsNull(P);
            Exact = I->IsExact();
            if (!Null) {
                if (Exact)
                    X = F->DataType() == ftuCurrency ? Ph->GetAsCurrency(P).Value : Ph->GetAsInt64(P);
                else
                    D = Ph->GetAsFloat(P);
            }
        }
        if (Null)
            continue;
        if (Exact)
            TAggrItem::AddExact(Rec.Slots[k], X);
        else
            TAggrItem::AddFloat(Rec.Slots[k], D);
    }
}

void TAggrList::AggrEvl2(TAggrRec &Rec, const TAggrRec &AggrRec)
{
    // A parent counts the records of its sub-groups, so its average is over all of them.
    Rec.Count += AggrRec.Count;
    // Slots are paired by position alone. Groups {10} and {20, 30} merge to a sum of 60 over 3
    // values, an average of 20.
    for (size_t k = 0; k < Rec.Slots.size() && k < AggrRec.Slots.size(); ++k)
        TAggrItem::Merge(Rec.Slots[k], AggrRec.Slots[k]);
}

TAggrItem *TAggrList::AggrItemByField(const TbuField *AField) const
{
    if (!AField)
        return nullptr;
    // The first enabled match wins, and common totals come before private ones, so a second total
    // on the same field isn't reachable through this lookup.
    if (CommonIsActive())
        for (int i = 0; i < Count(); ++i)
            if (Items(i)->Enabled() && Items(i)->Field() == AField)
                return Items(i);
    if (PrivateIsActive())
        for (int i = 0; i < PrivateCount(); ++i)
            if (PrivateItems(i)->Enabled() && PrivateItems(i)->Field() == AField)
                return static_cast<TAggrItem *>(PrivateItems(i));
    return nullptr;
}

bool TAggrList::GetValue(const TAggrRec &Rec, const TbuField *AField, double &Value) const
{
    const TAggrItem *I = AggrItemByField(AField);
    return I && I->GetValue3(Rec, Value);
}

bool TAggrList::GetDisplayText(const TAggrRec &Rec, const TbuField *AField, QString &Text)
{
    const TAggrItem *I = AggrItemByField(AField);
    // Not const, since GetTmpRec may create the scratch record here.
    return I && I->GetDisplayText(Rec, GetTmpRec(), Text);
}
