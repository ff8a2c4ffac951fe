#pragma once
// Group creation and group change of service groups. Creation makes one group per chosen
// contract (or one sub-group under each chosen parent group), all alike, optionally linking a
// tariff package to each and making the group's services from the package. Change sets another
// zone scheme, closes the linked packages and/or links another package for a list of groups. Both
// do their work on OK in one transaction and commit once; a failure rolls all of it back and
// keeps the dialog open.

#include "containers/data_container.h"
#include "ui/data_form_dialog.h"

#include <QList>

#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

enum TCreateSrvGroupsMode { csgmContracts, csgmSrvGroups };
enum TSrvGrGroupOperationsMode { sgopmCreate, sgopmEdit };

class TfrmSrvGrOperParams : public TswDataFormDialog
{
    Q_OBJECT
public:
    explicit TfrmSrvGrOperParams(QWidget *AOwner = nullptr);
    ~TfrmSrvGrOperParams() override;

    QWidget *pnlMain = nullptr, *pnlClients = nullptr, *pnlCloseCurTariffPackages = nullptr;
    QComboBox *cbSrvClass = nullptr, *cbSrvGroupType = nullptr, *cbZoneGroup = nullptr, *cbTariffPackage = nullptr;
    // The package group the packages are filtered by: nothing chosen, "( нет )" or a group.
    QComboBox *cbxTPG = nullptr;
    QToolButton *btnClearTPG = nullptr;
    QLineEdit *edName = nullptr;
    QLabel *lblSelectObject = nullptr, *lblPeriod = nullptr, *lblDateFrom = nullptr, *lblName = nullptr;
    QPushButton *lbServiceGroups = nullptr, *lblParServiceGroup = nullptr, *btnSelectServices = nullptr;
    QToolButton *btnClearParentSG = nullptr;
    QCheckBox *chbSrvGr = nullptr, *chbServiceClassStrict = nullptr, *chbOnlyActivePlans = nullptr,
              *chbHideObsoletePackages = nullptr, *chbChangeZoneGroup = nullptr, *chbCloseCur = nullptr;
    QDateEdit *edDateFrom = nullptr, *edDateOn = nullptr, *edDateClose = nullptr;

    TCreateSrvGroupsMode CreateMode() const { return FCreateMode; }
    void SetCreateMode(TCreateSrvGroupsMode AValue);
    TSrvGrGroupOperationsMode GroupOperationsMode() const { return FGroupOperationsMode; }
    void SetGroupOperationsMode(TSrvGrGroupOperationsMode V) { FGroupOperationsMode = V; }
    qint64 ContractId() const { return FContractId; }
    void SetContractId(qint64 V) { FContractId = V; }
    qint64 ClientId() const { return FClientId; }
    void SetClientId(qint64 V) { FClientId = V; }
    int SuccessCount() const { return FSuccessCount; }
    qint64 TariffPackageId() const;
    // Creation: ids of contracts or parent groups; change: records of tbServiceGroups.
    void SetParameters(qint64 ZoneGroupId, const QList<qint64> *IdList, const QList<TbuRecord> *RecordList,
                       TbuDataContainer *tbServiceGroups);
    QList<qint64> ObjectList() const { return FGroupObjIds; }
    void SetObjectList(const QList<qint64> &AList);
    qint64 AgentParentId() const { return FParentSGId; }
    void SetAgentParent(qint64 AId, const QString &AName);
    // The package details the user picked (all when empty).
    void SetPickedDetails(const std::vector<TbuRecord> &AList) { FTarPackDetsRecs = AList; }
    // The groups the last creation made, in order.
    QList<qint64> CreatedGroups() const { return FCreated; }

    void acServiceGroupsExecute();
    void lblParServiceGroupClick();
    void cbSrvClassChange();
    void cbZoneGroupChange();
    void cbTariffPackageChange();
    void acSelectServicesExecute();
    // Refills the package combo by the package filter.
    void RefilterPackages();

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void BuildUi();
    void UpdateCountCaption();
    void AfterChange(bool FromPackage);
    void CreateGroups();
    void ChangeGroups();
    void SaveChecks();
    QChar ServClass() const;

    TbuDataContainer *FContainer = nullptr;
    TCreateSrvGroupsMode FCreateMode = csgmContracts;
    TSrvGrGroupOperationsMode FGroupOperationsMode = sgopmCreate;
    qint64 FContractId = 0, FClientId = 0;
    qint64 FZoneGroupId = -1;
    qint64 FTariffPackageId = 0;
    qint64 FParentSGId = 0;
    bool FZoneGroupsForPhons = false;
    int FSuccessCount = 0;
    QList<qint64> FGroupObjIds;
    QList<TbuRecord> FGroupObjRecs;
    std::vector<TbuRecord> FTarPackDetsRecs;
    QList<qint64> FCreated;
    QLabel *FReqLabel = nullptr;
    bool FShown = false;
};

// Shows the creation for one contract's groups (mode csgmSrvGroups); true on OK.
bool CreateSrvGroupsByTariffPackage(QWidget *AOwner, TbuDataContainer *AServiceGroups, qint64 AContractId,
                                    qint64 AClientId);

void RegisterSrvGroupCreateClasses();
