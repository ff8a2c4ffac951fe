/*
 * Renders the chosen documents and mails them to clients, one mail per recipient group, and
 * supplies the mailing and printing handlers of the documents tab. SendBills resets the counters
 * and runs the inherited processing, which calls back AskParams for the settings and DoProcess for
 * the work. DoProcess groups the documents and sets m_batch before each ProcessBatch; BillPrepared
 * then turns rendered pages into entries of m_files, and SendMail hands these to the database.
 * m_clientErrors links these steps: it must be 0 when a group starts, and a value above 0 stops
 * that group's mail. The printing handler builds one pack and marks as printed the documents whose
 * pages all went out.
 */
#include "billpacks/bills_sender.h"

#include "billpacks/bill_pack_dialogs.h"
#include "billpacks/data/bill_pack_data.h"
#include "billpacks/mail_params_dialogs.h"
#include "bills/data/bill_edit.h"
#include "reports/report_module.h"
#include "reportui/report_preview.h"
#include "bills/bills_frame.h"
#include "shell/html_view.h"

#include "base/db_connection.h"
#include "base/message_sink.h"
#include "ground/exceptions.h"
#include "report/report_render.h"
#include "session/event_log.h"
#include "session/features.h"
#include "session/global_params.h"
#include "session/session.h"

#include <QFile>
#include <QHash>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QCheckBox>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>

