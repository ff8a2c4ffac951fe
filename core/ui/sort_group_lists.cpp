/*
 * Orders records by a list of sort levels and forms the group values and captions of a grid. Init
 * resolves field names to fields and picks a comparison function for each level; the lists then
 * ask their enabled levels in turn until one tells two records apart. A group level is a sort
 * level with a caption, a value field and optionally its own sort list. The group list works on
 * copies of its enabled levels, rebuilt in Init, and each copy links back to the level it came
 * from.
 */
#include "ui/sort_group_lists.h"

#include "base/xml_document.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "containers/record_sets.h"

#include <QSet>

namespace {

// Decides whether raw values may be compared instead of display texts. Without a format any data
// type qualifies; with one, only the number and date types listed here do, so other formatted
// fields sort by the text the user sees.
bool TypedCompareAllowed(TbuField *F)
{
    if (F->FieldKind() == fkDataLookup || F->IsLocalizable())
        return false;
    if (F->Format().isEmpty())
        return true;
    switch (F->DataType()) {
    case ftuCurrency: case ftuInteger: case ftuDate: case ftuTime: case ftuFloat: case ftuDateTime: case ftuInt64:
        return true;
    default:
        return false;
    }
}

// The "view:grid" element under a field's metadata node.
TbuXMLNode *GridElement(TbuField *F)
{
    TbuXMLNode *N = F ? F->DOMNode() : nullptr;
    return N ? N->FindElement("view:grid", false) : nullptr;
}

// A missing field, metadata node, element or attribute gives an empty string alike, so callers
// need just one test.
QString GridAttr(TbuField *F, QByteArrayView Name)
{
    TbuXMLNode *E = GridElement(F);
    return E ? QString::fromUtf8(E->AttrByName(Name, QByteArray())) : QString();
}

// Strips code units up to 32 at both ends, control characters included; blanks inside the text
// stay.
QString TrimBlanksAndControls(const QString &S)
{
    qsizetype B = 0, E = S.size();
    while (B < E && S[B].unicode() <= 32)
        ++B;
    while (E > B && S[E - 1].unicode() <= 32)
        --E;
    return S.mid(B, E - B);
}

} // namespace

// Names match without regard to case, then the text is read as a number. "$FF" is hexadecimal 255;
// without "$" the C prefixes apply, so "0xFF" is 255 too and "010" is 8.
TColor StringToColor(const QString &Text)
{
    static const QHash<QString, TColor> Names = {
        {"clblack", clBlack}, {"clmaroon", clMaroon}, {"clgreen", clGreen}, {"clnavy", clNavy}, {"clred", clRed},
        {"cllime", clLime},   {"clblue", clBlue},     {"clwhite", clWhite}, {"clgray", clGray}, {"clsilver", clSilver},
        {"clyellow", clYellow}, {"claqua", clAqua},   {"clfuchsia", clFuchsia}, {"clolive", clOlive},
        {"clteal", clTeal},   {"clpurple", clPurple}, {"clnone", clNone}};
    const QString T = Text.trimmed();
    if (auto It = Names.find(T.toLower()); It != Names.end())
        return *It;
    bool Ok = false;
    const qint64 V = T.startsWith(u'$') ? T.mid(1).toLongLong(&Ok, 16) : T.toLongLong(&Ok, 0);
    return Ok ? TColor(V) : clNone;
}

// ---- sort level

void TFieldSortItem::SetSortDirection(TSortDirection Value)
{
    if (FSortDirection == Value)
        return;
    FSortDirection = Value;
    Change(FLFlags(cfSort));
}

// Goes through the setter so that the change is notified.
void TFieldSortItem::ToggleSortDirection()
{
    SetSortDirection(FSortDirection == sdAscending ? sdDescending : sdAscending);
}

QString TFieldSortItem::AsString() const
{
    return QStringLiteral("%1 %2").arg(int(FSortDirection)).arg(TFieldListItem::AsString());
}

