// The dialogs of a client's payments and payment documents (see the header).
#include "payments/payment_dialogs.h"

#include "payments/data/payment_routines.h"
#include "payments/reg_payment.h"

#include "base/decimal_text.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/message_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The day comes from WorkDate(), while PaymentMoment goes by the computer's clock. If the two
// differ, the date a dialog starts with is not the clock's day, and a payment left on it is booked
// at the start of that day.
QDate Today()
{
    return DateTimeToQDateTime(WorkDate()).date();
}

// The day chosen, at the time of booking when it is today.
QDateTime PaymentMoment(const QDate &ADay)
{
    // The clock is read once, so the day compared and the time taken belong to the same instant,
    // even when the call falls on midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime t = ADay == now.date() ? now : ADay.startOfDay();
    // The time is rebuilt from hours, minutes and seconds to drop the milliseconds: 14:05:09.730
    // becomes 14:05:09. Any other day passes through with the time startOfDay() gave it, normally
    // 00:00:00.
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute(), t.time().second()));
}

// The object name is the same as the member's, so a label can be found by name. AParent owns the
// label.
QLabel *BoldLabel(QWidget *AParent, const char *AName)
{
    auto *l = new QLabel(AParent);
    l->setObjectName(QString::fromLatin1(AName));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// The sign is taken from the exact decimal form and not from the raw text. Text that
// ExactDecimalText cannot turn into a number also answers false, so false does not mean a valid
// sum; callers that need one test for emptiness separately.
bool IsNegativeText(const QString &AText)
{
    const std::optional<QString> d = ExactDecimalText(AText);
    return d && d->startsWith(u'-');
}

// Green for an acceptable sum, red for one that will be refused. This is a hint while typing; the
// refusal itself happens when the dialog is accepted.
void Colour(QLineEdit *AEdit, QLabel *ALabel, bool AGood)
{
    const QString css = AGood ? QStringLiteral("color: #007000;") : QStringLiteral("color: #c00000;");
    AEdit->setStyleSheet(css);
    // The label with the currency beside the editor is optional, so null leaves the editor alone
    // coloured.
    if (ALabel)
        ALabel->setStyleSheet(css);
}

// A missing start gives an empty text whatever the end is. A missing end leaves its side blank,
// because an invalid QDate prints as nothing: a period from 01.03.2024 without an end reads
// "01.03.2024 - ".
QString Period(const QDate &AFrom, const QDate &ATo)
{
    if (!AFrom.isValid())
        return {};
    return AFrom.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" - ") + ATo.toString(QStringLiteral("dd.MM.yyyy"));
}

// Both buttons end in the virtual QDialog::done(): accept() passes Accepted to it and reject()
// passes Rejected. The dialogs below override done() to check and book, and keep their window open
// by returning before the base call. Connecting the buttons past accept() would skip those checks.
QDialogButtonBox *OkCancel(QDialog *ADialog)
{
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, ADialog);
    QObject::connect(bb, &QDialogButtonBox::accepted, ADialog, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, ADialog, &QDialog::reject);
    return bb;
}

// A modal list to choose one row from; the id of the row chosen, 0 on Cancel.
qint64 ChooseRow(QWidget *AOwner, const QString &ACaption, const QStringList &AHeaders, const QList<QStringList> &ARows,
                 const QList<qint64> &AIds)
{
    // The dialog lives on the stack, and its layout, table and buttons are its children, so they
    // go with it on return.
    QDialog d(AOwner);
    d.setWindowTitle(ACaption);
    d.resize(640, 320);
    auto *v = new QVBoxLayout(&d);
    auto *t = new QTableWidget(int(ARows.size()), int(AHeaders.size()), &d);
    t->setHorizontalHeaderLabels(AHeaders);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    // A row with more cells than there are headers is cut at the last column; a shorter one leaves
    // its remaining cells without an item.
    for (int r = 0; r < ARows.size(); ++r)
        for (int c = 0; c < ARows[r].size() && c < AHeaders.size(); ++c)
            t->setItem(r, c, new QTableWidgetItem(ARows[r][c]));
    t->resizeColumnsToContents();
    // The first row is selected beforehand, so OK pressed at once takes it. With no rows nothing
    // is current, and OK then answers 0 like Cancel.
    if (!ARows.isEmpty())
        t->selectRow(0);
    v->addWidget(t);
    v->addWidget(OkCancel(&d));
    // A double click on a cell makes its row current first and then counts as OK.
    QObject::connect(t, &QTableWidget::cellDoubleClicked, &d, &QDialog::accept);
    if (d.exec() != QDialog::Accepted || t->currentRow() < 0)
        return 0;
    // The table row is used directly as the index into AIds, so both lists must be in the same
    // order and the table must stay unsorted. If AIds is shorter than the rows, value() gives 0,
    // which callers read as nothing chosen.
    return AIds.value(t->currentRow());
}

} // namespace

// ================================================================ the reason of a cancellation

TfrmCancelDoc::TfrmCancelDoc(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmCancelDoc"));
    setWindowTitle(QStringLiteral("Отмена платежа"));
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *img = new QLabel(this);
    img->setObjectName(QStringLiteral("imgInfo"));
    img->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
    top->addWidget(img, 0, Qt::AlignTop);
    lbMsg = new QLabel(QStringLiteral("Выделенные платежи будут отменены."), this);
    lbMsg->setObjectName(QStringLiteral("lbMsg"));
    lbMsg->setWordWrap(true);
    top->addWidget(lbMsg, 1);
    v->addLayout(top);
    auto *cap = new QLabel(QStringLiteral("Укажите причину отмены:"), this);
    v->addWidget(cap);
    edRemark = new QLineEdit(this);
    edRemark->setObjectName(QStringLiteral("edRemark"));
    edRemark->setMaxLength(64);
    cap->setBuddy(edRemark);
    v->addWidget(edRemark);
    chbDel = new QCheckBox(QStringLiteral("Удалить платеж"), this);
    chbDel->setObjectName(QStringLiteral("chbDel"));
    v->addWidget(chbDel);
    v->addWidget(OkCancel(this));
    setMinimumWidth(340);
}

// Trimmed here, so a reason made of spaces alone counts as empty in done() as well as for the
// caller.
QString TfrmCancelDoc::Reason() const { return edRemark->text().trimmed(); }
bool TfrmCancelDoc::DeletePayment() const { return chbDel->isChecked(); }

// The reason is demanded on OK alone; Cancel closes with an empty field. Returning without the
// base call leaves the dialog open with what was typed.
void TfrmCancelDoc::done(int R)
{
    if (R == QDialog::Accepted && Reason().isEmpty()) {
        // The focus moves before the message is shown, so the cursor is already in the field once
        // the message is closed.
        edRemark->setFocus();
        ErrorDlg(this, QStringLiteral("Укажите причину отмены"), {bvx_mbOK});
        return;
    }
    QDialog::done(R);
}

