#pragma once
// The equipment poll of a source: a hardware script of the catalogue run on the database host
// through bvx_hardware.run_script (the script's program with its argument templates filled and
// checked by the server, never a shell string), the reading of its reply, and the ports that a
// reply lists.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TbuDBConnection;

// Placeholder values: name -> text, in the order of the script's placeholders.
using TScriptArgs = QList<QPair<QString, QString>>;

// The script's reply as lines. An empty reply raises "Сценарий не вернул никаких результатов";
// a reply whose first five characters are "ERROR" in any case raises "Ошибка выполнения
// сценария:\r\n\r\n" and the reply, cut to 255 characters when it has 256 or more.
QStringList ScriptReplyLines(const QString &AReply);

// One port of a reply line "name|description|remark|status" (spaces around parts removed).
struct TSourcePort
{
    QString IfName, IfDesc, Remark;
    int Status = -1; // -1 when missing or not a number
    QString OperStatus() const; // "Отключено" 0, "Включено" 1, "Ошибка" otherwise
};
TSourcePort ParseSourcePortLine(const QString &ALine);

// A port's name under the rule: "ifName" names it by IfName, every other rule by IfDesc.
QString SourcePortName(const TSourcePort &APort, const QString &AWireIs);

// The script of a protocol for a resource type, as the poll dialog shows it.
struct TProtocolScriptInfo
{
    bool Found = false;
    qint64 Id = 0;
    QString Name, RunString;
};

class THardwareScriptRoutines
{
public:
    // Runs catalogue script AScriptId for source ASourceId (0 for none) with AArgs. The run and its
    // event-log row are committed as a unit of their own when no transaction is open, else left to
    // the caller's. A refused value or a failing program raises with the server's reason.
    static QStringList Run(TbuDBConnection *ADB, qint64 AScriptId, qint64 ASourceId, const TScriptArgs &AArgs);

    // The values of a script's placeholders for a source: the same-named column of the source
    // (source, name, protocol, source_id...), else the source's parameter in force, else the
    // parameter type's default; names without any of these stay empty.
    static TScriptArgs SourceArgs(TbuDBConnection *ADB, qint64 ASourceId, const QStringList &ANames);

    // The ports of a poll: one per reply line when lines are given, else the rows the server's poll
    // left in the session's snmp_src_info_temp.
    static QList<TSourcePort> PolledPorts(TbuDBConnection *ADB, const QStringList &ALines);

    // The naming rule of a source's ports (its parameter WIRE_IS; empty means "ifDescr").
    static QString WireIs(TbuDBConnection *ADB, qint64 ASourceId);

    // Ports as resources: one free resource (no service group) of source, type and state per named
    // port not yet a resource of that source and type, in one unit of work; returns the new ids.
    static QList<qint64> CreateWires(TbuDBConnection *ADB, qint64 ASourceId, const QString &AWireType,
                                     const QString &AStateId, const QStringList &ANames);

    // ---- the poll dialog ----

    // Whether source ASourceId exists, with its name, code and protocol (trimmed).
    struct TSourceInfo
    {
        bool Found = false;
        QString Name, Source, Protocol;
    };
    static TSourceInfo Source(TbuDBConnection *ADB, qint64 ASourceId);
    // The resource type of the first script of a protocol that has a command; empty for none.
    static QString FirstScriptWireType(TbuDBConnection *ADB, const QString &AProtocol);
    // The first script of a protocol for a resource type.
    static TProtocolScriptInfo Script(TbuDBConnection *ADB, const QString &AProtocol, const QString &AWireType);

    // ---- the server's poll over SNMP ----

    // Empties the session's tables of the server's poll.
    static void ClearPollTables(TbuDBConnection *ADB);
    // The server's poll of a source: its interfaces into the session's snmp_src_info_temp.
    static void PollSource(TbuDBConnection *ADB, qint64 ASourceId);
};
