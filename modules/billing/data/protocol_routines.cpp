// Reads and the save of the protocols.
#include "billing/data/protocol_routines.h"

#include "base/db_connection.h"
#include "base/in_words.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

// Reads protocols out of the database into plain structs and writes an edited one back through
// stored routines. The loaders hold no state and open no transaction; each call takes the
// connection and returns copies, with the brief list and the full record filled by separate
// queries. A full record, with script edits and deletions added by the caller, goes to the save,
// which turns the fields into JSON and runs every step in one transaction. Saving and deleting
// begin a transaction only when none is open; otherwise they join the caller's, who must then
// commit or roll back.
const QStringList &ProtocolFieldCodes()
{
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // returned reference.
    static const QStringList codes{QStringLiteral("wire"),    QStringLiteral("phone"),   QStringLiteral("call_dt"),
                                   QStringLiteral("value"),   QStringLiteral("call_type"), QStringLiteral("ext_in"),
                                   QStringLiteral("ext_out"), QStringLiteral("hwa"),     QStringLiteral("flags"),
                                   QStringLiteral("duration")};
    return codes;
}

// Classes whose wire_types is null or empty are left out: ProtocolWireTypes matches the types
// against that same string and would have nothing to list for them.
QList<QPair<QString, QString>> ProtocolServiceClasses(TbuDBConnection *ADB)
{
    QList<QPair<QString, QString>> out;
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select service_class, name from service_classes"
                                   " where coalesce(wire_types, '') <> '' order by name"),
                    TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out << qMakePair(r->GetAsString(0).trimmed(), r->GetAsString(1));
    return out;
}

// The server paths, the class name and the fields stay at their defaults here. Saving such a
// record would send an empty field array and null paths, so an editor has to start from
// LoadProtocol.
QList<TProtocol> LoadProtocols(TbuDBConnection *ADB, const QString &AServiceClass)
{
    QList<TProtocol> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select protocol, name, service_class, coalesce(wire_types, ''), file_format, delimiter,"
                       " skip_lines from protocols where service_class = :1 order by protocol"),
        TbuDBQueryOptions(), QVariantList{AServiceClass});
    for (; !r->Eof(); r->Next()) {
        TProtocol p;
        // Codes are trimmed on reading because they are compared and sent back as keys;
        // SaveProtocol trims the protocol code again.
        p.Code = r->GetAsString(0).trimmed();
        p.Name = r->GetAsString(1);
        p.ServiceClass = r->GetAsString(2).trimmed();
        p.WireTypes = r->GetAsString(3).trimmed();
        p.FileFormat = r->GetAsString(4).trimmed();
        // Not trimmed, unlike the codes around it: a delimiter may itself be a space or a tab.
        p.Delimiter = r->GetAsString(5);
        p.SkipLines = r->GetAsInteger(6);
        out << p;
    }
    return out;
}

QString ServiceClassName(TbuDBConnection *ADB, const QString &AServiceClass)
{
    return ADB->Select(QStringLiteral("select name from service_classes where service_class = :1"),
                       QVariantList{AServiceClass})
        .toString();
}

TProtocol LoadProtocol(TbuDBConnection *ADB, const QString &ACode)
{
    TProtocol p;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select protocol, name, service_class, coalesce(wire_types, ''), file_format, delimiter,"
                       " skip_lines, coalesce(run_file, ''), coalesce(data_path, ''), coalesce(cdr_path, ''),"
                       " coalesce(cdr_file_ext, ''), coalesce(search_script, ''), coalesce(data_search_script, ''),"
                       " coalesce(collector_path, ''), coalesce(collector_ip, '')"
                       " from protocols where protocol = :1"),
        TbuDBQueryOptions(), QVariantList{ACode});
    // An unknown code returns the defaults at once, with no further queries; the empty Code is how
    // the caller tells this from a real protocol.
    if (r->Eof())
        return p;
    p.Code = r->GetAsString(0).trimmed();
    p.Name = r->GetAsString(1);
    p.ServiceClass = r->GetAsString(2).trimmed();
    p.WireTypes = r->GetAsString(3).trimmed();
    p.FileFormat = r->GetAsString(4).trimmed();
    p.Delimiter = r->GetAsString(5);
    p.SkipLines = r->GetAsInteger(6);
    // From here on a null column reads as an empty string, and SaveProtocol turns blanks back into
    // null, so an untouched blank path makes the round trip unchanged. WithCollector is not read
    // from the database; it stays false unless the caller sets it.
    p.RunFile = r->GetAsString(7);
    p.DataPath = r->GetAsString(8);
    p.CdrPath = r->GetAsString(9);
    p.CdrFileExt = r->GetAsString(10);
    p.SearchScript = r->GetAsString(11);
    p.DataSearchScript = r->GetAsString(12);
    p.CollectorPath = r->GetAsString(13);
    p.CollectorIp = r->GetAsString(14);
    p.ServiceClassName = ServiceClassName(ADB, p.ServiceClass);
    std::unique_ptr<TbuDBRecords> f = ADB->Select(
        QStringLiteral("select field_code, coalesce(col_no, 0), coalesce(start_pos, 0), coalesce(len, 0)"
                       " from protocol_fields where protocol = :1"),
        TbuDBQueryOptions(), QVariantList{ACode});
    // A null position arrives as 0, which ProtocolFieldsJson takes as "not set". The query has no
    // order, so look a field up by its code and not by its index.
    for (; !f->Eof(); f->Next())
        p.Fields << TProtocolField{f->GetAsString(0), int(f->GetAsInteger(1)), int(f->GetAsInteger(2)),
                                   int(f->GetAsInteger(3))};
    return p;
}

