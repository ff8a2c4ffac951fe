// Printing and mailing claims (see the header).
#include "payments/claim_send.h"

#include "reports/data/report_store.h"
#include "reports/report_module.h"

#include "report/report_render.h"

#include "base/db_connection.h"
#include "payments/reg_payment.h"
#include "ui/message_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QProgressDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Client names, type names and exception texts reach the result page through here, so a "<" in one
// of them shows as a character instead of being read as markup.
QString Esc(const QString &A) { return A.toHtmlEscaped(); }

// Linear search by id. The pointer refers into the caller's list, so it holds only while that list
// lives and is not changed. Null means the id is not in the list, and callers test for it before
// reading a field.
const TClaimTypeRow *FindType(const QList<TClaimTypeRow> &ATypes, qint64 AId)
{
    for (const TClaimTypeRow &t : ATypes)
        if (t.Id == AId)
            return &t;
    return nullptr;
}

} // namespace

TfrmSendClaimParams::TfrmSendClaimParams(QWidget *Parent) : QDialog(Parent)
{
    setObjectName(QStringLiteral("frmSendClaimParams"));
    setWindowTitle(QStringLiteral("Параметры рассылки претензий"));
    auto *v = new QVBoxLayout(this);
    const QString hint = QStringLiteral("Не указывайте, чтобы подхватилось из настроек клиента претензии\\уведомления");
    auto *lblEmail = new QLabel(QStringLiteral("Email отправки"), this);
    lblEmail->setObjectName(QStringLiteral("lblEmail"));
    lblEmail->setToolTip(hint);
    v->addWidget(lblEmail);
    edEmail = new QLineEdit(this);
    edEmail->setObjectName(QStringLiteral("edEmail"));
    edEmail->setToolTip(hint);
    lblEmail->setBuddy(edEmail);
    v->addWidget(edEmail);
    // The address is not offered again: a run to a typed address is a test and marks nothing sent.
    lblInfo = new QLabel(QStringLiteral("Не указывайте или отмените, чтобы подхватилось из настроек клиента уведомления. "
                                        "Если адрес указан, письма уйдут только на него и не будут считаться отосланными "
                                        "клиентам"),
                         this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setWordWrap(true);
    lblInfo->setStyleSheet(QStringLiteral("color: green"));
    v->addWidget(lblInfo);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(bb, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bb, &QDialogButtonBox::rejected, this, &QDialog::reject);
    v->addWidget(bb);
    // The warning blinks once a second while the dialog is open.
    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    // The flag lives inside the lambda and starts true to match the green set above, so the first
    // tick hides the text and the second brings it back. Painting the text in the window colour
    // keeps the label's place in the layout, which hiding the widget would give up.
    connect(Timer1, &QTimer::timeout, this, [this, on = true]() mutable {
        on = !on;
        lblInfo->setStyleSheet(on ? QStringLiteral("color: green") : QStringLiteral("color: palette(window)"));
    });
    Timer1->start();
    edEmail->setFocus();
    resize(420, sizeHint().height());
}

// Trimmed, so an address of spaces only counts as none and the clients' own addresses are used.
QString TfrmSendClaimParams::Email() const { return edEmail->text().trimmed(); }

// The claim's own form wins over its type's. With 7 in the claim and 12 in the type the result is
// 7; with 0 in the claim it is 12. An unknown type without a form in the claim gives 0, which
// callers treat as no form.
qint64 ClaimReportId(const TClaim &AClaim, const QList<TClaimTypeRow> &ATypes)
{
    if (AClaim.ReportId > 0)
        return AClaim.ReportId;
    const TClaimTypeRow *t = FindType(ATypes, AClaim.ClaimTypeId);
    return t ? t->ReportId : 0;
}

// Reports the first problem only, in the order of the tests. Any result except NoType guarantees
// that the type is in the list, and QueueClaimMail relies on this when it uses the found row
// without a null test. A type with no form still passes the second test when the claim names its
// own.
TClaimTypeProblem ClaimTypeProblem(const TClaim &AClaim, const QList<TClaimTypeRow> &ATypes)
{
    const TClaimTypeRow *t = FindType(ATypes, AClaim.ClaimTypeId);
    if (!t)
        return TClaimTypeProblem::NoType;
    if (ClaimReportId(AClaim, ATypes) <= 0)
        return TClaimTypeProblem::NoReport;
    if (t->MailHeader.isEmpty() || t->MailText.isEmpty() || t->ReplyEmail.isEmpty())
        return TClaimTypeProblem::NoMailData;
    return TClaimTypeProblem::None;
}

// An empty result means failure, with the reason in AError. Standard exceptions from loading,
// preparing or exporting end here as text, so a broken form costs one claim its letter and does
// not stop a whole run.
QByteArray ClaimPdf(qint64 AReportId, qint64 AClaimId, QString &AError)
{
    AError.clear();
    TDR *dr = TDR::Instance();
    if (!dr || AReportId <= 0) {
        AError = QStringLiteral("Не найден шаблон печати обращения");
        return {};
    }
    try {
        TrEngine engine(dr->LoadReportForm(AReportId));
        engine.SetQueryRunner(&TReportStore::RunQuery);
        // Ties the form to this claim; it has to be set before Prepare builds the pages.
        engine.SetVariable(QStringLiteral("claim_id"), AClaimId);
        TrPreparedPages pages;
        // A form that prepares without error but has no pages is a failure too, so no blank
        // attachment goes out.
        if (!engine.Prepare(pages) || pages.Count() == 0) {
            AError = QStringLiteral("Отчёт не сформирован");
            return {};
        }
        // A folder of this run only: nobody else reads the form on its way to the database.
        QTemporaryDir dir;
        if (!dir.isValid()) {
            AError = QStringLiteral("Не удалось создать папку для файла");
            return {};
        }
        const QString file = dir.filePath(QStringLiteral("claims.pdf"));
        TrExportOptions o;
        o.SeparateFiles = false;
        ExportPdf(pages, file, o);
        // Declared after the folder object, so it is destroyed first: the file is closed before
        // the folder is removed with its contents.
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) {
            AError = QStringLiteral("Фильтр экспорта не записал файл");
            return {};
        }
        return f.readAll();
    } catch (const std::exception &e) {
        AError = PaymentErrorText(e).trimmed();
        return {};
    }
}

