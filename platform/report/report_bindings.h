#pragma once
// The vocabulary that template scripts see besides the report itself: enumerations, classes with
// ancestors, methods, read-only and writable properties, and global functions with a category and
// a help text. Registration is a table: every member is registered together with the code that
// serves it, so no member can answer a silent 0.
//
// Objects cross into a script as checked handles, never as addresses: the script holds a number
// that its handle table resolves on every call. A handle of an object that is gone, a number the
// table never gave out or a handle of another class gives a script error, never a crash.

#include "report/report_decimal.h"

#include <QJSValue>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class QJSEngine;
class TrScriptBindings;

// One call of a member or a global function, as its handler gets it.
class TrCall
{
public:
    TrCall(TrScriptBindings &B, void *Self, QJSValueList Args) : m_b(B), m_self(Self), m_args(std::move(Args)) {}

    TrScriptBindings &Bindings() const { return m_b; }
    QJSEngine *Engine() const;
    // The instance (null for a global function); its type is the registering class or a descendant.
    template <class T> T *Self() const { return static_cast<T *>(m_self); }

    int Count() const { return int(m_args.size()); }
    QJSValue Arg(int I) const { return I < m_args.size() ? m_args.at(I) : QJSValue(); }
    bool Has(int I) const { return I < m_args.size() && !m_args.at(I).isUndefined(); }
    QString Str(int I, const QString &Def = QString()) const;
    // An integer from a number or a text of digits; a fraction or a number past 2^53 is refused.
    qint64 Int(int I, qint64 Def = 0) const;
    // An exact decimal from a text or an integral number; a fractional JS number is refused,
    // since it has already lost its exactness.
    TrDecimal Dec(int I) const;
    bool Bool(int I, bool Def = false) const;
    // The object behind a handle argument, checked against Class (or a descendant).
    void *Object(int I, const QString &Class) const;
    // A var parameter: the script passes an object and gets the value in its "value".
    void SetVar(int I, const QJSValue &Value) const;

private:
    TrScriptBindings &m_b;
    void *m_self;
    QJSValueList m_args;
};

using TrHandler = std::function<QJSValue(const TrCall &)>;
using TrWriter = std::function<void(const TrCall &, const QJSValue &)>;

struct TrBindingMember
{
    enum Kind { Method, Property };
    Kind MemberKind = Method;
    QString Name;
    QString Declaration; // the heading shown by the designer
    TrHandler Handler;   // the method, or the property's reader
    TrWriter Writer;     // null: the property is read-only
};

// Makes an object a script creates with "<Class>.Create(...)"; the script's run owns it.
using TrFactory = std::function<std::shared_ptr<void>(const TrCall &)>;

struct TrBindingClass
{
    QString Name, Ancestor;
    QList<TrBindingMember> Members;
    QString CreateDeclaration;
    TrFactory Create;        // null: scripts cannot create the class
};

struct TrBindingGlobal
{
    QString Name, Declaration, Category, Help;
    TrHandler Handler;
};

class TrBindingRegistry
{
public:
    // The one registry of the program; modules add their vocabulary at start-up.
    static TrBindingRegistry &Global();

    // Names separated by commas (blanks trimmed) become constants 0, 1, 2 ...
    void AddEnum(const QString &Name, const QString &Names);
    // A named integer constant (format codes and the like).
    void AddConstant(const QString &Name, int Value) { m_constants.insert(Name, Value); }
    const QMap<QString, int> &Constants() const { return m_constants; }
    // A second registration of a known class changes nothing and returns false.
    bool AddClass(const QString &Name, const QString &Ancestor = QString());
    void AddMethod(const QString &Class, const QString &Name, const QString &Declaration, TrHandler Handler);
    void AddProperty(const QString &Class, const QString &Name, const QString &Type, TrHandler Reader,
                     TrWriter Writer = {});
    void AddGlobal(const QString &Name, const QString &Declaration, const QString &Category, const QString &Help,
                   TrHandler Handler);
    // Scripts create the class by "<Class>.Create(...)" and may free it early with "Free()"; what
    // a run made is freed with its script, and a handle of a freed object raises.
    void AddConstructor(const QString &Class, const QString &Declaration, TrFactory Make);
    // Removes a module's globals again (program end, tests).
    void RemoveGlobal(const QString &Name);