// AReason and ADeletePayment are written on OK alone. On Cancel the answer is false and the
// caller's values stay as they were.
bool ShowCancelDoc(QWidget *AOwner, QString &AReason, bool &ADeletePayment)
{
    TfrmCancelDoc f(AOwner);
    if (f.exec() != QDialog::Accepted)
        return false;
    AReason = f.Reason();
    ADeletePayment = f.DeletePayment();
    return true;
}

// ================================================================ paying a bill

TfrmRegBillPayment::TfrmRegBillPayment(QWidget *Parent, TbuDBConnection *ADB, bool AFloating)
    : QDialog(Parent), FDB(ADB ? ADB : CurrentDBConnection()), FFloating(AFloating)
{
    // One class serves two uses. As a plain dialog it books one payment and closes; with AFloating
    // it stays above the other windows, remains open after a payment and is loaded again through
    // Preload(). The captions of the two buttons differ accordingly.
    setObjectName(QStringLiteral("frmRegBillPayment"));
    setWindowTitle(QStringLiteral("Ввод платежа по счёту"));
    setMinimumWidth(380);
    if (AFloating)
        setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
    auto *v = new QVBoxLayout(this);
    gbBill = new QGroupBox(QStringLiteral("Информация по счёту:"), this);
    auto *fb = new QFormLayout(gbBill);
    lblNumV = BoldLabel(gbBill, "lblNumV");
    lblBaseV = BoldLabel(gbBill, "lblBaseV");
    lblBaseV->setWordWrap(true);
    lblPeriodV = BoldLabel(gbBill, "lblPeriodV");
    lblCurrV = BoldLabel(gbBill, "lblCurrV");
    lblSummV = BoldLabel(gbBill, "lblSummV");
    lblPayedV = BoldLabel(gbBill, "lblPayedV");
    lblSummV->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPayedV->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fb->addRow(QStringLiteral("Номер:"), lblNumV);
    fb->addRow(QStringLiteral("Основание:"), lblBaseV);
    fb->addRow(QStringLiteral("Период:"), lblPeriodV);
    fb->addRow(QStringLiteral("Валюта:"), lblCurrV);
    fb->addRow(QStringLiteral("Сумма (с НДС):"), lblSummV);
    fb->addRow(QStringLiteral("Оплачено:"), lblPayedV);
    v->addWidget(gbBill);

    gbPayment = new QGroupBox(QStringLiteral("Регистрация платежа:"), this);
    auto *vp = new QVBoxLayout(gbPayment);
    frameRegPayment = new TframeRegPayment(QStringLiteral("frmRegBillPayment"), gbPayment);
    vp->addWidget(frameRegPayment);
    auto *pnlSumm = new QWidget(gbPayment);
    auto *g = new QGridLayout(pnlSumm);
    g->setContentsMargins(0, 0, 0, 0);
    rbFull = new QRadioButton(QStringLiteral("Оплатить полностью"), pnlSumm);
    rbFull->setObjectName(QStringLiteral("rbFull"));
    // Set before the toggled signal is connected below, so UpdateSumState() does not run yet;
    // Preload() calls it once a bill is there.
    rbFull->setChecked(true);
    rbCustom = new QRadioButton(QStringLiteral("Частичная оплата:"), pnlSumm);
    rbCustom->setObjectName(QStringLiteral("rbCustom"));
    edSummP = new QLineEdit(pnlSumm);
    edSummP->setObjectName(QStringLiteral("edSummP"));
    edSummP->setAlignment(Qt::AlignRight);
    lblCurrP = BoldLabel(pnlSumm, "lblCurrP");
    g->addWidget(rbFull, 0, 0, 1, 3);
    g->addWidget(rbCustom, 1, 0);
    g->addWidget(edSummP, 1, 1);
    g->addWidget(lblCurrP, 1, 2);
    vp->addWidget(pnlSumm);
    v->addWidget(gbPayment);

    auto *bb = new QDialogButtonBox(this);
    btnOk = bb->addButton(FFloating ? QStringLiteral("Оплатить") : QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnCancel = bb->addButton(FFloating ? QStringLiteral("Закрыть") : QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(bb);

    // The two radio buttons share a parent and exclude one another, so choosing either of them
    // toggles rbFull. One connection therefore covers both directions.
    connect(rbFull, &QRadioButton::toggled, this, [this] { UpdateSumState(); });
    // An empty or unreadable sum stays green here, because the test is for a negative one alone.
    // Register() reports an empty sum.
    connect(edSummP, &QLineEdit::textChanged, this,
            [this] { Colour(edSummP, lblCurrP, !IsNegativeText(edSummP->text())); });
    // Init() gives the frame the connection and is matched by Done() in the destructor. It has to
    // come before Preload(), which may write the payment name into the frame.
    frameRegPayment->Init(FDB);
    frameRegPayment->SetPaymentNameIsRequired(true);
}

// Done() is called here because the frame is a child widget and still exists at this point; the
// base class deletes it after this body has run.
TfrmRegBillPayment::~TfrmRegBillPayment()
{
    frameRegPayment->Done();
}

// Loads the bill to be paid, or switches the dialog off when the id is not positive or the bill is
// not found. May be called again on an open dialog, which is how the floating window moves from
// bill to bill.
void TfrmRegBillPayment::Preload(qint64 ABillId)
{
    TPaymentLinks::TBill b;
    const bool found = ABillId > 0 && TPaymentLinks::Bill(FDB, ABillId, b);
    // Without a bill the previous one is dropped too, so that Register() cannot pay it again. The
    // labels keep their old text, shown disabled.
    FBill = found ? b : TPaymentLinks::TBill();
    const bool on = found;
    gbBill->setEnabled(on);
    gbPayment->setEnabled(on);
    btnOk->setEnabled(on);
    if (!found)
        return;
    lblNumV->setText(b.Number);
    lblBaseV->setText(b.Base);
    lblPeriodV->setText(Period(b.BeginDate, b.EndDate));
    lblCurrV->setText(b.Currency);
    lblSummV->setText(PaymentMoneyText(b.Total) + u' ' + b.Currency);
    // The line stays blank when PaymentTypedSum() returns nothing for the paid amount, instead of
    // showing a currency without a sum.
    lblPayedV->setText(PaymentTypedSum(b.Payed).isEmpty() ? QString() : PaymentMoneyText(b.Payed) + u' ' + b.Currency);
    // The proposed payment name is built from the bill unless the global flag turns this off; a
    // missing flag counts as on. Number 15 with the base "Услуги" gives "[15] Услуги", and without
    // a number the base stands alone.
    if (TPaymentRoutines::GlobalFlag(FDB, QStringLiteral("auto_init_payment_doc_name"), true))
        frameRegPayment->SetPaymentName(
            (b.Number.isEmpty() ? QString() : QStringLiteral("[%1] ").arg(b.Number)) + b.Base);
    // The unpaid rest is written whichever radio button is chosen, so a partial sum typed for the
    // previous bill is not carried over to this one.
    edSummP->setText(PaymentMoneyText(b.Rest));
    lblCurrP->setText(b.Currency);
    UpdateSumState();
}

// Keeps the sum editor in step with the choice. Going back to full payment replaces a typed
// partial sum with the rest of the bill; choosing partial payment leaves the rest in the editor as
// a starting value.
void TfrmRegBillPayment::UpdateSumState()
{
    edSummP->setEnabled(rbCustom->isChecked());
    lblCurrP->setEnabled(rbCustom->isChecked());
    if (rbFull->isChecked() && FBill.Id > 0)
        edSummP->setText(PaymentMoneyText(FBill.Rest));
}

// Checks the input and books the payment. True means that PayBill() returned without an exception;
// after false the user has been told why, except when no bill is loaded, and done() keeps the
// dialog open.
bool TfrmRegBillPayment::Register()
{
    if (FBill.Id <= 0)
        return false;
    TPaymentLinks::TBillPayment p;
    p.BillId = FBill.Id;
    // For a full payment the flag alone goes to PayBill(); Sum and Currency stay unset, and the
    // text in the disabled editor is not read. A partial payment carries the sum typed and the
    // currency of the bill.
    p.Full = rbFull->isChecked();
    if (!p.Full) {
        p.Sum = PaymentTypedSum(edSummP->text());
        if (p.Sum.isEmpty()) {
            ErrorDlg(this, QStringLiteral("Укажите сумму"), {bvx_mbOK});
            return false;
        }
        // A negative sum is no part of the bill: it would otherwise reach the server as "nothing".
        if (IsNegativeText(p.Sum)) {
            ErrorDlg(this, QStringLiteral("Сумма платежа должна быть больше нуля"), {bvx_mbOK});
            return false;
        }
        p.Currency = FBill.Currency;
    }
    p.PaymentDt = PaymentMoment(frameRegPayment->PaymentDate());
    p.PaymentType = frameRegPayment->PaymentType();
    p.Name = frameRegPayment->PaymentName();
    p.PaymentCode = frameRegPayment->PaymentCode();
    // An error from the booking is shown and swallowed here, so the input survives and OK can be
    // tried again.
    try {
        TPaymentLinks::PayBill(FDB, p);
    } catch (const std::exception &E) {
        ErrorDlg(this, PaymentErrorText(E), {bvx_mbOK});
        return false;
    }
    return true;
}

// OK books first and closes afterwards, so a refused payment leaves the window as it was. Cancel
// goes straight to the base call in both modes.
void TfrmRegBillPayment::done(int R)
{
    if (R == QDialog::Accepted) {
        if (!Register())
            return;
        // The bill is dropped before OnRegPayment is called, since the handler may load the next
        // one through Preload(). In the opposite order Preload(0) would switch off the bill just
        // loaded. The return skips the base call, which would hide the window.
        if (FFloating) {
            // Disabled until the tab gives the next bill with something left to pay.
            Preload(0);
            if (OnRegPayment)
                OnRegPayment();
            return;
        }
    }
    QDialog::done(R);
}

// True means the payment was booked: OK cannot close the dialog unless Register() succeeds. With
// an unknown bill the dialog still opens, but disabled, and can only be cancelled.
bool ShowRegBillPayment(QWidget *AOwner, qint64 ABillId, TbuDBConnection *ADB)
{
    TfrmRegBillPayment f(AOwner, ADB);
    f.Preload(ABillId);
    return f.exec() == QDialog::Accepted;
}

// ================================================================ linking a bill with a payment

TfrmLinkBillPay::TfrmLinkBillPay(QWidget *Parent, TbuDBConnection *ADB)
    : QDialog(Parent), FDB(ADB ? ADB : CurrentDBConnection())
{
    // Each side is chosen from what fits the other, so the caller has to set a bill or a payment
    // first through SetBill() or SetPaymentDoc(). Until then both selection buttons do nothing.
    setObjectName(QStringLiteral("frmLinkBillPay"));
    setWindowTitle(QStringLiteral("Связь счёта с платежом"));
    auto *v = new QVBoxLayout(this);
    auto *h = new QHBoxLayout;
    auto *gb = new QGroupBox(QStringLiteral("Информация по счёту:"), this);
    auto *fb = new QFormLayout(gb);
    lblNumV = BoldLabel(gb, "lblNumV");
    lblBaseV = BoldLabel(gb, "lblBaseV");
    lblBaseV->setWordWrap(true);
    lblPeriodV = BoldLabel(gb, "lblPeriodV");
    lblBillCurrV = BoldLabel(gb, "lblBillCurrV");
    lblSummV = BoldLabel(gb, "lblSummV");
    lblPayedV = BoldLabel(gb, "lblPayedV");
    fb->addRow(QStringLiteral("Номер:"), lblNumV);
    fb->addRow(QStringLiteral("Основание:"), lblBaseV);
    fb->addRow(QStringLiteral("Период:"), lblPeriodV);
    fb->addRow(QStringLiteral("Валюта:"), lblBillCurrV);
    fb->addRow(QStringLiteral("Сумма (с НДС):"), lblSummV);
    fb->addRow(QStringLiteral("Оплачено:"), lblPayedV);
    btnSelectBill = new QPushButton(QStringLiteral("Выбрать счёт..."), gb);
    btnSelectBill->setObjectName(QStringLiteral("btnSelectBill"));
    fb->addRow(btnSelectBill);
    auto *gp = new QGroupBox(QStringLiteral("Информация по платежу:"), this);
    auto *fp = new QFormLayout(gp);
    lblPayDtV = BoldLabel(gp, "lblPayDtV");
    lblPayTypeV = BoldLabel(gp, "lblPayTypeV");
    lblPayNameV = BoldLabel(gp, "lblPayNameV");
    lblPayNameV->setWordWrap(true);
    lblPayCurrV = BoldLabel(gp, "lblPayCurrV");
    lblPaySumV = BoldLabel(gp, "lblPaySumV");
    lblPayRestV = BoldLabel(gp, "lblPayRestV");
    fp->addRow(QStringLiteral("Дата платежа:"), lblPayDtV);
    fp->addRow(QStringLiteral("Тип платежа:"), lblPayTypeV);
    fp->addRow(QStringLiteral("Основание:"), lblPayNameV);
    fp->addRow(QStringLiteral("Валюта:"), lblPayCurrV);
    fp->addRow(QStringLiteral("Сумма (с НДС):"), lblPaySumV);
    fp->addRow(QStringLiteral("Незачтенная сумма:"), lblPayRestV);
    btnSelectPayment = new QPushButton(QStringLiteral("Выбрать платёж..."), gp);
    btnSelectPayment->setObjectName(QStringLiteral("btnSelectPayment"));
    fp->addRow(btnSelectPayment);
    h->addWidget(gb, 1);
    h->addWidget(gp, 1);
    v->addLayout(h);
    v->addWidget(OkCancel(this));
    setMinimumWidth(620);

    // Rows and ids are filled in the same pass, so row n of the table belongs to ids[n], as
    // ChooseRow() requires. The chooser is kept in a replaceable member and answers 0 when nothing
    // was chosen.
    ChooseBill = [this](const QList<TPaymentLinks::TBill> &L) {
        QList<QStringList> rows;
        QList<qint64> ids;
        for (const auto &b : L) {
            rows << QStringList{b.Number, b.BillDate.toString(QStringLiteral("dd.MM.yyyy")), b.Base, PaymentMoneyText(b.Total),
                                PaymentMoneyText(b.Payed), b.Currency};
            ids << b.Id;
        }
        return ChooseRow(this, QStringLiteral("Выбор счёта"),
                         {QStringLiteral("Номер"), QStringLiteral("Дата"), QStringLiteral("Основание"), QStringLiteral("Сумма"),
                          QStringLiteral("Оплачено"), QStringLiteral("Валюта")},
                         rows, ids);
    };
    // Works like the chooser of bills and has the same contract: the id of the payment, or 0.
    ChoosePayment = [this](const QList<TPaymentLinks::TPayment> &L) {
        QList<QStringList> rows;
        QList<qint64> ids;
        for (const auto &p : L) {
            rows << QStringList{p.PaymentDt.toString(QStringLiteral("dd.MM.yyyy")), p.Name, PaymentMoneyText(p.Total),
                                PaymentMoneyText(p.Rest), p.Currency};
            ids << p.Id;
        }
        return ChooseRow(this, QStringLiteral("Выбор платежа"),
                         {QStringLiteral("Дата"), QStringLiteral("Основание"), QStringLiteral("Сумма"),
                          QStringLiteral("Незачтено"), QStringLiteral("Валюта")},
                         rows, ids);
    };
    // The list offered depends on the payment, so nothing happens without one. An answer of 0
    // leaves the present bill in place.
    connect(btnSelectBill, &QPushButton::clicked, this, [this] {
        if (FPayment.Id <= 0)
            return;
        if (const qint64 id = ChooseBill(TPaymentLinks::BillsToLink(FDB, FPayment.Id)))
            SetBill(id);
    });
    // The mirror case: payments are looked up for the bill already set.
    connect(btnSelectPayment, &QPushButton::clicked, this, [this] {
        if (FBill.Id <= 0)
            return;
        if (const qint64 id = ChoosePayment(TPaymentLinks::PaymentsToLink(FDB, FBill.Id)))
            SetPaymentDoc(id);
    });
}

// The bill is read into a local first, so an id that is not positive or not found changes neither
// FBill nor the labels. This differs from TfrmRegBillPayment::Preload(), which drops the old bill
// in that case.
void TfrmLinkBillPay::SetBill(qint64 ABillId)
{
    TPaymentLinks::TBill b;
    if (ABillId <= 0 || !TPaymentLinks::Bill(FDB, ABillId, b))
        return;
    FBill = b;
    lblNumV->setText(b.Number);
    lblBaseV->setText(b.Base);
    lblPeriodV->setText(Period(b.BeginDate, b.EndDate));
    lblBillCurrV->setText(b.Currency);
    lblSummV->setText(PaymentMoneyText(b.Total));
    lblPayedV->setText(PaymentMoneyText(b.Payed));
}

// Same rule as SetBill(): a failed lookup keeps the payment shown before, so the labels and
// FPayment stay in agreement.
void TfrmLinkBillPay::SetPaymentDoc(qint64 APaymentDocId)
{
    TPaymentLinks::TPayment p;
    if (APaymentDocId <= 0 || !TPaymentLinks::Payment(FDB, APaymentDocId, p))
        return;
    FPayment = p;
    lblPayDtV->setText(p.PaymentDt.toString(QStringLiteral("dd.MM.yyyy")));
    lblPayTypeV->setText(p.PaymentTypeName);
    lblPayNameV->setText(p.Name);
    lblPayCurrV->setText(p.Currency);
    lblPaySumV->setText(PaymentMoneyText(p.Total));
    lblPayRestV->setText(PaymentMoneyText(p.Rest));
}

// Both sides are checked for presence before their currencies are compared, and the first problem
// found is the one reported. The currencies must be equal because the link takes the two ids
// alone, without a rate or a sum.
void TfrmLinkBillPay::done(int R)
{
    if (R == QDialog::Accepted) {
        QString msg;
        if (FBill.Id <= 0)
            msg = QStringLiteral("Не выбран счёт");
        else if (FPayment.Id <= 0)
            msg = QStringLiteral("Не выбран платёж");
        else if (FBill.Currency != FPayment.Currency)
            msg = QStringLiteral("Валюта счёта не совпадает с валютой платежа");
        if (!msg.isEmpty()) {
            ErrorDlg(this, msg, {bvx_mbOK});
            return;
        }
        // The window closes after a successful link; an error is shown and leaves both choices in
        // place for another try.
        try {
            TPaymentLinks::Link(FDB, FBill.Id, FPayment.Id);
        } catch (const std::exception &E) {
            ErrorDlg(this, PaymentErrorText(E), {bvx_mbOK});
            return;
        }
    }
    QDialog::done(R);
}

// ================================================================ a free payment

TfrmNewPaymentDoc::TfrmNewPaymentDoc(qint64 AClientId, QWidget *Parent, TbuDBConnection *ADB)
    : QDialog(Parent), FDB(ADB ? ADB : CurrentDBConnection()), FClientId(AClientId)
{
    setObjectName(QStringLiteral("frmNewPaymentDoc"));
    setWindowTitle(QStringLiteral("Ввод свободного платежа"));
    setToolTip(QStringLiteral("Занести свободный платёж"));
    auto *f = new QFormLayout(this);
    edPaymentDT = new QDateEdit(Today(), this);
    edPaymentDT->setObjectName(QStringLiteral("edPaymentDT"));
    edPaymentDT->setCalendarPopup(true);
    edPaymentDT->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    f->addRow(QStringLiteral("Дата платежа:"), edPaymentDT);
    cmbPaymentType = new QComboBox(this);
    cmbPaymentType->setObjectName(QStringLiteral("cmbPaymentType"));
    // The list shows the second value of each pair and keeps the first as the item's data. done()
    // sends the data, so the visible text can change without affecting the booking.
    for (const auto &t : TPaymentRoutines::PaymentTypes(FDB))
        cmbPaymentType->addItem(t.second, t.first);
    if (cmbPaymentType->count() > 0)
        cmbPaymentType->setCurrentIndex(0);
    f->addRow(QStringLiteral("Тип платежа:"), cmbPaymentType);
    edRemark = new QLineEdit(this);
    edRemark->setObjectName(QStringLiteral("edRemark"));
    f->addRow(QStringLiteral("Основание:"), edRemark);
    auto *sumRow = new QWidget(this);
    auto *sh = new QHBoxLayout(sumRow);
    sh->setContentsMargins(0, 0, 0, 0);
    edSumm = new QLineEdit(sumRow);
    edSumm->setObjectName(QStringLiteral("edSumm"));
    edSumm->setAlignment(Qt::AlignRight);
    cmbCurrency = new QComboBox(sumRow);
    cmbCurrency->setObjectName(QStringLiteral("cmbCurrency"));
    // Currencies() returns the list and fills in the home currency, which becomes the preselected
    // one.
    QString home;
    const QStringList all = TPaymentLinks::Currencies(FDB, home);
    for (const QString &c : all)
        cmbCurrency->addItem(c, c);
    // findData() gives -1 when the home currency is not in the list. The lower bound of 0 turns
    // that into the first currency instead of an empty selection.
    cmbCurrency->setCurrentIndex(std::max(0, cmbCurrency->findData(home)));
    sh->addWidget(edSumm, 1);
    sh->addWidget(cmbCurrency);
    lblSumm = new QLabel(QStringLiteral("Сумма с НДС:"), this);
    f->addRow(lblSumm, sumRow);
    ckhIsWithNds = new QCheckBox(QStringLiteral("Сумма с НДС"), this);
    ckhIsWithNds->setObjectName(QStringLiteral("ckhIsWithNds"));
    ckhIsWithNds->setChecked(true);
    f->addRow(QString(), ckhIsWithNds);
    chkAutoLink = new QCheckBox(QStringLiteral("Автоматически связать со счетами"), this);
    chkAutoLink->setObjectName(QStringLiteral("chkAutoLink"));
    f->addRow(chkAutoLink);
    chkSetInDT = new QCheckBox(QStringLiteral("Установить дату поступления платежа:"), this);
    chkSetInDT->setObjectName(QStringLiteral("chkSetInDT"));
    edPaymentInDt = new QDateEdit(Today(), this);
    edPaymentInDt->setObjectName(QStringLiteral("edPaymentInDt"));
    edPaymentInDt->setCalendarPopup(true);
    edPaymentInDt->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Matches the unticked box above; the connection below then enables the editor together with
    // the box. The date shown counts for nothing while the box is off.
    edPaymentInDt->setEnabled(false);
    f->addRow(chkSetInDT, edPaymentInDt);
    f->addRow(OkCancel(this));
    connect(chkSetInDT, &QCheckBox::toggled, edPaymentInDt, &QWidget::setEnabled);
    // The caption of the sum follows the box so that it says what the typed number means. The
    // number itself is not recalculated; done() passes it on with the flag.
    connect(ckhIsWithNds, &QCheckBox::toggled, this, [this](bool On) {
        lblSumm->setText(On ? QStringLiteral("Сумма с НДС:") : QStringLiteral("Сумма без НДС:"));
    });
    setMinimumWidth(380);
    edRemark->setFocus();
}

void TfrmNewPaymentDoc::done(int R)
{
    if (R == QDialog::Accepted) {
        TPaymentLinks::TFreePayment p;
        p.Sum = PaymentTypedSum(edSumm->text());
        // A missing sum and a negative one get the same message. The check comes before anything
        // else is collected, so nothing is sent on refusal.
        if (p.Sum.isEmpty() || IsNegativeText(p.Sum)) {
            ErrorDlg(this, QStringLiteral("Укажите сумму"), {bvx_mbOK});
            return;
        }
        p.ClientId = FClientId;
        p.PaymentDt = PaymentMoment(edPaymentDT->date());
        // An invalid QDateTime tells FreePayment() that no date of receipt was given. The payment
        // date, in contrast, is filled in either way and carries the current time when it is
        // today.
        p.PaymentInDt = chkSetInDT->isChecked() ? edPaymentInDt->date().startOfDay() : QDateTime();
        p.PaymentType = cmbPaymentType->currentData().toString();
        p.Name = edRemark->text().trimmed();
        p.Currency = cmbCurrency->currentData().toString();
        p.WithNds = ckhIsWithNds->isChecked();
        p.AutoLink = chkAutoLink->isChecked();
        try {
            // FId is assigned when the booking succeeds. After an exception it keeps its earlier
            // value and the dialog stays open.
            FId = TPaymentLinks::FreePayment(FDB, p);
        } catch (const std::exception &E) {
            ErrorDlg(this, PaymentErrorText(E), {bvx_mbOK});
            return;
        }
    }
    QDialog::done(R);
}

// The id of the new payment document, or 0 when the dialog was cancelled. An error does not end
// the dialog, so it cannot be told from the result.
qint64 ShowNewPaymentDoc(QWidget *AOwner, qint64 AClientId, TbuDBConnection *ADB)
{
    TfrmNewPaymentDoc f(AClientId, AOwner, ADB);
    return f.exec() == QDialog::Accepted ? f.PaymentDocId() : 0;
}

// ================================================================ moving part of a payment

TfrmMovePayment::TfrmMovePayment(const TPaymentLinks::TPayment &APayment, QWidget *Parent, TbuDBConnection *ADB)
    : QDialog(Parent), FDB(ADB ? ADB : CurrentDBConnection()), FPayment(APayment)
{
    // The object name is also the section under which the settings are read here and written in
    // SaveSettings(). Changing it would lose the values the user has saved.
    setObjectName(QStringLiteral("frmMovePayment"));
    setWindowTitle(QStringLiteral("Перенос части платежа на балансовый счёт"));
    setToolTip(QStringLiteral("Перенос части суммы платежа на другой балансовый счёт"));
    auto *f = new QFormLayout(this);
    edMovePaymentDT = new QDateEdit(Today(), this);
    edMovePaymentDT->setObjectName(QStringLiteral("edMovePaymentDT"));
    edMovePaymentDT->setCalendarPopup(true);
    edMovePaymentDT->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edMovePaymentDT->setToolTip(QStringLiteral("дата переноса платежа"));
    chbSaveDate = new QCheckBox(QStringLiteral("запомнить"), this);
    chbSaveDate->setObjectName(QStringLiteral("chbSaveDate"));
    chbSaveDate->setToolTip(QStringLiteral("запомнить полседнюю дату переноса"));
    auto *dateRow = new QWidget(this);
    auto *dh = new QHBoxLayout(dateRow);
    dh->setContentsMargins(0, 0, 0, 0);
    dh->addWidget(edMovePaymentDT, 1);
    dh->addWidget(chbSaveDate);
    f->addRow(QStringLiteral("Дата переноса:"), dateRow);
    auto *sumRow = new QWidget(this);
    auto *sh = new QHBoxLayout(sumRow);
    sh->setContentsMargins(0, 0, 0, 0);
    // The whole rest of the payment is proposed. Leaving it unchanged leads to the extra question
    // in done().
    edSum = new QLineEdit(PaymentMoneyText(APayment.Rest), sumRow);
    edSum->setObjectName(QStringLiteral("edSum"));
    edSum->setAlignment(Qt::AlignRight);
    edSum->setToolTip(QStringLiteral("сумма переноса платежа"));
    lblCurrV = BoldLabel(sumRow, "lblCurrV");
    lblCurrV->setText(APayment.Currency);
    lblCurrV->setToolTip(QStringLiteral("валюта суммы переноса платежа"));
    sh->addWidget(edSum, 1);
    sh->addWidget(lblCurrV);
    f->addRow(QStringLiteral("Сумма переноса:"), sumRow);
    chbSameClient = new QCheckBox(QStringLiteral("Тот же клиент"), this);
    chbSameClient->setObjectName(QStringLiteral("chbSameClient"));
    chbSameClient->setChecked(true);
    chbSameClient->setToolTip(QStringLiteral("выбрать бал. счет того же клиента (иначе выбор балансового счета из списка по "
                                             "всем клиентам)"));
    f->addRow(QString(), chbSameClient);
    edFind = new QLineEdit(this);
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setPlaceholderText(QStringLiteral("Клиент или номер счёта"));
    edFind->setEnabled(false);
    f->addRow(QStringLiteral("Поиск:"), edFind);
    cmbAccount = new QComboBox(this);
    cmbAccount->setObjectName(QStringLiteral("cmbAccount"));
    cmbAccount->setToolTip(QStringLiteral("Выбрать балансовый счет"));
    f->addRow(QStringLiteral("Балансовый счет:"), cmbAccount);
    edRemarkDebet = new QLineEdit(this);
    edRemarkDebet->setObjectName(QStringLiteral("edRemarkDebet"));
    edRemarkDebet->setToolTip(QStringLiteral("основание списания части платежа"));
    f->addRow(QStringLiteral("Основание списания:"), edRemarkDebet);
    edTND = new QLineEdit(this);
    edTND->setObjectName(QStringLiteral("edTND"));
    f->addRow(QStringLiteral("№ транзакции списания:"), edTND);
    edRemarkCredit = new QLineEdit(this);
    edRemarkCredit->setObjectName(QStringLiteral("edRemarkCredit"));
    edRemarkCredit->setToolTip(QStringLiteral("основание начисления части платежа"));
    f->addRow(QStringLiteral("Основание начисления:"), edRemarkCredit);
    edTNC = new QLineEdit(this);
    edTNC->setObjectName(QStringLiteral("edTNC"));
    f->addRow(QStringLiteral("№ транзакции начисления:"), edTNC);
    f->addRow(OkCancel(this));
    // Stricter than the colouring in the bill payment: an empty sum turns red here as well. done()
    // refuses the same cases.
    connect(edSum, &QLineEdit::textChanged, this, [this] {
        const QString s = PaymentTypedSum(edSum->text());
        Colour(edSum, lblCurrV, !s.isEmpty() && !IsNegativeText(s));
    });
    // The search text applies to other clients alone, so its editor is enabled when the box is
    // cleared. The accounts are refilled at once because the old list belongs to the other mode.
    connect(chbSameClient, &QCheckBox::toggled, this, [this](bool On) {
        edFind->setEnabled(!On);
        FillAccounts();
    });
    // The search runs on Enter and not on each keystroke, since every fill asks MoveTargets()
    // anew.
    connect(edFind, &QLineEdit::returnPressed, this, &TfrmMovePayment::FillAccounts);
    setMinimumWidth(420);
    {
        // Restoring the box must not trigger its handler, which would fill the accounts too early.
        // For that reason the state of edFind is set by hand below, and the list is filled once
        // after the block.
        const QSignalBlocker b(chbSameClient);
        chbSaveDate->setChecked(GlobalReadBoolean(objectName(), QStringLiteral("chbSaveDate"), false));
        if (chbSaveDate->isChecked()) {
            // A saved date that is missing or unreadable parses as invalid, and the editor then
            // keeps the work date it was created with.
            const QDate last = QDate::fromString(GlobalReadString(objectName(), QStringLiteral("edMovePaymentDT"), QString()), Qt::ISODate);
            if (last.isValid())
                edMovePaymentDT->setDate(last);
        }
        chbSameClient->setChecked(GlobalReadBoolean(objectName(), QStringLiteral("chbSameClient"), true));
        edFind->setEnabled(!chbSameClient->isChecked());
    }
    FillAccounts();
    // The sum was put in when the editor was created, before textChanged was connected, so the
    // first colour has to be set explicitly.
    Colour(edSum, lblCurrV, true);
}

void TfrmMovePayment::FillAccounts()
{
    // Cleared before the early return below, so that accounts from the previous mode or search
    // cannot remain selectable. An empty list has the current index -1, which done() reports.
    cmbAccount->clear();
    const bool same = chbSameClient->isChecked();
    // Another client's accounts only for a text searched: every account of every client is too many.
    if (!same && edFind->text().trimmed().isEmpty())
        return;
    // For the same client the account name is enough. In a search over all clients the client's
    // name is added in brackets to tell equal account names apart: "Счёт 1 (Клиент)". The id is
    // kept as the item's data for done().
    for (const auto &a : TPaymentLinks::MoveTargets(FDB, FPayment.Id, same, edFind->text()))
        cmbAccount->addItem(same ? a.Name : a.Name + QStringLiteral(" (") + a.ClientName + u')', a.Id);
}

void TfrmMovePayment::done(int R)
{
    if (R == QDialog::Accepted) {
        const QString sum = PaymentTypedSum(edSum->text());
        // The checks run in the order of the fields, and the first failure is reported. A missing
        // account has two messages: one when the client has no suitable account at all, the other
        // when the user still has to search or choose.
        QString msg;
        if (!edMovePaymentDT->date().isValid())
            msg = QStringLiteral("Укажите дату платежа");
        else if (sum.isEmpty() || IsNegativeText(sum))
            msg = QStringLiteral("Укажите сумму");
        else if (cmbAccount->currentIndex() < 0)
            msg = chbSameClient->isChecked() && cmbAccount->count() == 0
                      ? QStringLiteral("Для выбранного платежа нет подходящих балансовых счетов")
                      : QStringLiteral("Укажите бал. счет");
        if (!msg.isEmpty()) {
            ErrorDlg(this, msg, {bvx_mbOK});
            return;
        }
        // Both sums pass through ExactDecimalText, so they are compared in one form and not as
        // typed. The question appears when the whole rest is about to move; any answer but Yes
        // returns to the dialog with nothing booked.
        if (ExactDecimalText(sum) == ExactDecimalText(FPayment.Rest)
            && ConfirmationDlg(this,
                               QStringLiteral("Вся оcтавшаяся сумма платежа будет перенесена на другой балансовый счет. "
                                              "Продолжить?"),
                               {bvx_mbYes, bvx_mbNo})
                   != mrYes)
            return;
        TPaymentLinks::TMove m;
        m.PaymentDocId = FPayment.Id;
        // The account is taken from the item's data. The index was checked above, so there is a
        // current item here.
        m.AccountTo = cmbAccount->currentData().toLongLong();
        m.MoveDt = PaymentMoment(edMovePaymentDT->date());
        m.Sum = sum;
        m.ReasonDebit = edRemarkDebet->text().trimmed();
        m.ReasonCredit = edRemarkCredit->text().trimmed();
        m.TrNoDebit = edTND->text().trimmed();
        m.TrNoCredit = edTNC->text().trimmed();
        try {
            TPaymentLinks::MovePayment(FDB, m);
        } catch (const std::exception &E) {
            ErrorDlg(this,
                     QStringLiteral("Ошибка при переносе части платежа на другой балансовый счет: %1").arg(PaymentErrorText(E)),
                     {bvx_mbOK});
            return;
        }
    }
    // Reached after a successful move and on Cancel, so the boxes are remembered in both cases. A
    // refused OK returns earlier and saves nothing.
    SaveSettings();
    QDialog::done(R);
}

// Without a configuration object nothing is remembered and the dialog closes as usual.
void TfrmMovePayment::SaveSettings()
{
    TGlobalConfig *config = GlobalConfig();
    if (!config)
        return;
    config->WriteBoolean(objectName(), QStringLiteral("chbSaveDate"), chbSaveDate->isChecked());
    // The date is written in ISO form, as the constructor reads it. When the box is off, an older
    // date stays in the configuration, but the constructor looks at it only if the saved flag is
    // on.
    if (chbSaveDate->isChecked())
        config->WriteString(objectName(), QStringLiteral("edMovePaymentDT"), edMovePaymentDT->date().toString(Qt::ISODate));
    config->WriteBoolean(objectName(), QStringLiteral("chbSameClient"), chbSameClient->isChecked());
}

// ================================================================ paying several accounts

TfrmRegAccPayments::TfrmRegAccPayments(qint64 AClientId, QWidget *Parent, TbuDBConnection *ADB)
    : QDialog(Parent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("frmRegAccPayments"));
    setWindowTitle(QStringLiteral("Вввод платежей по балансовым счетам"));
    setMinimumSize(349, 423);
    resize(600, 460);
    auto *v = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Валюта:"), this));
    cmbCurr = new QComboBox(this);
    cmbCurr->setObjectName(QStringLiteral("cmbCurr"));
    top->addWidget(cmbCurr, 1);
    v->addLayout(top);
    grid = new QTableWidget(0, 5, this);
    grid->setObjectName(QStringLiteral("grid"));
    grid->setHorizontalHeaderLabels({QStringLiteral("Вид счёта"), QStringLiteral("Номер счёта"), QStringLiteral("Валюта"),
                                     QStringLiteral("Баланс"), QStringLiteral("Сумма оплаты")});
    grid->verticalHeader()->hide();
    // Editing is allowed for the table as a whole; ShowCurrency() then takes the editable flag
    // away from every column but the sum.
    grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // The mode for all columns has to be set first, because it overrides the modes of single ones.
    // The account number then gets the width left over.
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    v->addWidget(grid, 1);
    frameRegPayment = new TframeRegPayment(QStringLiteral("frmRegAccPayments"), this);
    v->addWidget(frameRegPayment);
    pnlAutoLink = new QWidget(this);
    auto *al = new QHBoxLayout(pnlAutoLink);
    al->setContentsMargins(0, 0, 0, 0);
    chkAutoLink = new QCheckBox(QStringLiteral("Автоматически связывать с платёжным документом"), pnlAutoLink);
    chkAutoLink->setObjectName(QStringLiteral("chkAutoLink"));
    chkAutoLink->setToolTip(QStringLiteral("При оплате БСД - автоматически связывать платежи с платёжными документами"));
    al->addWidget(chkAutoLink);
    v->addWidget(pnlAutoLink);
    // As a single payment, the batch's payments may be advances.
    chbIsAdvance = new QCheckBox(QStringLiteral("Авансовый"), this);
    chbIsAdvance->setObjectName(QStringLiteral("chbIsAdvance"));
    chbIsAdvance->setToolTip(QStringLiteral("Является ли платеж авансовым"));
    v->addWidget(chbIsAdvance);
    v->addWidget(OkCancel(this));
    frameRegPayment->Init(FDB);

    // The lines are joined from two sources: TPaymentLinks::ClientAccounts() says which accounts
    // can be paid, and TPaymentRoutines::ClientAccounts() supplies their balances by account id.
    // For category "S" the ItBalance is preferred when there is one.
    QStringList currencies;
    QHash<qint64, QString> balances;
    for (const auto &row : TPaymentRoutines::ClientAccounts(FDB, AClientId, false, {}, {}))
        balances.insert(row.AccountId, row.Category == u"S" && !row.ItBalance.isEmpty() ? row.ItBalance : row.Balance);
    for (const auto &a : TPaymentLinks::ClientAccounts(FDB, AClientId)) {
        TLine l;
        l.Account = a;
        // An account missing from the balances counts as zero, so no sum is proposed for it.
        l.Balance = balances.value(a.Id, QStringLiteral("0"));
        // A debt proposes itself.
        if (IsNegativeText(l.Balance))
            l.Sum = l.Balance.mid(1);
        // From here on a line is known by its position in FLines, which the grid rows store; the
        // list must not be reordered while the dialog is open. A balance of "-250.50" has given
        // the line the sum "250.50", and one that is not negative leaves the sum empty.
        FLines << l;
        if (!currencies.contains(a.Currency))
            currencies << a.Currency;
    }
    currencies.sort();
    cmbCurr->addItems(currencies);
    // A client without accounts still gets the dialog, with an empty grid; the sound points it
    // out, and OK is refused for want of a sum.
    if (FLines.isEmpty())
        QApplication::beep();
    // Connected after the currencies were added, so filling the box does not build the grid. The
    // direct call below builds it once for the first currency.
    connect(cmbCurr, &QComboBox::currentIndexChanged, this, [this] { ShowCurrency(); });
    ShowCurrency();
}

// As in the bill payment, the frame has to be released while it still exists as a child.
TfrmRegAccPayments::~TfrmRegAccPayments()
{
    frameRegPayment->Done();
}

// Copies the sums from the visible rows back into FLines, finding the line by the index stored in
// column 0. Column 0 must have an item in each row, which ShowCurrency() guarantees; a missing sum
// item reads as an empty sum.
void TfrmRegAccPayments::KeepTypedSums()
{
    for (int r = 0; r < grid->rowCount(); ++r) {
        const int i = grid->item(r, 0)->data(Qt::UserRole).toInt();
        const QTableWidgetItem *it = grid->item(r, 4);
        FLines[i].Sum = it ? it->text().trimmed() : QString();
    }
}

// Rebuilds the grid with the accounts of the chosen currency, so that one batch holds a single
// currency. It also decides whether automatic linking is offered.
void TfrmRegAccPayments::ShowCurrency()
{
    const QSignalBlocker block(grid);
    grid->setRowCount(0);
    const QString curr = cmbCurr->currentText();
    bool autoLink = false;
    const bool sToo = TPaymentLinks::Flag(FDB, QStringLiteral("left_rest_sum_4_s"));
    for (int i = 0; i < FLines.size(); ++i) {
        const TLine &l = FLines[i];
        if (l.Account.Currency != curr)
            continue;
        const int r = grid->rowCount();
        grid->insertRow(r);
        // The balance is formatted for display, while the sum is shown as it stands in FLines,
        // because that text is edited and read back.
        const QStringList cells{l.Account.Category, l.Account.Name, l.Account.Currency, PaymentMoneyText(l.Balance), l.Sum};
        for (int c = 0; c < cells.size(); ++c) {
            auto *it = new QTableWidgetItem(cells[c]);
            if (c != 4)
                it->setFlags(it->flags() & ~Qt::ItemIsEditable);
            if (c >= 3)
                it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == 3 && IsNegativeText(l.Balance))
                it->setForeground(QColor(0xc0, 0, 0));
            grid->setItem(r, c, it);
        }
        // The row number and the index in FLines differ as soon as a line is skipped. With the
        // currencies RUB, USD, RUB the choice of RUB gives rows 0 and 1, which store the indexes 0
        // and 2.
        grid->item(r, 0)->setData(Qt::UserRole, i);
        // One suitable account among those shown is enough to offer linking: category "D" in any
        // case, category "S" when the flag read above is set.
        autoLink = autoLink || l.Account.Category == u"D" || (sToo && l.Account.Category == u"S");
    }
    pnlAutoLink->setVisible(autoLink);
}

