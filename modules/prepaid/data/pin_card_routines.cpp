// The look-up of a PIN card (see the header).
#include "prepaid/data/pin_card_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/db_records.h"

#include <memory>

namespace {

// Reads one PIN card's data for display, with one parameterised select per lookup and no state
// kept between calls. FindCard turns a typed number or PIN into a wire id, which Card,
// MaxSessions, RsInfo and RsInfoDone take. The session lists go by user name, and Journal by the
// account id that Card returns. The server formats dates and sums as text, so Rows only copies
// fields by position: it starts at the reader's current record, runs to the end, and needs a
// column count equal to that of the select list.
QList<QStringList> Rows(TbuDBRecords &R, int Columns)
{
    QList<QStringList> rows;
    for (; !R.Eof(); R.Next()) {
        QStringList row;
        for (int i = 0; i < Columns; ++i)
            row << R.GetAsString(i);
        rows << row;
    }
    return rows;
}

// An invalid date becomes a null that still has the date type, so a test such as ":2::date is
// null" holds and that bound drops out of the query.
QVariant DateOrNull(const QDate &D)
{
    return D.isValid() ? QVariant(D) : QVariant(QMetaType(QMetaType::QDate));
}

} // namespace

// The choice between number and PIN is made in the server function, which gets AByPin as its
// second argument. A null answer turns into 0 through toLongLong, the same value that means no
// card.
qint64 TPinCardRoutines::FindCard(TbuDBConnection *ADB, const QString &AKey, bool AByPin)
{
    return ADB->Select(u"select bvx_pincards.find_card(:1, :2)"_qs, QVariantList{AKey, AByPin}).toLongLong();
}

// The inner join to wire_types with can_gen_pincode = 1 decides what counts as a PIN card. The
// other tables are left joined, so a card without an account, group or generation run still gives
// its record, with empty texts in those places.
std::optional<TPinCardView> TPinCardRoutines::Card(TbuDBConnection *ADB, qint64 WireId)
{
    // A null on either side of || makes the whole balance text null, so a missing balance or
    // currency gives an empty string, not half a value; 12.5 comes out as "12.50", three spaces
    // and the currency. The PIN is taken from card_pin, not from a column, because the masking
    // happens on the server.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        u"select w.wire_id, coalesce(w.account_id, 0), w.name, coalesce(g.card_number_fmt, ''),"
        " coalesce(bvx_pincards.card_pin(w.wire_id), ''), cast(g.gen_id is not null as int),"
        " cast(w.service_group_id is not null as int), coalesce(g.nominal_name, ''), coalesce(pc.name, g.expired_period, ''),"
        " coalesce(g.expired_qty::text, ''), coalesce(a.name, a.remark, ''), coalesce(ac.name, ''),"
        " coalesce(to_char(a.balance, 'FM999999999990.00') || '   ' || a.currency, ''),"
        " coalesce(st.name, w.state_id::text), t.name, coalesce(cco.name, ''), coalesce(cc.ident, ''), coalesce(sg.name, ''),"
        " trim(coalesce(nullif(trim(sg.service_class), ''), s.service_class, '')),"
        " to_char(w.create_dt, 'DD.MM.YYYY HH24:MI:SS'), to_char(w.begin_dt, 'DD.MM.YYYY'),"
        " coalesce(to_char(w.end_dt, 'DD.MM.YYYY'), '')"
        " from client_wires w join wire_types t on t.wire_type = w.wire_type and t.can_gen_pincode = 1"
        " left join wire_type_states st on st.state_id = w.state_id"
        " left join wire_gen_log g on g.gen_id = w.gen_log_id"
        " left join period_codes pc on pc.period = g.expired_period"
        " left join accounts a on a.account_id = w.account_id"
        " left join clients ac on ac.client_id = a.client_id"
        " left join service_groups sg on sg.service_group_id = w.service_group_id"
        " left join client_contracts cc on cc.contract_id = sg.contract_id"
        " left join clients cco on cco.client_id = cc.client_id"
        " left join sources s on s.source_id = w.source_id"
        " where w.wire_id = :1"_qs,
        TbuDBQueryOptions(), QVariantList{WireId});
    // An unknown id and a resource of another type end here alike; the caller can't tell them
    // apart.
    if (r->Eof())
        return std::nullopt;
    TPinCardView v;
    // The indexes from here on follow the select list, 0 to 21. A column added in the middle
    // shifts all the later ones, and the compiler won't notice.
    v.WireId = r->GetAsString(0).toLongLong();
    v.AccountId = r->GetAsString(1).toLongLong();
    v.Name = r->GetAsString(2);
    v.NumberMask = r->GetAsString(3);
    v.Pin = r->GetAsString(4);
    // True only when the join found the wire_gen_log record, while HasGroup below tests the id
    // stored in the wire itself. HasGroup can therefore be true with an empty group name.
    v.HasRun = r->GetAsInteger(5) != 0;
    v.HasGroup = r->GetAsInteger(6) != 0;
    v.Nominal = r->GetAsString(7);
    v.Period = r->GetAsString(8);
    v.PeriodQty = r->GetAsString(9);
    v.AccountName = r->GetAsString(10);
    v.AccountOwner = r->GetAsString(11);
    v.Balance = r->GetAsString(12);
    v.State = r->GetAsString(13);
    v.TypeName = r->GetAsString(14);
    v.CardOwner = r->GetAsString(15);
    v.Contract = r->GetAsString(16);
    v.Group = r->GetAsString(17);
    // A blank class of the group counts as missing and gives way to the source's class. The query
    // trims the result, which matters because DoneSessions compares the class without trimming it.
    v.ServiceClass = r->GetAsString(18);
    v.Created = r->GetAsString(19);
    v.Activated = r->GetAsString(20);
    v.Ends = r->GetAsString(21);
    return v;
}

