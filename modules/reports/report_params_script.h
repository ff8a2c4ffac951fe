#pragma once
// The run's parameter set as a template's script reaches it, as "ReportParams()": a task's
// report asks its parameters when the task is prepared (RunMode "rmTaskPrepare") and reads them
// back when the worker runs it. Terminate() ends the run as stopped, so a cancelled question
// keeps the parameters stored before.

#include "reports/data/report_params.h"

#include <QJSValue>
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

    Q_INVOKABLE QString ContextCode() const { return m_params.ContextCode; }
    Q_INVOKABLE bool IsDesignRun() const { return m_params.IsDesignRun(); }
    Q_INVOKABLE bool IsBatchRun() const { return m_params.IsBatchRun(); }
    Q_INVOKABLE bool ExportFlag() const { return m_params.ExportFlag; }
    Q_INVOKABLE void SetExportFlag(bool V) { m_params.ExportFlag = V; }
    Q_INVOKABLE int CopiesQty() const { return m_params.CopiesQty; }
    Q_INVOKABLE int CopyNum() const { return m_params.CopyNum; }
    Q_INVOKABLE void Clear() { m_params.Clear(); }
    Q_INVOKABLE int Count() const { return m_params.Count(); }
    // The name and value of parameter I; a value written keeps the name.
    Q_INVOKABLE QString Names(int I) const;
    Q_INVOKABLE QString Values(int I) const;
    Q_INVOKABLE void SetValues(int I, const QString &Value);
    // The typed reads raise the set's errors as script errors ("Param ... is not exists").
    Q_INVOKABLE bool IsNull(const QString &Name) const;
    Q_INVOKABLE void SetNull(const QString &Name);
    // Integers and money as exact texts: JS numbers are doubles.
    Q_INVOKABLE QString AsInteger(const QString &Name) const;
    Q_INVOKABLE void SetAsInteger(const QString &Name, const QJSValue &Value);
    Q_INVOKABLE QString AsDecimal(const QString &Name) const;
    Q_INVOKABLE void SetAsDecimal(const QString &Name, const QString &Value);
    Q_INVOKABLE bool AsBoolean(const QString &Name) const;
    Q_INVOKABLE void SetAsBoolean(const QString &Name, bool Value);
    Q_INVOKABLE QJSValue AsDate(const QString &Name) const;
    Q_INVOKABLE void SetAsDate(const QString &Name, const QJSValue &Value);
    Q_INVOKABLE QString AsStringDef(const QString &Name, const QString &Default = QString()) const;
    Q_INVOKABLE QString AsIntegerDef(const QString &Name, const QString &Default = QStringLiteral("0")) const;
    Q_INVOKABLE bool AsBooleanDef(const QString &Name, bool Default = false) const;
    // An absent, empty or unreadable value gives the default (outside a task's run, which raises
    // for an absent one); money as exact texts.
    Q_INVOKABLE QString AsDecimalDef(const QString &Name, const QString &Default = QStringLiteral("0")) const;
    Q_INVOKABLE QJSValue AsDateDef(const QString &Name, const QJSValue &Default = QJSValue()) const;
    // The caller's records: the current one, the printed ones (the selected, else the current)
    // and the selected ones, as CurrentRecord and CurrentRecordset give them.
    Q_INVOKABLE QJSValue CurrentRecord() const;
    Q_INVOKABLE QJSValue CurrentRecordSet() const;
    Q_INVOKABLE QJSValue SelectedRecords() const;
    Q_INVOKABLE QString GetTempFolder() const;
    bool Terminated() const { return m_terminated; }
    // Queues a mail the script made (TbvxMail.Create) with its options (TbvxMailQueueParams.Create
    // or nothing); the new mail's id. A task run links the mail to its task.
    Q_INVOKABLE QJSValue PostMail(const QJSValue &Mail, const QJSValue &Params = QJSValue());
    void SetBindings(class TrScriptBindings *B) { m_bindings = B; }

private:
    template <class F> auto Guard(F Work) const -> decltype(Work());
    TbvxReportParams &m_params;
    bool m_terminated = false;
    class TrScriptBindings *m_bindings = nullptr;
};
