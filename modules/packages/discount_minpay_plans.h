#pragma once
// Discount plans and minimum-payment plans. Each frame shows the plan groups (under plan
// categories on request) with their dated plans, offers only the common groups or all, and
// creates, copies, edits and deletes groups and plans in their cards; a delete that services
// would miss asks once more and then clears their references. The cards write a group, or a plan
// with its service types, by one routine call on OK; a refused save keeps the card open with the
// message. The pickers of plans embed the frames and read the focused group and plan.

#include "packages/charge_plans.h"
#include "packages/data/discount_minpay_routines.h"

#include "ui/data_frame.h"

#include <QDialog>
#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TframeDiscountFuncParams;
class TSimplePlanGroupCard;
class TframeServiceTypesDiscPlans;
class TframeServiceTypesForPlans;
class TframeChangeInfo;
class TfrmDiscountMethods;

// The frame both kinds share: groups, plans and the actions over them.
class TframeSimplePlans : public TswDataFrame
{
    Q_OBJECT
public:
    enum TNodeKind { nkGroup = 1, nkPlan = 2, nkCategory = 5 };
    TframeSimplePlans(TDiscountMinPayRoutines::TKind AKind, QObject *AOwner);
    // A frame that was shown keeps its tree's column layout.
    ~TframeSimplePlans() override;

    QTreeWidget *Tree() const { return FTree; }
    QAction *acNewGroup = nullptr, *acNewPlan = nullptr, *acCopyPlan = nullptr, *acEditPlan = nullptr,
            *acDelPlan = nullptr, *acAllPlans = nullptr, *acCommonPlans = nullptr, *acLinkedServices = nullptr,
            *acByPlanCategories = nullptr;

    // Set by pickers before the first load: a group to show and focus, one category only.
    qint64 _GroupID = 0, _PlanCategoryID = 0;
    QString _Currency;

    TNodeKind CurrentKind() const;
    qint64 CurrentId() const;
    // The group of the focused group or plan node, 0 otherwise.
    qint64 FocusedGroupID() const;
    bool Focus(TNodeKind Kind, qint64 Id);
    void Rebuild();

    TChargeQuestion Question; // Yes/No/Cancel boxes
    void NewGroup(const TChargeDialogHook &AOnCard = {});
    void NewPlan(const TChargeDialogHook &AOnCard = {});
    void CopyPlan(const TChargeDialogHook &AOnCard = {});
    void EditPlan(const TChargeDialogHook &AOnCard = {});
    void DeletePlan();
    QDialog *ShowLinkedServices();
    QString LastMessage() const { return FLastMessage; }

protected:
    // The tree's columns: each at least as wide as its caption.
    void SetColumns(const QStringList &Labels, const QList<int> &Widths);
    struct TGroupNode
    {
        qint64 Id = 0, CategoryId = 0;
        bool Common = true, Bold = false;
        QStringList Cols;
    };
    struct TPlanNode
    {
        qint64 Id = 0, GroupId = 0;
        QDate Begin;
        bool Bold = false;
        QStringList Cols;
    };
    void DoInit() override;
    void DoLoadData() override;
    void DoRefresh() override { Rebuild(); }
    // The kind's rows, read anew.
    virtual void LoadRows(QList<TGroupNode> &Groups, QList<TPlanNode> &Plans) = 0;
    // The cards; true when saved, with the id written.
    virtual bool OpenGroupCard(qint64 GroupId, qint64 NewCategoryId, qint64 &SavedId, const TChargeDialogHook &AOnCard) = 0;
    virtual bool OpenPlanCard(qint64 GroupId, qint64 PlanId, qint64 CopyFromId, qint64 &SavedId,
                              const TChargeDialogHook &AOnCard) = 0;
    // The nouns of the questions: "Групп%s планов скидок", "План скидок".
    virtual QString GroupNoun() const = 0;
    virtual QString PlanNoun() const = 0;
    // The kind's group and plan containers (the rights' objects), reloaded after a write.
    QStringList ContainerNames() const;

    TDiscountMinPayRoutines::TKind FKind;
    int FRightAlignedColumn = -1; // sums
    QList<TGroupNode> FGroups;
    QList<TPlanNode> FPlans;

private:
    QTreeWidget *FTree = nullptr;
    QString FLastMessage, FSection;
    bool FInitialized = false;
    QPointer<QDialog> FLinkedServicesForm;
    const TGroupNode *GroupOf(qint64 Id) const;
    const TPlanNode *PlanOf(qint64 Id) const;
    bool GroupPasses(const TGroupNode &G) const;
    int Ask(const QString &Text);
    void Report(const QString &Text);
    void AfterWrite(TNodeKind Kind, qint64 Id);
    void UpdateActions();
    void RefreshLinkedServices();
};

class TframeDiscountPlans : public TframeSimplePlans
{
    Q_OBJECT
public:
    explicit TframeDiscountPlans(QObject *AOwner = nullptr);
    QString GetCaption() override { return QStringLiteral("Планы скидок"); }

