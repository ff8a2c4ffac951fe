#pragma once
// Charge plans (subscription fees). TframeChargePlans: accounting types, groups and their dated
// plans as one tree, with creating, editing, copying and deleting them. TfrmChargePlanGroup: the
// card of a group under the rules of its accounting type. TfrmChargePlan: the card of a plan with
// its prepaid traffic, bandwidth bands, value-calculation method and service types, all written
// by one routine call on OK. TfrmFastChargePlan: a group individual to one service group with its
// first plan. A card whose save the database refuses stays open with the message.

#include "packages/data/charge_plan_routines.h"

#include "ui/data_frame.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QMenu;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TframeChangeInfo;
class TframeDiscountFuncParams;
class TfrmDiscountMethods;

// The question boxes of these screens; answers QMessageBox::Yes, No or Cancel.
using TChargeQuestion = std::function<int(const QString &Text)>;
using TChargeDialogHook = std::function<void(QDialog *)>;

class TframeChargePlans : public TswDataFrame
{
    Q_OBJECT
public:
    enum TNodeKind { nkAccType = 1, nkGroup = 2, nkPlan = 3, nkCategory = 5 };
    explicit TframeChargePlans(QObject *AOwner = nullptr);
    // Keeps the tree's column widths and order for the next frame (once it has been shown).
    ~TframeChargePlans() override;

    QString GetCaption() override { return QStringLiteral("Планы платежей"); }
    QTreeWidget *Tree() const { return FTree; }
    // The service-class submenu: one radio item per class that uses charge plans.
    QToolButton *smiServiceClass = nullptr;
    QList<QAction *> ServiceClassItems() const;
    QChar CurrentServiceClass() const { return FCurrentSrvClass; }
    // Chooses the class's item as a click would; false when it is not offered or is fixed.
    bool SelectServiceClass(QChar AClass);

    // Set by choosers before the first load. _Is_Auto: -1 any charge method, else only groups
    // with it, while the payment scheme is in use.
    QChar _ServiceClass, _AccountingType;
    qint64 _ChargeGroupID = 0, _SubTableID = 0;
    int _Is_Auto = -1;
    qint64 _PlanCategoryId = 0; // above 0: only this category and the groups without one

    qint64 GetChargeGroupID() const;
    qint64 GetChargeID() const;
    QChar GetAccountingType() const;
    QChar GetServiceClass() const;
    // What a service stores: the group in GroupId, the plan (or 0) as the result; a group whose
    // services choose a plan and that has none raises "Отсутствует план в группе!".
    qint64 GetSubTableID(qint64 &GroupId) const;
    bool Focus(TNodeKind Kind, qint64 Id);
    void Rebuild();

    // Actions; each card passes AOnCard before it shows (tests drive them).
    TChargeQuestion Question;
    void NewGroup(const TChargeDialogHook &AOnCard = {});
    void NewPlan(const TChargeDialogHook &AOnCard = {});
    void CopyPlan(const TChargeDialogHook &AOnCard = {});
    void EditPlan(const TChargeDialogHook &AOnCard = {});
    void DeletePlan();
    QString LastMessage() const { return FLastMessage; }
    QCheckBox *CommonOnlyBox() const { return FCommonOnly; }
    QCheckBox *HideObsoleteBox() const { return FHideObsolete; }
    // The non-modal window of the services that use the focused group or plan; it follows the
    // focus while it is open.
    QDialog *ShowLinkedServices();
    QAction *acShowLinkedServicesInfo = nullptr;
    // Categories between the accounting types and the groups; remembered in the settings.
    QAction *acByPlanCategories = nullptr;

protected:
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override { Rebuild(); }

private:
    QMenu *FClassMenu = nullptr;
    QActionGroup *FClassGroup = nullptr;
    QChar FCurrentSrvClass;
    void FillServiceClassMenu();
    void SelectClassItem(QAction *Item, bool ARebuild);
    QCheckBox *FCommonOnly = nullptr, *FHideObsolete = nullptr;
    QTreeWidget *FTree = nullptr;
    QLabel *FRemark = nullptr;
    QList<TChargeAccType> FAccTypes;
    QList<TChargeGroup> FGroups;
    QList<TChargePlan> FPlans;
    QList<TChargeCategory> FCategories;
    QString FLastMessage;
    QPointer<QDialog> FLinkedServicesForm;
    bool FInitialized = false;
    const TChargeGroup *GroupOf(qint64 Id) const;
    const TChargePlan *PlanOf(qint64 Id) const;
    TNodeKind CurrentKind() const;
    qint64 CurrentId() const;
    QChar BranchAccountingType() const;
    int Ask(const QString &Text);
    void Report(const QString &Text);
    void OpenPlanCard(TChargePlan &Plan, bool IsNew, bool CanChangeGroup, const TChargeDialogHook &AOnCard);
};

