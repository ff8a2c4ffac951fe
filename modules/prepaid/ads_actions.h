#pragma once
// Advertising actions. TframeAdsActions lists the actions running in a period with the
// subscribers of the focused one, creates, edits and deletes them, grants the bonus of the
// focused action to its subscribers and shows what it granted. TfrmAdsActions is the card of one
// action: its type, period, bonus and subscriber rows, saved as one piece of work.

#include <QDialog>
#include <QWidget>

#include <functional>

#include "prepaid/data/ads_routines.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QWidget;
class TbuDBConnection;

// What the card shows and locks for a bonus type: a pure rule, so that it is tested alone.
struct TBonusControls
{
    bool CurrencyVisible = false;
    bool QtyVisible = true, QtyLocked = false; // locked: fixed at 1
    bool ValidityLocked = false;               // taken from the quantity, in months
    bool ServicesVisible = false;              // the bonus is a service
    bool DelayVisible = true;
    static TBonusControls For(const QString &ABonusType);
};

class TfrmAdsActions : public QDialog
{
    Q_OBJECT
public:
    TfrmAdsActions(TbuDBConnection *ADB, const TAdsRoutines::TAction &AAction, QWidget *AParent = nullptr);
    // The action as entered.
    TAdsRoutines::TAction Action() const;
    // Saves; the id, or 0 when refused (the card stays open with the message).
    qint64 Save();
    void accept() override;
    qint64 SavedId() const { return FSavedId; }
    void UpdateBonusControls();
    // With a bonus in service units ("R") the subscribers take the bonus's service type.
    bool BonusTakesServiceType() const;

    QLineEdit *edName = nullptr;
    QComboBox *cmbType = nullptr, *cmbBonusType = nullptr, *cmbBonusPeriod = nullptr, *cmbDelayPeriod = nullptr,
              *cmbCurrency = nullptr, *cmbServiceType = nullptr, *cmbSubServiceType = nullptr, *cmbSubGroup = nullptr;
    QDateEdit *edBegin = nullptr, *edEnd = nullptr;
    QLineEdit *edQty = nullptr;
    QSpinBox *edBonusPeriodQty = nullptr, *edDelayQty = nullptr;
    QWidget *pnlCurrency = nullptr, *pnlBonusPeriod = nullptr, *pnlDelay = nullptr, *pnlServices = nullptr;
    // The charge plan group of the bonus service, "( не указан )" without one; a click chooses it.
    QPushButton *btnPlan = nullptr;
    void ChoosePlan();
    // The plan chooser (group and plan of the charge plans of the service type's kind); replaced
    // by tests. False when not confirmed.
    static std::function<bool(QWidget *, qint64 AServiceTypeId, qint64 &AGroupId, qint64 &APlanId)> &PlanChooser();
    QTableWidget *gridSubscribers = nullptr;
    QPushButton *btnAddSubscriber = nullptr, *btnEditSubscriber = nullptr, *btnDeleteSubscriber = nullptr;
    // "Участники акции (редактировать)" on the row; false when cancelled. With a bonus in service
    // units the row's service type is the bonus's and cannot be changed.
    bool EditSubscriber(int ARow);
    // The custom parameters the action's type offers (hidden when it offers none).
    QWidget *pnlCustomParams = nullptr;
    QTableWidget *gridParams = nullptr;
    QComboBox *cmbParam = nullptr;
    QLineEdit *edParamValue = nullptr;
    QPushButton *btnAddParam = nullptr, *btnDeleteParam = nullptr;
    void AddParam();

private:
    void FillBonusTypes();
    void UpdatePlanCaption();
    void ShowSubscribers();
    void FillParamTypes();
    void ShowParams();
    QList<TAdsRoutines::TParam> FParams;
    TbuDBConnection *FDB;
    TAdsRoutines::TAction FAction;
    QList<TAdsRoutines::TSubscriber> FSubscribers;
    QString FRememberedQty;
    int FRememberedValidity = -1;
    qint64 FSavedId = 0;
    bool FInUpdate = false;
};

class TframeAdsActions : public QWidget
{
    Q_OBJECT
public:
    explicit TframeAdsActions(QWidget *AParent = nullptr);
    void SetConnection(TbuDBConnection *ADB);
    void Refresh();
    // The focused action's id (0 without one).
    qint64 CurrentId() const;
    void Focus(qint64 AId);
    void NewAction();
    void EditAction();
    void DeleteActions();
    void GrantBonuses();
    void ShowBonuses();
    // "Значение записи": every field of the focused action with its caption (non-modal, freed on
    // close); nullptr without a focused action.
    QDialog *ShowRecord();

    QDateEdit *edFrom = nullptr, *edTo = nullptr;
    QTableWidget *grid = nullptr, *gridSubscribers = nullptr, *gridParams = nullptr;
    QPushButton *btnNew = nullptr, *btnView = nullptr, *btnEdit = nullptr, *btnDelete = nullptr, *btnRefresh = nullptr,
                *btnGrant = nullptr, *btnBonuses = nullptr;
    // The toggles of the two bottom panels; a hidden panel loads nothing.
    QPushButton *vtiSubscribers = nullptr, *vtiParams = nullptr;
    QWidget *dckPnlSubscribers = nullptr, *dckPnlParams = nullptr;
    QLabel *lblStatus = nullptr;

private:
    void ShowCurrent();
    void RefreshPanels();
    TbuDBConnection *FDB = nullptr;
    QList<TAdsRoutines::TAction> FActions;
};
