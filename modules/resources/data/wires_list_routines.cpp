// The reads and writes of the general resource list (see the header).
#include "resources/data/wires_list_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/phisical_fields.h"
#include "containers/search_masks.h"
#include "ground/exceptions.h"

#include <QRegularExpression>

#include <memory>

namespace {

// A null column becomes an invalid QDateTime, which callers can test with isValid().
QDateTime DateTimeOf(TbuDBRecords *r, int i)
{
    return r->IsNull(i) ? QDateTime() : r->GetAsVariant(i).toDateTime();
}

} // namespace

// Collects the conditions in parts and joins them with "and". Each part that holds an "or" must
// bring its own brackets, or it would swallow its neighbours. With cwdAll and no other criteria
// the result is an empty string.
QString TWireListRoutines::FilterCondition(TbuDBConnection *ADB, const TWireListFilter &F, QString &ExtraTables)
{
    ExtraTables.clear();
    QStringList parts;
    const QDateTime begin = F.BeginDt;
    // Only the history and period modes go on without a start date; the others, cwdAll included,
    // stop here.
    if (F.DisplayMode != cwdHistory && F.DisplayMode != cwdPeriod && !begin.isValid())
        throw EbvxException(QStringLiteral("Укажите дату"));
    const TDateTime b = begin.isValid() ? QDateTimeToDateTime(begin) : 0;
    const TDateTime e = F.EndDt.isValid() ? QDateTimeToDateTime(F.EndDt) : 0;
    // D is empty without a start date, so a condition may use it only where the date is known to
    // be valid: after the check above, or behind begin.isValid() as in the history mode.
    const QString D = begin.isValid() ? ADB->FormatDateTime(b, F.UseTime, false) : QString();
    // Busy on D means in a group, begun by D and not ended before it; a null end counts as still
    // open. For D = 10 March, a row from 1 March without an end is busy, and one that ended on 5
    // March is not.
    const QString busy =
        QStringLiteral("nvl(cw.end_dt, %1) >= %1 and cw.begin_dt <= %1 and cw.service_group_id is not null").arg(D);
    auto periodCondition = [&](TClientWiresPeriodKind Kind) {
        const QString onBegin = ADB->FormatDateRange(QStringLiteral("cw.begin_dt"), b, e, F.UseTime, false);
        const QString onEnd = ADB->FormatDateRange(QStringLiteral("cw.end_dt"), b, e, F.UseTime, false);
        QStringList both;
        // A range that comes back empty sets no limit and is dropped, so the joins below leave no
        // dangling "and" or "or".
        for (const QString &p : {onBegin, onEnd})
            if (!p.isEmpty())
                both << p;
        switch (Kind) {
        case cwpkBeginDt: return onBegin;
        case cwpkEndDt: return onEnd;
        case cwpkBoth: return both.join(u" and "_qs);
        case cwpkOne: return both.isEmpty() ? QString() : u"("_qs + both.join(u" or "_qs) + u')';
        case cwpkCross:
            return ADB->FormatDateIntersection(QStringLiteral("cw.begin_dt"), QStringLiteral("cw.end_dt"), b, e, true,
                                               F.UseTime, false);
        }
        return QString();
    };
    // A resource without an operator is shown; one with an operator only if that operator is
    // flagged for the free list.
    const QString operatorShown = QStringLiteral(
        "(cw.wire_operator_id is null or cw.wire_operator_id in (select wo.wire_operator_id from wire_operators wo"
        " where wo.is_show_on_free_wire_list = 1))");
    switch (F.DisplayMode) {
    case cwdAll: break;
    case cwdBusy: parts << busy; break;
    case cwdHistory: {
        // History shows what was busy on the date or began or ended within the period. Each side
        // is a chain of its own and gets brackets before the "or". When neither side has a limit,
        // no condition is added and the whole history is listed.
        QStringList sides;
        if (begin.isValid())
            sides << u"("_qs + busy + u')';
        const QString inPeriod = periodCondition(cwpkOne);
        if (!inPeriod.isEmpty())
            sides << u"("_qs + inPeriod + u')';
        if (!sides.isEmpty())
            parts << u"("_qs + sides.join(u" or "_qs) + u')';
        break;
    }
    // This may add an empty string, which is removed before the final join.
    case cwdPeriod: parts << periodCondition(F.PeriodKind); break;
    case cwdFree: {
        // The first way to be free: the row ended before D or has no group, no row of the same
        // name and type is busy on D, and this is the latest row begun by D. With rows from 1
        // January and 1 March and D = 10 March, only the March row can qualify. Types with
        // can_gen_pincode = 1 qualify only without a group, so an ended one does not come back.
        QString a = QStringLiteral(
                        "(cw.end_dt < %1 or cw.service_group_id is null) and %2"
                        " and ((wt.can_gen_pincode = 1 and cw.service_group_id is null) or (wt.can_gen_pincode = 0))"
                        " and not exists (select 1 from client_wires w_b where w_b.name = cw.name and (w_b.source_id ="
                        " cw.source_id or w_b.source_id is null or wt.no_check_src_in_unique = 1) and"
                        " w_b.service_group_id is not null and w_b.wire_type = cw.wire_type and nvl(w_b.end_dt, %1) >="
                        " %1 and w_b.begin_dt <= %1)"
                        " and (cw.begin_dt = (select max(w_max.begin_dt) from client_wires w_max where w_max.name ="
                        " cw.name and w_max.wire_type = cw.wire_type and w_max.begin_dt <= %1 and"
                        " nvl(w_max.source_id, 0) = nvl(cw.source_id, 0)))")
                        .arg(D, operatorShown);
        // Free on D although taken later: its log shows it was put into its group after D.
        QString t = QStringLiteral(
                        "exists (select 1 from lg_history h where upper(h.table_field_name) = %1 and h.pk_ids ="
                        " to_char(cw.wire_id) and (h.date_change > %2) and h.pre_value is null and h.new_value ="
                        " to_char(cw.service_group_id)) and %3"
                        " and (cw.begin_dt = (select min(w_min.begin_dt) from client_wires w_min where w_min.name ="
                        " cw.name and w_min.wire_type = cw.wire_type and w_min.begin_dt > %2 and"
                        " nvl(w_min.source_id, 0) = nvl(cw.source_id, 0)))")
                        .arg(ADB->FormatString(QStringLiteral("CLIENT_WIRES.SERVICE_GROUP_ID")), D, operatorShown);
        // For client 7, OnlyReserved keeps the rows reserved for 7; otherwise rows with a null or
        // 0 reservation pass too, and those reserved for client 8 do not. The limit goes into both
        // alternatives, since either may let a row in. Without a client, reservations are not
        // looked at.
        if (F.ReservedClientId > 0) {
            const QString r = F.OnlyReserved
                                  ? QStringLiteral(" and (cw.reserved_client_id = %1)").arg(F.ReservedClientId)
                                  : QStringLiteral(" and (nvl(cw.reserved_client_id, 0) in (0, %1))").arg(F.ReservedClientId);
            a += r;
            t += r;
        }
        parts << QStringLiteral("((%1) or (%2))").arg(a, t);
        break;
    }
    }
    if (!F.ServiceClass.isEmpty()) {
        // The table name starts with a comma because callers paste ExtraTables straight after
        // "wire_types wt". The condition below ties the added table to cw; without it the query
        // would pair each resource with every class.
        ExtraTables += QStringLiteral(", service_classes sc");
        parts << QStringLiteral("instr(sc.wire_types, cw.wire_type) > 0 and (sc.service_class = %1)")
                     .arg(ADB->FormatString(F.ServiceClass));
    }
    // A chosen source decides alone. With only a class given, a resource passes if its source
    // belongs to that class or if it has no source, because coalesce then puts the class itself in
    // place of the missing one.
    if (F.SourceId > 0)
        parts << QStringLiteral("(cw.source_id = %1)").arg(F.SourceId);
    else if (!F.ServiceClass.isEmpty())
        parts << QStringLiteral("(coalesce((select s.service_class from sources s where s.source_id = cw.source_id), %1)"
                                " = %1)")
                     .arg(ADB->FormatString(F.ServiceClass));
    if (!F.WireType.isEmpty())
        parts << QStringLiteral("(cw.wire_type = %1)").arg(ADB->FormatString(F.WireType));
    if (F.WireSubType) {
        if (*F.WireSubType == 0)
            parts << QStringLiteral("cw.wire_subtype_id is null");
        else
            parts << QStringLiteral("cw.wire_subtype_id = %1").arg(*F.WireSubType);
    }
    const QString mask = F.Mask;
    if (!mask.isEmpty()) {
        const int dash = mask.indexOf(u'-');
        // A range needs text on both sides of the first dash and no wildcards: "100-200" is one,
        // while "-5", "5-" and "10-2*" are searched as text.
        bool range = dash > 0 && dash < mask.size() - 1 && !mask.contains(u'*') && !mask.contains(u'?');
        qint64 lo = 0, hi = 0;
        if (range) {
            bool ok1 = false, ok2 = false;
            const QString l = mask.left(dash), h = mask.mid(dash + 1);
            lo = l.toLongLong(&ok1);
            hi = h.toLongLong(&ok2);
            // toLongLong also accepts signs and surrounding spaces, so the digits are checked
            // separately. A part that is not a plain number or does not fit qint64 turns the mask
            // back into a text pattern: "10-20-30" fails on its right part "20-30".
            static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
            range = ok1 && ok2 && digits.match(l).hasMatch() && digits.match(h).hasMatch();
        }
        // The case guards the cast, so a name with letters gives null and drops out instead of
        // failing the query. The bounds may come in either order: "200-100" finds the same as
        // "100-200".
        if (range)
            parts << QStringLiteral("case when cw.name ~ '^[0-9]+$' then cw.name::numeric end between %1 and %2")
                         .arg(qMin(lo, hi))
                         .arg(qMax(lo, hi));
        else
            parts << FormatLikeEscape(QStringLiteral("upper(cw.name)"), ADB->FormatString(MakeSearchLikePattern(mask)),
                                      QStringLiteral("chr(1)"));
    }
    // Hidden resources are left out of the free mode only, unless the option asks for them. A null
    // hidden_until counts as year 1 and passes, and one equal to D still hides the row.
    if (F.HasHiddenUntil && F.DisplayMode == cwdFree && !F.DisplayOptions.testFlag(cwdoHidden))
        parts << QStringLiteral("nvl(cw.hidden_until, to_date('00010101', 'YYYYMMDD')) < %1").arg(D);
    parts.removeAll(QString());
    return parts.join(u" and "_qs);
}