    bool HasClass(const QString &Name) const { return m_classes.contains(Name.toLower()); }
    const TrBindingClass *Class(const QString &Name) const;
    // The class and its ancestors, nearest first.
    QStringList Lineage(const QString &Class) const;
    bool IsA(const QString &Class, const QString &Ancestor) const;
    const TrBindingMember *FindMember(const QString &Class, const QString &Member) const;
    QList<TrBindingGlobal> Globals() const { return m_globals.values(); }
    // Classes a script can create.
    QStringList Creatable() const
    {
        QStringList out;
        for (const TrBindingClass &c : m_classes)
            if (c.Create)
                out.append(c.Name);
        return out;
    }
    const QMap<QString, QStringList> &Enums() const { return m_enums; }
    // The help shown for a global: its description, else its name.
    QString HelpOf(const QString &Global) const;

private:
    QMap<QString, TrBindingClass> m_classes; // by lower-case name
    QMap<QString, TrBindingGlobal> m_globals;
    QMap<QString, QStringList> m_enums;
    QMap<QString, int> m_constants;
};

// The handle table and the JavaScript side of the registry for one script engine.
class TrScriptBindings : public QObject
{
    Q_OBJECT
public:
    explicit TrScriptBindings(QJSEngine *Engine, const TrBindingRegistry &Registry = TrBindingRegistry::Global());
    ~TrScriptBindings() override;

    QJSEngine *Engine() const { return m_engine; }
    const TrBindingRegistry &Registry() const { return m_registry; }

    // A handle of an object of Class that Resolve finds while it lives (null once it is gone).
    QJSValue Wrap(const QString &Class, std::function<void *()> Resolve);
    template <class T> QJSValue WrapQObject(const QString &Class, T *Object)
    {
        if (!Object)
            return QJSValue(QJSValue::NullValue);
        QPointer<T> p(Object);
        return Wrap(Class, [p]() -> void * { return p.data(); });
    }
    // Publishes a handle as a global name of the script.
    void SetGlobal(const QString &Name, const QJSValue &Value);
    // The object behind a handle value, checked; throws EbvxException when it is not one.
    void *Resolve(const QJSValue &Handle, const QString &Class) const;
    QString ClassOf(const QJSValue &Handle) const;
    // The live object behind a handle of any class, null for anything else.
    void *ResolveAny(const QJSValue &Handle) const;
    // What the run lends to the global functions of its script (its parameter set, its folder).
    void SetContext(const QString &Key, void *Value) { m_context.insert(Key, Value); }
    void *Context(const QString &Key) const { return m_context.value(Key); }

    // Called from the script side.
    Q_INVOKABLE QJSValue Call(const QJSValue &Self, const QString &Class, const QString &Member, const QJSValue &Args);
    Q_INVOKABLE QJSValue Set(const QJSValue &Self, const QString &Class, const QString &Member, const QJSValue &Value);
    Q_INVOKABLE QJSValue CallGlobal(const QString &Name, const QJSValue &Args);
    Q_INVOKABLE QJSValue Construct(const QString &Class, const QJSValue &Args);
    // Frees an object the script created; false for any other.
    bool Release(void *Object);

private:
    struct Entry
    {
        QString Class;
        std::function<void *()> Resolve;
        QJSValue Object;
    };
    void Install();
    QJSValue Prototype(const QString &Class);
    QJSEngine *m_engine;
    const TrBindingRegistry &m_registry;
    QMap<qint64, Entry> m_handles;
    qint64 m_next = 1;
    QMap<QString, QJSValue> m_protos;
    QJSValue m_host;
    QMap<QString, void *> m_context;
    QMap<qint64, std::shared_ptr<void>> m_owned;
    qint64 m_nextOwned = 1;
};

// A value of the system as a script gets it: money and ids as exact texts, dates as texts.
QJSValue ToScriptValue(QJSEngine *Engine, const QVariant &V);
