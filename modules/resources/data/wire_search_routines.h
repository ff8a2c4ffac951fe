#pragma once
// The choice lists of the resource search window.

#include "resources/data/wire_rows.h"

#include <QList>
#include <QString>

class TbuDBConnection;

// A resource type of the search's type list.
struct TWireSearchType
{
    QString Code, Name;
    bool PinCard = false;
};

class TWireSearchRoutines
{
public:
    static QList<TWireChoice> SubTypes(TbuDBConnection *ADB);
    // The service classes that have resource types.
    static QList<TWireChoice> ServiceClasses(TbuDBConnection *ADB);
    // The sources and the resource types of a service class ("" for all).
    static QList<TWireChoice> Sources(TbuDBConnection *ADB, const QString &ServiceClass);
    static QList<TWireSearchType> Types(TbuDBConnection *ADB, const QString &ServiceClass);
};
