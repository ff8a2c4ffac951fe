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

void Run(TbuDBConnection *DB, const QString &Sql, const QVariantList &Params, const QString &Then = QString())
{
    const bool own = !DB->InTransaction();
    try {
        DB->Execute(Sql, Params, {});
        if (!Then.isEmpty())
            DB->Execute(Then, {}, {});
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
        // The debtors found once as a set, not asked client by client; an array, so that the
        // clients are looked up by key before the per-group columns are computed.
        q.Where = QStringLiteral("is_abonent = 1 and client_id = any (array(select d.client_id from zntrs_debtor_clients("
                                 "cast(:1 as timestamp), cast(:2 as bigint)) d))");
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

bool QualifiesForMark(const TSubscriberRow &Row, const QString &Action)
{
    if (!Row.IsAbonent)
        return false;
    if (Action == QLatin1String("mark_wbd"))
        return !Row.WbdDt.isValid() && !Row.WbdChk;
    if (Action == QLatin1String("unmark_wbd"))
        return !Row.WbdDt.isValid() && Row.WbdChk;
    if (Action == QLatin1String("mark_hbd"))
        return !Row.HbdDt.isValid() && !Row.HbdChk;
    if (Action == QLatin1String("unmark_hbd"))
        return !Row.HbdDt.isValid() && Row.HbdChk;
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
            "to_char(nt_has_been_deleted_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(delete_dt, 'YYYY-MM-DD HH24:MI:SS')");
        const auto &columns = SubscriberColumns();
        for (const TSubscriberColumn &c : columns)
            sql += c.Kind == 't' || c.Kind == 'd'
                       ? QStringLiteral(", to_char(%1, 'YYYY-MM-DD HH24:MI:SS')").arg(c.Field)
                       : QStringLiteral(", %1::text").arg(c.Field);
        sql += QStringLiteral(" from zntrs_clients_rows(%1::bigint) r").arg(Query.ShowDeleted ? 1 : 0);
        if (!Query.Where.isEmpty())
            sql += QStringLiteral(" where ") + Query.Where;
        sql += QStringLiteral(" order by r.client_name, r.client_id, r.contract_name, r.service_group_id");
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
            for (int c = 0; c < columns.size(); ++c)
                w.Values.insert(columns.at(c).Field, s(22 + c));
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
        QVariantList{IdArray(ClientIds)}, QStringLiteral("call j_process_cmplnts_ntfctn()"));
}

void TSubscriberRoutines::NotifyAndDelete(TbuDBConnection *DB, const QList<qint64> &ClientIds)
{
    Run(DB, QStringLiteral("call zntrs_clnt_wzrd.notify_clients_and_delete(cast(:1 as bigint[]))"),
        QVariantList{IdArray(ClientIds)}, QStringLiteral("call j_process_cmplnts_ntfctn()"));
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
            "to_char(locked_from_dt, 'YYYY-MM-DD HH24:MI:SS'), wires_count, is_active, s_cost::text, w_cost::text "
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
            v.SCost = s(20);
            v.WCost = s(21);
            list.append(v);
        }
        return list;
    });
}

QString FormatDecimal(const QString &Exact, int MinDecimals, int MaxDecimals)
{
    // Rounded half away from zero on the exact text, never through a double.
    QString v = Exact.trimmed();
    if (v.isEmpty())
        return QString();
    const bool negative = v.startsWith(u'-');
    if (negative)
        v.remove(0, 1);
    qint64 scale = 1;
    for (int i = 0; i < MaxDecimals; ++i)
        scale *= 10;
    const QString whole = v.section(u'.', 0, 0);
    const QString frac = v.section(u'.', 1).leftJustified(MaxDecimals + 1, u'0');
    qint64 units = whole.toLongLong() * scale + (MaxDecimals > 0 ? frac.left(MaxDecimals).toLongLong() : 0)
                   + (frac.at(MaxDecimals) >= u'5' ? 1 : 0);
    QString text = QString::number(units / scale);
    if (MaxDecimals > 0) {
        QString digits = QStringLiteral("%1").arg(units % scale, MaxDecimals, 10, QLatin1Char('0'));
        while (digits.size() > MinDecimals && digits.endsWith(u'0'))
            digits.chop(1);
        if (!digits.isEmpty())
            text += u'.' + digits;
    }
    return negative && units != 0 ? u'-' + text : text;
}

