#pragma once
// The service group card: the modal dialog in which a service group of a contract is created
// (also as a sub-group of another group) or edited, with its outer parent groups and its tariff
// packages, classifiers, custom parameters, contact persons and web users. OK checks everything
// first, then writes the group and what depends on it in one transaction and commits once; a
// failed save rolls back to where it began and keeps the card open; Cancel writes nothing (the
// rows the persons and web-users pages wrote are rolled back with it).

#include "containers/data_container.h"
#include "ui/data_form_dialog.h"

#include <QFlags>
#include <QHash>
#include <QList>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QToolButton;
class QTreeWidget;
class TClassifierLinksEditor;
class TComboBoxWrapper;
class TEntityParamsEditor;
class TframeChangeInfo;
class INotificationPane;
class TframeClientPersons;
class TframeWWWUsers;
class TframeClientTemplates;
class TframeServiceGroupPackages;
class TframeSGPackOptions;
class TframeTariffPlanGroupStat;
class TOuterSGGroupsEditor;
class TframeServiceTariffMethods;
class TWrapperList;

enum TSGResult { sgrEndDt = 0x1, sgrBeginDt = 0x2 };
Q_DECLARE_FLAGS(TSGResults, TSGResult)

class TfrmServiceGroup : public TswDataFormDialogPC
{
    Q_OBJECT
public:
    // Takes the container's pending user record (a pending insert makes a new group); nil
    // containers: the data module's service_groups and client_contracts.
    explicit TfrmServiceGroup(QWidget *AOwner, TbuDataContainer *AContainer = nullptr,
                              TbuDataContainer *AContractsContainer = nullptr);
    ~TfrmServiceGroup() override;

    TSGResults Results() const { return FSGResults; }
    // The group as posted after a successful save; before it, the record the edit started from.
    TbuRecord ResultRecord() const { return FResultRecord; }
    qint64 ServiceGroupID() const { return FServiceGroupID; }
    bool IsNew() const { return FIsNew; }
    QString ValidServiceClasses() const { return FValidServiceClasses; }

    // Main page.
    QLineEdit *edName = nullptr;
    QLineEdit *edAddress = nullptr, *edKnownBuilding = nullptr; // the picker only with many known buildings
    QComboBox *cbSrvClass = nullptr, *cbSrvGroupType = nullptr, *cbZoneGroup = nullptr, *cbClientGroup = nullptr,
              *cmbKnownBuilding = nullptr, *cbCompany = nullptr, *cbCompanyInfo = nullptr, *cbDocumentAccount = nullptr,
              *cbPaymentScheme = nullptr;
    QPlainTextEdit *memRemark = nullptr;
    QDateEdit *edBegin = nullptr, *edEnd = nullptr;
    QListWidget *lbxDepSrvGroup = nullptr, *lbxDepInnerSrvGroup = nullptr;
    QToolButton *btSelectDepSrvGroup = nullptr, *btClearDepSrvGroup = nullptr, *btSelectParentServiceGroup = nullptr,
                *btClearParentServiceGroup = nullptr;
    QWidget *pnlZoneGroup = nullptr, *pnlDepSrvGroup = nullptr, *pnlClientGroup = nullptr, *pnlCompany = nullptr,
            *pnlPeriod = nullptr, *pnlPaymentScheme = nullptr, *pnlRemark = nullptr;
    // Other pages.
    QWidget *tsOuterSGroups = nullptr, *tsTariffPackages = nullptr;
    TframeServiceGroupPackages *frameServiceGroupPackages = nullptr;
    QCheckBox *chbUpdateTarPackInChildGroups = nullptr, *chbUpdateTarPackInChildServices = nullptr;
    // The tariff options of the group's resources, made on the first visit of their page; what
    // it deletes waits for the card's commit and goes with its Cancel.
    QWidget *tsTarPackOptions = nullptr;
    TframeSGPackOptions *frameSGPackOptions = nullptr;
    TOuterSGGroupsEditor *OuterSGroups() const { return FOuterSGroups.get(); }
    // Pages of the group's classifiers, parameters, tariffing conditions, history and people.
    // The statistics page stays hidden: its frame belongs to another part of the program.
    QWidget *tsClassifiers = nullptr, *tsEntityParams = nullptr, *tsHistory = nullptr, *tsCustParamsHistory = nullptr,
            *tbTariffConditions = nullptr, *tsStats = nullptr, *tsTemplates = nullptr, *tsNotifications = nullptr,
            *tsContactPersons = nullptr, *tsWWWUsers = nullptr;
    TframeClientPersons *frameClientPersons = nullptr;
    TframeWWWUsers *frameWWWUsers = nullptr;
    TframeClientTemplates *frameClientTemplates = nullptr;
    // Made on the first visit of its page.
    INotificationPane *FframeNotifications = nullptr;
    // The group's atypical-activity alerts, made on the first visit of their page.
    QWidget *tsClientActivity = nullptr;
    INotificationPane *FframeClientActivity = nullptr;
    TframeServiceTariffMethods *FServiceTariffMethods = nullptr;
    TframeTariffPlanGroupStat *FframeStats = nullptr;
    TClassifierLinksEditor *Classifier() const { return FClassifier.get(); }
    TEntityParamsEditor *EntityParams() const { return FEntityParams; }
    TframeChangeInfo *HistoryFrame() const { return FHistory; }
    TframeChangeInfo *ParamsHistoryFrame() const { return FParamsHistory; }
    bool IsPageShown(QWidget *Page) const;