// Works inside a transaction the caller has begun, and neither commits nor rolls back. Refusals
// add a line to ALines and return normally; only a failure of the queueing itself is thrown on
// after its line. The form is generated last, once type, earlier sending and address have let the
// claim through.
void QueueClaimMail(TbuDBConnection *ADB, const TClaim &AClaim, const QList<TClaimTypeRow> &ATypes, const QString &AOverride,
                    QList<TClaimSendLine> &ALines, bool ATypeChecked)
{
    const TClaimTypeProblem problem = ClaimTypeProblem(AClaim, ATypes);
    if (problem == TClaimTypeProblem::NoType) {
        ALines << TClaimSendLine{3, QStringLiteral("Не найдены данные по отправке по данному типу обращения %1").arg(AClaim.ClaimTypeId)};
        return;
    }
    const TClaimTypeRow *t = FindType(ATypes, AClaim.ClaimTypeId);
    if (problem == TClaimTypeProblem::NoReport) {
        ALines << TClaimSendLine{3, QStringLiteral("Вы не указали отчет для данного типа обращения %1. Заполните его в справочнике 'Типы обращений' ")
                                        .arg(t->Name)};
        return;
    }
    const qint64 report = ClaimReportId(AClaim, ATypes);
    // Unlike the two problems above, this one does not end the work on the claim. ATypeChecked
    // only suppresses the line.
    if (problem == TClaimTypeProblem::NoMailData && !ATypeChecked)
        ALines << TClaimSendLine{3, QStringLiteral("Вы не указали тему, текст или обратный адрес письма для данного типа обращения %1.")
                                        .arg(t->Name)};
    const QString who = u'\'' + (AClaim.ClientCode.isEmpty() ? AClaim.ClientName : AClaim.ClientCode) + u'\'';
    // A claim goes to its client once; a test run to a typed address may repeat.
    if (AOverride.isEmpty())
        if (const QString note = TClaims::SentNote(ADB, AClaim.ClaimId); !note.isEmpty()) {
            ALines << TClaimSendLine{2, QStringLiteral("%1 (клиент %2): повторно не отсылается").arg(note, who)};
            return;
        }
    // A typed address replaces the client's for every claim of the run, and the client's is then
    // not looked up.
    const QString address = AOverride.isEmpty() ? TClaims::ClientEmail(ADB, AClaim.ClientId) : AOverride;
    if (address.isEmpty()) {
        ALines << TClaimSendLine{1, QStringLiteral("Для клиента %1 не задан e-mail").arg(who)};
        return;
    }
    QString error;
    const QByteArray pdf = ClaimPdf(report, AClaim.ClaimId, error);
    if (pdf.isEmpty()) {
        // Without its form the claim is not mailed at all.
        ALines << TClaimSendLine{5, QStringLiteral("Ошибка при генерации: %1").arg(error)};
        return;
    }
    try {
        // The flag is true for a typed address and marks the letter as a test.
        TClaims::QueueMail(ADB, AClaim.ClaimId, address, !AOverride.isEmpty(), QStringLiteral("claims.pdf"), pdf);
    } catch (const std::exception &e) {
        ALines << TClaimSendLine{4, QStringLiteral("Ошибка отправки на e-mail %1 клиенту %2 письма \"%3\": %4")
                                        .arg(address, who, t->MailHeader, PaymentErrorText(e).trimmed())};
        // Passed on so that the caller rolls back. In SendClaims such a claim therefore gets two
        // lines, this one of kind 4 and the general one of kind 3.
        throw;
    }
    // All values go in one arg call, so a "%1" inside a letter's subject or a name is not taken
    // for a placeholder.
    ALines << TClaimSendLine{0, QStringLiteral("Письмо \"%1\" клиенту %2 на e-mail %3 передано в очередь отправки%4")
                                    .arg(t->MailHeader, who, address,
                                         AOverride.isEmpty() ? QString() : QStringLiteral(" (проверочный адрес)"))};
}

