#pragma once
// Totals of a grid: count, sum, minimum, maximum and average of a field for every group row and
// for the whole grid.
//
// An accumulator keeps, per total, the running sum and the number of non-null values, so that a
// parent group merges its sub-groups exactly (an average is the sum over all records, not an
// average of averages) and integer and money sums stay exact. Minimum and maximum start from the
// first value seen. Null cells take no part.

#include "ui/field_list_items.h"

#include "base/phisical_fields.h"
#include "containers/container_types.h"

#include <deque>

enum TAggrFunction : quint8 { afCnt, afSum, afMin, afMax, afAvg };
extern const char16_t *const AggrFuncSymbols[5];
extern const char16_t *const AggrFuncCaptions[5];

struct TAggrSlot
{
    double Sum = 0, Min = 0, Max = 0;
    qint64 ExactSum = 0; // integers and money: raw units
    qint64 ExactMin = 0, ExactMax = 0;
    qint64 Values = 0; // non-null values
};

// One accumulator: the records it counts and one slot per total.
struct TAggrRec
{
    qint64 Count = 0;
    std::vector<TAggrSlot> Slots;
};

class TAggrList;

class TAggrItem : public TFieldListItem
{
public:
    static std::unique_ptr<TFieldListItem> Create() { return std::make_unique<TAggrItem>(); }
    std::unique_ptr<TFieldListItem> NewInstance() const override { return Create(); }

    TAggrFunction AggrFunc() const { return FAggrFunc; }
    void SetAggrFunc(TAggrFunction Value);
    int Index() const { return FIndex; }

    QString AsString() const override;
    void SetAsString(const QString &Value) override;
    bool Init(TbuFieldList *AFields) override;

    bool NeedAggrValueInRec() const;
    // Integers and money are summed exactly.
    bool IsExact() const;
    void AggrEvl(TAggrSlot &Slot, TbuRecord ARecord) const;
    static void Merge(TAggrSlot &Slot, const TAggrSlot &Sub);
    static void AddExact(TAggrSlot &Slot, qint64 Value);
    static void AddFloat(TAggrSlot &Slot, double Value);
    // The total in an accumulator; false when it has none (no field, no values, a type without totals).
    bool GetValue3(const TAggrRec &Rec, double &AValue) const;
    // Integer and money totals exactly (money in raw ten-thousandths); false as GetValue3.
    bool GetExact(const TAggrRec &Rec, qint64 &AValue) const;
    bool GetDisplayText(const TAggrRec &Rec, TbuRecord TmpRec, QString &Text) const;

private:
    friend class TAggrList;
    TAggrFunction FAggrFunc = afSum;
    QString FFormat;
    int FIndex = 0;
};

class TAggrList : public TFieldListItemsList
{
public:
    TAggrList() : TFieldListItemsList(&TAggrItem::Create) {}
    ~TAggrList() override;
    TAggrItem *AddItem() { return static_cast<TAggrItem *>(TFieldListItemsList::AddItem()); }
    TAggrItem *AddPrivate(TFieldListItemClass C = nullptr)
    {
        return static_cast<TAggrItem *>(TFieldListItemsList::AddPrivate(C));
    }
    TAggrItem *Items(int Index) const { return static_cast<TAggrItem *>(TFieldListItemsList::Items(Index)); }

    void Init(TbuFieldList *AFields) override;
    using TFieldListItemsList::Init;
    void Reset();

    TAggrRec *CreateRec();
    void DestroyRec(TAggrRec *Rec);
    void AggrBeg(TAggrRec &Rec);
    void AggrEvl(TAggrRec &Rec, TbuRecord ARecord);
    void AggrEvl2(TAggrRec &Rec, const TAggrRec &AggrRec);
    void AggrEnd(TAggrRec &) {}

    TAggrItem *AggrItemByField(const TbuField *AField) const;
    bool IsAggrField(const TbuField *AField) const { return AggrItemByField(AField) != nullptr; }
    bool GetValue(const TAggrRec &Rec, const TbuField *AField, double &Value) const;
    bool GetDisplayText(const TAggrRec &Rec, const TbuField *AField, QString &Text);
    // The totals that need a slot, in slot order.
    const std::vector<TAggrItem *> &Slotted() const { return FSlotted; }

private:
    TbuRecord GetTmpRec();
    void ReleaseTmpRec();
    TbuFieldList *FFields = nullptr;
    std::deque<std::unique_ptr<TAggrRec>> FRecList;
    TbuRecord FTmpRec = nullptr;
    std::vector<TAggrItem *> FSlotted;
};