    void cbSrvClassChange();
    void btSelectDepSrvGroupClick();
    void btSelectParentServiceGroupClick();
    void ClearParent(bool AInner);
    // kind 0: a loaded group has it as inner parent; kind 1: it has a service in the database.
    bool HasDependents(qint64 Id, int Kind);
    // Saves as OK does; raises on a failed check or write (the card stays as it was).
    void SaveData();

protected:
    void showEvent(QShowEvent *Event) override;
    void DoClose(TCloseAction &Action) override;

private:
    void BuildUi();
    void CreateBindings();
    void ApplyRights();
    void LoadRecord();
    void ShowGroupInfo(QListWidget *AList, const char *AParentField);
    void LoadPackages();
    void RefilterLookups();
    void RefilterBranches();
    void FillDocumentAccounts();
    qint64 IdOf(const char *Field) const;
    QChar CurrentClass() const;
    void BuildPages();
    void CreatePages();
    void RollbackPeopleWork();

    TbuDataContainer *FContainer = nullptr;
    TbuDataContainer *FContractsContainer = nullptr;
    TbuRecord FRecord = nullptr;
    TbuRecord FResultRecord = nullptr;
    TbuRecord FEditSource = nullptr;
    bool FIsNew = false;
    bool IsReadOnly = false;
    bool FPeriodRequiredCleared = false;
    bool FShownOnce = false;
    qint64 FServiceGroupID = 0;
    qint64 FContractId = 0;
    qint64 FClientId = 0;
    qint64 FCompanyId = 0;
    bool FZoneGroupsForPhons = false;
    bool FClassLocked = false;
    bool FPackagesExist = false;
    TSGResults FSGResults;
    QString FValidServiceClasses;
    QHash<qint64, QChar> FTypeClasses, FZoneClasses;
    std::unique_ptr<TWrapperList> FWrappers;
    TComboBoxWrapper *FwrSrvClass = nullptr, *FwrServiceGroupType = nullptr, *FwrZoneGroup = nullptr,
                     *FwrCompanyInfo = nullptr;
    std::unique_ptr<TOuterSGGroupsEditor> FOuterSGroups;
    std::unique_ptr<TClassifierLinksEditor> FClassifier;
    TEntityParamsEditor *FEntityParams = nullptr;
    TframeChangeInfo *FHistory = nullptr, *FParamsHistory = nullptr;
    // A transaction was open when the card began (the card then never commits nor rolls it back).
    bool FOuterTransaction = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TSGResults)

// Starts a user insert of a group of the contract (a sub-group of AParentId when above 0) and
// shows the card; the new group's id, or 0 when nothing was saved. The container's user
// operation is cancelled afterwards in every case.
qint64 NewServiceGroupCard(QWidget *AOwner, TbuDataContainer *AContainer, TbuDataContainer *AContracts,
                           qint64 AContractId, qint64 AParentId);
// Starts a user edit of the record; true when the card saved or an end date was confirmed.
bool EditServiceGroupCard(QWidget *AOwner, TbuDataContainer *AContainer, TbuDataContainer *AContracts,
                          TbuRecord ARecord);

// Registers the card, the group dialogs and the template choice by class name.
void RegisterSrvGroupClasses();
