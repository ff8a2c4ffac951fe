// Combo boxes that follow their record sets and keep their selection by key values.
#include "ui/combo_proxy.h"

#include "base/xml_document.h"
#include "containers/fields.h"
#include "containers/lookup_fields.h"
#include "ground/codepage.h"
#include "ui/control_utils.h"
#include "ui/field_marks.h"

#include <QComboBox>
#include <QKeyEvent>

namespace {

// Out-of-range indexes and both special entries give nullptr, so callers can pass currentIndex()
// directly, even when it is -1. Anything else in the item data is taken as a record's address.
TbuRecord ItemRecord(QComboBox *C, int Index)
{
    if (Index < 0 || Index >= C->count())
        return nullptr;
    const qintptr v = C->itemData(Index).value<qintptr>();
    return v == ComboNullEntry || v == ComboNotSetEntry ? nullptr : reinterpret_cast<TbuRecord>(v);
}

// Returns the first match. The -1 for "not found" can go straight to setCurrentIndex, where it
// clears the selection.
int IndexOfData(QComboBox *C, qintptr V)
{
    for (int i = 0; i < C->count(); ++i)
        if (C->itemData(i).value<qintptr>() == V)
            return i;
    return -1;
}

QVariant ItemData(TbuRecord R)
{
    return QVariant::fromValue(reinterpret_cast<qintptr>(R));
}

// The fields that identify a record of the set: the primary key, else every data field.
QList<TbuField *> IdentityFields(TbuDataContainer *C, TbuField *AFallback)
{
    QList<TbuField *> out;
    for (TbuField *f : C->PKFields())
        out.append(f);
    // Without a primary key the fallback field alone identifies the record; the full list of data
    // fields is used only when there is no fallback either.
    if (out.isEmpty() && AFallback)
        out.append(AFallback);
    if (out.isEmpty())
        for (TbuField *f : C->DataFields())
            out.append(f);
    return out;
}

// Linear search for the first record whose fields equal the values, compared by position.
TbuRecord LocateIn(TbuRecordSet *S, const QList<TbuField *> &Fields, const QVariantList &Values)
{
    // With an empty field list the inner loop would not run and the first record would count as a
    // match, so that case is refused here.
    if (!S || Fields.isEmpty() || Values.size() != Fields.size())
        return nullptr;
    for (TbuRecord r : *S) {
        bool same = true;
        for (int i = 0; i < Fields.size() && same; ++i) {
            const QVariant v = Fields[i]->GetAsVariant(r);
            // Null matches only null: values {5, null} find a record holding 5 and null, but not
            // one holding 5 and 0.
            same = (v.isNull() && Values[i].isNull()) || (!v.isNull() && !Values[i].isNull() && v == Values[i]);
        }
        if (same)
            return r;
    }
    return nullptr;
}

void SetComboColor(QComboBox *C, bool AEnabled)
{
    SetEditReadOnlyColor(C, !AEnabled);
}

} // namespace

// ---------------------------------------------------------------- proxy

TComboBoxProxy::TComboBoxProxy(QComboBox *AComboBox, TbuRecordSet *ARecords, const QString &ADisplayField,
                               const QString &AValueField, bool CheckContainer)
    : TComboBoxProxy(AComboBox, ARecords, ADisplayField, AValueField, CheckContainer, QVariant(), QString(), nullptr)
{
}

TComboBoxProxy::TComboBoxProxy(QComboBox *AComboBox, TbuRecordSet *ARecords, const QString &ADisplayField,
                               const QString &AValueField, bool CheckContainer, const QVariant &ANullCaption,
                               const QString &ABracketDisplayField, std::function<void(TComboBoxProxy *)> AOnAfterFill)
    : QObject(AComboBox), FComboBox(AComboBox), FRecords(ARecords)
{
    // An empty FNullCaption is what tells Fill to add no such entry.
    if (ANullCaption.isValid() && !ANullCaption.isNull())
        FNullCaption = ANullCaption.toString();
    if (!ABracketDisplayField.isEmpty())
        FBracketDisplayField = ARecords->Container()->FieldByName(ABracketDisplayField);
    // Must be set before Init, whose first Fill already calls it. The callback therefore runs
    // while the constructor is still working, before the caller has the new pointer.
    OnAfterFill = std::move(AOnAfterFill);
    Init(ADisplayField, AValueField, CheckContainer);
}

