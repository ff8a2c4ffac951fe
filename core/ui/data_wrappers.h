#pragma once
// Control-to-field wrappers: an edit window binds its Qt editors to the fields of one container
// through a TWrapperList. Each wrapper pairs one field with one control (and its caption label);
// the list loads a record's values into the controls, writes them back, checks required fields,
// applies the metadata's and the user's read-only rules and hides the controls of fields the
// database does not have. One wrapper class per kind of control:
//
//   QLabel          TLabelWrapper            QCheckBox       TCheckBoxWrapper
//   QLineEdit       TEditWrapper             QDateEdit       TRxDateWrapper
//   QPlainTextEdit  TMemoWrapper             QDateTimeEdit   TDBDateTimeEditEhWrapper
//   QComboBox       TEditCBWrapper (plain field), TComboBoxWrapper (lookup, combo_proxy.h)
//   QDoubleSpinBox  TTDBNumberEditEhWrapper  TColorPickerButton  TColorPickerButtonWrapper
//   QLineEdit over a lookup field, or with a "…" button: button_edit_wrappers.h
//
// Money is loaded and saved as exact decimals: a number editor over a currency field writes the
// decimal text it shows, or the exact loaded amount when it was not touched, never a double.

#include "ground/exceptions.h"
#include "containers/data_container.h"
#include "containers/record_sets.h"
#include "ui/colors.h"

#include <QDateTime>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QToolButton>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;
class TDataWrapper;
class TComboBoxWrapper;
class TAddressWrapper;

// An empty required field: "Укажите \"<caption>\"".
class EFieldRequired : public EbvxException
{
public:
    using EbvxException::EbvxException;
};

[[noreturn]] void RaiseFieldRequired(const QString &ACaption, QWidget *AControl);
[[noreturn]] void RaiseFieldRequiredByLabel(QLabel *ALabel, QWidget *AControl);
[[noreturn]] void RaiseFieldRequiredByField(TbuField *AField, QWidget *AControl);
// Text that does not convert to the field's type: "Поле \"<caption>\": \"<text>\" не является ...".
[[noreturn]] void RaiseFieldConvertError(TbuField *AField, const QString &AText, QWidget *AControl);
// The form view's "readonly" and, while editing, "editafterinsert" of the field's metadata, and,
// while editing, the user's right to change this field of this record.
bool IsFieldFormReadOnly(TbuDataContainer *AContainer, TbuField *AField, TbuRecord ARecord);

// The multilanguage editor of localizable fields; without it no editor button is offered.
// True when the user took a new value.
extern std::function<bool(QWidget *AOwner, const QString &ACaption, QString &AValue, bool AIsMemo, bool ANoTrim)>
    MultilanguageEditValue;

// A click on a field's caption label puts the focus into the label's control (its buddy), when
// that control can take it. Installed once for the whole program; also by the first wrapper list.
void InstallLabelBehaviours();
void RemoveLabelBehaviours();

class TWrapperList
{
public:
    explicit TWrapperList(TbuDataContainer *AContainer);
    ~TWrapperList();
    TWrapperList(const TWrapperList &) = delete;
    TWrapperList &operator=(const TWrapperList &) = delete;

    TbuDataContainer *Container() const { return FContainer; }
    int Count() const { return int(FItems.size()); }
    TDataWrapper *Items(int Index) const { return FItems[Index]; }

    // The wrapper that suits the control; "Unknown Control Type" for another one.
    TDataWrapper *CreateWrapper(const QString &AField, QWidget *AControl, QLabel *AFieldCaptionLabel = nullptr,
                                bool UseFieldParams = true);
    TDataWrapper *CreateWrapper(TbuField *AField, QWidget *AControl, QLabel *AFieldCaptionLabel = nullptr,
                                bool UseFieldParams = true);
    TComboBoxWrapper *CreateWrapper(const QString &AField, QComboBox *AComboBox, TbuRecordSet *ALookupRecords,
                                    const QString &ALookupDisplayField, const QString &ALookupIDField,
                                    QLabel *AFieldCaptionLabel);
    TComboBoxWrapper *CreateWrapperWithFilter(const QString &ALookupField, QComboBox *AComboBox,
                                              QLabel *AFieldCaptionLabel, TOnRecordAccept OnAcceptRecord);
    TAddressWrapper *CreateAddressWrapper(const QString &AField, QWidget *ATextEdit, QLabel *AFieldCaptionLabel,
                                          QWidget *AButton);
    // Finds editor and caption label under AWinControl by their names (lblName, edName, cmbName...).
    TDataWrapper *AutoCreateWrapper(QWidget *AWinControl, const QString &FieldName);
    void AutoCreateWrappers(QWidget *AWinControl, const QString &FieldNames);

