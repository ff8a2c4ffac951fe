/*
 * Connects template scripts to C++ code by way of a registry of names and handlers.
 * TrBindingRegistry holds the vocabulary; a TrScriptBindings, built per engine, publishes it as
 * JavaScript globals and prototypes whose functions call back into Call, Set, CallGlobal and
 * Construct. Those find the handler, turn a script handle into an object pointer through the
 * handle table, and pass both on in a TrCall, whose accessors check and convert the arguments.
 * Failures travel as C++ exceptions up to these entry points and become script errors there.
 * Registration has to precede the building of the bindings, since names are published once, in the
 * constructor.
 */
#include "report/report_bindings.h"
#include "report/report_objects.h"

#include "ground/exceptions.h"
#include "report/report_library.h"
#include "report/report_script_bridge.h"

#include <QDate>
#include <QDateTime>
#include <QJSEngine>

#include <cmath>

namespace {

// Past this size neighbouring integers share one double, so a larger number may have changed
// before it got here.
constexpr double MaxExactInt = 9007199254740992.0; // 2^53

// Being noreturn, it can stand as a guard: code after a failed check may rely on the condition, as
// the pointer uses after null checks do.
[[noreturn]] void Fail(const QString &Text) { throw EbvxException(Text); }

} // namespace

// ---- values ----

QJSValue ToScriptValue(QJSEngine *Engine, const QVariant &V)
{
    // Missing and null values both reach the script as null, not as undefined.
    if (!V.isValid() || V.isNull())
        return QJSValue(QJSValue::NullValue);
    return Engine->toScriptValue(TrScriptReport::ToScript(V));
}

QJSEngine *TrCall::Engine() const { return m_b.Engine(); }

QString TrCall::Str(int I, const QString &Def) const
{
    // An omitted argument, undefined and null all give the default.
    if (!Has(I) || Arg(I).isNull())
        return Def;
    return Arg(I).toString();
}

// Tries number, then boolean, then text. 12.5 is refused, true gives 1 and " 42 " gives 42; an
// empty text is an error, not the default. Text is the way to pass the whole 64-bit range.
qint64 TrCall::Int(int I, qint64 Def) const
{
    if (!Has(I) || Arg(I).isNull())
        return Def;
    const QJSValue v = Arg(I);
    if (v.isNumber()) {
        const double d = v.toNumber();
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > MaxExactInt)
            Fail(QStringLiteral("Аргумент %1: %2 не целое число; большие числа передаются текстом").arg(I + 1).arg(d));
        return qint64(d);
    }
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    bool ok = false;
    const qint64 n = v.toString().trimmed().toLongLong(&ok);
    if (!ok)
        Fail(QStringLiteral("Аргумент %1: \"%2\" не целое число").arg(I + 1).arg(v.toString()));
    return n;
}

// There is no default here: an omitted argument goes on to TryParse as the text "undefined". The
// number 5 is taken as it is, 0.1 as a number raises, and "0.1" as text is left to the decimal
// parser.
TrDecimal TrCall::Dec(int I) const
{
    const QJSValue v = Arg(I);
    if (v.isNumber()) {
        const double d = v.toNumber();
        if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > MaxExactInt)
            Fail(QStringLiteral("Аргумент %1: дробное число передаётся текстом (\"%2\")").arg(I + 1).arg(d));
        return TrDecimal(qint64(d));
    }
    TrDecimal r;
    if (!TrDecimal::TryParse(v.toString(), r))
        Fail(QStringLiteral("Аргумент %1: \"%2\" не число").arg(I + 1).arg(v.toString()));
    return r;
}

bool TrCall::Bool(int I, bool Def) const
{
    if (!Has(I) || Arg(I).isNull())
        return Def;
    // JavaScript truthiness applies, so any non-empty text, even "false", counts as true.
    return Arg(I).toBool();
}

void *TrCall::Object(int I, const QString &Class) const { return m_b.Resolve(Arg(I), Class); }

void TrCall::SetVar(int I, const QJSValue &Value) const
{
    // A QJSValue of an object refers to that same object, so setting the property on this local
    // copy is seen by the script.
    QJSValue holder = Arg(I);
    if (!holder.isObject())
        Fail(QStringLiteral("Аргумент %1 передаётся объектом, в его value возвращается значение").arg(I + 1));
    holder.setProperty(QStringLiteral("value"), Value);
}

// ---- registry ----

TrBindingRegistry &TrBindingRegistry::Global()
{
    static TrBindingRegistry R;
    // The static makes both registrations run once, on the first call, with the library first.
    // They get R as an argument because calling Global() from inside them would re-enter this
    // initialisation, which C++ leaves undefined.
    static const bool library = (RegisterReportLibrary(R), RegisterEngineBindings(R), true);
    Q_UNUSED(library);
    return R;
}

