#pragma once
// Read-only answers about the service classes and their call types, over the session's
// container database (the reference containers are loaded on first use).
#include "containers/container_types.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

class TbuField;
class TbuRecordSet;

class TServiceClassLookups
{
public:
    TServiceClassLookups() = delete;

    // The call types of the class, one character each; empty when it has none.
    static void GetCallTypesForServiceClass(QChar ServiceClass, QString &CallTypes);
    // The wire types of the class; empty when the class is unknown.
    static void GetWireTypesForServiceClass(QChar ServiceClass, QString &WireTypes);
    // The names and character codes of the classes whose character occurs in Field of Records,
    // in the order of the reference.
    static void GetUniqueServiceClasses(TbuRecordSet *Records, TbuField *Field, QStringList &Strings, QList<int> &Codes);
};
