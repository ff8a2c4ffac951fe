// Reads and operations of the unrated and broken records (see the header).
#include "billing/data/unknown_routines.h"

#include "base/db_connection.h"

#include <QVariant>

#include <functional>

namespace {

// Empty text becomes SQL null, the form in which the queries here recognise a value that was not
// given.
QVariant Text(const QString &S) { return S.isEmpty() ? QVariant() : QVariant(S); }
// Zero and negative ids become null, so a SourceId of 0 sets no source.
QVariant Id(qint64 V) { return V > 0 ? QVariant(V) : QVariant(); }
// Flags travel as the words true and false; each query casts its parameter to boolean.
QString Bool(bool B) { return B ? QStringLiteral("true") : QStringLiteral("false"); }

// "YYYY-MM-DD HH:MI:SS" as the session's ISO output gives it, as "DD.MM.YYYY HH:MI:SS": the list's
// thousands of groups cost the server no to_char each. Any other text is kept as it came.
QString DayFirst(const QString &AIso)
{
    // The length is tested first, which keeps the index accesses within the string. Only the
    // length and the separators are checked, not the digits. An empty string, or a time with
    // fractions of a second, is returned unchanged.
    if (AIso.size() != 19 || AIso[4] != u'-' || AIso[7] != u'-' || AIso[10] != u' ')
        return AIso;
    QString s;
    s.reserve(19);
    s.append(QStringView(AIso).mid(8, 2)).append(u'.').append(QStringView(AIso).mid(5, 2)).append(u'.');
    // "2026-03-01 12:30:45" gives "01.03." from the two slices above, then "2026", then everything
    // from position 10, which brings its own leading space: "01.03.2026 12:30:45".
    s.append(QStringView(AIso).left(4)).append(QStringView(AIso).mid(10));
    return s;
}

// The filter as the routines' first seven arguments, from :1.
const QString kScopeArgs = QStringLiteral(
    "cast(:1 as char(1)), cast(:2 as varchar), cast(:3 as bigint), cast(:4 as bigint),"
    " cast(:5 as date)::timestamp, (cast(:6 as date) + 1)::timestamp - interval '1 second', cast(:7 as boolean)");

// The order must match kScopeArgs, :1 to :7, and callers append their own values from :8 on. An
// end day of "2026-03-31" becomes 1 April 00:00 less one second, that is 31 March 23:59:59. An
// empty date goes as null and stays null through that arithmetic, leaving the end open.
QVariantList ScopeParams(const TUnknownFilter &F)
{
    return QVariantList{F.ServiceClass, Text(F.Reason), Id(F.SourceId), F.Mode, Text(F.DateFrom), Text(F.DateTo),
                        Bool(F.SkipZeroValue)};
}

// Builds a PostgreSQL array literal, so any number of ids fits in one parameter: 5 and 7 give
// "{5,7}", and an empty list gives "{}", an empty array and not null.
QString IdArray(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

// Runs the work in a unit of its own unless the caller's transaction is open.
template <typename F> auto InUnit(TbuDBConnection *ADB, F Work)
{
    // Decided once, before anything starts. When the caller already has a transaction open, this
    // function neither commits nor rolls back, and the outcome of the work stays with the caller.
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        // The result is stored, so Work must return a value; work that has none returns 0. The
        // commit stands inside the try, so a commit that fails takes the same path as work that
        // fails.
        auto result = Work();
        if (own)
            ADB->Commit();
        return result;
    } catch (...) {
        if (own) {
            try {
                // Rolls back only while the connection still reports a transaction. An exception
                // from the rollback itself is swallowed, so that the throw below passes on the
                // first error, the one that explains the failure.
                if (ADB->InTransaction() || ADB->InWriteTransaction())
                    ADB->Rollback();
            } catch (const std::exception &) {
            }
        }
        throw;
    }
}

// The query has to give the code first and the name second. Codes are trimmed, so one padded with
// blanks by a fixed-width column still compares equal to the plain code; names are left as they
// are.
QList<QPair<QString, QString>> Pairs(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    QList<QPair<QString, QString>> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(ASql, TbuDBQueryOptions(), AParams);
    for (; !r->Eof(); r->Next())
        out << qMakePair(r->GetAsString(0).trimmed(), r->GetAsString(1));
    return out;
}

} // namespace

