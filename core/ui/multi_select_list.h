#pragma once
// The drop-down list with check boxes through which a user picks several records of a record
// set: the usual filter control of list screens. It opens under a control (typically a toolbar
// button whose caption then sums up the choice), shows the records flat or as a tree, keeps the
// checked records (and, three-state, the excluded ones), can remember the checked ids in the
// settings, and turns the choice into an SQL condition of typed literals.

#include "ui/anchors.h"
#include "containers/container_types.h"
#include "treegrid/virtual_string_tree.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QAbstractButton;
class QEventLoop;
class QAction;
class QLineEdit;
class QToolBar;
class TbuField;
class TbuRecordSet;

// The form's edges that stay attached while it is resized.

class TfrmMultiselectWrapper : public QWidget
{
    Q_OBJECT
public:
    TfrmMultiselectWrapper(QWidget *AOwner, TbuRecordSet *ARecords, TbuField *ADisplayField,
                           const QString &NullCaption = QString(), bool ATristate = false);
    TfrmMultiselectWrapper(QWidget *AOwner, TbuRecordSet *ARecords, const QString &ADisplayFields,
                           const QString &NullCaption = QString(), bool ATristate = false);
    ~TfrmMultiselectWrapper() override;

    // ---- design
    TVirtualStringTree *vstItems = nullptr;
    QToolBar *tbSearch = nullptr;
    QLineEdit *edSearch = nullptr;
    QAction *acOk, *acCancel, *acSearchPanel, *acFilter, *acFindNext, *acFindPrev, *acFindClose, *acCheck, *acClear,
        *acDefault, *acInvert;

    // ---- the list
    TbuRecordSet *Records() const { return FRecords; }
    QString DisplayFields() const { return FDisplayFields; }
    QChar Delimiter() const { return FDelimiter; }
    TbuField *DisplayField() const;
    bool Tristate() const { return FCheckType == ctTriStateCheckBox; }
    QString NullCaption() const { return FNullCaption; }
    void SetNullCaption(const QString &Value);
    bool ZeroIsAll() const { return FZeroIsAll; }
    void SetZeroIsAll(bool Value) { FZeroIsAll = Value; }
    TbuField *IdField() const { return FIdField; }
    void SetIdField(TbuField *Value) { FIdField = Value; }
    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool Value);
    qintptr Tag() const { return FTag; }
    void SetTag(qintptr Value) { FTag = Value; }
    TAnchors Anchors() const { return FAnchors; }

    // Checked records; nil stands for the null item.
    const std::vector<TbuRecord> &CheckedList() const { return FCheckedList; }
    void SetCheckedList(const std::vector<TbuRecord> &Value);
    const std::vector<TbuRecord> &UnCheckedList() const { return FUnCheckedList; }
    void SetUnCheckedList(const std::vector<TbuRecord> &Value);
    void ClearChecks();

    // ---- tree of a self-referencing record set
    void SetSelfTreeFields(const QString &AIDFieldName, const QString &AParentIDFieldName, bool ARecordsIsSorted);
    bool IsSelfTree();
    void CheckContainer();
    PVirtualNode FindNode(TbuRecord ARecord, PVirtualNode Parent = nullptr);
    PVirtualNode GetNodeByIndex(int Index, PVirtualNode Parent = nullptr);
    TbuRecord NodeRecord(PVirtualNode Node);
    bool IsNullNode(PVirtualNode Node);

    // ---- texts
    QString GetDisplayText(TbuRecord R);
    // The summary for the button: caption and hint.
    void GetCaption(QString &Caption, QString &Hint);
    // A condition on AIdField over the checked values, as typed SQL literals; empty for none.
    QString FormatSQLWhere(const QString &AIdField, TbuField *LookupIdField = nullptr, bool SkipIfAllChecked = true,
                           bool NeedBrackets = false);

    // ---- saved ids
    bool SaveLoadIDs() const { return FSaveLoadIDs; }
    void SetSaveLoadIDs(bool Value);
    void ReLoadIDs();
    // The list's own settings section.
    QString RegistryName() const { return FRegName; }
    void SetRegistryName(const QString &Value) { FRegName = Value; }
    void LoadState();
    void SaveState();

    // ---- showing
    // Opens under the control and waits until the list closes, its owner goes or the program
    // quits; a second call for the same control only closes it.
    void Show(QWidget *AlignControl);
    void Show(const QRect &AlignRect);
    void DoCallBack();

    // The drop-down button the list serves: its caption follows the choice.
    QAbstractButton *Button() const { return FButton; }
    void SetButton(QAbstractButton *B);
    QAbstractButton *ClearButton() const { return FClearButton; }
    void SetClearButton(QAbstractButton *B);

    std::function<void(TfrmMultiselectWrapper *Sender)> CallBack;
    std::function<void(TfrmMultiselectWrapper *Sender)> OnChange;

    // The state a click cycles to.
    TCheckState NextCheckState(TCheckState S) const;
    // OK or Cancel of the last showing.
    bool Accepted() const { return FAccepted; }

protected:
    void hideEvent(QHideEvent *E) override;
    void changeEvent(QEvent *E) override;
    void keyPressEvent(QKeyEvent *E) override;
    bool eventFilter(QObject *O, QEvent *E) override;

private:
    void Init(QWidget *AOwner, TbuRecordSet *ARecords, const QString &NullCaption, bool ATristate);
    void BuildDesign();
    void ApplyChecks();
    void NodeChecked(PVirtualNode Node);
    void ApplyToSelection(TCheckState State, bool Invert);
    void UpdateActionCaptions();
    void ButtonCaption();
    void ApplySearch();
    void FindMatch(bool Forward);
    bool Matches(PVirtualNode Node) const;
    void Unhook();
    QString ValueLiteral(TbuField *F, TbuRecord R);
    QString IdText(TbuRecord R);
    static void AddUnique(std::vector<TbuRecord> &L, TbuRecord R);
    static void Remove(std::vector<TbuRecord> &L, TbuRecord R);

    TbuRecordSet *FRecords = nullptr;
    QString FDisplayFields;
    std::vector<TbuField *> FFields;
    QChar FDelimiter = u' ';
    TbuField *FDisplayField = nullptr;
    std::vector<TbuRecord> FOldCheckedList, FCheckedList, FOldUnCheckedList, FUnCheckedList;
    qintptr FTag = 0;
    QString FNullCaption;
    bool FSaveLoadIDs = false;
    TbuField *FIdField = nullptr;
    bool FIDsLoaded = false;
    bool FZeroIsAll = true;
    bool FMultiSelect = true;
    QPointer<QAbstractButton> FButton, FClearButton;
    QPointer<QWidget> FHookControl;
    bool FExecuteActionFlag = false;
    bool FBuilding = false;
    TCheckType FCheckType = ctCheckBox;
    QString FSelfIDFieldName, FSelfParentIDFieldName;
    TbuField *FSelfIDField = nullptr, *FSelfParentIDField = nullptr;
    bool FSelfTreeRecordsIsSorted = false;
    TAnchors FAnchors;
    QString FRegName;
    bool FAccepted = false;
    QPointer<QWidget> FOwner;
    QEventLoop *FWaitLoop = nullptr;
};
