#pragma once
// The service card: the modal dialog in which one service of a service group is created or
// edited over the services container's pending user insert or edit. The main page holds the
// service's fields and the tariff plan panel (where the plan comes from: the group's tariff
// packages or a hand-chosen plan group, described in an HTML view); the resource links page
// edits the service's links to the group's resources; further pages hold its custom parameters,
// locks, balance accounts, connection points and change history. OK checks first, then writes
// the row, the links, the accounts, the parameters and the points in one transaction of the
// card and commits once; a failed save rolls back to where it began and keeps the card open.

#include "tariffs/data/plan_routines.h"

#include "containers/data_container.h"
#include "containers/record_sets.h"
#include "ui/data_form_dialog.h"

#include <QChar>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QTextBrowser;
class QUrl;
class TComboBoxProxy;
class TComboBoxWrapper;
class TWrapperList;
class TframeServiceAccounts;
class TframeServiceClientWires;
class TEntityParamsEditor;
class TframeChangeInfo;
class TframeEntityConnPnts;
class TframeSrvWireLockHistory;
class TframeServiceTariffMethods;

struct TServiceTypeInfo
{
    QChar ServiceClass, AccountingType, CallType, ValueType; // null: not set
};

enum TSResult { srEndDt, srBeginDt, srTableId, srSubTableId, srSrvTypeId };
using TSResults = QSet<TSResult>;

// One tariff package subscription of the service's group.
struct TSrvGrPackage
{
    qint64 TariffPackageId = 0;
    QString Name;
    QString DateRange;
};

