// The payment entry frame, the payment dialog and the client's balance (see the header).
#include "payments/reg_payment.h"

#include "payments/data/payment_routines.h"

#include "reports/report_module.h"

#include "base/decimal_text.h"
#include "base/global_config.h"
#include "base/phisical_fields.h"
#include "session/money_words.h"
#include "session/permissions.h"
#include "session/session.h"
#include "session/work_date.h"
#include "ui/message_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

const QString kNoSum = QStringLiteral("Укажите сумму");
const QString kNotPositive = QStringLiteral("Сумма платежа должна быть больше нуля");
// Names the settings section under which the dialog keeps the last receipt template, the last
// fiscal template and the preview button. Changing the text makes the stored choices unreachable.
const QString kSection = QStringLiteral("frmRegPayment");
// One code serves three purposes: it finds the linked templates, it is the object of the
// permission check, and it is passed along when a report runs. For fiscal templates FillReports
// joins it with kEcrContext into "payment_docs:ecr".
const QString kReceiptCode = QStringLiteral("payment_docs");
const QString kEcrContext = QStringLiteral("ecr");
const QString kDuplicate =
    QStringLiteral("Указанный платёж на указанную дату по этому счёту уже есть!\r\nПродолжить ввод платежа?");

// The program's work date, not the computer's clock. The remembered date, the default payment date
// and the default balance period all start from it.
QDate Today()
{
    return DateTimeToQDateTime(WorkDate()).date();
}

// What a host dialog remembers for its next payment, for the program's run. A remembered date
// holds only on the work date it was remembered on: a cash desk open over midnight would
// otherwise book tomorrow's payments on yesterday.
struct TRemembered
{
    bool SaveDate = false;
    QDate Date, OnWorkDate;
    QString Type, Code;
};
// A function-local static, so the map is built on first use and then shared by all entry frames.
// The key is the host name given to the frame: two dialogs with the same name share one entry.
QHash<QString, TRemembered> &Remembered()
{
    static QHash<QString, TRemembered> r;
    return r;
}

// Works on the text, so no precision is lost in a conversion to a number. A leading minus decides,
// except that a value whose exact form is "-0" does not count as a debt. Text without a leading
// minus, the empty string included, gives false.
bool IsNegative(const QString &ADecimal)
{
    return ADecimal.startsWith(u'-') && ExactDecimalText(ADecimal).value_or(QString()) != QStringLiteral("-0");
}

// Flips the sign by editing the text, which keeps each digit as it came: "-150.50" becomes
// "150.50". Preload calls it only after IsNegative has confirmed the minus, to turn a debt into a
// sum to pay.
QString Negated(const QString &ADecimal)
{
    return ADecimal.startsWith(u'-') ? ADecimal.mid(1) : u'-' + ADecimal;
}

// The typed sum as decimal text; empty when nothing or zero was typed.
QString TypedSum(const QString &AText)
{
    const std::optional<QString> d = ExactDecimalText(AText);
    if (!d)
        return {};
    // Looks for any digit other than 0 instead of converting to a number, so "0.00" counts as
    // nothing typed while "0.01" is kept. The sign is not examined: "-5" comes back as a sum,
    // which lets Save answer a negative entry with a message of its own.
    bool zero = true;
    for (QChar ch : *d)
        if (ch.isDigit() && ch != u'0')
            zero = false;
    return zero ? QString() : *d;
}

QString ErrorText(const std::exception &E)
{
    // The pattern is anchored at the start and cuts only the first prefix: "ORA-20001: Account
    // closed" becomes "Account closed". Text that begins otherwise is just trimmed.
    QString t = QString::fromUtf8(E.what());
    // The server's rule, without the error number that precedes it.
    static const QRegularExpression prefix(QStringLiteral("^(ORA|ERROR)[-:]?\\s*-?\\d*:?\\s*"));
    return t.remove(prefix).trimmed();
}

