/*
 * Runs a list of records through report templates into one page pack, m_pages, which the show,
 * export and print methods then send out. Both run methods begin by emptying the pack and the load
 * count, so the output methods see the latest run alone. PrepareReports repeats a record for its
 * copies and writes page positions back into it; SilentPrepareWithCallBack makes one document per
 * record and tells a callback about its stages. In both, a local table holds the templates by id,
 * and a failed preparation cuts the pack back to its length before that record.
 */
#include "reports/multi_reports.h"

#include "reports/report_module.h"

#include <QMessageBox>

TMultiReports::TMultiReports(TDR *Dr, bool ExportFlag) : m_dr(Dr), m_exportFlag(ExportFlag)
{
    Loader = [this](qint64 Id) { return m_dr->LoadReportForm(Id); };
    ReportName = [this](qint64 Id) { return m_dr ? m_dr->GetReportName(Id) : QString::number(Id); };
    ShowError = [](const QString &Message) { QMessageBox::critical(nullptr, QStringLiteral("Формирование отчётов"), Message); };
}

bool TMultiReports::PrepareReports(QList<TBatchRecord> &Records)
{
    m_pages.Clear();
    m_loads = 0;
    // The pack is already cleared here, so an empty list also drops the pages of the run before.
    if (Records.isEmpty())
        return false;
    QHash<qint64, TrTemplate> templates;
    int maximum = 0;
    // Progress counts copies, not records, and a negative count adds nothing: copies 2, 0 and -1
    // give a maximum of 2.
    for (const TBatchRecord &r : Records)
        maximum += std::max(r.Copies, 0);
    int position = 0;
    int startPage = 1;
    int docNo = 0;
    for (TBatchRecord &rec : Records) {
        // Set first, so a skipped or failed record keeps -1 and a count appears only once all its
        // copies are done.
        rec.PagesCount = -1;
        if (rec.Copies <= 0)
            continue;
        rec.StartPage = startPage;
        // Both marks are taken before the first copy: base is what Truncate goes back to, and
        // outline tells NestOutline where this record's entries begin.
        const int base = m_pages.Count();
        const int outline = int(m_pages.Outline().size());
        try {
            for (int copy = 1; copy <= rec.Copies; ++copy) {
                if (OnProgress && !OnProgress(QStringLiteral("Отчёт %1 из %2").arg(position + 1).arg(maximum), position, maximum))
                    throw EAbort();
                ++position;
                auto it = templates.find(rec.ReportID);
                if (it == templates.end()) {
                    Status(QStringLiteral("Подготовка шаблона \"%1\"...").arg(ReportName ? ReportName(rec.ReportID) : QString()));
                    // Loader runs before the insert, so when it throws nothing is stored and a
                    // later record with the same id tries again.
                    it = templates.insert(rec.ReportID, Loader(rec.ReportID));
                    ++m_loads;
                }
                TrEngine engine(*it);
                for (auto v = rec.Values.begin(); v != rec.Values.end(); ++v)
                    engine.SetVariable(v.key(), v.value());
                engine.SetVariable(QStringLiteral("CopiesQty"), qint64(rec.Copies));
                engine.SetVariable(QStringLiteral("CopyNum"), qint64(copy));
                engine.SetVariable(QStringLiteral("ExportFlag"), m_exportFlag);
                if (OnRunRS)
                    OnRunRS(rec.ReportID, engine, rec);
                if (!engine.Prepare(m_pages, true))
                    throw EAbort(); // stopped from the progress
            }
            rec.PagesCount = m_pages.Count() - base;
            // Moves on only after success: with two records of 3 and 2 pages the starts are 1 and
            // 4, and if the first fails the second starts at 1.
            startPage += rec.PagesCount;
            if (rec.PagesCount > 0)
                m_pages.NestOutline(outline, QStringLiteral("%1 (%2)").arg(templates.value(rec.ReportID).Name).arg(++docNo), base);
        } catch (const Exception &e) {
            // The record's copies leave the pack together.
            m_pages.Truncate(base);
            // A stop ends the whole run whatever SilentMode says; the pages of earlier records
            // stay in the pack, those of this one are gone.
            if (dynamic_cast<const EAbort *>(&e))
                throw;
            position = std::max(position, 0);
            switch (SilentMode) {
            case TBatchSilentMode::MessageBoxes:
                if (ShowError)
                    ShowError(QStringLiteral("Ошибка при формировании отчёта: %1").arg(e.Message()));
                break;
            case TBatchSilentMode::ReRaise:
                throw;
            case TBatchSilentMode::Silent:
                break;
            }
        }
    }
    return m_pages.Count() > 0;
}

