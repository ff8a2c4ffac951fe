#pragma once
// The reads and the one update of the group edit of resources.

#include "resources/data/wire_rows.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class TbuDBConnection;

// How a changed column's value is bound.
enum TWireColumnType { wctId, wctText, wctTimestamp };

// One changed column of the group edit: one of client_wires' column names the dialog offers.
struct TWireColumnChange
{
    QString Column;
    TWireColumnType Type = wctId;
    QVariant Value;
};

// Whether the resources share a column's value, and the least one as text.
struct TWireSharedValue
{
    qint64 Distinct = 0;
    QVariant Min;
};

class TWiresGroupEditRoutines
{
public:
    static QList<TWireChoice> Managers(TbuDBConnection *ADB);
    static QList<TWireChoice> States(TbuDBConnection *ADB);
    static QList<TWireChoice> Operators(TbuDBConnection *ADB);
    // The service classes of each resource, by id: of its source, else of its group, else every
    // class that lists its wire type ("" for none).
    static QStringList ServiceClasses(TbuDBConnection *ADB, const QList<qint64> &WireIds);
    // The sources of any of the classes (a string of class letters).
    static QList<TWireChoice> Sources(TbuDBConnection *ADB, const QString &ServiceClasses);
    // Column is one of the dialog's fixed names; the ids are bound.
    static TWireSharedValue SharedValue(TbuDBConnection *ADB, const QString &Column, const QList<qint64> &WireIds);
    // One statement for all the resources: every one takes the changes, or none does. Confirm
    // (the re-billing check, when given) runs with the changes in place; when it declines, they
    // are taken back and the result is false. Commits unless the connection was already in a
    // transaction; a failure or a decline takes back what this call wrote, and only that.
    static bool Update(TbuDBConnection *ADB, const QList<TWireColumnChange> &Changes, const QList<qint64> &WireIds,
                       const std::function<bool()> &Confirm = {});
};
