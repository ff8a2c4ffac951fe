// The equipment poll of a source through the catalogue's scripts.
#include "resources/data/hardware_scripts.h"

#include "base/db_connection.h"
#include "ground/codepage.h"
#include "ground/exceptions.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

QStringList ScriptReplyLines(const QString &AReply)
{
    if (AReply.isEmpty())
        throw EbvxException(QStringLiteral("Сценарий не вернул никаких результатов"));
    if (AReply.left(5).compare(QLatin1String("ERROR"), Qt::CaseInsensitive) == 0)
        throw EbvxException(QStringLiteral("Ошибка выполнения сценария:\r\n\r\n")
                            + (AReply.size() >= 256 ? AReply.left(255) : AReply));
    QStringList lines = AReply.split(QRegularExpression(QStringLiteral("\r?\n")));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

namespace {

QString ReplyText(const QByteArray &AOutput)
{
    // Scripts answer in UTF-8; an answer that is not falls back to the ANSI code page.
    const QString utf8 = QString::fromUtf8(AOutput);
    return utf8.contains(QChar::ReplacementCharacter) ? FromAnsi(AOutput) : utf8;
}

} // namespace

QStringList THardwareScriptRoutines::Run(TbuDBConnection *ADB, qint64 AScriptId, qint64 ASourceId, const TScriptArgs &AArgs)
{
    QJsonObject args;
    for (const auto &[name, value] : AArgs)
        args.insert(name, value);
    // Values travel as UTF-8 text: characters outside the ANSI code page reach the script.
    const QString json = QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact));
    const bool ownTransaction = !ADB->InTransaction();
    if (ownTransaction)
        ADB->StartTransaction();
    QVariantList row;
    try {
        row = ADB->Select(QStringLiteral("select output, error_text from bvx_hardware.run_script(:1, :2, :3)"),
                          QVariantList{AScriptId, ASourceId > 0 ? QVariant(ASourceId) : QVariant(), json})
                  .toList();
        // The event-log row of the run stays whatever the run's outcome.
        if (ownTransaction)
            ADB->Commit();
    } catch (...) {
        if (ownTransaction && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
    const QString error = row.value(1).toString();
    if (!error.isEmpty())
        throw EbvxException(error);
    return ScriptReplyLines(ReplyText(row.value(0).toByteArray()));
}

TScriptArgs THardwareScriptRoutines::SourceArgs(TbuDBConnection *ADB, qint64 ASourceId, const QStringList &ANames)
{
    static const QStringList sourceColumns = {QStringLiteral("source_id"), QStringLiteral("source"),
                                              QStringLiteral("name"), QStringLiteral("protocol"),
                                              QStringLiteral("service_class")};
    TScriptArgs args;
    for (const QString &name : ANames) {
        QString value;
        if (sourceColumns.contains(name)) {
            // The column name is one of the list above, never outside text.
            value = ADB->Select(QStringLiteral("select %1::text from sources where source_id = :1").arg(name),
                                QVariantList{ASourceId})
                        .toString()
                        .trimmed();
        } else {
            value = ADB->Select(QStringLiteral("select get_source_param(:1, :2) from dual"),
                                QVariantList{ASourceId, name})
                        .toString();
        }
        args.append({name, value});
    }
    return args;
}

QString TSourcePort::OperStatus() const
{
    return Status == 0 ? QStringLiteral("Отключено") : Status == 1 ? QStringLiteral("Включено") : QStringLiteral("Ошибка");
}

TSourcePort ParseSourcePortLine(const QString &ALine)
{
    const QStringList parts = ALine.split(u'|');
    TSourcePort p;
    p.IfName = parts.value(0).trimmed();
    p.IfDesc = parts.value(1).trimmed();
    p.Remark = parts.value(2).trimmed();
    bool ok = false;
    const int status = parts.value(3).trimmed().toInt(&ok);
    p.Status = ok ? status : -1;
    return p;
}

QString THardwareScriptRoutines::WireIs(TbuDBConnection *ADB, qint64 ASourceId)
{
    const QString rule = ADB->Select(QStringLiteral("select get_source_param(:1, 'WIRE_IS') from dual"),
                                     QVariantList{ASourceId})
                             .toString();
    return rule.isEmpty() ? QStringLiteral("ifDescr") : rule;
}

QString SourcePortName(const TSourcePort &APort, const QString &AWireIs)
{
    return AWireIs == QLatin1String("ifName") ? APort.IfName : APort.IfDesc;
}

QList<qint64> THardwareScriptRoutines::CreateWires(TbuDBConnection *ADB, qint64 ASourceId, const QString &AWireType,
                                                   const QString &AStateId, const QStringList &ANames)
{
    QList<qint64> ids;
    const bool ownTransaction = !ADB->InTransaction();
    if (ownTransaction)
        ADB->StartTransaction();
    try {
        QStringList done;
        for (const QString &raw : ANames) {
            const QString name = raw.trimmed();
            if (name.isEmpty() || done.contains(name))
                continue;
            done << name;
            const qint64 existing = ADB->Select(QStringLiteral("select count(*) from client_wires where source_id = :1"
                                                               " and wire_type = :2 and name = :3"),
                                                QVariantList{ASourceId, AWireType, name})
                                        .toLongLong();
            if (existing > 0)
                continue;
            const qint64 id = ADB->GetNextSequence(QStringLiteral("client_wires_seq"));
            ADB->Execute(QStringLiteral("insert into client_wires (wire_id, name, source_id, wire_type, state_id)"
                                        " values (:1, :2, :3, :4, :5)"),
                         QVariantList{id, name, ASourceId, AWireType, AStateId}, {});
            ids << id;
        }
        if (ownTransaction)
            ADB->Commit();
    } catch (...) {
        if (ownTransaction && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
    return ids;
}

QList<TSourcePort> THardwareScriptRoutines::PolledPorts(TbuDBConnection *ADB, const QStringList &ALines)
{
    QList<TSourcePort> ports;
    for (const QString &line : ALines)
        ports << ParseSourcePortLine(line);
    if (!ALines.isEmpty())
        return ports;
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select if_name, if_desc, remark, if_operstatus from snmp_src_info_temp order by port"),
                    TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TSourcePort p;
        p.IfName = r->GetAsString(0).trimmed();
        p.IfDesc = r->GetAsString(1).trimmed();
        p.Remark = r->GetAsString(2).trimmed();
        bool ok = false;
        const int status = r->GetAsString(3).trimmed().toInt(&ok);
        p.Status = ok ? status : -1;
        ports << p;
    }
    return ports;
}

THardwareScriptRoutines::TSourceInfo THardwareScriptRoutines::Source(TbuDBConnection *ADB, qint64 ASourceId)
{
    const QVariantList source = ADB->Select(QStringLiteral("select count(*), max(name), max(source), max(protocol)"
                                                           " from sources where source_id = :1"),
                                            QVariantList{ASourceId})
                                    .toList();
    return {source.value(0).toLongLong() != 0, source.value(1).toString(), source.value(2).toString(),
            source.value(3).toString().trimmed()};
}

QString THardwareScriptRoutines::FirstScriptWireType(TbuDBConnection *ADB, const QString &AProtocol)
{
    return ADB->Select(QStringLiteral("select max(wire_type) from (select wire_type from protocol_scripts"
                                      " where protocol = :1 and run_string is not null"
                                      " order by protocol_script_id limit 1) x"),
                       QVariantList{AProtocol})
        .toString()
        .trimmed();
}

TProtocolScriptInfo THardwareScriptRoutines::Script(TbuDBConnection *ADB, const QString &AProtocol, const QString &AWireType)
{
    const QVariantList script = ADB->Select(QStringLiteral("select count(*), max(protocol_script_id), max(name), max(run_string)"
                                                           " from (select * from protocol_scripts where protocol = :1"
                                                           " and wire_type = :2 order by protocol_script_id limit 1) x"),
                                            QVariantList{AProtocol, AWireType})
                                    .toList();
    return {script.value(0).toLongLong() != 0, script.value(1).toLongLong(), script.value(2).toString(),
            script.value(3).toString()};
}

void THardwareScriptRoutines::ClearPollTables(TbuDBConnection *ADB)
{
    ADB->Execute(QStringLiteral("delete from snmp_src_info_temp"), QVariantList{}, {});
    ADB->Execute(QStringLiteral("delete from snmp_out_temp"), QVariantList{}, {});
}

void THardwareScriptRoutines::PollSource(TbuDBConnection *ADB, qint64 ASourceId)
{
    ADB->Execute(QStringLiteral("call bvx_snmp.get_source_wire_list(:1)"), QVariantList{ASourceId}, {});
}
