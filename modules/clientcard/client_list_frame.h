#pragma once
// The client list of the clients main window: the search box with the search kinds and the
// filters above the result tree. Whenever the current row of the tree changes (after the change
// delay) the frame tells its host which client, and which object of it, is current.

#include "shell/client_frame.h"
#include "clientcard/data/client_search.h"
#include "clientcard/data/client_list_routines.h"
#include "clientcard/client_search_tree.h"

#include "containers/data_container.h"
#include "ui/actions.h"
#include "ui/data_frame.h"

#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QTimer;
class QToolBar;
class QToolButton;
class TbuDataContainer;
class TbuField;
class TVirtualStringTree;
class TfrmExtSearch;

class TframeClientList : public TswDataFrame, public IClientListFrame
{
    Q_OBJECT
public:
    explicit TframeClientList(QObject *AOwner = nullptr);
    ~TframeClientList() override;

    // ---- what the main window calls ----
    int FoundClientsCount() const override { return ClientsCount(); }
    void SetSearchFlags(const QString &Flags) override;
    void SetSearchStr(const QString &Text) override;
    void SetGotoObjFlag(const QString &Obj) override;
    void GoToClient(qint64 ClientID, bool Force);
    QString ClientName() override;
    QString WireName() override;
    int ClientsCount() const { return int(FrsClients.size()); }
    // Clears the list and adds the client ids of the client set in its order; returns false.
    bool GetClientList(QList<qint64> *ClientIDList);
    // The refresh message: reloads the groups and searches again.
    void RefreshList();
    void Clear();
    void ConfigChanged();
    void OnEditClientOuter(QObject *Sender);
    TbuDataContainer *dcSearch() const { return FtbSearch; }
    // The current row (or nil) and whether a double click hit an object row.
    std::function<void(TbuRecord ARecord, bool ADblClick)> OnClickOrDblClickRecord;

    // ---- the search ----
    void RunSearch(TSQLQueryOptions FillOptions);
    void LoadSearchResult(const QString &TempQuery, const QString &Query, TSQLQueryOptions FillOptions,
                          TbuBindVariables *BindVariables);
    void RebuildTree(TbuRecord Record, bool Fire);
    bool AcceptClientRow(TbuRecord R);
    bool AcceptObjectRow(TbuRecord R);
    void DoSearch();
    void SearchInFound();
    void FindMarked(bool Forward);
    qint64 CurrentClientID() const { return FClientID; }
    bool NeedHighLight() const { return FNeedHighLight; }
    // The tree's change delay in ms (400 with "srch_use_delay", else 1).
    int ChangeDelay() const;
    void SetChangeDelay(int Ms);
    // Fires a pending change of the current row at once.
    void FlushChange();

    // ---- the extended search by dates and the go-to by object code ----
    // Shows the dialog; after OK searches by its choice.
    void ExtSearch();
    // The search by the choice of a dialog closed with OK, replacing the result.
    void RunExtSearch(const TfrmExtSearch &Dlg);
    // The most rows the extended search loads; reaching it says so.
    int ExtSearchRowLimit = 1000;
    // Decodes and runs a go-to request; nothing for an object code or key kind outside the lists.
    void GoToObj(const TGoToRec &gotorec) override;
    // Looks the object up in the tree; on the first pass loads it and looks again. True when found.
    bool LocateGoToObj(TGoToObjRec &Rec, bool SecondPass);
    void RunGoToSearch(const TGoToObjRec &Rec, TSQLQueryOptions FillOptions);
    QAction *tbxExtSearch = nullptr;