QList<TProtocolWireType> ProtocolWireTypes(TbuDBConnection *ADB, const QString &AServiceClass,
                                           const QString &AProtocol)
{
    QList<TProtocolWireType> out;
    // One script per protocol and type is kept; should there be more, the first one shows.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select w.wire_type, w.name, s.name, s.run_string"
                       "  from wire_types w"
                       "  join service_classes c on c.service_class = :1"
                       "   and position(w.wire_type in coalesce(c.wire_types, '')) > 0"
                       "  left join lateral (select ps.name, ps.run_string from protocol_scripts ps"
                       "                      where ps.protocol = :2 and ps.wire_type = w.wire_type"
                       "                      order by ps.protocol_script_id limit 1) s on true"
                       " order by w.name"),
        TbuDBQueryOptions(), QVariantList{AServiceClass, AProtocol});
    for (; !r->Eof(); r->Next())
        out << TProtocolWireType{r->GetAsString(0).trimmed(), r->GetAsString(1), r->GetAsString(2),
                                 r->GetAsString(3)};
    return out;
}

TProtocolScriptEdit ProtocolScriptOf(TbuDBConnection *ADB, const QString &AProtocol, const QString &AWireType)
{
    TProtocolScriptEdit e;
    // Set before the query so that a new script already knows its type; Id stays 0 then, and
    // SaveProtocol sends a null id for it.
    e.WireType = AWireType;
    // The one the list shows, should there be more.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select protocol_script_id, name, coalesce(run_string, ''), coalesce(run_on_wire_state, ''),"
                       " coalesce(action_list, ''), coalesce(action_script_up, ''), coalesce(action_script_down, ''),"
                       " coalesce(action_script_get, ''), coalesce(action_script_speed, ''),"
                       " coalesce(action_script_get_speed, '')"
                       "  from protocol_scripts where protocol = :1 and wire_type = :2"
                       " order by protocol_script_id limit 1"),
        TbuDBQueryOptions(), QVariantList{AProtocol, AWireType});
    if (r->Eof())
        return e;
    e.Id = r->GetAsInteger(0);
    // The order must follow the select list after the id: entry i takes column i + 1, so Name (0)
    // reads column 1 and ActionScriptGetSpeed (8) reads column 9. A new column means changing the
    // query, this array and the loop bound together.
    QString *texts[] = {&e.Name, &e.RunString, &e.RunOnWireState, &e.ActionList, &e.ActionScriptUp,
                        &e.ActionScriptDown, &e.ActionScriptGet, &e.ActionScriptSpeed, &e.ActionScriptGetSpeed};
    for (int i = 0; i < 9; ++i)
        *texts[i] = r->GetAsString(i + 1);
    return e;
}