    qint64 &_DiscountGroupID = _GroupID;
    qint64 GetDiscountGroupID() const { return FocusedGroupID(); }
    qint64 GetDiscountID() const { return 0; } // a discount plan is chosen by its group
    QChar GetAccountingType() const { return u'D'; }

protected:
    void LoadRows(QList<TGroupNode> &Groups, QList<TPlanNode> &Plans) override;
    bool OpenGroupCard(qint64 GroupId, qint64 NewCategoryId, qint64 &SavedId, const TChargeDialogHook &AOnCard) override;
    bool OpenPlanCard(qint64 GroupId, qint64 PlanId, qint64 CopyFromId, qint64 &SavedId,
                      const TChargeDialogHook &AOnCard) override;
    QString GroupNoun() const override { return QStringLiteral("Групп%s планов скидок"); }
    QString PlanNoun() const override { return QStringLiteral("План скидок"); }

private:
    QList<TDiscountGroup> FGroupRows;
    QList<TDiscountPlan> FPlanRows;
};

class TframeMinPaymentPlans : public TframeSimplePlans
{
    Q_OBJECT
public:
    explicit TframeMinPaymentPlans(QObject *AOwner = nullptr);
    QString GetCaption() override { return QStringLiteral("Планы минимальных платежей"); }

    qint64 &_MinPayGroupID = _GroupID;
    qint64 _MinPayPlanID = 0;
    qint64 GetMinPayGroupID() const { return FocusedGroupID(); }
    // The plan chosen: for a group whose services choose one plan its first plan, for a plan of
    // such a group the plan; 0 otherwise.
    qint64 GetMinPayPlanID() const;
    QChar GetAccountingType() const { return u'A'; }

protected:
    void DoLoadData() override;
    void LoadRows(QList<TGroupNode> &Groups, QList<TPlanNode> &Plans) override;
    bool OpenGroupCard(qint64 GroupId, qint64 NewCategoryId, qint64 &SavedId, const TChargeDialogHook &AOnCard) override;
    bool OpenPlanCard(qint64 GroupId, qint64 PlanId, qint64 CopyFromId, qint64 &SavedId,
                      const TChargeDialogHook &AOnCard) override;
    QString GroupNoun() const override { return QStringLiteral("Групп%s планов минимальных платежей"); }
    QString PlanNoun() const override { return QStringLiteral("План минимальных платежей"); }

private:
    QList<TMinPayGroup> FGroupRows;
    QList<TMinPayPlan> FPlanRows;
    const TMinPayGroup *RowOf(qint64 Id) const;
};

// The part of the group cards both kinds share: name, currency, statistics type, period, the
// individual service group, company, branch, category and the counted resource types.
class TSimplePlanGroupCard : public QDialog
{
    Q_OBJECT
public:
    TSimplePlanGroupCard(QWidget *AParent, TDiscountMinPayRoutines::TKind AKind, const TSimplePlanGroup &AGroup,
                              bool AIsNew);

    QLineEdit *edGroupName = nullptr;
    QComboBox *cbCurrency = nullptr, *cbStatType = nullptr, *cbPeriod = nullptr, *cbPlanCategory = nullptr,
              *cbCompany = nullptr, *cbCompanyInfo = nullptr;
    QLabel *lbxDepSrvGroup = nullptr;
    QPushButton *btSelectDepSrvGroup = nullptr, *btDeleteDepSrvGroup = nullptr;
    QCheckBox *cbUseWires = nullptr;
    QListWidget *vstTypes = nullptr;
    QTabWidget *Pages = nullptr;
    QLabel *ErrorLabel() const { return FError; }
    // The service group the chooser returns; tests replace it.
    std::function<bool(qint64 &)> ChooseServiceGroup;
    // The page "Протокол" of a stored group; nullptr for a new one.
    TframeChangeInfo *HistoryFrame() const { return FHistory; }
    void done(int AResult) override;

protected:
    QWidget *MainPage() const { return FMain; }
    class QFormLayout *Form() const { return FForm; }
    // Fills the shared fields from the controls; false (with the message shown) when refused.
    bool Collect(TSimplePlanGroup &G);
    void Finish(); // error label and buttons
    void ShowError(const QString &Text);
    virtual void UseWiresChanged() {}
    TSimplePlanGroup FCommon;
    bool FIsNew;
    TDiscountMinPayRoutines::TKind FKind;
    TframeChangeInfo *FHistory = nullptr;

private:
    QWidget *FMain = nullptr;
    QFormLayout *FForm = nullptr;
    QLabel *FError = nullptr;
    QList<TCompanyBranch> FBranches;
    void ShowPrivateServiceGroup();
    // The branches without a company or of the chosen one (all when none is chosen).
    void FilterBranches();
};

