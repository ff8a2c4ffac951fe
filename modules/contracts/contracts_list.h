#pragma once
// The contracts of one client as a tree (each additional agreement under its main contract)
// with the actions on contracts. It never reloads its host: after an action changed data it
// raises OnRefreshRequest. It also stands alone as a client tab (IClientFrame).

#include "shell/client_frame.h"
#include "clientcard/contracts_list_routines.h"

#include "ui/grid_frames.h"

#include <functional>

class QLabel;
class QToolBar;

class TframeContracts : public TswDataFrameWrapper, public IClientFrame
{
    Q_OBJECT
public:
    explicit TframeContracts(QObject *AOwner = nullptr);
    ~TframeContracts() override;

    qint64 ClientId() const { return FClientId; }
    void SetClientId(qint64 V) { FClientId = V; }
    void SetWiresContainer(TbuDataContainer *C) { FtbWires = C; }
    void SetServicesContainer(TbuDataContainer *C) { FtbServices = C; }
    void SetSGContainer(TbuDataContainer *C) { FtbServiceGroups = C; }
    bool ForceRefreshContractChilds() const { return FForceRefreshContractChilds; }
    void SetForceRefreshContractChilds(bool V) { FForceRefreshContractChilds = V; }
    QString Caption() const;
    void SetCaption(const QString &V);
    bool CaptionVisible() const;
    void SetCaptionVisible(bool V);
    const TRecordList &SelRecList() const { return FSelRecList; }

    // Empties the container for no client, else reselects the client's contracts.
    void RefreshContainer();
    // Reads the rows shown again in place: their counts of groups, services and resources follow
    // what the panes below created or deleted.
    void RereadRows();
    void GoToContractId(qint64 ContractId);
    bool SetContractId(qint64 ContractId);
    // The one selected row, else none.
    TbuRecord Current();

    std::function<void(TframeContracts *Sender)> OnChange;
    std::function<void(TframeContracts *Sender)> OnRefreshRequest;
    // The main window's go-to of the documents of contracts; unset, the action is not offered.
    static std::function<void(const QList<qint64> &ContractIds)> &GoToBillsByContracts();

    // IClientFrame
    void AfterInit() override {}
    void UpdateClient(qint64 ClientID) override;
    void ConfigChanged() override {}

    QToolBar *tbCaption = nullptr;
    QLabel *tbiCaption = nullptr;
    TbvxAction *acNewAdditionalContract, *acArcContract, *acContrPayPlans, *acEntryGroups, *acCloseRes,
        *acMoveContracts, *acMoveChildContract, *acCopyContract, *acRenewContract, *acRestoreContract, *acRestoreSG,
        *acRestoreService, *acRestoreWire, *acShowActiveOnly, *acCreateContractsByWizard, *acCreateSrvGroupsByWizard,
        *acWWWResetPassword, *acGoToBills;

    int GetFrameVersion() override { return TswDataFrameWrapper::GetFrameVersion() + 1; }

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override;
    void DoLoadState() override;
    void DoDone() override;
    TbuRecord DoGetCurrentRecord() override;

private:
    void BuildActions();
    void HangAgreements();
    void ShapeColumns();
    void AddRowFormats();
    void AnnounceChange();
    void RefreshRequest();
    void SelectionChanged();
    void ReadSelection();
    void acNewExecute();
    void acNewAdditionalContractExecute();
    void acEditExecute();
    void acDeleteExecute();
    void acCloseResExecute();
    void acWWWResetPasswordExecute();
    void acGoToBillsExecute();
    void acCreateContractsByWizardExecute();
    void acCreateSrvGroupsByWizardExecute();
    void acCopyContractExecute();
    void acRenewContractExecute();
    void acMoveContractsExecute();

    qint64 FClientId = 0;
    TRecordList FSelRecList;
    TbuDataContainer *FtbServices = nullptr, *FtbWires = nullptr, *FtbServiceGroups = nullptr;
    bool FForceRefreshContractChilds = false;
    std::vector<TbvxAction *> FOwnActions;
};
