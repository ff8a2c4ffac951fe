#pragma once
// The zones and destination codes manager, one window per mode: in mmZones the zone tree of a
// scheme with the codes linked to the chosen zone, in mmPhoneCodes the codes found by a search
// text (with their parents and children) with the zones they are linked to. Links are added,
// re-dated, moved to another zone and removed here; every such change is committed with the
// re-rating marks it makes, and the window says how many calls were marked. The code selector
// picks codes by a search text; the two small dialogs ask for a link's period and for a move.

#include "zones/data/zone_routines.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QHash>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QToolButton;
struct TZPCSearchParams;
class QPushButton;
class QSplitter;
class QTreeWidget;
class QTreeWidgetItem;
class TbuDBConnection;

enum TZPCManMode { mmZones = 0, mmPhoneCodes = 1 };

// The search text one significant character shorter, its closing wildcards ('*', '?', '\\')
// kept; false (the text untouched) when it has one significant character or none.
bool ShortenPhoneCodeSearch(QString &AText);

class TfrmZPCMan : public QWidget
{
    Q_OBJECT
public:
    // ADB null: the session's connection, asked for at each use (it may change on reconnect).
    TfrmZPCMan(TZPCManMode AMode, TbuDBConnection *ADB, QWidget *AParent = nullptr);

    TZPCManMode Mode() const { return FMode; }
    // Reloads the master list (and the detail of its current row).
    void RefreshMaster();
    void RefreshDetail();
    // The master row with this id becomes the current one (false when it is not listed).
    bool GoToId(qint64 AId);
    // Codes mode: shows exactly these codes (a duplicate run's), instead of a search.
    void ShowCodes(const QList<qint64> &AIds);
    qint64 CurrentMasterId() const;

    // The actions (public for the tests' hands); each reports a refusal and keeps the window.
    // A new zone of the scheme in the zone card: a root one, or a child of the current zone.
    void AddZone();
    void AddChildZone();
    // Deletes the selected zones with all their sub-zones (asked again when some of those were
    // not selected); zones that tariff tables use are not deleted, the plans are named instead.
    void DeleteZone();
    // Copies the zones of another scheme into the scheme shown.
    void CopyZonesFrom();
    // The zone schemes' list; the schemes offered follow what was changed there.
    void EditSchemes();
    // The client's service group of the current link, when it is bound to one.
    void GoToClient();
    std::function<void(qint64 AServiceGroupId)> OnGoToServiceGroup;
    // The linked row in the other mode's manager: the zone (with this code current in its
    // list) or the code (with this zone current).
    void GoToLinked();
    void LinkCodes();
    // The period of the selected links: only the dates changed are written to each.
    void EditLinkPeriod();
    void MoveCode();
    void Unlink();
    void DeleteCode();
    // Codes mode: links the current code to zones of the schemes it has no current link in.
    void LinkZones();
    // A new root code, and a new code under the current one.
    void AddCode();
    void AddChildCode();
    // The card of the current zone or code; a code whose duplicates the user chose to see
    // gives way to them in the list.
    void EditCurrent();

