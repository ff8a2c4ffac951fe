#pragma once
// The document entries workspace: a level of the client hierarchy and a document type chosen
// above, the entries of that level's group below with their service types, and the editors of
// an entry, of a service type's summing and of the service types of an entry. Every change goes
// to the database as one unit through the entries' routines; the group of a level is made with
// its first entry and goes with its last.

#include "bills/data/doc_entries.h"

#include "ui/data_frame.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QSplitter;
class QTabBar;
class QTreeWidget;
class QTreeWidgetItem;

// Hooks that tests set instead of modal windows: the answer to a question (QMessageBox button),
// a message shown, and a dialog to fill and close instead of exec().
struct TDocEntryHooks
{
    std::function<int(const QString &)> Question;
    std::function<void(const QString &)> Message;
    std::function<void(QDialog *)> OnDialog;
    int Ask(QWidget *AParent, const QString &AText, const QString &ACaption = QStringLiteral("Удаление")) const;
    void Tell(QWidget *AParent, const QString &AText) const;
    int Exec(QDialog *ADialog) const;
};

// The editor of one entry: its type, own name, template and combining options.
class TfrmDocEntry : public QDialog
{
    Q_OBJECT
public:
    TfrmDocEntry(const TDocEntries::TEntry &AEntry, const QList<TDocEntries::TEntryType> &ATypes,
                 const QList<qint64> &AUsedTypes, const QList<TDocEntries::TChoice> &ABillGroups, const QString &AGlobalTemplate,
                 bool AIsNew, QWidget *AParent = nullptr);
    TDocEntries::TEntry Entry() const { return FEntry; }
    // The chooser of the entry type: the types no other entry of the group uses.
    QList<TDocEntries::TEntryType> OfferedTypes() const;
    bool ChooseType(qint64 AId);
    QString Refusal() const { return FRefusal; }
    void accept() override;

    QComboBox *cbEntryType = nullptr, *cmbBillGroup = nullptr;
    QPlainTextEdit *edEntryTypeName = nullptr, *edName = nullptr, *edBeTemplate = nullptr;
    QCheckBox *cbUseBillEntryName = nullptr, *cbUseTemplate = nullptr, *cbPrepaid = nullptr, *cbSeparate = nullptr,
              *cbUseTp = nullptr, *cbUseTt = nullptr, *cbJoinDocEntries = nullptr, *cbCheckOperPeriod = nullptr,
              *cbUseTariff = nullptr, *cbGroupWithSamePrice = nullptr, *cbgroup_diff_month = nullptr;
    QSpinBox *edDocNo = nullptr;
    QLabel *lblBeTemplate = nullptr;

private:
    void ApplyOwnName();
    void ApplyTemplate();
    TDocEntries::TEntry FEntry;
    QList<TDocEntries::TEntryType> FTypes;
    QList<qint64> FUsed;
    TDocEntryTemplateRules FRules;
    bool FIsNew = false, FWasOwn = false, FUpdated = false, FLoading = true;
    QString FRefusal;
};

// How the durations or volumes of a service type are summed in its entry.
class TfrmDocEntryDetail : public QDialog
{
    Q_OBJECT
public:
    TfrmDocEntryDetail(int AValue, QWidget *AParent = nullptr);
    int Value() const;
    QComboBox *cbUseValueSum = nullptr;
};

// The service types of an entry: include unassigned ones, exclude or move its own.
class TfrmDocEntryDetails : public QDialog
{
    Q_OBJECT
public:
    enum TState { fsInclude, fsExclude, fsMove, fsNew };
    TfrmDocEntryDetails(const QList<TDocEntries::TServiceType> &ATypes, qint64 AEntryTypeId, TState AState,
                        const QList<TDocEntries::TChoice> &AOtherEntries, QWidget *AParent = nullptr);
    TState State() const { return FState; }
    void SetState(TState AState);
    void Check(qint64 AServiceTypeId, bool AOn = true);
    QList<qint64> Checked() const;
    // The rows shown in the current mode.
    QList<qint64> Shown() const;
    qint64 MoveTo() const;
    // "Выбор"/"Сброс": the selected rows, else the focused one, else every shown row.
    void SetMarks(bool AOn);
    // Unsaved marks: the modes are locked and the window does not close but by saving.
    bool IsEdit() const { return !FChecked.isEmpty(); }
    void reject() override;
    QTreeWidget *Grid = nullptr;
    QTabBar *tbTabs = nullptr;
    QComboBox *cbEntryTypes = nullptr;
    QAction *acSave = nullptr, *acCancel = nullptr, *acCheck = nullptr, *acUncheck = nullptr;
    TDocEntryHooks Hooks;

protected:
    bool eventFilter(QObject *AObject, QEvent *AEvent) override;

private:
    void Fill();
    void UpdateEdit();
    QList<TDocEntries::TServiceType> FTypes;
    qint64 FEntryTypeId = 0;
    TState FState = fsInclude;
    QList<qint64> FChecked;
};