TComboBoxProxy::TComboBoxProxy(QComboBox *AComboBox, TbuRecordSet *ARecords, TbuField *ADisplayField,
                               TbuField *AValueField, const QString &AllItemsCaption, const QString &NotSetCaption)
    : QObject(AComboBox), FComboBox(AComboBox), FRecords(ARecords)
{
    // The captions are set before Init because its Fill inserts their entries.
    FEmptyString = NotSetCaption;
    FNullOnClear = true;
    FNullCaption = AllItemsCaption;
    Init(ADisplayField->Name(), AValueField ? AValueField->Name() : QString(), true);
}

void TComboBoxProxy::Init(const QString &ADisplayField, const QString &AValueField, bool CheckContainer)
{
    FDisplayField = FRecords->Container()->FieldByName(ADisplayField);
    if (!AValueField.isEmpty())
        FValueField = FRecords->Container()->FieldByName(AValueField);
    FEnabled = FComboBox->isEnabled();
    FComboBox->installEventFilter(this);
    // Runs before the eventer is added, so a change notice raised here does not reach this proxy;
    // the Fill at the end lists the records.
    if (CheckContainer)
        FRecords->Container()->SQLCheckUp(true, false);
    // The handler captures this, so the destructor has to remove it while the set is still alive.
    FEventer = FRecords->Eventers().AddEventer([this](TbuRecordSet *, TbuDataEvents E, TbuRecord, TbuEventOption) {
        // The set is going away: pointer and handle are dropped so that the destructor will not
        // call into it. FRecords stays null from here on, and Fill, FindByKey and Refresh check
        // for that.
        if (E & devRecordSetDeleted) {
            FRecords = nullptr;
            FEventer = 0;
            FSelKey.clear();
            FComboBox->clear();
            return;
        }
        // Fill blocks the combo box's signals, so the remembered key survives the rebuild and
        // RestoreSelection can look it up among the new records.
        if (E & devAfterDataChange) {
            Fill();
            RestoreSelection();
        }
    });
    // Key values are read when the choice is made, while the record is still there to read.
    // FFilling keeps the proxy's own index changes from overwriting them.
    connect(FComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] {
        if (!FFilling)
            RememberSelection();
    });
    Fill();
}

// Touches only the record set. When the combo box, as parent, deletes this object, its own
// QComboBox part has already been destroyed.
TComboBoxProxy::~TComboBoxProxy()
{
    if (FRecords && FEventer)
        FRecords->Eventers().RemoveEventer(FEventer);
}

// Needs a non-null FRecords. FindByKey builds its field list with the same call, so values and
// fields line up by position.
QVariantList TComboBoxProxy::KeyOf(TbuRecord R) const
{
    QVariantList k;
    for (TbuField *f : IdentityFields(FRecords->Container(), FValueField))
        k.append(f->GetAsVariant(R));
    return k;
}

TbuRecord TComboBoxProxy::FindByKey(const QVariantList &K) const
{
    return FRecords ? LocateIn(FRecords, IdentityFields(FRecords->Container(), FValueField), K) : nullptr;
}

// Stores either the key values of the chosen record or the data of the special entry, such as 0
// for ComboNullEntry. With nothing chosen the key is empty and FSelSpecial is -1.
void TComboBoxProxy::RememberSelection()
{
    const int i = FComboBox->currentIndex();
    FSelKey.clear();
    FSelSpecial = -1;
    if (i < 0)
        return;
    if (TbuRecord r = ItemRecord(FComboBox, i))
        FSelKey = KeyOf(r);
    else
        FSelSpecial = FComboBox->itemData(i).value<qintptr>();
}

