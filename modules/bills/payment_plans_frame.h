#pragma once
// Payment plans: the list of one link's plans (or of all, grouped by link type) with the link
// chosen in "Привязка:", the plan editor with its pages and currency-rate list, and the editor of
// one rate. A plan is written with its rates and classifier links in one unit; the database
// refuses a duplicate key, and a refused save keeps the editor open with the message.

#include "bills/data/payment_plans.h"
#include "bills/doc_entries_frame.h"

#include "ui/data_frame.h"

#include <QDialog>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class TframeChangeInfo;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class TClassifierLinksEditor;

class TfrmPaymentCurrs : public QDialog
{
    Q_OBJECT
public:
    TfrmPaymentCurrs(const TPaymentPlans::TRate &ARate, const QString &ABillCurrencyName,
                     const QList<TPaymentPlans::TChoice> &ACurrencies, QWidget *AParent = nullptr);
    TPaymentPlans::TRate Rate() const { return FRate; }
    QString Refusal() const { return FRefusal; }
    void accept() override;

    QComboBox *cbCurr = nullptr;
    QDateEdit *edDate = nullptr;
    QLineEdit *edRate = nullptr, *edPercent = nullptr, *ed_rate_or_high = nullptr, *edBillCurr = nullptr;
    QRadioButton *rbRate = nullptr, *rbPercent = nullptr;

private:
    void ApplyMethod();
    TPaymentPlans::TRate FRate;
    QString FRefusal;
};

class TfrmPaymentPlan : public QDialog
{
    Q_OBJECT
public:
    TfrmPaymentPlan(const TPaymentPlans::TPlan &APlan, const QList<TPaymentPlans::TRate> &ARates, bool AIsNew,
                    QWidget *AParent = nullptr);
    TPaymentPlans::TPlan Plan() const { return FPlan; }
    qint64 SavedId() const { return FSavedId; }
    QString Refusal() const { return FRefusal; }
    void accept() override;
    void done(int AResult) override;
    // The rate list's operations (the editor of a row through the hooks).
    void NewRate();
    void EditRate();
    void DeleteRate();
    const QList<TPaymentPlans::TRate> &Rates() const { return FRates; }

    TDocEntryHooks Hooks;
    QTabWidget *Pages = nullptr;
    QComboBox *cbDocType = nullptr, *cbBillGroup = nullptr, *cbServiceClass = nullptr, *cbOperName = nullptr,
              *cmbAccountType = nullptr, *cbCurrency = nullptr, *cbPeriod = nullptr, *cbPaymentType = nullptr,
              *cmbPayDelayPeriod = nullptr, *cmbPayDelayDayGroup = nullptr, *cmbOffDealyPeriod = nullptr,
              *cmbOffDelayDayGroup = nullptr, *cbAutoPay = nullptr, *cbCompanyInfo = nullptr, *cbxBindToPayment = nullptr,
              *cbRateDateType = nullptr, *cbCurrNotFound = nullptr;
    QSpinBox *edSrvDocNo = nullptr, *edPayDelay = nullptr, *edOffDelay = nullptr;
    QComboBox *edDelayType = nullptr;
    QCheckBox *chbSkipGeneration = nullptr, *chkFixBegEndDt = nullptr, *chkNeedBetGroup = nullptr, *cbNoRegAccount = nullptr,
              *chbSearchPrepaid = nullptr, *chk_check_srv_period = nullptr, *chk_group_be_period = nullptr, *chkGroupSG = nullptr;
    QRadioButton *rbNdsUsage0 = nullptr, *rbNdsUsage1 = nullptr, *rbNdsOnTotal0 = nullptr, *rbNdsOnTotal1 = nullptr;
    QGroupBox *pnlNds = nullptr;
    QPlainTextEdit *mmRemark = nullptr;
    QTreeWidget *RateGrid = nullptr;
    QAction *acNewRate = nullptr, *acEditRate = nullptr, *acDeleteRate = nullptr;
    QCheckBox *chkCheckContractClassifier = nullptr;
    TframeChangeInfo *HistoryFrame() const { return FHistory; }
    ~TfrmPaymentPlan() override;

private:
    void DocTypeChanged();
    void FillRates();
    QString BillCurrencyName() const;
    TPaymentPlans::TPlan FPlan;
    QList<TPaymentPlans::TRate> FRates;
    QList<TPaymentPlans::TChoice> FDocTypes, FCurrencies;
    std::unique_ptr<TClassifierLinksEditor> FClassifiers;
    QWidget *FClassifierPage = nullptr;
    TframeChangeInfo *FHistory = nullptr;
    void ApplyClassifierPage();
    bool FIsNew = false;
    qint64 FSavedId = 0;
    QString FRefusal;
};

class TframePaymentPlans : public TswDataFrame
{
    Q_OBJECT
    Q_PROPERTY(qint64 ClientGroupID MEMBER _ClientGroupID)
    Q_PROPERTY(qint64 ContractID MEMBER _ContractID)
    Q_PROPERTY(qint64 ServiceGroupID MEMBER _ServiceGroupID)
    Q_PROPERTY(bool SwitchToAll MEMBER _SwitchToAll)
public:
    explicit TframePaymentPlans(QObject *AOwner = nullptr);
    QString GetCaption() override { return QStringLiteral("Условия оплаты"); }

    qint64 _ClientGroupID = 0, _ContractID = 0, _ServiceGroupID = 0;
    bool _SwitchToAll = false;
    TDocEntryHooks Hooks;
    // The main window's go-to (level, link) when the program plugs it in.
    std::function<void(int, const TPaymentPlans::TLink &)> OnGoTo;

    QComboBox *cmbPPG = nullptr;
    QTreeWidget *Grid = nullptr;
    QAction *acNew = nullptr, *acCopy = nullptr, *acEdit = nullptr, *acDelete = nullptr, *acGoTo = nullptr;

    void LoadLinks();
    void RefreshPlans();
    void NewPlan(bool ACopy = false);
    void EditPlan();
    void DeletePlan();
    qint64 CurrentId() const;
    bool Focus(qint64 AId);

protected:
    void DoLoadData() override;
    void DoRefresh() override { RefreshPlans(); }

private:
    void UpdateActions();
    const TPaymentPlans::TPlan *Current() const;
    QList<TPaymentPlans::TLinkGroup> FLinks;
    QList<TPaymentPlans::TPlan> FPlans;
};

// The program's go-to for "Перейти к" (level 1 client group, 2 contract, 3 service group); new
// lists take it.
void SetPaymentPlansGoTo(std::function<void(int, const TPaymentPlans::TLink &)> AGoTo);
// Shows the payment plans of a link (0 for none) in their own window, reusing an open one.
void ShowPaymentPlans(QWidget *AOwner, qint64 AClientGroupId, qint64 AContractId, qint64 AServiceGroupId, bool ASwitchToAll);
void RegisterPaymentPlansClasses();
