#pragma once
// Combo boxes over record sets. TComboBoxProxy lists any record set (display field, an optional
// second field in brackets, an all-items entry and a not-set entry), follows the set when it
// changes and answers the selection as a record, a value or a Variant. TComboBoxWrapper is the
// field wrapper of a combo box over a lookup field: the chosen lookup record gives the key
// values that are loaded and saved.
//
// Both keep their selection across refreshes by the key values of the chosen record, taken when
// it was chosen: a refill never reselects by a record's address, which a reload may have given
// to another record.

#include "ui/data_wrappers.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

class QComboBox;

// Item data of the special entries.
inline constexpr qintptr ComboNullEntry = 0;
inline constexpr qintptr ComboNotSetEntry = -2;

class TComboBoxProxy : public QObject
{
public:
    TComboBoxProxy(QComboBox *AComboBox, TbuRecordSet *ARecords, const QString &ADisplayField,
                   const QString &AValueField, bool CheckContainer);
    // A Null ANullCaption: no null-caption entry.
    TComboBoxProxy(QComboBox *AComboBox, TbuRecordSet *ARecords, const QString &ADisplayField,
                   const QString &AValueField, bool CheckContainer, const QVariant &ANullCaption,
                   const QString &ABracketDisplayField, std::function<void(TComboBoxProxy *)> AOnAfterFill);
    // An all-items entry and a not-set entry; Delete selects the all-items entry.
    TComboBoxProxy(QComboBox *AComboBox, TbuRecordSet *ARecords, TbuField *ADisplayField, TbuField *AValueField,
                   const QString &AllItemsCaption, const QString &NotSetCaption);
    ~TComboBoxProxy() override;

    QComboBox *ComboBox() const { return FComboBox; }
    TbuRecordSet *Records() const { return FRecords; }
    TbuField *DisplayField() const { return FDisplayField; }
    void SetDisplayField(TbuField *V) { FDisplayField = V; }
    TbuField *ValueField() const { return FValueField; }

    QVariant Value() const;
    void SetValue(const QVariant &V);
    TbuRecord SelRecord() const;
    void SetSelRecord(TbuRecord R);
    qintptr CustomValue() const;
    void SetCustomValue(qintptr V);
    // Null for the not-set entry; invalid for no selection and the all-items entry.
    QVariant AsVariant() const;
    void SetAsVariant(const QVariant &V);
    bool IsUsed() const { return AsVariant().isValid(); }
    bool IsReadOnly() const { return !FEnabled; }
    void SetIsReadOnly(bool V) { SetEnabled(!V); }
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool V);
    bool CanClear() const { return FCanClear; }
    void SetCanClear(bool V) { FCanClear = V; }
    bool DisabledIfEmpty() const { return FDisabledIfEmpty; }
    void SetDisabledIfEmpty(bool V);
    QString NullCaption() const { return FNullCaption; }
    void SetNullCaption(const QString &V) { FNullCaption = V; }
    QString EmptyString() const { return FEmptyString; }
    void SetEmptyString(const QString &V) { FEmptyString = V; }
    bool NullOnClear() const { return FNullOnClear; }
    void SetNullOnClear(bool V) { FNullOnClear = V; }
    std::function<void(TComboBoxProxy *)> OnAfterFill;

    QVariant GetValues(int Index) const;
    // The container made current with the database; the proxy refills on the change notice.
    void Refresh();
    // Rebuilds the items keeping the chosen record.
    void Refill();

protected:
    bool eventFilter(QObject *O, QEvent *E) override;