void TComboBoxProxy::RestoreSelection()
{
    // Silences only the proxy's own handler. Signals are not blocked, so other listeners hear
    // about the reselection.
    FFilling = true;
    int index = -1;
    if (!FSelKey.isEmpty()) {
        // A record that is gone falls back to the null-caption entry if there is one.
        if (TbuRecord r = FindByKey(FSelKey))
            index = IndexOfData(FComboBox, reinterpret_cast<qintptr>(r));
        else if (!FNullCaption.isEmpty())
            index = IndexOfData(FComboBox, ComboNullEntry);
        else if (!FCanClear)
            index = FComboBox->currentIndex();
    } else if (FSelSpecial != -1) {
        // Gives -1, no selection, if the entry was dropped because its caption is now empty.
        index = IndexOfData(FComboBox, FSelSpecial);
    }
    FComboBox->setCurrentIndex(index);
    FFilling = false;
    // The handler was silenced, so the result is stored here. If key {7} was not found and the
    // null-caption entry was taken, FSelKey is now empty and FSelSpecial 0; a later return of
    // record 7 will not reselect it.
    RememberSelection();
}

void TComboBoxProxy::Fill()
{
    if (!FComboBox)
        return;
    FFilling = true;
    {
        // Listeners should not see the passing states of clearing and adding.
        const QSignalBlocker block(FComboBox);
        FComboBox->clear();
        if (FRecords)
            for (TbuRecord r : *FRecords) {
                QString text = FDisplayField->GetDisplayText(r, QString());
                if (FBracketDisplayField) {
                    const QString b = FBracketDisplayField->GetDisplayText(r, QString());
                    // Both parts go in through one arg call, so a "%2" inside the display text is
                    // not itself replaced.
                    if (!b.isEmpty())
                        text = QStringLiteral("%1 (%2)").arg(text, b);
                }
                FComboBox->addItem(text, ItemData(r));
            }
        // Both special entries are inserted at 0, the null caption last, so it ends up first. With
        // both captions and three records the order is null caption 0, not-set 1, records 2 to 4.
        if (!FEmptyString.isEmpty())
            FComboBox->insertItem(0, FEmptyString, QVariant::fromValue(ComboNotSetEntry));
        if (!FNullCaption.isEmpty())
            FComboBox->insertItem(0, FNullCaption, QVariant::fromValue(ComboNullEntry));
        // QComboBox may select the first item by itself when items are added to an empty box; this
        // undoes that. Callers that want a selection restore it afterwards.
        FComboBox->setCurrentIndex(-1);
    }
    FFilling = false;
    // Called before the count is tested below, so items added by the callback keep the box
    // enabled. Special entries count as items too.
    if (OnAfterFill)
        OnAfterFill(this);
    if (FDisabledIfEmpty)
        SetEnabled(FComboBox->count() > 0);
}

// Also the way to show a changed caption, since SetNullCaption and SetEmptyString only store the
// text. The listed records must still be alive, because RememberSelection reads their fields.
void TComboBoxProxy::Refill()
{
    RememberSelection();
    Fill();
    RestoreSelection();
}

void TComboBoxProxy::Refresh()
{
    if (FRecords)
        FRecords->Container()->SQLCheckUp(true, false);
}

TbuRecord TComboBoxProxy::SelRecord() const
{
    return ItemRecord(FComboBox, FComboBox->currentIndex());
}

