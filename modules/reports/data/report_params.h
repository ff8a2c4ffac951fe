#pragma once
// The parameter set of a report run: how the run was started, the caller's place and records,
// batch copy counters and named text parameters. Values are stored in one invariant form (ISO
// dates, "." as the decimal point), so that a set written in one locale reads the same in any
// other (a queued task is read back later by another program).

#include "ground/exceptions.h"
#include "report/report_decimal.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <memory>

enum class TRunMode { rmDesign, rmCommon, rmContext, rmBatch, rmTaskPrepare, rmTaskExecute };

class EbvxReportParamError : public Exception
{
public:
    using Exception::Exception;
};

struct TbvxTaskParams
{
    TbvxTaskParams();
    ~TbvxTaskParams();
    qint64 TaskID = 0;
    qint32 TaskSeq = 0;
    bool IsDebug = false;
    QString ExportFilterClass; // a registered filter's class name (old names too)
    QString FileName;
    // The task's mail and its queue options, empty at first; the task owns them.
    std::unique_ptr<class TbvxMail> Mail;
    std::unique_ptr<struct TbvxMailQueueParams> MailQueueParams;
    // Picks the task's export filter by class name (old names too); an empty name keeps the
    // one chosen before, a name no registered filter has raises "Export filter %s not registered".
    void CreateExportFilter(const QString &ClassName);
};

class TbvxReportParams
{
public:
    TRunMode RunMode = TRunMode::rmDesign;
    QString ContextName, ContextCode;
    // The calling list's current record as field -> typed value (the engine's variables).
    QVariantMap CurrentRecord;
    QList<QVariantMap> SelectedRecords;
    bool ExportFlag = false;
    int CopiesQty = 0, CopyNum = 0;
    std::unique_ptr<TbvxTaskParams> TaskParams;

    bool IsDesignRun() const { return RunMode == TRunMode::rmDesign; }
    bool IsBatchRun() const { return RunMode == TRunMode::rmBatch; }

    // Everything but the run mode back to empty.
    void Reset();
    void Clear() { m_params.clear(); }
    int Count() const { return int(m_params.size()); }
    int IndexOf(const QString &Name) const;
    int Add(const QString &Name, const QString &Value);
    QString Names(int Index) const { return m_params.at(Index).first; }
    QString Values(int Index) const { return m_params.at(Index).second; }
    void SetValues(int Index, const QString &Value) { m_params[Index].second = Value; }
    bool Exists(const QString &Name) const { return IndexOf(Name) >= 0; }
    bool IsNull(const QString &Name) const { return AsString(Name).isEmpty(); }
    void SetNull(const QString &Name) { SetAsString(Name, QString()); }

    QString AsString(const QString &Name) const;
    qint64 AsInteger(const QString &Name) const;
    TrDecimal AsDecimal(const QString &Name) const; // money and quantities, exact
    bool AsBoolean(const QString &Name) const { return AsString(Name) == QLatin1String("1"); }
    QDateTime AsDate(const QString &Name) const;     // invalid for the empty value
    void SetAsString(const QString &Name, const QString &Value);
    void SetAsInteger(const QString &Name, qint64 Value) { SetAsString(Name, QString::number(Value)); }
    void SetAsDecimal(const QString &Name, const TrDecimal &Value) { SetAsString(Name, Value.ToString()); }
    void SetAsBoolean(const QString &Name, bool Value) { SetAsString(Name, Value ? QStringLiteral("1") : QStringLiteral("0")); }
    void SetAsDate(const QString &Name, const QDateTime &Value);

    QString AsStringDef(const QString &Name, const QString &Default = QString()) const;
    qint64 AsIntegerDef(const QString &Name, qint64 Default = 0) const;
    bool AsBooleanDef(const QString &Name, bool Default = false) const;

    QString ParamsAsString() const;
    void SetParamsAsString(const QString &Text);

    // The user's temporary folder; a queued task's own subfolder ("/<task id>").
    QString GetTempFolder() const;

    // Queues the mail (its own committed unit, whatever the run does later) and returns its
    // queue id. A queued task's run marks the mail with the task (debug flag, a remark naming
    // the task and run when the caller gave none) and links it to the run.
    qint32 PostMail(class TbuDBConnection &Db, const class TbvxMail &Mail, struct TbvxMailQueueParams *Params = nullptr) const;

private:
    QList<QPair<QString, QString>> m_params;
};