// The entries of one group: entries with their service types below, in document order.
class TframeDocEntryTypes : public QWidget
{
    Q_OBJECT
public:
    explicit TframeDocEntryTypes(QWidget *AParent = nullptr);

    // Written by the owner before Refresh.
    qint64 DOC_ENTRY_GROUP_ID = 0, DOC_TYPE_ID = 0;
    TDocEntries::TLevelIds LevelIds;
    QString DOC_TYPE_NAME, ENTRY_GROUP_NAME;
    bool CanNew = false;
    TDocEntryHooks Hooks;
    // After a change that may have made or removed the group: the owner reloads its groups.
    std::function<void()> OnSave;
    // The ordering state ("Порядок") began or ended.
    std::function<void()> OnIsEdit;
    bool IsEdit() const { return FIsEdit; }
    void SetOrdering(bool AOn);

    void Refresh();
    QTreeWidget *Tree() const { return FTree; }
    const QList<TDocEntries::TEntry> &Entries() const { return FEntries; }
    bool Focus(qint64 AEntryTypeId, qint64 AServiceTypeId = 0);

    QAction *ActSelectServ = nullptr, *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acUp = nullptr,
            *acDown = nullptr, *acExpanded = nullptr, *acFind = nullptr, *acOrder = nullptr, *acChangeInfo = nullptr;
    QLineEdit *FindEdit = nullptr;

    void AddEntry();
    void EditCurrent();
    void DeleteCurrent();
    void SelectServices();
    void Move(bool AUp);
    void Find();
    // The change history of the focused entry, modal.
    void ShowChangeInfo();
    QString ChangeInfoHeader() const;

private:
    void UpdateActions();
    bool Guard(const std::function<void()> &AWork);
    // The node to focus after a deletion: the previous sibling, else the next, else the parent.
    void FocusAfterDelete(qint64 AEntryTypeId, qint64 AServiceTypeId, const QPair<qint64, qint64> &APrev,
                          const QPair<qint64, qint64> &ANext);
    QTreeWidget *FTree = nullptr;
    bool FIsEdit = false;
    QList<TDocEntries::TEntry> FEntries;
    QList<TDocEntries::TDetail> FDetails;
};

class TframeDocEntries : public TswDataFrame
{
    Q_OBJECT
public:
    explicit TframeDocEntries(QObject *AOwner = nullptr);
    QString GetCaption() override { return QStringLiteral("Статьи документов"); }

    qint64 _ClientGroupID = 0, _ClientID = 0, _ContractID = 0, _ServiceGroupID = 0;
    bool _ShowAll = false, Force = false;

    QTreeWidget *vstTree = nullptr, *vstDocs = nullptr;
    QLineEdit *edFilter = nullptr;
    QAction *acFilter = nullptr, *acTransferFrom = nullptr;
    TframeDocEntryTypes *frameDocEntryTypes1 = nullptr;
    // The source contract of a transfer, asked of the user; tests set it.
    std::function<qint64(qint64 AClientId)> ChooseSourceContract;

    qint64 DocEntryGroupID() const { return FDocEntryGroupID; }
    bool FocusLevel(TDocEntries::TLevel AKind, qint64 AId);
    bool FocusDocType(qint64 AId);
    void ApplyFilter();
    void TransferFrom();

protected:
    void DoLoadData() override;
    void DoRefresh() override { ReloadLevels(); }
    // The window does not close while the entry list is in its ordering state.
    void DoCheckData() override;
    void DoDone() override;

private:
    void ReloadLevels();
    void MarkLevels(QTreeWidgetItem *AItem);
    void MarkDocTypes();
    void UpdateCurrentGroup();
    void Saved();
    TDocEntries::TLevelIds FocusedIds() const;
    QList<TDocEntries::TGroup> FGroups;
    QList<TDocEntries::TDocType> FDocTypes;
    qint64 FDocEntryGroupID = 0, FDocTypeID = 0;
    bool FInRefresh = false, FCanTransfer = false, FInitialized = false;
    QSplitter *SplitterTopBottom = nullptr;
};

// Opens the workspace modally for a level (0 for none), or every level with entries.
void ShowDocEntries(QWidget *AOwner, qint64 AClientGroupId, qint64 AClientId, qint64 AContractId, qint64 AServiceGroupId,
                    bool AShowAll);
void RegisterDocEntriesClasses();