    void LoadValues(TbuRecord ARecord);
    void LoadValues();
    // The first empty required field raises after the wrappers before it wrote their values.
    void SaveValues(TbuRecord ARecord, bool SkipReadOnly);
    void SaveValues(bool SkipReadOnly = false);
    bool CheckRequired() const;
    void CheckRequiredErorr();
    void SetSkipCheckError(bool Value);
    void SetReadOnly(bool Value);
    TDataWrapper *FindWrapperByControl(QWidget *Control) const;
    TDataWrapper *WrapperByControl(QWidget *Control) const;
    TDataWrapper *WrapperByField(const QString &FieldName) const;
    TDataWrapper *WrapperByField(TbuField *Field) const;

private:
    friend class TDataWrapper;
    void Add(TDataWrapper *W) { FItems.push_back(W); }
    void Remove(TDataWrapper *W);
    TbuDataContainer *FContainer;
    std::vector<TDataWrapper *> FItems;
    bool FDestroying = false;
};

class TDataWrapper
{
public:
    TDataWrapper(TWrapperList *AList, const QString &AField, QWidget *AControl, QLabel *AFieldCaptionLabel);
    virtual ~TDataWrapper();
    TDataWrapper(const TDataWrapper &) = delete;
    TDataWrapper &operator=(const TDataWrapper &) = delete;

    TWrapperList *List() const { return FList; }
    TbuField *Field() const { return FField; }
    QWidget *Control() const { return FControl; }
    QLabel *FieldCaptionLabel() const { return FFieldCaptionLabel; }
    QLabel *RequiredLabel() const { return FRequiredLabel; }
    bool SkipErrorRequired() const { return FSkipErrorRequired; }
    void SetSkipErrorRequired(bool V) { FSkipErrorRequired = V; }

    bool IsRequired() const;
    virtual void SetIsRequired(bool Value);
    bool IsIgnored() const { return FField->IsIgnored(); }
    virtual bool IsReadOnly() const = 0;
    virtual void SetIsReadOnly(bool Value) = 0;
    bool NoTrim() const;
    void SetNoTrim(bool Value);

    virtual bool ShouldHide() { return IsIgnored(); }
    virtual void LoadValue(TbuRecord ARecord) = 0;
    virtual void SaveValue(TbuRecord ARecord) = 0;
    virtual bool IsNull() = 0;
    void LoadValue();
    void SaveValue();

    bool SetFocus();
    bool CheckRequired() { return IsRequired() && IsNull(); }
    void CheckRequiredErorr();

protected:
    // The field may be replaced by a descendant's constructor (an ID-and-name wrapper).
    void SetField(TbuField *AField) { FField = AField; }
    QString Trimmed(const QString &S) const { return NoTrim() ? S : S.trimmed(); }

    TWrapperList *FList;
    TbuField *FField;
    QPointer<QLabel> FFieldCaptionLabel;
    QPointer<QWidget> FControl;
    QLabel *FRequiredLabel = nullptr;
    bool FSkipErrorRequired = false;
    int FRequiredOverride = -1;
    int FNoTrimOverride = -1;
};

class TLabelWrapper : public TDataWrapper
{
public:
    using TDataWrapper::TDataWrapper;
    QLabel *Control() const;
    bool IsReadOnly() const override { return true; }
    void SetIsReadOnly(bool) override {}
    void LoadValue(TbuRecord ARecord) override;
    void SaveValue(TbuRecord) override {}
    bool IsNull() override { return false; }
};

class TMultilanguageHook;

class TEditWrapper : public TDataWrapper
{
public:
    TEditWrapper(TWrapperList *AList, const QString &AField, QLineEdit *AEdit, QLabel *AFieldCaptionLabel);
    ~TEditWrapper() override;
    QLineEdit *Control() const;
    bool IsReadOnly() const override;
    void SetIsReadOnly(bool Value) override;
    void LoadValue(TbuRecord ARecord) override;
    void SaveValue(TbuRecord ARecord) override;
    bool IsNull() override;
    // The multilanguage button while the edit has the focus; nil otherwise.
    QToolButton *MUDButton() const;

private:
    TMultilanguageHook *FHook = nullptr;
};

class TMemoWrapper : public TDataWrapper
{
public:
    TMemoWrapper(TWrapperList *AList, const QString &AField, QPlainTextEdit *AMemo, QLabel *AFieldCaptionLabel);
    ~TMemoWrapper() override;
    QPlainTextEdit *Control() const;
    bool IsReadOnly() const override;
    void SetIsReadOnly(bool Value) override;
    void LoadValue(TbuRecord ARecord) override;
    void SaveValue(TbuRecord ARecord) override;
    bool IsNull() override;
    QToolButton *MUDButton() const;

private:
    TMultilanguageHook *FHook = nullptr;
};