class TfrmChargePlanGroup : public QDialog
{
    Q_OBJECT
public:
    TfrmChargePlanGroup(QWidget *AParent, const TChargeGroup &AGroup, bool AHasPlans);

    const TChargeGroup &Group() const { return FGroup; }
    QLineEdit *edName = nullptr;
    QComboBox *cbCurr = nullptr, *cbPeriod = nullptr, *cmbChargeType = nullptr, *cmbAutoDateCalcType = nullptr,
              *cbStatType = nullptr, *cbServiceClass = nullptr, *cbPlanCategory = nullptr,
              *cbCompany = nullptr, *cbCompanyInfo = nullptr;
    QRadioButton *rbIsNotAuto = nullptr, *rbIsAuto = nullptr, *rbWholeGroup = nullptr, *rbOnePlan = nullptr;
    QSpinBox *edCalcDay = nullptr;
    QCheckBox *cbUslAbon = nullptr, *cbUseWires = nullptr, *chbLockSrvWireForPrev = nullptr, *cbObsolete = nullptr;
    QListWidget *vstTypes = nullptr;
    QComboBox *cbxWireSubTypeList = nullptr;
    QTreeWidget *vstSubTypes = nullptr;
    QTabWidget *Pages = nullptr;
    QLabel *lbPrivateGroup = nullptr;
    QPushButton *btSelectDepSrvGroup = nullptr, *btDeleteDepSrvGroup = nullptr;
    // The chooser of the individual service group (tests give their own); true with a group.
    std::function<bool(qint64 &)> ChooseServiceGroup;
    QLabel *ErrorLabel() const { return FError; }
    // The page "Протокол" of a saved group; nullptr for a new one.
    TframeChangeInfo *HistoryFrame() const { return FHistory; }
    void accept() override;
    void done(int R) override;

private:
    TChargeGroup FGroup;
    TframeChangeInfo *FHistory = nullptr;
    QLabel *FError = nullptr;
    // Remembered per charge method (0 at billing, 1 by job): charge type and day.
    qint64 FSavedChargeType[2] = {1, 1}, FSavedDay[2] = {1, 1};
    bool FUpdating = false;
    void UpdateChargeMethodControls();
    void SwitchMethod(bool ByJob);
    void ShowPrivateServiceGroup();
};

class TfrmChargePlan : public QDialog
{
    Q_OBJECT
public:
    // AGroups: the groups the plan may move to (copies); the plan's own group when only one.
    TfrmChargePlan(QWidget *AParent, const TChargePlan &APlan, bool AIsNew, const QList<TChargeGroup> &AGroups,
                   bool ACanChangeGroup);

    const TChargePlan &Plan() const { return FPlan; }
    // The frame's service class and accounting type: methods of the class are offered when the
    // plan's group has none.
    void Preload(QChar ASrvClass, QChar AAccType);
    QComboBox *cbGroupName = nullptr, *cbPrepaidMode = nullptr, *cmb_bw_value_type_name = nullptr,
              *cbDiscountMethod = nullptr, *cbGroupFunc = nullptr;
    QDateEdit *edBegin = nullptr, *edEnd = nullptr;
    QCheckBox *cbHasEnd = nullptr, *cbCanChargePartly = nullptr, *cbViewTraffic = nullptr;
    QLineEdit *edQty = nullptr, *edWiresFrom = nullptr, *edWiresTill = nullptr, *ed_bw_base = nullptr,
              *ed_bw_ignore_percent = nullptr, *edNote = nullptr;
    QLabel *lbQty = nullptr, *lbCurrency = nullptr;
    QTreeWidget *PrepaidList = nullptr, *BandList = nullptr;
    QListWidget *frameServiceTypes = nullptr;
    TframeDiscountFuncParams *frameChargeFuncParams1 = nullptr;
    QTabWidget *Pages = nullptr;
    QWidget *pnlPrepaid = nullptr, *pnlBandwidth = nullptr;
    QLabel *ErrorLabel() const { return FError; }

