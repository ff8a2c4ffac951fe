#pragma once
// The template's script: one JavaScript engine per report run. The script sees the report's
// variables, the current row's fields and a Decimal helper; ids and money reach it as exact
// text, never as doubles. The engine has no file, process, network or SQL objects, and each call
// into the script runs under a time limit so that a loop cannot hang the program.

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

class QJSEngine;
class QJSValue;

// An export filter a script made ("TfrxPDFExport.Create()"): its class and options.
struct TrScriptExportFilter
{
    QString ClassName;
    QString FileName;        // inside the report's folder; empty: the report's ExportFileName
    QString PageNumbers;     // "", "2" or "2-4": pages of this report, from 1
};

// What the script may reach of the running report.
struct TrScriptHost
{
    // Exports the pages prepared so far to Path (already checked to lie in the report's folder).
    std::function<bool(const TrScriptExportFilter &, const QString &Path)> Export;
    std::function<bool(const QString &)> HasVariable;
    std::function<QVariant(const QString &)> Variable;
    std::function<void(const QString &, const QVariant &)> SetVariable;
    std::function<QVariant(const QString &, const QString &)> Field; // data set, field of the current row
    // Publishes the run's objects to the script before its top level runs.
    std::function<void(class TrScriptBindings &)> Equip;
};

// Objects the program lends to the scripts of every report built while they are registered
// (the fiscal register, for one): a script calls <Name>() and gets the factory's object, made on
// the first call. The program keeps the objects; a factory that raises fails that call only.
using TrScriptObjectFactory = std::function<QObject *()>;
void RegisterScriptObject(const QString &Name, TrScriptObjectFactory Factory);
void UnregisterScriptObject(const QString &Name);
bool IsScriptObjectRegistered(const QString &Name);

class TrScript
{
public:
    // Runs the script's top level; throws EbvxException on an error or when it runs too long.
    TrScript(const QString &ReportName, const QString &Source, TrScriptHost Host, int TimeLimitMs);
    ~TrScript();

    // Calls "<Name>_OnBeforePrint" of a band or object when the script has it. For a text object
    // Text is what it shows; the handler may change it through its argument's Text.
    void BeforePrint(const QString &Name, QString *Text = nullptr);
    // Calls the script's function Name without arguments when it has one; false when it has none.
    bool CallIfExists(const QString &Name);

private:
    void Check(const QJSValue &Result, const QString &Where);
    struct Watchdog;
    QString m_report;
    int m_limitMs;
    std::unique_ptr<QJSEngine> m_engine;
    std::unique_ptr<QObject> m_bridge;
    std::unique_ptr<QObject> m_lent;
    std::unique_ptr<class TrScriptBindings> m_bindings;
    std::unique_ptr<Watchdog> m_watchdog;
};
