// The database side of the re-billing start (see the header).
#include "billing/data/rebill_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QStringList>
#include <QVariant>

#include <stdexcept>

namespace {

// The procedure's kind ('f' function, 'p' procedure) and argument names; empty kind when the
// database has none of that name.
struct TProc
{
    QString Kind;
    // Null argument names become an empty list and unnamed arguments are dropped, so only
    // arguments that can be passed by name are kept.
    QStringList Args;
};

TProc FindProc(TbuDBConnection *DB, const QString &AName)
{
    // Splits at the first dot: "auto_rebill.mark_cdrs" gives the schema "auto_rebill" and the name
    // "mark_cdrs". Among overloads of one name, the one with the lowest oid is taken.
    const QString schema = AName.section(u'.', 0, 0), name = AName.section(u'.', 1);
    auto r = DB->Select(u"select p.prokind, array_to_string(coalesce(p.proargnames, '{}'::text[]), ',') "
                        "from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                        "where n.nspname = :1 and p.proname = :2 order by p.oid limit 1"_qs,
                        {}, QVariantList{schema, name});
    TProc p;
    if (!r->Eof()) {
        p.Kind = r->GetAsString(0);
        p.Args = r->GetAsString(1).split(u',', Qt::SkipEmptyParts);
    }
    return p;
}

// Runs a procedure by name with those of the values its arguments name (named notation, so
// the order of its arguments does not matter).
struct TArg
{
    // Name and Type become part of the statement text; only Value is bound as a parameter.
    QString Name;
    QVariant Value;
    QString Type;
};

// A value whose name the procedure does not declare is silently skipped, so callers can offer more
// than it takes. An argument nobody offers is not mentioned in the call and needs a default in the
// database.
void RunProc(TbuDBConnection *DB, const QString &AName, const TProc &AProc, const QList<TArg> &AValues)
{
    QStringList args;
    QVariantList params;
    for (const TArg &v : AValues)
        if (AProc.Args.contains(v.Name)) {
            // Added before the placeholder is built, so numbering starts at :1 and has no gaps: if
            // the second of three values is skipped, the third becomes :2.
            params << v.Value;
            args << QStringLiteral("%1 => cast(:%2 as %3)").arg(v.Name).arg(params.size()).arg(v.Type);
        }
    const QString text = AName + u'(' + args.join(u", "_qs) + u')';
    // PostgreSQL runs a procedure only through call and a function through select, so the kind
    // found in the catalogue picks the statement.
    if (AProc.Kind == u"p")
        DB->Execute(u"call "_qs + text, params, {});
    else
        DB->Select(u"select "_qs + text, params);
}

// The format must match the to_char masks in the queries of Affected and TaskState; text in
// another shape would give an invalid date, the same as null does.
QDateTime Stamp(TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? QDateTime() : QDateTime::fromString(R.GetAsString(Column), u"yyyy-MM-dd HH:mm:ss"_qs);
}

// Null becomes -1, so an unknown count stays distinct from a real 0.
qint64 Count(TbuDBRecords &R, int Column)
{
    return R.IsNull(Column) ? -1 : R.GetAsInteger(Column);
}

} // namespace

// An empty result means this kind of change has no check for that object, and RunCheck then does
// nothing. Where a kind has two names for Traffic, AId chooses: for a service, 15 gives
// check_service and 0 gives check_services.
QString TRebillRoutines::CheckProcedure(TRebillEntity AEntity, qint64 AId, TRebillObj AObj)
{
    switch (AEntity) {
    case TRebillEntity::TariffPlan:
        return AObj == TRebillObj::Traffic    ? u"auto_rebill.check_tariff_plan"_qs
               : AObj == TRebillObj::Unknowns ? u"auto_rebill.check_tariff_plan_in_unknowns"_qs
                                              : QString();
    // Tariff plan groups and tariff packs have one check each, returned whatever the object is.
    case TRebillEntity::TariffPlanGroup:
        return u"auto_rebill.check_tariff_plan_group"_qs;
    case TRebillEntity::TariffPack:
        return u"auto_rebill.check_tariff_package"_qs;
    case TRebillEntity::Service:
        return AObj == TRebillObj::Traffic          ? (AId ? u"auto_rebill.check_service"_qs : u"auto_rebill.check_services"_qs)
               : AObj == TRebillObj::Unknowns       ? u"auto_rebill.check_services_in_unknowns"_qs
               : AObj == TRebillObj::RecountCharges ? u"auto_rebill.check_rperiodic_services"_qs
                                                    : QString();
    case TRebillEntity::ServiceGroup:
        return AObj == TRebillObj::Traffic
                   ? (AId ? u"auto_rebill.check_service_group"_qs : u"auto_rebill.check_service_groups"_qs)
                   : AObj == TRebillObj::Unknowns ? u"auto_rebill.check_srv_groups_in_unknowns"_qs
                                                  : QString();
    case TRebillEntity::Wire:
        return AObj == TRebillObj::Traffic    ? (AId ? u"auto_rebill.check_wire"_qs : u"auto_rebill.check_wires"_qs)
               : AObj == TRebillObj::Unknowns ? u"auto_rebill.check_wire_in_unknowns"_qs
                                              : QString();
    case TRebillEntity::PhoneCode:
        return AObj == TRebillObj::Traffic || AObj == TRebillObj::Unknowns ? u"auto_rebill.check_phone_codes"_qs : QString();
    case TRebillEntity::Any:
        break;
    }
    return QString();
}