QList<QPair<QString, QString>> UnknownServiceClasses(TbuDBConnection *ADB)
{
    return Pairs(ADB,
                 QStringLiteral("select service_class, name from service_classes"
                                " where coalesce(unknown_tbl, '') <> '' or service_class in ('T', 'I')"
                                " order by service_class <> 'T', name"),
                 {});
}

QStringList UnknownReasons(TbuDBConnection *ADB, const QString &AServiceClass)
{
    QStringList out;
    // The distinct sits in a subquery because PostgreSQL lets a select distinct sort only by what
    // it selects, and seq is not selected. The left join keeps reasons that have no entry in
    // unknown_reasons; they come last, in alphabetical order.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select u.reason from (select distinct reason from unknown_calls where service_class = :1) u"
                       "  left join unknown_reasons k on k.reason = u.reason order by k.seq nulls last, u.reason"),
        TbuDBQueryOptions(), QVariantList{AServiceClass});
    for (; !r->Eof(); r->Next())
        out << r->GetAsString(0);
    return out;
}

QList<QPair<qint64, QString>> UnknownSources(TbuDBConnection *ADB, const QString &AServiceClass)
{
    QList<QPair<qint64, QString>> out;
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select source_id, name from sources where service_class = :1 order by name"),
                    TbuDBQueryOptions(), QVariantList{AServiceClass});
    for (; !r->Eof(); r->Next())
        out << qMakePair(r->GetAsInteger(0), r->GetAsString(1));
    return out;
}

QList<QPair<QString, QString>> CallTypesOfClass(TbuDBConnection *ADB, const QString &AServiceClass)
{
    // An empty class is sent as null and lists the call types of every class. The same code can
    // then occur more than once, as a call type is identified by class and code together.
    return Pairs(ADB,
                 QStringLiteral("select call_type, name from call_types"
                                " where cast(:1 as varchar) is null or service_class = :1 order by name"),
                 {Text(AServiceClass)});
}

QString UnknownGroupField(TbuDBConnection *ADB, const TUnknownFilter &AFilter)
{
    // The database decides the field, so the caption and the grouping follow one rule. An empty
    // reason goes as null and stands for the summary.
    return ADB->Select(QStringLiteral("select bvx_billing.unknown_group_field(cast(:1 as varchar))"),
                       QVariantList{Text(AFilter.Reason)})
        .toString();
}

QString UnknownGroupCaption(TbuDBConnection *ADB, const TUnknownFilter &AFilter)
{
    const QString field = UnknownGroupField(ADB, AFilter);
    if (field == QLatin1String("reason"))
        return QStringLiteral("Причина");
    if (field == QLatin1String("phone"))
        return QStringLiteral("Номер");
    if (field == QLatin1String("service_id"))
        return QStringLiteral("Услуга");
    if (field == QLatin1String("call_type"))
        return QStringLiteral("Тип направления");
    // Reached for "wire" and for any field not named above. Only here does the class matter: T has
    // lines and trunks, the others resources.
    return AFilter.ServiceClass == QLatin1String("T") ? QStringLiteral("Линия/транк") : QStringLiteral("Ресурс");
}

