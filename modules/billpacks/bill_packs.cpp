/*
 * Runs a list of payment documents through their report templates and collects the results as
 * printable pages, stored files or a queued mailing. ProcessBills asks the questions, then calls
 * the virtual DoProcess, which feeds batches to ProcessBatch; there a row passes through load,
 * prepare and finish while one TBillStage carries its state between the handlers. Failures meet in
 * BillError and successes in BillPrepared, and the subclasses override these to gather pages, log
 * lines or files. The batches share the connection, the counters and FOffset, so one object serves
 * one run at a time.
 */
#include "billpacks/bill_packs.h"
#include "bills/bills_frame.h"

#include "billpacks/bill_pack_dialogs.h"
#include "billpacks/bills_sender.h"
#include "billpacks/signers_choice.h"
#include "reports/data/report_store.h"
#include "reports/report_module.h"

#include "base/message_sink.h"
#include "report/report_decimal.h"
#include "session/global_params.h"
#include "session/session.h"
#include "ui/progress_form.h"

#include <QBuffer>
#include <QDate>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <QUrl>

TBillsProcessor::TBillsProcessor()
{
    Loader = [](qint64 Id) {
        if (!TDR::Instance())
            throw EbvxException(QStringLiteral("Модуль отчётов не создан"));
        return TDR::Instance()->LoadReportForm(Id);
    };
    SetupEngine = [](TrEngine &E) { E.SetQueryRunner(&TReportStore::RunQuery); };
    // The query runner keeps a reference to the worker's connection, so that connection must
    // outlive the engine it is set on.
    SetupWorkerEngine = [](TrEngine &E, TbuDBConnection &C) {
        E.SetQueryRunner([&C](const TrDataSetDef &Def, const QVariantMap &Params) {
            return TReportStore::RunQueryOn(C, Def, Params);
        });
    };
}

TBillsProcessor::~TBillsProcessor() = default;

// Unlike the processor's default Loader, which throws without a reports module, this falls back to
// the store.
TrTemplate LoadBillTemplate(qint64 AReportId)
{
    // The reports module caches templates; without it they are read from the store.
    if (!TDR::Instance())
        return TrTemplate::FromXml(TReportStore::TemplateBytes(AReportId));
    return TDR::Instance()->LoadReportForm(AReportId);
}

// Names the stage at which a document failed. cbeAfterPrepare leaves the switch by break and
// shares the export text after it, so a failure inside BillPrepared is logged as an export error.
QString TBillsProcessor::ErrorTypeText(TBillStage::TEvent AEvent)
{
    switch (AEvent) {
    case TBillStage::cbeLoadReport:
        return QStringLiteral("Ошибка загрузки отчёта из БД");
    case TBillStage::cbeBeforePrepare:
        return QStringLiteral("Ошибка подготовки отчёта");
    case TBillStage::cbePrepare:
        return QStringLiteral("Ошибка выполнения отчёта");
    case TBillStage::cbeAfterPrepare:
        break;
    }
    return QStringLiteral("Ошибка экспорта отчёта");
}

// Returns false only when a question was cancelled before any document was touched. A run
// cancelled midway still returns true, so callers must read the counters or result lists to learn
// how much was done.
bool TBillsProcessor::ProcessBills(QWidget *AOwner, const QString &ACaption, const QList<qint64> &ABillIds,
                                   int AByCount)
{
    m_errors = 0;
    m_processed = 0;
    FOwner = AOwner;
    FAllBills = ABillIds;
    // Zero or a negative count means one batch holding the whole list: 250 ids with AByCount 0
    // give a batch size of 250.
    FProcessBillsByCount = AByCount > 0 ? AByCount : int(ABillIds.size());
    if (!DB)
        DB = CurrentDBConnection();
    if (!AskParams() || !AskReportParams())
        return false;
    // The ids are put into the report table first, and for the whole list rather than a batch,
    // because the signers are asked once, before batching starts.
    if (FAskSigners) {
        TBillPackData::PutReportTmp(DB, FAllBills);
        if (!AskBillSigners(AOwner, DB))
            return false;
    }
    FOffset = 0;
    if (!ShowProgress) {
        FProgress = nullptr;
        try {
            DoProcess();
        } catch (const EAbort &) {
            // Cancelled: what was done stays, the summary follows.
        }
        return true;
    }
    ExecuteWithProgress(AOwner, ACaption, [this](TfrmProgress *Form, qint32 &) {
        FProgress = Form;
        FProgress->SetCaption(QStringLiteral("Формирование отчётов"));
        // The abort is caught inside the callback, so ExecuteWithProgress sees an ordinary return
        // and the caller goes on to its summary.
        try {
            DoProcess();
        } catch (const EAbort &) {
            FProgress = nullptr;
            return;
        }
        FProgress = nullptr;
    });
    return true;
}