    QComboBox *cmbZoneGroup = nullptr;
    // Zones mode: the code grid and operator (items as in codes mode) narrow the schemes offered;
    // in both modes the operators offered are those owning a scheme of the chosen grid.
    void FillSchemes();
    void FillSchemeOperators();
    // Zones mode: the zone search text with the last texts searched for (at most 100).
    QComboBox *cmbZoneSearch = nullptr;
    QLineEdit *edZoneSearch = nullptr;
    static void RememberText(QComboBox *ACombo, const QString &AText);
    // Codes mode: the search text, in a combo box of the last texts searched for (at most 100).
    QLineEdit *edSearch = nullptr;
    QComboBox *cmbCodeSearch = nullptr;
    static constexpr int kMaxSearchItems = 100;
    void RememberSearch(const QString &AText);
    void ApplySearchParams(const TZPCSearchParams &AParams);
    QCheckBox *chkParents = nullptr, *chkChildren = nullptr;
    // Codes mode: a search that finds nothing is repeated one significant character shorter.
    QCheckBox *acPCatMax = nullptr;
    // Codes mode: the filters of the search (code grid, source; the first item is "all"), the
    // field the text is looked for in, and whether a filter change searches at once.
    // The second item of grid, source and operator is "not set".
    QComboBox *cmbPhoneCodeGroup = nullptr, *cmbSource = nullptr, *smiPCby = nullptr, *cmbOperator = nullptr;
    QCheckBox *acAutoRefresh = nullptr;
    // The service class the filters and the search keep to, shown when zones or codes of more
    // than one class are kept; the grids, operators, sources, call types and schemes follow it.
    QComboBox *cmbServiceClass = nullptr;
    QString ServiceClassChosen() const;
    void FillClassChoices();
    QHash<QComboBox *, QLabel *> FChoiceLabels;
    // Codes mode, with a search of version 2 or later: whether a code may change its call type,
    // grey for either.
    QCheckBox *chkCCCT = nullptr;
    QVariant CCCTChosen() const;
    // Codes mode: the call types checked in the drop-down list of the button; nothing checked is
    // all of them. One character per call type, the character 0 for "not set".
    QToolButton *btnCodeCallTypes = nullptr;
    QString CallTypesChosen() const;
    void SetCallTypes(const QString &ATypes);
    // Only the zones, codes and links valid on the date, given to each read (no session setting).
    QCheckBox *chkActiveOnly = nullptr;
    QDateEdit *edActiveDate = nullptr;
    QTreeWidget *tvMaster = nullptr, *tvDetail = nullptr;
    // Off: the links' list keeps to the last search's filters (class, grid, operator, source,
    // call types) over the linked rows; on: every link of the master row.
    QCheckBox *acShowAll = nullptr;
    // The parents and the children of the linked rows, listed grey after the links.
    QCheckBox *acAllowLookUp = nullptr, *acAllowLookDown = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *btnAddZone = nullptr, *btnDeleteZone = nullptr, *btnLink = nullptr, *btnPeriod = nullptr,
                *btnMove = nullptr, *btnUnlink = nullptr, *btnDeleteCode = nullptr, *btnAddCode = nullptr,
                *btnDuplicates = nullptr, *btnEdit = nullptr, *btnLinkZones = nullptr,
                *btnAddChildZone = nullptr, *btnCopyZones = nullptr, *btnGoToLinked = nullptr,
                *btnGoToClient = nullptr, *btnAddChildCode = nullptr, *btnSchemes = nullptr;
    // Columns of the links' list after the two of the linked row.
    static constexpr int kColLinkPeriod = 2, kColLinkSG = 3, kColLinkBegin = 4, kColLinkEnd = 5;
    // The detail row of this link id becomes the current one (false when it is not listed).
    bool GoToLinkOf(qint64 AZoneId, qint64 ACodeId);
    // Zones mode: the scheme of the zone is chosen and the zone made current.
    bool GoToZone(qint64 AZoneId);
    QList<qint64> SelectedMasterIds() const;

    // Hands for the tests: answer the next dialog instead of the user (false: Cancel), and the
    // texts asked for (false: Cancel).
    std::function<bool(QDialog *)> OnDialog;
    std::function<bool(const QString &Label, QString &Text)> OnText;
    // And the refusals, instead of the error box.
    std::function<void(const QString &Message)> OnError;

private:
    void CallTypesChanged();
    QStringList CallTypeList() const;
    bool FLoadingState = false;
    QList<TZoneScheme> FSchemes;
    bool ClassPasses(const TZoneScheme &AScheme) const;
    bool GridPasses(const TZoneScheme &AScheme) const;
    // The chosen operator: invalid for all, null for "not set", else its code.
    QVariant OperatorChosen() const;
    bool Exec(QDialog *D);
    // Runs a change and the re-billing start in one transaction: committed unless the start is
    // cancelled or fails. False when it was rolled back.
    bool Settle(const std::function<qint64()> &Change, const QString &Done, const QString &Message = QString());
    bool AskText(const QString &Label, QString &Text);
    void NewZone(qint64 AParentId);
    void NewCode(qint64 AParentId);
    void Report(const QString &Done, qint64 Marked);
    void Failed(const std::exception &E);
    qint64 CurrentLinkId() const;
    qint64 CurrentLinkZone() const;
    qint64 CurrentLinkCode() const;
    void UpdateActions();
    TbuDBConnection *DB() const;
    // The active-on date when the switch is on, else invalid.
    QDate ActiveDate() const;
    // The user's choices: the scheme (shared by both modes), the switch and the split (per mode).
    void LoadState();
    void SaveState();
    void hideEvent(QHideEvent *E) override;
    QSplitter *FSplit = nullptr;