QList<TUnknownGroup> LoadUnknownGroups(TbuDBConnection *ADB, const TUnknownFilter &AFilter)
{
    QList<TUnknownGroup> out;
    QVariantList params = ScopeParams(AFilter);
    // These become :8 and :9, right after the seven values of the scope.
    params << Bool(AFilter.BySource) << Bool(AFilter.Deleted);
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select coalesce(g.source_id, 0), coalesce(g.source_name, ''), (g.group_value is null)::int,"
                       " coalesce(g.group_value, ''), coalesce(g.group_name, g.group_value, ''),"
                       " g.min_dt::text, g.max_dt::text, g.cnt, g.pcount, g.dcount from bvx_billing.unknown_groups(")
            + kScopeArgs + QStringLiteral(", cast(:8 as boolean), cast(:9 as boolean)) g"),
        TbuDBQueryOptions(), params);
    for (; !r->Eof(); r->Next()) {
        TUnknownGroup g;
        g.SourceId = r->GetAsInteger(0);
        g.SourceName = r->GetAsString(1);
        // Null is kept as a flag of its own because the query turns a null value into an empty
        // string, after which Value alone could not tell the two groups apart. UnknownGroupOp and
        // LoadUnknownRecords use the flag to ask for the null group again.
        g.ValueIsNull = r->GetAsInteger(2) != 0;
        g.Value = r->GetAsString(3);
        g.Name = g.ValueIsNull ? QStringLiteral("( пусто )") : r->GetAsString(4);
        // The dates were fetched as plain ::text and are turned round here, one string at a time.
        g.MinDt = DayFirst(r->GetAsString(5));
        g.MaxDt = DayFirst(r->GetAsString(6));
        g.Count = r->GetAsInteger(7);
        g.Marked = r->GetAsInteger(8);
        g.MarkedDeleted = r->GetAsInteger(9);
        out << g;
    }
    return out;
}

namespace {
// The filter narrowed to the group's source when the list is grouped by source.
TUnknownFilter GroupScope(const TUnknownFilter &AFilter, const TUnknownGroup &AGroup)
{
    TUnknownFilter f = AFilter;
    // In a list grouped by source, one value can appear once per source. With a filter on all
    // sources and a group of source 12, :3 becomes 12, so the operation meets the records of that
    // row and not those of its namesakes. The caller's filter is not changed, as f is a copy.
    if (AFilter.BySource && AGroup.SourceId > 0)
        f.SourceId = AGroup.SourceId;
    return f;
}
} // namespace

qint64 UnknownGroupOp(TbuDBConnection *ADB, TUnknownOp AOp, const TUnknownFilter &AFilter, const TUnknownGroup &AGroup,
                      const TUnknownChange &AChange)
{
    // Indexed by the enum's numeric value, so the order must be that of TUnknownOp: Change is 4
    // and picks "change". An enumerator inserted in the middle without its name here would
    // silently send a different operation.
    static const char *const ops[] = {"mark", "unmark", "delete", "call_type", "change", "mark_deleted", "unmark_deleted"};
    QVariantList params = ScopeParams(GroupScope(AFilter, AGroup));
    // Parameters are bound by number, not by place: the operation is :8 although it is the
    // function's first argument, and the scope keeps :1 to :7. Whether the value goes as null is
    // decided by ValueIsNull, not by an empty Value.
    params << QString::fromLatin1(ops[int(AOp)]) << (AGroup.ValueIsNull ? QVariant() : QVariant(AGroup.Value))
           << AGroup.Count << Text(AChange.CallType) << Bool(AChange.ChangeFlags) << AChange.Flags
           << Bool(AFilter.Deleted);
    // An error raised by the function leaves through InUnit, which undoes a transaction it started
    // itself and passes the exception on to the caller.
    return InUnit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_billing.unknown_group_op(cast(:8 as varchar), ") + kScopeArgs
                               + QStringLiteral(", cast(:9 as text), cast(:10 as bigint), cast(:11 as char(1)),"
                                                " cast(:12 as boolean), cast(:13 as varchar), cast(:14 as boolean))"),
                           params)
            .toLongLong();
    });
}