// A null record has the same data value as ComboNullEntry (0), so nullptr selects the null-caption
// entry if it exists. A record that is not listed clears the selection if FCanClear is set;
// otherwise the old choice stays.
void TComboBoxProxy::SetSelRecord(TbuRecord R)
{
    const qintptr key = reinterpret_cast<qintptr>(R);
    if (FComboBox->currentIndex() >= 0 && FComboBox->itemData(FComboBox->currentIndex()).value<qintptr>() == key)
        return;
    const int i = IndexOfData(FComboBox, key);
    if (i >= 0)
        FComboBox->setCurrentIndex(i);
    else if (FCanClear)
        FComboBox->setCurrentIndex(-1);
}

QVariant TComboBoxProxy::Value() const
{
    TbuRecord r = SelRecord();
    return r && FValueField ? FValueField->GetAsVariant(r) : QVariant();
}

// A value that no record holds is treated like an invalid one: both pass nullptr to SetSelRecord.
// Without a value field the call does nothing.
void TComboBoxProxy::SetValue(const QVariant &V)
{
    if (!FValueField)
        return;
    if (!V.isValid()) {
        SetSelRecord(nullptr);
        return;
    }
    SetSelRecord(FRecords ? LocateIn(FRecords, {FValueField}, {V}) : nullptr);
}

// The raw item data: -1 for no selection, 0 or -2 for the special entries, otherwise a record's
// address.
qintptr TComboBoxProxy::CustomValue() const
{
    const int i = FComboBox->currentIndex();
    return i < 0 ? -1 : FComboBox->itemData(i).value<qintptr>();
}

// Unlike SetSelRecord this ignores FCanClear: data that is not in the list clears the selection.
void TComboBoxProxy::SetCustomValue(qintptr V)
{
    FComboBox->setCurrentIndex(V == -1 ? -1 : IndexOfData(FComboBox, V));
}

QVariant TComboBoxProxy::AsVariant() const
{
    const qintptr c = CustomValue();
    // A QVariant holding nullptr is null yet valid, which is how IsUsed tells the not-set entry
    // from no filter at all.
    if (c == ComboNotSetEntry)
        return QVariant::fromValue(nullptr);
    if (c == -1 || c == ComboNullEntry)
        return QVariant();
    return Value();
}

void TComboBoxProxy::SetAsVariant(const QVariant &V)
{
    // Validity has to be tested first, because an invalid QVariant also reports isNull().
    if (!V.isValid())
        SetCustomValue(ComboNullEntry);
    else if (V.isNull())
        SetCustomValue(ComboNotSetEntry);
    else
        SetValue(V);
}

// Index counts combo box items, special entries included. With both captions present the first
// record is at 2, and indexes 0 and 1 give an invalid QVariant.
QVariant TComboBoxProxy::GetValues(int Index) const
{
    TbuRecord r = ItemRecord(FComboBox, Index);
    return r && FValueField ? FValueField->GetAsVariant(r) : QVariant();
}

void TComboBoxProxy::SetEnabled(bool V)
{
    // The widget is checked as well as FEnabled, since other code can enable or disable it
    // directly.
    if (V == FEnabled && FComboBox->isEnabled() == V)
        return;
    FComboBox->setEnabled(V);
    SetComboColor(FComboBox, V);
    FEnabled = V;
}

// Switching the option off leaves the box in its present state; it does not enable it again.
void TComboBoxProxy::SetDisabledIfEmpty(bool V)
{
    if (V == FDisabledIfEmpty)
        return;
    FDisabledIfEmpty = V;
    if (V)
        SetEnabled(FComboBox->count() > 0);
}

bool TComboBoxProxy::eventFilter(QObject *, QEvent *E)
{
    if (E->type() != QEvent::KeyPress || !FCanClear)
        return false;
    const int key = static_cast<QKeyEvent *>(E)->key();
    if (key != Qt::Key_Delete && key != Qt::Key_Backspace)
        return false;
    // Finds the index of the null-caption entry by selecting it with signals blocked, then puts
    // the old index back, so that SetComboItemIndex makes the real change. With was = 4 and the
    // entry at 0, the box returns to 4 before the move to 0.
    if (FNullOnClear) {
        const int was = FComboBox->currentIndex();
        int now;
        {
            const QSignalBlocker block(FComboBox);
            SetAsVariant(QVariant());
            now = FComboBox->currentIndex();
            FComboBox->setCurrentIndex(was);
        }
        SetComboItemIndex(FComboBox, now);
    } else {
        SetComboItemIndex(FComboBox, -1);
    }
    // The key is not consumed; the combo box still handles it.
    return false;
}

