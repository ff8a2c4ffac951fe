#pragma once
// The clients program's data module: the start-up steps the clients program fills in, its display
// settings, the switches read from the global parameters, and the domain helpers that the
// program's windows call through the one instance DM (plans, checks, bills, lookups).

#include "base/str_tokens.h"
#include "ui/common_types.h"
#include "ui/data_module.h"

#include "shell/main_form_requests.h"
#include "tariffs/data/plan_routines.h"

#include "containers/data_container.h"
#include "session/single_instance.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class TDBDefinition;
class TfrmProgress;
class TbuFunction;
class QWidget;

// The main window's side of the command-line requests and URL commands; the clients program's
// main window implements it.

// The ids the bill-making dialog passes (document types, service groups).
using TIdList = QList<qint64>;

class TDM : public TbvxDataModule
{
    Q_OBJECT
public:
    explicit TDM(QObject *Parent = nullptr);
    ~TDM() override;

    // The clients program's bindings root (DD() under its own class).
    TDBDefinition *Bindings() const;

    // Start-up steps.
    QString GetRegistryKey() override;
    QString GetAppName() override;
    void CreateConnection() override;
    void LoadDictionary() override;
    void FreeDictionary() override;
    void AfterConnect() override;
    void CreateMainForm() override;
    bool SupportsURLCommands() override;
    void ProcessURLCommand(const TURLCommand &Command) override;
    std::unique_ptr<TDataBaseDefinition> NewBindings(TbuDatabase *ADatabase) override;

    // The command-line requests once the main window exists (CreateMainForm's second half).
    void ApplyCommandLineRequests(const TInstanceRequest &Request);

    // Display settings.
    void ConfigChanged();
    void SetCustomDurationOutput(bool Custom);
    static QString DurationText(qint64 Seconds);
    qint32 GetVolumeCoeff();
    void OnRefContAllow(TbuDataContainer *AContainer, bool &CanBrowse);
    TVolumeOutputFormat VolumeOutputFormat() const { return FVolumeOutputFormat; }
    void SetVolumeOutputFormat(TVolumeOutputFormat V) { FVolumeOutputFormat = V; }
    TDurationOutputFormat DurationOutputFormat() const { return FDurationOutputFormat; }
    void SetDurationOutputFormat(TDurationOutputFormat V) { FDurationOutputFormat = V; }
    const QString &DurationFmt() const { return FDurationFmt; }
    void SetDurationFmt(const QString &V) { FDurationFmt = V; }
    bool CustomDurationOutput() const { return FCustomDurationOutput; }

    // Switches of the global parameters (always of the one instance DM).
    bool UsingPaymentScheme();
    bool UsingZoneGroupsForPhCodes();
    bool UsingBalAccountNeedsContract();
    bool UsingNullZoneGroups();
    bool UsingNewNumBill();
    bool TPGIsSubtableConsider();
    bool MPPGIsSubtableConsider();

    // Plans.
    TPlanType GetPlanTypeForAccType(QChar AccountingType);
    TPlanType GetPlanTypeForServiceType(qint64 ServiceTypeID);
    QString GetPlanGroupName(TPlanType PlanType, qint64 PlanGroupID);
    QString GetPlanGroupCurr(TPlanType PlanType, qint64 PlanGroupID);
    TPlanInfo GetPlanInfo(QChar AccType, qint64 APlanGroupID, qint64 APlanID, bool AForce);
    bool CheckCorrectDateRange(TbuDataContainer *AContainer, const QString &AFieldName, qint64 AFieldValue,
                               TDateTime &BeginDt, TDateTime &EndDt, const QString &StrPlan);
    void AddNoCategory(std::unique_ptr<TbuDataContainer> &APlanCat, bool addCommon);
    void AddNoCategory(std::unique_ptr<TbuDataContainer> &APlanCat, qint32 PlanCategoryId, const QString &AName);
    // The plan group of a service chosen in the selection dialog of the plan kind; false when the
    // dialog was not confirmed or the date check was declined.
    bool SelectPlanGroup(TPlanType PlanType, QChar ServiceClass, QChar AccountingType, qint64 ZoneGroupID,
                         qint64 PlanCategoryId, const QString &Currency, qint64 ServiceGroupID, qint64 &PlanGroupID,
                         TDateTime &BeginDt, TDateTime &EndDt, qint64 &SubTableID, qint32 Is_Auto_Charge_Plan);
    bool SelectPlanGroup(TPlanType PlanType, QChar ServiceClass, QChar AccountingType, qint64 ZoneGroupID,
                         qint64 PlanCategoryId, const QString &Currency, qint64 ServiceGroupID, qint64 &PlanGroupID);
    // The group last confirmed in the selection dialog of the kind during this run, 0 for none.
    qint64 RememberedPlanGroup(TPlanType PlanType) const;

    // Services from tariff packages.
    qint64 getTariffPackDetailServiceTypeId(TbuRecord ARecord, qint64 AServiceTypeId);
    bool GenerateSrvGroupServicesByTariffPackage(qint64 SrvGrId, qint64 TarPackId, TDateTime ADateFrom,
                                                 TDateTime ADateTo, TbuRecord AServiceRec, bool AOnlyActiveTarPlans,
                                                 const QList<TbuRecord> *ASelectedTarPackDetsRecs);

