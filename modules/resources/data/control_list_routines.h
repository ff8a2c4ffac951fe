#pragma once
// The database side of the control lists: the state list, the speed list and the change
// history of the state list, and the commands that go to the equipment through the database
// package bvx_wire_control. The writing routines commit; on an error they roll back and raise
// again, so that no half-done change waits for the next commit.

#include "resources/data/rows_select.h"

#include <QList>
#include <QVariant>

#include <optional>

class TbuDBConnection;

class TControlListRoutines
{
public:
    // The period's ends are null for an open end.
    // The state list entries whose resource was valid during the period.
    static TRowsSelect StateList(const QVariant &AFrom, const QVariant &ATo);
    // The speed limits of the tariff tables of the resources valid during the period.
    static TRowsSelect SpeedList(const QVariant &AFrom, const QVariant &ATo);
    // The changes of the state list in the period; AWireId 0 or less: every resource.
    static TRowsSelect ChangeLog(const QVariant &AFrom, const QVariant &ATo, qint64 AWireId);

    // The processing (or mailing) request time of the resources' entries; a null time is "now"
    // by the database server's clock. The done time is cleared.
    static void SetRequestTime(TbuDBConnection *ADB, bool AMail, const QVariant &AWhen, const QList<qint64> &AWireIds);
    static void Delete(TbuDBConnection *ADB, const QList<qint64> &AWireIds);

    static QVariant WireStatus(TbuDBConnection *ADB, qint64 AWireId);
    // The action list of the protocol's script for the resource type; nothing when there is none.
    static std::optional<QString> ActionList(TbuDBConnection *ADB, const QVariant &AProtocol, const QVariant &AWireType);
    static QVariant SetWireStatus(TbuDBConnection *ADB, qint64 AWireId, const QString &ACommand);
    static QVariant WireSpeed(TbuDBConnection *ADB, qint64 AWireId);
    static QVariant SetWireSpeed(TbuDBConnection *ADB, qint64 AWireId, double AIn, double AOut);
};