// An exact decimal text as "#,##0.00": rounded half up to the kopeck, thousands apart.
QString FormatMoneyText(const QString &ADecimal)
{
    const std::optional<QString> d = ExactDecimalText(ADecimal);
    // Text that is not a decimal is shown as it came rather than replaced by a zero, so the user
    // still sees the value received.
    if (!d)
        return ADecimal;
    QString t = *d;
    const bool neg = t.startsWith(u'-');
    // The sign is set aside and put back at the end, so rounding works on the magnitude: -2.345
    // becomes -2,35, away from zero.
    if (neg)
        t.remove(0, 1);
    QString whole = t.section(u'.', 0, 0), frac = t.section(u'.', 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    // Only the third decimal decides the rounding; the digits after it cannot change a half-up
    // result. It has to be read before the fraction is cut to two digits on the next line.
    const bool up = frac.size() > 2 && frac[2] >= u'5';
    frac = (frac + QStringLiteral("00")).left(2);
    // Whole part and kopecks are joined into one digit string so that a carry can run from the
    // kopecks into the whole part. For 999.995 the string is "99999": each 9 turns to 0, the loop
    // runs off the left end and a 1 is prepended, giving "100000", which is split again into
    // "1000" and "00" and shown as "1 000,00".
    QString digits = whole + frac;
    if (up) {
        int i = int(digits.size()) - 1;
        for (; i >= 0; --i) {
            if (digits[i] == u'9') {
                digits[i] = u'0';
            } else {
                digits[i] = QChar(digits[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            digits.prepend(u'1');
    }
    whole = digits.left(digits.size() - 2);
    frac = digits.right(2);
    QString grouped;
    for (int i = 0; i < whole.size(); ++i) {
        // A space goes before each digit that has a multiple of three digits left, counting
        // itself. In "1234567" that happens at positions 1 and 4, giving "1 234 567". The test on
        // i keeps a space from opening the number when its length is a multiple of three.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += u' ';
        grouped += whole[i];
    }
    // Checked after rounding, because a small negative sum can round to nothing: -0.004 is shown
    // as "0,00", without a minus.
    const bool zero = (whole + frac).count(u'0') == (whole + frac).size();
    return (neg && !zero ? QStringLiteral("-") : QString()) + grouped + u',' + frac;
}

} // namespace

QString PaymentMoneyText(const QString &ADecimal) { return FormatMoneyText(ADecimal); }
QString PaymentTypedSum(const QString &AText) { return TypedSum(AText); }
QString PaymentErrorText(const std::exception &E) { return ErrorText(E); }

namespace {
// A counter rather than a flag, so that scopes may nest: when an inner TConnectionLossToCaller
// ends, the outer one still keeps the boxes suppressed.
int GConnectionLossToCaller = 0;
}

TConnectionLossToCaller::TConnectionLossToCaller() { ++GConnectionLossToCaller; }
TConnectionLossToCaller::~TConnectionLossToCaller() { --GConnectionLossToCaller; }
bool TConnectionLossToCaller::Active() { return GConnectionLossToCaller > 0; }

void ShowPaymentError(QWidget *AOwner, TbuDBConnection *ADB, const std::exception &E)
{
    TbuDBConnection *db = ADB ? ADB : CurrentDBConnection();
    // Both conditions are needed. Under such a caller an ordinary refusal, with the connection
    // still up, gets its box here, and so does an error when there is no connection object to ask.
    if (TConnectionLossToCaller::Active() && db && !db->Connected())
        return;
    ErrorDlg(AOwner, PaymentErrorText(E), {bvx_mbOK});
}

// ================================================================ the entry frame

TframeRegPayment::TframeRegPayment(const QString &AHostName, QWidget *Parent) : QWidget(Parent), FHostName(AHostName)
{
    setObjectName(QStringLiteral("frameRegPayment"));
    auto *f = new QFormLayout(this);
    f->setContentsMargins(0, 0, 0, 0);
    auto *dateRow = new QWidget(this);
    auto *h = new QHBoxLayout(dateRow);
    h->setContentsMargins(0, 0, 0, 0);
    edPaymentDate = new QDateEdit(dateRow);
    edPaymentDate->setObjectName(QStringLiteral("edPaymentDate"));
    edPaymentDate->setCalendarPopup(true);
    edPaymentDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    chkSaveDate = new QCheckBox(QStringLiteral("запомнить"), dateRow);
    chkSaveDate->setObjectName(QStringLiteral("chkSaveDate"));
    chkSaveDate->setToolTip(QStringLiteral("Использовать указанную дату при вводе следующего платежа. Иначе "
                                           "используется рабочая дата"));
    h->addWidget(edPaymentDate, 1);
    h->addWidget(chkSaveDate);
    f->addRow(QStringLiteral("Дата платежа:"), dateRow);
    cmbPaymentType = new QComboBox(this);
    cmbPaymentType->setObjectName(QStringLiteral("cmbPaymentType"));
    f->addRow(QStringLiteral("Тип платежа:"), cmbPaymentType);
    edPaymentName = new QLineEdit(this);
    edPaymentName->setObjectName(QStringLiteral("edPaymentName"));
    lblPaymentName = new QLabel(QStringLiteral("Основание:"), this);
    f->addRow(lblPaymentName, edPaymentName);
    cmbPaymentCode = new QComboBox(this);
    cmbPaymentCode->setObjectName(QStringLiteral("cmbPaymentCode"));
    f->addRow(QStringLiteral("Платежная система:"), cmbPaymentCode);
    // The basis uses textEdited, which does not fire for setText, so SetPaymentName raises no
    // Changed. The date and type signals also fire when code sets the values, so Init can emit
    // Changed while it fills the frame.
    connect(edPaymentName, &QLineEdit::textEdited, this, &TframeRegPayment::Changed);
    connect(edPaymentDate, &QDateEdit::dateChanged, this, &TframeRegPayment::Changed);
    connect(cmbPaymentType, &QComboBox::currentIndexChanged, this, &TframeRegPayment::Changed);
}

// Rebuilds both lists, then restores what Done stored for this host. The types have to be loaded
// before the remembered one is looked up, since the lookup goes by the code kept as item data, not
// by the visible name.
void TframeRegPayment::Init(TbuDBConnection *ADB)
{
    cmbPaymentType->clear();
    for (const auto &t : TPaymentRoutines::PaymentTypes(ADB))
        cmbPaymentType->addItem(t.second, t.first);
    cmbPaymentCode->clear();
    // The blank first entry carries an empty code, so a payment can be entered without a payment
    // system.
    cmbPaymentCode->addItem(QString(), QString());
    for (const auto &c : TPaymentRoutines::PaymentCodes(ADB, true))
        cmbPaymentCode->addItem(c.second, c.first);

    const TRemembered &r = Remembered().value(FHostName);
    const QDate today = Today();
    chkSaveDate->setChecked(r.SaveDate);
    // The remembered date is used only if the box was ticked, the date is valid and the work date
    // has not moved since. If a date was stored while the work date was the 5th, a dialog opened
    // on the 6th proposes the 6th, though the box is still ticked.
    edPaymentDate->setDate(r.SaveDate && r.Date.isValid() && r.OnWorkDate == today ? r.Date : today);
    const QString type = r.Type.isEmpty() ? QStringLiteral("1") : r.Type;
    const int i = cmbPaymentType->findData(type);
    // A type that is no longer in the list falls back to the first entry; an empty list leaves
    // nothing selected and PaymentType returns an empty string.
    cmbPaymentType->setCurrentIndex(i >= 0 ? i : (cmbPaymentType->count() > 0 ? 0 : -1));
}

void TframeRegPayment::Done()
{
    TRemembered &r = Remembered()[FHostName];
    r.SaveDate = chkSaveDate->isChecked();
    // With the box unticked the older date stays in the entry, but Init ignores it because
    // SaveDate is false.
    if (r.SaveDate) {
        r.Date = edPaymentDate->date();
        r.OnWorkDate = Today();
    }
    r.Type = PaymentType();
    r.Code = PaymentCode();
}

void TframeRegPayment::SetPaymentNameIsRequired(bool AValue)
{
    // Only stores the rule and puts the asterisk on the label. The check itself is made by the
    // host, in TfrmRegPayment::Save, through PaymentNameIsRequired.
    FNameRequired = AValue;
    lblPaymentName->setText(AValue ? QStringLiteral("Основание*:") : QStringLiteral("Основание:"));
}

QDate TframeRegPayment::PaymentDate() const { return edPaymentDate->date(); }
QString TframeRegPayment::PaymentType() const { return cmbPaymentType->currentData().toString(); }
QString TframeRegPayment::PaymentName() const { return edPaymentName->text().trimmed(); }
QString TframeRegPayment::PaymentCode() const { return cmbPaymentCode->currentData().toString(); }
void TframeRegPayment::SetPaymentName(const QString &AName) { edPaymentName->setText(AName); }

// ================================================================ the dialog

TfrmRegPayment::TfrmRegPayment(QWidget *Parent, TbuDBConnection *ADB)
    : QDialog(Parent), FDB(ADB ? ADB : CurrentDBConnection())
{
    setObjectName(QStringLiteral("frmRegPayment"));
    setWindowTitle(QStringLiteral("Ввод платежа по балансовому счёту"));
    setMinimumWidth(356);
    auto *v = new QVBoxLayout(this);
    frameRegPayment = new TframeRegPayment(QStringLiteral("frmRegPayment"), this);
    v->addWidget(frameRegPayment);

    auto *pnlMain = new QWidget(this);
    auto *g = new QGridLayout(pnlMain);
    g->setContentsMargins(0, 6, 0, 0);
    rbFull = new QRadioButton(QStringLiteral("Погасить долг"), pnlMain);
    rbFull->setObjectName(QStringLiteral("rbFull"));
    rbCustom = new QRadioButton(QStringLiteral("Свободный платёж (сумма с НДС):"), pnlMain);
    rbCustom->setObjectName(QStringLiteral("rbCustom"));
    edSumm = new QLineEdit(pnlMain);
    edSumm->setObjectName(QStringLiteral("edSumm"));
    edSumm->setAlignment(Qt::AlignRight);
    lblCurrV = new QLabel(pnlMain);
    lblCurrV->setObjectName(QStringLiteral("lblCurrV"));
    QFont bold = lblCurrV->font();
    bold.setBold(true);
    lblCurrV->setFont(bold);
    g->addWidget(rbFull, 0, 0, 1, 3);
    g->addWidget(rbCustom, 1, 0);
    g->addWidget(edSumm, 1, 1);
    g->addWidget(lblCurrV, 1, 2);
    v->addWidget(pnlMain);

    pnlAutoLink = new QWidget(this);
    auto *al = new QHBoxLayout(pnlAutoLink);
    al->setContentsMargins(0, 0, 0, 0);
    chkAutoLink = new QCheckBox(QStringLiteral("Автоматически связать со счётом"), pnlAutoLink);
    chkAutoLink->setObjectName(QStringLiteral("chkAutoLink"));
    al->addWidget(chkAutoLink);
    v->addWidget(pnlAutoLink);

    chbIsAdvance = new QCheckBox(QStringLiteral("Авансовый"), this);
    chbIsAdvance->setObjectName(QStringLiteral("chbIsAdvance"));
    chbIsAdvance->setToolTip(QStringLiteral("Является ли платеж авансовым"));
    v->addWidget(chbIsAdvance);
    auto *tn = new QFormLayout;
    edTransactionNo = new QLineEdit(this);
    edTransactionNo->setObjectName(QStringLiteral("edTransactionNo"));
    edTransactionNo->setToolTip(QStringLiteral("Номер транзакции платежа, может совпадать с номером транзакции "
                                               "обещанного платежа для автоматического погашения"));
    tn->addRow(QStringLiteral("Номер транзакции:"), edTransactionNo);
    v->addLayout(tn);

    pnlPrintDoc = new QWidget(this);
    pnlPrintDoc->setObjectName(QStringLiteral("pnlPrintDoc"));
    auto *pd = new QHBoxLayout(pnlPrintDoc);
    pd->setContentsMargins(0, 0, 0, 0);
    pd->addWidget(new QLabel(QStringLiteral("Печать квитанции:"), pnlPrintDoc));
    cmbReports = new QComboBox(pnlPrintDoc);
    cmbReports->setObjectName(QStringLiteral("cmbReports"));
    pd->addWidget(cmbReports, 1);
    btnIsPreview = new QToolButton(pnlPrintDoc);
    btnIsPreview->setObjectName(QStringLiteral("btnIsPreview"));
    btnIsPreview->setCheckable(true);
    btnIsPreview->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    btnIsPreview->setToolTip(QStringLiteral("Выводить квитанцию на просмотр (кнопка нажата) или сразу на печать (кнопка отпущена)"));
    pd->addWidget(btnIsPreview);
    v->addWidget(pnlPrintDoc);
    pnlECR = new QWidget(this);
    pnlECR->setObjectName(QStringLiteral("pnlECR"));
    auto *ecr = new QHBoxLayout(pnlECR);
    ecr->setContentsMargins(0, 0, 0, 0);
    ecr->addWidget(new QLabel(QStringLiteral("Регистрация в ККМ:"), pnlECR));
    cmbECRReports = new QComboBox(pnlECR);
    cmbECRReports->setObjectName(QStringLiteral("cmbECRReports"));
    ecr->addWidget(cmbECRReports, 1);
    v->addWidget(pnlECR);

    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(bb);

    connect(rbFull, &QRadioButton::toggled, this, [this] { UpdateSumState(); });
    connect(rbCustom, &QRadioButton::toggled, this, [this] { UpdateSumState(); });
    // Uses clicked, not toggled, so that only the user's own choice puts the full debt back into
    // the field. Preload checks the buttons from code and may have placed a period's debt there,
    // which a toggled handler could overwrite.
    connect(rbFull, &QRadioButton::clicked, this, [this] {
        if (!FFullSum.isEmpty())
            edSumm->setText(FFullSum);
    });
    connect(edSumm, &QLineEdit::textChanged, this, [this] {
        // Green for a sum that can be paid, red for a negative one.
        const bool neg = IsNegative(ExactDecimalText(edSumm->text()).value_or(QString()));
        const QString css = neg ? QStringLiteral("color: #c00000;") : QStringLiteral("color: #007000;");
        edSumm->setStyleSheet(css);
        lblCurrV->setStyleSheet(css);
    });
    // Both calls need the widgets and connections made above. FillReports also decides which of
    // the two print panels are shown.
    frameRegPayment->Init(FDB);
    FillReports();
}

TfrmRegPayment::~TfrmRegPayment()
{
    // Runs however the dialog ended, so the date and type are remembered after a cancel too. The
    // frame is a child widget and is destroyed only after this body, so it can still be read here.
    frameRegPayment->Done();
}

// Call it after construction and before the dialog is shown: it sets the account that Save books
// to, along with the proposed sum and the panels that depend on the account's category.
void TfrmRegPayment::Preload(const TAccount &AAccount)
{
    FAccount = AAccount;
    frameRegPayment->SetPaymentNameIsRequired(AAccount.Category == u"D");
    if (TPaymentRoutines::GlobalFlag(FDB, QStringLiteral("auto_init_payment_doc_name"), true))
        frameRegPayment->SetPaymentName(AAccount.Name);
    lblCurrV->setText(AAccount.Currency);
    // A debt proposes itself; a reporting period's debt wins over the current one.
    FFullSum.clear();
    if (IsNegative(AAccount.Balance)) {
        FFullSum = Negated(AAccount.Balance);
        edSumm->setText(FFullSum);
        rbFull->setEnabled(true);
        rbFull->setChecked(true);
        rbFull->setFocus();
    } else {
        edSumm->clear();
        rbFull->setEnabled(false);
        rbCustom->setChecked(true);
        edSumm->setFocus();
    }
    // Comes after the current balance so that it can replace the sum. With a balance of -150.00
    // and a period end of -100.00 the field shows 100.00 as a free payment, while "Погасить долг"
    // stays enabled and puts 150.00 back when clicked.
    if (!AAccount.BalanceEnd.isEmpty() && IsNegative(AAccount.BalanceEnd)) {
        edSumm->setText(Negated(AAccount.BalanceEnd));
        rbCustom->setChecked(true);
        edSumm->setFocus();
    }
    pnlAutoLink->setVisible(AAccount.Category == u"D"
                            || (AAccount.Category == u"S" && TPaymentRoutines::GlobalFlag(FDB, QStringLiteral("left_rest_sum_4_s"), false)));
    // Called explicitly because a radio button that already had the wanted state emits no toggled,
    // and the field would then keep its earlier enabled state.
    UpdateSumState();
    adjustSize();
}

void TfrmRegPayment::FillReports()
{
    cmbReports->clear();
    cmbECRReports->clear();
    QList<TReportLink> links, ecrLinks;
    if (TDR *dr = TDR::Instance()) {
        try {
            links = dr->LinkedReports(kReceiptCode);
            // Fiscal templates are looked up only with the right to create in the "ecr" context.
            // They come second, so if this lookup throws, the receipt templates already read are
            // still offered.
            if (TbvxPermissions::Allow(kReceiptCode, avNew, kEcrContext, false))
                ecrLinks = dr->LinkedReports(kReceiptCode + u':' + kEcrContext);
        } catch (const std::exception &) {
            // Without the catalogue the dialog still takes payments; it only prints nothing.
        }
    }
    // The fiscal panel is filled before the receipt part because that part returns early when it
    // has no templates; the two panels are independent of each other.
    pnlECR->setVisible(!ecrLinks.isEmpty());
    if (!ecrLinks.isEmpty()) {
        cmbECRReports->addItem(QStringLiteral("(не регистрировать)"), qint64(0));
        for (const TReportLink &l : ecrLinks)
            cmbECRReports->addItem(l.ReportName, l.ReportID);
        TGlobalConfig *config = GlobalConfig();
        const qint64 last = config ? config->ReadString(kSection, QStringLiteral("last_ecr_report_id"), QStringLiteral("0")).toLongLong() : 0;
        const int i = cmbECRReports->findData(last);
        // A template that was remembered but is no longer linked falls back to the first entry,
        // which does nothing, rather than to some other template.
        cmbECRReports->setCurrentIndex(i >= 0 ? i : 0);
    }
    pnlPrintDoc->setVisible(!links.isEmpty());
    if (links.isEmpty())
        return;
    cmbReports->addItem(QStringLiteral("(не печатать)"), qint64(0));
    for (const TReportLink &l : links)
        cmbReports->addItem(l.ReportName, l.ReportID);
    TGlobalConfig *config = GlobalConfig();
    const qint64 last = config ? config->ReadString(kSection, QStringLiteral("last_report_id"), QStringLiteral("0")).toLongLong() : 0;
    const int i = cmbReports->findData(last);
    cmbReports->setCurrentIndex(i >= 0 ? i : 0);
    btnIsPreview->setChecked(config && config->ReadBoolean(kSection, QStringLiteral("btnIsPreview"), false));
}

void TfrmRegPayment::PrintReceipt()
{
    // isHidden looks at the panel's own flag, set by FillReports when there are no templates, and
    // does not depend on whether the dialog is on screen.
    if (pnlPrintDoc->isHidden() || cmbReports->currentIndex() < 0)
        return;
    const qint64 reportId = cmbReports->currentData().toLongLong();
    const bool preview = btnIsPreview->isChecked();
    // The choice is stored before the id is tested, so "(не печатать)", whose id is 0, is
    // remembered for the next dialog as well.
    if (TGlobalConfig *config = GlobalConfig()) {
        config->WriteString(kSection, QStringLiteral("last_report_id"), QString::number(reportId));
        config->WriteBoolean(kSection, QStringLiteral("btnIsPreview"), preview);
    }
    TDR *dr = TDR::Instance();
    if (reportId <= 0 || !dr || FPaymentDocId <= 0)
        return;
    try {
        const QVariantMap record = ReceiptRecord();
        if (preview)
            dr->ShowContextReport(this, reportId, record, kReceiptCode, QString());
        else
            dr->PrintReport(this, reportId, record, kReceiptCode);
    } catch (const std::exception &) {
        // The payment is committed: what the receipt's run could not do does not undo it.
    }
}

QVariantMap TfrmRegPayment::ReceiptRecord() const
{
    // The template reads the document it is given; the words come from the currency's names.
    QVariantMap record{{QStringLiteral("payment_doc_id"), FPaymentDocId}, {QStringLiteral("sum_in_words"), QString()}};
    QString sum, currency;
    // The total is read back from the booked document, not taken from the entry field. This call
    // is outside the try below, so a database error leaves the method; PrintReceipt and
    // RegisterFiscal both call it inside their own try.
    if (TPaymentRoutines::PaymentTotal(FDB, FPaymentDocId, sum, currency)) {
        try {
            // The sum is scaled as a decimal and only then made an integer, so no binary floating
            // point is involved on the way to Currency's raw units.
            const qint64 raw = (TrDecimal::Parse(sum) * TrDecimal(Currency::Scale)).ToInt64();
            QString words = FormatMoney(Currency::FromRaw(raw), currency, nrFull, nrNumFull);
            if (!words.isEmpty())
                words[0] = words[0].toUpper();
            record[QStringLiteral("sum_in_words")] = words.trimmed();
        } catch (const std::exception &) {
            // A receipt without the words is still a receipt.
        }
    }
    return record;
}

void TfrmRegPayment::RegisterFiscal()
{
    if (pnlECR->isHidden() || cmbECRReports->currentIndex() < 0)
        return;
    const qint64 reportId = cmbECRReports->currentData().toLongLong();
    // Stored before the id is tested, so the choice not to register is remembered too.
    if (TGlobalConfig *config = GlobalConfig())
        config->WriteString(kSection, QStringLiteral("last_ecr_report_id"), QString::number(reportId));
    TDR *dr = TDR::Instance();
    if (reportId <= 0 || !dr || FPaymentDocId <= 0)
        return;
    QString error;
    {
        // The engine's own message goes into the one box below.
        struct TKeepShowError
        {
            TDR *Dr;
            std::function<void(const QString &)> Old;
            ~TKeepShowError() { Dr->ShowError = Old; }
        } keep{dr, dr->ShowError};
        dr->ShowError = [](const QString &) {};
        try {
            // Always shown: the cashier sees what went to the register.
            dr->ShowContextReport(this, reportId, ReceiptRecord(), kReceiptCode, kEcrContext);
            // A run can fail or be interrupted without throwing, so the result has to be asked
            // for. An interrupted run is reported and marked just like a failed one.
            if (dr->LastRunResult() == TDR::TRunResult::Failed)
                error = dr->LastRunError();
            else if (dr->LastRunResult() == TDR::TRunResult::Stopped)
                error = QStringLiteral("регистрация прервана");
        } catch (const std::exception &E) {
            error = ErrorText(E);
        }
    }
    if (error.isEmpty())
        return;
    // The payment is committed either way: it is marked as not fiscalised, so that the list of
    // fiscal documents shows it and its registration can be repeated.
    QString text = QStringLiteral("Платёж не зарегистрирован в ККМ: %1").arg(error);
    // Marking is a database call that can fail by itself. It has its own try so that the cashier
    // learns both facts in one box: the registration failed, and whether the mark was made.
    try {
        TPaymentRoutines::MarkNotFiscalised(FDB, FPaymentDocId, error);
        text += QStringLiteral("\nПлатёж отмечен как не фискализированный.");
    } catch (const std::exception &E) {
        text += QStringLiteral("\nОтметить платёж как не фискализированный не удалось: %1").arg(ErrorText(E));
    }
    ErrorDlg(this, text, {bvx_mbOK});
}

void TfrmRegPayment::UpdateSumState()
{
    // The field is open for typing only for a free payment. While "Погасить долг" is chosen it
    // still shows the sum, and Save reads it from there in both cases.
    edSumm->setEnabled(rbCustom->isChecked());
    lblCurrV->setEnabled(rbCustom->isChecked());
}

// Runs the checks that need no database first, then asks about a duplicate, then books. Each
// refusal shows its own message and returns false, which makes done keep the dialog open with the
// entered values.
bool TfrmRegPayment::Save()
{
    const QString sum = TypedSum(edSumm->text());
    // Must precede the sign test: TypedSum gives an empty string for text that is no number and
    // for zero, so "0" is answered with kNoSum and "-5" with kNotPositive.
    if (sum.isEmpty()) {
        ErrorDlg(this, kNoSum, {bvx_mbOK});
        return false;
    }
    if (IsNegative(sum)) {
        ErrorDlg(this, kNotPositive, {bvx_mbOK});
        return false;
    }
    if (frameRegPayment->PaymentNameIsRequired() && frameRegPayment->PaymentName().isEmpty()) {
        ErrorDlg(this, QStringLiteral("Укажите основание платежа"), {bvx_mbOK});
        return false;
    }
    TbuDBConnection *db = FDB;
    try {
        const QDate day = frameRegPayment->PaymentDate();
        // Asked before anything is booked, so declining leaves no trace in the database. The count
        // is for the same account, day and sum; the user may confirm, since two equal payments on
        // one day can be genuine.
        if (TPaymentRoutines::SamePaymentsCount(db, FAccount.AccountId, day, sum) > 0
            && WarningDlg(this, kDuplicate, {bvx_mbOK, bvx_mbCancel}) != mrOk)
            return false;
        TPaymentRoutines::TPayment p;
        p.AccountId = FAccount.AccountId;
        // The day chosen, at the time of booking when it is today.
        p.PaymentDt = day == QDate::currentDate() ? QDateTime::currentDateTime() : day.startOfDay();
        // Drops the milliseconds of the current time, so the payment moment is whole seconds. For
        // another day the time is already the start of that day.
        p.PaymentDt.setTime(QTime(p.PaymentDt.time().hour(), p.PaymentDt.time().minute(), p.PaymentDt.time().second()));
        p.Sum = sum;
        p.Currency = FAccount.Currency;
        p.PaymentType = frameRegPayment->PaymentType();
        p.Name = frameRegPayment->PaymentName();
        p.PaymentCode = frameRegPayment->PaymentCode();
        // isVisible is true only while the dialog itself is on screen, so a tick in a panel hidden
        // for this account's category does not count, and neither does one when Save is called on
        // a dialog that is not shown.
        p.AutoLink = pnlAutoLink->isVisible() && chkAutoLink->isChecked();
        p.Advance = chbIsAdvance->isChecked();
        p.TransactionNo = edTransactionNo->text().trimmed();
        // Set only when the booking returns. Until then the id stays 0, and the receipt and fiscal
        // steps refuse to run on it.
        FPaymentDocId = TPaymentRoutines::RegPayment(db, p);
    } catch (const std::exception &E) {
        ErrorDlg(this, ErrorText(E), {bvx_mbOK});
        return false;
    }
    return true;
}

// OK and Cancel both end here. On acceptance the payment is booked first, and only then do the
// receipt and the register run on its document id, with the dialog still open as the owner of
// their windows. Returning without the base call keeps the dialog open after a refusal; a cancel
// skips all three steps.
void TfrmRegPayment::done(int R)
{
    if (R == QDialog::Accepted) {
        if (!Save())
            return;
        PrintReceipt();
        RegisterFiscal();
    }
    QDialog::done(R);
}

// Modal: it returns after the dialog closes. Accepted is reached only through a successful Save,
// so a failed receipt or fiscal registration still gives true.
bool ShowRegPayment(QWidget *AOwner, const TfrmRegPayment::TAccount &AAccount, TbuDBConnection *ADB)
{
    TfrmRegPayment f(AOwner, ADB);
    f.Preload(AAccount);
    return f.exec() == QDialog::Accepted;
}

// ================================================================ the client's balance

TframeClientBalance::TframeClientBalance(QWidget *Parent, TbuDBConnection *ADB) : QWidget(Parent), FDB(ADB)
{
    setObjectName(QStringLiteral("frameClientBalance"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *h = new QHBoxLayout;
    auto *cap = new QLabel(QStringLiteral("Баланс за"), this);
    QFont bold = cap->font();
    bold.setBold(true);
    cap->setFont(bold);
    h->addWidget(cap);
    h->addWidget(new QLabel(QStringLiteral("с"), this));
    edDtFrom = new QDateEdit(this);
    edDtFrom->setObjectName(QStringLiteral("edDtFrom"));
    h->addWidget(edDtFrom);
    h->addWidget(new QLabel(QStringLiteral("по"), this));
    edDtTo = new QDateEdit(this);
    edDtTo->setObjectName(QStringLiteral("edDtTo"));
    h->addWidget(edDtTo);
    h->addStretch(1);
    for (QDateEdit *e : {edDtFrom, edDtTo}) {
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    v->addLayout(h);
    grid = new QTableWidget(0, 4, this);
    grid->setObjectName(QStringLiteral("grid"));
    // The two blank labels still create header items; Refresh writes the period's dates into them
    // and would find null pointers if this came after SetPeriod.
    grid->setHorizontalHeaderLabels({QStringLiteral("Валюта"), QStringLiteral("Текущий"), QString(), QString()});
    grid->horizontalHeaderItem(1)->setToolTip(QStringLiteral("Текущий баланс"));
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With sorting on, the table could move a row while its cells are being set, and the rest of
    // the cells would land in another row.
    grid->setSortingEnabled(false);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    v->addWidget(grid, 1);
    // The current month.
    const QDate today = Today();
    // The last day is found as the first of the next month minus one day, which handles months of
    // any length and the turn of the year: for December it goes to 1 January and back to the 31st.
    SetPeriod(QDate(today.year(), today.month(), 1), QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1));
    connect(edDtFrom, &QDateEdit::dateChanged, this, [this] { Refresh(); });
    connect(edDtTo, &QDateEdit::dateChanged, this, [this] { Refresh(); });
}

void TframeClientBalance::SetClientID(qint64 AClientId)
{
    // A repeated id causes no query. To reload the same client, for example after a payment, call
    // Refresh.
    if (AClientId == FClientId)
        return;
    FClientId = AClientId;
    Refresh();
}

void TframeClientBalance::SetPeriod(const QDate &AFrom, const QDate &ATo)
{
    // Without the blockers each setDate would trigger its own Refresh, the first with the new
    // start and the old end. Blocked, the pair changes together and is loaded once by the call
    // below.
    const QSignalBlocker b1(edDtFrom), b2(edDtTo);
    edDtFrom->setDate(AFrom);
    edDtTo->setDate(ATo);
    Refresh();
}

void TframeClientBalance::Refresh()
{
    const QDate from = edDtFrom->date(), to = edDtTo->date();
    grid->horizontalHeaderItem(2)->setText(from.toString(QStringLiteral("dd.MM.yyyy")));
    grid->horizontalHeaderItem(2)->setToolTip(QStringLiteral("Баланс на начало периода"));
    grid->horizontalHeaderItem(3)->setText(to.toString(QStringLiteral("dd.MM.yyyy")));
    grid->horizontalHeaderItem(3)->setToolTip(QStringLiteral("Баланс на конец периода"));
    // Cleared before the query, so if loading throws, balances of the earlier client or period do
    // not remain under the new headings.
    grid->setRowCount(0);
    if (FClientId <= 0)
        return;
    // Without a connection of its own the frame reads through the session's current one, which
    // a reconnection replaces.
    const auto rows = TPaymentRoutines::ClientBalances(FDB ? FDB : CurrentDBConnection(), FClientId, from, to);
    grid->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const auto &r = rows[i];
        // The three balances take the colour of the current one.
        const bool neg = IsNegative(r.Current);
        // A zero or empty current balance is neither negative nor positive, and its row keeps the
        // default text colour.
        const bool pos = !neg && TypedSum(r.Current).size() > 0;
        const QStringList cells{r.Currency, r.Current, r.Begin, r.End};
        for (int c = 0; c < 4; ++c) {
            // The currency column is shown as text; the three balances go through the money
            // format. The table takes ownership of each item in setItem.
            auto *it = new QTableWidgetItem(c == 0 ? cells[c] : FormatMoneyText(cells[c]));
            if (c > 0) {
                it->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                if (neg || pos)
                    it->setForeground(neg ? QColor(0xc0, 0, 0) : QColor(0, 0x70, 0));
            }
            grid->setItem(i, c, it);
        }
    }
}
