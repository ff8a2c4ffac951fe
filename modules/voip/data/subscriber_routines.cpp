// The subscribers through their life cycle (see the header).
#include "voip/data/subscriber_routines.h"

#include "base/db_connection.h"
#include "base/db_records.h"

namespace {

template <typename F>
auto Read(TbuDBConnection *DB, F &&Select) -> decltype(Select())
{
    const bool own = !DB->InTransaction();
    try {
        auto r = Select();
        if (own && DB->InTransaction())
            DB->Rollback();
        return r;
    } catch (...) {
        if (own && DB->InTransaction())
            DB->Rollback();
        throw;
    }
}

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

QString IdArray(const QList<qint64> &Ids)
{
    QStringList parts;
    for (qint64 id : Ids)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

const QString kDt = QStringLiteral("yyyy-MM-dd HH:mm:ss");

} // namespace

TSubscriberQuery SubscriberQuery(int Mode, const QDate &OnDate, bool IgnoreLimit)
{
    TSubscriberQuery q;
    switch (Mode) {
    case smAbonents: q.Where = QStringLiteral("is_abonent = 1"); break;
    case smNotActivated: q.Where = QStringLiteral("is_abonent = 1 and is_activated = 0"); break;
    case smDebtors:
        q.Where = QStringLiteral("is_abonent = 1 and zntrs_client_is_debtor(client_id, cast(:1 as timestamp), "
                                 "cast(:2 as bigint)) = 1");
        q.Binds << (OnDate.isValid() ? OnDate : QDate::currentDate()).toString(Qt::ISODate) << (IgnoreLimit ? 1 : 0);
        break;
    case smLocked: q.Where = QStringLiteral("is_abonent = 1 and locked_from_dt is not null"); break;
    case smToWarn:
    case smToDelete: q.Where = QStringLiteral("is_abonent = 1 and last_activity_dt < can_be_deleted_dt"); break;
    case smQuarantine:
        q.Where = QStringLiteral("client_id in (select q.client_id from zntrs_login_quarantine q)");
        q.ShowDeleted = true;
        break;
    case smDeleted:
        q.Where = QStringLiteral("delete_dt is not null");
        q.ShowDeleted = true;
        break;
    default: break;
    }
    return q;
}

bool QualifiesForMark(const TSubscriberRow &R, const QString &Action)
{
    if (!R.IsAbonent)
        return false;
    if (Action == QLatin1String("mark_wbd"))
        return !R.WbdDt.isValid() && !R.WbdChk;
    if (Action == QLatin1String("unmark_wbd"))
        return !R.WbdDt.isValid() && R.WbdChk;
    if (Action == QLatin1String("mark_hbd"))
        return !R.HbdDt.isValid() && !R.HbdChk;
    if (Action == QLatin1String("unmark_hbd"))
        return !R.HbdDt.isValid() && R.HbdChk;
    return false;
}

QList<TSubscriberRow> TSubscriberRoutines::Rows(TbuDBConnection *DB, const TSubscriberQuery &Query)
{
    return Read(DB, [&] {
        QList<TSubscriberRow> list;
        QString sql = QStringLiteral(
            "select client_id, contract_id, service_group_id, account_id, client_name, contract_name, service_group_name, "
            "login, sip_id, balance::text, is_abonent, is_activated, nt_will_be_deleted_chk, nt_has_been_deleted_chk, "
            "payment_scheme_id, next_payment_scheme_id, to_char(next_payment_scheme_dt, 'YYYY-MM-DD HH24:MI:SS'), "
            "to_char(last_activity_dt, 'YYYY-MM-DD HH24:MI:SS'), "
            "to_char(locked_from_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(nt_will_be_deleted_dt, 'YYYY-MM-DD HH24:MI:SS'), "
            "to_char(nt_has_been_deleted_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(delete_dt, 'YYYY-MM-DD HH24:MI:SS') "
            "from zntrs_clients_rows(%1::bigint)")
                          .arg(Query.ShowDeleted ? 1 : 0);
        if (!Query.Where.isEmpty())
            sql += QStringLiteral(" where ") + Query.Where;
        sql += QStringLiteral(" order by client_name, client_id, contract_name, service_group_id");
        for (auto r = DB->Select(sql, {}, Query.Binds); !r->Eof(); r->Next()) {
            auto s = [&](int C) { return r->IsNull(C) ? QString() : r->GetAsWString(C); };
            auto i = [&](int C) { return r->IsNull(C) ? qint64(0) : r->GetAsInteger(C); };
            auto d = [&](int C) { return QDateTime::fromString(s(C), kDt); };
            TSubscriberRow w;
            w.ClientId = i(0);
            w.ContractId = i(1);
            w.ServiceGroupId = i(2);
            w.AccountId = i(3);
            w.ClientName = s(4);
            w.ContractName = s(5);
            w.ServiceGroupName = s(6);
            w.Login = s(7);
            w.SipId = s(8);
            w.Balance = s(9);
            w.IsAbonent = i(10) != 0;
            w.IsActivated = i(11) != 0;
            w.WbdChk = i(12) != 0;
            w.HbdChk = i(13) != 0;
            w.PaymentSchemeId = i(14);
            w.NextPaymentSchemeId = i(15);
            w.NextPaymentSchemeDt = d(16);
            w.LastActivityDt = d(17);
            w.LockedFromDt = d(18);
            w.WbdDt = d(19);
            w.HbdDt = d(20);
            w.DeleteDt = d(21);
            list.append(w);
        }
        return list;
    });
}

void TSubscriberRoutines::Mark(TbuDBConnection *DB, const QList<qint64> &ClientIds, const QString &Action)
{
    Run(DB, QStringLiteral("call zntrs_clnt_wzrd.mark_clients(cast(:1 as bigint[]), :2)"), QVariantList{IdArray(ClientIds), Action});
}

void TSubscriberRoutines::Warn(TbuDBConnection *DB, const QList<qint64> &ClientIds)
{
    Run(DB, QStringLiteral("call zntrs_clnt_wzrd.warn_clients_about_deletion(cast(:1 as bigint[]))"),
        QVariantList{IdArray(ClientIds)});
}

void TSubscriberRoutines::NotifyAndDelete(TbuDBConnection *DB, const QList<qint64> &ClientIds)
{
    Run(DB, QStringLiteral("call zntrs_clnt_wzrd.notify_clients_and_delete(cast(:1 as bigint[]))"),
        QVariantList{IdArray(ClientIds)});
}

void TSubscriberRoutines::Activate(TbuDBConnection *DB, qint64 ClientId)
{
    Run(DB, QStringLiteral("call zntrs_activate_client(cast(:1 as bigint))"), QVariantList{ClientId});
}

void TSubscriberRoutines::SwitchPaymentScheme(TbuDBConnection *DB, qint64 ClientId, qint64 SchemeId, const QDate &Date)
{
    Run(DB, QStringLiteral("call zntrs_clnt_wzrd.switch_client_pmnt_schm(cast(:1 as bigint), cast(:2 as bigint), "
                           "cast(:3 as timestamp))"),
        QVariantList{ClientId, SchemeId, Date.toString(Qt::ISODate)});
}

void TSubscriberRoutines::CancelSwitchPaymentScheme(TbuDBConnection *DB, qint64 ClientId)
{
    Run(DB, QStringLiteral("call zntrs_clnt_wzrd.cancel_switch_pmnt_schm(cast(:1 as bigint))"), QVariantList{ClientId});
}

QList<TAvailWire> TSubscriberRoutines::AvailWires(TbuDBConnection *DB)
{
    return Read(DB, [&] {
        QList<TAvailWire> list;
        const QString sql = QStringLiteral(
            "select wire_id, wire_name, wire_type_name, wire_subtype_code, wire_subtype_name, "
            "to_char(begin_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(end_dt, 'YYYY-MM-DD HH24:MI:SS') "
            "from zntrs_avail_wires order by wire_subtype_name, wire_name, wire_id");
        for (auto r = DB->Select(sql, {}, {}); !r->Eof(); r->Next()) {
            auto s = [&](int C) { return r->IsNull(C) ? QString() : r->GetAsWString(C); };
            TAvailWire w;
            w.WireId = r->GetAsInteger(0);
            w.WireName = s(1);
            w.WireTypeName = s(2);
            w.WireSubtypeCode = s(3);
            w.WireSubtypeName = s(4);
            w.BeginDt = QDateTime::fromString(s(5), kDt);
            w.EndDt = QDateTime::fromString(s(6), kDt);
            list.append(w);
        }
        return list;
    });
}

void TSubscriberRoutines::AddClientWire(TbuDBConnection *DB, qint64 ServiceGroupId, qint64 WireId, bool SkipCharge)
{
    Run(DB, QStringLiteral("call zntrs_add_client_wire(cast(:1 as bigint), cast(:2 as bigint), cast(:3 as bigint))"),
        QVariantList{ServiceGroupId, WireId, qint64(SkipCharge ? 1 : 0)});
}

void TSubscriberRoutines::DeleteClient(TbuDBConnection *DB, qint64 ClientId, bool Force)
{
    Run(DB, QStringLiteral("call zntrs_delete_client(cast(:1 as bigint), cast(:2 as bigint))"),
        QVariantList{ClientId, qint64(Force ? 1 : 0)});
}

QList<TClientService> TSubscriberRoutines::Services(TbuDBConnection *DB, bool Filter, const QList<qint64> &ServiceGroupIds)
{
    if (Filter && ServiceGroupIds.isEmpty())
        return {};
    return Read(DB, [&] {
        QList<TClientService> list;
        QString sql = QStringLiteral(
            "select client_id, contract_id, service_group_id, service_id, service_type_id, client_name, contract_name, "
            "service_group_name, service_type_name, remark, qty_sum::text, currency, qty::text, price_cft::text, "
            "tariff_plan_name, to_char(begin_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(end_dt, 'YYYY-MM-DD HH24:MI:SS'), "
            "to_char(locked_from_dt, 'YYYY-MM-DD HH24:MI:SS'), wires_count, is_active "
            "from zntrs_client_services where begin_dt <= localtimestamp(0) "
            "and (end_dt is null or end_dt > localtimestamp(0))");
        QVariantList binds;
        if (Filter) {
            sql += QStringLiteral(" and service_group_id = any(cast(:1 as bigint[]))");
            binds << IdArray(ServiceGroupIds);
        }
        sql += QStringLiteral(" order by client_name, client_id, service_group_id, service_type_name, service_id");
        for (auto r = DB->Select(sql, {}, binds); !r->Eof(); r->Next()) {
            auto s = [&](int C) { return r->IsNull(C) ? QString() : r->GetAsWString(C); };
            auto i = [&](int C) { return r->IsNull(C) ? qint64(0) : r->GetAsInteger(C); };
            TClientService v;
            v.ClientId = i(0);
            v.ContractId = i(1);
            v.ServiceGroupId = i(2);
            v.ServiceId = i(3);
            v.ServiceTypeId = i(4);
            v.ClientName = s(5);
            v.ContractName = s(6);
            v.ServiceGroupName = s(7);
            v.ServiceTypeName = s(8);
            v.Remark = s(9);
            v.Balance = s(10);
            v.Currency = s(11);
            v.Qty = s(12);
            v.PriceCft = s(13);
            v.TariffPlanName = s(14);
            v.BeginDt = QDateTime::fromString(s(15), kDt);
            v.EndDt = QDateTime::fromString(s(16), kDt);
            v.LockedFromDt = QDateTime::fromString(s(17), kDt);
            v.WiresCount = i(18);
            v.IsActive = i(19) != 0;
            list.append(v);
        }
        return list;
    });
}

QString PaymentSchemeName(qint64 SchemeId)
{
    return SchemeId == 1 ? QStringLiteral("Предоплата") : SchemeId == 2 ? QStringLiteral("Постоплата") : QString();
}

qint64 SwitchTarget(qint64 SchemeId)
{
    return SchemeId == 2 ? 1 : 2;
}

QDate ProposedSwitchDate(bool IsActivated, const QDate &Today)
{
    return IsActivated ? QDate(Today.year(), Today.month(), 1).addMonths(1) : Today;
}