    TZPCManMode FMode;
    TbuDBConnection *FDB;
    // The filters of the search the master list shows.
    TLinkFilter FLinkFilter;
};

// Opens the manager of a mode, or brings the open one to front; goes to AId when it is > 0,
// and then to its link with AChildId (a code in zones mode, a zone in codes mode).
TfrmZPCMan *ShowZPCMan(QWidget *AOwner, TZPCManMode AMode, qint64 AId = 0, qint64 AChildId = 0);

// What a caller asks the manager to show: 0 or an empty text leaves a filter at "all".
struct TZPCSearchParams
{
    TZPCManMode Mode = mmPhoneCodes;
    QChar ServiceClass;
    qint64 PhoneCodeGroupID = 0;
    QString OperCode;
    qint64 ZoneGroupId = 0;
    QString CallTypes;
    qint64 SourceId = 0;
    QString ZoneNameLike, PhoneCodeLike;
    qint64 GoToId = 0;
    // Comma-separated ids of the rows to show.
    QString GoToIds;
};

// Opens (or brings to front) the manager of the mode and applies the parameters over the
// restored choices: automatic refresh off, the filters, the text searched by full code with
// maximum match, then the row or rows to go to.
TfrmZPCMan *ShowZPCManSearch(QWidget *AOwner, const TZPCSearchParams &AParams);

// The duplicate codes: one row per run of codes of one key whose periods overlap; "Перейти к
// кодам" opens the codes manager on the codes of the row.
class TframeDupPhoneCodes : public QWidget
{
    Q_OBJECT
public:
    explicit TframeDupPhoneCodes(TbuDBConnection *ADB, QWidget *AParent = nullptr);
    void Refresh();
    void GoToPhoneCodes();

    QTreeWidget *tvDups = nullptr;
    QPushButton *btnGoTo = nullptr;

private:
    TbuDBConnection *DB() const;
    TbuDBConnection *FDB;
};

// Opens the duplicate list, or brings the open one to front.
TframeDupPhoneCodes *ShowDupPhoneCodes(QWidget *AOwner);

// Codes picked by a search text over their names and full codes, narrowed by service classes,
// zone schemes, call types and zones; beside them the panel of the tariff zones the current
// code falls into (the linked ones bold, under their ancestors). The marks are the result: they
// survive a new search (shown again when their codes come back) until the dialog closes.
class TfrmCodeSelector : public QDialog
{
    Q_OBJECT
public:
    TfrmCodeSelector(TbuDBConnection *ADB, QWidget *AParent = nullptr);
    ~TfrmCodeSelector() override;
    // A search by the search line and the filters, added to the codes shown with "Не очищать
    // результат".
    void Search();
    // Append: the found codes join those shown. CheckedOnly: only the marked codes with their
    // ancestors (nothing happens while none is marked). PositionFirst: the first marked code
    // becomes the current one.
    void SearchCodes(bool Append, bool CheckedOnly, bool PositionFirst);
    // The marked codes (shown ones in tree order, then those not shown), or the current one
    // when none is marked; with AutoCheckChildren only codes without sub-codes count.
    QList<qint64> SelectedIds() const;
    // The marks to start with (they are marked whenever their codes are shown).
    void SetPhoneCodeIds(const QList<qint64> &AIds);
    // The code of the one selected row, 0 with none or several selected.
    qint64 CurrentCodeId() const;
    // Reloads the zones panel for the current code; nothing while the panel is hidden or collapsed.
    void RefreshZones();
    void SetZonesVisible(bool AVisible);
    bool ZonesVisible() const { return FZonesVisible; }
    // The most codes that may be chosen (0: any number); past it OK stays disabled.
    void SetMaxPhoneCodes(int AMax);
    // Only codes of this service class (or of none) are found (empty: the class filter decides).
    void SetServiceClass(const QString &AClass);
    // The caller's zone schemes (Common: and the codes of no scheme), zones (AnyZone: no zone
    // restriction after all) and call types (a code of none passes too). A single scheme or call
    // type hides its filter.
    void SetZoneGroupIds(const QList<qint64> &AIds, bool ACommon);
    void SetZoneIds(const QList<qint64> &AIds, bool AAnyZone);
    void SetCallTypeIds(const QStringList &ALetters);
    // Codes whose call type may change pass the call-type filters.
    void SetAddCanChangeCallType(bool AOn) { FAddCanChangeCallType = AOn; }
    // These codes and their subtrees are never offered.
    void SetExcludeIds(const QList<qint64> &AIds) { FExcludeIds = AIds; }
    // Codes are chosen for this zone: only those it may take are found and may be marked.
    void SetLinkZoneId(qint64 AZoneId) { FLinkZoneId = AZoneId; }
    // The next search finds the code that serves this number, then the search line serves again.
    void SetFindPhoneCode(const QString &ANumber);
    // OK is refused while a marked code is, or is under, one of the marks given at the start.
    void SetCanNotSelectChild(bool AOn);
    // Marking a code marks its subtree; only codes without sub-codes are the result.
    void SetAutoCheckChildren(bool AOn);
    // Without check boxes the selected codes are the choice (and the marks given are selected).
    void SetCheckMarks(bool AOn);
    // A filter the caller fixed is shown disabled instead of hidden.
    void SetDisableWrappers(bool AOn);
    // One zone scheme at most may be marked.
    void SetDisableZoneGroupsMultiselect(bool AOn) { FSingleZoneGroup = AOn; }
    int MaxPhoneCodes() const { return FMaxPhoneCodes; }
    bool OverLimit() const;
    void accept() override;
    // The mark actions: the selected codes, or all shown when none is selected.
    void CheckNodes(bool ACheck);
    void InvertChecked();

