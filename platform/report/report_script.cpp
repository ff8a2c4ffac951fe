/*
 * Runs the script of a report template in its own QJSEngine, under a time limit, and gives it a
 * Report object to work with. The constructor publishes Report, the lent objects and the bindings
 * before it evaluates the source; after that BeforePrint and CallIfExists call the functions the
 * source has defined. Each run goes the same way: arm the watchdog, run, disarm it, then let Check
 * turn a timeout or a script error into an EbvxException. In the other direction, methods called
 * by the script report failures with throwError, which raises a JavaScript exception.
 */
#include "report/report_script.h"

#include <QMap>

#include "ground/exceptions.h"
#include "report/report_bindings.h"
#include "report/report_decimal.h"
#include "report/report_engine.h"
#include "report/report_library.h"
#include "report/report_script_bridge.h"

#include <QDate>
#include <QDateTime>
#include <QJSEngine>
#include <QJSValue>
#include <QRegularExpression>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// ---- the script's objects ----

QVariant TrScriptReport::ToScript(const QVariant &V)
{
    // Compared by metatype ahead of the switch, since the id of a custom type is given at run time
    // and cannot be a case label. Decimals go as text because a JavaScript number is a binary
    // double and would lose digits.
    if (V.metaType() == QMetaType::fromType<TrDecimal>())
        return V.value<TrDecimal>().ToString();
    switch (V.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        // Ids may pass 2^53: they go as text.
        return V.toString();
    case QMetaType::QDate:
        return V.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    default:
        return V;
    }
}

// throwError only marks the exception in the engine and the C++ code runs on, so each such call
// here is followed by a return whose value the script never sees.
QVariant TrScriptReport::GetVariable(const QString &Name) const
{
    if (!m_host.HasVariable(Name)) {
        qjsEngine(this)->throwError(QJSValue::ReferenceError, QStringLiteral("Неизвестная переменная \"%1\"").arg(Name));
        return QVariant();
    }
    return ToScript(m_host.Variable(Name));
}

// Takes text, booleans and whole numbers; null, undefined and objects are refused. On any refusal
// the variable keeps its old value, because the host is called only at the end.
void TrScriptReport::SetVariable(const QString &Name, const QJSValue &Value)
{
    QVariant v;
    if (Value.isString()) {
        v = Value.toString();
    } else if (Value.isBool()) {
        v = Value.toBool();
    } else if (Value.isNumber()) {
        const double d = Value.toNumber();
        // Beyond 2^53 a double no longer holds every whole number, so a larger one may already be
        // wrong. 12 is stored as an integer, 12.5 is refused, and "12.5" passes as text in the
        // branch above.
        if (d != double(qint64(d)) || d > 9007199254740992.0 || d < -9007199254740992.0) {
            qjsEngine(this)->throwError(QJSValue::TypeError,
                                        QStringLiteral("Переменная \"%1\": дробное число передаётся текстом").arg(Name));
            return;
        }
        v = qint64(d);
    } else {
        qjsEngine(this)->throwError(QJSValue::TypeError, QStringLiteral("Переменная \"%1\": значение не текст и не число").arg(Name));
        return;
    }
    m_host.SetVariable(Name, v);
}

QVariant TrScriptReport::Field(const QString &Name) const
{
    // Split at the first dot: "A.B.C" asks data set "A" for field "B.C". A name with no dot or
    // with one at the start is refused.
    const qsizetype dot = Name.indexOf(QLatin1Char('.'));
    if (dot <= 0) {
        qjsEngine(this)->throwError(QJSValue::TypeError, QStringLiteral("Поле \"%1\" не вида набор.поле").arg(Name));
        return QVariant();
    }
    try {
        return ToScript(m_host.Field(Name.left(dot), Name.mid(dot + 1)));
    } catch (const EbvxException &e) {
        qjsEngine(this)->throwError(QJSValue::GenericError, e.Message());
        return QVariant();
    }
}