// Reads the leading number as the direction and hands the rest to the base class. 1 means
// descending and any other number ascending. An empty string disables the level and leaves its
// field and direction as they were.
void TFieldSortItem::SetAsString(const QString &Value)
{
    if (Value.isEmpty()) {
        SetEnabled(false);
        return;
    }
    int Number = 0;
    QString Rest;
    SplitFirst(Value, Number, Rest);
    BeginUpdate();
    TFieldListItem::SetAsString(Rest);
    SetSortDirection(Number == 1 ? sdDescending : sdAscending);
    EndUpdate();
}

// The comparison function and FTyped are not copied here. A target that already has a function
// must call CheckSortProcedure afterwards, as TGroupList::TakeCopy does.
void TFieldSortItem::Assign(const TFieldListItem &Source)
{
    TFieldListItem::Assign(Source);
    if (auto *S = dynamic_cast<const TFieldSortItem *>(&Source)) {
        FSortByField = S->FSortByField;
        FSortDirection = S->FSortDirection;
    }
}

// A level whose field can't be resolved in a given list is disabled; without a list it keeps its
// enabled state.
bool TFieldSortItem::Init(TbuFieldList *AFields)
{
    const bool Result = TFieldListItem::Init(AFields);
    if (!Result && AFields)
        SetEnabledDirect(false);
    FSortByField = FField;
    // A field may name another field to be sorted by. If that one isn't found, the level falls
    // back to its own field.
    if (FField && !FField->SortBy().isEmpty() && AFields) {
        if (TbuField *S = AFields->FindField(FField->SortBy())) {
            FSortByField = S;
            FPhisical = S->Phisical();
        }
    }
    // Has to come last, because the chosen function captures the FSortByField settled above.
    CheckSortProcedure();
    return Result;
}

// Chooses the comparison from the state at the time of the call: nothing for a disabled or
// unresolved level, then the field's own custom function, then typed values, then locale-aware
// display texts. The functions hold a plain field pointer, so call this again when the field
// changes.
void TFieldSortItem::CheckSortProcedure()
{
    FTyped = false;
    if (!FEnabled || !FSortByField) {
        // Leaves Result untouched, which a list reads as a tie and goes on to the next level.
        FOnSortItemCompare = [](TbuRecord, TbuRecord, int &) {};
        return;
    }
    if (FField && FField->OnCustomCompare()) {
        FOnSortItemCompare = FField->OnCustomCompare();
        return;
    }
    TbuField *F = FSortByField;
    if (TypedCompareAllowed(F)) {
        FTyped = true;
        FOnSortItemCompare = [F](TbuRecord R1, TbuRecord R2, int &Result) { Result = F->Compare(R1, R2); };
    } else {
        FOnSortItemCompare = [F](TbuRecord R1, TbuRecord R2, int &Result) {
            Result = QString::localeAwareCompare(F->AsDisplay(R1), F->AsDisplay(R2));
        };
    }
}

void TFieldSortItem::Compare(TbuRecord R1, TbuRecord R2, int &Result)
{
    if (!FOnSortItemCompare)
        CheckSortProcedure();
    // Descending order swaps the records instead of negating the result, so a custom function has
    // to know ascending order only.
    if (FSortDirection == sdAscending)
        FOnSortItemCompare(R1, R2, Result);
    else if (FSortDirection == sdDescending)
        FOnSortItemCompare(R2, R1, Result);
}

// ---- sort list

std::vector<TFieldSortItem *> TSortList::ActiveLevels() const
{
    std::vector<TFieldSortItem *> Out;
    if (PrivateIsActive())
        for (int i = 0; i < PrivateCount(); ++i)
            if (PrivateItems(i)->Enabled())
                Out.push_back(static_cast<TFieldSortItem *>(PrivateItems(i)));
    if (CommonIsActive())
        for (int i = 0; i < Count(); ++i)
            if (Items(i)->Enabled())
                Out.push_back(Items(i));
    return Out;
}

