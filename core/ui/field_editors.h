#pragma once
// Field editors: the editing control of one container field, made ready for in-place use.
//
// The control is chosen by the field's data type (a line edit, a lookup combo box, a number
// edit, a date-time edit or a check box), configured from the field's metadata (length, format,
// range, alignment), and moves the field's value of a record into the control and back. A value
// the control cannot turn into the field's type is reported to the caller by SaveValue (an
// EConvertError), never dropped. The control belongs to its Qt parent when it has one and to the
// field editor otherwise; the field editor frees it in either case, and only once.

#include "containers/container_types.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPointer>

#include <functional>

class QAction;
class QComboBox;
class TBaseVirtualTree;
class TbuField;

enum TswCEPropertyKind { pkUnknown, pkCheckBox, pkSimple, pkSimpleButton, pkComboBox };

class TswFieldEditor;
using TswLoadValueEvnt = std::function<void(TswFieldEditor *Sender, TbuRecord ARecord)>;
using TswSaveValueEvnt = std::function<void(TswFieldEditor *Sender, TbuRecord ARecord)>;
using TswCheckValueEvnt = std::function<void(TswFieldEditor *Sender, bool &Allow)>;
// The clipboard message in place of the form library's: cut, copy or paste.
enum TswClipboardOp { cboCut, cboCopy, cboPaste };
using TswClipboardValueEvnt = std::function<void(TswFieldEditor *Sender, TbuRecord ARecord, TswClipboardOp &Message)>;
using TswEditButtonClickEvnt = std::function<void(QObject *Sender, TswFieldEditor *Editor)>;

// The number edit of numeric fields: text in, a value of the field's kind out. The range is kept
// exactly: 64-bit limits as integers, never as floating-point values.
class TswNumberEdit : public QLineEdit
{
    Q_OBJECT
public:
    enum TNumberKind { nkInteger, nkInt64, nkFloat, nkCurrency };
    explicit TswNumberEdit(TNumberKind AKind, QWidget *Parent = nullptr);

    TNumberKind NumberKind() const { return FKind; }
    // Integer kinds: the exact limits; the float kinds have none.
    qint64 MinValue() const { return FMin; }
    qint64 MaxValue() const { return FMax; }
    void SetRange(qint64 AMin, qint64 AMax);
    bool HasRange() const { return FHasRange; }
    int DecimalPlaces() const { return FDecimalPlaces; }
    void SetDecimalPlaces(int V) { FDecimalPlaces = V; }
    QString DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString &V) { FDisplayFormat = V; }
    bool UpDown() const { return FUpDown; }
    void SetUpDown(bool V) { FUpDown = V; }
    // Null for an empty text; an integer, a double or (currency) the exact decimal text.
    // Raises EConvertError naming the text when it is no number or out of range.
    QVariant Value() const;
    void SetValue(const QVariant &V);

protected:
    void keyPressEvent(QKeyEvent *E) override;

private:
    TNumberKind FKind;
    qint64 FMin = 0, FMax = 0;
    bool FHasRange = false;
    int FDecimalPlaces = 0;
    QString FDisplayFormat;
    bool FUpDown = false;
};

// Period start and end of a date editor: a date picked into an empty value gets the time of the
// start or end of the day.
enum TDateTimeKindEx { dtkeNoneEh, dtkeBeginEh, dtkeEndEh };

// A date-time edit that can be empty (its lowest value stands for "no date").
class TswDateTimeEdit : public QDateTimeEdit
{
    Q_OBJECT
public:
    enum TKind { dtkDateEh, dtkTimeEh, dtkDateTimeEh };
    explicit TswDateTimeEdit(TKind AKind, QWidget *Parent = nullptr);
    TKind Kind() const { return FKind; }
    TDateTimeKindEx KindEx() const { return FKindEx; }
    void SetKindEx(TDateTimeKindEx V) { FKindEx = V; }
    bool IsEmpty() const { return dateTime() == minimumDateTime(); }
    // Null when empty; a QDate, QTime or QDateTime by kind.
    QVariant Value() const;
    void SetValue(const QVariant &V);

private:
    TKind FKind;
    TDateTimeKindEx FKindEx = dtkeNoneEh;
    bool FSetting = false;
    bool FWasEmpty = true;
};

// A check box over a tree cell; it keeps the tree it belongs to, whose check marks it matches.
class TVTDBCheckBoxEh : public QCheckBox
{
    Q_OBJECT
public:
    explicit TVTDBCheckBoxEh(QWidget *Parent = nullptr);
    TBaseVirtualTree *VirtualTree() const { return FVirtualTree; }
    void SetVirtualTree(TBaseVirtualTree *V) { FVirtualTree = V; }

private:
    TBaseVirtualTree *FVirtualTree = nullptr;
};

class TswFieldEditor
{
public:
    // AOwner becomes the control's Qt parent (may be nil).
    TswFieldEditor(QWidget *AOwner, TbuField *AField, bool AHaveBorder, bool AFlat, bool SkipError);
    ~TswFieldEditor();
    TswFieldEditor(const TswFieldEditor &) = delete;
    TswFieldEditor &operator=(const TswFieldEditor &) = delete;

    TswLoadValueEvnt OnLoadValue;
    TswSaveValueEvnt OnSaveValue;
    TswCheckValueEvnt OnCheckValue;
    TswEditButtonClickEvnt OnClickButton;
    TswClipboardValueEvnt OnClipboard;

    QWidget *Editor() const { return FEditor; }
    // Gives the field editor another control (the old one is not freed: it is its replacer's).
    void ReplaceEditor(QWidget *AEditor, TswCEPropertyKind AKind);
    TswCEPropertyKind Kind() const { return FKind; }
    TbuField *Field() const { return FField; }
    bool Editing() const { return FEditing; }
    bool EditingLocked() const { return FEditingLocked; }

    QVariant Value() const;
    void SetValue(const QVariant &V);
    bool Modified() const;

    void LoadValue(TbuRecord ARecord);
    // Raises when the control's value does not convert to the field's type.
    void SaveValue(TbuRecord ARecord);
    bool CheckValue();

    QAction *AddButton();
    void DoEditButtonClick(QObject *Sender, bool &Handled);
    void LockEditing() { FEditingLocked = true; }
    void UnlockEditing() { FEditingLocked = false; }
    bool CanBeginEdit() const { return !FEditing; }
    bool CanEndEdit();
    bool CanCancelEdit() const { return FEditing && !FEditingLocked; }
    void ShowEditor();
    void HideEditor(QWidget *AFocusControl);

private:
    void CreateControl(QWidget *AOwner, bool AHaveBorder, bool AFlat);
    void WatchChanges();
    // The combo box of a lookup field: its rows' lookup records.
    std::vector<TbuRecord> FComboRecords;

    bool FEditing = false;
    bool FEditingLocked = false;
    QPointer<QWidget> FEditor;
    TswCEPropertyKind FKind = pkUnknown;
    TbuField *FField;
    bool FModified = false;
    bool FLoading = false;
};

// The message of a control that cannot be made.
QString CantCreateEditorText(TbuField *AField);