// Shows the progress and is the point where a run can be cancelled between documents. Position is
// zero-based over the whole list, so position 0 of 20 reads as 1 of 20. OnProgress is consulted
// only when there is no progress window; its false becomes an EAbort, which ends the run.
void TBillsProcessor::Check(int Position)
{
    const int maximum = int(FAllBills.size());
    if (FProgress) {
        FProgress->SetMaxPos(maximum);
        FProgress->SetStatus(QStringLiteral("Отчёт %1 из %2").arg(Position + 1).arg(maximum), Position);
        FProgress->CheckCanceled(Position);
    } else if (OnProgress && !OnProgress(Position, maximum)) {
        throw EAbort();
    }
}

// Gives the stage a message that is not empty before BillError sees it, since an empty Error means
// that the stage goes well.
void TBillsProcessor::Fail(TBillStage &AData, const QString &AMessage)
{
    AData.Error = AMessage.isEmpty() ? QStringLiteral("Неизвестная ошибка") : AMessage;
    BillError(AData);
}

// Turns exceptions of a handler into a reported failure of one document, so the loop can go on
// with the next. EAbort is caught ahead of the wider clauses: it is reported too, but thrown on,
// because it must stop the whole run and not just this document.
bool TBillsProcessor::Handle(TBillStage &AData, void (TBillsProcessor::*AHandler)(TBillStage &))
{
    try {
        (this->*AHandler)(AData);
        return true;
    } catch (const EAbort &e) {
        Fail(AData, e.Message().isEmpty() ? QStringLiteral("Прервано пользователем") : e.Message());
        throw;
    } catch (const Exception &e) {
        Fail(AData, e.Message());
    } catch (const std::exception &e) {
        Fail(AData, QString::fromUtf8(e.what()));
    }
    return false;
}

