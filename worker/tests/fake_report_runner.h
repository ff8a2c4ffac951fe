/*
 * Prepare turns its arguments into one line of text and Export writes that line to the file, so a
 * test can read back what the worker passed on. Two special parameter texts take the failure paths
 * instead.
 */
#pragma once
// A stand-in for the report engine of the worker's tests.
#include "win_srv_man.h"

#include "ground/exceptions.h"

#include <QFile>

namespace bvxtest {

// Writes the report's id and parameters as the "export"; filters "pdf" and "xls" exist.
class TFakeRunner : public TWinSrvReportRunner
{
public:
    QString FilterExtension(const QString &FilterName) override
    {
        if (FilterName == QLatin1String("TfrxPDFExport"))
            return QStringLiteral(".pdf");
        if (FilterName == QLatin1String("TfrxXLSExport"))
            return QStringLiteral(".xls");
        throw EbvxException(QStringLiteral("unknown"));
    }
    bool Prepare(qint64 ReportId, const QString &ReportParams, qint64 TaskId, qint32 TaskSeq, bool) override
    {
        if (ReportParams == QLatin1String("fail"))
            throw EbvxException(QStringLiteral("Ошибка в скрипте отчёта"));
        // Report 7 with parameters "a=1", task 12 and sequence 3 gives "7|a=1|12;3".
        Prepared = QStringLiteral("%1|%2|%3;%4").arg(ReportId).arg(ReportParams).arg(TaskId).arg(TaskSeq);
        // "terminate" gives false without an exception, unlike "fail", and Prepared is filled by
        // then.
        return ReportParams != QLatin1String("terminate");
    }
    void Export(const QString &, const QString &, const QString &FileName) override
    {
        ExportedTo = FileName;
        QFile f(FileName);
        if (!f.open(QIODevice::WriteOnly))
            throw EbvxException(QStringLiteral("cannot write ") + FileName);
        f.write(Prepared.toUtf8());
    }
    void Clear() override { ++Cleared; }

    QString Prepared, ExportedTo;
    int Cleared = 0;
};

} // namespace bvxtest