    // Service groups from a template; nil when the run made none or rolled back.
    TbuRecord SrvGrByTemplGenerate(qint64 ContractId, qint64 TemplateId, qint64 TemplateGroupID, TDateTime ADate1,
                                   TDateTime ADate2, TbuDataContainer *AContainer);
    void AddServicesByTmpl(qint64 AContractId, qint64 AServiceGroupId, qint64 TemplateId, TDateTime ADate1,
                           TDateTime ADate2, TbuDataContainer *AContainer);

    // Checks.
    bool CheckDuplicateServices(TbuRecord AServiceRec, TbuDataContainer *AServiceCont,
                                TbuDataContainer *ASrvGrContainer);
    bool GetTableId(QChar AccountingType, qint32 SrvTypeId, qint32 SrvGroupId, qint32 &tableId, qint32 &subtableId);
    // A set of kinds: TResourceTypes is a QFlags over an enumeration that starts at 0, which
    // cannot hold rtService.
    bool CheckClosedResources(QObject *AOwner, const QSet<TResourceType> &AResourceTypes);
    bool SrvGrEndDtLessThanDate(qint32 ServiceGroupId, TbuDataContainer *AContainer);
    bool AccountHasOperations(qint32 AId, bool PayedBilled, TbvxObjectType AObjectType);
    // The re-billing start (TPlanRoutines::StartAutoRebill); the data module clears it when it goes.
    TStartAutoRebill &StartAutoRebill = TPlanRoutines::StartAutoRebill();
    // Lets the closed-resources check of the modules reach StartAutoRebill.
    void PlugClosedResourcesCheck();

    // Bills.
    bool MakeBills(TPKIntArray &ANewBillIds, TDateTime ADate1, TDateTime ADate2,
                   TDateTime ACreateDate, const TIdList &ADocTypes, const TIdList &ASrvGroups,
                   bool ACalcMode, const QString &AOperatorCode, TbuDataContainer *ANewBills,
                   TbuDataContainer *ANewEntries, TbuDataContainer *ANewStates, bool ANumerate,
                   const QString &ASrvTypes, qint32 ABillGroupId);
    const QString &NewBillIds() const { return FNewBillIds; }
    // The marked-contracts check after numbering contracts (NumerateContracts of the client card
    // passes it on; the contracts window plugs it in); true: commit.
    std::function<bool()> ShowNumerationProblems;

    // Statistics types: one row of stat_types_ex per name of a statistics type.
    void CheckUpStatTypesEx();

    // Equipment polling: the states of the resources' equipment into their $hardw_state.
    // ScanByType 0 to 2 runs the hardware scripts, 3 to 5 the SNMP poll, of the client, the
    // contract or the service group ScanByID.
    void ScanWiresStatus(QWidget *AOwner, qint32 ScanByType, qint64 ScanByID, TbuRecordSet *WiresRecords);
    // The list of the resources the SNMP poll found, shown at its end (the resources window
    // plugs its dialog in).
    std::function<void(QObject *AOwner, const QStringList &WiresResultList)> ShowHardwWiresList;

    // Reference lookups.
    void GetCallTypesForServiceClass(QChar ServiceClass, QString &CallTypes);
    void GetWireTypesForServiceClass(QChar ServiceClass, QString &WireTypes);
    bool HasOperatorsDistinct(qint32 cat);
    bool HasContractActivityTypeManyWires(qint32 cat);
    QString GetContractActivityTypeName(qint32 cat);
    QString GetClientGroupName(qint32 Id);
    void GetUniqueServiceClasses(TbuRecordSet *Records, TbuField *Field, QStringList &Strings, QList<int> &Codes);
    qint32 GetClientIDBySrvGroup(qint32 SrvGroupId);
    qint32 GetContractBySrvGroup(qint32 srvGr);
    qint32 GetClientGroupByPriority(qint32 clientId, qint32 priority);
    QString GetClientGroupNames(qint32 clientId);
    QString GetClientAddressCaption(TbuField *Field, TbuRecord ARecord);

private:
    TbuDataContainer *Loaded(const QString &Name, bool CheckLookup = true);
    bool LocateIn(const QString &Container, const QString &Field, const QVariant &Value, TbuRecord &Rec);
    void MakeBillsCallback(TfrmProgress *Form, qint32 &Result);
    qint32 SelectIntegerExpr(const QString &Expression);
    // Reports a long operation's error through the program's message boxes.
    static std::function<void(QObject *Sender, const std::exception &E)> ProgressErrorBox();

    TDateTime FDate1 = 0;
    TDateTime FDate2 = 0;
    TDateTime FCreateDate = 0;
    TIdList FDocTypes;
    TIdList FSrvGroups;
    bool FCalcMode = false;
    QString FOperatorCode;
    bool FNumerate = false;
    qint32 FBillGroupId = 0;
    QString FNewBillIds;
    TbuDataContainer *FtbNewBills = nullptr;
    TbuDataContainer *FtbNewEntries = nullptr;
    TbuDataContainer *FtbNewStates = nullptr;
    QString FSrvTypes;
    bool FCustomDurationOutput = false;
    TVolumeOutputFormat FVolumeOutputFormat = vofKb;
    TDurationOutputFormat FDurationOutputFormat = dofSeconds;
    QString FDurationFmt;
};

// The data module under its own class (nil before it is made).
TDM *ClientsDM();
