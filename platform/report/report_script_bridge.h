#pragma once
// The objects a template's script calls: the report and exact decimal arithmetic on texts.

#include "report/report_script.h"

#include <QJSValue>
#include <QObject>

class TrScriptReport : public QObject
{
    Q_OBJECT
    // The program's export file name, the same whichever report is asked.
    Q_PROPERTY(QString ExportFileName READ ExportFileName WRITE SetExportFileName)
public:
    explicit TrScriptReport(TrScriptHost Host) : m_host(std::move(Host)) {}
    void SetBindings(class TrScriptBindings *B) { m_bindings = B; }

    QString ExportFileName() const;
    void SetExportFileName(const QString &Value);
    // Exports the pages prepared so far through a filter the script made; the file goes into
    // the report's own folder, a name that leaves it is refused. True when the file was written.
    Q_INVOKABLE bool Export(const QJSValue &Filter);

    Q_INVOKABLE QVariant GetVariable(const QString &Name) const;
    // A text stays a text; an integral number becomes an integer; a fractional number is refused,
    // so that money never passes through a double.
    Q_INVOKABLE void SetVariable(const QString &Name, const QJSValue &Value);
    // "Bills.amount": the value of the current row.
    Q_INVOKABLE QVariant Field(const QString &Name) const;

    // Exact arithmetic on decimal texts ("1234.05"); the results are texts.
    Q_INVOKABLE QString Add(const QString &A, const QString &B) const;
    Q_INVOKABLE QString Sub(const QString &A, const QString &B) const;
    Q_INVOKABLE QString Mul(const QString &A, const QString &B) const;
    Q_INVOKABLE int Compare(const QString &A, const QString &B) const;
    Q_INVOKABLE QString Fixed(const QString &A, int Decimals) const;

    // A report value as the script gets it.
    static QVariant ToScript(const QVariant &V);

private:
    TrScriptHost m_host;
    class TrScriptBindings *m_bindings = nullptr;
};
