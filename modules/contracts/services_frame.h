#pragma once
// The services of the service groups selected above, with the commands on services carried out
// by TServiceRoutines.

#include "accounts/oper_journal.h"
#include "contracts/contracts_child.h"

#include <functional>

class TframeGroupServices : public TframeContractsChild
{
    Q_OBJECT
public:
    explicit TframeGroupServices(QObject *AOwner = nullptr);

    QString GetWhereClause() override;

    TbvxAction *acNewByTemplate, *acArchive, *acCalls, *acSoper, *acSrvLock, *acSrvUnlock, *acSrvLockHistory,
        *acCloseOpen, *acSetActive, *acUnlockConditions, *acUnlockConditionsLog, *acServiceBonuses, *acShowSortOrder,
        *acMoveUp, *acMoveDown, *acGroupServices;

    // The user's order of the services (tree view only): on, rows without an order get their
    // position; the moves swap a service with its neighbour in the database.
    bool UserSorted() const { return FUserSorted; }
    void SetUserSorted(bool V, bool AFillOrders = true);
    bool MoveService(bool Up);

    // "Hide outdated services": the pane reads the view services_lv instead of the table; offered
    // only where the schema has the view.
    bool ServicesLvExists() const { return FServicesLvExists; }
    // The source the check asks for; a change reloads the rows.
    void ApplySourceSwitch();

protected:
    TTreeShape TreeShape() const override;
    // A header sort by another column ends the user's own order.
    void TreeSortChosen() override;
    void DoInit() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;
    void LoadRecords() override;
    bool OnAcceptRecord(TbuRecord R) override;
    void AddRowFormats() override;

private:
    void acDeleteExecute();
    // The node of the current service and its neighbour among the services under one parent.
    PVirtualNode CurrentNode() const;
    PVirtualNode Neighbour(PVirtualNode N, bool Up) const;
    qint64 OrderOf(PVirtualNode N) const;

    // "Звонки/Трафик...": the window of each class of the chosen services rated by their traffic.
    void ShowCalls();
    // The service journal of the chosen services, with the recalculation of the current one.
    void ShowSoper();
    // The source that the view of the switch replaces, and the view's reference name (empty when
    // the schema has no view).
    QString SourceRefName(bool AHideOutdated) const;
    void FindServicesLv();

    bool FUserSorted = false;
    bool FServicesLvExists = false;
    QString FTableRefName, FViewRefName;
};

// The recalculation of periodic charges that the service journal of the chosen services offers:
// the billing's dialog, given when the program registers its classes; without it the journal
// offers none.
using TServiceRecalcDialog = std::function<bool(QWidget *AOwner, const TframeOperJournal::TRecalcRequest &ARequest)>;
TServiceRecalcDialog &ServiceRecalcDialog();
