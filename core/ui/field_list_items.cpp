/*
 * Binds named field settings to the fields of a data source and turns them into text and back. A
 * common item reports its changes through a callback the list installs; the list adds up the flags
 * and passes them to its own OnChange once its update counter is back at zero. Binding runs
 * through Init: the list walks its private and then its common items, each looks up its field by
 * name, and the active states are worked out from their enabled states. Adding, removing or
 * switching items later does not recompute those states; the next Init does.
 */
#include "ui/field_list_items.h"

#include "base/wait_cursor.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include <QRegularExpression>

// ---- item

TFieldListItem::~TFieldListItem()
{
    OnChange = nullptr;
}

void TFieldListItem::EndUpdate()
{
    if (FUpdateCounter <= 0)
        return; // unmatched: ignored, so that later notices still go out
    --FUpdateCounter;
    // Adds no flag but still sends the notice when the outermost bracket closes, even if nothing
    // changed inside it.
    Change(0);
}

void TFieldListItem::Change(TFLChangeFlags Flags)
{
    FChangeFlags |= Flags;
    if (FUpdateCounter == 0)
        DoChange();
}

void TFieldListItem::DoChange()
{
    if (OnChange)
        OnChange(this, FChangeFlags);
    FChangeFlags = 0;
}

void TFieldListItem::SetEnabled(bool Value)
{
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    Changed();
}

void TFieldListItem::SetFieldName(const QString &Value)
{
    if (Value == FFieldName)
        return;
    FFieldName = Value;
    // The old binding belongs to the old name; the item has no field until the next Init.
    FField = nullptr;
    Changed();
}

// Copies settings and binding without a notice. OnChange is not copied, so the target keeps
// reporting to its own list.
void TFieldListItem::Assign(const TFieldListItem &Source)
{
    FEnabled = Source.FEnabled;
    FFieldName = Source.FFieldName;
    FField = Source.FField;
    FPhisical = Source.FPhisical;
    OnInit = Source.OnInit;
}

bool TFieldListItem::DoInit(TbuFieldList *AFields, bool Result)
{
    // The handler gets Result by reference and can overrule the outcome of the field lookup.
    if (OnInit)
        OnInit(this, AFields, Result);
    return Result;
}

bool TFieldListItem::Init(TbuFieldList *AFields)
{
    FField = AFields ? AFields->FindField(FFieldName) : nullptr;
    if (FField && FField->IsIgnored())
        FField = nullptr;
    FPhisical = FField ? FField->Phisical() : nullptr;
    return DoInit(AFields, FField && FEnabled);
}

QString TFieldListItem::AsString() const
{
    return QStringLiteral("%1 %2").arg(int(FEnabled)).arg(FFieldName);
}

// Splits at the first blank only, so a name may contain blanks: "1 Order No" gives 1 and "Order
// No". Without a blank the number is 0 and the whole text is the rest; a first part that is no
// number also gives 0.
bool TFieldListItem::SplitFirst(const QString &Text, int &Number, QString &Rest)
{
    const qsizetype Blank = Text.indexOf(u' ');
    if (Blank < 0) {
        Number = 0;
        Rest = Text;
        return false;
    }
    bool Ok = false;
    Number = Text.left(Blank).toInt(&Ok);
    if (!Ok)
        Number = 0;
    Rest = Text.mid(Blank + 1);
    return true;
}

void TFieldListItem::SetAsString(const QString &Value)
{
    if (Value.isEmpty()) {
        // An empty text only switches the item off; the field name stays.
        SetEnabled(false);
        return;
    }
    int Number = 0;
    QString Rest;
    SplitFirst(Value, Number, Rest);
    BeginUpdate();
    SetEnabled(Number != 0);
    SetFieldName(Rest);
    EndUpdate();
}

// ---- list

TFieldListItemsList::TFieldListItemsList(TFieldListItemClass AItemsClass) : FItemsClass(AItemsClass) {}

TFieldListItemsList::~TFieldListItemsList()
{
    OnChange = nullptr;
    FPrivateItems.clear();
    for (auto &I : FItems)
        I->OnChange = nullptr;
    FItems.clear();
}

void TFieldListItemsList::Notify(TFieldListItem *Item, TListNotification Action)
{
    switch (Action) {
    case lnAdded:
        // The callback holds the list's address, so it has to be cleared before an item outlives
        // the list or leaves it.
        Item->OnChange = [this](TFLNotifier *Sender, TFLChangeFlags Flags) { Change(Sender, Flags); };
        break;
    case lnExtracted:
    case lnDeleted: Item->OnChange = nullptr; break;
    }
    Changed();
}

int TFieldListItemsList::Add(std::unique_ptr<TFieldListItem> Item)
{
    TFieldListItem *P = Item.get();
    FItems.push_back(std::move(Item));
    Notify(P, lnAdded);
    return Count() - 1;
}

