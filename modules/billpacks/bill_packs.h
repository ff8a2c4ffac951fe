#pragma once
// Payment documents run through their printed forms one document at a time, in batches:
// TBillsProcessor owns the run (parameters, progress window, batches, the report rows of each
// batch, one template load per batch) and turns each stage of each document into a call of a
// handler; TBillsPrinter collects the documents into one pack of pages, TBillsExporter stores
// them as files in the database, TBillsSenderJT exports them and queues their mailing.
//
// A document that fails at any stage is reported once and skipped: its pages never reach the
// pack, and its files (all of them) are not stored.

#include "billpacks/data/bill_pack_data.h"
#include "report/report_render.h"

#include <QHash>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class TbuDBConnection;
class TfrmProgress;

struct TBillStage
{
    enum TEvent { cbeLoadReport, cbeBeforePrepare, cbePrepare, cbeAfterPrepare };
    TEvent Event = cbeLoadReport;
    const TBillPackRow *Row = nullptr;
    int RowIndex = 0;
    TrTemplate *Template = nullptr; // loaded template of the row (cbeLoadReport)
    TrEngine *Engine = nullptr;     // the document's run (cbeBeforePrepare on)
    const TrPreparedPages *Pages = nullptr; // the document's own pages (cbeAfterPrepare)
    int PagesCount = 0;
    // The files a worker made of the pages (null: BillPrepared makes them itself).
    const QList<TBillPackData::TFile> *Files = nullptr;
    QString Error; // the failure's message; empty while the stage goes well
};

class TBillsProcessor
{
public:
    struct TWorkers;
    struct TWorkerJob;
    TBillsProcessor();
    virtual ~TBillsProcessor();

    int TotalErrorsCount() const { return m_errors; }
    int TotalProcessCount() const { return m_processed; }

    // Seams: where templates come from, how a run gets its data, the connection.
    std::function<TrTemplate(qint64 ReportID)> Loader;
    std::function<void(TrEngine &)> SetupEngine;
    TbuDBConnection *DB = nullptr;
    // The template of a document no rule gives one (0: such a document fails).
    qint64 DefaultReportId = 0;
    // Confirmed report parameters: variables of every template.
    QVariantMap ReportParams;
    // Without a progress window (tests, background): this is asked instead; false cancels.
    bool ShowProgress = true;
    std::function<bool(int Position, int Maximum)> OnProgress;
    // Asks the values of "report_params" when the global parameter "ask_print_parameters" is "1"
    // (TframeAskRepParams; tests answer themselves). False cancels the run.
    std::function<bool(QWidget *Owner, QList<TReportParam> &Params)> AskReportValues;

    // Where the handler makes its files in workers (the export), the documents of a batch are
    // prepared and made by this many workers, each on a connection of its own with the
    // session's login; the results are still taken, stored and reported here in the order of
    // the list. 0: the setting [billpacks] workers, else the machine's cores up to 8.
    int Workers = 0;
    // A worker's run gets its data here (SetupEngine serves this thread's runs only); by
    // default the template's queries run on the worker's connection.
    std::function<void(TrEngine &, TbuDBConnection &)> SetupWorkerEngine;
    // The workers the last run had (1: this thread alone).
    int WorkersUsed() const { return m_workersUsed; }

protected:
    // False: the parameters were cancelled and nothing ran.
    bool ProcessBills(QWidget *AOwner, const QString &ACaption, const QList<qint64> &ABillIds, int AByCount);
    virtual bool AskParams() = 0;
    virtual void DoProcess() = 0;
    virtual void BillError(const TBillStage &AData);
    virtual void BeforePrepare(TBillStage &AData);
    virtual void PrepareBill(TBillStage &AData);
    virtual void BillPrepared(TBillStage &AData);
    // True where MakeFiles may run in workers; it then touches nothing but its stage and what
    // stays unchanged during the run. With workers, PrepareBill runs on them too.
    virtual bool MakesFilesInWorkers() const { return false; }
    virtual QList<TBillPackData::TFile> MakeFiles(const TBillStage &) const { return {}; }

    void ProcessBatches(const QList<qint64> &ABillIds, int AByCount);
    void ProcessBatch(const QList<qint64> &ABillIds);
    static QString ErrorTypeText(TBillStage::TEvent AEvent);
    // Fills ReportParams from the asked report parameters; false when cancelled.
    bool AskReportParams();