// Result must be 0 on entry, since both loops run only while it is 0. The first level that sets
// another value decides, and private levels come before common ones.
void TSortList::Compare(TbuRecord R1, TbuRecord R2, int &Result)
{
    if (PrivateIsActive())
        for (int i = 0; i < PrivateCount() && Result == 0; ++i)
            if (PrivateItems(i)->Enabled())
                static_cast<TFieldSortItem *>(PrivateItems(i))->Compare(R1, R2, Result);
    if (CommonIsActive())
        for (int i = 0; i < Count() && Result == 0; ++i)
            if (Items(i)->Enabled())
                Items(i)->Compare(R1, R2, Result);
}

// Replaces the common levels with one per name: "Name;Date" sorts by Name, then by Date within
// equal names, both in the same direction. A mode other than ascending or descending disables the
// list but keeps its levels. Empty names are skipped, and if none is left the list ends up
// disabled.
void TSortList::SortByFields(const QString &FieldNames, TbuAutoSortMode SortMode)
{
    if (SortMode != TbuAutoSortMode::asAscending && SortMode != TbuAutoSortMode::asDescending) {
        SetEnabled(false);
        return;
    }
    const TSortDirection D = SortMode == TbuAutoSortMode::asAscending ? sdAscending : sdDescending;
    BeginUpdate();
    Clear();
    for (const QString &Name : FieldNames.split(u';', Qt::SkipEmptyParts)) {
        TFieldSortItem *I = AddItem();
        I->BeginUpdate();
        I->SetEnabled(true);
        I->SetFieldName(Name);
        I->SetSortDirection(D);
        I->EndUpdate();
    }
    SetEnabled(Count() > 0);
    EndUpdate();
}

// Lists the enabled common levels; private levels and the directions are not part of the result.
QString TSortList::GetSortFields() const
{
    if (!IsActive())
        return QString();
    QStringList Names;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Enabled())
            Names << Items(i)->FieldName();
    return Names.join(u';');
}

// ---- group level

TFieldGroupItem::~TFieldGroupItem() = default;

// Reports a text change rather than a sort change, as the caption has no influence on the order of
// records.
void TFieldGroupItem::SetShowCaption(bool Value)
{
    if (FShowCaption == Value)
        return;
    FShowCaption = Value;
    Change(FLFlags(cfText));
}

// Switching off destroys the own sort list with its levels, so a pointer taken from
// CustomSortList() must not be kept across this call.
void TFieldGroupItem::SetCustomSort(bool Value)
{
    if (CustomSort() == Value)
        return;
    if (Value) {
        FCustomSortList = std::make_unique<TSortList>();
        // Changes inside the own sort list surface as a sort change of this level.
        FCustomSortList->OnChange = [this](TFLNotifier *, TFLChangeFlags) { Change(FLFlags(cfSort)); };
    } else {
        FCustomSortList.reset();
    }
    Change(FLFlags(cfSort));
}

QString TFieldGroupItem::AsString() const
{
    return QStringLiteral("%1 %2").arg(int(FShowCaption)).arg(TFieldSortItem::AsString());
}

// Each class takes one number off the front: here the caption flag, then the direction in
// TFieldSortItem. The order must match AsString.
void TFieldGroupItem::SetAsString(const QString &Value)
{
    if (Value.isEmpty()) {
        SetEnabled(false);
        return;
    }
    int Number = 0;
    QString Rest;
    SplitFirst(Value, Number, Rest);
    BeginUpdate();
    TFieldSortItem::SetAsString(Rest);
    SetShowCaption(Number != 0);
    EndUpdate();
}

// FLink is not copied; TakeCopy sets it separately.
void TFieldGroupItem::Assign(const TFieldListItem &Source)
{
    TFieldSortItem::Assign(Source);
    auto *S = dynamic_cast<const TFieldGroupItem *>(&Source);
    if (!S)
        return;
    FShowCaption = S->FShowCaption;
    FBkColor = S->FBkColor;
    FValueFieldName = S->FValueFieldName;
    FValueField = S->FValueField;
    FGroupSeparator = S->FGroupSeparator;
    FLookupData = S->FLookupData;
    // A copy's own sort is rebuilt from the source, not appended to what it had.
    FCustomSortList.reset();
    if (S->CustomSort()) {
        FCustomSortList = std::make_unique<TSortList>();
        // The handler captures this level, so the copied list reports here and not to the source's
        // level.
        FCustomSortList->OnChange = [this](TFLNotifier *, TFLChangeFlags) { Change(FLFlags(cfSort)); };
        FCustomSortList->Assign(*S->FCustomSortList);
    }
}