QString ProtocolFieldsJson(const TProtocol &AProtocol)
{
    QJsonArray fields;
    // Every format other than "F" takes the column branch below.
    const bool fixed = AProtocol.FileFormat == QLatin1String("F");
    for (const TProtocolField &f : AProtocol.Fields) {
        QJsonObject o{{QStringLiteral("field"), f.Code}};
        if (fixed) {
            // A fixed field needs both a start and a length above 0; one without the other is left
            // out of the array. Start 5 and Len 8 give "start":5,"len":8, while Start 5 and Len 0
            // give no entry.
            if (f.Start <= 0 || f.Len <= 0)
                continue;
            o.insert(QStringLiteral("start"), f.Start);
            o.insert(QStringLiteral("len"), f.Len);
        } else {
            // Start and length are ignored for delimited files, so values left over from a switch
            // of format are not saved. With no usable field the result is "[]".
            if (f.Col <= 0)
                continue;
            o.insert(QStringLiteral("col"), f.Col);
        }
        fields.append(o);
    }
    return QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

void SaveProtocol(TbuDBConnection *ADB, const TProtocol &AProtocol)
{
    // Inside a caller's transaction this function neither commits nor rolls back; an error only
    // passes through, and the caller has to undo the work.
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        // The fields travel as JSON text in the eighth parameter and are cast to jsonb by the
        // statement. The trimmed code is the key in all the calls that follow, so they address the
        // same protocol.
        ADB->Execute(QStringLiteral("call bvx_billing.save_protocol(:1, :2, :3, :4, :5, :6, :7, cast(:8 as jsonb))"),
                     QVariantList{AProtocol.Code.trimmed(), AProtocol.Name.trimmed(), AProtocol.ServiceClass,
                                  AProtocol.WireTypes, AProtocol.FileFormat, AProtocol.Delimiter,
                                  AProtocol.SkipLines, ProtocolFieldsJson(AProtocol)},
                     {});
        // Blank text is sent as null and other text without its outer spaces.
        const auto text = [](const QString &S) { return S.trimmed().isEmpty() ? QVariant() : QVariant(S.trimmed()); };
        ADB->Execute(QStringLiteral("call bvx_billing.save_protocol_server(:1, :2, :3, :4, :5, :6, :7,"
                                    " cast(:8 as boolean), :9, :10)"),
                     QVariantList{AProtocol.Code.trimmed(), text(AProtocol.RunFile), text(AProtocol.DataPath),
                                  text(AProtocol.CdrPath), text(AProtocol.CdrFileExt), text(AProtocol.SearchScript),
                                  text(AProtocol.DataSearchScript),
                                  AProtocol.WithCollector ? QStringLiteral("true") : QStringLiteral("false"),
                                  text(AProtocol.CollectorPath), text(AProtocol.CollectorIp)},
                     {});
        // Runs before the scripts are written, so a script saved below for a type listed here is
        // not removed by this call.
        if (!AProtocol.DeletedScripts.isEmpty())
            ADB->Select(QStringLiteral("select bvx_billing.delete_protocol_scripts(:1, :2)"),
                        QVariantList{AProtocol.Code.trimmed(), AProtocol.DeletedScripts});
        // The owner's routine checks that the login may write scripts and logs each one; their
        // links with sources stay as they are.
        const auto value = [](const QString &S) { return S.trimmed().isEmpty() ? QVariant() : QVariant(S.trimmed()); };
        // One call per script, all in the same transaction: if the third is refused, the first
        // two, the deletions and the protocol itself are undone with it.
        for (const TProtocolScriptEdit &e : AProtocol.EditedScripts)
            ADB->Select(QStringLiteral("select bvx_hardware.save_protocol_script(cast(:1 as bigint), :2, :3, :4, :5, :6,"
                                       " :7, :8, :9, :10, :11, :12, cast(:13 as varchar))"),
                        QVariantList{e.Id > 0 ? QVariant(e.Id) : QVariant(), AProtocol.Code.trimmed(), e.WireType,
                                     value(e.Name), value(e.RunString), value(e.RunOnWireState), value(e.ActionList),
                                     value(e.ActionScriptUp), value(e.ActionScriptDown), value(e.ActionScriptGet),
                                     value(e.ActionScriptSpeed), value(e.ActionScriptGetSpeed), QVariant()});
        if (own)
            ADB->Commit();
    } catch (...) {
        if (own) {
            try {
                // Either kind of open transaction needs the rollback. A failure of the rollback is
                // swallowed so that the caller receives the database's first error and not a
                // secondary one.
                if (ADB->InTransaction() || ADB->InWriteTransaction())
                    ADB->Rollback();
            } catch (const std::exception &) {
            }
        }
        throw;
    }
}

qint64 DeleteProtocols(TbuDBConnection *ADB, const QStringList &ACodes)
{
    // Builds a PostgreSQL array literal: the codes AB and C,D become {"AB","C,D"}. The quotes keep
    // a comma inside a code from splitting it in two, and an empty list becomes {}.
    QStringList quoted;
    for (const QString &c : ACodes)
        quoted << u'"' + QString(c).replace(u'"', QStringLiteral("\\\"")) + u'"';
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        const qint64 n = ADB->Select(QStringLiteral("select bvx_billing.delete_protocols(cast(:1 as varchar[]))"),
                                     QVariantList{u'{' + quoted.join(u',') + u'}'})
                             .toLongLong();
        // The commit comes before the return, so the count reaches the caller only once the
        // deletion is final, unless an outer transaction is still open.
        if (own)
            ADB->Commit();
        return n;
    } catch (...) {
        if (own && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

QString DeleteProtocolsQuestion(const QStringList &ANames)
{
    // Only a list of exactly one is shown by name; other sizes, zero included, are shown as a
    // count.
    const QString what = ANames.size() == 1 ? u'"' + ANames.first() + u'"'
                                            : FormatPlural(QStringLiteral("%d протокол%s"), ANames.size(),
                                                           QStringLiteral("ов"), QString(), QStringLiteral("а"));
    return QStringLiteral("Вы действительно хотите удалить %1?").arg(what);
}