// Blank names are dropped before numbering: "a, b,,c" gives a = 0, b = 1, c = 2. Registering the
// same Name again replaces the list.
void TrBindingRegistry::AddEnum(const QString &Name, const QString &Names)
{
    QStringList list;
    for (const QString &n : Names.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!n.trimmed().isEmpty())
            list.append(n.trimmed());
    m_enums.insert(Name, list);
}

bool TrBindingRegistry::AddClass(const QString &Name, const QString &Ancestor)
{
    if (m_classes.contains(Name.toLower()))
        return false;
    // The key is lower-case while Name keeps its spelling for scripts and messages. The ancestor
    // is not looked up here, so it may be registered later.
    m_classes.insert(Name.toLower(), TrBindingClass{Name, Ancestor, {}, {}, {}});
    return true;
}

void TrBindingRegistry::AddMethod(const QString &Class, const QString &Name, const QString &Declaration, TrHandler Handler)
{
    auto it = m_classes.find(Class.toLower());
    // The class must already exist, and an empty handler is refused at registration so that Call
    // can invoke it unchecked.
    if (it == m_classes.end() || !Handler)
        Fail(QStringLiteral("Регистрация %1.%2: класс не зарегистрирован или нет обработчика").arg(Class, Name));
    it->Members.append({TrBindingMember::Method, Name, Declaration, std::move(Handler), {}});
}

void TrBindingRegistry::AddProperty(const QString &Class, const QString &Name, const QString &Type, TrHandler Reader,
                                    TrWriter Writer)
{
    auto it = m_classes.find(Class.toLower());
    if (it == m_classes.end() || !Reader)
        Fail(QStringLiteral("Регистрация %1.%2: класс не зарегистрирован или нет чтения").arg(Class, Name));
    // The reader takes the Handler slot, which lets Call serve getters and methods alike. An empty
    // Writer marks the property read-only.
    it->Members.append({TrBindingMember::Property, Name, QStringLiteral("property %1: %2").arg(Name, Type), std::move(Reader),
                        std::move(Writer)});
}

void TrBindingRegistry::AddGlobal(const QString &Name, const QString &Declaration, const QString &Category,
                                  const QString &Help, TrHandler Handler)
{
    if (!Handler)
        Fail(QStringLiteral("Регистрация %1: нет обработчика").arg(Name));
    // Global names are case-sensitive, unlike class names, and a second registration replaces the
    // first.
    m_globals.insert(Name, {Name, Declaration, Category, Help, std::move(Handler)});
}

void TrBindingRegistry::RemoveGlobal(const QString &Name) { m_globals.remove(Name); }

const TrBindingClass *TrBindingRegistry::Class(const QString &Name) const
{
    auto it = m_classes.constFind(Name.toLower());
    // An empty or unregistered ancestor gives null here, which is what ends the walk in Lineage.
    return it == m_classes.constEnd() ? nullptr : &*it;
}

void TrBindingRegistry::AddConstructor(const QString &AClass, const QString &Declaration, TrFactory Make)
{
    auto it = m_classes.find(AClass.toLower());
    if (it == m_classes.end())
        throw EbvxException(QStringLiteral("Класс %1 не зарегистрирован").arg(AClass));
    it->CreateDeclaration = Declaration;
    it->Create = std::move(Make);
    // Each creatable class also gets Free, which works through Release and so raises for an object
    // that the program, not the script, made.
    AddMethod(AClass, QStringLiteral("Free"), QStringLiteral("procedure Free"), [](const TrCall &C) {
        if (!C.Bindings().Release(C.Self<void>()))
            throw EbvxException(QStringLiteral("Объект создан не сценарием"));
        return QJSValue();
    });
}

QStringList TrBindingRegistry::Lineage(const QString &Class) const
{
    QStringList out;
    // The contains test stops a circular ancestry: A under B under A yields A, B and ends.
    for (const TrBindingClass *c = this->Class(Class); c && !out.contains(c->Name); c = this->Class(c->Ancestor))
        out.append(c->Name);
    return out;
}

