#pragma once
// The worker's report runs through the program's report data module: the task's parameters as
// the run's parameter set, in task run mode.

#include "win_srv_man.h"

#include "report/report_engine.h"

class TDR;

class TWinSrvDRRunner : public TWinSrvReportRunner
{
public:
    explicit TWinSrvDRRunner(TDR &DR) : FDR(DR) {}
    QString FilterExtension(const QString &FilterName) override;
    bool Prepare(qint64 ReportId, const QString &ReportParams, qint64 TaskId, qint32 TaskSeq, bool IsDebug) override;
    bool HasData() const override;
    void Export(const QString &FilterName, const QString &FilterParams, const QString &FileName) override;
    void Clear() override;

private:
    TDR &FDR;
    TrPreparedPages FPages;
};
