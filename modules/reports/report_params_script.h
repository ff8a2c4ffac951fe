#pragma once
// The run's parameter set as a template's script reaches it, as "ReportParams()": a task's
// report asks its parameters when the task is prepared (RunMode "rmTaskPrepare") and reads them
// back when the worker runs it. Terminate() ends the run as stopped, so a cancelled question
// keeps the parameters stored before.

#include "reports/data/report_params.h"

#include <QObject>

class TbvxReportParamsScript : public QObject
{
    Q_OBJECT
public:
    explicit TbvxReportParamsScript(TbvxReportParams &Params) : m_params(Params) {}

    Q_INVOKABLE QString RunMode() const;
    Q_INVOKABLE QString ContextName() const { return m_params.ContextName; }
    Q_INVOKABLE bool Exists(const QString &Name) const { return m_params.Exists(Name); }
    // The value, empty when the set has no such parameter.
    Q_INVOKABLE QString AsString(const QString &Name) const;
    // False for a name the set refuses.
    Q_INVOKABLE bool SetAsString(const QString &Name, const QString &Value);
    Q_INVOKABLE void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }

private:
    TbvxReportParams &m_params;
    bool m_terminated = false;
};
