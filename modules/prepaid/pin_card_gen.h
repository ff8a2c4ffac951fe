#pragma once
// "Генерация PIN-карт": the parameters of one PIN card series for the job GEN_PINCODES. The
// console shows it before the start; OK checks the request and queues it as one row, committed;
// the job makes the cards and their PINs. Cancel or a refused request queues nothing, and the
// console then starts nothing.

#include "billing/job_params.h"
#include "prepaid/data/pin_gen_routines.h"

#include <functional>

class QDateEdit;
class QRadioButton;

class TframePINCardGen : public TfrmJobParamsBase
{
    Q_OBJECT
public:
    TframePINCardGen(QWidget *Parent, TbuDBConnection *ADB);

    QComboBox *cbCardType = nullptr, *cbSource = nullptr, *cbCardState = nullptr, *cbWireOperators = nullptr,
              *cbNominal = nullptr, *cbCurrencies = nullptr, *cbExpiredPeriod = nullptr;
    QLineEdit *edQtyUnits = nullptr, *edExpiredQty = nullptr, *edBegCardNumber = nullptr, *edCardCount = nullptr,
              *edPinLength = nullptr, *edMaxSessions = nullptr, *edCardNumberFmtPref = nullptr,
              *edCardNumberFmt = nullptr, *edCardNumberFmtSuff = nullptr, *edJouRemark = nullptr,
              *edServiceGroup = nullptr, *edAccountOwner = nullptr, *edAccount = nullptr;
    QDateEdit *deStartDate = nullptr, *deEndDate = nullptr;
    QLabel *lbFirstNumber = nullptr, *lbLastNumber = nullptr, *lbContract = nullptr, *lbCardOwner = nullptr,
           *lbSourceCaption = nullptr;
    QRadioButton *rbNoAccount = nullptr, *rbNewAccount = nullptr, *rbAccount = nullptr;
    QToolButton *btnServiceGroup = nullptr, *btnAccountOwner = nullptr, *btnAccount = nullptr, *btnNominals = nullptr;
    // Opens the list of nominals ("Номиналы карт"); the frame reads them again afterwards.
    // Default: the list, modal.
    std::function<void(QWidget *Owner)> ShowNominals;

    // The chosen service group, account owner and account (0: none).
    qint64 ServiceGroupId = 0, AccountOwnerId = 0, AccountId = 0;
    qint64 RequestId = 0;

    // Sets or clears a validity date editor (an invalid date empties it).
    static void SetDate(QDateEdit *AEdit, const QDate &ADate);
    static QDate DateOf(const QDateEdit *AEdit);

    void UpdatePreview();
    void ChooseServiceGroup(qint64 AGroupId);
    void ChooseAccountOwner(qint64 AClientId);
    void ChooseAccount(qint64 AAccountId);

protected:
    qint64 Queue() override;

private:
    void CardTypeChanged();
    void StateChanged();
    void NominalChanged();
    void LoadNominals();
    void AccountModeChanged();
    void FilterCurrencies();
    QList<TPinGenRoutines::TType> FTypes;
    QList<TPinGenRoutines::TState> FStates;
    QList<TPinGenRoutines::TNominal> FNominals;
    QList<QPair<QString, QString>> FCurrencies;
    QList<TPinGenRoutines::TAccount> FAccounts;
};
