#include "reports/multi_reports.h"

#include "reports/report_module.h"

#include <QMessageBox>

TMultiReports::TMultiReports(TDR *Dr, bool ExportFlag) : m_dr(Dr), m_exportFlag(ExportFlag)
{
    Loader = [this](qint64 Id) { return m_dr->LoadReportForm(Id); };
    ShowError = [](const QString &Message) { QMessageBox::critical(nullptr, QStringLiteral("Формирование отчётов"), Message); };
}

bool TMultiReports::PrepareReports(QList<TBatchRecord> &Records)
{
    m_pages.Clear();
    m_loads = 0;
    if (Records.isEmpty())
        return false;
    QHash<qint64, TrTemplate> templates;
    int maximum = 0;
    for (const TBatchRecord &r : Records)
        maximum += std::max(r.Copies, 0);
    int position = 0;
    int startPage = 1;
    for (TBatchRecord &rec : Records) {
        rec.PagesCount = -1;
        if (rec.Copies <= 0)
            continue;
        rec.StartPage = startPage;
        const int base = m_pages.Count();
        try {
            for (int copy = 1; copy <= rec.Copies; ++copy) {
                if (OnProgress && !OnProgress(QStringLiteral("Отчёт %1 из %2").arg(position + 1).arg(maximum), position, maximum))
                    throw EAbort();
                ++position;
                auto it = templates.find(rec.ReportID);
                if (it == templates.end()) {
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
            startPage += rec.PagesCount;
        } catch (const Exception &e) {
            // The record's copies leave the pack together.
            m_pages.Truncate(base);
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

void TMultiReports::ShowPrepared(QWidget *Owner, const QString &Caption)
{
    auto *w = new TrPreviewWindow(m_pages, Caption, Owner);
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (TDR::OnShowPreview())
        TDR::OnShowPreview()(w);
    else
        w->exec();
}

void TMultiReports::ExportPrepared(const TrExportFilter &Filter, const QString &FileName)
{
    Filter.Export(m_pages, FileName, {}, {});
}

void TMultiReports::PrintPrepared(QPrinter &Printer) { PrintPages(Printer, m_pages); }
