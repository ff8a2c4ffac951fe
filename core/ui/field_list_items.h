#pragma once
// Field item lists: the sort, group, totals, filter and format settings of a grid.
//
// A list holds common items (the user's, stored as text in the settings) and private items (added
// by program code, never stored). Changes reach the owner through OnChange with flags that say what
// kind of change it was; update brackets collect them into one notice.

#include "base/phisical_fields.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TbuField;
class TbuFieldList;
class TbuRecordSet;
class TbuDataContainer;

enum TFLChangeFlag : quint8 { cfDefault = 0, cfSort = 1, cfText = 2 };
using TFLChangeFlags = quint8; // bit n = member n
constexpr TFLChangeFlags FLFlags(TFLChangeFlag F) { return TFLChangeFlags(1u << F); }

// Anything that sends change notices: an item or a list.
class TFLNotifier
{
public:
    virtual ~TFLNotifier() = default;
};

using TFLNotifyEvent = std::function<void(TFLNotifier *Sender, TFLChangeFlags Events)>;
class TFieldListItem;
using TFieldListItemInit = std::function<void(TFieldListItem *Sender, TbuFieldList *AFields, bool &Result)>;
// The "class reference" of an item kind.
using TFieldListItemClass = std::unique_ptr<TFieldListItem> (*)();

class TFieldListItem : public TFLNotifier
{
public:
    TFieldListItem() = default;
    ~TFieldListItem() override;
    TFieldListItem(const TFieldListItem &) = delete;
    TFieldListItem &operator=(const TFieldListItem &) = delete;

    static std::unique_ptr<TFieldListItem> Create() { return std::make_unique<TFieldListItem>(); }
    // A new item of the same class as this one.
    virtual std::unique_ptr<TFieldListItem> NewInstance() const { return Create(); }

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    QString FieldName() const { return FFieldName; }
    void SetFieldName(const QString &Value);
    TbuField *Field() const { return FField; }
    TPhisicalFieldClass Phisical() const { return FPhisical; }

    virtual QString AsString() const;
    virtual void SetAsString(const QString &Value);
    virtual void Assign(const TFieldListItem &Source);
    // Binds the item to the fields; tells whether it takes part.
    virtual bool Init(TbuFieldList *AFields);
    void Done() { Init(nullptr); }

    void BeginUpdate() { ++FUpdateCounter; }
    void EndUpdate();
    void Change(TFLChangeFlags Flags);
    void Changed() { Change(FLFlags(cfDefault)); }
    int UpdateCounter() const { return FUpdateCounter; }

    TFLNotifyEvent OnChange;
    TFieldListItemInit OnInit;

protected:
    void DoChange();
    bool DoInit(TbuFieldList *AFields, bool Result);
    void SetEnabledDirect(bool Value) { FEnabled = Value; }
    // "%d %s" of a number and the rest; the number read from the text before the first blank.
    static bool SplitFirst(const QString &Text, int &Number, QString &Rest);

    int FUpdateCounter = 0;
    TFLChangeFlags FChangeFlags = 0;
    bool FEnabled = false;
    QString FFieldName;
    TbuField *FField = nullptr;
    TPhisicalFieldClass FPhisical = nullptr;
};

enum TFFLIDest : quint8 { fdCommonOnly, fdPrivateOnly, fdCommonThenPrivate, fdPrivateThenCommon };
enum TFFLIOption : quint8 { foCheckEnabled = 1 };
using TFFLIOptions = quint8;

class TFieldListItemsList : public TFLNotifier
{
public:
    explicit TFieldListItemsList(TFieldListItemClass AItemsClass);
    ~TFieldListItemsList() override;
    TFieldListItemsList(const TFieldListItemsList &) = delete;
    TFieldListItemsList &operator=(const TFieldListItemsList &) = delete;

    TFieldListItemClass ItemsClass() const { return FItemsClass; }

    // Common items: the list owns them; adding, inserting, deleting and extracting notify.
    int Count() const { return int(FItems.size()); }
    TFieldListItem *Items(int Index) const { return FItems[size_t(Index)].get(); }
    TFieldListItem *operator[](int Index) const { return Items(Index); }
    int Add(std::unique_ptr<TFieldListItem> Item);
    void Insert(int Index, std::unique_ptr<TFieldListItem> Item);
    int IndexOf(const TFieldListItem *Item) const;
    void Delete(int Index);
    std::unique_ptr<TFieldListItem> Extract(TFieldListItem *Item);
    void Move(int CurIndex, int NewIndex); // no notice: callers bracket
    virtual void Clear();
    TFieldListItem *AddItem();

    // Private items: created enabled, never stored, no change notices of their own.
    int PrivateCount() const { return int(FPrivateItems.size()); }
    TFieldListItem *PrivateItems(int Index) const { return FPrivateItems[size_t(Index)].get(); }
    TFieldListItem *AddPrivate(TFieldListItemClass AItemsClass = nullptr);
    void DeletePrivate(int Index);
    void RemovePrivate(TFieldListItem *Item);
    void ClearPrivate();

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool Value);
    bool PrivateIsActive() const { return FPrivateIsActive; }
    bool CommonIsActive() const { return FCommonIsActive; }
    bool IsActive() const { return FIsActive; }

    TFieldListItem *FindByField(const TbuField *AField, TFFLIDest Dest, TFFLIOptions Options = 0) const;

    virtual void Assign(const TFieldListItemsList &Source);
    virtual void Init(TbuFieldList *AFields);
    void Init(TbuRecordSet *ARecords);
    void Init(TbuDataContainer *AContainer);
    // Field names of the enabled common items that the last binding switched off (their field is
    // gone), so that the owner can say so.
    const QStringList &LastDropped() const { return FLastDropped; }

    QString AsText() const;
    void SetAsText(const QString &Value);

    void BeginUpdate() { ++FUpdateCounter; }
    void EndUpdate();
    void Change(TFLNotifier *Sender, TFLChangeFlags Flags);
    void Changed() { Change(this, FLFlags(cfDefault)); }
    int UpdateCounter() const { return FUpdateCounter; }

    TFLNotifyEvent OnChange;

protected:
    void DoChange();
    // The pointer list's hook.
    enum TListNotification { lnAdded, lnExtracted, lnDeleted };
    void Notify(TFieldListItem *Item, TListNotification Action);

    std::vector<std::unique_ptr<TFieldListItem>> FItems;
    std::vector<std::unique_ptr<TFieldListItem>> FPrivateItems;
    int FUpdateCounter = 0;
    TFLChangeFlags FChangeFlags = 0;
    bool FEnabled = false;
    bool FPrivateIsActive = false;
    bool FCommonIsActive = false;
    bool FIsActive = false;
    TFieldListItemClass FItemsClass;
    // Init without fields switches the list off; binding to fields again switches it back on.
    bool FEnabledBeforeUnbind = false;
    bool FUnbound = false;
    QStringList FLastDropped;
};
