#pragma once
// Sort and group levels of a grid: how two records compare at a level and over all levels, the
// group value of a record (plain, split at a separator, or a path through a self-referencing
// lookup tree) and the caption of a group row.

#include "base/obj_list.h"
#include "containers/container_types.h"
#include "treegrid/tree_nodes.h"
#include "ui/colors.h"
#include "ui/field_list_items.h"

#include <QVariant>

class TbuDataContainer;

using TOnSortItemCompare = std::function<void(TbuRecord R1, TbuRecord R2, int &Result)>;

class TFieldSortItem : public TFieldListItem
{
public:
    static std::unique_ptr<TFieldListItem> Create() { return std::make_unique<TFieldSortItem>(); }
    std::unique_ptr<TFieldListItem> NewInstance() const override { return Create(); }

    TSortDirection SortDirection() const { return FSortDirection; }
    void SetSortDirection(TSortDirection Value);
    void ToggleSortDirection();
    TbuField *SortByField() const { return FSortByField; }
    // True when the level compares typed cells, false when it compares display texts.
    bool TypedCompare() const { return FTyped; }

    QString AsString() const override;
    void SetAsString(const QString &Value) override;
    void Assign(const TFieldListItem &Source) override;
    bool Init(TbuFieldList *AFields) override;
    // The caller sets Result to 0 beforehand.
    virtual void Compare(TbuRecord R1, TbuRecord R2, int &Result);
    void CheckSortProcedure();

protected:
    TbuField *FSortByField = nullptr;
    TSortDirection FSortDirection = sdAscending;
    TOnSortItemCompare FOnSortItemCompare;
    bool FTyped = false;
};

class TSortList : public TFieldListItemsList
{
public:
    TSortList() : TFieldListItemsList(&TFieldSortItem::Create) {}
    TFieldSortItem *AddItem() { return static_cast<TFieldSortItem *>(TFieldListItemsList::AddItem()); }
    TFieldSortItem *AddPrivate(TFieldListItemClass C = nullptr)
    {
        return static_cast<TFieldSortItem *>(TFieldListItemsList::AddPrivate(C));
    }
    TFieldSortItem *Items(int Index) const { return static_cast<TFieldSortItem *>(TFieldListItemsList::Items(Index)); }
    // The active levels in the order they decide: private first, then common.
    std::vector<TFieldSortItem *> ActiveLevels() const;
    void Compare(TbuRecord R1, TbuRecord R2, int &Result);
    void SortByFields(const QString &FieldNames, TbuAutoSortMode SortMode);
    QString GetSortFields() const;
};

class TFieldGroupItem : public TFieldSortItem
{
public:
    struct TLookupData
    {
        bool Active = false;
        TbuField *IDKey = nullptr;
        TbuDataContainer *LkLCont = nullptr;
        TbuField *LkLKey = nullptr;
        TbuField *LkLPar = nullptr;
        TbuField *LkLRes = nullptr;
    };

    TFieldGroupItem() { FBkColor = clNone; }
    ~TFieldGroupItem() override;
    static std::unique_ptr<TFieldListItem> Create() { return std::make_unique<TFieldGroupItem>(); }
    std::unique_ptr<TFieldListItem> NewInstance() const override { return Create(); }

    TFieldGroupItem *Link() const { return FLink; }
    void SetLink(TFieldGroupItem *Value) { FLink = Value; }
    bool ShowCaption() const { return FShowCaption; }
    void SetShowCaption(bool Value);
    TColor BkColor() const { return FBkColor; }
    void SetBkColor(TColor Value) { FBkColor = Value; }
    QString ValueFieldName() const { return FValueFieldName; }
    void SetValueFieldName(const QString &Value) { FValueFieldName = Value; }
    TbuField *ValueField() const { return FValueField; }
    QChar GroupSeparator() const { return FGroupSeparator; }
    void SetGroupSeparator(QChar Value) { FGroupSeparator = Value; }
    bool CustomSort() const { return FCustomSortList != nullptr; }
    void SetCustomSort(bool Value);
    TSortList *CustomSortList() const { return FCustomSortList.get(); }
    const TLookupData &LookupData() const { return FLookupData; }
    // Program code may set the lookup tree of a level itself.
    void SetLookupData(const TLookupData &Value) { FLookupData = Value; }
    // The value is a path of several group rows (separator or lookup tree).
    bool IsPathValue() const { return FLookupData.Active || !FGroupSeparator.isNull(); }

    QString AsString() const override;
    void SetAsString(const QString &Value) override;
    void Assign(const TFieldListItem &Source) override;
    bool Init(TbuFieldList *AFields) override;
    void Compare(TbuRecord R1, TbuRecord R2, int &Result) override;

    bool SameGroup(const TFieldGroupItem *Value) const;
    // A plain value, or a QVariantList of path parts (outermost first).
    QVariant GetGroupValue(TbuRecord ARecord);
    QString GetDisplayText(TbuRecord ARecord, const QVariant &AGroupValue);

private:
    TFieldGroupItem *FLink = nullptr;
    bool FShowCaption = false;
    TColor FBkColor;
    std::unique_ptr<TSortList> FCustomSortList;
    QString FValueFieldName;
    TbuField *FValueField = nullptr;
    QChar FGroupSeparator;
    TLookupData FLookupData;
};

using TOnGetGroupValueEvent = std::function<void(TFieldGroupItem *FGI, TbuRecord ARecord, QVariant &Result, bool &Handled)>;

class TGroupList : public TFieldListItemsList
{
public:
    TGroupList();
    ~TGroupList() override;
    TFieldGroupItem *AddItem() { return static_cast<TFieldGroupItem *>(TFieldListItemsList::AddItem()); }
    TFieldGroupItem *AddPrivate(TFieldListItemClass C = nullptr)
    {
        return static_cast<TFieldGroupItem *>(TFieldListItemsList::AddPrivate(C));
    }
    TFieldGroupItem *Items(int Index) const { return static_cast<TFieldGroupItem *>(TFieldListItemsList::Items(Index)); }
    // The active copies, outermost first.
    TFieldListItemsList *ActiveList() const { return FActiveList.get(); }
    int ActiveCount() const { return FActiveList->Count(); }
    TFieldGroupItem *Active(int Index) const { return static_cast<TFieldGroupItem *>(FActiveList->Items(Index)); }

    void Init(TbuFieldList *AFields) override;
    using TFieldListItemsList::Init;
    bool CheckSortList(TSortList *SortList);
    QVariant GetGroupValue(TFieldGroupItem *FGI, TbuRecord ARecord);
    void GroupByFields(const QString &FieldNames, bool AShowCaption);
    QString GetGroupFields() const;

    TOnGetGroupValueEvent OnGetGroupValue;

private:
    void TakeCopy(TFieldGroupItem *Level);
    std::unique_ptr<TFieldListItemsList> FActiveList;
    std::unique_ptr<TFieldListItemsList> FOldActList;
};

// The colour of a colour name ("clRed") or number, as the metadata writes it; clNone when unknown.
TColor StringToColor(const QString &Text);