    QWidget *FOwner = nullptr;
    QList<qint64> FAllBills;
    int FProcessBillsByCount = 0;
    int FOffset = 0;
    TfrmProgress *FProgress = nullptr;
    bool FIsExportFlag = false;
    // The signers of the documents are asked before the run (printing and mailing).
    bool FAskSigners = false;

private:
    void Check(int Position);
    // Runs a handler; false when it failed (reported). Aborts pass on after being reported.
    bool Handle(TBillStage &AData, void (TBillsProcessor::*AHandler)(TBillStage &));
    void Fail(TBillStage &AData, const QString &AMessage);
    int WorkersWanted() const;
    std::unique_ptr<TWorkers> StartWorkers(int ACount);
    void ProcessBatchInWorkers(TWorkers &AWorkers, const QList<qint64> &ABillIds);
    // A worker's part of a document: its preparation and its files, on the worker's connection.
    void MakeInWorker(TWorkerJob &AJob, TbuDBConnection &ADB);

    int m_errors = 0;
    int m_workersUsed = 1;
    int m_processed = 0;
};

// The documents as one pack: each document's pages, Copies times, in the order of the list;
// a failed document is listed in Failed and has no pages in the pack.
class TBillsPrinter : public TBillsProcessor
{
public:
    enum TReportActionType { ratPrint, ratPreview, ratExport };
    bool PrintBills(QWidget *AOwner, const QList<qint64> &ABillIds, int AByCount = 0);
    // What the pack is made for: the progress window says so.
    TReportActionType ReportActionType = ratPrint;
    static QString ActionCaption(TReportActionType AType);

    // Copies per template (CopiesMode 0: report id) or per document type (1: doc type id),
    // 0..10; absent means 1, 0 leaves the document out.
    QHash<qint64, int> Copies;
    int CopiesMode = 0;
    // Asks the copies when the global parameter "ask_print_copies" is "1"; tests answer
    // themselves. False cancels.
    std::function<bool(QWidget *Owner, const QList<TBillPackRow> &Rows, int &Mode, QHash<qint64, int> &Copies)>
        AskCopies;

    const TrPreparedPages &Pack() const { return m_pack; }
    // Start page (1-based) of each printed document.
    const QHash<qint64, int> &StartPages() const { return m_start; }
    const QStringList &Failed() const { return m_failed; }

protected:
    bool AskParams() override;
    void DoProcess() override;
    void BillError(const TBillStage &AData) override;
    void BillPrepared(TBillStage &AData) override;

private:
    TrPreparedPages m_pack;
    QHash<qint64, int> m_start;
    QStringList m_failed;
};

// The documents as files stored in the database, one per file type; failures in a log
// (bills_export_log.csv in the user's private folder), opened at the end.
class TBillsExporter : public TBillsProcessor
{
public:
    TBillsExporter();
    // False when the parameters were cancelled.
    bool ExportBills(QWidget *AOwner, const QList<qint64> &ABillIds, int AByCount = 0);

    int ExportFilesCount() const { return m_files; }
    // Documents whose files were all stored, in the order of the run.
    const QList<qint64> &ExportedBills() const { return m_exported; }
    QString LogPath() const;
    // The user's private folder of this work (made with owner-only rights).
    static QString PrivateFolder();
    // Shows the summary; opens the log (tests record them).
    std::function<void(QWidget *Owner, const QString &Text)> ShowSummary;
    std::function<void(const QString &Path)> OpenLog;

protected:
    bool AskParams() override;
    void DoProcess() override;
    void BillError(const TBillStage &AData) override;
    void BillPrepared(TBillStage &AData) override;
    bool MakesFilesInWorkers() const override { return true; }
    QList<TBillPackData::TFile> MakeFiles(const TBillStage &AData) const override;
    // The caption of the progress window.
    virtual QString Caption() const { return QStringLiteral("Экспорт"); }

private:
    void SaveLog();
    QList<TBillFileType> m_types;
    QStringList m_log;
    int m_files = 0;
    QList<qint64> m_exported;
};

// The queued mailing: the documents are exported, then the exported ones (only those) are
// queued for the job "Рассылка счетов", which mails each client its documents' files.
class TBillsSenderJT : public TBillsExporter
{
public:
    // False when cancelled; true when the job was queued.
    bool SendBillsJT(QWidget *AOwner, const QList<qint64> &ABillIds, int AByCount = 1000);
    // Asks the test address (TfrmSendBillsJTParams); false cancels. Tests answer themselves.
    std::function<bool(QWidget *Owner, QString &TestEmail)> AskSendParams;
    int QueuedCount() const { return m_queued; }

protected:
    bool AskParams() override;

private:
    QString FTestEmail;
    int m_queued = 0;
};

// A document template through the reports module's cache, or from the store without it.
TrTemplate LoadBillTemplate(qint64 AReportId);

// The template variable of an asked value: "$" and "F" as exact decimals, "I" as an integer,
// "D" as a date (ISO text); a value that does not convert, and any other type, stays text.
QVariant ReportParamValue(const QString &AType, const QString &AText);

// "Отчёт вернул 0 страниц" and the other texts of the stages, shared with the dialogs' tests.
QString CsvQuote(const QString &AText);

// Gives the payment documents tab of the client its mailing at once, its queued mailing and its
// export to files.
void RegisterBillsTabOutputs();