void TfrmRegAccPayments::done(int R)
{
    if (R == QDialog::Accepted) {
        // Must come before the loop, which reads the sums from FLines and not from the cells.
        KeepTypedSums();
        QList<TPaymentLinks::TBatchLine> lines;
        QStringList sums;
        // Goes over the visible rows alone. Accounts in other currencies are left out, even if
        // their debt has proposed a sum, so the total below is in the currency shown.
        for (int r = 0; r < grid->rowCount(); ++r) {
            const TLine &l = FLines[grid->item(r, 0)->data(Qt::UserRole).toInt()];
            const QString sum = PaymentTypedSum(l.Sum);
            // Only sums above zero are paid.
            if (sum.isEmpty() || IsNegativeText(sum))
                continue;
            // The sum goes into two lists: the lines with account ids for the booking, and the
            // bare sums for the total in the question.
            lines << TPaymentLinks::TBatchLine{l.Account.Id, sum};
            sums << sum;
        }
        if (lines.isEmpty()) {
            ErrorDlg(this, QStringLiteral("Укажите сумму оплаты"), {bvx_mbOK});
            return;
        }
        // Nothing has been sent yet. Any answer but OK returns to the dialog, where the sums can
        // still be changed.
        if (ConfirmationDlg(this,
                            QStringLiteral("Будет произведена оплата %1 на общую сумму %2 %3.\r\nПродолжить?")
                                .arg(TPaymentLinks::AccountsCountText(int(lines.size())),
                                     TPaymentLinks::Total(FDB, sums),
                                     cmbCurr->currentText()),
                            {bvx_mbOK, bvx_mbCancel})
            != mrOk)
            return;
        try {
            // All lines go to the server side in one call and share the date, type, name and code
            // from the frame. The linking box counts only while its panel is visible, so a tick
            // made for one currency has no effect for another that does not offer linking.
            TPaymentLinks::BatchPayment(FDB, lines, PaymentMoment(frameRegPayment->PaymentDate()), frameRegPayment->PaymentType(),
                                        frameRegPayment->PaymentName(), frameRegPayment->PaymentCode(),
                                        pnlAutoLink->isVisible() && chkAutoLink->isChecked(), chbIsAdvance->isChecked());
        } catch (const std::exception &E) {
            ErrorDlg(this, PaymentErrorText(E), {bvx_mbOK});
            return;
        }
    }
    QDialog::done(R);
}