class TEditCBWrapper : public TDataWrapper
{
public:
    using TDataWrapper::TDataWrapper;
    QComboBox *Control() const;
    bool IsReadOnly() const override;
    void SetIsReadOnly(bool Value) override;
    void LoadValue(TbuRecord ARecord) override;
    void SaveValue(TbuRecord ARecord) override;
    bool IsNull() override;
};

class TCheckBoxWrapper : public TDataWrapper
{
public:
    TCheckBoxWrapper(TWrapperList *AList, const QString &AField, QCheckBox *ACheckBox, bool ChangeLabel);
    QCheckBox *Control() const;
    bool IsReadOnly() const override;
    void SetIsReadOnly(bool Value) override;
    void LoadValue(TbuRecord ARecord) override;
    void SaveValue(TbuRecord ARecord) override;
    bool IsNull() override;
};

// Date editors show an empty text for null: their minimum date stands for "no date".
class TRxDateWrapper : public TDataWrapper
{
public:
    TRxDateWrapper(TWrapperList *AList, const QString &AField, QDateEdit *AEdit, QLabel *AFieldCaptionLabel);
    QDateEdit *Control() const;
    bool IsReadOnly() const override;
    void SetIsReadOnly(bool Value) override;
    void LoadValue(TbuRecord ARecord) override;
    void SaveValue(TbuRecord ARecord) override;
    bool IsNull() override;
};

enum TDayEdge { deNone, deBeginOfDay, deEndOfDay };

class TDBDateTimeEditEhWrapper : public TDataWrapper
{
public:
    TDBDateTimeEditEhWrapper(TWrapperList *AList, const QString &AField, QDateTimeEdit *ADateEdit,
                             bool UseFieldParams, QLabel *AFieldCaptionLabel);
    QDateTimeEdit *Control() const;
    TDayEdge DayEdge() const { return FDayEdge; }
    bool IsReadOnly() const override;
    void SetIsReadOnly(bool Value) override;
    void LoadValue(TbuRecord ARecord) override;
    void SaveValue(TbuRecord ARecord) override;
    bool IsNull() override;

private:
    TDayEdge FDayEdge = deNone;
    QDateTime FLast; // the editor's value as loaded or last changed
};

class TTDBNumberEditEhWrapper : public TDataWrapper
{
public:
    TTDBNumberEditEhWrapper(TWrapperList *AList, const QString &AField, QDoubleSpinBox *AControl,
                            bool UseFieldParams, QLabel *AFieldCaptionLabel);
    QDoubleSpinBox *Control() const;
    bool IsReadOnly() const override;
    void SetIsReadOnly(bool Value) override;
    void LoadValue(TbuRecord ARecord) override;
    void SaveValue(TbuRecord ARecord) override;
    bool IsNull() override;
    // The number of decimals a field's format asks for ("0.00" gives 2), or -1 when it has none.
    static int DecimalsOfFormat(const QString &AFormat);

private:
    // The shown text and the exact amount of the last load: an untouched editor saves the amount.
    QString FLoadedText;
    QVariant FLoadedValue;
    // Money without a display format of its own: shown in whole kopecks unless a value has more.
    bool FMoneyDefault = false;
};

// A colour chooser button: a menu with the default entry, then the full colour dialog.
class TColorPickerButton : public QToolButton
{
    Q_OBJECT
public:
    explicit TColorPickerButton(QWidget *Parent = nullptr);
    TColor SelectionColor() const { return FColor; }
    void SetSelectionColor(TColor V);
    // Empty: no default entry.
    QString DefaultText() const { return FDefaultText; }
    void SetDefaultText(const QString &V);
    QAction *DefaultAction() const { return FDefaultAction; }
    QAction *CustomAction() const { return FCustomAction; }
    // Where the colour dialog gets its colour; replaceable for tests.
    std::function<QColor(const QColor &Initial, QWidget *Parent)> ChooseColor;

signals:
    void colorChanged(TColor Color);

private:
    void Repaint();
    TColor FColor = clDefault;
    QString FDefaultText;
    QAction *FDefaultAction;
    QAction *FCustomAction;
};

class TColorPickerButtonWrapper : public TDataWrapper
{
public:
    TColorPickerButtonWrapper(TWrapperList *AList, const QString &AField, TColorPickerButton *AButton,
                              QLabel *AFieldCaptionLabel);
    TColorPickerButton *Control() const;
    TColor Color() const { return FColor; }
    void SetColor(TColor V);
    void SetIsRequired(bool Value) override;
    bool IsReadOnly() const override;
    void SetIsReadOnly(bool Value) override;
    void LoadValue(TbuRecord ARecord) override;
    void SaveValue(TbuRecord ARecord) override;
    bool IsNull() override { return FColor == clDefault; }

private:
    TColor FColor = clDefault;
    bool FUpdating = false;
};

// The length limit of a text control over a field (in characters), by the field's type.
int FieldTextLimit(TbuField *AField);
