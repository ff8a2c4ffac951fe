/*
 * Defines the contract between the form generator and the field rows. A caller constructs an item,
 * gives it the wrapper list, options and callback, then calls CreateControl followed by
 * AfterCreateControl; after that LoadValue and SaveValue can be called with records. Subclasses
 * supply the control and, where needed, their own wrapper, while the base class handles the row,
 * caption and geometry. TProcessFieldData carries the state of an item to the callback and brings
 * changed options back.
 */
#pragma once
// The rows of the generated record editor: one item per shown field, each a row panel with a
// caption label and an edit control bound to the field through a data wrapper. The item owns
// nothing: the controls belong to the form, the wrapper to the wrapper list.

#include "containers/container_types.h"
#include "containers/record_sets.h"

#include <QFlags>
#include <QWidget>

class QLabel;
class TbuDataContainer;
class TbuField;
class TDataWrapper;
class TWrapperList;
class TswDataForm;
class TAutoEditItem;

// Bit values, so they can be combined. The items act on eoReadOnly in CreateWrapper and do not
// consult eoSkip themselves.
enum TEditOption { eoReadOnly = 0x1, eoSkip = 0x2 };
Q_DECLARE_FLAGS(TEditOptions, TEditOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TEditOptions)

enum TProcessFieldEvnt { pfeBeforeCreateItem, pfeBeforeCreateControl, pfeOnChangeControl, pfeAfterCreateControl,
                         pfeBeforeDestroyItem };

// Passed to the callback by pointer. The items raise only pfeOnChangeControl themselves.
struct TProcessFieldData
{
    TProcessFieldEvnt Event = pfeBeforeCreateItem;
    TswDataForm *Sender = nullptr;
    QWidget *Owner = nullptr;
    TbuDataContainer *Container = nullptr;
    TbuRecord Rec = nullptr;
    TbuField *Field = nullptr;
    // Works both ways for pfeOnChangeControl: it starts as the item's options, and what the
    // callback leaves here is stored back.
    TEditOptions Options;
    TAutoEditItem *EI = nullptr;
};
using PProcessFieldData = TProcessFieldData *;
using TProcessFieldCallback = void (*)(PProcessFieldData Data, void *UserData);


// Layout metrics at the screen's density; ScaleLayoutMetrics recomputes them from 96 dpi.
struct TAutoEditMetrics
{
    // ScaleLayoutMetrics fills these by position, and since all are int, a changed order would
    // still compile; keep the two lists in step.
    int LabelLeft = 12, Spacing = 4, ControlLeft = 172, RightMargin = 6, ShortWidth = 155, CheckHeight = 17,
        ColorWidth = 75, ColorHeight = 21, BottomSpacing = 4;
};
// Refers to the live metrics, so a later rescale shows through a kept reference. Rows already
// built are not laid out again.
const TAutoEditMetrics &AutoEditMetrics();
void ScaleLayoutMetrics(int PixelsPerInch);

// "pnl" + "client_id" -> "pnlClientId"; "1", "2"... appended while AOwner has that name.
QString MakeControlName(QObject *AOwner, const QString &APrefix, const QString &AFieldName);

class TAutoEditItem
{
public:
    // AField must not be null, as its name is read at once. AOwner is the scope in which control
    // names are kept unique.
    TAutoEditItem(QWidget *AOwner, QWidget *AParent, TbuField *AField);
    virtual ~TAutoEditItem() = default;
    // A copy would share the row, control and wrapper with its source, and the signal handlers
    // would still point at the source.
    TAutoEditItem(const TAutoEditItem &) = delete;
    TAutoEditItem &operator=(const TAutoEditItem &) = delete;

