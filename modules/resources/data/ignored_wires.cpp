// Ignored resources: collecting names, the overlap check, the save.
#include "resources/data/ignored_wires.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include <QSet>

#include <algorithm>

// Turns typed names into ignore entries, checks them against resources in use, and reads, writes
// and deletes rows of client_wires_ignore. The usual path is text to unique names, names to
// entries copied from one pattern, then entries to the overlap check and to the save. The entry's
// Id decides between insert and update, so the copying step resets it. Writes join a transaction
// that is already open and otherwise open, commit or roll back their own. Dates travel as
// timestamps at the start of the day, and a null end date means an open period.
QStringList CollectIgnoredNames(const QString &AText)
{
    QStringList names;
    for (const QString &line : AText.split(u'\n')) {
        const QString n = line.trimmed();
        if (!n.isEmpty())
            names << n;
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Codes are matched exactly, in upper case and without trimming; any other code gives a null
// string, not an error.
QString IgnoreModeName(const QString &AMode)
{
    if (AMode == QLatin1String("F"))
        return QStringLiteral("Любое обращение к ресурсу");
    if (AMode == QLatin1String("U"))
        return QStringLiteral("В случае попадания в неизвестные");
    return QString();
}

// An exact comparison: a code with padding blanks, such as "I ", does not pass, so callers hand in
// a trimmed code.
bool ServiceClassAllowsIgnoredWires(const QString &AServiceClass)
{
    return AServiceClass == QLatin1String("I");
}

// Reads a comma-separated id list; the order is kept and repeats are not removed here. An empty
// text gives an empty list. "12, 15" gives 12 and 15, and "12,,15" gives the same since empty
// parts are skipped.
QList<qint64> ParseWireIdList(const QString &AText)
{
    QList<qint64> ids;
    for (const QString &part : AText.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        // A part of blanks only is not an empty part for the split, so "12, ,15" ends here: the
        // blank trims to nothing and fails to convert. One bad part refuses the whole list.
        if (!ok)
            throw EbvxException(QStringLiteral("'%1' is not a valid integer value").arg(part.trimmed()));
        ids << id;
    }
    return ids;
}

namespace {

// A null date still binds as a timestamp.
QVariant DateValue(const QDate &D) { return D.isValid() ? QVariant(D.startOfDay()) : QVariant(QMetaType(QMetaType::QDateTime)); }

// The inverse of DateValue: the time of day is dropped, and a database null becomes a null QDate,
// which the entries use for an open end.
QDate DateOf(const QVariant &V) { return V.isNull() ? QDate() : V.toDateTime().date(); }

} // namespace

QList<qint64> TIgnoredWireRoutines::WiresInUse(TbuDBConnection *ADB, const QList<TIgnoredWire> &AEntries)
{
    QList<qint64> found;
    for (const TIgnoredWire &e : AEntries) {
        // The server function answers with one text of ids for the entry. A null answer turns into
        // an empty text and so adds no ids.
        const QString list =
            ADB->Select(QStringLiteral("select get_wires_inuse(:1, :2, 0, :3, :4, :5, :6) from dual"),
                        QVariantList{e.Name, qint64(e.IsActive), e.SourceId, e.WireType, DateValue(e.BeginDt),
                                     DateValue(e.EndDt)})
                .toString();
        // Two entries can report the same resource. With lists "5,7" and "7,9" the result is 5, 7,
        // 9, in the order of first appearance.
        for (qint64 id : ParseWireIdList(list))
            if (!found.contains(id))
                found << id;
    }
    return found;
}

// The names are taken as given, so trimming and removing repeats must be done before, as
// CollectIgnoredNames does.
QList<TIgnoredWire> IgnoredWiresFromNames(const TIgnoredWire &APattern, const QStringList &ANames)
{
    QList<TIgnoredWire> entries;
    for (const QString &name : ANames) {
        TIgnoredWire e = APattern;
        // The pattern may come from an entry that is already stored. Without this reset, each copy
        // would carry its Id, and Save would update that one row again and again instead of
        // inserting one row per name.
        e.Id = 0;
        e.Name = name;
        entries << e;
    }
    return entries;
}

QList<TIgnoredWire> TIgnoredWireRoutines::Save(TbuDBConnection *ADB, QList<TIgnoredWire> AEntries)
{
    if (AEntries.isEmpty())
        throw EbvxException(QStringLiteral("Укажите названия ресурсов"));
    // Only the call that opened the transaction may end it. Inside a caller's transaction nothing
    // is committed here, so the caller still decides about the whole unit.
    const bool ownTransaction = !ADB->InTransaction();
    if (ownTransaction)
        ADB->StartTransaction();
    // New ids are written into this copy, which is returned only after all the statements, and the
    // commit if it is ours, have succeeded.
    QList<TIgnoredWire> saved = AEntries;
    try {
        for (TIgnoredWire &e : saved) {
            // The order follows placeholders :1 to :8 of both statements below, and the id is
            // appended as :9. A column added to one statement must be added to the other and here
            // at the same position.
            const QVariantList values{e.SourceId, e.WireType, e.Name, DateValue(e.BeginDt), DateValue(e.EndDt),
                                      qint64(e.IsActive), e.IgnoreMode, e.Remark};
            if (e.Id <= 0) {
                // The id is drawn before the insert, so that the returned entry carries it without
                // reading the row back.
                e.Id = ADB->GetNextSequence(QStringLiteral("client_wires_ignore_seq"));
                ADB->Execute(QStringLiteral("insert into client_wires_ignore (source_id, wire_type, name, begin_dt, end_dt,"
                                            " is_active, ignore_mode, remark, client_wire_ignore_id)"
                                            " values (:1, :2, :3, :4, :5, :6, :7, :8, :9)"),
                             values + QVariantList{e.Id}, {});
            } else {
                ADB->Execute(QStringLiteral("update client_wires_ignore set source_id = :1, wire_type = :2, name = :3,"
                                            " begin_dt = :4, end_dt = :5, is_active = :6, ignore_mode = :7, remark = :8"
                                            " where client_wire_ignore_id = :9"),
                             values + QVariantList{e.Id}, {});
            }
        }
        if (ownTransaction)
            ADB->Commit();
    } catch (...) {
        // The check avoids a rollback when no transaction is open any more. In a caller's
        // transaction the error is only passed on, and undoing the earlier entries is up to the
        // caller.
        if (ownTransaction && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
    return saved;
}

// Returns inactive entries and past periods too; nothing is filtered beyond source and type.
QList<TIgnoredWire> TIgnoredWireRoutines::Load(TbuDBConnection *ADB, qint64 ASourceId, const QString &AWireType)
{
    QList<TIgnoredWire> entries;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select client_wire_ignore_id, source_id, wire_type, name, begin_dt, end_dt, is_active,"
                       " ignore_mode, remark from client_wires_ignore where source_id = :1 and wire_type = :2"
                       " order by name, begin_dt"),
        TbuDBQueryOptions(), QVariantList{ASourceId, AWireType});
    for (; !r->Eof(); r->Next()) {
        TIgnoredWire e;
        e.Id = r->GetAsInteger(0);
        e.SourceId = r->GetAsInteger(1);
        // Trimmed so that blanks padding the column do not stay in the code and break later
        // comparisons. The name is kept exactly as stored.
        e.WireType = r->GetAsString(2).trimmed();
        e.Name = r->GetAsString(3);
        e.BeginDt = DateOf(r->GetAsVariant(4));
        e.EndDt = r->IsNull(5) ? QDate() : DateOf(r->GetAsVariant(5));
        e.IsActive = r->GetAsInteger(6) != 0;
        e.IgnoreMode = r->GetAsString(7).trimmed();
        e.Remark = r->GetAsString(8);
        entries << e;
    }
    return entries;
}

// Deletes by source, type and name, not by id, so all periods of that name go together. The commit
// happens here only when no transaction was open at the call.
void TIgnoredWireRoutines::Delete(TbuDBConnection *ADB, qint64 ASourceId, const QString &AWireType, const QString &AName)
{
    const bool ownTransaction = !ADB->InTransaction();
    if (ownTransaction)
        ADB->StartTransaction();
    try {
        // Rows without a name need a statement of their own, because in SQL "name = null" is never
        // true and would delete nothing.
        if (AName.isEmpty())
            ADB->Execute(QStringLiteral("delete from client_wires_ignore where source_id = :1 and wire_type = :2"
                                        " and name is null"),
                         QVariantList{ASourceId, AWireType}, {});
        else
            ADB->Execute(QStringLiteral("delete from client_wires_ignore where source_id = :1 and wire_type = :2"
                                        " and name = :3"),
                         QVariantList{ASourceId, AWireType, AName}, {});
        if (ownTransaction)
            ADB->Commit();
    } catch (...) {
        if (ownTransaction && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// Joins each entry to its source and type for their names. The joins are inner, so an entry whose
// source or type has no row is left out.
QList<TIgnoredWireRow> TIgnoredWireRoutines::Rows(TbuDBConnection *ADB, const QString &AServiceClass, const QDate &AFrom,
                                                  const QDate &ATo)
{
    QList<TIgnoredWireRow> rows;
    // Two periods overlap when each starts no later than the other ends; an open end counts as
    // infinity. For a window from the 1st to the 31st, an entry ending at midnight of the 1st is
    // included, and so is one starting at midnight of the 31st. An unknown service class gives a
    // null type list, the strpos test is then not true, and no rows come back.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select i.client_wire_ignore_id, s.name, w.name, i.name, i.begin_dt, i.end_dt, i.is_active,"
                       " i.ignore_mode, i.remark, i.source_id, i.wire_type from client_wires_ignore i"
                       " join sources s on s.source_id = i.source_id join wire_types w on w.wire_type = i.wire_type"
                       " where strpos((select wire_types from service_classes where service_class = :1), i.wire_type) > 0"
                       " and coalesce(i.end_dt, 'infinity'::timestamp) >= :2 and i.begin_dt <= :3"
                       " order by i.name, i.begin_dt"),
        TbuDBQueryOptions(), QVariantList{AServiceClass, AFrom.startOfDay(), ATo.startOfDay()});
    for (; !r->Eof(); r->Next()) {
        TIgnoredWireRow row;
        TIgnoredWire &e = row.Entry;
        e.Id = r->GetAsInteger(0);
        // The reads go by column position, and the select puts the source and type names at 1 and
        // 2, before the entry's own name at 3. Changing the select list means renumbering the
        // reads.
        e.Name = r->GetAsString(3);
        e.BeginDt = r->GetAsVariant(4).toDateTime().date();
        e.EndDt = r->IsNull(5) ? QDate() : r->GetAsVariant(5).toDateTime().date();
        e.IsActive = r->GetAsInteger(6) != 0;
        e.IgnoreMode = r->GetAsString(7).trimmed();
        e.Remark = r->GetAsString(8);
        e.SourceId = r->GetAsInteger(9);
        e.WireType = r->GetAsString(10).trimmed();
        row.SourceName = r->GetAsString(1);
        row.WireTypeName = r->GetAsString(2);
        rows << row;
    }
    return rows;
}

QString TIgnoredWireRoutines::ServiceClassName(TbuDBConnection *ADB, const QString &AServiceClass)
{
    // The aggregate yields one row even for an unknown class; its null then reads as an empty
    // text.
    return ADB->Select(QStringLiteral("select max(name) from service_classes where service_class = :1"),
                       QVariantList{AServiceClass})
        .toString();
}

QList<QPair<QString, QString>> TIgnoredWireRoutines::ServiceClasses(TbuDBConnection *ADB)
{
    QList<QPair<QString, QString>> list;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select service_class, name from service_classes order by service_class"), TbuDBQueryOptions(),
        QVariantList{});
    for (; !r->Eof(); r->Next())
        list.append({r->GetAsString(0).trimmed(), r->GetAsString(1)});
    return list;
}

// An empty class means no filter, so the sources of all classes are listed.
QList<QPair<qint64, QString>> TIgnoredWireRoutines::Sources(TbuDBConnection *ADB, const QString &AServiceClass)
{
    QList<QPair<qint64, QString>> list;
    std::unique_ptr<TbuDBRecords> r =
        AServiceClass.isEmpty()
            ? ADB->Select(QStringLiteral("select source_id, name from sources order by name"), TbuDBQueryOptions(),
                          QVariantList{})
            : ADB->Select(QStringLiteral("select source_id, name from sources where service_class = :1 order by name"),
                          TbuDBQueryOptions(), QVariantList{AServiceClass});
    for (; !r->Eof(); r->Next())
        list.append({r->GetAsInteger(0), r->GetAsString(1)});
    return list;
}

QPair<QString, QString> TIgnoredWireRoutines::SourceWireTypes(TbuDBConnection *ADB, const QVariant &ASourceId)
{
    // Both max calls make the query return one row even when the source is not found. The left
    // join keeps a source that has no protocol; its second text is then empty.
    const QVariantList types = ADB->Select(QStringLiteral("select max(c.wire_types), max(p.wire_types) from sources s"
                                                          " join service_classes c on c.service_class = s.service_class"
                                                          " left join protocols p on p.protocol = s.protocol"
                                                          " where s.source_id = :1"),
                                           QVariantList{ASourceId})
                                   .toList();
    // value() gives an empty variant for a position that is not there, so a short or empty list
    // yields empty texts and no out-of-range access.
    return {types.value(0).toString(), types.value(1).toString()};
}
