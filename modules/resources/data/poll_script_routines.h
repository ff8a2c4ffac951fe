#pragma once
// The polling scripts of network equipment in the database: the sources a script is linked
// with, the sources to choose from, and the save of a script with its links by the database
// routine that checks the caller's right on the scripts.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TbuDBConnection;

// A script as the routine takes it; a null value is an empty field.
struct TProtocolScript
{
    QVariant Id; // null: a new script
    QVariant Protocol, WireType, Name, RunString, RunOnWireState, ActionList, ActionScriptUp, ActionScriptDown,
        ActionScriptGet, ActionScriptSpeed, ActionScriptGetSpeed;
    // The linked sources as "61,63" (empty unlinks every source); null sends no links.
    QVariant SourceIds;
};

class TPollScriptRoutines
{
public:
    // The sources linked with script AScriptId.
    static QList<qint64> LinkedSources(TbuDBConnection *ADB, qint64 AScriptId);
    // The sources of a service class (all of them for an empty class) by name: (id, name).
    static QList<QPair<qint64, QString>> Sources(TbuDBConnection *ADB, const QString &AServiceClass);
    // A new key of protocol_scripts.
    static qint64 NextScriptId(TbuDBConnection *ADB);
    // Writes the script and its links; returns its id. Inside an open transaction, or with
    // AInCallersTransaction, the write joins the caller's transaction (a failure takes back only
    // its own work when a transaction is open); else it is committed at once, and on a failure
    // neither the script nor a link stays.
    static qint64 Save(TbuDBConnection *ADB, const TProtocolScript &AScript, bool AInCallersTransaction);
};
