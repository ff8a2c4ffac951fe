#pragma once
// Functions of the report scripts that answer which client, contract, service group, service
// and resource the user has selected in the clients main window, so that a report started from
// a menu works on the current objects without asking.
//
// The report engine keeps a list of script modules (RTTI module classes); it makes one module
// of every listed class for each script it prepares and routes the calls of the functions the
// module declared to its call handler. The clients program lists TFunctions at start and takes
// it off the list at exit.

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

// One function a module adds to a script.
struct TScriptFunctionDecl
{
    QString Declaration;
    QString Category;
    QString Description;
};

// What a script module gives the engine: its declarations and one call handler for them.
class TScriptModule
{
public:
    virtual ~TScriptModule() = default;
    virtual std::vector<TScriptFunctionDecl> Declarations() const = 0;
    // MethodName comes in upper case, as the engine passes it; an unknown name gives an
    // invalid value.
    virtual QVariant CallMethod(const QString &MethodName, const QVariantList &Args) = 0;
};

using TScriptModuleClass = std::function<std::unique_ptr<TScriptModule>()>;

// The engine's list of module classes, by name; a second Add of a name replaces the first.
class TScriptModules
{
public:
    static void Add(const QString &Name, TScriptModuleClass Class);
    static void Remove(const QString &Name);
    static bool Contains(const QString &Name);
    // One fresh module of every listed class, in the order they were added.
    static std::vector<std::unique_ptr<TScriptModule>> CreateModules();
};

// The current objects of the clients main window; 0 when the window does not exist or nothing
// of that kind is selected.
class TFunctions : public TScriptModule
{
public:
    std::vector<TScriptFunctionDecl> Declarations() const override;
    QVariant CallMethod(const QString &MethodName, const QVariantList &Args) override;
};

// Lists TFunctions with the script modules (at program start) and takes it off (at exit).
void RegisterClientsScriptFunctions();
void UnregisterClientsScriptFunctions();