// False only when the first question is declined. A run that was cancelled midway or had failed
// claims still returns true; the result page tells them apart.
bool SendClaims(QWidget *AOwner, TbuDBConnection *ADB, const QList<qint64> &AClaimIds)
{
    if (WarningDlg(AOwner, QStringLiteral("Все выделенные обращения будут отосланы. \nПродолжить?"), {bvx_mbOK, bvx_mbCancel})
        != mrOk)
        return false;
    // The address is asked each run and never offered again.
    QString override;
    {
        TfrmSendClaimParams p(AOwner);
        // Cancel here does not stop the run: the address stays empty and the letters go to the
        // clients, as the dialog's text says.
        if (p.exec() == QDialog::Accepted)
            override = p.Email();
    }
    const QList<TClaimTypeRow> types = TClaims::ClaimTypes(ADB);
    QList<TClaimSendLine> lines;
    // Cancel stops before the next claim: the claims handed over stay so.
    QProgressDialog progress(QStringLiteral("Отсылка обращений (претензий)"), QStringLiteral("Отмена"), 0, int(AClaimIds.size()),
                             AOwner);
    progress.setObjectName(QStringLiteral("frmProgress"));
    progress.setWindowTitle(QStringLiteral("Отсылка обращений (претензий)"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        for (qsizetype i = 0; i < AClaimIds.size(); ++i) {
            // Comes before the cancel test because setValue on a modal progress dialog processes
            // events, which lets a click on Cancel register. For three claims the values are 0, 1
            // and 2, and the 3 after the loop completes the bar.
            progress.setValue(int(i));
            if (progress.wasCanceled())
                break;
            const qint64 id = AClaimIds[i];
            TClaim c;
            // A claim that cannot be loaded is passed over without a line, before any transaction
            // is begun.
            if (!TClaims::Load(ADB, id, c))
                continue;
            // Each claim is a piece of work of its own: what was handed over stays so.
            TClaims::BeginWork(ADB);
            try {
                QueueClaimMail(ADB, c, types, override, lines);
                ADB->Commit();
            } catch (const std::exception &e) {
                // The exception may arrive with no transaction open any more, so this is asked
                // before rolling back. The loop then goes on to the next claim.
                if (ADB->InTransaction())
                    ADB->Rollback();
                lines << TClaimSendLine{3, QStringLiteral("Общая ошибка при отсылке: %1").arg(PaymentErrorText(e).trimmed())};
            }
        }
    } catch (...) {
        // Reached when a failure lies outside one claim's own handler, for example in Load or
        // BeginWork. The wait cursor is a stacked override and must be popped on this path too.
        // The lines gathered so far are shown before rethrowing, since the claims they report may
        // already be committed.
        QApplication::restoreOverrideCursor();
        ShowClaimSendPage(AOwner, lines);
        throw;
    }
    progress.setValue(int(AClaimIds.size()));
    QApplication::restoreOverrideCursor();
    ShowClaimSendPage(AOwner, lines);
    return true;
}

QString ClaimSendPage(const QList<TClaimSendLine> &ALines)
{
    QString h = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Результат отсылки</title></head><body><ul>");
    for (const TClaimSendLine &l : ALines) {
        const QString t = Esc(l.Text);
        // The kinds set by QueueClaimMail choose the look: 1 no address, 2 already sent, 3 and 4
        // errors, 5 form not generated. 0, the queued letter, takes the plain default, as would a
        // new kind without a case here.
        switch (l.Kind) {
        case 1: h += QStringLiteral("<li> <i><font color=\"Blue\">%1</font></i>").arg(t); break;
        case 2: h += QStringLiteral("<li> <i><font color=\"Fuchsia\">%1</font></i>").arg(t); break;
        case 3:
        case 4: h += QStringLiteral("<li> <b><font color=\"Red\">%1</font></b>").arg(t); break;
        case 5: h += QStringLiteral("<li> <i>%1</i>").arg(t); break;
        default: h += QStringLiteral("<li> %1").arg(t); break;
        }
    }
    return h + QStringLiteral("</ul></body></html>");
}

void ShowClaimSendPage(QWidget *AOwner, const QList<TClaimSendLine> &ALines)
{
    // No lines, no window: this happens with an empty selection or a cancel before the first
    // claim.
    if (ALines.isEmpty())
        return;
    QDialog d(AOwner);
    d.setObjectName(QStringLiteral("frmClaimSendResult"));
    d.setWindowTitle(QStringLiteral("Результат отсылки"));
    auto *v = new QVBoxLayout(&d);
    auto *b = new QTextBrowser(&d);
    b->setObjectName(QStringLiteral("htmlView"));
    b->setHtml(ClaimSendPage(ALines));
    v->addWidget(b);
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok, &d);
    QObject::connect(bb, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    v->addWidget(bb);
    d.resize(640, 360);
    d.exec();
}