// ---------------------------------------------------------------- lookup combo wrapper

class TComboBoxWrapper::TKeyFilter : public QObject
{
public:
    // Owned by the combo box, so it can outlive the wrapper. The wrapper's destructor sets FW to
    // null, after which the filter ignores events.
    TKeyFilter(TComboBoxWrapper *W, QComboBox *C) : QObject(C), FW(W) { C->installEventFilter(this); }
    TComboBoxWrapper *FW;

protected:
    bool eventFilter(QObject *, QEvent *E) override
    {
        if (!FW || E->type() != QEvent::KeyPress || FW->IsRequired())
            return false;
        const int key = static_cast<QKeyEvent *>(E)->key();
        if (key != Qt::Key_Delete && key != Qt::Key_Backspace)
            return false;
        // Fill puts the null-caption entry at index 0, so the caption alone decides the target.
        const int target = FW->FNullCaption.isEmpty() ? -1 : 0;
        if (FW->FComboBox->currentIndex() != target)
            SetComboItemIndex(FW->FComboBox, target);
        return false;
    }
};

TComboBoxWrapper::TComboBoxWrapper(TWrapperList *AList, const QString &ALookupField, QComboBox *AComboBox,
                                   QLabel *AFieldCaptionLabel, TOnRecordAccept OnAcceptRecord)
    : TDataWrapper(AList, ALookupField, AComboBox, AFieldCaptionLabel), FComboBox(AComboBox)
{
    auto *lookup = dynamic_cast<TbuLookupField *>(FField);
    if (!lookup)
        throw Exception(QStringLiteral("%1: not a lookup field").arg(ALookupField));
    if (!IsIgnored() && !lookup->IsResolved())
        lookup->LookupUpdate();
    // An ignored wrapper keeps a null record set, and Setup then returns at once, leaving field
    // lists, eventer and key handler empty.
    FRecords = IsIgnored() ? nullptr : lookup->LookupContainer()->Records();
    FNullCaption = LookupNullCaption(lookup);
    Setup(lookup->sKeyFields(), lookup->sLookupKeyFields(), lookup->sResultField(), std::move(OnAcceptRecord));
}

TComboBoxWrapper::TComboBoxWrapper(TWrapperList *AList, const QString &AField, QComboBox *AComboBox,
                                   TbuRecordSet *ALookupRecords, const QString &ALookupDisplayField,
                                   const QString &ALookupIDField, QLabel *AFieldCaptionLabel,
                                   TOnRecordAccept OnAcceptRecord)
    : TDataWrapper(AList, AField.section(u';', 0, 0), AComboBox, AFieldCaptionLabel), FComboBox(AComboBox),
      FRecords(ALookupRecords)
{
    Setup(AField, ALookupIDField, ALookupDisplayField, std::move(OnAcceptRecord));
}

