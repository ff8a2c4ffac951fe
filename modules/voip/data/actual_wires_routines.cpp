// The actual resources and the service numbers (see the header).
#include "voip/data/actual_wires_routines.h"

#include "base/db_connection.h"
#include "base/bind_variables.h"
#include "base/db_records.h"

namespace {

// Reads the operator's wires and the service numbers, and calls the procedures that disable or
// delete wires. ActualWiresCondition turns the mode, the groups and the new ids into SQL text with
// numbered binds; Wires puts that text into its select, adds the extra columns and turns the rows
// into structs. Selects run through Read, which rolls back a transaction begun during the select,
// and procedure calls run through Run, which commits. Both leave a transaction that was already
// open to the caller.
template <typename F>
auto Read(TbuDBConnection *DB, F &&Select) -> decltype(Select())
{
    // Sampled before the select, because afterwards a transaction begun by the select could not be
    // told from the caller's.
    const bool own = !DB->InTransaction();
    try {
        auto r = Select();
        // The result is already a filled list here, so ending the transaction loses no rows.
        if (own && DB->InTransaction())
            DB->Rollback();
        return r;
    } catch (...) {
        // Same cleanup on failure, then the original exception goes on to the caller.
        if (own && DB->InTransaction())
            DB->Rollback();
        throw;
    }
}

// Inside a caller's transaction nothing is committed here: the caller must commit, and must roll
// back if this throws.
void Run(TbuDBConnection *DB, const QString &Sql, const QVariantList &Params)
{
    const bool own = !DB->InTransaction();
    try {
        DB->Execute(Sql, Params, {});
        if (own)
            DB->Commit();
    } catch (...) {
        if (own && DB->InTransaction())
            DB->Rollback();
        throw;
    }
}

// Builds a PostgreSQL array literal to travel as one bind: ids 5 and 12 give "{5,12}", an empty
// list gives "{}".
QString IdArray(const QList<qint64> &Ids)
{
    QStringList parts;
    for (qint64 id : Ids)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

// Must describe the same layout as the to_char masks in the selects below; otherwise fromString
// yields invalid dates without an error.
const QString kDt = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Fixed texts only, so they need no binds. awmAll and unknown numbers reach the default, where
// empty text means no restriction by mode.
QString ModeCondition(int Mode)
{
    switch (Mode) {
    case awmQuarantine: return QStringLiteral("in_quarantine = 1");
    case awmFree: return QStringLiteral("is_available = 1");
    case awmToDisable: return QStringLiteral("to_disable = 1");
    case awmCanDisable: return QStringLiteral("can_disable = 1");
    case awmCity: return QStringLiteral("wire_subtype_code = 'CITYPHONE'");
    case awm8800: return QStringLiteral("wire_subtype_code = 'FREEPHONE'");
    case awmCityAnd8800: return QStringLiteral("wire_subtype_code in ('CITYPHONE', 'FREEPHONE')");
    default: return QString();
    }
}

} // namespace

// Example: awmFree, groups 3 and 4, new wire 9 give "(is_available = 1 and service_group_id =
// any(cast(:1 as bigint[]))) or wire_id = any(cast(:2 as bigint[]))" with the binds "{3,4}" and
// "{9}".
TActualWiresCondition ActualWiresCondition(int Mode, const std::optional<QList<qint64>> &GroupIds,
                                           const QList<qint64> &NewWireIds)
{
    TActualWiresCondition c;
    QStringList parts;
    const QString mode = ModeCondition(Mode);
    if (!mode.isEmpty())
        parts << mode;
    if (GroupIds) {
        // No value means no group filter; a present but empty list means no rows, and the new
        // wires are then left out as well.
        if (GroupIds->isEmpty()) {
            c.Nothing = true;
            return c;
        }
        // The value is appended before the text is built, so Binds.size() is already the number of
        // its placeholder.
        c.Binds << IdArray(*GroupIds);
        parts << QStringLiteral("service_group_id = any(cast(:%1 as bigint[]))").arg(c.Binds.size());
    }
    QString where = parts.join(QStringLiteral(" and "));
    if (!NewWireIds.isEmpty()) {
        c.Binds << IdArray(NewWireIds);
        const QString fresh = QStringLiteral("wire_id = any(cast(:%1 as bigint[]))").arg(c.Binds.size());
        where = where.isEmpty() ? fresh : u'(' + where + QStringLiteral(") or ") + fresh;
    }
    c.Where = where;
    return c;
}

QList<TActualWire> TActualWiresRoutines::Wires(TbuDBConnection *DB, const TActualWiresCondition &Condition,
                                               const QList<TVoipExtraColumn> &Extra)
{
    if (Condition.Nothing)
        return {};
    return Read(DB, [&] {
        QList<TActualWire> list;
        QString sql = QStringLiteral(
            "select client_id, contract_id, service_group_id, wire_id, client_name, contract_name, service_group_name, "
            "wire_name, wire_type, wire_type_name, wire_subtype_code, wire_subtype_name, status_name, currency, "
            "account_balance::text, to_char(begin_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(end_dt, 'YYYY-MM-DD HH24:MI:SS'), "
            "can_disable, to_disable, in_quarantine, is_available, to_char(locked_from_dt, 'YYYY-MM-DD HH24:MI:SS'), "
            "locked_days");
        // The condition's binds by position, then the extra columns' by name.
        TbuBindVariables binds(Condition.Where, Condition.Binds);
        // Extra columns go after the 23 fixed ones (0 to 22), which keeps the fixed positions
        // below valid.
        for (const TVoipExtraColumn &c : Extra) {
            sql += QStringLiteral(", ") + c.Expression;
            for (const auto &b : c.Binds)
                binds.Add(b.first, b.second);
        }
        sql += QStringLiteral(" from zntrs_actual_wires_view");
        if (!Condition.Where.isEmpty())
            sql += QStringLiteral(" where ") + Condition.Where;
        // The id settles the order of wires that share a name.
        sql += QStringLiteral(" order by wire_name, wire_id");
        for (auto r = DB->Select(sql, TbuDBQueryOptions(), &binds); !r->Eof(); r->Next()) {
            auto s = [&](int C) { return r->IsNull(C) ? QString() : r->GetAsWString(C); };
            // A null number becomes 0, so 0 in an id field stands for no value.
            auto i = [&](int C) { return r->IsNull(C) ? qint64(0) : r->GetAsInteger(C); };
            TActualWire w;
            // The 23 is the count of fixed columns in the select; adding one there means changing
            // it here.
            for (int c = 0; c < Extra.size(); ++c)
                w.Extra << s(23 + c);
            w.ClientId = i(0);
            w.ContractId = i(1);
            w.ServiceGroupId = i(2);
            w.WireId = i(3);
            w.ClientName = s(4);
            w.ContractName = s(5);
            w.ServiceGroupName = s(6);
            w.WireName = s(7);
            w.WireType = s(8);
            w.WireTypeName = s(9);
            w.SubtypeCode = s(10);
            w.SubtypeName = s(11);
            w.StatusName = s(12);
            w.Currency = s(13);
            w.AccountBalance = s(14);
            // A null date arrives as an empty string and gives an invalid QDateTime.
            w.BeginDt = QDateTime::fromString(s(15), kDt);
            w.EndDt = QDateTime::fromString(s(16), kDt);
            w.CanDisable = i(17) != 0;
            w.ToDisable = i(18) != 0;
            w.InQuarantine = i(19) != 0;
            w.IsAvailable = i(20) != 0;
            w.LockedFrom = QDateTime::fromString(s(21), kDt);
            w.LockedDays = s(22);
            list.append(w);
        }
        return list;
    });
}

void TActualWiresRoutines::Disable(TbuDBConnection *DB, qint64 WireId)
{
    Run(DB, QStringLiteral("call zntrs_disable_client_wire(cast(:1 as bigint))"), QVariantList{WireId});
}

// All ids go in one call, so the list is handled as a single statement and not wire by wire.
void TActualWiresRoutines::DeleteFree(TbuDBConnection *DB, const QList<qint64> &WireIds)
{
    Run(DB, QStringLiteral("call zntrs_delete_free_wires(cast(:1 as bigint[]))"), QVariantList{IdArray(WireIds)});
}

QList<TServiceWire> TActualWiresRoutines::ServiceWires(TbuDBConnection *DB, bool ActiveOnly)
{
    return Read(DB, [&] {
        QList<TServiceWire> list;
        QString sql = QStringLiteral("select wire_id, sg_name, name, wire_type, wt_name, ws_name, is_def_ani, "
                                     "to_char(begin_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(end_dt, 'YYYY-MM-DD HH24:MI:SS') "
                                     "from zntrs_service_wires");
        // Keeps numbers with no end or an end still ahead; one ending at the current second is
        // already left out.
        if (ActiveOnly)
            sql += QStringLiteral(" where end_dt is null or end_dt > localtimestamp(0)");
        sql += QStringLiteral(" order by sg_name, name");
        for (auto r = DB->Select(sql, {}, QVariantList{}); !r->Eof(); r->Next()) {
            auto s = [&](int C) { return r->IsNull(C) ? QString() : r->GetAsWString(C); };
            TServiceWire w;
            w.WireId = r->IsNull(0) ? 0 : r->GetAsInteger(0);
            w.SgName = s(1);
            w.Name = s(2);
            w.WireType = s(3);
            w.WtName = s(4);
            w.WsName = s(5);
            // A null flag reads as false.
            w.IsDefAni = !r->IsNull(6) && r->GetAsInteger(6) != 0;
            w.BeginDt = QDateTime::fromString(s(7), kDt);
            w.EndDt = QDateTime::fromString(s(8), kDt);
            list.append(w);
        }
        return list;
    });
}