// Takes one batch through all the stages on this thread. A failure reports the row and continues
// with the next; an EAbort leaves the method at once.
void TBillsProcessor::ProcessBatch(const QList<qint64> &ABillIds)
{
    if (FProgress)
        FProgress->SetStatus(QStringLiteral("Подготовка..."));
    const QList<TBillPackRow> rows = TBillPackData::FillReportTmp(DB, ABillIds);
    // Each template is loaded once per batch; a failed load is tried again by its next row.
    QHash<qint64, TrTemplate> templates;
    int index = 0;
    // The row is copied because its ReportId may be replaced below. The stage points at this copy,
    // so Row is valid only until the iteration ends.
    for (TBillPackRow row : rows) {
        if (row.ReportId == 0)
            row.ReportId = DefaultReportId;
        // Position counts over the whole list while RowIndex counts within the batch: with 1000
        // ids already done, the first row here has RowIndex 0 and position 1000.
        const int position = FOffset + index;
        Check(position);
        TBillStage s;
        s.Row = &row;
        s.RowIndex = index++;
        s.Event = TBillStage::cbeLoadReport;
        // Still zero after the default was tried, so there is nothing to load. The failure is
        // reported under the load stage.
        if (row.ReportId == 0) {
            Fail(s, QStringLiteral("Не найден шаблон печати документа"));
            continue;
        }
        auto it = templates.find(row.ReportId);
        if (it == templates.end()) {
            std::optional<TrTemplate> t;
            if (FProgress)
                FProgress->SetStatus(QStringLiteral("Подготовка шаблона \"%1\"...").arg(row.ReportName));
            try {
                t = Loader(row.ReportId);
            } catch (const EAbort &) {
                // An abort while loading or preparing passes straight on and is not counted as a
                // failed document, unlike one raised inside a handler.
                throw;
            } catch (const Exception &e) {
                Fail(s, e.Message());
                continue;
            } catch (const std::exception &e) {
                Fail(s, QString::fromUtf8(e.what()));
                continue;
            }
            it = templates.insert(row.ReportId, std::move(*t));
            s.Template = &*it;
            // Runs once per loaded template, not per document, so only values common to the batch
            // belong in BeforePrepare. Event is still cbeLoadReport here, and a failure is logged
            // as a load error.
            if (!Handle(s, &TBillsProcessor::BeforePrepare)) {
                // Without this the next row with the same report would find the entry and run a
                // template whose variables were not fully set.
                templates.erase(it);
                continue;
            }
        }
        // Each document gets an engine of its own, built from the cached template, so the
        // variables of one run are set apart from the next.
        TrEngine engine(*it);
        if (SetupEngine)
            SetupEngine(engine);
        // From here the handlers see the engine's template instead of the cache entry.
        s.Template = &engine.Template();
        s.Engine = &engine;
        s.Event = TBillStage::cbeBeforePrepare;
        // A document whose preparation could not be set up is not prepared at all.
        if (!Handle(s, &TBillsProcessor::PrepareBill))
            continue;
        TrPreparedPages pages;
        s.Event = TBillStage::cbePrepare;
        bool done = false;
        try {
            done = engine.Prepare(pages);
        } catch (const EAbort &) {
            throw;
        } catch (const Exception &e) {
            Fail(s, e.Message());
            continue;
        } catch (const std::exception &e) {
            Fail(s, QString::fromUtf8(e.what()));
            continue;
        }
        // Prepare can also refuse without throwing; that counts as a failure as well.
        if (!done) {
            Fail(s, QStringLiteral("Отчёт не сформирован"));
            continue;
        }
        s.Event = TBillStage::cbeAfterPrepare;
        // The pages are local to this iteration, so BillPrepared must take whatever it wants to
        // keep before it returns.
        s.Pages = &pages;
        s.PagesCount = pages.Count();
        // The result is not needed: Handle has already reported a failure, and nothing follows for
        // this document.
        Handle(s, &TBillsProcessor::BillPrepared);
    }
    // Advances by the ids asked for, not by the rows returned, which keeps positions in step with
    // FAllBills.
    FOffset += int(ABillIds.size());
}

// Asks for the values only when the global setting is on and there are parameters to ask.
// Confirmed values overwrite entries of the same name in ReportParams; other entries set by the
// caller stay.
bool TBillsProcessor::AskReportParams()
{
    if (TbvxGlobalParams::GetString(QStringLiteral("ask_print_parameters"), QStringLiteral("0")) != u"1")
        return true;
    QList<TReportParam> params = TBillPackData::ReportParams(DB);
    if (params.isEmpty())
        return true;
    if (AskReportValues) {
        if (!AskReportValues(FOwner, params))
            return false;
    } else {
        TframeAskRepParams dlg(params, FOwner);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        params = dlg.Params();
    }
    for (const TReportParam &p : params)
        ReportParams.insert(p.Name, ReportParamValue(p.Type, p.Value));
    return true;
}

// Conversion works on the trimmed text, but the fallback returns the text as typed. For type "I",
// " 42 " becomes the integer 42, while " 4x " stays " 4x " with its spaces; for "D", "2024-02-30"
// is no valid date and stays text.
QVariant ReportParamValue(const QString &AType, const QString &AText)
{
    const QString t = AText.trimmed();
    if (AType == u"$" || AType == u"F") {
        TrDecimal d;
        if (TrDecimal::TryParse(t, d))
            return QVariant::fromValue(d);
    } else if (AType == u"I") {
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (ok)
            return v;
    } else if (AType == u"D") {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid())
            return d;
    }
    return AText;
}

// Keeps the error count, so an override has to call it or TotalErrorsCount falls behind.
void TBillsProcessor::BillError(const TBillStage &) { ++m_errors; }

