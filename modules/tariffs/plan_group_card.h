#pragma once
// The tariff plan group card and what it is made of.
//
// TfrmTariffPlanGroup edits one group: its name, currency, zone scheme, how services choose in
// it, whether it collects statistics (and then which, over what period, from which service
// types), and whether it is individual to one service group. The group and its service types
// are written together in one unit of work; the database refuses what breaks its rules and the
// card shows why and stays open. An existing switchable group shows its statistics, whose
// recount first saves the card's unsaved changes when the user agrees. A change of what the
// statistics count, like a plan put into a group, ends with the re-billing check of the group
// before the commit; when that is not done, nothing is written.
//
// TfrmTariffPlanInGroup puts a plan into a group for a period and, in a switchable group, a
// value range [from, to) (empty = open); overlapping periods of one plan and overlapping
// ranges of two plans in force together are refused by the database with its message.
//
// TframeServiceTypesForPlans is the tree of service types under their classes with a check
// box per type. The service group an individual group belongs to is picked in TfrmSelectSrvGroup.

#include "tariffs/data/plan_group_routines.h"

#include "clientcard/ref_editors_choosers.h"

#include <QDialog>
#include <QSet>

#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class TframeTariffPlanGroupStat;
class TframeChangeInfo;

class TframeServiceTypesForPlans : public QWidget
{
    Q_OBJECT
public:
    explicit TframeServiceTypesForPlans(QWidget *AParent = nullptr);
    // A tree that was built keeps its column layout under the frame's name.
    ~TframeServiceTypesForPlans() override;

    // The types of the accounting type and class (empty: all classes) under their classes,
    // checked where AChecked holds them; the stored state Modified compares with.
    void Load(const QList<TServiceTypeItem> &ATypes, const QList<qint64> &AChecked);
    QList<qint64> CheckedIds() const;
    int GetCheckedCount() const { return int(CheckedIds().size()); }
    bool Modified() const;
    void SetChecked(qint64 AServiceTypeId, bool AChecked);
    QTreeWidget *Tree() const { return FTree; }

protected:
    // Class rows get a box of their own that checks or clears all their types.
    bool FClassBoxes = false;

private:
    QTreeWidget *FTree = nullptr;
    QSet<qint64> FStored;
    bool FInitialized = false;
};

// The tree for one of the two sets of a discount plan's service types: ADiscountSrvType '1' the
// types the discount is given on, '0' the types whose statistics it counts. One type may be in
// both sets. A class box checks or clears the class's types; only the types are read.
class TframeServiceTypesDiscPlans : public TframeServiceTypesForPlans
{
    Q_OBJECT
public:
    explicit TframeServiceTypesDiscPlans(QChar ADiscountSrvType, QWidget *AParent = nullptr);
    QChar DiscountSrvType() const { return FDiscountSrvType; }

private:
    QChar FDiscountSrvType;
};

// A chooser of one or several service types. As a tree under their classes: with Multi the
// types get check boxes, else the focused type is the choice. As a grid: the selected rows are
// the choice (several with Multi); grouped by class, a selected class row stands for all its
// types, and a class all of whose types were chosen comes back as its selected row. The choice
// travels as text of ids joined by ",".
class TframeServiceTypes : public QWidget
{
    Q_OBJECT
public:
    enum TServTypeView { stvTree, stvGrid };
    explicit TframeServiceTypes(QWidget *AParent = nullptr);
    // The grid keeps its column layout under the frame's name.
    ~TframeServiceTypes() override;

    // A null character or an empty text: no restriction.
    void SetParameters(const QString &AServiceClass, const QString &AAccountingType, bool AMulti);
    void SetView(TServTypeView AView) { FView = AView; }
    TServTypeView View() const { return FView; }
    // The grid's rows under their class rows.
    void SetGridGrouped(bool AGrouped) { FGridGrouped = AGrouped; }
    // Reads the types and restores the choice.
    void LoadData();
    QTreeWidget *Tree() const { return FTree; }
    // "Снять выделение" (the grid's toolbar).
    QAction *ClearSelectionAction() const { return FClearSelection; }
    // The ids chosen on the screen now, sorted, joined by ",".
    QString CheckedString() const;
    // Replaces the choice by the numbers of a text of ids joined by ",".
    void SetCheckedString(const QString &AText);
    QList<qint64> CheckedIds() const;
    // The ids of such a text: blanks around an entry ignored, entries that are no integer and
    // -1 skipped, each id once, sorted.
    static QList<qint64> ParseIds(const QString &AText);

private:
    void RestoreChecked();
    void UpdateActions();
    QString FServiceClass, FAccountingType;
    bool FMulti = false, FGridGrouped = false;
    TServTypeView FView = stvTree;
    QTreeWidget *FTree = nullptr;
    QToolBar *FToolBar = nullptr;
    QAction *FClearSelection = nullptr;
    QList<qint64> FChecked;
    bool FGridLoaded = false;
};

// The page a plan card showed last, kept between runs when the setting "setup"/"save_pages" is
// on: restored for an existing record (a hidden page gives the first), stored on every close.
void RestoreCardPage(QTabWidget *APages, const QString &ASection, bool AExisting);
void StoreCardPage(QTabWidget *APages, const QString &ASection);