    // Without editing the upkeep actions are hidden.
    void SetReadOnly(bool AReadOnly);
    // Marks the shown codes that others duplicate (red), when the check is on; off, clears them.
    void CheckDuplicates();
    // The upkeep of codes (public for the tests' hands); each reports a failure and keeps the window.
    void NewRootCode();
    void NewSubCode();
    void EditCode();
    void ViewCode();
    void DeleteCodes();
    void DelDups();
    void CopyCodes();
    // The shown code with this id becomes the current one (false when it is not shown).
    bool GoToCode(qint64 AId);
    // How a shown code is drawn: red as a duplicate, grey as not valid on the work date.
    bool MarkedDuplicate(qint64 AId) const;
    bool MarkedNotValid(qint64 AId) const;
    // The user's search history and switches, in the settings.
    void LoadState();
    void SaveState() const;
    // The search line's text (the next Search looks for it).
    QString SearchText() const;
    void SetSearchText(const QString &AText);
    // Only to look at: without OK nothing is taken from it.
    void SetLookOnly();
    bool LookOnly() const;
    bool OkEnabled() const;

    // The filters: a check list under each button, whose caption sums the choice up.
    QToolButton *btnServiceClass = nullptr, *btnZoneGroups = nullptr, *btnCallTypes = nullptr;
    QListWidget *lstServiceClasses = nullptr, *lstZoneGroups = nullptr, *lstCallTypes = nullptr;
    QWidget *pnlFilters = nullptr;
    // The search line with its history.
    QComboBox *cbxFilter = nullptr;
    QCheckBox *chbById = nullptr;
    QCheckBox *chkParents = nullptr, *chkChildren = nullptr;
    QAction *acAutoRefresh = nullptr, *acAppend = nullptr;
    QAction *acCheckNodes = nullptr, *acClearChecked = nullptr, *acInvertChecked = nullptr, *acSelectAll = nullptr,
            *acOnlyChecked = nullptr;
    QToolButton *btnSelection = nullptr;
    QTreeWidget *tvCodes = nullptr;
    QAction *acShowZones = nullptr;
    QSplitter *splZones = nullptr;
    QWidget *pnlZones = nullptr;
    QLabel *lblSelectPhoneCode = nullptr;
    QTreeWidget *vstZones = nullptr;
    QAction *acNewRoot = nullptr, *acNew = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acView = nullptr,
            *acDelDups = nullptr, *acCopyCodes = nullptr, *acCheckDuplicate = nullptr;
    QWidget *pnlEdit = nullptr;
    QLabel *lblStatus = nullptr;