// The value with the latest begin_date wins, and undated ones come last: with 2 undated and 3
// dated, the result is "3". The outer coalesce also covers a chosen record whose value is null.
QString TPinCardRoutines::MaxSessions(TbuDBConnection *ADB, qint64 WireId)
{
    return ADB->Select(u"select coalesce((select value from client_wire_params where wire_id = :1"
                       " and param_code = 'MAX_SESSIONS_WR' order by begin_date desc nulls last limit 1), '1')"_qs,
                       QVariantList{WireId})
        .toString();
}

// The default for a missing rule has to come from the server function; here a null answer would
// read as false.
bool TPinCardRoutines::Allowed(TbuDBConnection *ADB, const QString &ObjCode, const QString &Verb)
{
    return ADB->Select(u"select bvx_rights.allowed(:1, :2)"_qs, QVariantList{ObjCode, Verb}).toBool();
}

QList<QStringList> TPinCardRoutines::ActiveSessions(TbuDBConnection *ADB, const QString &UserName)
{
    // Sorting uses the timestamp and not the formatted text, where "02.01.2025" would come before
    // "31.12.2024".
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        u"select to_char(auth_dt, 'DD.MM.YYYY HH24:MI:SS'), coalesce(nas_ip_address, ''), coalesce(calling_station_id, ''),"
        " coalesce(called_station_id, ''), coalesce(framed_ip_address, '')"
        " from rad_sessions where user_name = :1 order by auth_dt"_qs,
        TbuDBQueryOptions(), QVariantList{UserName});
    return Rows(*r, 5);
}

QList<QStringList> TPinCardRoutines::DoneSessions(TbuDBConnection *ADB, const QString &UserName, const QString &ServiceClass,
                                                  const QDate &From, const QDate &To, bool H323Only)
{
    // The class is matched as a whole, ignoring case only. An empty class also returns here,
    // before any query is run.
    if (ServiceClass.compare(u"T"_qs, Qt::CaseInsensitive) != 0 && ServiceClass.compare(u"I"_qs, Qt::CaseInsensitive) != 0)
        return {};
    // The upper bound is "before the next day": with To = 31 January, a session started at
    // 23:59:59 that day is still included, while a plain comparison with the date would stop at
    // its midnight. H323Only = false makes the last condition true for every session; true keeps
    // those with a conference id.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        u"select to_char(s.auth_dt, 'DD.MM.YYYY HH24:MI:SS'), coalesce(to_char(s.stop_dt, 'DD.MM.YYYY HH24:MI:SS'), ''),"
        " coalesce(s.calling_station_id, ''), coalesce(s.called_station_id, ''), coalesce(s.duration::text, ''),"
        " coalesce(to_char(s.amount, 'FM999999999990.00'), ''), coalesce(c.name, s.disc_cause, ''), coalesce(s.service_class, '')"
        " from rad_sessions_done s left join rad_disc_causes c on c.disc_cause = s.disc_cause"
        " where s.user_name = :1 and (:2::date is null or s.auth_dt >= :2::date)"
        " and (:3::date is null or s.auth_dt < :3::date + 1) and (not :4 or s.h323_conf_id is not null)"
        " order by s.auth_dt"_qs,
        TbuDBQueryOptions(), QVariantList{UserName, DateOrNull(From), DateOrNull(To), H323Only});
    return Rows(*r, 8);
}

QList<QStringList> TPinCardRoutines::Journal(TbuDBConnection *ADB, qint64 AccountId, const QDate &From, const QDate &To)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        u"select to_char(j.oper_dt, 'DD.MM.YYYY HH24:MI:SS'), case j.oper_type when 'I' then 'Приход' when 'O' then 'Расход'"
        " else coalesce(j.oper_type, '') end, to_char(coalesce(j.qty_sum, j.amount), 'FM999999999990.00'), coalesce(j.remark, '')"
        " from joper j where j.account_id = :1 and (:2::date is null or j.oper_dt >= :2::date)"
        " and (:3::date is null or j.oper_dt < :3::date + 1) order by j.oper_dt, j.joper_id"_qs,
        TbuDBQueryOptions(), QVariantList{AccountId, DateOrNull(From), DateOrNull(To)});
    return Rows(*r, 4);
}

