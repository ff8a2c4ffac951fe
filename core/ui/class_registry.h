#pragma once
// Classes looked up by name: record forms chosen by the metadata, frames opened by class name.
// Each program registers its classes explicitly at start (a static initialiser in a static
// library would be dropped by the linker). Names compare without regard to letter case.

#include "ground/exceptions.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class EClassNotFound : public EbvxException
{
public:
    explicit EClassNotFound(const QString &AName);
};

// Makes an object of the class; Parent is where a widget shows (and who frees it when given).
using TClassFactory = std::function<std::unique_ptr<QObject>(QWidget *Parent)>;

class TbvxClassRegistry
{
public:
    // A second registration of a name replaces the first.
    static void RegisterClass(const QString &Name, const QMetaObject *MetaObject, TClassFactory Factory);
    template <class T>
    static void Register(const QString &Name = QString::fromLatin1(T::staticMetaObject.className()))
    {
        RegisterClass(Name, &T::staticMetaObject,
                      [](QWidget *Parent) -> std::unique_ptr<QObject> { return std::make_unique<T>(Parent); });
    }
    static void UnregisterClass(const QString &Name);
    static bool IsRegistered(const QString &Name);
    // Nil when not registered.
    static const QMetaObject *FindClass(const QString &Name);
    static QStringList RegisteredNames();

    // Raises EClassNotFound for an unknown name.
    static std::unique_ptr<QObject> Create(const QString &Name, QWidget *Parent = nullptr);
    // Also raises EClassNotFound when the registered class is not a T.
    template <class T>
    static std::unique_ptr<T> CreateAs(const QString &Name, QWidget *Parent = nullptr)
    {
        const QMetaObject *meta = FindClass(Name);
        if (!meta || !meta->inherits(&T::staticMetaObject))
            throw EClassNotFound(Name);
        std::unique_ptr<QObject> object = Create(Name, Parent);
        return std::unique_ptr<T>(static_cast<T *>(object.release()));
    }
};