// Filter is pasted after an "and", so it must not be empty. The returned condition holds only
// until the next call, which replaces the ids in params_tmp.
QString TWireListRoutines::StageFilteredIds(TbuDBConnection *ADB, const QString &ExtraTables, const QString &Filter)
{
    // Ids left from an earlier call would otherwise be read back as matches.
    ADB->Execute(QStringLiteral("delete from params_tmp"), QVariantList{}, {});
    // Both texts go in with one arg call, which replaces the markers in a single pass. With
    // chained calls, a "%2" inside the inserted text would be taken for a marker.
    ADB->Execute(QStringLiteral("insert into params_tmp (id, code) select cw.wire_id, '1' from client_wires cw,"
                                " wire_types wt%1 where cw.wire_type = wt.wire_type and %2")
                     .arg(ExtraTables, Filter),
                 QVariantList{}, {});
    return QStringLiteral("cw.wire_id in (select id from params_tmp)");
}

QList<TWireStateLogRow> TWireListRoutines::StateLog(TbuDBConnection *ADB, qint64 WireId)
{
    QList<TWireStateLogRow> rows;
    // The left joins keep a log row whose state or changer is no longer found; its name is then
    // empty.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select l.change_dt, o.name, n.name, l.begin_dt,"
                       " trim(coalesce(p.last_name, '') || ' ' || coalesce(p.first_name, ''))"
                       " from wire_state_log l left join wire_type_states o on o.state_id = l.state_id"
                       " left join wire_type_states n on n.state_id = l.new_state_id"
                       " left join personal p on p.personal_id = l.changer"
                       " where l.wire_id = :1 order by l.change_dt"),
        TbuDBQueryOptions(), QVariantList{WireId});
    // The struct's order differs from the query's: begin_dt is column 3 but goes in second, before
    // the state names.
    for (; !r->Eof(); r->Next())
        rows << TWireStateLogRow{DateTimeOf(r.get(), 0), DateTimeOf(r.get(), 3), r->GetAsString(1), r->GetAsString(2),
                                 r->GetAsString(4)};
    return rows;
}

// Column becomes part of the statement text, so it must be a column name fixed in code; only the
// id and the resource ids are bound.
void TWireListRoutines::SetIdColumn(TbuDBConnection *ADB, const QString &Column, qint64 Id,
                                    const QList<qint64> &WireIds)
{
    try {
        // An Id of zero or below is stored as null, not as 0.
        ADB->Execute(QStringLiteral("update client_wires set %1 = :1, changed = localtimestamp(0)"
                                    " where wire_id = any(cast(:2 as bigint[]))")
                         .arg(Column),
                     QVariantList{Id > 0 ? QVariant(Id) : QVariant(), WireIdArrayText(WireIds)}, {});
        // The commit ends whatever transaction is open on the connection, and so does the rollback
        // below, so pending writes of the caller are settled along with this one.
        ADB->Commit();
    } catch (...) {
        ADB->Rollback();
        throw;
    }
}