    // Hands for the tests: the next dialog (false: Cancel), a question (true: yes), a failure.
    std::function<bool(QDialog *)> OnDialog;
    std::function<bool(const QString &Question)> OnConfirm;
    std::function<void(const QString &Message)> OnError;

private:
    QLineEdit *edMask = nullptr;
    QPushButton *btnOk = nullptr;
    bool ZonesCollapsed() const;
    bool Exec(QDialog *D);
    bool Confirm(const QString &Question);
    void Failed(const std::exception &E);
    void UpdateActions();
    void UpdateOk();
    // A code card opened on a code (0: a new one under AParentId); true when it was saved.
    bool RunCard(qint64 ACodeId, qint64 AParentId, bool AReadOnly, const TCodeCard &ANewRoot = {});
    TCodeCard NewRootPreset() const;
    TbuDBConnection *DB() const;
    // The filters' lists, their captions and what they ask of a search.
    void LoadFilters();
    void FilterCallTypes();
    void FilterChanged(QListWidget *AList, QListWidgetItem *AItem);
    void UpdateFilterButton(QListWidget *AList);
    TCodeSearch FilterSearch() const;
    // The tree's marks into FMarks (codes not shown keep theirs), and FMarks back onto the tree.
    void TakeMarks();
    void RestoreMarks();
    void ApplyTristate();
    bool CountsAsMark(QTreeWidgetItem *AItem) const;
    void Refill();
    void RememberSearchText();
    TbuDBConnection *FDB;
    bool FZonesVisible = true;
    bool FReadOnly = false;
    int FMaxPhoneCodes = 0;
    QString FServiceClass;
    QList<qint64> FZoneGroupIds, FZoneIds, FExcludeIds, FInitialIds;
    qint64 FLinkZoneId = 0;
    bool FCommonCodes = false, FAnyZone = false, FAddCanChangeCallType = false;
    bool FCanNotSelectChild = false, FAutoCheckChildren = false, FUseZoneGroups = false;
    bool FDisableWrappers = false, FSingleZoneGroup = false, FCheckMarks = true;
    QStringList FCallTypeIds;
    QString FFindPhoneCode;
    QList<qint64> FMarks;
    QList<TCodeRow> FShown;
    bool FRestoring = false;
};

// Where the parent's full code is underlined in a code's full code: at its start and, for a
// range "7495-7499", after the "-" when the second half starts with it too (character offsets).
QList<int> ParentCodeSpans(const QString &AFullCode, const QString &AParentFullCode);

// The zones a code may be linked to, under their schemes, with check boxes.
class TfrmZonePicker : public QDialog
{
    Q_OBJECT
public:
    TfrmZonePicker(TbuDBConnection *ADB, qint64 ACodeId, QWidget *AParent = nullptr);
    QList<qint64> SelectedIds() const;

    QTreeWidget *tvZones = nullptr;
    QPushButton *btnOk = nullptr;
};

// The period of a link: begin and end days, each open when its box is off.
class TfrmLinkPeriod : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmLinkPeriod(QWidget *AParent = nullptr);
    void SetPeriod(const QDate &ABegin, const QDate &AEnd);
    QDate Begin() const;
    QDate End() const;

    QCheckBox *chkBegin = nullptr, *chkEnd = nullptr;
    QDateEdit *edBegin = nullptr, *edEnd = nullptr;
    QPushButton *btnOk = nullptr;

private:
    void Check();
};

// The target zone of a move (another zone of the scheme), its first day and whether the tariff
// rows narrowed to the code go along.
class TfrmMoveCode : public QDialog
{
    Q_OBJECT
public:
    TfrmMoveCode(TbuDBConnection *ADB, qint64 ASchemeId, qint64 AFromZoneId, QWidget *AParent = nullptr);
    qint64 SelectedZoneId() const;

    QComboBox *cmbZone = nullptr;
    // The first day in the new zone, and (shown only) the day the code's link in the old one ends.
    QDateEdit *edDate = nullptr, *edDatePrev = nullptr;
    QCheckBox *chkProcessTPs = nullptr;
    QPushButton *btnOk = nullptr;
};