    // ---- components (their names are the settings and rights keys) ----
    TbvxAction *KindAction(TbvxSearchFlags Kind) const { return FKindActions.at(size_t(Kind)); }
    TbvxAction *acDoSearch = nullptr;
    TbvxAction *acClearSearch = nullptr;
    TbvxAction *acFindNext = nullptr;
    TbvxAction *acFindPrev = nullptr;
    TbvxAction *acShortName = nullptr;
    TbvxAction *acFullName = nullptr;
    TbvxAction *tbiHierarchy = nullptr;
    TbvxAction *tbxGroupFilter = nullptr;
    TbvxAction *tbxCompanyFilter = nullptr;
    TbvxAction *tbxClientStateFilter = nullptr;
    TbvxAction *tbxClientTypeFilter = nullptr;
    QComboBox *edSearch = nullptr;
    QCheckBox *cbSearchInFound = nullptr;
    QCheckBox *chbNotClearResult = nullptr;
    QComboBox *cbGroups = nullptr;
    QComboBox *cbGroupFilter = nullptr;
    QComboBox *cbCompany = nullptr;
    QComboBox *cbClientState = nullptr;
    QComboBox *cbClientType = nullptr;
    QComboBox *cbKnownBuilding = nullptr;
    QComboBox *cbCustomFilter = nullptr;
    TVirtualStringTree *vstSearch = nullptr;
    TSearchResultTree *prSearch() const { return FprSearch.get(); }
    // The search line's text, as if typed (RunSearch looks for it).
    void SetSearchText(const QString &AText);
    // The found clients' list takes the focus when it is shown and enabled.
    void FocusResults();

    // ---- the commands on the current client and the selected group ----
    TbvxAction *acNewClient = nullptr;
    TbvxAction *acNewClientByWizard = nullptr;
    TbvxAction *acNewClientByWizardOrvtl = nullptr;
    TbvxAction *acNewClientByWizardKlmor = nullptr;
    TbvxAction *acNewClientByWizardKlmor2 = nullptr;
    TbvxAction *acRestoreClient = nullptr;
    TbvxAction *acEditClient = nullptr;
    TbvxAction *acViewClient = nullptr;
    TbvxAction *acEditClientByWizardOrvtl = nullptr;
    TbvxAction *acEditClientByWizardKlmor = nullptr;
    TbvxAction *acDelClient = nullptr;
    TbvxAction *acArcClient = nullptr;
    TbvxAction *acNewGroup = nullptr;
    TbvxAction *acEditGroup = nullptr;
    TbvxAction *acDelGroup = nullptr;
    TbvxAction *acPaymentPlans = nullptr;
    TbvxAction *acDocEntries = nullptr;
    // The update of the command list: captions, shown and enabled states from the rights.
    void EditActionsUpdate();
    // The current client's record in "clients", reselected from the database when it is not
    // in memory; raises "Клиент не найден в БД (ID=%d)".
    TbuRecord CurrentClientRecord();
    // The row of the result tree that is current (a client or an object row), or nil.
    TbuRecord CurrentRow() const;
    // The client group chosen in the group filter (0: none).
    qint64 SelectedGroupID() const;
    void acNewClientExecute();
    // The creation wizard; a client it created is put into the list and focused.
    void acNewClientByWizardExecute();
    // Puts a client a wizard created (id 0: none) into the list and focuses it.
    void PutNewClient(qint64 id);
    // The wizard's run for a new client; tests replace it to drive the wizard (default: modal).
    // Returns the new client's id, 0 when none was created.
    std::function<qint64(QWidget *Owner)> ClientWizardShow;
    void acEditClientExecute();
    void acViewClientExecute();
    void acDelClientExecute();
    void acNewGroupExecute();
    void acEditGroupExecute();
    void acDelGroupExecute();
    // The card's show for a new client; tests replace it to drive the card (default: modal).
    std::function<TbuRecord(QWidget *Owner, TbuDataContainer *Clients, qint64 GroupId)> NewClientCardShow;
    std::function<bool(QWidget *Owner, TbuDataContainer *Clients, TbuRecord Record)> EditClientCardShow;