void TFieldListItemsList::Insert(int Index, std::unique_ptr<TFieldListItem> Item)
{
    TFieldListItem *P = Item.get();
    // An index out of range is pulled to the nearest end: with 3 items, -1 inserts at 0 and 10 at
    // 3.
    FItems.insert(FItems.begin() + std::clamp(Index, 0, Count()), std::move(Item));
    Notify(P, lnAdded);
}

int TFieldListItemsList::IndexOf(const TFieldListItem *Item) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == Item)
            return i;
    return -1;
}

void TFieldListItemsList::Delete(int Index)
{
    if (Index < 0 || Index >= Count())
        return;
    // The item leaves the list and is destroyed before the notice, so a handler never finds it
    // among the items.
    std::unique_ptr<TFieldListItem> Gone = std::move(FItems[size_t(Index)]);
    FItems.erase(FItems.begin() + Index);
    Gone->OnChange = nullptr;
    Gone.reset();
    Changed();
}

std::unique_ptr<TFieldListItem> TFieldListItemsList::Extract(TFieldListItem *Item)
{
    const int Index = IndexOf(Item);
    if (Index < 0)
        return nullptr;
    std::unique_ptr<TFieldListItem> Out = std::move(FItems[size_t(Index)]);
    FItems.erase(FItems.begin() + Index);
    Notify(Out.get(), lnExtracted);
    return Out;
}

void TFieldListItemsList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex < 0 || CurIndex >= Count() || NewIndex < 0 || NewIndex >= Count() || CurIndex == NewIndex)
        return;
    std::unique_ptr<TFieldListItem> Item = std::move(FItems[size_t(CurIndex)]);
    FItems.erase(FItems.begin() + CurIndex);
    // NewIndex counts after the removal and is the item's final position: moving 0 to 2 in A, B, C
    // gives B, C, A.
    FItems.insert(FItems.begin() + NewIndex, std::move(Item));
}

void TFieldListItemsList::Clear()
{
    BeginUpdate();
    while (!FItems.empty())
        Delete(Count() - 1);
    // Also drops the state remembered by an unbinding, so a later Init does not switch the emptied
    // list back on. Private items stay.
    SetEnabled(false);
    EndUpdate();
}

TFieldListItem *TFieldListItemsList::AddItem()
{
    std::unique_ptr<TFieldListItem> Item = FItemsClass();
    TFieldListItem *P = Item.get();
    Add(std::move(Item));
    return P;
}

TFieldListItem *TFieldListItemsList::AddPrivate(TFieldListItemClass AItemsClass)
{
    std::unique_ptr<TFieldListItem> Item = (AItemsClass ? AItemsClass : FItemsClass)();
    TFieldListItem *P = Item.get();
    FPrivateItems.push_back(std::move(Item));
    P->SetEnabled(true);
    return P;
}

void TFieldListItemsList::DeletePrivate(int Index)
{
    if (Index >= 0 && Index < PrivateCount())
        FPrivateItems.erase(FPrivateItems.begin() + Index);
}

void TFieldListItemsList::RemovePrivate(TFieldListItem *Item)
{
    for (int i = 0; i < PrivateCount(); ++i)
        if (FPrivateItems[size_t(i)].get() == Item) {
            DeletePrivate(i);
            return;
        }
}

void TFieldListItemsList::ClearPrivate()
{
    while (!FPrivateItems.empty())
        FPrivateItems.pop_back();
}

void TFieldListItemsList::SetEnabled(bool Value)
{
    // Reset even when the value is unchanged: an explicit choice made while unbound replaces the
    // remembered one.
    FUnbound = false;
    if (Value == FEnabled)
        return;
    FEnabled = Value;
    Changed();
}

TFieldListItem *TFieldListItemsList::FindByField(const TbuField *AField, TFFLIDest Dest, TFFLIOptions Options) const
{
    // Items without a binding have a null field too, so a null search would match them.
    if (!AField)
        return nullptr;
    auto Look = [&](const std::vector<std::unique_ptr<TFieldListItem>> &L) -> TFieldListItem * {
        for (const auto &I : L)
            if (I->Field() == AField && (!(Options & foCheckEnabled) || I->Enabled()))
                return I.get();
        return nullptr;
    };
    switch (Dest) {
    case fdCommonOnly: return Look(FItems);
    case fdPrivateOnly: return Look(FPrivateItems);
    case fdCommonThenPrivate:
        if (TFieldListItem *I = Look(FItems))
            return I;
        return Look(FPrivateItems);
    case fdPrivateThenCommon:
        if (TFieldListItem *I = Look(FPrivateItems))
            return I;
        return Look(FItems);
    }
    return nullptr;
}

