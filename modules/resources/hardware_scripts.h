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

// Runs catalogue script AScriptId for source ASourceId (0 for none) with AArgs. The run and its
// event-log row are committed as a unit of their own when no transaction is open, else left to
// the caller's. A refused value or a failing program raises with the server's reason.
QStringList RunHardwareScript(TbuDBConnection *ADB, qint64 AScriptId, qint64 ASourceId, const TScriptArgs &AArgs);

// The values of a script's placeholders for a source: the same-named column of the source
// (source, name, protocol, source_id...), else the source's parameter in force, else the
// parameter type's default; names without any of these stay empty.
TScriptArgs SourceScriptArgs(TbuDBConnection *ADB, qint64 ASourceId, const QStringList &ANames);

// One port of a reply line "name|description|remark|status" (spaces around parts removed).
struct TSourcePort
{
    QString IfName, IfDesc, Remark;
    int Status = -1; // -1 when missing or not a number
    QString OperStatus() const; // "Отключено" 0, "Включено" 1, "Ошибка" otherwise
};
TSourcePort ParseSourcePortLine(const QString &ALine);

// The ports of a poll: one per reply line when lines are given, else the rows the server's poll
// left in the session's snmp_src_info_temp.
QList<TSourcePort> LoadPolledPorts(TbuDBConnection *ADB, const QStringList &ALines);

// The naming rule of a source's ports (its parameter WIRE_IS; empty means "ifDescr").
QString SourceWireIs(TbuDBConnection *ADB, qint64 ASourceId);
// A port's name under the rule: "ifName" names it by IfName, every other rule by IfDesc.
QString SourcePortName(const TSourcePort &APort, const QString &AWireIs);

// Ports as resources: one free resource (no service group) of source, type and state per named
// port not yet a resource of that source and type, in one unit of work; returns the new ids.
QList<qint64> CreateWiresFromPorts(TbuDBConnection *ADB, qint64 ASourceId, const QString &AWireType,
                                   const QString &AStateId, const QStringList &ANames);