void TComboBoxWrapper::Setup(const QString &AKeys, const QString &ALookupKeys, const QString &ADisplays,
                             TOnRecordAccept OnAcceptRecord)
{
    if (IsIgnored() || !FRecords)
        return;
    TbuDataContainer *lookupC = FRecords->Container();
    // FKeyFields and FLookupKeyFields are paired by position: LoadValue and SaveValue rely on the
    // same order in both.
    FKeyFields = List()->Container()->Fields()->MakeList(AKeys, u';', true);
    FLookupKeyFields = lookupC->Fields()->MakeList(ALookupKeys, u';', true);
    FDisplayFields = lookupC->Fields()->MakeList(ADisplays, u';', true);
    lookupC->SQLCheckUp(true, false);
    if (OnAcceptRecord) {
        auto filter = std::make_unique<TbuCustomRecordsFilter>(lookupC, true);
        filter->SetOnAccept(std::move(OnAcceptRecord));
        filter->FullReindex();
        // From here on the wrapper works with its own filter instead of the given set, so the
        // eventer below is attached to the filter. FOwnRecords holds the ownership.
        FRecords = filter.get();
        FOwnRecords = std::move(filter);
        FAutoFreeRecords = true;
    }
    FEventer = FRecords->Eventers().AddEventer([this](TbuRecordSet *, TbuDataEvents E, TbuRecord, TbuEventOption) {
        if (E & devRecordSetDeleted) {
            FRecords = nullptr;
            FEventer = 0;
            FComboBox->clear();
            return;
        }
        if (E & (devAfterDataChange | devAfterLayoutChange))
            UpdateLookupRecords();
    });
    // The combo box is the context object, so the connection would outlast the wrapper; the
    // destructor cuts it through the saved handle.
    FIndexConnection = QObject::connect(FComboBox, qOverload<int>(&QComboBox::currentIndexChanged), FComboBox,
                                        [this] {
                                            if (!FFilling)
                                                Remember();
                                        });
    Fill();
    FKeyHandler = new TKeyFilter(this, FComboBox);
}

TComboBoxWrapper::~TComboBoxWrapper()
{
    QObject::disconnect(FIndexConnection);
    if (FRecords && FEventer)
        FRecords->Eventers().RemoveEventer(FEventer);
    // FKeyHandler is a QPointer and reads as null if the combo box was destroyed first.
    if (auto *k = static_cast<TKeyFilter *>(FKeyHandler.data()))
        k->FW = nullptr;
    // Freed only after the eventer was removed above, because FRecords may point to this very
    // filter.
    FOwnRecords.reset();
}

void TComboBoxWrapper::Remember()
{
    FSelKey.clear();
    if (TbuRecord r = CurrentRec())
        for (TbuField *f : FLookupKeyFields)
            FSelKey.append(f->GetAsVariant(r));
}

void TComboBoxWrapper::Fill()
{
    FFilling = true;
    {
        const QSignalBlocker block(FComboBox);
        FComboBox->clear();
        if (FRecords)
            for (TbuRecord r : *FRecords) {
                // The first display field is the text and the others follow in brackets: values
                // Alpha, 10 and X give "Alpha(10,X)".
                QString text = FDisplayFields.isEmpty() ? QString() : FDisplayFields[0]->GetDisplayText(r, QString());
                if (FDisplayFields.size() > 1) {
                    QStringList rest;
                    for (int i = 1; i < FDisplayFields.size(); ++i)
                        rest << FDisplayFields[i]->GetDisplayText(r, QString());
                    text += u'(' + rest.join(u',') + u')';
                }
                FComboBox->addItem(text, ItemData(r));
            }
        if (!FNullCaption.isEmpty())
            FComboBox->insertItem(0, FNullCaption, QVariant::fromValue(ComboNullEntry));
        FComboBox->setCurrentIndex(-1);
    }
    FFilling = false;
}

void TComboBoxWrapper::SetNullCaption(const QString &V)
{
    if (V == FNullCaption)
        return;
    FNullCaption = V;
    if (FRecords)
        UpdateLookupRecords();
}