class TfrmDiscountPlanGroup : public TSimplePlanGroupCard
{
    Q_OBJECT
public:
    TfrmDiscountPlanGroup(QWidget *AParent, const TDiscountGroup &AGroup, bool AIsNew);
    const TDiscountGroup &Group() const { return FGroup; }
    QRadioButton *rbIsNotAuto = nullptr, *rbIsAuto = nullptr;
    QComboBox *cmbChargeType = nullptr, *cmbAutoDateCalcType = nullptr;
    QSpinBox *edCalcDay = nullptr;
    QLabel *lbCalcDay = nullptr;
    void accept() override;

private:
    TDiscountGroup FGroup;
    // Remembered per method (0 at billing, 1 by job): charge type, period type, day.
    qint64 FSavedChargeTypes[2] = {0, 0}, FSavedAutoDateCalcTypes[2] = {0, 0}, FSavedCalcDays[2] = {0, 0};
    bool FUpdating = false;
    void UpdateChargeMethodControls();
    void StoreCalcDay();
    void SwitchMethod(bool ByJob);
};

class TfrmMinPaymentPlanGroup : public TSimplePlanGroupCard
{
    Q_OBJECT
public:
    TfrmMinPaymentPlanGroup(QWidget *AParent, const TMinPayGroup &AGroup, bool AIsNew);
    const TMinPayGroup &Group() const { return FGroup; }
    QRadioButton *rbWholeGroup = nullptr, *rbOnePlan = nullptr, *rbIsNotAuto = nullptr, *rbIsAuto = nullptr,
                 *rbGrouped = nullptr, *rbSeparate = nullptr;
    QSpinBox *edCalcDay = nullptr;
    QComboBox *cbChargeType = nullptr;
    void accept() override;

protected:
    void UseWiresChanged() override;

private:
    TMinPayGroup FGroup;
};

// The service types of a plan as trees under their classes; "Группировка:" counts the checked ones.
class TfrmDiscountPlan : public QDialog
{
    Q_OBJECT
public:
    // ACopyFrom: the plan copied into a new one (its types are pre-checked), or none.
    TfrmDiscountPlan(QWidget *AParent, const TDiscountPlan &APlan, const QString &AGroupName,
                     const TDiscountPlan *ACopyFrom);
    const TDiscountPlan &Plan() const { return FPlan; }
    QLabel *lbGroup = nullptr;
    QDateEdit *edBegin = nullptr, *edEnd = nullptr;
    QCheckBox *cbHasEnd = nullptr;
    QPlainTextEdit *memRemark = nullptr;
    QComboBox *cbDiscountMethod = nullptr, *cbGroupFunc = nullptr;
    TframeDiscountFuncParams *frameDiscountFuncParams1 = nullptr;
    TframeServiceTypesDiscPlans *frameServiceTypesDiscPlans1 = nullptr, *frameServiceTypesDiscPlans2 = nullptr;
    QRadioButton *rbSort1 = nullptr, *rbSort2 = nullptr, *rbSort3 = nullptr, *rbSort4 = nullptr;
    QTabWidget *Pages = nullptr;
    QLabel *ErrorLabel() const { return FError; }
    // "Создать новый метод" and "Выбрать метод" open the methods window as a chooser; it is
    // handed over before it is prepared (tests drive it).
    QPushButton *sbNew = nullptr, *sbEdit = nullptr;
    std::function<void(TfrmDiscountMethods *)> OnMethodsWindow;
    void NewMethod() { RunMethodsWindow(true); }
    void SelectMethod() { RunMethodsWindow(false); }
    // The page "Протокол" of a stored plan; nullptr for a new one.
    TframeChangeInfo *HistoryFrame() const { return FHistory; }
    void accept() override;
    void done(int AResult) override;

private:
    TDiscountPlan FPlan;
    QLabel *FError = nullptr, *lbParams = nullptr;
    TframeChangeInfo *FHistory = nullptr;
    void FillMethods();
    void RunMethodsWindow(bool ANew);
    void MethodChanged();
    void UpdateGroupFunc();
};

class TfrmMinPaymentPlan : public QDialog
{
    Q_OBJECT
public:
    TfrmMinPaymentPlan(QWidget *AParent, const TMinPayPlan &APlan, const QString &AGroupName, const QString &ACurrency,
                       const TMinPayPlan *ACopyFrom);
    const TMinPayPlan &Plan() const { return FPlan; }
    QLabel *lbGroup = nullptr, *lbCurrency = nullptr;
    QDateEdit *edBegin = nullptr, *edEnd = nullptr;
    QCheckBox *cbHasEnd = nullptr;
    QLineEdit *edQty = nullptr;
    QPlainTextEdit *memNote = nullptr;
    TframeServiceTypesForPlans *frameServiceTypes = nullptr;
    QComboBox *cbGroupFunc = nullptr;
    QTabWidget *Pages = nullptr;
    QLabel *ErrorLabel() const { return FError; }
    TframeChangeInfo *HistoryFrame() const { return FHistory; }
    void accept() override;
    void done(int AResult) override;

private:
    TMinPayPlan FPlan;
    QLabel *FError = nullptr;
    TframeChangeInfo *FHistory = nullptr;
    void UpdateGroupFunc();
};

void RegisterDiscountMinPayClasses();