void TBillsProcessor::BeforePrepare(TBillStage &AData)
{
    AData.Template->SetVariable(QStringLiteral("report_id"), AData.Row->ReportId);
    // Set after report_id, so an asked parameter of that same name would replace it.
    for (auto it = ReportParams.begin(); it != ReportParams.end(); ++it)
        AData.Template->SetVariable(it.key(), it.value());
}

// The document's id goes to the engine and not to the cached template, which other rows of the
// batch share.
void TBillsProcessor::PrepareBill(TBillStage &AData)
{
    AData.Engine->SetVariable(QStringLiteral("bill_id"), AData.Row->BillId);
}

void TBillsProcessor::BillPrepared(TBillStage &) { ++m_processed; }

// ---- printing as one pack ----

bool TBillsPrinter::PrintBills(QWidget *AOwner, const QList<qint64> &ABillIds, int AByCount)
{
    m_pack.Clear();
    m_start.clear();
    m_failed.clear();
    FAskSigners = true;
    return ProcessBills(AOwner, ActionCaption(ReportActionType), ABillIds, AByCount);
}

QString TBillsPrinter::ActionCaption(TReportActionType AType)
{
    switch (AType) {
    case ratPreview:
        return QStringLiteral("Просмотр счетов");
    case ratExport:
        return QStringLiteral("Экспорт счетов");
    case ratPrint:
        break;
    }
    return QStringLiteral("Печать счетов");
}

// Runs inside ProcessBills once DB is set. The rows are fetched for the whole list so that the
// operator can choose copies for all of it; each batch fetches its own rows again later.
bool TBillsPrinter::AskParams()
{
    // The copies are asked only where the operator wants them asked; otherwise one of each.
    if (!AskCopies || !DB
        || TbvxGlobalParams::GetString(QStringLiteral("ask_print_copies"), QStringLiteral("0")) != u"1")
        return true;
    const QList<TBillPackRow> rows = TBillPackData::FillReportTmp(DB, FAllBills);
    return AskCopies(FOwner, rows, CopiesMode, Copies);
}

void TBillsPrinter::DoProcess() { ProcessBatches(FAllBills, FProcessBillsByCount); }

void TBillsPrinter::BillError(const TBillStage &AData)
{
    TBillsProcessor::BillError(AData);
    // Both values go through one two-argument arg call, so a "%2" inside a document name is not
    // taken for a placeholder. A document without a name is listed by its id.
    m_failed << QStringLiteral("%1: %2").arg(AData.Row->BillName.isEmpty() ? QString::number(AData.Row->BillId)
                                                                            : AData.Row->BillName,
                                             AData.Error);
}

// Appends the document copy by copy, so two copies of three pages run 1, 2, 3, 1, 2, 3. If the
// pack held 5 pages, the start page is 6 and the next document starts at 12. With 0 copies or no
// pages nothing is added and no start page is recorded, yet the document still counts as
// processed.
void TBillsPrinter::BillPrepared(TBillStage &AData)
{
    const int copies = Copies.value(CopiesMode == 1 ? AData.Row->DocTypeId : AData.Row->ReportId, 1);
    if (copies > 0 && AData.PagesCount > 0) {
        m_start.insert(AData.Row->BillId, m_pack.Count() + 1);
        for (int c = 0; c < copies; ++c)
            for (int p = 0; p < AData.Pages->Count(); ++p)
                m_pack.Append(AData.Pages->Page(p));
    }
    TBillsProcessor::BillPrepared(AData);
}

// ---- export to stored files ----

QString CsvQuote(const QString &AText)
{
    QString t = AText;
    t.replace(u'"', QStringLiteral("\"\""));
    return u'"' + t + u'"';
}

TBillsExporter::TBillsExporter()
{
    FIsExportFlag = true;
    // The stored files carry signatures as the printed documents do.
    FAskSigners = true;
    ShowSummary = [](QWidget *Owner, const QString &Text) { MsgInfo(Owner, Text); };
    OpenLog = [](const QString &Path) { QDesktopServices::openUrl(QUrl::fromLocalFile(Path)); };
}