const QList<TSubscriberColumn> &SubscriberColumns()
{
    static const QList<TSubscriberColumn> columns = {
        {u"is_service_client"_qs, u"Служебный"_qs, 'y', true},
        {u"is_oper_client"_qs, u"Оператор"_qs, 'y', true},
        {u"is_abonent"_qs, u"Абонент"_qs, 'y', true},
        {u"payment_scheme_name"_qs, u"Схема оплаты"_qs, 's', false},
        {u"next_payment_scheme_name"_qs, u"След. схема оплаты"_qs, 's', false},
        {u"next_payment_scheme_dt"_qs, u"Дата смены схемы оплаты"_qs, 'd', false},
        {u"client_name"_qs, u"Клиент"_qs, 's', false},
        {u"fio"_qs, u"Ф.И.О."_qs, 's', false},
        {u"is_physical"_qs, u"Физ."_qs, 'y', false},
        {u"is_legal"_qs, u"Юр."_qs, 'y', false},
        {u"is_activated"_qs, u"Актив."_qs, 'a', false},
        {u"contract_name"_qs, u"Договор"_qs, 's', false},
        {u"contract_begin_dt"_qs, u"Дата регистрации"_qs, 't', false},
        {u"service_group_name"_qs, u"ГУ"_qs, 's', false},
        {u"login"_qs, u"Login"_qs, 's', false},
        {u"mail"_qs, u"E-mail"_qs, 's', false},
        {u"sip_id"_qs, u"SIP ID"_qs, 's', false},
        {u"account_name"_qs, u"л/с"_qs, 's', false},
        {u"currency"_qs, u"Вал."_qs, 's', false},
        {u"balance"_qs, u"Баланс"_qs, 'm', false},
        {u"min_allowed_payment_sum"_qs, u"Минимальный размер платежа"_qs, 'm', false},
        {u"max_allowed_payment_sum"_qs, u"Максимальный размер платежа"_qs, 'm', false},
        {u"qty_limit"_qs, u"Кредитный лимит"_qs, 'm', false},
        {u"locked_from_dt"_qs, u"Дата блокировки"_qs, 't', false},
        {u"last_activity_dt"_qs, u"Дата активности"_qs, 't', true},
        {u"last_visit_dt"_qs, u"Дата посещения ЛК"_qs, 't', false},
        {u"last_wire_lock_chng_dt"_qs, u"Дата изменения блокировок"_qs, 't', false},
        {u"last_payment_dt"_qs, u"Дата платежа"_qs, 't', false},
        {u"last_one_charge_dt"_qs, u"Дата разового списания"_qs, 't', true},
        {u"last_any_call_dt"_qs, u"Дата звонка"_qs, 't', true},
        {u"last_in_call_dt"_qs, u"Дата вх. звонка"_qs, 't', false},
        {u"last_in_8800_call_dt"_qs, u"Дата вх. на 8800"_qs, 't', false},
        {u"last_local_call_dt"_qs, u"Дата внутр. звонка"_qs, 't', false},
        {u"last_out_call_dt"_qs, u"Дата исх. звонка"_qs, 't', false},
        {u"last_out_free_call_dt"_qs, u"Дата исх. на бесп. ном."_qs, 't', false},
        {u"nt_will_be_deleted_chk"_qs, u"Предупреждение"_qs, 'y', false},
        {u"nt_will_be_deleted_dt"_qs, u"Дата предупреждения"_qs, 't', false},
        {u"marked_for_delete_dt"_qs, u"К удалению"_qs, 't', false},
        {u"nt_has_been_deleted_chk"_qs, u"Уведомление"_qs, 'y', false},
        {u"nt_has_been_deleted_dt"_qs, u"Дата уведомления"_qs, 't', false},
        {u"deleted_dt"_qs, u"Дата удаления"_qs, 't', false},
        {u"delete_error"_qs, u"Ошибка при удалении"_qs, 's', false},
        {u"delete_dt"_qs, u"Дата удаления"_qs, 't', false},
        {u"changer_name"_qs, u"Сотрудник"_qs, 's', false},
    };
    return columns;
}

QString SubscriberCellText(const TSubscriberColumn &Column, const QString &Value)
{
    switch (Column.Kind) {
    case 'y': return Value == QLatin1String("1") ? QStringLiteral("Да") : QString();
    case 'a': return Value.isEmpty() ? QString() : Value == QLatin1String("1") ? QStringLiteral("Да") : QStringLiteral("Нет");
    case 'm': return FormatDecimal(Value, 2, 2);
    case 't':
    case 'd': {
        const QDateTime d = QDateTime::fromString(Value, kDt);
        return d.isValid() ? d.toString(Column.Kind == 'd' ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                           : QString();
    }
    default: return Value;
    }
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
