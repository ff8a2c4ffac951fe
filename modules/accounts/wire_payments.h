#pragma once
// Payments onto a resource's account from the resource card's account page: the floating
// window "Платежи" (amount, date, basis) and the posting. A payment is committed at once in a
// transaction of its own on the connection's side session, so the card's pending work (written
// by OK, dropped by Cancel) never carries it and it never carries the card's work.

#include <QDate>
#include <QString>
#include <QWidget>

class QLineEdit;
class QPushButton;
class TbuDBConnection;
class TswDateTimeEdit;

// The object whose right "create" lets a user enter payments on resource accounts.
inline constexpr const char *kWirePaymentRight = "wires_add_payment";

// Whether the current user may enter payments; false when there is no session to ask.
bool CanAddWirePayment();

// The amount typed, as an exact decimal text for the database ("1234.5678", "-3"): blanks and
// a decimal comma are allowed; empty when the text is no number or is zero.
QString ReadPaymentAmount(const QString &Text);

// One journal row of the payment, committed on its own; raises (nothing written) on failure.
void PostWirePayment(TbuDBConnection *DB, qint64 AccountId, const QString &Amount, const QDate &PayDate,
                     const QString &Basis);

// The floating window of the payment's amount, date and basis.
class TfrmWirePayments : public QWidget
{
    Q_OBJECT
public:
    // The payment date starts at the one kept in the settings section named after the parent
    // form (today when none) and is kept there again when the window goes.
    explicit TfrmWirePayments(QWidget *Parent);
    ~TfrmWirePayments() override;

    QString Amount() const;
    void SetAmount(const QString &AText);
    QDate PayDate() const;
    void SetPayDate(const QDate &ADate);
    QString Basis() const;
    void SetBasis(const QString &AText);
    void FocusAmount();

signals:
    void AmountChanged(const QString &AText);
    // "Занести платеж" was pressed.
    void MakePayment();

private:
    QLineEdit *edPaySum = nullptr, *edPayBasis = nullptr;
    TswDateTimeEdit *edPayDate = nullptr;
    QPushButton *btnMakePayment = nullptr;
    QString FSection;
};