void TFieldListItemsList::Init(TbuFieldList *AFields)
{
    if (!AFields) {
        // Remember the user's switch: the fields are about to change, not the user's mind.
        if (!FUnbound) {
            FEnabledBeforeUnbind = FEnabled;
            FUnbound = true;
        }
        FEnabled = FPrivateIsActive = FCommonIsActive = false;
        FIsActive = false;
        return;
    }
    if (FUnbound) {
        FEnabled = FEnabledBeforeUnbind;
        FUnbound = false;
    }
    FPrivateIsActive = false;
    for (auto &I : FPrivateItems) {
        I->Init(AFields);
        // Private items count as active even when the list is switched off; common items also need
        // FEnabled.
        FPrivateIsActive = FPrivateIsActive || I->Enabled();
    }
    FLastDropped.clear();
    bool Any = false;
    for (auto &I : FItems) {
        const bool Was = I->Enabled();
        // The result of the call is not used; an item counts as dropped only if its enabled state
        // went from on to off during it.
        I->Init(AFields);
        if (Was && !I->Enabled())
            FLastDropped << I->FieldName();
        Any = Any || I->Enabled();
    }
    FCommonIsActive = FEnabled && Any;
    FIsActive = FPrivateIsActive || FCommonIsActive;
}

void TFieldListItemsList::Init(TbuRecordSet *ARecords)
{
    Init(ARecords ? ARecords->Fields() : static_cast<TbuFieldList *>(nullptr));
}

void TFieldListItemsList::Init(TbuDataContainer *AContainer)
{
    Init(AContainer ? AContainer->Fields() : static_cast<TbuFieldList *>(nullptr));
}

// Appends copies to what the list already holds. Private items are created in the source item's
// class, common ones in this list's class.
void TFieldListItemsList::Assign(const TFieldListItemsList &Source)
{
    BeginUpdate();
    FEnabled = Source.FEnabled;
    for (const auto &I : Source.FPrivateItems) {
        std::unique_ptr<TFieldListItem> New = I->NewInstance();
        TFieldListItem *P = New.get();
        FPrivateItems.push_back(std::move(New));
        P->SetEnabled(true);
        P->Assign(*I);
    }
    for (const auto &I : Source.FItems)
        AddItem()->Assign(*I);
    EndUpdate();
}

// The first line is the list's switch, then one line per common item, as in "1", "1 NAME", "0
// CITY". Without common items the text is empty, whatever the switch says.
QString TFieldListItemsList::AsText() const
{
    if (FItems.empty())
        return QString();
    QString R = QString::number(int(FEnabled)) + QStringLiteral("\r\n");
    for (const auto &I : FItems) {
        const QString S = I->AsString();
        if (!S.isEmpty())
            R += S + QStringLiteral("\r\n");
    }
    return R;
}

void TFieldListItemsList::SetAsText(const QString &Value)
{
    if (Value == AsText())
        return;
    BeginUpdate();
    try {
        Clear();
        if (!Value.isEmpty()) {
            // The pair comes first in the pattern so that it counts as one break, not two.
            static const QRegularExpression Breaks(QStringLiteral("\r\n|\r|\n"));
            const QStringList Lines = Value.split(Breaks);
            bool Ok = false;
            const int On = Lines.value(0).trimmed().toInt(&Ok);
            FEnabled = Ok && On != 0;
            FUnbound = false;
            for (qsizetype i = 1; i < Lines.size(); ++i) {
                if (Lines[i].isEmpty())
                    continue;
                std::unique_ptr<TFieldListItem> Item = FItemsClass();
                // Filled before it is added, while no callback is installed, so reading the text
                // sends no notices of its own.
                Item->SetAsString(Lines[i]);
                Add(std::move(Item));
            }
        }
    } catch (...) {
        // Keeps the counter balanced; otherwise the list would stay silent from then on.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TFieldListItemsList::EndUpdate()
{
    if (FUpdateCounter <= 0)
        return; // unmatched: ignored, so that later notices still go out
    --FUpdateCounter;
    Change(this, 0);
}

void TFieldListItemsList::Change(TFLNotifier *Sender, TFLChangeFlags Flags)
{
    if (auto *Item = dynamic_cast<TFieldListItem *>(Sender); Item && !Item->Enabled())
        Flags = 0;
    FChangeFlags |= Flags;
    if (FUpdateCounter != 0)
        return;
    BeginAppStartCursor();
    try {
        DoChange();
    } catch (...) {
        EndAppStartCursor();
        // A handler that fails leaves the list switched off, set directly so that no second notice
        // follows. The collected flags survive, as DoChange clears them only after the handler
        // returns.
        FEnabled = false;
        throw;
    }
    EndAppStartCursor();
}

void TFieldListItemsList::DoChange()
{
    if (OnChange)
        OnChange(this, FChangeFlags);
    FChangeFlags = 0;
}
