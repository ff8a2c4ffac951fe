#pragma once
// The selection tree of the client hierarchy (TframeSelectServiceSP): clients at the top and,
// below them, contracts, service groups and services, or balance accounts, as the object kind
// needs; the database lists the objects (build_cs_list_2 into cs_list_temp), the frame filters
// them further, checks them and finds them. Its hosts: the service picker TfrmSelectServices
// ("Выбор услуг") and the group and contract picker TfrmSelectSrvGroupSP.
//
// A plain frame: the host sets the public fields, sends it the activate message, restores the
// checks it wants, and reads the result through SaveCheckedIDs or GetSelectedID.

#include "clientcard/data/service_choice_routines.h"
#include "ui/framer_dialog.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class TbuCustomRecordsFilter;
class TbuDataContainer;
class TbuNodeManager;
class TbuTreeProxy;
class TClientGroupSelectorCombo;
class TComboBoxProxy;
class TVirtualStringTree;
struct TVirtualNode;
using PVirtualNode = TVirtualNode *;
using TbuRecord = unsigned char *;

// TClientSelectObject (smClient .. smWireAccount) comes with the tree's data (service_choice_routines.h).
enum TClientNameMode { cnmShort, cnmFull };
enum TClientSelectOption { soMultiSelect = 1, soEmptyClientsAllowed = 2, soEmptyContractsAllowed = 4,
                           soEmptyServiceGroupsAllowed = 8 };
using TClientSelectOptions = int;
enum TClientSelectMode { csmDefault, csmDocEntryGroups, csmNotifications };

// The messages the frame answers (Perform).
inline constexpr int WM_SELECT_REFRESH = 1792, WM_SELECT_ACTIVATE = 1793, WM_SELECT_DEACTIVATE = 1794,
                     WM_SELECT_REPAINT = 1797, WM_SELECT_RELOAD = 1798;

class TframeSelectServiceSP : public QWidget
{
    Q_OBJECT
public:
    explicit TframeSelectServiceSP(QWidget *AOwner = nullptr);
    ~TframeSelectServiceSP() override;

    // ---- set by the host before activation
    TClientSelectObject Mode = smSrvGroup;
    TClientSelectOptions Options = 0;
    QString ServiceClasses;
    qint32 ServiceGroupType = 0;
    QString AccountingTypes;
    QString CheckSrvGroupParam;
    bool FreeContainer = true;
    qint32 ClientGroupID = 0;
    bool StrictClientGroupId = false;
    qint32 ClientID = 0;
    qint32 ContractID = 0;
    QString Currency;
    qint32 NotAccountId = 0;
    // A further condition of the asking module on the contracts the tree offers (t.id).
    QString ContractCondition;
    // The condition on the objects of a kind (t.id) for the notification filter's choice (1: with
    // notifications, 2: without); the notifications module gives it, the filter shows with it.
    std::function<QString(TClientSelectObject AKind, int ALinkMode)> NotificationLinkCondition;

    TbuDataContainer *Container() const { return FContainerFiltered; }
    void SetContainer(TbuDataContainer *V);
    TClientSelectMode ClientSelectMode() const { return FClientSelectMode; }
    void SetClientSelectMode(TClientSelectMode V) { FClientSelectMode = V; }

    // ---- messages and methods
    qintptr Perform(int Msg);
    void Activate() { Perform(WM_SELECT_ACTIVATE); }
    void Deactivate() { Perform(WM_SELECT_DEACTIVATE); }
    void UpdateTree(bool Reselect, TbuRecord SelectRecord = nullptr);
    void FilterContainer();
    void SaveCheckedIDs(QList<qint64> *List, TClientSelectObject Kind);
    void RestoreCheckedIDs(const QList<qint64> *List, TClientSelectObject Kind);
    bool GetSelectedID(TClientSelectObject ObjType, qint32 &ID, QString &Name);
    PVirtualNode FindNodeByID(qint64 ID, TClientSelectObject Kind);
    struct TNodeInfo
    {
        int Level = -1;
        TbuRecord Record = nullptr;
    };
    TNodeInfo GetCurrentNode();
    // The arguments of build_cs_list_2 for the current fields and filters, in order.
    QVariantList BuildArguments() const;
    // The select of the list with the frame's conditions; its binds go into Binds.
    QString BuildSelect(QVariantMap &Binds) const;
    int CheckedCount() const { return FCheckedCount; }
    bool Initialized() const { return FInitialized; }
    // The text a node shows in the first column (the full name of a client in full-name mode).
    QString NodeText(PVirtualNode Node);
    // The search of edSearch (Enter): true on a hit.
    bool Search();
    // The check operations of the "Выделение" menu: 0 all, 1 none, 2 invert, 3 by the search mask.
    void CheckOperation(int Op);
    void SetShowSelectedOnly(bool Down);
    std::function<void()> Beep;