QList<TUnknownRecord> LoadUnknownRecords(TbuDBConnection *ADB, const TUnknownFilter &AFilter,
                                         const TUnknownGroup &AGroup, qint64 AMax)
{
    QList<TUnknownRecord> out;
    QVariantList params = ScopeParams(GroupScope(AFilter, AGroup));
    // No limit at all unless one is given.
    params << (AGroup.ValueIsNull ? QVariant() : QVariant(AGroup.Value)) << (AMax > 0 ? QVariant(AMax) : QVariant())
           << Bool(AFilter.Deleted);
    // The call time is selected twice: first in the form for display, and further on as ISO text,
    // which sorts correctly as a string.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select to_char(u.call_dt, 'DD.MM.YYYY HH24:MI:SS'), coalesce(u.source_name, ''), u.wire,"
                       " coalesce(u.phone, ''), u.value::text, coalesce(u.call_type_name, ''), u.reason, u.is_marked,"
                       " coalesce(u.ext_in, ''), coalesce(u.ext_out, ''), coalesce(u.hwa, ''), coalesce(u.flags, ''),"
                       " u.unknown_id, u.is_deleted, u.source_id, coalesce(u.call_type, ''),"
                       " to_char(u.call_dt, 'YYYY-MM-DD HH24:MI:SS'), coalesce(u.service_class_name, ''),"
                       " coalesce(u.direction_name, ''), coalesce(u.phone_code_name, ''), coalesce(u.wire_type_name, ''),"
                       " coalesce(u.service_name, ''), coalesce(u.service_group_name, ''), coalesce(u.tariff_plan_name, ''),"
                       " coalesce(u.duration::text, '')"
                       "  from bvx_billing.unknown_records(")
            + kScopeArgs + QStringLiteral(", cast(:8 as text), cast(:9 as bigint), cast(:10 as boolean)) u"),
        TbuDBQueryOptions(), params);
    for (; !r->Eof(); r->Next()) {
        // Filled by position: columns 0 to 24 must follow the order of the fields in
        // TUnknownRecord. Nearly all are strings, so two swapped columns would compile and show up
        // only as wrong data. A new column needs its place in the query, in the struct and here.
        TUnknownRecord u{r->GetAsString(0),  r->GetAsString(1), r->GetAsString(2),  r->GetAsString(3),
                         r->GetAsString(4),  r->GetAsString(5), r->GetAsString(6),  r->GetAsInteger(7) != 0,
                         r->GetAsString(8),  r->GetAsString(9), r->GetAsString(10), r->GetAsString(11),
                         r->GetAsInteger(12), r->GetAsInteger(13) != 0, r->GetAsInteger(14),
                         r->GetAsString(15).trimmed(), r->GetAsString(16), r->GetAsString(17),
                         r->GetAsString(18), r->GetAsString(19), r->GetAsString(20), r->GetAsString(21),
                         r->GetAsString(22), r->GetAsString(23), r->GetAsString(24)};
        out << u;
    }
    return out;
}

qint64 UnknownRecordsOp(TbuDBConnection *ADB, TUnknownOp AOp, const QList<qint64> &AIds, const TUnknownChange &AChange)
{
    QString op;
    switch (AOp) {
    case TUnknownOp::Mark: op = QStringLiteral("mark"); break;
    case TUnknownOp::Unmark: op = QStringLiteral("unmark"); break;
    case TUnknownOp::MarkDeleted: op = QStringLiteral("mark_deleted"); break;
    case TUnknownOp::UnmarkDeleted: op = QStringLiteral("unmark_deleted"); break;
    case TUnknownOp::Change: op = QStringLiteral("change"); break;
    // Delete and CallType end here: they exist for a whole group, not for chosen records.
    default: op = QStringLiteral("none"); // refused by the server
    }
    // All ids go in one call, so the records are changed together or, on an error, not at all.
    return InUnit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_billing.unknown_records_op(cast(:1 as varchar), cast(:2 as bigint[]),"
                                          " cast(:3 as char(1)), cast(:4 as boolean), cast(:5 as varchar))"),
                           QVariantList{op, IdArray(AIds), Text(AChange.CallType), Bool(AChange.ChangeFlags), AChange.Flags})
            .toLongLong();
    });
}

QList<QPair<QString, QString>> BrokenServiceClasses(TbuDBConnection *ADB)
{
    return Pairs(ADB,
                 QStringLiteral("select service_class, name from service_classes"
                                " where coalesce(broken_tbl, '') <> '' or service_class in ('T', 'I')"
                                " order by service_class <> 'T', name"),
                 {});
}