void TComboBoxWrapper::UpdateLookupRecords()
{
    // Both values are taken before Fill, which resets the index to -1, and before Remember, which
    // rewrites FSelKey.
    const QVariantList was = FSelKey;
    const bool hadSelection = FComboBox->currentIndex() >= 0;
    Fill();
    FFilling = true;
    TbuRecord again = was.isEmpty() ? nullptr : LocateIn(FRecords, FLookupKeyFields, was);
    // Nothing was chosen, so the null-caption entry at index 0 is shown. This and the reselection
    // below are silent, as the value has not changed.
    if (was.isEmpty() && !FNullCaption.isEmpty()) {
        const QSignalBlocker block(FComboBox);
        FComboBox->setCurrentIndex(0);
    } else if (again) {
        const QSignalBlocker block(FComboBox);
        FComboBox->setCurrentIndex(IndexOfData(FComboBox, reinterpret_cast<qintptr>(again)));
    }
    FFilling = false;
    if (was.isEmpty() || again) {
        Remember();
        return;
    }
    // The chosen record is gone or filtered out: the selection clears, and says so.
    FSelKey.clear();
    if (hadSelection)
        FireComboChange(FComboBox);
}

void TComboBoxWrapper::Select(TbuRecord R)
{
    const int i = R ? IndexOfData(FComboBox, reinterpret_cast<qintptr>(R))
                    : (FNullCaption.isEmpty() ? -1 : IndexOfData(FComboBox, ComboNullEntry));
    FComboBox->setCurrentIndex(i);
    // Called directly because the index handler does not run when signals are blocked, as in
    // SetCurrentRec, or when the index stays the same.
    Remember();
}

bool TComboBoxWrapper::Locate(const QVariant &AKeyValue)
{
    return LocateV({AKeyValue});
}

// Fewer values than key fields compare only the leading fields: {7} against A;B finds the first
// record with A = 7. A failed search still moves the selection, to the null-caption entry or to
// none.
bool TComboBoxWrapper::LocateV(const QVariantList &AKeyValues)
{
    QList<TbuField *> fields = FLookupKeyFields.mid(0, AKeyValues.size());
    TbuRecord r = LocateIn(FRecords, fields, AKeyValues);
    Select(r);
    return r != nullptr;
}

TbuRecord TComboBoxWrapper::CurrentRec() const
{
    return ItemRecord(FComboBox, FComboBox->currentIndex());
}

void TComboBoxWrapper::SetCurrentRec(TbuRecord R)
{
    {
        // Without the block a real change would be announced twice, once by the index and once by
        // FireComboChange.
        const QSignalBlocker block(FComboBox);
        Select(R);
    }
    FireComboChange(FComboBox);
}

qint64 TComboBoxWrapper::CurrentValue() const
{
    TbuRecord r = CurrentRec();
    return r && !FLookupKeyFields.isEmpty() ? FLookupKeyFields[0]->GetAsInt64(r) : -1;
}

QString TComboBoxWrapper::CurrentValueStr() const
{
    TbuRecord r = CurrentRec();
    return r && !FLookupKeyFields.isEmpty() ? FLookupKeyFields[0]->GetAsWString(r) : QString();
}

// No choice gives a valid QVariant that is null, unlike the invalid one from
// TComboBoxProxy::Value().
QVariant TComboBoxWrapper::CurrentValueV() const
{
    TbuRecord r = CurrentRec();
    return r && !FLookupKeyFields.isEmpty() ? FLookupKeyFields[0]->GetAsVariant(r) : QVariant::fromValue(nullptr);
}

bool TComboBoxWrapper::IsReadOnly() const
{
    return !FComboBox->isEnabled();
}

void TComboBoxWrapper::SetIsReadOnly(bool Value)
{
    FComboBox->setEnabled(!Value);
    SetComboColor(FComboBox, !Value);
}

// A box with items stays visible, and the null-caption entry counts as one. An empty box hides if
// it lists the container's whole set; if a filter emptied it, it hides only when the container is
// externally loaded and has no records itself.
bool TComboBoxWrapper::ShouldHide()
{
    if (IsIgnored())
        return true;
    if (FComboBox->count() > 0 || !FRecords)
        return false;
    TbuDataContainer *c = FRecords->Container();
    return FRecords == c->Records() ||
           (c->State().testFlag(csuExternalLoaded) && c->Records()->RecordCount() == 0);
}