// Completes the level from its field's metadata after the base class has resolved the field.
// Settings already present win over metadata.
bool TFieldGroupItem::Init(TbuFieldList *AFields)
{
    // Cleared before anything can fail, so a failed Init leaves no pointer from an earlier field
    // list.
    FValueField = nullptr;
    const bool Result = TFieldSortItem::Init(AFields);
    if (!Result || !FField)
        return Result;
    // The value field is looked for under the name set in code, then under the "valuefield"
    // attribute; if neither leads to a field, the level's own field serves.
    QString VName = FValueFieldName;
    if (VName.isEmpty())
        VName = GridAttr(FField, "valuefield");
    FValueField = VName.isEmpty() ? nullptr : AFields->FindField(VName);
    if (!FValueField)
        FValueField = FField;
    if (FGroupSeparator.isNull())
        FGroupSeparator = FField->GroupSeparator();
    if (FBkColor == clNone) {
        const QString C = GridAttr(FField, "groupcolor");
        if (!C.isEmpty())
            FBkColor = StringToColor(C);
    }
    // Lookup data starts afresh here, so a tree given through SetLookupData has to be set after
    // Init.
    FLookupData = TLookupData();
    if (FField->HasOption(ffuGroupUseLookupTree)) {
        if (auto *L = dynamic_cast<TbuLookupField *>(FField); L && L->LookupRecords()) {
            TbuDataContainer *LC = L->LookupRecords()->Container();
            // The tree is usable only if the lookup goes by the same key that the parent links
            // refer to, because GetGroupValue searches the record's value and each parent value in
            // that one key field.
            if (LC && L->sLookupKeyFields() == LC->SelfRefKey() && !LC->SelfRefKey().isEmpty()) {
                FLookupData.IDKey = FField->Container()->FieldByName(L->sKeyFields());
                FLookupData.LkLCont = LC;
                FLookupData.LkLKey = LC->FieldByName(LC->SelfRefKey());
                FLookupData.LkLPar = LC->FieldByName(LC->SelfRefParKey());
                FLookupData.LkLRes = LC->FieldByName(L->sResultField());
                FLookupData.Active = FLookupData.IDKey && FLookupData.LkLKey && FLookupData.LkLPar && FLookupData.LkLRes;
            }
        }
    }
    if (FCustomSortList)
        FCustomSortList->Init(AFields);
    return Result;
}

// An own sort list replaces the level's field comparison. If the records still tie, a separate
// value field decides, so records with different group values don't mix within equal sort keys.
void TFieldGroupItem::Compare(TbuRecord R1, TbuRecord R2, int &Result)
{
    if (FCustomSortList)
        FCustomSortList->Compare(R1, R2, Result);
    else
        TFieldSortItem::Compare(R1, R2, Result);
    if (Result == 0 && FValueField && FValueField != FField) {
        if (FSortDirection == sdAscending)
            Result = FValueField->Compare(R1, R2);
        else if (FSortDirection == sdDescending)
            Result = FValueField->Compare(R2, R1);
    }
}

bool TFieldGroupItem::SameGroup(const TFieldGroupItem *Value) const
{
    return Value && FFieldName.compare(Value->FFieldName, Qt::CaseInsensitive) == 0;
}