class TfrmService : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    // Nil containers: the data module's services and service_groups.
    TfrmService(QWidget *AOwner, TbuDataContainer *AContainer, TbuDataContainer *SrvGrContainer);
    ~TfrmService() override;

    TbuDataContainer *Container() const { return FContainer; }
    TbuDataContainer *ServiceGroupsContainer() const { return FServiceGroupsContainer; }
    // The posted row after OK.
    TbuRecord ResultRecord() const { return FResultRecord; }
    const TSResults &Results() const { return FSResults; }
    bool IsNew() const { return FIsNew; }
    bool ReadOnlyCard() const { return IsReadonly; }
    qint64 ServiceID() const { return FServiceID; }
    qint64 PlanGroupID() const { return FPlanGroupID; }
    qint64 SubTableID() const { return FSubTableID; }
    TPlanType PlanType() const { return FPlanType; }
    // The plan chosen by hand (what choosing a plan group in its dialog sets).
    void SetPlan(qint64 PlanGroupID, qint64 SubTableID);
    // Handed the quick charge plan dialog before it shows (tests drive it).
    std::function<void(QDialog *)> OnFastChargePlan;

    qint64 _ClientID = 0;
    qint64 _ContractID = 0;

    // Main page.
    QComboBox *cbServiceType = nullptr, *cbPlanCategory = nullptr, *cbServiceActivityType = nullptr,
              *cmbKnownBuilding = nullptr, *cbRefServiceName = nullptr, *cbAuxContractName = nullptr,
              *cmbCurrency = nullptr;
    QLineEdit *edKnownBuilding = nullptr; // in the combo's place with many known buildings
    QLabel *lblKnownBuilding = nullptr, *lblAddQty = nullptr, *lblCurrency = nullptr, *lblPriceCft = nullptr,
           *lblBillEntryName = nullptr, *lblRefServiceName = nullptr, *lblAuxContractName = nullptr;
    QWidget *pnlTPKind = nullptr, *pnlInform = nullptr, *pnlAuxContractName = nullptr, *pnlActivityType = nullptr,
            *pnlRefService = nullptr;
    QRadioButton *rbTPIsAuto = nullptr, *rbTPIsManual = nullptr;
    QTextBrowser *htPlans = nullptr;
    QLineEdit *edBillEntryName = nullptr;
    QPlainTextEdit *mmRemark = nullptr;
    QDateEdit *edBegin = nullptr, *edEnd = nullptr;
    QCheckBox *cbActive = nullptr;
    QLineEdit *edNo = nullptr;
    QDoubleSpinBox *edQty = nullptr, *edAddQty = nullptr, *edPriceCft = nullptr;
    // Other pages.
    QWidget *tsServiceClientWires = nullptr;
    TframeServiceClientWires *frameServiceClientWires1 = nullptr;
    // The balance accounts that pay for the service ("Бал. счета"), saved in the card's work.
    TframeServiceAccounts *frameServiceAccounts1 = nullptr;
    // The tariffication conditions frame is made on the first visit of its page.
    QWidget *tsEntityParams = nullptr, *tsLocks = nullptr, *tsConnPnts = nullptr, *tsHistory = nullptr,
            *tsParamsHistory = nullptr, *tsServiceTariffMethods = nullptr;
    TframeServiceTariffMethods *FServiceTariffMethods = nullptr;
    TframeSrvWireLockHistory *frameSrvWireLockHistory1 = nullptr;
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }
    TframeEntityConnPnts *ConnPnts() const { return FConnPnts; }
    TframeChangeInfo *HistoryFrame() const { return FHistory; }
    TframeChangeInfo *ParamsHistoryFrame() const { return FParamsHistory; }

    // Handlers.
    void FormShow();
    void PageControlChange();
    void cbServiceTypeChange();
    void cbServiceActivityTypeChange();
    void rbTPIsAutoClick();
    void cmbCurrencyChange();
    void htPlansHotSpotClick(const QUrl &Target);
    void pmiCopyClick();
    // The plan panel drawn again from the edited row.
    void RedrawPlans();
    // Saves as OK does; raises on a failed check or write (the card stays as it was). False when
    // a check of the data module refused and the card must close with Cancel.
    bool SaveData();

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void BuildUi();
    void CreateFilters();
    void CreateWrappers();
    void LoadGroupPackages();
    void FillAuxContracts();
    void ReadServiceType(QString &Error, QString &Table);
    QString PackageView();
    QString PackageDetails(const TSrvGrPackage &Package);
    QString PlanGroupView();
    QString TypeTable() const;
    void ChoosePlanGroup();
    // A charge plan group of the service's own with its first plan, given to the service.
    void CreateFastChargePlan();
    void ApplyPriceCftAccess(bool Opening);
    void ApplyLinksPage();
    void Refilter();
    void SelectTypeChoices();
    bool AcceptServiceType(TbuRecord R, bool ActivityTest, bool CategoryTest);
    bool IsAutomatic() const;
    QString FieldText(const char *Field) const;
    qint64 FieldId(const char *Field) const;
    TbuField *F(const char *Field) const;

    TbuDataContainer *FContainer = nullptr;
    TbuDataContainer *FServiceGroupsContainer = nullptr;
    TbuRecord FRecord = nullptr;
    TbuRecord FEditSource = nullptr;
    TbuRecord FResultRecord = nullptr;
    TbuRecord FrServiceGroup = nullptr;
    std::unique_ptr<TWrapperList> FWrappers;
    std::unique_ptr<TbuCustomRecordsFilter> FrsSTforActTps, FrsActivityTypes, FrsSTforCatPlns, FrsCategoryPlans,
        FrsServiceTypes, FrsRefServices;
    std::unique_ptr<TComboBoxProxy> FprSrvActivityType, FprPlanCategory;
    TComboBoxWrapper *FwrSrvType = nullptr;
    TComboBoxWrapper *FwrCurrency = nullptr;
    QList<TSrvGrPackage> FSrvGrPack;
    qint64 FServiceID = 0;
    QChar FGroupServiceClass;
    qint64 FGroupID = 0;
    TServiceTypeInfo FServiceTypeInfo;
    qint64 FPlanGroupID = 0;
    qint64 FSubTableID = 0;
    TPlanType FPlanType = ttNone;
    TSResults FSResults;
    bool FIsNew = false;
    QString FOldCurrency;
    bool IsReadonly = false;
    bool FShownOnce = false;
    bool FLoading = false;
    // Texts of the service type for the views.
    QString FServiceClassName, FAccountingTypeName, FCallTypeNames;
    TEntityParamsEditor *FEntityParams = nullptr;
    TframeEntityConnPnts *FConnPnts = nullptr;
    TframeChangeInfo *FHistory = nullptr, *FParamsHistory = nullptr;
    bool FLocksOpened = false;
    void CreatePages();
};

// The service card's class functions of the service routines: a user insert (or edit) of the
// container, the card over it, and the user operation cancelled afterwards in every case.
// New returns the posted record reselected from the database (nil on Cancel).
TbuRecord NewServiceCard(QWidget *AOwner, TbuDataContainer *AContainer, qint64 AServiceGroupId,
                         TbuDataContainer *ASrvGroups);
bool EditServiceCard(QWidget *AOwner, TbuDataContainer *AContainer, TbuRecord ARecord, TbuDataContainer *ASrvGroups);

// Registers the service card and the frames of links and tariff options by class name.
void RegisterServiceCardClasses();