// Creates the folder if needed and sets the owner-only rights again on every call, so a folder
// that already existed gets them too.
QString TBillsExporter::PrivateFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share/brovix");
    const QString dir = base + QStringLiteral("/bills");
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return dir;
}

QString TBillsExporter::LogPath() const { return PrivateFolder() + QStringLiteral("/bills_export_log.csv"); }

// Prepares the log and file types, runs the documents, then shows the summary and saves the log. A
// cancelled question returns false without a summary.
bool TBillsExporter::ExportBills(QWidget *AOwner, const QList<qint64> &ABillIds, int AByCount)
{
    m_files = 0;
    m_exported.clear();
    m_log.clear();
    // An old log is removed before the run, so a log found afterwards belongs to this run. If it
    // cannot be removed, nothing is exported.
    const QString log = LogPath();
    if (QFile::exists(log) && !QFile::remove(log))
        throw EbvxException(QStringLiteral("Не удалось удалить файл %1").arg(log));
    // ProcessBills would set the connection too, but the file types are read before it is called.
    if (!DB)
        DB = CurrentDBConnection();
    m_types = TBillPackData::FileTypes(DB);
    // Every type must have its filter before any document is touched; "fp3" is the engine's
    // own prepared format and needs none.
    for (const TBillFileType &t : m_types)
        if (t.Ext != u"fp3")
            CreateExportFilterByExt(t.Ext);
    try {
        if (!ProcessBills(AOwner, Caption(), ABillIds, AByCount))
            return false;
    } catch (...) {
        // Document failures and cancellation do not arrive here; whatever else breaks the run
        // still leaves the failures logged so far on disk.
        SaveLog();
        throw;
    }
    QString summary = QStringLiteral("Успешно обработано документов: %1; сформировано файлов: %2")
                          .arg(TotalProcessCount())
                          .arg(m_files);
    if (!m_log.isEmpty())
        summary += QStringLiteral("\r\nОшибок: %1").arg(TotalErrorsCount());
    if (ShowSummary)
        ShowSummary(AOwner, summary);
    SaveLog();
    return true;
}

// Without failures no file is written and nothing is opened.
void TBillsExporter::SaveLog()
{
    if (m_log.isEmpty())
        return;
    const QString text = m_log.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    // The program that opens it reads the operator's ANSI code page.
    QStringEncoder enc("windows-1251");
    // Falls back to UTF-8 where the Qt build does not offer this code page.
    const QByteArray bytes = enc.isValid() ? QByteArray(enc(text)) : text.toUtf8();
    QFile f(LogPath());
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        f.write(bytes);
        f.close();
        if (OpenLog)
            OpenLog(LogPath());
    }
}

bool TBillsExporter::AskParams() { return true; }

void TBillsExporter::DoProcess() { ProcessBatches(FAllBills, FProcessBillsByCount); }

void TBillsExporter::BillError(const TBillStage &AData)
{
    // The heading is added with the first failure, so an empty m_log means a run without errors;
    // ExportBills and SaveLog rely on that.
    if (m_log.isEmpty())
        m_log << QStringLiteral("BILL_ID;\"Bill Info\";\"Error Type\";\"Error Text\"");
    // The id is filled in first, then the three texts in a single call, so percent signs in a name
    // or message are not expanded again.
    m_log << QStringLiteral("%1;%2;%3;%4")
                 .arg(AData.Row->BillId)
                 .arg(CsvQuote(AData.Row->BillName), CsvQuote(ErrorTypeText(AData.Event)), CsvQuote(AData.Error));
    TBillsProcessor::BillError(AData);
}

// Throwing here is the way to fail the document: Handle catches it and BillError logs it. The
// counters and m_exported change only after StoreFiles has returned, so a document whose storing
// failed is never listed as exported.
void TBillsExporter::BillPrepared(TBillStage &AData)
{
    if (AData.PagesCount == 0)
        throw EbvxException(QStringLiteral("Отчёт вернул 0 страниц"));
    const qint64 billId = AData.Row->BillId;
    const QList<TBillPackData::TFile> files = AData.Files ? *AData.Files : MakeFiles(AData);
    // All files of the document in one unit: a failure stores none of them.
    if (!files.isEmpty())
        TBillPackData::StoreFiles(DB, billId, files);
    m_files += int(files.size());
    m_exported << billId;
    TBillsProcessor::BillPrepared(AData);
}