bool TRebillRoutines::RunCheck(TbuDBConnection *DB, TRebillEntity AEntity, qint64 AId, TRebillObj AObj,
                               const QDate &ABegDate, bool ARebillBilled)
{
    const QString name = CheckProcedure(AEntity, AId, AObj);
    if (name.isEmpty())
        return false;
    // The catalogue is asked first because a failed call would abort the caller's transaction,
    // whereas a missing check only returns false.
    const TProc proc = FindProc(DB, name);
    if (proc.Kind.isEmpty())
        return false;
    // This check goes by service class, so it runs once for each of the two, and AId, ABegDate and
    // ARebillBilled have no effect here.
    if (name == u"auto_rebill.check_wire_in_unknowns") {
        RunProc(DB, name, proc, {{u"a_service_class"_qs, u"T"_qs, u"varchar"_qs}});
        RunProc(DB, name, proc, {{u"a_service_class"_qs, u"I"_qs, u"varchar"_qs}});
        return true;
    }
    // One set of values serves all the other checks, since RunProc passes just those each one
    // declares. An invalid date is sent as null.
    RunProc(DB, name, proc,
            {{u"a_id"_qs, AId, u"bigint"_qs},
             {u"a_beg_dt"_qs, ABegDate.isValid() ? QVariant(ABegDate.toString(u"yyyy-MM-dd"_qs)) : QVariant(),
              u"timestamp"_qs},
             // 1: the check looks for bill entries and leaves their months alone.
             {u"a_check_bill_entry"_qs, ARebillBilled ? 0 : 1, u"bigint"_qs}});
    return true;
}

// Reads what RunCheck gathered, so it has to run on the same connection and in the same
// transaction. Columns are read by position: a change in the select list shifts the indexes below.
QList<TRebillRow> TRebillRoutines::Affected(TbuDBConnection *DB)
{
    QList<TRebillRow> out;
    auto r = DB->Select(u"select client_name, contract_name, service_group_name, wire_name, service_type_name, "
                        "service_remark, phone_code_name, phone_code_name_hier, phone_code, full_phone_code, qty, "
                        "to_char(beg_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(end_dt, 'YYYY-MM-DD HH24:MI:SS'), obj, obj_name "
                        "from auto_rebill.srv_wires()"_qs,
                        {}, QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TRebillRow row;
        row.ClientName = r->GetAsString(0);
        row.ContractName = r->GetAsString(1);
        row.ServiceGroupName = r->GetAsString(2);
        row.WireName = r->GetAsString(3);
        row.ServiceTypeName = r->GetAsString(4);
        row.ServiceRemark = r->GetAsString(5);
        row.PhoneCodeName = r->GetAsString(6);
        row.PhoneCodeNameHier = r->GetAsString(7);
        row.PhoneCode = r->GetAsString(8);
        row.FullPhoneCode = r->GetAsString(9);
        row.Qty = r->GetAsInteger(10);
        row.BegDt = Stamp(*r, 11);
        row.EndDt = Stamp(*r, 12);
        row.Obj = int(r->GetAsInteger(13));
        row.ObjName = r->GetAsString(14);
        out.append(row);
    }
    return out;
}

// The entity is looked at first: with Any, even the object Traffic gives the combined block.
// Otherwise the object alone decides, and the object Any also ends in the combined block.
QString TRebillRoutines::MarkProcedure(TRebillEntity AEntity, TRebillObj AObj)
{
    if (AEntity == TRebillEntity::Any)
        return u"auto_rebill.mark_cdrs_and_unknowns"_qs;
    switch (AObj) {
    case TRebillObj::Traffic:
        return u"auto_rebill.mark_cdrs"_qs;
    case TRebillObj::Unknowns:
        return u"auto_rebill.mark_unknowns"_qs;
    case TRebillObj::RecountCharges:
        return u"auto_rebill.start_rperiodic_services"_qs;
    case TRebillObj::Any:
        break;
    }
    return u"auto_rebill.mark_cdrs_and_unknowns"_qs;
}