    TbuField *Field() const { return FField; }
    TEditOptions Options() const { return FOptions; }
    // Only stores the flags. The read-only state reaches the wrapper in CreateWrapper, so set it
    // before that.
    void SetOptions(TEditOptions V) { FOptions = V; }
    QWidget *Control() const { return FControl; }
    QLabel *CaptionLabel() const { return FLabel; }
    QWidget *RowPanel() const { return FParent; }
    TWrapperList *WrapperList() const { return FWrapperList; }
    // Has to be set before AfterCreateControl, since CreateWrapper calls through it.
    void SetWrapperList(TWrapperList *V) { FWrapperList = V; }
    TDataWrapper *Wrapper() const { return FWrapper; }
    TProcessFieldCallback OnProcessField() const { return FOnProcessField; }
    void SetOnProcessField(TProcessFieldCallback V) { FOnProcessField = V; }
    void *CallBackUserData() const { return FCallBackUserData; }
    void SetCallBackUserData(void *V) { FCallBackUserData = V; }

    // An override creates FWrapper first and then calls the base version, which finishes the
    // setup.
    virtual void CreateWrapper();
    // Must set FControl with its x and height; the y is replaced by ArrangeControls.
    virtual void CreateControl() = 0;
    virtual void LoadValue(TbuRecord ARecord);
    virtual void SaveValue(TbuRecord ARecord);
    void AfterCreateControl();
    bool CanFocus() const;
    void SetFocus();

protected:
    void CreateCaptionLabel();
    void ArrangeControls();
    // Width follows the row: right edge kept at the right margin.
    void Stretch(QWidget *W);
    void ControlChanged();
    QWidget *FOwner;
    // The row panel made by the constructor. Code casts it to that type, so it must not be
    // replaced.
    QWidget *FParent;
    TbuField *FField;
    TEditOptions FOptions;
    QWidget *FControl = nullptr;
    QLabel *FLabel = nullptr;
    // Comes from the wrapper and may be null.
    QLabel *FReqLbl = nullptr;
    TWrapperList *FWrapperList = nullptr;
    TDataWrapper *FWrapper = nullptr;
    TProcessFieldCallback FOnProcessField = nullptr;
    void *FCallBackUserData = nullptr;
};

class TAutoTextEdit : public TAutoEditItem
{
public:
    using TAutoEditItem::TAutoEditItem;
    void CreateControl() override;
};

class TAutoMemoEdit : public TAutoEditItem
{
public:
    using TAutoEditItem::TAutoEditItem;
    void CreateControl() override;
};

class TAutoNumberEdit : public TAutoEditItem
{
public:
    using TAutoEditItem::TAutoEditItem;
    void CreateControl() override;
};

class TAutoDateEdit : public TAutoEditItem
{
public:
    using TAutoEditItem::TAutoEditItem;
    void CreateControl() override;
};

class TAutoComboEdit : public TAutoEditItem
{
public:
    using TAutoEditItem::TAutoEditItem;
    void CreateControl() override;
    void CreateWrapper() override;
    void LoadValue(TbuRecord ARecord) override;
    // Assign it before AfterCreateControl, which hands it to the wrapper.
    TOnRecordAccept OnAcceptLookUpRecord;
};

class TAutoCheckEdit : public TAutoEditItem
{
public:
    using TAutoEditItem::TAutoEditItem;
    void CreateControl() override;
};

class TAutoColorEdit : public TAutoEditItem
{
public:
    using TAutoEditItem::TAutoEditItem;
    void CreateControl() override;
};

class TAutoButtonedTextEdit : public TAutoEditItem
{
public:
    using TAutoEditItem::TAutoEditItem;
    void CreateControl() override;
};

// Behaves just as its base does, but can be told apart by a dynamic cast.
class TAutoReferenceEdit : public TAutoButtonedTextEdit
{
public:
    using TAutoButtonedTextEdit::TAutoButtonedTextEdit;
};

class TAutoAddressEdit : public TAutoButtonedTextEdit
{
public:
    using TAutoButtonedTextEdit::TAutoButtonedTextEdit;
    void CreateWrapper() override;
};

class TAutoListEdit : public TAutoTextEdit
{
public:
    using TAutoTextEdit::TAutoTextEdit;
    void CreateControl() override;
    QWidget *Button() const { return FButton; }

private:
    // Null until CreateControl has run; the row panel owns the button.
    QWidget *FButton = nullptr;
};