QList<TBrokenRecord> LoadBrokenRecords(TbuDBConnection *ADB, const QString &AServiceClass, const QString &ADateFrom,
                                       const QString &ADateTo, qint64 AMax)
{
    QList<TBrokenRecord> out;
    // The end day is included by "before the next day": for "2026-03-31" everything earlier than 1
    // April 00:00 matches. The left joins keep records whose source, file or codes are not known.
    // A null code makes the whole "[code] name" null and so empty, while an unknown code X gives
    // "[X] ( неизв. направление )". Call types are joined by class as well as code, or a code
    // shared by classes would repeat the record. Without a positive AMax the limit is 50000,
    // unlike LoadUnknownRecords, and the sort means the earliest loaded are kept.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select b.broken_id, to_char(b.load_dt, 'DD.MM.YYYY HH24:MI:SS'), coalesce(s.name, ''),"
                       " coalesce(f.file_name, ''), coalesce(b.raw, ''), b.errmsg, coalesce(b.line_no, 0),"
                       " coalesce(to_char(b.call_dt, 'DD.MM.YYYY HH24:MI:SS'), ''), coalesce(b.wire, ''),"
                       " coalesce(b.phone, ''), coalesce(b.value::text, ''), coalesce(b.ext_in, ''),"
                       " coalesce(b.ext_out, ''), coalesce(b.hwa, ''), coalesce(b.flags, ''),"
                       " coalesce('[' || b.direction || '] ' || coalesce(d.name, '( неизв. направление )'), ''),"
                       " coalesce('[' || b.call_type || '] ' || coalesce(ct.name, '( неизв. класс )'), ''),"
                       " coalesce(to_char(b.last_dt, 'DD.MM.YYYY HH24:MI:SS'), ''), coalesce(b.duration::text, '')"
                       "  from broken_calls b"
                       "  left join sources s on s.source_id = b.source_id"
                       "  left join file_sources f on f.file_id = b.file_id"
                       "  left join directions d on d.direction = b.direction"
                       "  left join call_types ct on ct.service_class = b.service_class and ct.call_type::text = b.call_type"
                       " where b.service_class = :1"
                       "   and (cast(:2 as date) is null or b.load_dt >= cast(:2 as date))"
                       "   and (cast(:3 as date) is null or b.load_dt < cast(:3 as date) + 1)"
                       " order by b.load_dt, b.broken_id limit cast(:4 as bigint)"),
        TbuDBQueryOptions(), QVariantList{AServiceClass, Text(ADateFrom), Text(ADateTo), AMax > 0 ? AMax : 50000});
    for (; !r->Eof(); r->Next())
        out << TBrokenRecord{r->GetAsInteger(0),  r->GetAsString(1),  r->GetAsString(2),  r->GetAsString(3),
                             r->GetAsString(4),   r->GetAsString(5),  r->GetAsInteger(6), r->GetAsString(7),
                             r->GetAsString(8),   r->GetAsString(9),  r->GetAsString(10), r->GetAsString(11),
                             r->GetAsString(12),  r->GetAsString(13), r->GetAsString(14), r->GetAsString(15),
                             r->GetAsString(16),  r->GetAsString(17), r->GetAsString(18)};
    return out;
}

void ReturnBrokenRecords(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    InUnit(ADB, [&] {
        ADB->Execute(QStringLiteral("call bvx_billing.return_broken(cast(:1 as bigint[]))"), QVariantList{IdArray(AIds)}, {});
        // The procedure returns nothing; the 0 only gives InUnit a result to hold.
        return 0;
    });
}

qint64 DeleteBrokenRecords(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    // A function, not a procedure, so it is called by a select, and its single value is what the
    // caller gets.
    return InUnit(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_billing.delete_broken(cast(:1 as bigint[]))"),
                           QVariantList{IdArray(AIds)})
            .toLongLong();
    });
}

void CorrectBrokenRecord(TbuDBConnection *ADB, qint64 AId, const QString &ARaw)
{
    InUnit(ADB, [&] {
        // The line is passed as it is, not through Text(), so an empty correction is not turned
        // into null here.
        ADB->Execute(QStringLiteral("call bvx_billing.correct_broken(cast(:1 as bigint), cast(:2 as text))"),
                     QVariantList{AId, ARaw}, {});
        return 0;
    });
}