void TRebillRoutines::Mark(TbuDBConnection *DB, TRebillEntity AEntity, TRebillObj AObj, bool AStartJob)
{
    const QString name = MarkProcedure(AEntity, AObj);
    const TProc proc = FindProc(DB, name);
    // A mark that cannot be made is an error: the caller's change must not pass as settled.
    if (proc.Kind.isEmpty())
        throw std::runtime_error(QStringLiteral("В базе данных нет процедуры %1").arg(name).toStdString());
    // The block's one argument says whether the job starts.
    const QString arg = proc.Args.value(0);
    // The argument list is cut down to that one name, which makes RunProc pass exactly one value;
    // the flag goes as text and is cast to boolean.
    RunProc(DB, name, TProc{proc.Kind, {arg}}, {{arg, AStartJob ? u"true"_qs : u"false"_qs, u"boolean"_qs}});
}

void TRebillRoutines::Unmark(TbuDBConnection *DB)
{
    DB->Execute(u"call auto_rebill.unmark_cdrs()"_qs, QVariantList{}, {});
}

qint64 TRebillRoutines::CurrentTaskId(TbuDBConnection *DB)
{
    return DB->Select(u"select auto_rebill.get_current_task_id()"_qs, QVariantList{}).toLongLong();
}

qint64 TRebillRoutines::RebillRecs(TbuDBConnection *DB)
{
    return DB->Select(u"select auto_rebill.get_rebill_recs()"_qs, QVariantList{}).toLongLong();
}

// Counts over the whole table, so marks committed by other sessions are included, unlike in
// RebillRecs.
qint64 TRebillRoutines::WaitingCalls(TbuDBConnection *DB)
{
    return DB->Select(u"select count(*) from billing_calls where need_rebill = 1"_qs, QVariantList{}).toLongLong();
}

// RebillMarksCount() returns an assignable slot, and this puts WaitingCalls into it. It has to run
// before the zones' code first needs the count.
void PlugZoneRebillMarks() { RebillMarksCount() = &TRebillRoutines::WaitingCalls; }

// One statement reads each task id together with its record count, in the order of the struct's
// pairs. Without a row, everything stays 0.
TRebillRuns TRebillRoutines::Runs(TbuDBConnection *DB)
{
    TRebillRuns runs;
    auto r = DB->Select(u"select auto_rebill.get_current_task_id(), auto_rebill.get_rebill_recs(), "
                        "auto_rebill.get_current_utask_id(), auto_rebill.get_tunknown_recs(), "
                        "auto_rebill.get_current_iutask_id(), auto_rebill.get_iunknown_recs(), "
                        "auto_rebill.get_current_rps_task_id(), auto_rebill.get_rperiodic_srv_recs()"_qs,
                        {}, QVariantList{});
    if (r->Eof())
        return runs;
    runs.Task = r->GetAsInteger(0);
    runs.Recs = r->GetAsInteger(1);
    runs.UTask = r->GetAsInteger(2);
    runs.TUnknownRecs = r->GetAsInteger(3);
    runs.IUTask = r->GetAsInteger(4);
    runs.IUnknownRecs = r->GetAsInteger(5);
    runs.RpsTask = r->GetAsInteger(6);
    runs.RpsRecs = r->GetAsInteger(7);
    return runs;
}

TRebillTaskState TRebillRoutines::TaskState(TbuDBConnection *DB, const QString &AJTCode, qint64 ATaskId)
{
    TRebillTaskState s;
    auto r = DB->Select(u"select state, to_char(server_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(start_dt, 'YYYY-MM-DD HH24:MI:SS'), "
                        "to_char(update_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(stop_dt, 'YYYY-MM-DD HH24:MI:SS'), "
                        "total_rec, processed_rec, err_rec, rest_rec from auto_rebill.task_status(:1, :2)"_qs,
                        {}, QVariantList{AJTCode, ATaskId});
    // Without a row, State stays empty, which is not the same as "waiting", and the counts stay
    // -1.
    if (r->Eof())
        return s;
    s.State = r->GetAsString(0);
    s.ServerDt = Stamp(*r, 1);
    s.StartDt = Stamp(*r, 2);
    s.UpdateDt = Stamp(*r, 3);
    s.StopDt = Stamp(*r, 4);
    // These go through Count and not GetAsInteger directly, so a total the job has not set yet
    // shows as -1 and is not mistaken for an empty run.
    s.TotalRec = Count(*r, 5);
    s.ProcessedRec = Count(*r, 6);
    s.ErrRec = Count(*r, 7);
    s.RestRec = Count(*r, 8);
    return s;
}
