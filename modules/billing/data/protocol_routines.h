#pragma once
// Protocols of the usage-record sources in the database: the list of a service class, one
// protocol with the fields it reads, the resource types it may serve and their poll scripts, and
// the save, which the database checks and writes as one unit.

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

class TbuDBConnection;

// One field of a line: its column (delimited files) or its start and length (fixed width).
struct TProtocolField
{
    QString Code; // wire, phone, call_dt, value, call_type
    int Col = 0, Start = 0, Len = 0;
};

// A resource type's poll script as the protocol editor changes it; Id 0 for a new one.
struct TProtocolScriptEdit
{
    qint64 Id = 0;
    QString WireType, Name, RunString, RunOnWireState, ActionList, ActionScriptUp, ActionScriptDown, ActionScriptGet,
        ActionScriptSpeed, ActionScriptGetSpeed;
};

struct TProtocol
{
    QString Code, Name, ServiceClass, ServiceClassName;
    QString WireTypes;      // letters of the types served, without separators
    QString FileFormat = QStringLiteral("D"); // D delimited, F fixed positions
    QString Delimiter = QStringLiteral(";");
    qint64 SkipLines = 0;
    QList<TProtocolField> Fields;
    // Where the server collects and parses the records; the collector's two only where the
    // installation shows them (WithCollector), else they are left as they are.
    QString RunFile, DataPath, CdrPath, CdrFileExt, SearchScript, DataSearchScript, CollectorPath, CollectorIp;
    bool WithCollector = false;
    // The types whose poll scripts go with the save (letters), and the scripts written with it
    // (after those deletions).
    QString DeletedScripts;
    QList<TProtocolScriptEdit> EditedScripts;
};

// A resource type of a class: its letter and name, and the poll script kept for it.
struct TProtocolWireType
{
    QString WireType, Name, ScriptName, RunString;
};

// The field codes a protocol may read, in the order the editor shows them.
const QStringList &ProtocolFieldCodes();
// The service classes that have resource types (code, name), by name.
QList<QPair<QString, QString>> ProtocolServiceClasses(TbuDBConnection *ADB);
// The protocols of a class by code, without their fields.
QList<TProtocol> LoadProtocols(TbuDBConnection *ADB, const QString &AServiceClass);
// One protocol with its fields; Code empty when there is none.
TProtocol LoadProtocol(TbuDBConnection *ADB, const QString &ACode);
QString ServiceClassName(TbuDBConnection *ADB, const QString &AServiceClass);
// The resource types of the class, by name, with the protocol's poll script of each.
QList<TProtocolWireType> ProtocolWireTypes(TbuDBConnection *ADB, const QString &AServiceClass,
                                           const QString &AProtocol);
// The poll script kept for the protocol's resource type; Id 0 (with the type) when there is none.
TProtocolScriptEdit ProtocolScriptOf(TbuDBConnection *ADB, const QString &AProtocol, const QString &AWireType);
// Saves the protocol with its fields and its scripts' changes in a unit of work of its own; the database's refusal is
// raised and nothing stays written.
void SaveProtocol(TbuDBConnection *ADB, const TProtocol &AProtocol);
// The fields as the save routine takes them (a JSON array).
QString ProtocolFieldsJson(const TProtocol &AProtocol);

// Deletes the protocols with their fields; all or none, committed. The number deleted.
qint64 DeleteProtocols(TbuDBConnection *ADB, const QStringList &ACodes);
// The question before deleting: one protocol by its name in double quotes, several by their count.
QString DeleteProtocolsQuestion(const QStringList &ANames);
