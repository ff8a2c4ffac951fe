/*
 * Prepare loads a task into the report module's own parameter set and keeps the resulting pages;
 * Export writes those pages to a file, and Clear drops them and returns the parameters to design
 * mode.
 */
#include "report_runner.h"

#include "reports/report_module.h"

#include "report/report_render.h"

QString TWinSrvDRRunner::FilterExtension(const QString &FilterName)
{
    return ExportFilterByClassName(FilterName).Extension;
}

bool TWinSrvDRRunner::Prepare(qint64 ReportId, const QString &ReportParams, qint64 TaskId, qint32 TaskSeq, bool IsDebug)
{
    TbvxReportParams &p = FDR.Params();
    // The parameter set belongs to the module and outlives a run, so the previous task's values
    // are wiped before this task's are set.
    p.Reset();
    p.RunMode = TRunMode::rmTaskExecute;
    p.ExportFlag = true;
    p.SetParamsAsString(ReportParams);
    p.TaskParams = std::make_unique<TbvxTaskParams>();
    p.TaskParams->TaskID = TaskId;
    p.TaskParams->TaskSeq = TaskSeq;
    p.TaskParams->IsDebug = IsDebug;
    FDR.RefreshReports(true);
    FPages = TrPreparedPages();
    return FDR.PrepareReport(ReportId, FPages);
}

bool TWinSrvDRRunner::HasData() const
{
    return FDR.LastMasterRows() != 0;
}

void TWinSrvDRRunner::Export(const QString &FilterName, const QString &, const QString &FileName)
{
    const TrExportFilter &f = ExportFilterByClassName(FilterName);
    f.Export(FPages, FileName, TrExportOptions{}, {});
}

void TWinSrvDRRunner::Clear()
{
    FPages = TrPreparedPages();
    TbvxReportParams &p = FDR.Params();
    p.Reset();
    p.RunMode = TRunMode::rmDesign;
}
