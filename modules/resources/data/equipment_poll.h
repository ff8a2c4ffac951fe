#pragma once
// The equipment poll of resources, and the hardware scripts' placeholders ({name} in a script's
// command text) and reply lines it works with.
//
// A script runs only from the catalogue (protocol_scripts), through the server's runner of the
// hardware scripts: the values of its placeholders go to it apart from the script's text, and it
// checks them and passes each as one argument of the program, never through a shell line.

#include "containers/data_container.h"

#include <functional>

#include <QString>
#include <QStringList>

// The placeholder names of a script in order of first appearance, without repeats.
QStringList ScriptPlaceholders(const QString &AScript);

// Replaces the fields of AParams with one field per placeholder: a copy of the same-named field
// of ASources (tag 0), a field typed by the same-named parameter type of AParamTypes (tag 1), or
// a string field (tag 2).
void CreateScriptParamFields(const QString &AScript, TbuDataContainer *AParams, TbuDataContainer *ASources,
                             TbuDataContainer *AParamTypes);
// Fills AParamRec of AParams from the source record (tag 0), the source's parameters in
// ASourceParams or else the parameter type's default (tag 1); tag 2 fields stay as they are.
void FillScriptParamValues(TbuRecord AParamRec, TbuDataContainer *AParams, TbuRecord ASourceRec,
                           TbuDataContainer *ASources, TbuDataContainer *ASourceParams, TbuDataContainer *AParamTypes);
// One reply line of a script: "name|description|unused|state"; the state is -1 when it is
// missing or not a number. The parts are trimmed.
struct TScriptReplyLine
{
    QString Name;
    QString Desc;
    int State = -1;
};
TScriptReplyLine ParseScriptReplyLine(const QString &ALine);

// The state texts the poll writes into the resources' $hardw_state.
QString HardwStateOn();
QString HardwStateOff();
QString HardwStateUnknown();
QString HardwStateError();

class TbuDatabase;
class TbuDBConnection;

// What the poll tells while it runs; the screen's progress window stands behind it.
class IEquipmentPollProgress
{
public:
    virtual ~IEquipmentPollProgress() = default;
    virtual void SetStatus(const QString &AStatus, int APos) = 0;
    virtual void SetStatus(const QString &AStatus) = 0;
    virtual void SetMaxPos(int AValue) = 0;
    // Lets the window serve its events.
    virtual void ProcessMessages() = 0;
    virtual void SetPosition(int AValue) = 0;
    // Raises EProgressCancelled once the user confirmed cancelling.
    virtual void CheckCanceled(int APos) = 0;
};

class TEquipmentPoll
{
public:
    // The states of the resources' equipment into their $hardw_state. AScanByType 0 to 2 runs
    // the hardware scripts, 3 to 5 the SNMP poll, of the client, the contract or the service
    // group AScanByID; another kind raises. The containers are ADatabase's, the work is done on
    // ADB. AFound, when set, gets the names the SNMP poll found, at its end.
    static void Run(TbuDatabase *ADatabase, TbuDBConnection *ADB, qint32 AScanByType, qint64 AScanByID,
                    TbuRecordSet *AWiresRecords, IEquipmentPollProgress &AProgress,
                    const std::function<void(const QStringList &AFound)> &AFound = {});
};