    // ---- controls
    TVirtualStringTree *vstTree = nullptr;
    QComboBox *cbGroups = nullptr, *cbGroupFilter = nullptr, *cbCompany = nullptr, *cmbApp = nullptr,
              *cbNotificationsLink = nullptr, *cbType = nullptr, *cbState = nullptr, *cbFuncName = nullptr;
    QWidget *pnlFilters = nullptr, *pnlActiveFilter = nullptr, *pnlType = nullptr, *pnlState = nullptr,
            *pnlSelection = nullptr;
    QToolButton *sbActiveServices = nullptr, *sbFullName = nullptr, *sbShortName = nullptr, *btSearchMode = nullptr,
                *btShowSelectedOnly = nullptr, *btSelection = nullptr;
    QDateEdit *edDateFrom = nullptr, *edDateTo = nullptr;
    QCheckBox *chbCurrentDate = nullptr, *chbFlushSelection = nullptr;
    QLineEdit *edSearch = nullptr;
    QLabel *lblType = nullptr, *lblState = nullptr, *lblCount = nullptr;
    QMenu *pmSelection = nullptr, *pmSearchMode = nullptr;

    // ---- private state (public for the hosts' tests)
    bool FInitialized = false;
    qint64 FFilterGroupID = 0;
    qint64 FCompanyInfoID = 0;
    TClientNameMode FClientNameMode = cnmShort;
    bool FForeignClientOnly = false;
    bool FActiveServicesOnly = false;
    int FNotificationsLinkMode = 0;
    bool FDisableCheckUpdate = false;
    bool FReconnect = false;
    int FSearchMode = 0;
    QString FSubstr;
    bool FByMask = false;
    bool FFirstSearch = true;

protected:
    void keyPressEvent(QKeyEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void BuildUi();
    void DoActivate();
    void DoDeactivate();
    void DoRefresh();
    void BuildLevels();
    void RebuildFilters();
    void VisibilityPass();
    void Recount();
    void ApplyShowSelectedOnly();
    void LoadGroupMembers();
    bool RowAccepted(TbuRecord R, QChar Kind);
    bool CompanyPasses(TbuRecord R) const;
    bool ChildrenHidden() const;
    QChar KindLetter(TClientSelectObject Kind) const;
    TClientSelectObject NodeKind(PVirtualNode Node) const;
    qint64 NodeId(PVirtualNode Node) const;
    TbuRecord NodeRecord(PVirtualNode Node) const;
    bool Hits(PVirtualNode Node) const;
    void CollectDescendants(TbuRecord R, QChar Kind, QList<qint64> &Out);
    void MakeChecksFollowParent(PVirtualNode Node);
    void ReadSettings();
    QString Section() const;
    void DateChanged(bool Reload);
    void FilterChanged(bool Reload, bool Pass);

    TClientSelectMode FClientSelectMode = csmDefault;
    std::unique_ptr<TbuDataContainer> FContainerSelected, FContainer;
    TbuDataContainer *FContainerFiltered = nullptr;
    std::map<QChar, std::unique_ptr<TbuCustomRecordsFilter>> FFilters;
    // Kept parents: the parent ids of the rows of each kind that passed (the empty-parent rule).
    std::map<QChar, QSet<qint64>> FParentsWithChildren;
    // Client ids whose node showed a check (or a mixed state) when the filters were rebuilt.
    QSet<qint64> FCheckedClients;
    QSet<qint64> FGroupMembers;
    QList<qint64> FSavedIds[2];
    std::unique_ptr<TbuTreeProxy> FProxy;
    std::unique_ptr<TClientGroupSelectorCombo> FprGroups;
    std::unique_ptr<TComboBoxProxy> FprCompanyInfos, FprType, FprState;
    int FCheckedCount = 0;
    bool FShowSelectedOnly = false;
    PVirtualNode FLastHit = nullptr;
};

// "Выбор услуг": the checked ids of the chosen kind.
class TfrmSelectServices : public TfrmTNTDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectServices(QWidget *AOwner = nullptr);
    ~TfrmSelectServices() override;

    TframeSelectServiceSP *frameSelectServiceSP1 = nullptr;
    TClientSelectObject _Mode = smSrvGroup;
    QString _ServiceClasses, _AccountingTypes, _CheckSrvGroupParam;
    TClientSelectOptions _Options = 0;
    // Not owned: pre-checked on show, filled on OK.
    QList<qint64> *_SelectedIDs = nullptr;
    qint32 _ClientGroupID = 0, _ClientId = 0, _ContractId = 0;
    bool _StrictClientGroupId = false;

protected:
    void showEvent(QShowEvent *Event) override;
    void btOKClick() override;

private:
    bool FShown = false;
};

// "Выбор группы услуг" / "Выбор договора": the focused object and its ancestors.
class TfrmSelectSrvGroupSP : public TfrmTNTDialog
{
    Q_OBJECT
public:
    explicit TfrmSelectSrvGroupSP(QWidget *AOwner = nullptr);
    ~TfrmSelectSrvGroupSP() override;

    TframeSelectServiceSP *Selector() const { return frameSelectServiceSP1; }
    void SetClientSelectMode(TClientSelectMode AMode) { frameSelectServiceSP1->SetClientSelectMode(AMode); }
    TClientSelectObject Mode = smSrvGroup;
    QString ServiceClasses, AccountingTypes;
    qint32 ClientGroupID = 0;
    bool StrictClientGroupId = false;
    qint32 ClientID = 0, ContractID = 0, SrvGroupID = 0;
    QString ClientName, ContractName, SrvGroupName;

protected:
    void showEvent(QShowEvent *Event) override;
    void btOKClick() override;
    // Enter in the tree is OK.
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    TframeSelectServiceSP *frameSelectServiceSP1 = nullptr;
    bool FShown = false;
};
