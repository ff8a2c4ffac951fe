#pragma once
// Paying a balance account. TframeRegPayment collects what every payment shares (date, type,
// basis, payment system); TfrmRegPayment ("Ввод платежа по балансовому счёту") pays one account
// its debt or a free sum, asking first when the same total was already paid onto it that day;
// once booked it prints the receipt template chosen, through the report module;
// TframeClientBalance shows a client's balance per currency now and for a period.

#include <QDate>
#include <QDialog>
#include <QWidget>

#include <exception>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;
class QToolButton;
class TbuDBConnection;

class TframeRegPayment : public QWidget
{
    Q_OBJECT
public:
    // AHostName keeps the remembered date and type of each host dialog apart.
    explicit TframeRegPayment(const QString &AHostName, QWidget *Parent = nullptr);
    // Fills the lists and the values from the database.
    void Init(TbuDBConnection *ADB);
    // Remembers the date (when "запомнить" is ticked) and the type for the next dialog of the host.
    void Done();
    void SetPaymentNameIsRequired(bool AValue);
    bool PaymentNameIsRequired() const { return FNameRequired; }

    QDate PaymentDate() const;
    QString PaymentType() const;
    QString PaymentName() const;
    QString PaymentCode() const;
    void SetPaymentName(const QString &AName);

signals:
    // The user changed the date, the type or the basis.
    void Changed();

private:
    QDateEdit *edPaymentDate = nullptr;
    QCheckBox *chkSaveDate = nullptr;
    QComboBox *cmbPaymentType = nullptr, *cmbPaymentCode = nullptr;
    QLineEdit *edPaymentName = nullptr;
    QLabel *lblPaymentName = nullptr;
    QString FHostName;
    bool FNameRequired = false;
};

class TfrmRegPayment : public QDialog
{
    Q_OBJECT
public:
    struct TAccount
    {
        qint64 AccountId = 0;
        QString Category; // 'D', 'S', ...
        QString Name;
        QString Currency;
        QString Balance;    // decimal text: it_balance for 'S', else the account's balance
        QString BalanceEnd; // decimal text, empty without a reporting period
    };
    // ADB: the connection that books the payment (the session's when null).
    explicit TfrmRegPayment(QWidget *Parent = nullptr, TbuDBConnection *ADB = nullptr);
    ~TfrmRegPayment() override;
    void Preload(const TAccount &AAccount);
    // Checks and books the payment; false (the dialog stays open) when refused or declined.
    bool Save();
    void done(int R) override;
    qint64 PaymentDocId() const { return FPaymentDocId; }

    TframeRegPayment *frameRegPayment = nullptr;
    QRadioButton *rbFull = nullptr, *rbCustom = nullptr;
    QLineEdit *edSumm = nullptr, *edTransactionNo = nullptr;
    QLabel *lblCurrV = nullptr;
    QCheckBox *chkAutoLink = nullptr, *chbIsAdvance = nullptr;
    QWidget *pnlAutoLink = nullptr;
    // The receipt: the templates linked to the payment documents ("(не печатать)" first), shown
    // in the preview while the button is down, else sent to the printer.
    QWidget *pnlPrintDoc = nullptr;
    QComboBox *cmbReports = nullptr;
    QToolButton *btnIsPreview = nullptr;
    // The fiscal register: the templates linked to the payment documents in the context "ecr"
    // ("(не регистрировать)" first), for a user with the right to create in that context.
    QWidget *pnlECR = nullptr;
    QComboBox *cmbECRReports = nullptr;

private:
    void UpdateSumState();
    void FillReports();
    // After the payment is committed: a failed receipt leaves the payment booked.
    void PrintReceipt();
    // After the receipt: the chosen fiscal template runs on the payment, always shown.
    void RegisterFiscal();
    QVariantMap ReceiptRecord() const;
    TbuDBConnection *FDB = nullptr;
    TAccount FAccount;
    QString FFullSum;
    qint64 FPaymentDocId = 0;
};

// Shows the dialog for the account; true when a payment was booked.
bool ShowRegPayment(QWidget *AOwner, const TfrmRegPayment::TAccount &AAccount, TbuDBConnection *ADB = nullptr);

// Money as the payment screens show it ("#,##0.00", exact text rounded half up); a typed sum as
// decimal text (empty for nothing or zero); a server's refusal without its error number.
QString PaymentMoneyText(const QString &ADecimal);
QString PaymentTypedSum(const QString &AText);
QString PaymentErrorText(const std::exception &E);

// While a caller that offers the reconnect itself (the main window showing a tab) is loading a
// frame, an error that left the connection dropped is the caller's to report: the frame shows no
// box of its own, so the user sees one, the offer.
class TConnectionLossToCaller
{
public:
    TConnectionLossToCaller();
    ~TConnectionLossToCaller();
    TConnectionLossToCaller(const TConnectionLossToCaller &) = delete;
    TConnectionLossToCaller &operator=(const TConnectionLossToCaller &) = delete;
    static bool Active();
};
// The frames' error box, unless the error is a dropped connection under such a caller.
void ShowPaymentError(QWidget *AOwner, TbuDBConnection *ADB, const std::exception &E);

class TframeClientBalance : public QWidget
{
    Q_OBJECT
public:
    explicit TframeClientBalance(QWidget *Parent = nullptr, TbuDBConnection *ADB = nullptr);
    // Reloads only for another client; 0 empties the list.
    void SetClientID(qint64 AClientId);
    qint64 ClientId() const { return FClientId; }
    void SetPeriod(const QDate &AFrom, const QDate &ATo);
    void Refresh();

    QDateEdit *edDtFrom = nullptr, *edDtTo = nullptr;
    QTableWidget *grid = nullptr;

private:
    TbuDBConnection *FDB = nullptr;
    qint64 FClientId = 0;
};