namespace {

// Parses one operand and, if it is no number, leaves a TypeError pending in the engine. Callers
// join two calls with &&, so the second operand is not parsed after a failure and only one error
// is raised.
bool ParseArg(const QObject *Self, const QString &Text, TrDecimal &D)
{
    if (TrDecimal::TryParse(Text, D))
        return true;
    qjsEngine(Self)->throwError(QJSValue::TypeError, QStringLiteral("\"%1\" не число").arg(Text));
    return false;
}

} // namespace

// Operands and result are text, so the sum is made in TrDecimal and not in doubles. The empty
// string returned on failure comes with a pending exception and is not a result.
QString TrScriptReport::Add(const QString &A, const QString &B) const
{
    TrDecimal a, b;
    return ParseArg(this, A, a) && ParseArg(this, B, b) ? (a + b).ToString() : QString();
}

QString TrScriptReport::Sub(const QString &A, const QString &B) const
{
    TrDecimal a, b;
    return ParseArg(this, A, a) && ParseArg(this, B, b) ? (a - b).ToString() : QString();
}

QString TrScriptReport::Mul(const QString &A, const QString &B) const
{
    TrDecimal a, b;
    return ParseArg(this, A, a) && ParseArg(this, B, b) ? (a * b).ToString() : QString();
}

int TrScriptReport::Compare(const QString &A, const QString &B) const
{
    TrDecimal a, b;
    return ParseArg(this, A, a) && ParseArg(this, B, b) ? a.Compare(b) : 0;
}

// The number of decimals is forced into 0 to 12: 20 becomes 12 and -1 becomes 0.
QString TrScriptReport::Fixed(const QString &A, int Decimals) const
{
    TrDecimal a;
    return ParseArg(this, A, a) ? a.ToFixed(qBound(0, Decimals, 12)) : QString();
}

// ---- the time limit ----

// Interrupts the engine when a call into the script passes its deadline.
struct TrScript::Watchdog
{
    QJSEngine *Engine;
    std::mutex M;
    std::condition_variable C;
    bool Armed = false, Quit = false;
    std::chrono::steady_clock::time_point Deadline;
    // Declared last, so that the mutex, the condition and the flags exist before the thread starts
    // to use them.
    std::thread T;

    explicit Watchdog(QJSEngine *E) : Engine(E), T([this] { Loop(); }) {}
    // Quit is set under the lock so that Loop cannot miss it between its test and its wait. The
    // join means that no interrupt can reach the engine after this.
    ~Watchdog()
    {
        {
            std::lock_guard l(M);
            Quit = true;
        }
        C.notify_all();
        T.join();
    }
    // The notify wakes Loop from either wait, so that it takes up the new deadline.
    void Arm(int Ms)
    {
        {
            std::lock_guard l(M);
            Armed = true;
            Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
        }
        C.notify_all();
    }
    // Loop sets the interrupt only while holding the lock and with Armed true, so no interrupt
    // comes after this returns. No notify is needed: Loop wakes at the old deadline, sees Armed
    // false and goes back to waiting.
    void Disarm()
    {
        std::lock_guard l(M);
        Armed = false;
    }
    void Loop()
    {
        std::unique_lock l(M);
        while (!Quit) {
            if (!Armed) {
                C.wait(l);
                continue;
            }
            // Between the start of the wait and its end the call may have finished and another
            // been armed, so the timeout alone proves nothing. Armed at 0 for 1000 ms and again at
            // 900, the deadline is 1900, and a wake at 1000 must not interrupt.
            if (C.wait_until(l, Deadline) == std::cv_status::timeout && Armed && !Quit &&
                std::chrono::steady_clock::now() >= Deadline) {
                Engine->setInterrupted(true);
                Armed = false;
            }
        }
    }
};

// ---- the script ----

namespace {
// A local static, so it exists whenever the first registration comes, even during static
// initialisation.
QMap<QString, TrScriptObjectFactory> &LentObjects()
{
    static QMap<QString, TrScriptObjectFactory> M;
    return M;
}
} // namespace

// Registering a name again replaces its factory, but only for scripts built later: TrLentObjects
// keeps its own copy of the map.
void RegisterScriptObject(const QString &Name, TrScriptObjectFactory Factory) { LentObjects().insert(Name, std::move(Factory)); }
void UnregisterScriptObject(const QString &Name) { LentObjects().remove(Name); }
bool IsScriptObjectRegistered(const QString &Name) { return LentObjects().contains(Name); }