// Makes one file per type in memory, named like bill_15.pdf for id 15. It is const and may run in
// workers, so it must not change the exporter's state.
QList<TBillPackData::TFile> TBillsExporter::MakeFiles(const TBillStage &AData) const
{
    const qint64 billId = AData.Row->BillId;
    QList<TBillPackData::TFile> files;
    for (const TBillFileType &t : m_types) {
        const QString name = QStringLiteral("bill_%1.%2").arg(billId).arg(t.Ext);
        if (t.Ext == u"fp3") {
            QBuffer buf;
            buf.open(QIODevice::WriteOnly);
            AData.Pages->SaveToStream(buf);
            files << TBillPackData::TFile{t.Id, name, AData.PagesCount, buf.data()};
            continue;
        }
        const TrExportFilter &filter = CreateExportFilterByExt(t.Ext);
        // The filter writes a file: a private scratch file, never a shared temporary folder.
        QTemporaryFile tmp(PrivateFolder() + QStringLiteral("/export_XXXXXX") + filter.Extension);
        if (!tmp.open())
            throw EbvxException(QStringLiteral("Не удалось создать файл экспорта: %1").arg(tmp.errorString()));
        // Opening was needed to create the file and fix its unique name. It is closed so that the
        // filter can write by that name, and it stays on disk until tmp is destroyed, also when
        // the export throws.
        tmp.close();
        TrExportOptions o;
        o.SeparateFiles = false;
        filter.Export(*AData.Pages, tmp.fileName(), o, {});
        QFile f(tmp.fileName());
        if (!f.open(QIODevice::ReadOnly))
            throw EbvxException(QStringLiteral("Фильтр экспорта не записал файл"));
        files << TBillPackData::TFile{t.Id, name, AData.PagesCount, f.readAll()};
    }
    return files;
}

// ---- queued mailing ----

bool TBillsSenderJT::AskParams()
{
    FTestEmail.clear();
    if (!AskSendParams) {
        TfrmSendBillsJTParams dlg(FOwner);
        if (dlg.exec() != QDialog::Accepted)
            return false;
        FTestEmail = dlg.TestEmail();
    } else if (!AskSendParams(FOwner, FTestEmail)) {
        return false;
    }
    // An address of blanks only becomes empty here, before it is handed to QueueMailing.
    FTestEmail = FTestEmail.trimmed();
    return TBillsExporter::AskParams();
}

// Exports first and queues second. A run cancelled midway still reports true from ExportBills, so
// the documents stored up to then are queued; if none was stored, the result is false and no job
// is made.
bool TBillsSenderJT::SendBillsJT(QWidget *AOwner, const QList<qint64> &ABillIds, int AByCount)
{
    m_queued = 0;
    if (!ExportBills(AOwner, ABillIds, AByCount))
        return false;
    // Only the documents whose files were stored now: the others would go out without them.
    if (ExportedBills().isEmpty())
        return false;
    m_queued = TBillPackData::QueueMailing(DB, ExportedBills(), FTestEmail);
    MsgInfo(AOwner, QStringLiteral("Задание на рассылку документов сформировано. Проверьте статус задания "
                                   "\"Рассылка счетов\""));
    return true;
}

void RegisterBillsTabOutputs()
{
    RegisterBillsTabMailing();
    // The sender lives for one call only, so no lists or counters carry over between uses of the
    // tab.
    TframeBills::Outputs().SendBillsJT = [](QWidget *AOwner, const QList<qint64> &AIds) {
        TBillsSenderJT s;
        return s.SendBillsJT(AOwner, AIds, 1000);
    };
    TframeBills::Outputs().MakeBillFiles = [](QWidget *AOwner, const QList<qint64> &AIds) {
        TBillsExporter e;
        return e.ExportBills(AOwner, AIds, 1000);
    };
}