// The page "Протокол" of a stored plan or plan group (AContainer's row AKeyField = AId): its
// logged changes and who made and last changed it; nullptr for a new record or when the table
// keeps no change data. ClosePlanHistory ends it with the card.
TframeChangeInfo *AddPlanHistoryPage(QObject *AOwner, QTabWidget *APages, const QString &AContainer,
                                     const QString &AKeyField, qint64 AId);
void ClosePlanHistory(TframeChangeInfo *AFrame);

// The column layout (widths, order, sort) of a tree, kept in the section ASection under the
// tree's name between runs.
void LoadTreeColumns(const QString &ASection, QTreeWidget *ATree);
void SaveTreeColumns(const QString &ASection, QTreeWidget *ATree);

// "Типы услуг": the chooser in a dialog; true with the choice on OK.
bool SelectServiceTypes(QWidget *AOwner, const QString &AServiceClass, const QString &AAccountingType, bool AMulti,
                        QString &ACheckedString, const std::function<void(QDialog *, TframeServiceTypes *)> &AOnShow = {});

class TfrmTariffPlanInGroup : public QDialog
{
    Q_OBJECT
public:
    // AMember.OldBegin invalid: a new membership of AMember.GroupId.
    TfrmTariffPlanInGroup(QWidget *AParent, const TPlanMembership &AMember);

    QComboBox *PlanCombo() const { return FPlan; }
    QDateEdit *BeginEdit() const { return FBegin; }
    QDateEdit *EndEdit() const { return FEnd; }
    QLineEdit *FromEdit() const { return FFrom; }
    QLineEdit *ToEdit() const { return FTo; }
    QLineEdit *PriorityEdit() const { return FPriority; }
    QWidget *RangePanel() const { return FRange; }
    QLabel *ErrorLabel() const { return FError; }
    QString UnitText() const;
    TPlanMembership Member() const { return FMember; }
    void SelectPlan(qint64 APlanId);
    void accept() override;

private:
    void PlanChosen();
    TPlanMembership FMember;
    bool FSwitchable = false;
    QComboBox *FPlan = nullptr;
    QDateEdit *FBegin = nullptr, *FEnd = nullptr;
    QLineEdit *FFrom = nullptr, *FTo = nullptr, *FPriority = nullptr;
    QWidget *FRange = nullptr;
    QLabel *FZoneGroup = nullptr, *FUnit1 = nullptr, *FUnit2 = nullptr, *FError = nullptr;
};

class TfrmTariffPlanGroup : public QDialog
{
    Q_OBJECT
public:
    // AGroup.IsNew: a new group of AGroup.ServiceClass (the card draws its id).
    TfrmTariffPlanGroup(QWidget *AParent, const TPlanGroupData &AGroup);

    TPlanGroupData Group() const { return FGroup; }
    QTabWidget *Pages() const { return FPages; }
    QWidget *ServiceTypesPage() const { return FTypesPage; }
    QWidget *StatsPage() const { return FStatsPage; }
    QLineEdit *NameEdit() const { return FName; }
    QComboBox *CurrencyCombo() const { return FCurrency; }
    QComboBox *ZoneGroupCombo() const { return FZoneGroup; }
    QComboBox *PlanTypeCombo() const { return FPlanType; }
    QComboBox *CompanyCombo() const { return FCompany; }
    // The branches of the chosen company and those of none.
    QComboBox *CompanyInfoCombo() const { return FCompanyInfo; }
    // "Способ расчёта:" of a bandwidth group.
    QComboBox *BandwidthFuncCombo() const { return FBWGroupFunc; }
    bool IsBandwidth() const;
    QCheckBox *SwitchableBox() const { return FSwitchable; }
    QComboBox *StatTypeCombo() const { return FStatType; }
    QComboBox *PeriodCombo() const { return FPeriod; }
    QComboBox *GroupValuesCombo() const { return FGroupValues; }
    // Shown only with the parameter SHOW_GTP_SRV_CFT_USAGE.
    QComboBox *UseSrvCftCombo() const { return FUseSrvCft; }
    // The ways of counting the switching threshold offered: those of version 1, with
    // AWithResources those of version 2 too, and the one stored.
    static QList<std::pair<int, QString>> ThresholdWays(bool AWithResources, int AStored);
    QCheckBox *FreeTrafficBox() const { return FFreeTraffic; }
    QCheckBox *IncludePlanBox() const { return FIncludePlan; }
    QListWidget *ServiceGroupList() const { return FSrvGroup; }
    QPushButton *ChooseServiceGroupButton() const { return FChooseSg; }
    QPushButton *CommonButton() const { return FCommon; }
    TframeServiceTypesForPlans *ServiceTypes() const { return FTypes; }
    // The statistics frame, made on the first visit of its page.
    TframeTariffPlanGroupStat *StatFrame() const { return FStat; }
    // The page "Протокол" of a stored group; nullptr for a new one.
    TframeChangeInfo *HistoryFrame() const { return FHistory; }
    QLabel *ErrorLabel() const { return FError; }
    // A statistics setting or a service type differs from what was shown.
    bool Modified() const;
    // Saves the group (and its service types); false with the message shown.
    bool SaveGroup();
    // The question before a recount; Ask answers it (true = OK) in tests.
    std::function<bool(const QString &)> Ask;
    bool RecountQuestion();
    void SetPrivateServiceGroup(qint64 AServiceGroupId);
    // The chooser of the individual service group, before it shows (tests drive it).
    std::function<void(TfrmSelectSrvGroup *)> OnChooseServiceGroup;
    void ChooseServiceGroup();
    // OK on a changed group under the older statistics scheme asks whether to recount;
    // AskRecount answers it in tests (true = Yes). Yes shows the group's statistics with
    // "Пересчитать" (save, then recount the checked rows) and "Отмена" (nothing saved);
    // OnRecountDialog gets that dialog before it shows.
    std::function<bool(const QString &)> AskRecount;
    std::function<void(QDialog *, TframeTariffPlanGroupStat *)> OnRecountDialog;
    bool SaveWithRecount();
    // The membership card of the new group's first plan, before it shows (tests drive it).
    std::function<void(TfrmTariffPlanInGroup *)> OnIncludePlan;
    void accept() override;
    void done(int AResult) override;

private:
    void SwitchableClicked();
    void PlanTypeChanged();
    void FilterBranches();
    void StatTypeChanged();
    void ShowServiceGroup();
    void StatsPageShown();
    TPlanGroupData Collect() const;

