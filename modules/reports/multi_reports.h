#pragma once
// Batch runs: one template run per record (each record names its template, copies per record),
// all into one page sequence, then shown, printed or exported at once. Each distinct template is
// loaded once per batch. A record that fails takes its pages back out of the pack, so the start
// pages written into the records always point at their own documents.

#include "reports/data/report_params.h"
#include "report/report_render.h"

#include <QHash>
#include <QVariantMap>

class QPrinter;
class QWidget;
class TDR;

struct TBatchRecord
{
    qint64 ReportID = 0;
    int Copies = 1;
    QVariantMap Values;  // the record's fields, as typed variables of its template
    int StartPage = 0;   // written by the run (1-based); 0 when not reached
    int PagesCount = -1; // written by the run; -1 when the record failed or was skipped
};

// A stage of a silent batch run, as its callback sees it.
enum class TCallBackEvent { cbeLoadReport, cbeBeforePrepare, cbePrepare, cbeAfterPrepare };

struct TCallBackData
{
    QString Exception;          // the message of a failed stage, else empty
    bool Failed = false;
    bool ReRaiseException = false; // set by the callback: the failure ends the run
    TCallBackEvent Event = TCallBackEvent::cbeLoadReport;
    int RecordIndex = 0;
    qint64 ReportID = 0;
    int PagesCount = 0;         // pages the document added
    int StartPage = 0;          // its first page in the pack (1-based), 0 without pages
};

enum class TBatchSilentMode { MessageBoxes = 0, Silent = 1, ReRaise = 2 };

class TMultiReports
{
public:
    explicit TMultiReports(TDR *Dr, bool ExportFlag = false);

    TBatchSilentMode SilentMode = TBatchSilentMode::MessageBoxes;
    // The template of an id (default: the report module's, through its cache).
    std::function<TrTemplate(qint64 ReportID)> Loader;
    // Data for each run: the caller's records and query runner go in here.
    std::function<void(qint64 ReportID, TrEngine &Engine, const TBatchRecord &Record)> OnRunRS;
    // Progress: "Отчёт %d из %d"; false stops the whole run.
    std::function<bool(const QString &Status, int Position, int Maximum)> OnProgress;
    // The stage of the run for a progress window's status line: "Подготовка шаблона "<name>"..."
    // before a template is loaded, "Вывод на экран...", "Печать..." or "Сохранение..." before the
    // pack goes out.
    std::function<void(const QString &Status)> OnStatus;
    // The name of a template before it is loaded (default: the report module's catalogue).
    std::function<QString(qint64 ReportID)> ReportName;
    std::function<void(const QString &Message)> ShowError;

    // True when the pack holds at least one page.
    bool PrepareReports(QList<TBatchRecord> &Records);
    // One slice of a larger job, silently: every stage of every document goes to CallBack; a
    // failed load or prepare is reported there and the run goes on with the next record unless
    // the callback sets ReRaiseException (the run then ends with that error). A failed document
    // leaves no page in the pack. Total and Offset place the slice in the job's progress.
    void SilentPrepareWithCallBack(const QList<TBatchRecord> &Records, int Total, int Offset,
                                   const std::function<void(TCallBackData &)> &CallBack);
    const TrPreparedPages &Pages() const { return m_pages; }
    int TemplatesLoaded() const { return m_loads; }

    void ShowPrepared(QWidget *Owner, const QString &Caption);
    void ExportPrepared(const TrExportFilter &Filter, const QString &FileName);
    void PrintPrepared(QPrinter &Printer);

private:
    void Status(const QString &Text) const;
    TDR *m_dr;
    bool m_exportFlag;
    TrPreparedPages m_pages;
    int m_loads = 0;
};
