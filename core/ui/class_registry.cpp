/*
 * Keeps one process-wide map from lower-cased class name to meta-object and factory. Registration
 * fills it, and lookups and creation fold the name the same way before searching. A class must
 * therefore be registered before it is created by name.
 */
#include "ui/class_registry.h"

#include <map>

namespace {

struct TEntry
{
    QString Name;
    const QMetaObject *MetaObject = nullptr;
    TClassFactory Factory;
};

std::map<QString, TEntry> &Entries()
{
    // Built on the first call, so it exists however early a caller registers.
    static std::map<QString, TEntry> entries; // by lower-case name
    return entries;
}

} // namespace

EClassNotFound::EClassNotFound(const QString &AName)
    : EbvxException(QStringLiteral("Class %1 not found").arg(AName))
{
}

void TbvxClassRegistry::RegisterClass(const QString &Name, const QMetaObject *MetaObject, TClassFactory Factory)
{
    // Assignment replaces the whole entry, including the spelling that RegisteredNames returns.
    Entries()[Name.toLower()] = TEntry{Name, MetaObject, std::move(Factory)};
}

void TbvxClassRegistry::UnregisterClass(const QString &Name)
{
    Entries().erase(Name.toLower());
}

bool TbvxClassRegistry::IsRegistered(const QString &Name)
{
    return Entries().count(Name.toLower()) > 0;
}

const QMetaObject *TbvxClassRegistry::FindClass(const QString &Name)
{
    const auto it = Entries().find(Name.toLower());
    return it == Entries().end() ? nullptr : it->second.MetaObject;
}

QStringList TbvxClassRegistry::RegisteredNames()
{
    QStringList names;
    // Sorted by lower-case key, not by registration order.
    for (const auto &[key, entry] : Entries())
        names << entry.Name;
    return names;
}

std::unique_ptr<QObject> TbvxClassRegistry::Create(const QString &Name, QWidget *Parent)
{
    const auto it = Entries().find(Name.toLower());
    // An empty factory counts as not found, since calling it would throw std::bad_function_call.
    if (it == Entries().end() || !it->second.Factory)
        throw EClassNotFound(Name);
    return it->second.Factory(Parent);
}