private:
    void Init(const QString &ADisplayField, const QString &AValueField, bool CheckContainer);
    void Fill();
    void RememberSelection();
    void RestoreSelection();
    QVariantList KeyOf(TbuRecord R) const;
    TbuRecord FindByKey(const QVariantList &K) const;

    QComboBox *FComboBox;
    TbuRecordSet *FRecords;
    TbuField *FDisplayField = nullptr;
    TbuField *FValueField = nullptr;
    TbuField *FBracketDisplayField = nullptr;
    bool FEnabled = true;
    bool FCanClear = true;
    bool FDisabledIfEmpty = false;
    QString FNullCaption;
    QString FEmptyString;
    bool FNullOnClear = false;
    TEventerHandle FEventer = 0;
    bool FFilling = false;
    // The chosen entry: its key values, or a special entry.
    QVariantList FSelKey;
    qintptr FSelSpecial = -1;
};

class TComboBoxWrapper : public TDataWrapper
{
public:
    // Over a lookup field of the list's container, optionally keeping only accepted records.
    TComboBoxWrapper(TWrapperList *AList, const QString &ALookupField, QComboBox *AComboBox,
                     QLabel *AFieldCaptionLabel, TOnRecordAccept OnAcceptRecord);
    // Over an explicit record set; field names separated by ";".
    TComboBoxWrapper(TWrapperList *AList, const QString &AField, QComboBox *AComboBox, TbuRecordSet *ALookupRecords,
                     const QString &ALookupDisplayField, const QString &ALookupIDField, QLabel *AFieldCaptionLabel,
                     TOnRecordAccept OnAcceptRecord);
    ~TComboBoxWrapper() override;

    QComboBox *ComboBox() const { return FComboBox; }
    TbuRecordSet *Records() const { return FRecords; }
    bool AutoFreeRecords() const { return FAutoFreeRecords; }
    // The entry of the empty value, first in the list; over a lookup field it starts as the
    // field's own (LookupNullCaption). A change refills keeping the choice.
    QString NullCaption() const { return FNullCaption; }
    void SetNullCaption(const QString &V);

    bool IsReadOnly() const override;
    void SetIsReadOnly(bool Value) override;
    bool ShouldHide() override;
    void LoadValue(TbuRecord ARecord) override;
    void SaveValue(TbuRecord ARecord) override;
    bool IsNull() override { return CurrentRec() == nullptr; }

    void UpdateLookupRecords();
    bool Locate(const QVariant &AKeyValue);
    bool LocateV(const QVariantList &AKeyValues);
    bool LocateStr(const QString &Value) { return Locate(Value); }
    qint64 CurrentValue() const;
    QString CurrentValueStr() const;
    QVariant CurrentValueV() const;
    TbuRecord CurrentRec() const;
    // Always fires the combo box's change.
    void SetCurrentRec(TbuRecord R);

private:
    void Setup(const QString &AKeys, const QString &ALookupKeys, const QString &ADisplays,
               TOnRecordAccept OnAcceptRecord);
    void Fill();
    void Select(TbuRecord R);
    void Remember();
    class TKeyFilter;

    QComboBox *FComboBox;
    QList<TbuField *> FKeyFields;
    TbuRecordSet *FRecords = nullptr;
    std::unique_ptr<TbuRecordSet> FOwnRecords;
    bool FAutoFreeRecords = false;
    QList<TbuField *> FLookupKeyFields;
    QList<TbuField *> FDisplayFields;
    QString FNullCaption;
    TEventerHandle FEventer = 0;
    QPointer<QObject> FKeyHandler; // a child of the combo box, which may go first
    QMetaObject::Connection FIndexConnection;
    bool FFilling = false;
    QVariantList FSelKey; // key values of the chosen record; empty for none
};

// The caption a lookup field shows for its empty value (its view:form "nullcaption"), as its
// combo box's first entry and in grids; empty (no such entry) unless the metadata names one.
QString LookupNullCaption(TbuField *AField);

void FillComboFromRecords(QComboBox *ACombo, TbuRecordSet *ARecords, const QString &ADisplayFieldName, bool AClear);
void FillComboWithValues(QComboBox *ACombo, TbuRecordSet *ARecords, const QString &ADisplayFieldName,
                         const QString &AValueFieldName, bool AClear);
int GetComboValue(QComboBox *ACombo);
bool SetComboValue(QComboBox *ACombo, int AValue);