// Yields one of three forms. With a lookup tree it climbs the parent links and puts each parent in
// front: key 7 under 3 under 1 gives the path 1, 3, 7. With a separator the text is split and
// trimmed: "A/ B" at "/" gives "A", "B". Otherwise it is the plain field value.
QVariant TFieldGroupItem::GetGroupValue(TbuRecord ARecord)
{
    if (FLookupData.Active) {
        QVariantList Path;
        QVariant V = FLookupData.IDKey->AsVariant(ARecord);
        // A record without a key gets an empty path, not a null value.
        if (VarIsNull(V))
            return Path;
        Path.prepend(V);
        // Parent links may loop: the walk stops at the first key it has seen before.
        QSet<QString> Seen{V.toString()};
        for (;;) {
            TbuRecord Found = nullptr;
            // A key missing from the lookup table ends the climb, but the path gathered so far is
            // kept.
            if (!FLookupData.LkLCont->Records()->Locate(FLookupData.LkLKey, V, Found) || !Found)
                break;
            if (FLookupData.LkLPar->IsNull(Found))
                break;
            V = FLookupData.LkLPar->AsVariant(Found);
            const QString K = V.toString();
            if (Seen.contains(K))
                break;
            Seen.insert(K);
            Path.prepend(V);
        }
        return Path;
    }
    TbuField *F = FValueField ? FValueField : FField;
    if (!F)
        return QVariant();
    if (!FGroupSeparator.isNull()) {
        QVariantList Parts;
        const QString Text = F->AsString(ARecord);
        if (Text.isEmpty())
            return Parts;
        // Empty parts are kept, so "A//B" has three levels with an empty one in the middle.
        for (const QString &P : Text.split(FGroupSeparator))
            Parts << TrimBlanksAndControls(P);
        return Parts;
    }
    return F->IsNull(ARecord) ? VarNull() : F->AsVariant(ARecord);
}

// For a tree or a separator AGroupValue is a single part of the path, looked up or shown by
// itself. A null value gives an empty caption, an invalid one a single blank.
QString TFieldGroupItem::GetDisplayText(TbuRecord ARecord, const QVariant &AGroupValue)
{
    if (VarIsNull(AGroupValue) && AGroupValue.isValid())
        return QString();
    const auto AsText = [](const QVariant &V) { return V.isValid() ? V.toString() : QStringLiteral(" "); };
    if (FLookupData.Active) {
        TbuRecord Found = nullptr;
        if (FLookupData.LkLCont->Records()->Locate(FLookupData.LkLKey, AGroupValue, Found) && Found)
            return FLookupData.LkLRes->AsDisplay(Found);
        return AsText(AGroupValue);
    }
    if (!FGroupSeparator.isNull())
        return AsText(AGroupValue);
    return FField && ARecord ? FField->AsDisplay(ARecord) : AsText(AGroupValue);
}

// ---- group list

TGroupList::TGroupList()
    : TFieldListItemsList(&TFieldGroupItem::Create),
      FActiveList(std::make_unique<TFieldListItemsList>(&TFieldGroupItem::Create)),
      FOldActList(std::make_unique<TFieldListItemsList>(&TFieldGroupItem::Create))
{
}

TGroupList::~TGroupList() = default;

// Takes over the earlier copy of the same field if there is one, so the copy object outlives a new
// Init and pointers to it stay usable. Two levels on one field don't share a copy, because the
// first takes it out of FOldActList.
void TGroupList::TakeCopy(TFieldGroupItem *Level)
{
    TFieldGroupItem *Copy = nullptr;
    for (int i = 0; i < FOldActList->Count(); ++i) {
        auto *Old = static_cast<TFieldGroupItem *>(FOldActList->Items(i));
        if (Old->SameGroup(Level)) {
            Copy = Old;
            FActiveList->Add(FOldActList->Extract(Old));
            break;
        }
    }
    if (!Copy) {
        auto New = TFieldGroupItem::Create();
        Copy = static_cast<TFieldGroupItem *>(New.get());
        FActiveList->Add(std::move(New));
    }
    // Silenced before Assign so that filling the copy notifies nobody.
    Copy->OnChange = nullptr;
    Copy->Assign(*Level);
    Copy->SetLink(Level);
    // Assign leaves out the comparison function, and it has just rebuilt the own sort list, so
    // both are made ready here.
    Copy->CheckSortProcedure();
    if (Copy->CustomSortList())
        Copy->CustomSortList()->Init(Level->Field() ? Level->Field()->Container()->Fields() : nullptr);
}

