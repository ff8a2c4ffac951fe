#pragma once
// The rated usage records of a set of services over a period, as the client's calls window lists
// them and hands one to the tariff calculator: the measured value, never a rounded one.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class TbuDBConnection;

struct TClientCall
{
    qint64 CallId = 0, ServiceId = 0;
    QDateTime CallDt;
    QString ServiceName, Source, Wire, CallType, Phone, Zone, Value, RatedValue, Cost, Currency;
    // As the record holds them: the call type's code, the direction code, the protocol, the
    // other end's line, the hardware address and the flags.
    QString CallTypeCode, Direction, Protocol, WireOut, Hwa, Flags;
    // A traffic record (class 'I') lies in the same table as calls: its destination address is the
    // one it was rated by, held where a call holds the number, and its value is in kilobytes.
    bool Traffic = false;
    QString DestAddress;
};

// The calculator's direction for a record's code: 'I' and 'O' as they are, 'L' outgoing, 'l'
// incoming; any other code leaves it to the calculator (empty).
QString CalcDirection(const QString &ACode);

class TClientCallRoutines
{
public:
    TClientCallRoutines() = delete;
    // The records of the services of the class in [AFrom, ATo] (whole days; an empty end is open).
    static QList<TClientCall> Calls(TbuDBConnection *DB, const QString &AServiceClass, const QList<qint64> &AServiceIds,
                                    const QDate &AFrom, const QDate &ATo);
};