void TMultiReports::SilentPrepareWithCallBack(const QList<TBatchRecord> &Records, int Total, int Offset,
                                              const std::function<void(TCallBackData &)> &CallBack)
{
    m_pages.Clear();
    m_loads = 0;
    SilentMode = TBatchSilentMode::ReRaise;
    QHash<qint64, TrTemplate> templates;
    int position = Offset;
    // A Total too small for the slice is raised to its end: Total 0, Offset 20 and 5 records give
    // 25.
    const int maximum = std::max(Total, Offset + int(Records.size()));
    for (int index = 0; index < Records.size(); ++index) {
        const TBatchRecord &rec = Records[index];
        if (OnProgress && !OnProgress(QStringLiteral("Отчёт %1 из %2").arg(position + 1).arg(maximum), position, maximum))
            throw EAbort();
        TCallBackData data;
        data.RecordIndex = index;
        data.ReportID = rec.ReportID;
        // Reports a failed stage through the record's own data block. ReRaiseException is cleared
        // first, so the callback must ask for it afresh; the error then thrown carries the message
        // alone, not the original type. Otherwise position still moves on, keeping the progress
        // and the outline numbers in step with the records.
        auto failed = [&](TCallBackEvent Stage, const QString &Message) {
            data.Event = Stage;
            data.Exception = Message;
            data.Failed = true;
            data.ReRaiseException = false;
            CallBack(data);
            if (data.ReRaiseException)
                throw EbvxException(Message);
            ++position;
        };
        auto it = templates.find(rec.ReportID);
        if (it == templates.end()) {
            data.Event = TCallBackEvent::cbeLoadReport;
            try {
                Status(QStringLiteral("Подготовка шаблона \"%1\"...").arg(ReportName ? ReportName(rec.ReportID) : QString()));
                it = templates.insert(rec.ReportID, Loader(rec.ReportID));
                ++m_loads;
                // Inside the try: an Exception raised by the callback here counts as a failed
                // load, which is why the handler takes the stored template out again. A record
                // whose template is already held gets no load event.
                CallBack(data);
            } catch (const Exception &e) {
                templates.remove(rec.ReportID);
                failed(TCallBackEvent::cbeLoadReport, e.Message());
                continue;
            }
        }
        data.Event = TCallBackEvent::cbeBeforePrepare;
        CallBack(data); // its errors end the run
        const int base = m_pages.Count();
        const int outline = int(m_pages.Outline().size());
        try {
            TrEngine engine(*it);
            for (auto v = rec.Values.begin(); v != rec.Values.end(); ++v)
                engine.SetVariable(v.key(), v.value());
            engine.SetVariable(QStringLiteral("CopiesQty"), qint64(1));
            engine.SetVariable(QStringLiteral("CopyNum"), qint64(1));
            engine.SetVariable(QStringLiteral("ExportFlag"), m_exportFlag);
            if (OnRunRS)
                OnRunRS(rec.ReportID, engine, rec);
            engine.Prepare(m_pages, true); // a run that merely stops adds nothing and is no error
        } catch (const Exception &e) {
            m_pages.Truncate(base);
            failed(TCallBackEvent::cbePrepare, e.Message());
            continue;
        }
        data.PagesCount = m_pages.Count() - base;
        data.StartPage = data.PagesCount > 0 ? base + 1 : 0;
        if (data.PagesCount > 0)
            m_pages.NestOutline(outline, QStringLiteral("%1 (%2)").arg(it->Name).arg(position + 1), base);
        data.Event = TCallBackEvent::cbeAfterPrepare;
        CallBack(data);
        ++position;
    }
}

void TMultiReports::Status(const QString &Text) const
{
    if (OnStatus)
        OnStatus(Text);
}

void TMultiReports::ShowPrepared(QWidget *Owner, const QString &Caption)
{
    Status(QStringLiteral("Вывод на экран..."));
    auto *w = new TrPreviewWindow(m_pages, Caption, Owner);
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (TDR::OnShowPreview())
        TDR::OnShowPreview()(w);
    else
        w->exec();
}

void TMultiReports::ExportPrepared(const TrExportFilter &Filter, const QString &FileName)
{
    Status(QStringLiteral("Сохранение..."));
    Filter.Export(m_pages, FileName, {}, {});
}

void TMultiReports::PrintPrepared(QPrinter &Printer)
{
    Status(QStringLiteral("Печать..."));
    PrintPages(Printer, m_pages);
}