// Moves the previous copies aside, initialises the levels, then copies the enabled ones, private
// before common. The levels must be initialised first because the copies take over their resolved
// fields. Copies that no level claims stay in FOldActList until the next Init clears it.
void TGroupList::Init(TbuFieldList *AFields)
{
    FOldActList->Clear();
    while (FActiveList->Count() > 0)
        FOldActList->Add(FActiveList->Extract(FActiveList->Items(0)));
    TFieldListItemsList::Init(AFields);
    if (PrivateIsActive())
        for (int i = 0; i < PrivateCount(); ++i)
            if (PrivateItems(i)->Enabled())
                TakeCopy(static_cast<TFieldGroupItem *>(PrivateItems(i)));
    if (CommonIsActive())
        for (int i = 0; i < Count(); ++i)
            if (Items(i)->Enabled())
                TakeCopy(Items(i));
    for (int i = 0; i < FActiveList->Count(); ++i)
        FActiveList->Items(i)->OnChange = nullptr;
}

// Carries the directions of the sort levels over to group levels on the same field, and returns
// true if one changed. Each list is walked backwards, so if a field occurs twice in it, the
// earlier level has the last word.
bool TGroupList::CheckSortList(TSortList *SortList)
{
    bool Result = false;
    const auto Visit = [&](TFieldSortItem *S) {
        if (!S->Enabled())
            return;
        for (int i = 0; i < ActiveCount(); ++i) {
            TFieldGroupItem *G = Active(i);
            if (G->FieldName().compare(S->FieldName(), Qt::CaseInsensitive) != 0)
                continue;
            if (G->SortDirection() == S->SortDirection())
                continue;
            // The handler is put back after EndUpdate, so a notification held until then is
            // silenced too. The caller learns of the change from the return value.
            const auto Sync = [&](TFieldGroupItem *X) {
                X->BeginUpdate();
                const auto Saved = X->OnChange;
                X->OnChange = nullptr;
                X->SetSortDirection(S->SortDirection());
                X->EndUpdate();
                X->OnChange = Saved;
            };
            Sync(G);
            // The source level must follow as well, or the next Init would copy its old direction
            // back.
            if (G->Link())
                Sync(G->Link());
            G->CheckSortProcedure();
            Result = true;
            break;
        }
    };
    if (SortList->PrivateIsActive())
        for (int i = SortList->PrivateCount() - 1; i >= 0; --i)
            Visit(static_cast<TFieldSortItem *>(SortList->PrivateItems(i)));
    if (SortList->CommonIsActive())
        for (int i = SortList->Count() - 1; i >= 0; --i)
            Visit(SortList->Items(i));
    return Result;
}

// A handler's value counts only if it sets Handled, so a null result can be a deliberate answer.
QVariant TGroupList::GetGroupValue(TFieldGroupItem *FGI, TbuRecord ARecord)
{
    if (OnGetGroupValue) {
        QVariant Result;
        bool Handled = false;
        OnGetGroupValue(FGI, ARecord, Result, Handled);
        if (Handled)
            return Result;
    }
    return FGI->GetGroupValue(ARecord);
}

// Replaces the common levels: "Region;City" groups by Region with City inside, both ascending. The
// active copies follow at the next Init.
void TGroupList::GroupByFields(const QString &FieldNames, bool AShowCaption)
{
    BeginUpdate();
    Clear();
    for (const QString &Name : FieldNames.split(u';', Qt::SkipEmptyParts)) {
        TFieldGroupItem *I = AddItem();
        I->BeginUpdate();
        I->SetEnabled(true);
        I->SetFieldName(Name);
        I->SetSortDirection(sdAscending);
        I->SetShowCaption(AShowCaption);
        I->EndUpdate();
    }
    SetEnabled(Count() > 0);
    EndUpdate();
}

// Reads the common levels, not the active copies, so private group levels don't appear.
QString TGroupList::GetGroupFields() const
{
    if (!IsActive())
        return QString();
    QStringList Names;
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Enabled())
            Names << Items(i)->FieldName();
    return Names.join(u';');
}