// A class counts as its own ancestor; an unregistered class has an empty lineage and matches
// nothing.
bool TrBindingRegistry::IsA(const QString &Class, const QString &Ancestor) const
{
    for (const QString &c : Lineage(Class))
        if (c.compare(Ancestor, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Looks at the class's own members and not at its ancestors'. That is enough for Call and Set,
// because Prototype hands them the name of the class that declares the member.
const TrBindingMember *TrBindingRegistry::FindMember(const QString &Class, const QString &Member) const
{
    const TrBindingClass *c = this->Class(Class);
    if (!c)
        return nullptr;
    for (const TrBindingMember &m : c->Members)
        if (m.Name.compare(Member, Qt::CaseInsensitive) == 0)
            return &m;
    return nullptr;
}

QString TrBindingRegistry::HelpOf(const QString &Global) const
{
    auto it = m_globals.constFind(Global);
    if (it == m_globals.constEnd())
        return QString();
    return it->Help.isEmpty() ? it->Name : it->Help;
}

// ---- one script's side ----

TrScriptBindings::TrScriptBindings(QJSEngine *Engine, const TrBindingRegistry &Registry)
    : m_engine(Engine), m_registry(Registry)
{
    // Must precede newQObject: this object has no parent, so the engine would otherwise take
    // ownership and its garbage collector could delete it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    m_host = m_engine->newQObject(this);
    Install();
}

TrScriptBindings::~TrScriptBindings() = default;

// Enumerations, constants, functions and classes are written to the global object in that order,
// so on a name clash the later kind wins.
void TrScriptBindings::Install()
{
    QJSValue g = m_engine->globalObject();
    for (auto it = m_registry.Enums().cbegin(); it != m_registry.Enums().cend(); ++it) {
        for (int i = 0; i < it.value().size(); ++i)
            g.setProperty(it.value().at(i), i);
    }
    for (auto it = m_registry.Constants().cbegin(); it != m_registry.Constants().cend(); ++it)
        g.setProperty(it.key(), it.value());
    // The closure fixes host and name for one function and turns its arguments into a real array,
    // so a single CallGlobal serves any number of them.
    const QJSValue make = m_engine->evaluate(QStringLiteral(
        "(function(h, n) { return function() { return h.CallGlobal(n, Array.prototype.slice.call(arguments)); }; })"));
    for (const TrBindingGlobal &f : m_registry.Globals())
        g.setProperty(f.Name, make.call({m_host, QJSValue(f.Name)}));
    // Freezing the holder keeps a script from replacing Create.
    const QJSValue makeClass = m_engine->evaluate(QStringLiteral(
        "(function(h, c) { return Object.freeze({ Create: function() {"
        " return h.Construct(c, Array.prototype.slice.call(arguments)); } }); })"));
    for (const QString &name : m_registry.Creatable())
        g.setProperty(name, makeClass.call({m_host, QJSValue(name)}));
}

// Exceptions are caught here and raised in the engine with throwError, because they must not
// unwind through the JavaScript engine's frames. The undefined returned afterwards is not seen as
// a result, as the error is already pending.
QJSValue TrScriptBindings::Construct(const QString &AClass, const QJSValue &Args)
{
    try {
        const TrBindingClass *c = m_registry.Class(AClass);
        if (!c || !c->Create)
            Fail(QStringLiteral("Класс %1 сценарием не создаётся").arg(AClass));
        QJSValueList args;
        const int n = Args.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < n; ++i)
            args.append(Args.property(quint32(i)));
        std::shared_ptr<void> object = c->Create(TrCall(*this, nullptr, args));
        if (!object)
            Fail(QStringLiteral("Класс %1: объект не создан").arg(AClass));
        const qint64 id = m_nextOwned++;
        m_owned.insert(id, object);
        // The resolver looks the object up by number instead of holding the shared pointer. A
        // captured pointer would keep a freed object alive; this way it yields null after Release
        // and Resolve reports the object as deleted. The number is not reused, so a stale handle
        // cannot reach a newer object.
        return Wrap(c->Name, [this, id]() -> void * {
            auto it = m_owned.constFind(id);
            return it == m_owned.constEnd() ? nullptr : it->get();
        });
    } catch (const Exception &e) {
        m_engine->throwError(QJSValue::GenericError, QStringLiteral("%1.Create: %2").arg(AClass, e.Message()));
    } catch (const std::exception &e) {
        m_engine->throwError(QJSValue::GenericError, QStringLiteral("%1.Create: %2").arg(AClass, QString::fromUtf8(e.what())));
    }
    return QJSValue();
}

bool TrScriptBindings::Release(void *Object)
{
    for (auto it = m_owned.begin(); it != m_owned.end(); ++it)
        if (it->get() == Object) {
            // Drops the table's share of the object. Its handle entry stays, and from now on its
            // resolver finds nothing.
            m_owned.erase(it);
            return true;
        }
    return false;
}

// Built once per class and cached under the lower-case name, so handles of a class share one
// prototype. Members registered after that do not appear in it.
QJSValue TrScriptBindings::Prototype(const QString &Class)
{
    const QString key = Class.toLower();
    if (auto it = m_protos.constFind(key); it != m_protos.constEnd())
        return *it;
    // Kind 0 becomes a method, anything else a getter and setter pair. Each passes this to the
    // host as the handle to be checked, along with the class and member names. Non-configurable
    // definitions keep a script from redefining a member, and a setter without a writer throws
    // before it reaches Set.
    static const char *kMake =
        "(function(h, p, members) {"
        "  members.forEach(function(m) {"
        "    var cls = m[0], name = m[1], kind = m[2], rw = m[3];"
        "    if (kind === 0) {"
        "      Object.defineProperty(p, name, { configurable: false, writable: false,"
        "        value: function() { return h.Call(this, cls, name, Array.prototype.slice.call(arguments)); } });"
        "    } else {"
        "      Object.defineProperty(p, name, { configurable: false,"
        "        get: function() { return h.Call(this, cls, name, []); },"
        "        set: function(v) { if (!rw) throw new TypeError(cls + '.' + name + ': свойство только для чтения');"
        "                           h.Set(this, cls, name, v); } });"
        "    }"
        "  });"
        "  return p;"
        "})";
    QJSValue members = m_engine->newArray();
    quint32 n = 0;
    QStringList seen;
    // Nearest class first: a member of a descendant hides the ancestor's of the same name.
    for (const QString &c : m_registry.Lineage(Class)) {
        for (const TrBindingMember &m : m_registry.Class(c)->Members) {
            // Compared without case, as FindMember does: a descendant's "Name" also hides an
            // ancestor's "name". The script itself must use the registered spelling.
            if (seen.contains(m.Name, Qt::CaseInsensitive))
                continue;
            seen.append(m.Name);
            QJSValue row = m_engine->newArray(4);
            // The declaring class goes into the row, not the class asked for, because FindMember
            // does not search ancestors.
            row.setProperty(0, c);
            row.setProperty(1, m.Name);
            row.setProperty(2, m.MemberKind == TrBindingMember::Method ? 0 : 1);
            row.setProperty(3, bool(m.Writer));
            members.setProperty(n++, row);
        }
    }
    QJSValue proto = m_engine->evaluate(QString::fromUtf8(kMake)).call({m_host, m_engine->newObject(), members});
    m_protos.insert(key, proto);
    return proto;
}

// Every call makes a new number and a new script object, so two wraps of one C++ object are not
// equal in the script.
QJSValue TrScriptBindings::Wrap(const QString &Class, std::function<void *()> Resolve)
{
    if (!m_registry.HasClass(Class))
        Fail(QStringLiteral("Класс %1 не зарегистрирован").arg(Class));
    const qint64 id = m_next++;
    // Properties defined this way are neither writable nor enumerable, and freezing stops
    // additions, so the number in a handle stays the one it was given.
    static const char *kObj = "(function(p, h, c) { var o = Object.create(p);"
                              " Object.defineProperty(o, '__h', { value: h });"
                              " Object.defineProperty(o, '__c', { value: c }); return Object.freeze(o); })";
    QJSValue obj = m_engine->evaluate(QString::fromLatin1(kObj)).call({Prototype(Class), QJSValue(double(id)), QJSValue(Class)});
    // Keeps the script object itself beside the resolver, since Resolve compares identity and not
    // just the number.
    m_handles.insert(id, {m_registry.Class(Class)->Name, std::move(Resolve), obj});
    return obj;
}

void TrScriptBindings::SetGlobal(const QString &Name, const QJSValue &Value) { m_engine->globalObject().setProperty(Name, Value); }

// Goes from value to table entry, then class, then live object, each failure with its own message.
// The class check matters most: handlers cast the returned void pointer to their own type with no
// further test.
void *TrScriptBindings::Resolve(const QJSValue &Handle, const QString &Class) const
{
    if (Handle.isNull() || Handle.isUndefined())
        Fail(QStringLiteral("Ожидался объект %1, передано пустое значение").arg(Class));
    const QJSValue h = Handle.isObject() ? Handle.property(QStringLiteral("__h")) : QJSValue();
    auto it = h.isNumber() ? m_handles.constFind(qint64(h.toNumber())) : m_handles.constEnd();
    // The very object handed out: a copy of its number is a forgery.
    if (it == m_handles.constEnd() || !it->Object.strictlyEquals(Handle))
        Fail(QStringLiteral("Ожидался объект %1, передано иное значение").arg(Class));
    if (!m_registry.IsA(it->Class, Class))
        Fail(QStringLiteral("Ожидался объект %1, передан объект %2").arg(Class, it->Class));
    // Asked anew on each call and never cached, as the object may have gone since the last one.
    void *p = it->Resolve ? it->Resolve() : nullptr;
    if (!p)
        Fail(QStringLiteral("Объект %1 уже удалён").arg(it->Class));
    return p;
}

// Makes the same identity check as Resolve but returns null where that one throws, and also null
// for an object that is gone.
void *TrScriptBindings::ResolveAny(const QJSValue &Handle) const
{
    const QJSValue h = Handle.isObject() ? Handle.property(QStringLiteral("__h")) : QJSValue();
    auto it = h.isNumber() ? m_handles.constFind(qint64(h.toNumber())) : m_handles.constEnd();
    if (it == m_handles.constEnd() || !it->Object.strictlyEquals(Handle))
        return nullptr;
    return it->Resolve ? it->Resolve() : nullptr;
}

// The resolver is not run, so a handle whose object is gone still reports its class.
QString TrScriptBindings::ClassOf(const QJSValue &Handle) const
{
    const QJSValue h = Handle.isObject() ? Handle.property(QStringLiteral("__h")) : QJSValue();
    auto it = h.isNumber() ? m_handles.constFind(qint64(h.toNumber())) : m_handles.constEnd();
    return it == m_handles.constEnd() ? QString() : it->Class;
}

QJSValue TrScriptBindings::Call(const QJSValue &Self, const QString &Class, const QString &Member, const QJSValue &Args)
{
    try {
        const TrBindingMember *m = m_registry.FindMember(Class, Member);
        if (!m)
            Fail(QStringLiteral("%1.%2 не зарегистрирован").arg(Class, Member));
        // Class is the declaring class, and Resolve accepts its descendants, so an inherited
        // member works on a derived handle.
        void *self = Resolve(Self, Class);
        QJSValueList args;
        const int n = Args.property(QStringLiteral("length")).toInt();
        for (int i = 0; i < n; ++i)
            args.append(Args.property(quint32(i)));
        return m->Handler(TrCall(*this, self, args));
    } catch (const Exception &e) {
        m_engine->throwError(QJSValue::GenericError, QStringLiteral("%1.%2: %3").arg(Class, Member, e.Message()));
    } catch (const std::exception &e) {
        m_engine->throwError(QJSValue::GenericError, QStringLiteral("%1.%2: %3").arg(Class, Member, QString::fromUtf8(e.what())));
    }
    return QJSValue();
}

QJSValue TrScriptBindings::Set(const QJSValue &Self, const QString &Class, const QString &Member, const QJSValue &Value)
{
    try {
        const TrBindingMember *m = m_registry.FindMember(Class, Member);
        if (!m || !m->Writer)
            Fail(QStringLiteral("%1.%2: свойство только для чтения").arg(Class, Member));
        void *self = Resolve(Self, Class);
        // The new value is passed twice, as argument 0 and as Value, so a writer can use the
        // converting accessors of TrCall on it.
        m->Writer(TrCall(*this, self, {Value}), Value);
    } catch (const Exception &e) {
        m_engine->throwError(QJSValue::GenericError, QStringLiteral("%1.%2: %3").arg(Class, Member, e.Message()));
    } catch (const std::exception &e) {
        m_engine->throwError(QJSValue::GenericError, QStringLiteral("%1.%2: %3").arg(Class, Member, QString::fromUtf8(e.what())));
    }
    return QJSValue();
}

QJSValue TrScriptBindings::CallGlobal(const QString &Name, const QJSValue &Args)
{
    try {
        // A local copy of the list, so a handler that adds or removes globals does not disturb the
        // entry being run. Looking up at call time means a global removed after Install raises a
        // script error when called.
        const auto globals = m_registry.Globals();
        for (const TrBindingGlobal &f : globals)
            if (f.Name == Name) {
                QJSValueList args;
                const int n = Args.property(QStringLiteral("length")).toInt();
                for (int i = 0; i < n; ++i)
                    args.append(Args.property(quint32(i)));
                return f.Handler(TrCall(*this, nullptr, args));
            }
        Fail(QStringLiteral("Функция %1 не зарегистрирована").arg(Name));
    } catch (const Exception &e) {
        m_engine->throwError(QJSValue::GenericError, QStringLiteral("%1: %2").arg(Name, e.Message()));
    } catch (const std::exception &e) {
        m_engine->throwError(QJSValue::GenericError, QStringLiteral("%1: %2").arg(Name, QString::fromUtf8(e.what())));
    }
    return QJSValue();
}
