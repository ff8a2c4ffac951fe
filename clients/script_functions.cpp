#include "script_functions.h"

#include "main_window.h"

#include "report/report_bindings.h"
#include "ui/data_module.h"

#include <utility>

namespace {

const QString kModuleName = QStringLiteral("uClients_frxRTTI");

// "function GetCurrentClientID: Integer" -> "GetCurrentClientID".
QString FunctionName(const QString &Declaration)
{
    const QString rest = Declaration.section(u' ', 1);
    qsizetype end = 0;
    while (end < rest.size() && (rest.at(end).isLetterOrNumber() || rest.at(end) == u'_'))
        ++end;
    return rest.left(end);
}

std::vector<std::pair<QString, TScriptModuleClass>> &ModuleList()
{
    static std::vector<std::pair<QString, TScriptModuleClass>> list;
    return list;
}

} // namespace

void TScriptModules::Add(const QString &Name, TScriptModuleClass Class)
{
    for (auto &[name, cls] : ModuleList())
        if (name.compare(Name, Qt::CaseInsensitive) == 0) {
            cls = std::move(Class);
            return;
        }
    ModuleList().emplace_back(Name, std::move(Class));
}

void TScriptModules::Remove(const QString &Name)
{
    auto &list = ModuleList();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->first.compare(Name, Qt::CaseInsensitive) == 0) {
            list.erase(it);
            return;
        }
}

bool TScriptModules::Contains(const QString &Name)
{
    for (const auto &[name, cls] : ModuleList())
        if (name.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::vector<std::unique_ptr<TScriptModule>> TScriptModules::CreateModules()
{
    std::vector<std::unique_ptr<TScriptModule>> result;
    for (const auto &[name, cls] : ModuleList())
        if (cls)
            if (std::unique_ptr<TScriptModule> m = cls())
                result.push_back(std::move(m));
    return result;
}

std::vector<TScriptFunctionDecl> TFunctions::Declarations() const
{
    const QString category = QStringLiteral("bxClients");
    return {
        {QStringLiteral("function GetCurrentClientID: Integer"), category, QStringLiteral("Возвращает ID текущего клиента")},
        {QStringLiteral("function GetCurrentContractID: Integer"), category, QStringLiteral("Возвращает ID текущего договора")},
        {QStringLiteral("function GetCurrentServiceGroupID: Integer"), category,
         QStringLiteral("Возвращает ID текущей группы услуг")},
        {QStringLiteral("function GetCurrentServiceID: Integer"), category, QStringLiteral("Возвращает ID текущей услуги")},
        {QStringLiteral("function GetCurrentWireID: Integer"), category, QStringLiteral("Возвращает ID текущего ресурса")},
    };
}

QVariant TFunctions::CallMethod(const QString &MethodName, const QVariantList &)
{
    // A report may run before the main window exists (or after it is gone).
    auto *main = qobject_cast<TfrmMain *>(frmMain.data());
    if (!main)
        return QVariant(qint64(0));
    if (MethodName == QLatin1String("GETCURRENTCLIENTID"))
        return QVariant(main->ClientID());
    if (MethodName == QLatin1String("GETCURRENTCONTRACTID"))
        return QVariant(main->GetCurrentContractID());
    if (MethodName == QLatin1String("GETCURRENTSERVICEGROUPID"))
        return QVariant(main->GetCurrentServiceGroupID());
    if (MethodName == QLatin1String("GETCURRENTSERVICEID"))
        return QVariant(main->GetCurrentServiceID());
    if (MethodName == QLatin1String("GETCURRENTWIREID"))
        return QVariant(main->GetCurrentWireID());
    return QVariant();
}

void RegisterClientsScriptFunctions()
{
    TScriptModules::Add(kModuleName, [] { return std::make_unique<TFunctions>(); });
    // The report scripts call them as globals, listed with their descriptions in the designer.
    TrBindingRegistry &R = TrBindingRegistry::Global();
    for (const TScriptFunctionDecl &d : TFunctions().Declarations()) {
        const QString name = FunctionName(d.Declaration);
        R.AddGlobal(name, d.Declaration, d.Category, d.Description, [upper = name.toUpper()](const TrCall &C) {
            QVariantList args;
            for (int i = 0; i < C.Count(); ++i)
                args << C.Arg(i).toVariant();
            return ToScriptValue(C.Engine(), TFunctions().CallMethod(upper, args));
        });
    }
}

void UnregisterClientsScriptFunctions()
{
    TScriptModules::Remove(kModuleName);
    for (const TScriptFunctionDecl &d : TFunctions().Declarations())
        TrBindingRegistry::Global().RemoveGlobal(FunctionName(d.Declaration));
}
