#pragma once
// The services of the service groups selected above, with the commands on services carried out
// by TServiceRoutines.

#include "contracts_child.h"

class TframeServices1 : public TframeContractsChild
{
    Q_OBJECT
public:
    explicit TframeServices1(QObject *AOwner = nullptr);

    QString GetWhereClause() override;

    TbvxAction *acNewByTemplate, *acArchive, *acCalls, *acSoper, *acSrvLock, *acSrvUnlock, *acSrvLockHistory,
        *acCloseOpen, *acSetActive, *acUnlockConditions, *acUnlockConditionsLog, *acServiceBonuses, *acShowSortOrder,
        *acMoveUp, *acMoveDown;

    // The user's order of the services (tree view only): on, rows without an order get their
    // position; the moves swap a service with its neighbour in the database.
    bool UserSorted() const { return FUserSorted; }
    void SetUserSorted(bool V, bool AFillOrders = true);
    bool MoveService(bool Up);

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

    bool FUserSorted = false;
};