// Hands the lent objects to the script; the factories are taken when the script is built.
class TrLentObjects : public QObject
{
    Q_OBJECT
public:
    TrLentObjects(QJSEngine *Engine, QMap<QString, TrScriptObjectFactory> Factories)
        : m_engine(Engine), m_factories(std::move(Factories)) {}
    // Runs the factory on every call from the script. A missing factory or a null object becomes
    // null in the script, and a C++ exception is turned into a script error, since it must not
    // pass through the engine's own frames.
    Q_INVOKABLE QJSValue Get(const QString &Name)
    {
        try {
            QObject *o = m_factories.value(Name) ? m_factories.value(Name)() : nullptr;
            if (!o)
                return QJSValue(QJSValue::NullValue);
            // Without this the garbage collector could delete an object that has no parent,
            // although C++ still owns it.
            QJSEngine::setObjectOwnership(o, QJSEngine::CppOwnership);
            return m_engine->newQObject(o);
        } catch (const std::exception &e) {
            m_engine->throwError(QString::fromUtf8(e.what()));
            return QJSValue();
        }
    }

private:
    QJSEngine *m_engine;
    QMap<QString, TrScriptObjectFactory> m_factories;
};

TrScript::TrScript(const QString &ReportName, const QString &Source, TrScriptHost Host, int TimeLimitMs)
    : m_report(ReportName), m_limitMs(TimeLimitMs), m_engine(std::make_unique<QJSEngine>())
{
    // No extensions: the script gets the plain language, the report and nothing of the system.
    auto equip = Host.Equip;
    // Host is moved away here, which is why its Equip was copied out first.
    m_bridge = std::make_unique<TrScriptReport>(std::move(Host));
    QJSValue report = m_engine->newQObject(m_bridge.get());
    QJSEngine::setObjectOwnership(m_bridge.get(), QJSEngine::CppOwnership);
    m_engine->globalObject().setProperty(QStringLiteral("Report"), report);
    if (!LentObjects().isEmpty()) {
        auto lent = std::make_unique<TrLentObjects>(m_engine.get(), LentObjects());
        QJSValue getter = m_engine->newQObject(lent.get());
        QJSEngine::setObjectOwnership(lent.get(), QJSEngine::CppOwnership);
        for (const QString &name : LentObjects().keys()) {
            // The outer function fixes g and n for each name, so the global becomes a function
            // that returns the object. The script writes Name(), and the object is fetched at that
            // moment.
            QJSValue make = m_engine->evaluate(QStringLiteral("(function(g, n) { return function() { return g.Get(n); }; })"));
            m_engine->globalObject().setProperty(name, make.call({getter, QJSValue(name)}));
        }
        m_lent = std::move(lent);
    }
    m_bindings = std::make_unique<TrScriptBindings>(m_engine.get());
    static_cast<TrScriptReport *>(m_bridge.get())->SetBindings(m_bindings.get());
    if (equip)
        equip(*m_bindings);
    m_watchdog = std::make_unique<Watchdog>(m_engine.get());
    // Modules would load files: a script is one piece of text.
    static const QRegularExpression importRe(QStringLiteral("\\bimport\\s*[(\"'{*]|\\bimport\\b\\s*\\w"));
    // The test reads the plain text of the source, before any of it is run.
    if (importRe.match(Source).hasMatch())
        throw EbvxException(QStringLiteral("Сценарий шаблона \"%1\": модули (import) не допускаются").arg(m_report));
    // The time limit covers the top-level code here, and each later handler call gets the full
    // limit anew.
    m_watchdog->Arm(m_limitMs);
    const QJSValue r = m_engine->evaluate(Source, QStringLiteral("script"));
    m_watchdog->Disarm();
    Check(r, QString());
}

TrScript::~TrScript()
{
    // The watchdog goes first, as its thread holds a bare pointer to the engine. The bindings were
    // built on the engine and go before it too. The bridge and the lent objects are not reset
    // here, so they are still there while the engine is torn down.
    m_watchdog.reset();
    m_bindings.reset();
    m_engine.reset();
}