void TComboBoxWrapper::LoadValue(TbuRecord ARecord)
{
    QVariantList keys;
    for (TbuField *f : FKeyFields)
        keys.append(f->GetAsVariant(ARecord));
    LocateV(keys);
    // While inserting, a required field with a single item gets that item preselected. Nothing is
    // written to the record here; that is left to SaveValue.
    if (!CurrentRec() && IsRequired() && List()->Container()->UserEditMode() == uemInsert && FComboBox->count() == 1)
        Select(ItemRecord(FComboBox, 0));
}

void TComboBoxWrapper::SaveValue(TbuRecord ARecord)
{
    // Comes before the first write, so an exception raised here leaves ARecord unchanged.
    CheckRequiredErorr();
    TbuRecord r = CurrentRec();
    for (int i = 0; i < FKeyFields.size(); ++i) {
        // Key fields without a counterpart are set to null: with keys A;B and the single lookup
        // key ID, A receives ID and B becomes null.
        if (!r || i >= FLookupKeyFields.size())
            FKeyFields[i]->SetNull(ARecord);
        else
            FKeyFields[i]->CopyFrom(ARecord, FLookupKeyFields[i], r);
    }
}

// ---------------------------------------------------------------- free routines

QString LookupNullCaption(TbuField *AField)
{
    if (!AField || AField->FieldKind() != fkLookup || !AField->DOMNode())
        return QString();
    TbuXMLNode *form = AField->DOMNode()->FindElement("view:form", false);
    return form ? FromAnsi(form->AttrByName("nullcaption", QByteArray())) : QString();
}

// Nothing here follows the record set, so the stored addresses are good only while the records
// live.
void FillComboFromRecords(QComboBox *ACombo, TbuRecordSet *ARecords, const QString &ADisplayFieldName, bool AClear)
{
    TbuField *f = ARecords->Container()->FieldByName(ADisplayFieldName);
    const QSignalBlocker block(ACombo);
    if (AClear)
        ACombo->clear();
    for (TbuRecord r : *ARecords)
        ACombo->addItem(f->GetDisplayText(r, QString()), ItemData(r));
}

void FillComboWithValues(QComboBox *ACombo, TbuRecordSet *ARecords, const QString &ADisplayFieldName,
                         const QString &AValueFieldName, bool AClear)
{
    TbuField *d = ARecords->Container()->FieldByName(ADisplayFieldName);
    TbuField *v = ARecords->Container()->FieldByName(AValueFieldName);
    const QSignalBlocker block(ACombo);
    if (AClear)
        ACombo->clear();
    for (TbuRecord r : *ARecords) {
        if (v->IsNull(r))
            continue;
        const int value = v->GetAsInteger(r);
        // -1 is what GetComboValue returns for no choice, so it cannot also be an item's value.
        // Items added before the exception stay in the box.
        if (value == -1)
            throw Exception(QStringLiteral("Недопустимое значение"));
        ACombo->addItem(d->GetDisplayText(r, QString()), value);
    }
}

int GetComboValue(QComboBox *ACombo)
{
    if (ACombo->currentIndex() < 0 && !ACombo->isEditable())
        return -1;
    // In an editable box typed text may match an item without being its index. The match is then
    // made current, so this getter can change the selection and emit signals.
    if (ACombo->currentIndex() < 0) {
        const int i = ACombo->findText(ACombo->currentText());
        if (i < 0)
            return -1;
        ACombo->setCurrentIndex(i);
    }
    return ACombo->currentData().toInt();
}

// An unknown value returns false and leaves the selection as it was.
bool SetComboValue(QComboBox *ACombo, int AValue)
{
    const int i = ACombo->findData(AValue);
    if (i < 0)
        return false;
    ACombo->setCurrentIndex(i);
    return true;
}