    TPlanGroupData FGroup;
    TPlanGroupData FShown;
    QTabWidget *FPages = nullptr;
    QWidget *FTypesPage = nullptr, *FStatsPage = nullptr;
    QLineEdit *FName = nullptr;
    QComboBox *FCurrency = nullptr, *FZoneGroup = nullptr, *FStatType = nullptr, *FPeriod = nullptr,
              *FGroupValues = nullptr, *FUseSrvCft = nullptr, *FPlanType = nullptr, *FBWGroupFunc = nullptr;
    QFormLayout *FMainForm = nullptr;
    QComboBox *FCompany = nullptr, *FCompanyInfo = nullptr;
    QList<TIdName> FBranches;
    QLabel *FServiceClass = nullptr, *FStatUnit = nullptr, *FError = nullptr;
    QButtonGroup *FServiceChoose = nullptr;
    QCheckBox *FSwitchable = nullptr, *FFreeTraffic = nullptr, *FCheckWire = nullptr, *FIncludePlan = nullptr;
    QListWidget *FSrvGroup = nullptr;
    QPushButton *FChooseSg = nullptr, *FCommon = nullptr;
    TframeServiceTypesForPlans *FTypes = nullptr;
    TframeTariffPlanGroupStat *FStat = nullptr;
    TframeChangeInfo *FHistory = nullptr;
};

// The tariff plan groups of one service class with their plans (the "Группы" tab of the tariff
// plans frame): new group, plan into a group, edit of a group or of a plan's membership; the
// frame's actions run them.
class TframeTariffPlanGroups : public QWidget
{
    Q_OBJECT
public:
    explicit TframeTariffPlanGroups(QWidget *AParent = nullptr);

    QTreeWidget *Tree() const { return FTree; }
    void Rebuild(const QString &AServiceClass);
    void Rebuild() { Rebuild(FServiceClass); }
    // The group of the focused row (a group or a membership), 0 for none.
    qint64 CurrentGroupId() const;
    // The plan of the focused membership, 0 for a group row.
    qint64 CurrentPlanId() const;
    QString CurrentPlanName() const;
    bool FocusGroup(qint64 AGroupId, qint64 APlanId = 0);
    // Whether the services of a shown group choose one of its plans.
    bool IsSubtable(qint64 AGroupId) const;
    // Filters of a chooser: a zone scheme above 0 shows its groups only; with AForChoice the
    // individual groups are shown only for AServiceGroupId.
    void SetFilter(qint64 AZoneGroupId, bool AForChoice, qint64 AServiceGroupId);
    // Outside a chooser, AOnlyCommon shows the common groups only ("Общие планы"); with
    // AByCategories the groups hang under their plan categories (a category without shown
    // groups is left out).
    void SetView(bool AOnlyCommon, bool AByCategories);
    // Whether a group passes the filters (so that it is in the tree).
    bool Shown(qint64 AGroupId) const;
    // Each card passes AOnCard before it shows (tests drive it).
    void NewGroup(const std::function<void(TfrmTariffPlanGroup *)> &AOnCard = {});
    void AddPlanToGroup(const std::function<void(TfrmTariffPlanInGroup *)> &AOnCard = {});
    void EditCurrent(const std::function<void(QDialog *)> &AOnCard = {});

private:
    QString FServiceClass;
    QTreeWidget *FTree = nullptr;
    QList<TPlanMembership> FMembers;
    QList<TPlanGroupRow> FGroups;
    qint64 FZoneGroupId = 0, FServiceGroupId = 0;
    bool FForChoice = false, FOnlyCommon = false, FByCategories = false;
};