    QList<TPrepaidRow> &PrepaidRows() { return FPrepaid; }
    QList<TBwBand> &Bands() { return FBands; }
    // Prepaid rows and bands; AOnDialog gets each row dialog before it shows.
    void NewPrepaid(const TChargeDialogHook &AOnDialog = {});
    void EditPrepaid(const TChargeDialogHook &AOnDialog = {});
    void DeletePrepaid();
    void NewBand(const TChargeDialogHook &AOnDialog = {});
    void EditBand(const TChargeDialogHook &AOnDialog = {});
    void DeleteBand();
    void SetBase(const QString &Base);
    TChargeQuestion Question;
    // The methods window of "Создать новый метод" and "Выбрать метод", given before it is
    // prepared (tests drive it).
    std::function<void(TfrmDiscountMethods *)> OnMethodsWindow;
    QPushButton *btnNewMethod = nullptr, *btnSelectMethod = nullptr;
    void NewMethod();
    void SelectMethod();
    // The page "Протокол" of a saved plan; nullptr for a new one.
    TframeChangeInfo *HistoryFrame() const { return FHistory; }
    void accept() override;
    void done(int R) override;

private:
    TChargePlan FPlan;
    TframeChangeInfo *FHistory = nullptr;
    void FillMethods();
    void RefilterMethods();
    QChar MethodClass() const;
    // The group chosen in the combo: its currency and the methods of its class.
    void ApplyGroup();
    QChar FCurrentSrvClass, FCurrentAccType;
    void RunMethodsWindow(bool ANew);
    bool FIsNew;
    QList<TChargeGroup> FGroups;
    TChargeGroup FGroup;
    bool FIsAbon = false, FIsBandwidth = false;
    QList<TPrepaidRow> FPrepaid;
    QList<TBwBand> FBands;
    QLabel *FError = nullptr;
    void FillPrepaid();
    void FillBands();
    void UpdatePrepaidControls();
    void UpdateGroupFunc();
    void ApplyWiresFrom();
    void ApplyMethod();
};

// A prepaid traffic row: service type, volume, unit, rounded traffic.
class TfrmPrepaidServTypes : public QDialog
{
    Q_OBJECT
public:
    TfrmPrepaidServTypes(QWidget *AParent, const TPrepaidRow &ARow);
    // Keeps the class chosen for the next new row.
    ~TfrmPrepaidServTypes() override;
    TPrepaidRow Row() const;
    QComboBox *cbServiceClass = nullptr, *cbServiceType = nullptr, *cbValueType = nullptr;
    QLineEdit *edPrepaidValue = nullptr;
    QCheckBox *cbUseTValue = nullptr;
    void accept() override;

private:
    QLabel *FError = nullptr;
    void FillTypes(qint64 Keep);
    void FillValueTypes(const QString &Keep);
};

// A band of bandwidth: the lower bound, unit and currency shown, the upper bound and tariff typed.
class TfrBWTariffTable : public QDialog
{
    Q_OBJECT
public:
    TfrBWTariffTable(QWidget *AParent, const TBwBand &ABand, const QString &AUnit, const QString &ACurrency);
    TBwBand Band() const;
    QLineEdit *ed_value_from = nullptr, *ed_value_to = nullptr, *ed_tariff = nullptr;
    QLabel *ErrorLabel() const { return FError; }
    void accept() override;

private:
    TBwBand FBand;
    QLabel *FError = nullptr;
};

class TfrmFastChargePlan : public QDialog
{
    Q_OBJECT
    // For callers that make the dialog by its class name.
    Q_PROPERTY(QString GroupName MEMBER _GroupName)
    Q_PROPERTY(qint64 ServiceGroupID MEMBER _ServiceGroupID)
    Q_PROPERTY(QChar AccountingType MEMBER _AccountingType)
    Q_PROPERTY(QChar ServiceClass MEMBER _ServiceClass)
    Q_PROPERTY(QDate Date1 MEMBER _Date1)
    Q_PROPERTY(QDate Date2 MEMBER _Date2)
    Q_PROPERTY(bool IsAuto MEMBER _Is_Auto)
    Q_PROPERTY(qint64 GroupID MEMBER _GroupID)
public:
    explicit TfrmFastChargePlan(QWidget *AParent = nullptr);

    QString _GroupName;
    qint64 _ServiceGroupID = 0;
    QChar _AccountingType, _ServiceClass;
    QDate _Date1, _Date2;
    bool _Is_Auto = false;
    qint64 _GroupID = 0; // the group made by OK

    // Fills the form from the fields above; call before showing.
    Q_INVOKABLE void Prepare();
    QComboBox *cbPeriod = nullptr, *cbCurrency = nullptr;
    QSpinBox *edCalcDay = nullptr;
    QCheckBox *cbUseWires = nullptr;
    QListWidget *vstTypes = nullptr;
    QDateEdit *edBegin = nullptr, *edEnd = nullptr;
    QCheckBox *cbHasBegin = nullptr, *cbHasEnd = nullptr;
    QLineEdit *edQty = nullptr, *edNote = nullptr;
    QLabel *lbAccType = nullptr;
    QLabel *ErrorLabel() const { return FError; }
    void accept() override;
    void done(int R) override;

private:
    QLabel *FError = nullptr;
};

void RegisterChargePlanClasses();
