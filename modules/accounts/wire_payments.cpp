// Payments onto a resource's account (see the header).
#include "accounts/wire_payments.h"

#include "accounts/data/account_hooks.h"

#include "base/decimal_text.h"

#include "base/db_connection.h"
#include "base/bind_variables.h"
#include "base/global_config.h"
#include "session/permissions.h"
#include "ui/field_editors.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

// Exceptions become a plain false, so a caller can use the answer to show or hide controls without
// handling errors.
bool CanAddWirePayment()
{
    try {
        // Money moves only for users the right was granted to.
        return TbvxPermissions::Allow(QString::fromLatin1(kWirePaymentRight), QStringLiteral("create"), QString(),
                                      false);
    } catch (const std::exception &) {
        return false; // no session to ask
    }
}

QString ReadPaymentAmount(const QString &Text)
{
    // The amount stays text throughout, so a long fraction reaches the database digit for digit.
    // No value here means the text is not a number.
    const std::optional<QString> read = ExactDecimalText(Text);
    if (!read)
        return QString();
    // One nonzero digit is enough to tell an amount from zero without arithmetic: "0.000" has none
    // and is refused, "0.05" passes on its 5. The sign plays no part, so "-15.5" passes too.
    const QString &t = *read;
    // Zero in any spelling is no payment.
    if (!t.contains(QRegularExpression(QStringLiteral("[1-9]"))))
        return QString();
    return t;
}

void PostWirePayment(TbuDBConnection *DB, qint64 AccountId, const QString &Amount, const QDate &PayDate,
                     const QString &Basis)
{
    // The posting is done by the routine registered in AccountHooks(). Amount is handed on
    // unchecked, so it should already have come through ReadPaymentAmount(). The chosen day gets
    // the current time of day, and an invalid date becomes today.
    AccountHook(AccountHooks().PostPayment, "платёж на счёт ресурса")(
        DB, AccountId, Amount, QDateTime(PayDate.isValid() ? PayDate : QDate::currentDate(), QTime::currentTime()),
        Basis.trimmed());
}

TfrmWirePayments::TfrmWirePayments(QWidget *Parent) : QWidget(Parent, Qt::Tool)
{
    setObjectName(QStringLiteral("frmWirePayments"));
    setWindowTitle(QStringLiteral("Платежи"));
    auto *f = new QFormLayout(this);
    edPaySum = new QLineEdit;
    edPaySum->setObjectName(QStringLiteral("edPaySum"));
    f->addRow(QStringLiteral("Сумма:"), edPaySum);
    edPayDate = new TswDateTimeEdit(TswDateTimeEdit::dtkDateEh);
    edPayDate->setObjectName(QStringLiteral("edPayDate"));
    // Copied now because the window may be destroyed along with its parent, when the name can no
    // longer be asked for. With an empty name the date is neither read nor kept.
    FSection = Parent ? Parent->objectName() : QString();
    QDate start = QDate::currentDate();
    if (!FSection.isEmpty())
        if (TGlobalConfig *cfg = GlobalConfig()) {
            const QDateTime kept = cfg->ReadDateTime(FSection, QStringLiteral("edPayDate"), QDateTime());
            if (kept.isValid())
                start = kept.date();
        }
    edPayDate->SetValue(start);
    f->addRow(QStringLiteral("Дата платежа:"), edPayDate);
    edPayBasis = new QLineEdit;
    edPayBasis->setObjectName(QStringLiteral("edPayBasis"));
    edPayBasis->setMaxLength(1000);
    f->addRow(QStringLiteral("Основание:"), edPayBasis);
    btnMakePayment = new QPushButton(QStringLiteral("Занести платеж"));
    btnMakePayment->setObjectName(QStringLiteral("btnMakePayment"));
    f->addRow(QString(), btnMakePayment);
    // textChanged also fires for SetAmount(), not only for typing. Setting the same text again
    // emits nothing, so two boxes can mirror each other without looping.
    connect(edPaySum, &QLineEdit::textChanged, this, &TfrmWirePayments::AmountChanged);
    connect(btnMakePayment, &QPushButton::clicked, this, &TfrmWirePayments::MakePayment);
    resize(320, sizeHint().height());
}

TfrmWirePayments::~TfrmWirePayments()
{
    if (FSection.isEmpty())
        return;
    // An exception leaving a destructor would end the program, so a failed write is swallowed
    // here.
    try {
        if (TGlobalConfig *cfg = GlobalConfig())
            cfg->WriteDateTime(FSection, QStringLiteral("edPayDate"), PayDate().startOfDay());
    } catch (const std::exception &) {
        // A setting that cannot be kept is no reason to fail closing the card.
    }
}

// An emptied date box counts as today, so callers do not get a null date from it.
QDate TfrmWirePayments::PayDate() const
{
    const QVariant v = edPayDate->Value();
    return v.isNull() ? QDate::currentDate() : v.toDate();
}

void TfrmWirePayments::SetPayDate(const QDate &ADate) { edPayDate->SetValue(ADate); }
QString TfrmWirePayments::Amount() const { return edPaySum->text(); }
void TfrmWirePayments::SetAmount(const QString &AText) { edPaySum->setText(AText); }
QString TfrmWirePayments::Basis() const { return edPayBasis->text(); }
void TfrmWirePayments::SetBasis(const QString &AText) { edPayBasis->setText(AText); }
void TfrmWirePayments::FocusAmount() { edPaySum->setFocus(); }

#include "moc_wire_payments.cpp"