// ================================================================ a refund

TfrmRegDebit::TfrmRegDebit(qint64 AAccountId, const QString &AAccountName, const QString &ACurrency, QWidget *Parent,
                           TbuDBConnection *ADB)
    : QDialog(Parent), FDB(ADB ? ADB : CurrentDBConnection()), FAccountId(AAccountId)
{
    // The account is fixed by the caller: FAccountId goes to RegDebit(), while the name and
    // currency passed in are used for display and as a first value.
    setObjectName(QStringLiteral("frmRegDebit"));
    setWindowTitle(QStringLiteral("Возврат денежных средств"));
    auto *f = new QFormLayout(this);
    edDate = new QDateEdit(Today(), this);
    edDate->setObjectName(QStringLiteral("edDate"));
    edDate->setCalendarPopup(true);
    edDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    f->addRow(QStringLiteral("Дата возврата:"), edDate);
    // The account name is a proposal for the reason and can be changed, but done() does not accept
    // an empty reason.
    edRemark = new QLineEdit(AAccountName, this);
    edRemark->setObjectName(QStringLiteral("edRemark"));
    f->addRow(QStringLiteral("Основание:"), edRemark);
    auto *sumRow = new QWidget(this);
    auto *sh = new QHBoxLayout(sumRow);
    sh->setContentsMargins(0, 0, 0, 0);
    edSumm = new QLineEdit(sumRow);
    edSumm->setObjectName(QStringLiteral("edSumm"));
    edSumm->setAlignment(Qt::AlignRight);
    lblCurrency = BoldLabel(sumRow, "lblCurrency");
    lblCurrency->setText(ACurrency);
    sh->addWidget(edSumm, 1);
    sh->addWidget(lblCurrency);
    f->addRow(QStringLiteral("Сумма:"), sumRow);
    f->addRow(OkCancel(this));
    setMinimumWidth(340);
    // Date and reason are already filled in, so the cursor starts at the sum, the one field that
    // still needs input.
    edSumm->setFocus();
}