// The order here must stay that of kRsColumns, since RsInfo returns bare texts and the two can be
// paired only by index: entry 3 is the tariff in both.
const QList<TPinCardRsField> &TPinCardRoutines::RsInfoFields()
{
    static const QList<TPinCardRsField> fields{
        {u"last_call_dt"_qs, u"Последний звонок"_qs, u"Дата и время начала последнего звонка"_qs},
        {u"calling_station_id"_qs, u"Откуда"_qs, u"Номер, с которого был последний звонок"_qs},
        {u"called_station_id"_qs, u"Куда"_qs, u"Номер, на который был последний звонок"_qs},
        {u"tariff"_qs, u"Тариф"_qs, u"Цена минуты последнего звонка"_qs},
        {u"max_seconds"_qs, u"Доступно секунд"_qs, u"Сколько секунд разговора позволил остаток при последнем звонке"_qs},
        {u"duration"_qs, u"Длительность"_qs, u"Длительность последнего звонка, секунд"_qs},
        {u"st_dur"_qs, u"Длительность за период"_qs, u"Длительность звонков текущего периода, секунд"_qs},
        {u"st_val"_qs, u"Сумма за период"_qs, u"Сумма звонков текущего периода"_qs},
        {u"st_start_dt"_qs, u"Начало периода"_qs, u"Начало текущего периода статистики"_qs},
        {u"st_end_dt"_qs, u"Конец периода"_qs, u"Конец текущего периода статистики"_qs},
        {u"st_cnt"_qs, u"Звонков за период"_qs, u"Число звонков текущего периода"_qs}};
    return fields;
}

namespace {

// The statistics columns as texts: dates with seconds, sums exact.
const char *const kRsColumns =
    "coalesce(to_char(i.last_call_dt, 'DD.MM.YYYY HH24:MI:SS'), ''), coalesce(i.calling_station_id, ''),"
    " coalesce(i.called_station_id, ''), coalesce(to_char(i.tariff, 'FM999999990.0099'), ''),"
    " coalesce(i.max_seconds::text, ''), coalesce(i.duration::text, ''), coalesce(i.st_dur::text, ''),"
    " coalesce(to_char(i.st_val, 'FM999999999990.00'), ''), coalesce(to_char(i.st_start_dt, 'DD.MM.YYYY HH24:MI:SS'), ''),"
    " coalesce(to_char(i.st_end_dt, 'DD.MM.YYYY HH24:MI:SS'), ''), coalesce(i.st_cnt::text, '')";

} // namespace

std::optional<QStringList> TPinCardRoutines::RsInfo(TbuDBConnection *ADB, qint64 WireId)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        u"select "_qs + QString::fromLatin1(kRsColumns) + u" from client_wire_rs_info i where i.wire_id = :1"_qs,
        TbuDBQueryOptions(), QVariantList{WireId});
    // Checked before Rows so that no record gives nullopt, while a record full of nulls gives
    // eleven empty strings.
    if (r->Eof())
        return std::nullopt;
    return Rows(*r, 11).value(0);
}

// The column order differs from RsInfoFields, so its captions can't be applied by index. The
// tariff format keeps two to four decimals: 1.5 becomes "1.50" and 0.1234 stays whole. The record
// id settles equal period starts.
QList<QStringList> TPinCardRoutines::RsInfoDone(TbuDBConnection *ADB, qint64 WireId)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        u"select coalesce(to_char(i.st_start_dt, 'DD.MM.YYYY HH24:MI:SS'), ''),"
        " coalesce(to_char(i.st_end_dt, 'DD.MM.YYYY HH24:MI:SS'), ''), coalesce(i.st_cnt::text, ''),"
        " coalesce(i.st_dur::text, ''), coalesce(to_char(i.st_val, 'FM999999999990.00'), ''),"
        " coalesce(to_char(i.last_call_dt, 'DD.MM.YYYY HH24:MI:SS'), ''), coalesce(i.called_station_id, ''),"
        " coalesce(to_char(i.tariff, 'FM999999990.0099'), '')"
        " from client_wire_rs_info_done i where i.wire_id = :1 order by i.st_start_dt, i.rs_info_done_id"_qs,
        TbuDBQueryOptions(), QVariantList{WireId});
    return Rows(*r, 8);
}

// Backslashes in the code are doubled first; done last, that step would also double the ones added
// before % and _. For 74951234567 the codes 7 and 7495 both match, and the descending length picks
// 7495. Equal lengths go to the lowest id, and both validity bounds are inclusive.
QString TPinCardRoutines::CalledCode(TbuDBConnection *ADB, const QString &Number)
{
    // The code is compared as a prefix of the number, its own LIKE characters taken literally.
    return ADB->Select(u"select coalesce((select p.full_phone_code from phone_codes p"
                       " where p.full_phone_code is not null and p.full_phone_code <> '' and p.service_class = 'T'"
                       " and :1 like replace(replace(replace(p.full_phone_code, '\\', '\\\\'), '%', '\\%'), '_', '\\_') || '%'"
                       " and (p.begin_dt is null or p.begin_dt <= localtimestamp(0))"
                       " and (p.end_dt is null or p.end_dt >= localtimestamp(0))"
                       " order by length(p.full_phone_code) desc, p.phone_code_id limit 1), '')"_qs,
                       QVariantList{Number})
        .toString();
}
