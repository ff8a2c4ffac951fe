#pragma once
// Wrappers of values that are chosen, not typed: the value shows as read-only text in a line
// edit or a label, and a "…" button, a double click or a click on the label opens the chooser;
// Delete clears it. TCustomEditButtonWrapper does this for any chooser, TIdNameEditButtonWrapper
// keeps an ID with a name, TAddressWrapper edits a postal address in the address dialog and
// TDBEditWithButtonLookupWrapper chooses a record of a lookup.

#include "ui/data_wrappers.h"

#include <QPointer>
#include <QVariant>

class QAction;

inline const QString DefaultNullCaption = QStringLiteral("( не указан )");

// The modal record chooser of the grid framework; without it a lookup edit chooses nothing.
// True with ARecord set to the chosen record.
extern std::function<bool(QWidget *AOwner, TbuRecordSet *ARecords, TbuRecord &ARecord)> ChooseRecordHook;

class TButtonEditHook;

class TCustomEditButtonWrapper : public TDataWrapper
{
public:
    TCustomEditButtonWrapper(TWrapperList *AList, const QString &AField, QWidget *ATextEdit,
                             QLabel *AFieldCaptionLabel, QWidget *AButton, const QString &ANullCaption);
    ~TCustomEditButtonWrapper() override;

    QString NullCaption() const { return FNullCaption; }
    void SetNullCaption(const QString &V) { FNullCaption = V; }
    bool ShowNullCaption() const { return FShowNullCaption; }
    void SetShowNullCaption(bool V) { FShowNullCaption = V; }
    QWidget *Button() const { return FButton; }
    // The "…" inside a line edit that has no button of its own.
    QAction *OwnEditButton() const { return FOwnEditButton; }

    bool IsReadOnly() const override { return FReadOnlyState; }
    void SetIsReadOnly(bool Value) override;
    void LoadValue(TbuRecord ARecord) override;
    void SaveValue(TbuRecord ARecord) override;

    void SetNull();
    // Opens the chooser; a read-only wrapper takes no new value.
    void Choose();

    virtual void UpdateControl();
    virtual void UpdateText();
    virtual bool ChooseValue(QWidget *AOwner) = 0;
    virtual void ClearValue() = 0;
    virtual QString GetValueText() = 0;

protected:
    QString FNullCaption;
    bool FShowNullCaption;
    QPointer<QWidget> FButton;
    QAction *FOwnEditButton = nullptr;
    bool FReadOnlyState = false;
    // A child of the control: it goes with it, and the wrapper may outlive the control.
    QPointer<TButtonEditHook> FHook;
    bool FButtonHooked = false;
};

class TIdNameEditButtonWrapper : public TCustomEditButtonWrapper
{
public:
    TIdNameEditButtonWrapper(TWrapperList *AList, const QString &AIDField, const QString &ANameField,
                              QWidget *ATextEdit, QLabel *AFieldCaptionLabel, QWidget *AButton,
                              const QString &ANullCaption);
    QVariant IDValue() const { return FIDValue; }
    void SetIDValue(const QVariant &V) { FIDValue = V; }
    QString NameValue() const { return FNameValue; }
    void SetNameValue(const QString &V) { FNameValue = V; }
    TbuField *NameField() const { return FNameField; }
    qint64 IntID() const { return FIDValue.isValid() && !FIDValue.isNull() ? FIDValue.toLongLong() : 0; }

    void LoadValue(TbuRecord ARecord) override;
    // A null ID leaves the name field null (or at its own default): the null caption is a
    // display text, never data.
    void SaveValue(TbuRecord ARecord) override;
    bool IsNull() override;
    void UpdateControl() override;
    void ClearValue() override;
    QString GetValueText() override;
    virtual QString LookupName() = 0;

protected:
    QVariant FIDValue;
    QString FNameValue;
    TbuField *FNameField = nullptr;
};

class TAddressWrapper : public TCustomEditButtonWrapper
{
public:
    using TCustomEditButtonWrapper::TCustomEditButtonWrapper;
    QString Address() const { return FAddress; }
    bool IsPhysical() const { return FIsPhysical; }
    void SetIsPhysical(bool V) { FIsPhysical = V; }
    bool IsShortAddress() const { return FIsShortAddress; }
    void SetIsShortAddress(bool V) { FIsShortAddress = V; }

    void LoadValue(TbuRecord ARecord) override;
    void SaveValue(TbuRecord ARecord) override;
    bool IsNull() override { return FAddress.isEmpty(); }
    void UpdateText() override;
    bool ChooseValue(QWidget *AOwner) override;
    void ClearValue() override { FAddress.clear(); }
    QString GetValueText() override;

private:
    QString FAddress;
    bool FIsPhysical = false;
    bool FIsShortAddress = false;
};

class TDBEditWithButtonLookupWrapper : public TCustomEditButtonWrapper
{
public:
    TDBEditWithButtonLookupWrapper(TWrapperList *AList, const QString &AField, QWidget *ATextEdit,
                                   QLabel *AFieldCaptionLabel, QWidget *AButton, const QString &ANullCaption);
    bool Modified() const { return FModified; }
    TbuRecord LookupRecord() const { return FLookupRecord; }

    void LoadValue(TbuRecord ARecord) override;
    void SaveValue(TbuRecord ARecord) override;
    bool IsNull() override { return FLookupRecord == nullptr; }
    bool ChooseValue(QWidget *AOwner) override;
    void ClearValue() override;
    QString GetValueText() override;

private:
    bool FModified = false;
    TbuRecord FLookupRecord = nullptr;
};