void TfrmRegDebit::done(int R)
{
    if (R == QDialog::Accepted) {
        const QString sum = PaymentTypedSum(edSumm->text());
        QString msg;
        // The fields are checked from top to bottom and the first problem is reported. An empty
        // sum comes before the test for a negative one, because IsNegativeText() answers false for
        // an empty text.
        if (!edDate->date().isValid())
            msg = QStringLiteral("Укажите дату платежа");
        else if (edRemark->text().trimmed().isEmpty())
            msg = QStringLiteral("Укажите основание");
        else if (sum.isEmpty())
            msg = QStringLiteral("Укажите сумму");
        else if (IsNegativeText(sum))
            msg = QStringLiteral("Сумма возврата должна быть больше нуля");
        if (!msg.isEmpty()) {
            ErrorDlg(this, msg, {bvx_mbOK});
            return;
        }
        try {
            // A refund is dated at the start of the chosen day even when that is today, unlike the
            // payments above, which take the current time through PaymentMoment(). The sum is
            // passed without a minus sign.
            TPaymentLinks::RegDebit(FDB, FAccountId, edDate->date().startOfDay(), edRemark->text().trimmed(), sum);
        } catch (const std::exception &E) {
            ErrorDlg(this, PaymentErrorText(E), {bvx_mbOK});
            return;
        }
    }
    QDialog::done(R);
}