void TrScript::Check(const QJSValue &Result, const QString &Where)
{
    const QString at = Where.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(Where);
    // Tested before the result, because an interrupted run is to be reported as a timeout. The
    // flag stays set until cleared, and without the reset every later call into this engine would
    // be stopped as well.
    if (m_engine->isInterrupted()) {
        m_engine->setInterrupted(false);
        throw EbvxException(QStringLiteral("Сценарий шаблона \"%1\"%2 прерван: он выполнялся дольше %3 мс")
                                .arg(m_report, at)
                                .arg(m_limitMs));
    }
    if (Result.isError())
        throw EbvxException(QStringLiteral("Ошибка в сценарии шаблона \"%1\"%2, строка %3: %4")
                                .arg(m_report, at, Result.property(QStringLiteral("lineNumber")).toString(), Result.toString()));
}

// Calls the function named after the object, "Memo1_OnBeforePrint" for "Memo1", if the script has
// one. The handler gets an object with Name and, if the caller passes Text, the text, which it may
// change.
void TrScript::BeforePrint(const QString &Name, QString *Text)
{
    if (Name.isEmpty())
        return;
    const QString handler = Name + QStringLiteral("_OnBeforePrint");
    const QJSValue f = m_engine->globalObject().property(handler);
    if (!f.isCallable())
        return;
    QJSValue arg = m_engine->newObject();
    arg.setProperty(QStringLiteral("Name"), Name);
    if (Text)
        arg.setProperty(QStringLiteral("Text"), *Text);
    m_watchdog->Arm(m_limitMs);
    const QJSValue r = f.call({arg});
    m_watchdog->Disarm();
    Check(r, handler);
    // Read back only after Check, so a handler that fails leaves the caller's text unchanged.
    if (Text)
        *Text = arg.property(QStringLiteral("Text")).toString();
}

// False means only that the script has no such function. A function that fails throws from Check,
// and its return value is not used.
bool TrScript::CallIfExists(const QString &Name)
{
    const QJSValue f = m_engine->globalObject().property(Name);
    if (!f.isCallable())
        return false;
    m_watchdog->Arm(m_limitMs);
    const QJSValue r = f.call();
    m_watchdog->Disarm();
    Check(r, Name);
    return true;
}

QString TrScriptReport::ExportFileName() const { return ProgramExportFileName(); }

void TrScriptReport::SetExportFileName(const QString &Value) { ProgramExportFileName() = Value; }

// Every failure derived from Exception is caught here and raised again as a script error, so the
// script can handle it with try and catch. The result false goes with that pending error.
bool TrScriptReport::Export(const QJSValue &Filter)
{
    QJSEngine *engine = qjsEngine(this);
    try {
        if (!m_bindings || !m_host.Export)
            throw EbvxException(QStringLiteral("Экспорт из сценария здесь недоступен"));
        const auto *f = static_cast<const TrScriptExportFilter *>(m_bindings->Resolve(Filter, QStringLiteral("TfrxCustomExportFilter")));
        const auto *folder = static_cast<const QString *>(m_bindings->Context(QStringLiteral("script-folder")));
        // The filter's own file name comes before the one set for the whole program.
        const QString name = f->FileName.isEmpty() ? ProgramExportFileName() : f->FileName;
        if (name.isEmpty())
            throw EbvxException(QStringLiteral("Не задано имя файла экспорта"));
        // An empty path stands for refusal, both when no report folder is known and when
        // ConfinedPath gives none, so the host's export is not reached without a folder to hold
        // the file.
        const QString path = folder ? ConfinedPath(*folder, name) : QString();
        if (path.isEmpty())
            throw EbvxException(QStringLiteral("Файл экспорта \"%1\" вне папки отчёта").arg(name));
        return m_host.Export(*f, path);
    } catch (const Exception &e) {
        if (engine)
            engine->throwError(QJSValue::GenericError, QStringLiteral("Report.Export: %1").arg(e.Message()));
    }
    return false;
}

#include "report_script.moc"