namespace {

// AskParams registers this code before the first event is written under it, and WriteEvent uses
// the same constant, so the two can't drift apart.
const QString kEventCode = QStringLiteral("SEND_MAIL");

// Tries the program's own Exception first, since it carries its message as a QString; other
// standard exceptions give bytes, which are read as UTF-8.
QString MessageOf(const std::exception &e)
{
    if (const auto *x = dynamic_cast<const Exception *>(&e))
        return x->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

// Sets defaults that a caller may replace before SendBills. AskMailParams is left empty, which
// makes AskParams open its own dialog; an emptied ShowResult suppresses the result page while the
// log stays readable through ErrorsLog.
TBillsSender::TBillsSender()
{
    FIsExportFlag = true;
    FAskSigners = true;
    Loader = &LoadBillTemplate;
    ShowResult = [](QWidget *Owner, const QString &Html) { ShowHTMLView(Owner, QStringLiteral("Результат отсылки"), Html); };
}

// The names listed here must match the keys that ExpandTemplate fills in. A macro added in one
// place and not the other is either undocumented or stays in the mail as literal text.
QString TBillsSender::MacroHelp(bool AWithDocumentMacros)
{
    QStringList lines{QStringLiteral("%personal% - ФИО сотрудника (краткая форма)"),
                      QStringLiteral("%personal_short_name% - ФИО сотрудника (краткая форма)"),
                      QStringLiteral("%personal_full_name% - ФИО сотрудника (полная форма)"),
                      QStringLiteral("%client% - краткое наименование клиента"),
                      QStringLiteral("%client_code% - краткое наименование клиента"),
                      QStringLiteral("%client_name% - полное наименование клиента"),
                      QStringLiteral("%docs_count% - кол-во документов"),
                      QStringLiteral("%docs_period% - период документов (месяц и год)"),
                      QStringLiteral("%docs_period_from% - начало период (DD.MM.YYYY)"),
                      QStringLiteral("%docs_period_to% - окончание периода (DD.MM.YYYY)")};
    // These three have a value just when the text is expanded over a single document, so AskParams
    // offers them for the file name and not for the subject or body.
    if (AWithDocumentMacros)
        lines << QStringLiteral("%doc_type% - тип документа (при разбиении по файлам)")
              << QStringLiteral("%doc_num% - номер документа (при разбиении по файлам)")
              << QStringLiteral("%doc_date% - дата документа (при разбиении по файлам)");
    return lines.join(u'\n');
}

// One pass over the text (letter case ignored), so that a value holding a macro's name stays as
// it is.
QString TBillsSender::ExpandTemplate(const QString &AText, const QList<TBillRegistries::TMailDoc> &ADocs)
{
    // With no document there is nothing to take values from, so the text comes back with its
    // macros still in it.
    if (ADocs.isEmpty())
        return AText;
    QHash<QString, QString> v;
    // Over several documents the doc_ macros are known but empty: "Act %doc_num%" becomes "Act ",
    // not the number of the first document.
    const bool one = ADocs.size() == 1;
    v.insert(QStringLiteral("doc_type"), one ? ADocs[0].DocType : QString());
    v.insert(QStringLiteral("doc_num"), one ? ADocs[0].Number : QString());
    v.insert(QStringLiteral("doc_date"), one ? ADocs[0].BillDate.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    const TUserInfo *u = CurrentConnection() ? CurrentConnection()->UserInfo() : nullptr;
    v.insert(QStringLiteral("personal"), u ? u->ShortName : QString());
    v.insert(QStringLiteral("personal_short_name"), u ? u->ShortName : QString());
    v.insert(QStringLiteral("personal_full_name"), u ? u->FullName : QString());
    // The client's values come from the first document, so the list must belong to one client.
    // DoProcess ensures this by grouping on ClientId.
    v.insert(QStringLiteral("client"), ADocs[0].ClientCode);
    v.insert(QStringLiteral("client_code"), ADocs[0].ClientCode);
    v.insert(QStringLiteral("client_name"), ADocs[0].ClientName);
    v.insert(QStringLiteral("docs_count"), QString::number(ADocs.size()));
    // The period runs from the earliest valid begin date to the latest valid end date; invalid
    // dates are passed over. If none is valid, the period macros become empty strings.
    QDate from, to;
    for (const TBillRegistries::TMailDoc &d : ADocs) {
        if (d.BeginDate.isValid() && (!from.isValid() || d.BeginDate < from))
            from = d.BeginDate;
        if (d.EndDate.isValid() && (!to.isValid() || d.EndDate > to))
            to = d.EndDate;
    }
    // The standalone form gives the month in the nominative case, which is right when it stands
    // beside a year without a day.
    const QLocale ru(QLocale::Russian);
    const auto month = [&](const QDate &ADate) {
        return ADate.isValid() ? ru.standaloneMonthName(ADate.month()) + u' ' + QString::number(ADate.year()) : QString();
    };
    // Documents from 01.01.2024 to 31.03.2024 give "январь 2024 - март 2024"; from 01.01.2024 to
    // 31.01.2024 gives just "январь 2024". The year is compared too, so January 2023 to January
    // 2024 is still written as a range.
    QString period = month(from);
    if (to.isValid() && from.isValid() && (to.month() != from.month() || to.year() != from.year()))
        period += QStringLiteral(" - ") + month(to);
    v.insert(QStringLiteral("docs_period"), period);
    v.insert(QStringLiteral("docs_period_from"), from.toString(QStringLiteral("dd.MM.yyyy")));
    v.insert(QStringLiteral("docs_period_to"), to.toString(QStringLiteral("dd.MM.yyyy")));
    static const QRegularExpression macro(QStringLiteral("%([A-Za-z_]+)%"));
    QString out;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = macro.globalMatch(AText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString key = m.captured(1).toLower();
        // An unknown name is left in the text: "at" doesn't move, so the next copied slice, or the
        // tail after the loop, includes it unchanged.
        if (!v.contains(key))
            continue;
        // Copies the text between the previous replacement and this one, then the value. Matching
        // runs over AText and not over "out", so inserted values aren't scanned for macros.
        out += AText.mid(at, m.capturedStart() - at) + v.value(key);
        at = m.capturedEnd();
    }
    return out + AText.mid(at);
}

// Builds the page from the log in the order the entries were added. The kind picks the style: blue
// for a missing address, fuchsia for a document not allowed, bold red for a failed client or mail,
// italics for a failed document.
QString TBillsSender::ResultHtml(const QList<QPair<int, QString>> &ALog)
{
    QString html = QStringLiteral("<html><head><title>Результат отсылки</title></head><body><ul>");
    for (const auto &[kind, text] : ALog) {
        // The texts hold client names, document numbers and exception messages, so they are
        // escaped; a "<" in one of them would otherwise be read as markup.
        const QString t = text.toHtmlEscaped();
        switch (kind) {
        case lkNoMail: html += QStringLiteral("<li> <i><font color=\"Blue\">%1</font></i>").arg(t); break;
        case lkNotAllowed: html += QStringLiteral("<li> <i><font color=\"Fuchsia\">%1</font></i>").arg(t); break;
        case lkClientFailed:
        case lkSendFailed: html += QStringLiteral("<li> <b><font color=\"Red\">%1</font></b>").arg(t); break;
        case lkDocFailed: html += QStringLiteral("<li> <i>%1</i>").arg(t); break;
        default: html += QStringLiteral("<li> %1").arg(t);
        }
    }
    return html + QStringLiteral("</ul></body></html>");
}

// Writes to the event log and leaves the result log alone, so the start and summary lines sent
// straight here don't appear on the result page. Does nothing when the event log is off or there
// is no connection.
void TBillsSender::WriteEvent(int AKind, const QString &AText)
{
    if (!FMailParams.UseEventLog || !CurrentConnection())
        return;
    // Relies on the numeric order of TLogKind: 0 is information, 1 and 2 are warnings, 3 and above
    // are errors. A new kind inserted in the middle would shift these levels.
    const TEventLevel level = AKind == lkSent ? elInfo : AKind <= lkNotAllowed ? elWarning : elError;
    WriteEventLogAT(*CurrentConnection(), kEventCode, m_sid + AText, level);
}

// The entry goes into m_log first, so the result page has it even if writing the event throws.
void TBillsSender::AddLog(int AKind, const QString &AText)
{
    m_log << qMakePair(AKind, AText);
    WriteEvent(AKind, AText);
}

// Returns true once the run has started, even if it broke off or some mails failed; the outcome is
// in the log and the counters. An empty list returns false before any question is asked.
bool TBillsSender::SendBills(QWidget *AOwner, const QList<qint64> &ABillIds)
{
    m_log.clear();
    m_mails = m_sentErrors = m_clientErrors = m_mailedDocs = 0;
    if (ABillIds.isEmpty())
        return false;
    // A connection or report template set by the caller beforehand is kept; the defaults only fill
    // the gaps.
    if (!DB)
        DB = CurrentDBConnection();
    if (DefaultReportId == 0)
        DefaultReportId = TBillRegistries::DocumentTemplate(DB);
    // Stays true if ProcessBills throws, so an interrupted run still writes its summary and shows
    // the log collected up to that point.
    bool ran = true;
    try {
        ran = ProcessBills(AOwner, QStringLiteral("Рассылка"), ABillIds, 0);
    } catch (const std::exception &e) {
        AddLog(lkClientFailed, QStringLiteral("Процесс рассылки прерван:\r\n\r\n") + MessageOf(e));
    }
    if (!ran)
        return false;
    if (FMailParams.UseEventLog) {
        QString line = QStringLiteral("[Рассылка документов завершена] Обработано документов: %1").arg(TotalProcessCount());
        if (TotalErrorsCount() > 0)
            line += QStringLiteral(", ошибок формирования документов: %1").arg(TotalErrorsCount());
        line += QStringLiteral(". Сформировано писем: %1").arg(m_mails);
        if (m_sentErrors > 0)
            line += QStringLiteral(", ошибок при отправке: %1").arg(m_sentErrors);
        WriteEvent(lkSent, line);
    }
    if (!m_log.isEmpty() && ShowResult)
        ShowResult(AOwner, ResultHtml(m_log));
    return true;
}

// Collects the settings from AskMailParams if it is set, otherwise from the dialog, and returns
// false when either is cancelled. Both ways pass through the lines after the branch, which finish
// the settings and open the event log.
bool TBillsSender::AskParams()
{
    // Starts from blank settings, so nothing carries over from an earlier run of the same object,
    // including the templates DoProcess may have replaced for a client's language.
    FMailParams = TMailParams();
    if (AskMailParams) {
        if (!AskMailParams(FOwner, FMailParams))
            return false;
    } else {
        TfrmSendBillParams d(FOwner);
        d.edFileName->setToolTip(MacroHelp(true));
        d.edHeader->setToolTip(MacroHelp(false));
        d.edText->setToolTip(MacroHelp(false));
        if (d.exec() != QDialog::Accepted)
            return false;
        FMailParams.ExportFilter = d.GetExportFilter();
        FMailParams.TestSendingEMail = d.TestEmail().trimmed();
        FMailParams.ReplyToEmail = d.edReply->text().trimmed();
        FMailParams.CopyToEmail = d.edCopy->text().trimmed();
        FMailParams.MailHeader = d.edHeader->text();
        FMailParams.MailText = d.edText->toPlainText();
        FMailParams.MailFileName = d.edFileName->text();
        FMailParams.SeparatePacks = d.chkSeparatePacks->isChecked();
        FMailParams.SeparateFiles = d.chkSeparateFiles->isChecked();
    }
    // Whether this string is empty decides between a test and a real mailing. Trimming it here
    // also covers AskMailParams: an address of blanks alone would otherwise count as a test.
    FMailParams.TestSendingEMail = FMailParams.TestSendingEMail.trimmed();
    // Comes from the global parameter, so a value put in by AskMailParams is overwritten.
    FMailParams.UseEventLog = TbvxGlobalParams::GetBoolean(QStringLiteral("bill_send_mail_use_event_log"), false);
    if (FMailParams.UseEventLog && CurrentConnection()) {
        // The session prefix must be set before the first WriteEvent, which puts it in front of
        // each line.
        m_sid = QStringLiteral("[SID:%1] ").arg(TBillRegistries::SessionId(DB));
        RegEventCodeAT(*CurrentConnection(), kEventCode, QStringLiteral("Отсылка EMail"));
        WriteEvent(lkSent, QStringLiteral("[Запуск процедуры рассылки документов] Кол-во документов: %1").arg(FAllBills.size()));
    }
    return true;
}

// Runs the mailing group by group: settles the address and templates, drops documents that may not
// be sent, renders the rest into m_files and sends the mail. A failed document or mail costs its
// own group; an exception that escapes from here ends the run.
void TBillsSender::DoProcess()
{
    m_clientErrors = 0;
    m_docs = TBillRegistries::MailDocuments(DB, FAllBills);
    // A real mailing takes its documents for the whole run: those another session is mailing
    // now and those already sent are left out, so that no client gets a document twice. A test
    // mailing marks nothing and takes nothing.
    QList<qint64> taken;
    // Gives the documents back on every way out of DoProcess, exceptions included. It holds a
    // reference to "taken" and reads it on destruction, so it sees the list filled in later;
    // "taken" must be declared first to outlive it. Errors are swallowed because throwing from a
    // destructor, above all during unwinding, would end the program.
    struct TRelease
    {
        TbuDBConnection *DB;
        const QList<qint64> &Ids;
        ~TRelease()
        {
            try {
                TBillPackData::ReleaseMailDocuments(DB, Ids);
            } catch (...) {
            }
        }
    } release{DB, taken};
    if (FMailParams.TestSendingEMail.isEmpty() && !m_docs.isEmpty()) {
        QList<qint64> ids;
        for (const TBillRegistries::TMailDoc &d : m_docs)
            ids << d.BillId;
        TBillPackData::TMailTake take;
        try {
            take = TBillPackData::TakeMailDocuments(DB, ids);
        } catch (...) {
            // After a failure it isn't known which documents were taken, so all the requested ones
            // are handed to the release.
            taken = ids;
            throw;
        }
        taken = take.Taken;
        for (const auto &[id, why] : take.Skipped) {
            // The binding is copied into a capture of its own because C++17 doesn't let a lambda
            // capture a structured binding directly.
            if (std::any_of(m_docs.cbegin(), m_docs.cend(), [id = id](const auto &ADoc) { return ADoc.BillId == id; }))
                AddLog(lkNotAllowed, why);
        }
        // From here m_docs holds just the documents this run has taken. In a test mailing this
        // block is skipped and the list stays whole.
        m_docs.erase(std::remove_if(m_docs.begin(), m_docs.end(), [&](const auto &ADoc) { return !taken.contains(ADoc.BillId); }),
                     m_docs.end());
    }
    // Recipient groups: client, the address stored on the document and the branch's extra file.
    QList<QList<TBillRegistries::TMailDoc>> groups;
    for (const TBillRegistries::TMailDoc &d : m_docs) {
        // A new group is opened at the end, so groups and the documents in them keep the order of
        // MailDocuments. The extra file is part of the key because each mail takes it from its
        // group's first document.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto &g) {
            return g.first().ClientId == d.ClientId && g.first().Email == d.Email
                   && g.first().AttachmentFileId == d.AttachmentFileId;
        });
        if (it == groups.end())
            groups.append({d});
        else
            it->append(d);
    }
    const bool perLanguage = TbvxFeatures::ClientIsZentaris();
    // Keeps the user's templates apart, since the loop overwrites those in FMailParams per client.
    // Without this copy, a client with no templates of its own would get the previous client's.
    const TMailParams asked = FMailParams;
    for (const QList<TBillRegistries::TMailDoc> &group : groups) {
        const TBillRegistries::TMailDoc &first = group.first();
        const QString client = first.ClientCode;
        // The address stored on the document wins, then the client's own, and a test address
        // replaces both. With a test address, a client without e-mail is therefore still
        // processed.
        QString to = first.Email.trimmed();
        if (to.isEmpty())
            to = TBillRegistries::ClientMailAddress(DB, first.ClientId);
        if (!FMailParams.TestSendingEMail.isEmpty())
            to = FMailParams.TestSendingEMail;
        if (to.isEmpty()) {
            AddLog(lkNoMail, QStringLiteral("Для клиента %1 не задан e-mail").arg(client));
            continue;
        }
        if (perLanguage) {
            // The client's language picks the templates "<parameter>.<language>" where they are set.
            const QString lang = TBillRegistries::ClientDocsLanguage(DB, first.ClientId);
            // Tries the parameter for the client's language, then the general one, then what the
            // user entered. For language "en" the subject is looked up as
            // "bill_send_mail_header.en", then "bill_send_mail_header".
            const auto pick = [&](const QString &ACode, const QString &AAsked) {
                QString v;
                if (!lang.isEmpty())
                    v = TbvxGlobalParams::GetGlobalParam(ACode + u'.' + lang, true);
                if (v.isEmpty())
                    v = TbvxGlobalParams::GetGlobalParam(ACode, true);
                return v.isEmpty() ? AAsked : v;
            };
            FMailParams.MailHeader = pick(QStringLiteral("bill_send_mail_header"), asked.MailHeader);
            FMailParams.MailText = pick(QStringLiteral("bill_send_mail_text"), asked.MailText);
            FMailParams.MailFileName = pick(QStringLiteral("bills_send_mail_file_name"), asked.MailFileName);
        }
        QList<TBillRegistries::TMailDoc> docs;
        for (const TBillRegistries::TMailDoc &d : group) {
            // A forbidden document is logged and left out while the rest of its group still goes.
            // If none remains, no mail is made for the group.
            if (!d.CanSend) {
                AddLog(lkNotAllowed, QStringLiteral("Счёт %1 для клиента %2 не отправлен (запрещено параметрами) ")
                                         .arg(d.Number.isEmpty() ? QString::number(d.BillId) : d.Number, client));
                continue;
            }
            docs << d;
        }
        if (docs.isEmpty())
            continue;
        m_files.clear();
        // The extra file goes in first, so Attach sees its name and numbers a document file that
        // would clash with it.
        if (first.AttachmentFileId > 0) {
            const QPair<QString, QByteArray> extra = TBillRegistries::MailAttachment(DB, first.AttachmentFileId);
            if (!extra.first.isEmpty())
                m_files << extra;
        }
        // The document files: per pack (documents of one root, in order of first appearance) or
        // for the whole group at once.
        QList<QList<TBillRegistries::TMailDoc>> parts;
        // With SeparatePacks on, documents with roots 7, 9, 7 give two parts: both of root 7, then
        // the one of root 9. With it off, all three land in a single part.
        for (const TBillRegistries::TMailDoc &d : docs) {
            if (!FMailParams.SeparatePacks || parts.isEmpty()) {
                if (parts.isEmpty())
                    parts.append({d});
                else
                    parts.first().append(d);
                continue;
            }
            auto it = std::find_if(parts.begin(), parts.end(), [&](const auto &p) { return p.first().RootBillId == d.RootBillId; });
            if (it == parts.end())
                parts.append({d});
            else
                it->append(d);
        }
        for (const QList<TBillRegistries::TMailDoc> &part : parts) {
            // Must be set before ProcessBatch: BillPrepared finds its document in m_batch and uses
            // its size to recognise the last one. The pages are emptied too, or the previous
            // part's would end up in this part's file.
            m_batch = part;
            m_batchPages.Clear();
            QList<qint64> ids;
            for (const TBillRegistries::TMailDoc &d : part)
                ids << d.BillId;
            ProcessBatch(ids);
            // One failed document already keeps the mail from going out, so the remaining parts
            // aren't rendered.
            if (m_clientErrors > 0)
                break;
        }
        if (m_clientErrors == 0)
            SendMail(docs, to, ExpandTemplate(FMailParams.MailHeader, docs), ExpandTemplate(FMailParams.MailText, docs));
        // The error count is checked again because SendMail raises it when the sending fails.
        if (FMailParams.TestSendingEMail.isEmpty() && m_clientErrors == 0 && OnApplyDocState)
            for (const TBillRegistries::TMailDoc &d : docs)
                OnApplyDocState(d.BillId);
        m_files.clear();
        m_batch.clear();
        m_batchPages.Clear();
        // After a failed sending the log has two entries for the client: the cause, added by
        // SendMail, and this one.
        if (m_clientErrors > 0)
            AddLog(lkClientFailed, QStringLiteral("Письмо для клиента \"%1\" не отослано").arg(client));
        // The next group must start from zero, or one client's failure would block the mails of
        // all the clients after it.
        m_clientErrors = 0;
    }
}

// Hands one mail with the files in m_files to the database. A failure is logged and counted here
// rather than thrown, so DoProcess can go on to the next client.
void TBillsSender::SendMail(const QList<TBillRegistries::TMailDoc> &ADocs, const QString &ATo, const QString &ASubject,
                            const QString &AText)
{
    // Counted before the attempt, so m_mails includes the failed mails that m_sentErrors counts.
    // m_mailedDocs grows only after success.
    ++m_mails;
    const TBillRegistries::TMailDoc &first = ADocs.first();
    if (FMailParams.UseEventLog) {
        QStringList bills;
        for (const TBillRegistries::TMailDoc &d : ADocs)
            bills << QStringLiteral("bill_id:%1, bill_number:%2").arg(d.BillId).arg(d.Number);
        WriteEvent(lkSent, QStringLiteral("> client_id:%1, client_name:%2, e-mail:%3, ").arg(first.ClientId).arg(first.ClientCode, ATo)
                               + bills.join(QStringLiteral(", ")));
    }
    QList<qint64> ids;
    for (const TBillRegistries::TMailDoc &d : ADocs)
        ids << d.BillId;
    // compare returns 0 for equal addresses, so the copy is dropped when it would go to the
    // recipient's own address, letter case aside.
    const QString copy = FMailParams.CopyToEmail.compare(ATo, Qt::CaseInsensitive) ? FMailParams.CopyToEmail : QString();
    try {
        // The mail and, unless it went to a test address, the documents' mark in one unit.
        TBillRegistries::MailBills(DB, ids, ATo, FMailParams.ReplyToEmail, copy, ASubject, AText, m_files,
                                   FMailParams.TestSendingEMail.isEmpty());
        m_mailedDocs += int(ids.size());
        // The database queues the mail; it leaves later, so the user is told it was handed over.
        AddLog(lkSent, QStringLiteral("Письмо \"%1\" для клиента \"%2\" на e-mail \"%3\" передано на отправку")
                           .arg(ASubject, first.ClientCode, ATo));
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        AddLog(lkSendFailed, QStringLiteral("Ошибка отправки письма: ") + MessageOf(e));
        ++m_clientErrors;
        ++m_sentErrors;
    }
}

// Raising m_clientErrors here is what makes DoProcess withhold the whole mail, so a client doesn't
// get a set with a document missing.
void TBillsSender::BillError(const TBillStage &AData)
{
    AddLog(lkDocFailed, ErrorTypeText(AData.Event) + QStringLiteral(": ") + AData.Error.trimmed());
    ++m_clientErrors;
    TBillsProcessor::BillError(AData);
}

// Exports the pages through the chosen filter and adds the result to m_files under a cleaned,
// unique name. Throws if the scratch file can't be created or read back; m_files is then
// unchanged.
void TBillsSender::Attach(const QString &ABaseName, const TrPreparedPages &APages)
{
    const TrExportFilter &filter = FMailParams.ExportFilter ? *FMailParams.ExportFilter : CreateExportFilterByExt(QStringLiteral("pdf"));
    static const QRegularExpression bad(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1F]"));
    // Macro values may hold characters that file names can't: "Act 12/3" becomes "Act 123". A name
    // with nothing left falls back to "bills".
    QString base = QString(ABaseName).remove(bad).trimmed();
    if (base.isEmpty())
        base = QStringLiteral("bills");
    // Names made unique among the mail's files.
    QString name = base + filter.Extension;
    // Letter case is ignored, as some file systems do. With base "act" and extension ".pdf", three
    // files are named "act.pdf", "act1.pdf" and "act2.pdf".
    for (int k = 1; std::any_of(m_files.cbegin(), m_files.cend(), [&](const auto &f) { return !f.first.compare(name, Qt::CaseInsensitive); });
         ++k)
        name = QStringLiteral("%1%2%3").arg(base).arg(k).arg(filter.Extension);
    // The filter writes a file: a private scratch file, never a shared temporary folder.
    QTemporaryFile tmp(TBillsExporter::PrivateFolder() + QStringLiteral("/mail_XXXXXX") + filter.Extension);
    if (!tmp.open())
        throw EbvxException(QStringLiteral("Не удалось создать файл экспорта: %1").arg(tmp.errorString()));
    // Opening created the file and fixed its unique name; it is closed so the filter can write to
    // it by that name. The file is removed when tmp goes out of scope, so its content must be read
    // before then.
    tmp.close();
    TrExportOptions o;
    o.SeparateFiles = false;
    filter.Export(APages, tmp.fileName(), o, {});
    QFile f(tmp.fileName());
    if (!f.open(QIODevice::ReadOnly))
        throw EbvxException(QStringLiteral("Фильтр экспорта не записал файл"));
    m_files << qMakePair(name, f.readAll());
}

// Either attaches the document as its own file or adds its pages to the batch's common file. An
// empty report is refused first, so no empty file gets into the mail.
void TBillsSender::BillPrepared(TBillStage &AData)
{
    if (AData.PagesCount == 0)
        throw EbvxException(QStringLiteral("Отчёт вернул 0 страниц"));
    const qint64 id = AData.Row->BillId;
    const auto doc = std::find_if(m_batch.cbegin(), m_batch.cend(), [&](const auto &d) { return d.BillId == id; });
    if (FMailParams.SeparateFiles) {
        // The single-document list is what gives the doc_ macros their values in the file name.
        const QList<TBillRegistries::TMailDoc> one = doc == m_batch.cend() ? QList<TBillRegistries::TMailDoc>{}
                                                                          : QList<TBillRegistries::TMailDoc>{*doc};
        Attach(ExpandTemplate(FMailParams.MailFileName, one), *AData.Pages);
    } else {
        // Pages gather in m_batchPages over the calls of one batch. RowIndex counts from 0, so a
        // batch of three documents is attached at RowIndex 2, under a name expanded over all
        // three.
        for (int p = 0; p < AData.Pages->Count(); ++p)
            m_batchPages.Append(AData.Pages->Page(p));
        // One file of the pack or group once its last document is ready and none failed.
        if (AData.RowIndex == m_batch.size() - 1 && m_clientErrors == 0)
            Attach(ExpandTemplate(FMailParams.MailFileName, m_batch), m_batchPages);
    }
    TBillsProcessor::BillPrepared(AData);
}

// Returns a reference to a static function, so assigning to the result replaces the behaviour for
// the whole program.
std::function<bool(QWidget *, const TrPreparedPages &, bool)> &BillsTabShowPack()
{
    static std::function<bool(QWidget *, const TrPreparedPages &, bool)> show = [](QWidget *AOwner, const TrPreparedPages &APack,
                                                                                    bool APreview) {
        if (APreview) {
            auto *w = new TrPreviewWindow(APack, QStringLiteral("Предварительный просмотр"), AOwner);
            w->setAttribute(Qt::WA_DeleteOnClose);
            // Printing from the preview says which pages went out, so that their documents are marked.
            w->Preview()->OnPrint = [w] {
                QPrinter printer(QPrinter::HighResolution);
                if (!w->AskPrinter || !w->AskPrinter(printer))
                    return;
                // The printer counts pages from 1 and the callback from 0: a chosen range of 2 to
                // 4 is passed on as 1 to 3. Without a range, 0 and -1 stand for the whole pack.
                int from = 0, to = -1;
                if (printer.printRange() == QPrinter::PageRange) {
                    from = printer.fromPage() - 1;
                    to = printer.toPage() - 1;
                }
                try {
                    PrintPages(printer, w->Preview()->Pages(), from, to);
                } catch (const EAbort &) {
                    // Leaving here, as after an error below, skips the report of printed pages, so
                    // the documents of a broken-off job aren't marked.
                    return;
                } catch (const Exception &e) {
                    if (w->ShowError)
                        w->ShowError(e.Message());
                    return;
                }
                // The callback is empty except while the print handler is showing its pack, hence
                // the check before the call.
                if (BillsTabPreviewPrinted())
                    BillsTabPreviewPrinted()(from, to);
            };
            if (TDR::OnShowPreview())
                TDR::OnShowPreview()(w);
            else
                w->exec();
            // False even if something was printed from the preview: those pages were already
            // reported job by job, and true would make the caller mark the whole pack.
            return false;
        }
        QPrinter printer;
        QPrintDialog d(&printer, AOwner);
        if (d.exec() != QDialog::Accepted)
            return false;
        PrintPages(printer, APack);
        return true;
    };
    return show;
}

std::function<void(int, int)> &BillsTabPreviewPrinted()
{
    static std::function<void(int, int)> printed;
    return printed;
}

std::function<void(TBillsProcessor &)> &BillsTabPrepare()
{
    static std::function<void(TBillsProcessor &)> prepare;
    return prepare;
}

// Installs the two handlers in TframeBills::Outputs(). Each call of a handler builds its own
// printer or sender, so no state passes from one run to the next.
void RegisterBillsTabMailing()
{
    TframeBills::Outputs().PrintBills = [](QWidget *AOwner, const QList<qint64> &AIds, bool APreview) {
        TBillsPrinter p;
        p.Loader = &LoadBillTemplate;
        p.ReportActionType = APreview ? TBillsPrinter::ratPreview : TBillsPrinter::ratPrint;
        TbuDBConnection *db = CurrentDBConnection();
        p.DefaultReportId = TBillRegistries::DocumentTemplate(db);
        p.AskCopies = [](QWidget *Owner, const QList<TBillPackRow> &Rows, int &Mode, QHash<qint64, int> &Copies) {
            TfrmAskRepCopies dlg(Rows, -1, Copies, Owner);
            if (dlg.exec() != QDialog::Accepted)
                return false;
            Mode = dlg.Mode();
            Copies = dlg.Copies();
            return true;
        };
        // Runs after the defaults are set, so the hook can override them.
        if (BillsTabPrepare())
            BillsTabPrepare()(p);
        if (!p.PrintBills(AOwner, AIds))
            return false;
        if (!p.Failed().isEmpty())
            MsgError(AOwner, QStringLiteral("Не напечатаны документы (%1):\n%2").arg(p.Failed().size()).arg(p.Failed().join(u'\n')));
        if (p.Pack().Count() == 0)
            return false;
        // Each document's pages in the pack (1-based, its copies included): from its start to the
        // next document's.
        QList<QPair<int, qint64>> starts;
        // Documents with no start page have nothing in the pack and are left out, so they can't be
        // marked as printed.
        for (qint64 id : AIds)
            if (p.StartPages().contains(id))
                starts << qMakePair(p.StartPages().value(id), id);
        std::sort(starts.begin(), starts.end());
        // Picks the documents lying wholly inside the printed pages; one printed in part isn't
        // included. Say documents start on pages 1, 3 and 6 of a 7-page pack and From 1, To 4 was
        // printed, that is pages 2 to 5: the first begins too early, the second fills 3 to 5 and
        // counts, the third ends at 7, past the limit of 5.
        const auto within = [&](int AFrom, int ATo) {
            QList<qint64> out;
            const int last = ATo < 0 ? p.Pack().Count() : ATo + 1;
            for (int i = 0; i < starts.size(); ++i) {
                const int end = i + 1 < starts.size() ? starts[i + 1].first - 1 : p.Pack().Count();
                if (starts[i].first >= AFrom + 1 && end <= last)
                    out << starts[i].second;
            }
            return out;
        };
        bool marked = false;
        const auto mark = [&](const QList<qint64> &AIdsPrinted) {
            if (AIdsPrinted.isEmpty())
                return;
            TBillEdit::SetState(db, AIdsPrinted, QStringLiteral("PRINTED"), QDateTime(), 1);
            marked = true;
        };
        // A preview marks what is printed from it, job by job; one only looked at marks nothing.
        BillsTabPreviewPrinted() = [&](int AFrom, int ATo) { mark(within(AFrom, ATo)); };
        bool printed = false;
        try {
            printed = BillsTabShowPack()(AOwner, p.Pack(), APreview);
        } catch (...) {
            BillsTabPreviewPrinted() = {};
            throw;
        }
        BillsTabPreviewPrinted() = {};
        // Only what went to the printer is marked printed, in the order of the pack.
        if (printed)
            mark(within(0, -1));
        // Tells whether any document was marked, so a preview from which a whole document was
        // printed also gives true.
        return marked;
    };

    TframeBills::Outputs().SendBills = [](QWidget *AOwner, const QList<qint64> &AIds, const std::function<void(qint64)> &AMarked) {
        TBillsSender s;
        // The tab's callback gets each document id once its real mailing has succeeded; a test
        // mailing doesn't call it.
        s.OnApplyDocState = AMarked;
        if (BillsTabPrepare())
            BillsTabPrepare()(s);
        return s.SendBills(AOwner, AIds);
    };
}