    // The history lines stored at most.
    static constexpr int MaxHistoryLines = 100;

protected:
    // Puts a client of the clients container into the result list and focuses it.
    void AddClientToList(TbuDataContainer *clients, TbuRecord rec);
    void DoInit() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;
    void DoDone() override;
    void resizeEvent(QResizeEvent *E) override;

private:
    void SetupUi();
    void SetupTree();
    void SetupCommands(QToolBar *Toolbar);
    void SelectGroupAt(int Index);
    void FillCombo(QComboBox *Combo, const QString &AllCaption, TClientListRoutines::TFilterKind Kind);
    void UpdateFilterControls();
    void UpdateActions();
    TSearchEnvironment MakeEnvironment();
    TSQLQueryOptions NotClearOptions() const;
    void FilterChanged(bool Replace);
    void MoveToHistory(const QString &Text);
    void TreeChange(PVirtualNode Node);
    void TreeDblClick();
    void PublishCurrent();
    QString NodeText(PVirtualNode Node);
    QString ClientDisplay(TbuRecord R);
    bool ClientHasActiveObject(qint64 ClientID);
    QColor ClientColor(TbuRecord R);
    bool IsShown(const TbvxAction *Action) const;
    qint64 ComboId(QComboBox *Combo) const;
    QString Section() const;
    void UpdateNeedHighLight();

    std::array<TbvxAction *, SearchKindCount> FKindActions{};
    std::vector<QIcon> FIcons;
    QToolButton *tbxSearch = nullptr;
    QLabel *lbGroupFilter = nullptr;
    TbuDataContainer *FtbSearch = nullptr;
    TbuField *FflClientID = nullptr, *FflType = nullptr, *FflState = nullptr, *FflClState = nullptr,
             *FflClType = nullptr, *FflBeginDt = nullptr, *FflEndDt = nullptr, *FflApp = nullptr, *FflId = nullptr,
             *FflHighlight = nullptr, *FflIsFnd = nullptr, *FflName = nullptr;
    std::vector<TbuRecord> FrsClients;
    std::vector<TbuRecord> FrsOther;
    std::unique_ptr<TSearchResultTree> FprSearch;
    // The last current row, by its key (tbl, id) and client.
    QChar FBookmarkTbl;
    QString FBookmarkId;
    qint64 FBookmarkClientId = 0;
    bool FHasBookmark = false;
    qint64 FClientID = 0;
    qint64 FLocateClientID = 0;
    bool FInSearch = false;
    bool FNeedHighLight = false;
    qint64 FClientGroupID = -1;
    // Settings of "setup".
    bool FShowActiveDt = true, FShowInactiveDt = true, FShowInactive = true, FForeignClientOnly = false,
         FShowAllClients = false;
    qint64 FInvClientStateID = 0;
    QTimer *FChangeTimer = nullptr;
    bool FChangePending = false;
    QHash<qint64, QColor> FTypeColors, FStateColors;
};

// Registers the client list and the HTML client card with the class registry.
void RegisterClientSearchClasses();

// The creation wizard's modal run for a new client: the new client's id, 0 when none was created.
// The wizard sits above the client card and sets it at its registration; the frame's own
// ClientWizardShow goes first.
using TNewClientWizardFunc = qint64 (*)(QWidget *AOwner);
extern TNewClientWizardFunc NewClientWizard;
// The installations' own wizards, set at their registration: whether one is offered, its run
// for a new client and its run for the current one.
using TEditClientWizardFunc = void (*)(QWidget *AOwner, qint64 AClientId);
extern TNewClientWizardFunc NewClientWizardOrvtl;
extern TEditClientWizardFunc EditClientWizardOrvtl;
extern bool (*OrvtlWizardEnabled)();
// The Kelmor installation's wizards: a private person and a legal entity; the edit opens the one
// of the client's kind.
extern TNewClientWizardFunc NewClientWizardKlmor;
extern TNewClientWizardFunc NewClientWizardKlmor2;
extern TEditClientWizardFunc EditClientWizardKlmor;
extern bool (*KlmorWizardEnabled)();
extern bool (*Klmor2WizardEnabled)();
