#pragma once
// The service groups of the contracts selected above, each sub-group under its parent group,
// with the commands on service groups carried out by TServiceGroupRoutines.

#include "contracts/contracts_child.h"

class TframeSrvGroups : public TframeContractsChild
{
    Q_OBJECT
public:
    explicit TframeSrvGroups(QObject *AOwner = nullptr);

    void SetServicesContainer(TbuDataContainer *AValue) { FtbServices = AValue; }
    void SetWiresContainer(TbuDataContainer *AValue) { FtbWires = AValue; }
    QString GetWhereClause() override;

    TbvxAction *acNewSubGroup, *acSrvTemplate, *acCreateByTariffPackage, *acArchive, *acLockSrvGroup,
        *acGroupPayPlans, *acCopyServices, *acCloseGrpRes, *acSetActive, *acSrvZones, *acApplyAbon, *acWWWResetWiresPassword, *acWWWResetPassword, *acCreateWiresByWizard;

protected:
    TTreeShape TreeShape() const override;
    void DoInit() override;
    void DoLoadData() override;
    void DoLoadState() override;
    void DoSaveState() override;
    void LoadRecords() override;
    void AddRowFormats() override;
    void HangRows() override;

private:
    void acNewExecute();
    void acNewSubGroupExecute();
    void acEditExecute();
    void acSrvTemplateExecute();
    void acCreateByTariffPackageExecute();
    void acDeleteExecute();
    void acCopyServicesExecute();
    // Refreshes and goes to the group of the id.
    void RefreshAndGo(qint64 Id);

    TbuDataContainer *FtbServices = nullptr, *FtbWires = nullptr;
};
