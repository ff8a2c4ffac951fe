// Manual sending, its options, the monitor, traffic figures and the group edit (see the header).
#include "notifications/data/notification_sending.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "containers/search_masks.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace {

// Widens every integer to one bound type, so ids, int options and 0/1 flags all reach the
// statements as qlonglong.
QVariant Id(qint64 V) { return QVariant::fromValue<qlonglong>(V); }

void Exec(TbuDBConnection *C, const QString &Sql, const QVariantList &Values) { C->Execute(Sql, Values, {}); }

// Builds a PostgreSQL array literal that travels as one bound text and is cast to bigint[] in the
// statement: ids 3 and 7 give "{3,7}". An empty list gives "{}", an empty array that matches no
// row, which is not the same as null; callers that need null choose it themselves.
QString IdArray(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

// Reads the whole result into memory, with cells in the order of the select list, so callers pick
// them by position and a changed select list means changed indexes. A null cell becomes an invalid
// QVariant, which later reads as 0, false or an empty string. No result object at all gives an
// empty list, the same as no rows.
QList<QVariantList> Rows(TbuDBConnection *C, const QString &Sql, const QVariantList &Values)
{
    QList<QVariantList> rows;
    std::unique_ptr<TbuDBRecords> r = C->Select(Sql, TbuDBQueryOptions(), Values);
    for (; r && !r->Eof(); r->Next()) {
        QVariantList row;
        for (int i = 0; i < r->FieldCount(); ++i)
            row << (r->IsNull(i) ? QVariant() : r->GetAsVariant(i));
        rows << row;
    }
    return rows;
}

QVariant NullIfEmpty(const QString &S) { return S.isEmpty() ? QVariant() : QVariant(S); }

// The columns a group edit may change, as the card's change boxes name them.
const QSet<QString> &GroupEditFields()
{
    // Column names cannot be bound, so both UpdateFields overloads put them into the statement
    // text, and this set is what limits that text to known names. The match is exact and
    // case-sensitive; a new column of the group edit has to be added here before UpdateFields
    // accepts it.
    static const QSet<QString> f{u"notification_object"_qs, u"notification_call_type"_qs, u"notification_type"_qs,
                                 u"severity"_qs, u"service_type_id"_qs, u"threshold"_qs, u"auto_thres_calc"_qs,
                                 u"value_type"_qs, u"addresses"_qs, u"msg_template"_qs, u"is_detailed"_qs,
                                 u"check_balance_on_begin_dt"_qs, u"balance_sum"_qs, u"quant_type"_qs,
                                 u"is_prev_qnt"_qs, u"currency"_qs, u"bw_group_type"_qs, u"bw_above_cnt"_qs,
                                 u"bw_above_cnt_sum"_qs, u"days"_qs, u"day_group_id"_qs,
                                 u"traffic_expense_mode"_qs, u"prc_expense"_qs, u"thres_mode"_qs};
    return f;
}

} // namespace

void TNotificationSending::SetMarks(TbuDBConnection *C, const QList<qint64> &AIds, int AMark)
{
    // An empty selection makes no call at all, so marks already set stay as they are.
    if (!AIds.isEmpty())
        Exec(C, u"call bvx_notifications.set_marks(cast(:1 as bigint[]), :2)"_qs, QVariantList{IdArray(AIds), Id(AMark)});
}

QList<qint64> TNotificationSending::Marked(TbuDBConnection *C)
{
    QList<qint64> ids;
    // The database decides whose marks these are through mark_owner(); the caller passes no user.
    // The ids come back in ascending order.
    for (const QVariantList &r : Rows(C, u"select m.notification_id from notification_marks m "
                                         u"where m.personal_id = bvx_notifications.mark_owner() order by 1"_qs,
                                      QVariantList{}))
        ids << r[0].toLongLong();
    return ids;
}

// Negative object codes, a zero parent id and an empty Ids list mean "not given" and are bound as
// null. Groups differs: it is always an array, "{}" when empty, with OnlyGroups passed beside it.
// Each returned row becomes one result, queued or not, with its text.
QList<TNotificationSendResult> TNotificationSending::Send(TbuDBConnection *C, const TNotificationSendScope &AScope)
{
    QList<TNotificationSendResult> out;
    const QList<QVariantList> rows = Rows(
        C,
        u"select notification_id, queued, result_text from bvx_notifications.send_notifications("
        u"cast(:1 as bigint), cast(:2 as bigint), cast(:3 as bigint), cast(:4 as bigint[]), :5, cast(:6 as bigint[]))"_qs,
        QVariantList{AScope.Object < 0 ? QVariant() : Id(AScope.Object), AScope.ParentObject < 0 ? QVariant() : Id(AScope.ParentObject),
                     AScope.ParentId == 0 ? QVariant() : Id(AScope.ParentId), IdArray(AScope.Groups), AScope.OnlyGroups,
                     AScope.Ids.isEmpty() ? QVariant() : QVariant(IdArray(AScope.Ids))});
    for (const QVariantList &r : rows)
        out << TNotificationSendResult{r[0].toLongLong(), r[1].toBool(), r[2].toString()};
    return out;
}

// Counts the queued results and lists the others with their reasons. For three results of which
// only 15 was not queued, the text says 2 из 3 and then names "15: " with its text; when all were
// queued the second sentence is left out. An empty list gives 0 из 0.
QString TNotificationSending::Summary(const QList<TNotificationSendResult> &AResults)
{
    int queued = 0;
    QStringList skipped;
    for (const TNotificationSendResult &r : AResults) {
        // The result text is inserted by the last arg call, so a percent marker inside it is not
        // taken for a placeholder.
        if (r.Queued)
            ++queued;
        else
            skipped << QStringLiteral("%1: %2").arg(r.NotificationId).arg(r.Text);
    }
    QString s = QStringLiteral("Передано на отправку %1 из %2.").arg(queued).arg(AResults.size());
    if (!skipped.isEmpty())
        s += QStringLiteral(" Не отосланы: %1").arg(skipped.join(u"; "_qs));
    return s;
}

// The password and application id are not read, only whether each is set. Without the options row
// the struct's own defaults are returned, so a caller cannot tell from the result that the row is
// absent.
TNotificationProcessOptions TNotificationSending::LoadOptions(TbuDBConnection *C)
{
    TNotificationProcessOptions o;
    const QList<QVariantList> rows = Rows(
        C,
        u"select o.process_options, o.login, o.smpt_server_address, o.port, o.short_reply_number, o.sms_protocol, "
        u"o.sms_time, o.auth_type, o.coding, o.enc_channel, o.max_size, o.auth_by_app_id, o.send_req_template, "
        u"o.state_req_template, o.stop_track_dur::text, o.stop_track_dur_qnt_type, o.stop_error_dur::text, "
        u"o.stop_error_dur_qnt_type, o.dupl_interval_dur::text, s.has_password, s.has_app_id "
        u"from notification_process_options o cross join bvx_notifications.gateway_secrets_set() s "
        u"where o.options_id = 1"_qs,
        QVariantList{});
    if (rows.isEmpty())
        return o;
    const QVariantList &r = rows.front();
    o.ProcessOptions = r[0].toInt();
    o.Login = r[1].toString();
    o.Server = r[2].toString();
    o.Port = r[3].toString();
    o.ShortReplyNumber = r[4].toString();
    o.SmsProtocol = r[5].toInt();
    o.SmsTime = r[6].toString();
    o.AuthType = r[7].toString();
    o.Coding = r[8].toString();
    o.EncChannel = r[9].toString();
    o.MaxSize = r[10].toInt();
    // Only the value 1 counts as on; a null cell reads as 0 and so as off.
    o.AuthByAppId = r[11].toInt() == 1;
    o.SendReqTemplate = r[12].toString();
    o.StateReqTemplate = r[13].toString();
    // The durations stay variants holding text, so null remains distinct from zero and the numeric
    // digits are kept. Their unit types are plain ints, where null turns into 0.
    o.StopTrackDur = r[14];
    o.StopTrackDurQntType = r[15].toInt();
    o.StopErrorDur = r[16];
    o.StopErrorDurQntType = r[17].toInt();
    o.DuplIntervalDur = r[18];
    o.HasPassword = r[19].toBool();
    o.HasAppId = r[20].toBool();
    return o;
}

// Tests the lowest bit of process_options and ignores the others: 5 (binary 101) gives true, 4
// (binary 100) gives false. The coalesce covers a null column as well as an absent row.
bool TNotificationSending::OnlySelectedGroups(TbuDBConnection *C)
{
    // Without the options row the column's default (0) holds.
    const QList<QVariantList> rows =
        Rows(C, u"select coalesce((select process_options & 1 from notification_process_options where options_id = 1), 0)"_qs, {});
    return !rows.isEmpty() && rows[0][0].toInt() == 1;
}

void TNotificationSending::SetOnlySelectedGroups(TbuDBConnection *C, bool AOn)
{
    Exec(C, u"call bvx_notifications.set_only_selected_groups(:1)"_qs, QVariantList{AOn});
}

// The values must follow the procedure's parameter order. AuthType, Coding, EncChannel and MaxSize
// are loaded by LoadOptions but are not among the arguments, so a change to them in AOptions does
// not reach the database through this call.
void TNotificationSending::SaveOptions(TbuDBConnection *C, const TNotificationProcessOptions &AOptions,
                                       const QVariant &APassword, const QVariant &AAppId)
{
    // Null and empty text both become null, because an empty string cannot be cast to numeric; "0"
    // stays a real zero.
    auto num = [](const QVariant &V) { return V.isNull() || V.toString().isEmpty() ? QVariant() : QVariant(V.toString()); };
    // Unlike num, this keeps two cases apart: an invalid variant is bound as null, while a valid
    // one is passed as text even if that text is empty. Callers should choose between them
    // deliberately.
    auto secret = [](const QVariant &V) { return V.isValid() ? QVariant(V.toString()) : QVariant(); };
    Exec(C,
         u"call bvx_notifications.save_process_options(:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, "
         u"cast(:11 as numeric), :12, cast(:13 as numeric), :14, cast(:15 as numeric), :16, :17)"_qs,
         QVariantList{Id(AOptions.ProcessOptions), NullIfEmpty(AOptions.Login), NullIfEmpty(AOptions.Server), NullIfEmpty(AOptions.Port),
                      NullIfEmpty(AOptions.ShortReplyNumber), Id(AOptions.SmsProtocol), NullIfEmpty(AOptions.SmsTime),
                      Id(AOptions.AuthByAppId ? 1 : 0), NullIfEmpty(AOptions.SendReqTemplate), NullIfEmpty(AOptions.StateReqTemplate),
                      num(AOptions.StopTrackDur), Id(AOptions.StopTrackDurQntType), num(AOptions.StopErrorDur), Id(AOptions.StopErrorDurQntType),
                      num(AOptions.DuplIntervalDur), secret(APassword), secret(AAppId)});
}

// Returns rows queued at AFrom or later, with no upper bound, newest first; the outbox id settles
// the order of rows queued at the same moment. An empty AState is bound as null and switches the
// state condition off. The cast in that test gives the parameter a type, which "is null" alone
// does not.
QList<TNotificationMonitorRow> TNotificationSending::Monitor(TbuDBConnection *C, const QDateTime &AFrom,
                                                             const QString &AState)
{
    QList<TNotificationMonitorRow> out;
    const QList<QVariantList> rows = Rows(
        C,
        u"select m.notification_outbox_id, m.notification_id, m.call_type, m.addresses, m.subject, m.process_state, "
        u"m.process_msg, m.client_code, m.notification_type_name, m.queued_dt from notification_monitor m "
        u"where m.queued_dt >= :1 and (cast(:2 as varchar) is null or m.process_state = :2) "
        u"order by m.queued_dt desc, m.notification_outbox_id desc"_qs,
        QVariantList{AFrom, NullIfEmpty(AState)});
    for (const QVariantList &r : rows) {
        TNotificationMonitorRow m;
        m.OutboxId = r[0].toLongLong();
        m.NotificationId = r[1].toLongLong();
        m.CallType = r[2].toString();
        m.Addresses = r[3].toString();
        m.Subject = r[4].toString();
        m.State = r[5].toString();
        m.Message = r[6].toString();
        m.ClientCode = r[7].toString();
        m.TypeName = r[8].toString();
        m.Queued = r[9].toDateTime();
        out << m;
    }
    return out;
}

// The figure leaves the database as text, so no conversion to a floating type on the client can
// alter its digits. AServiceTypeId is bound as given here and in TrafficCost, zero included,
// whereas TrafficEx, TrafficCostEx and TrafficByLastDays turn zero or less into null.
QString TNotificationSending::Traffic(TbuDBConnection *C, qint64 AServiceGroupId, const QDateTime &AFrom,
                                      const QDateTime &ATo, qint64 AServiceTypeId)
{
    return C->Select(u"select bvx_activity.get_traffic_by_period(:1, :2, :3, :4)::text"_qs,
                     QVariantList{Id(AServiceGroupId), AFrom, ATo, Id(AServiceTypeId)})
        .toString();
}

QString TNotificationSending::TrafficCost(TbuDBConnection *C, qint64 AServiceGroupId, const QDateTime &AFrom,
                                          const QDateTime &ATo, qint64 AServiceTypeId)
{
    return C->Select(u"select bvx_activity.get_cost_by_period(cast(:1 as bigint), cast(:2 as timestamp), cast(:3 as timestamp), "
                     u"cast(:4 as bigint))::text"_qs,
                     QVariantList{Id(AServiceGroupId), AFrom, ATo, Id(AServiceTypeId)})
        .toString();
}

namespace {

// The order is tied to the statements: the service group is :1 and the next seven values are :2 to
// :8, as kStatArgs lays them out. A service type of zero or less, a null QntType and an invalid
// OnDate become null. OnDate is sent as text in whole seconds, so its milliseconds are dropped.
QVariantList StatValues(const TTrafficStatParams &P)
{
    return QVariantList{Id(P.ServiceGroupId), P.From, P.To, P.ServiceTypeId > 0 ? Id(P.ServiceTypeId) : QVariant(),
                        P.QntType.isNull() ? QVariant() : Id(P.QntType.toLongLong()),
                        P.OnDate.isValid() ? QVariant(P.OnDate.toString(u"yyyy-MM-dd HH:mm:ss"_qs)) : QVariant(),
                        Id(P.IsPrevQnt ? 1 : 0), Id(P.ByPhoneCodes ? 1 : 0)};
}

// The markers stand for parameter numbers, not values: filled with 2 to 8 they become :2 to :8,
// each cast to the type the database function takes. A value added here must be added to
// StatValues at the same position, and the currency's :9 in TrafficCostEx must move.
const char16_t *const kStatArgs = u"cast(:%1 as timestamp), cast(:%2 as timestamp), cast(:%3 as bigint), "
                                  u"cast(:%4 as bigint), cast(:%5 as timestamp), cast(:%6 as bigint), cast(:%7 as bigint)";

} // namespace

QString TNotificationSending::TrafficEx(TbuDBConnection *C, const TTrafficStatParams &AParams)
{
    // Each arg call replaces the lowest marker left, so the numbers have to be given in ascending
    // order. In the result trim_scale drops trailing zeros: 12.500 comes back as "12.5".
    const QString args = QString::fromUtf16(kStatArgs).arg(2).arg(3).arg(4).arg(5).arg(6).arg(7).arg(8);
    return C->Select(QStringLiteral("select trim_scale(bvx_activity.get_traffic_by_period_ex(cast(:1 as bigint), %1))::text").arg(args),
                     StatValues(AParams))
        .toString();
}

QString TNotificationSending::TrafficCostEx(TbuDBConnection *C, const TTrafficStatParams &AParams, const QString &ACurrency)
{
    // The currency is appended as the ninth value although the function takes it second; that
    // keeps :2 to :8 the same as in TrafficEx. An empty currency is bound as null. The cost is
    // rounded to two decimals, so 12.345 gives "12.35".
    QVariantList values = StatValues(AParams);
    values << (ACurrency.isEmpty() ? QVariant() : QVariant(ACurrency));
    const QString args = QString::fromUtf16(kStatArgs).arg(2).arg(3).arg(4).arg(5).arg(6).arg(7).arg(8);
    return C->Select(QStringLiteral("select round(bvx_activity.get_cost_by_period(cast(:1 as bigint), cast(:9 as varchar), %1), 2)::text").arg(args),
                     values)
        .toString();
}

void TNotificationSending::FillStatPhoneCodes(TbuDBConnection *C, const QList<qint64> &AIds, const QString &AMask)
{
    // Trimming comes first, so a mask of spaces counts as no mask and is bound as null. A real one
    // is turned into a LIKE pattern before it is sent.
    const QString mask = AMask.trimmed();
    Exec(C, u"call bvx_activity.fill_stat_phone_codes(cast(:1 as bigint[]), cast(:2 as varchar))"_qs,
         QVariantList{IdArray(AIds), mask.isEmpty() ? QVariant() : QVariant(MakeSearchLikePattern(mask))});
}

QString TNotificationSending::StatPhoneCodeNames(TbuDBConnection *C)
{
    return C->Select(u"select bvx_notif_fmt.phone_code_names_by_notif(0, 1, 1)"_qs, QVariantList{}).toString();
}

// An empty class lists the codes of every class. The label is the full code and the name with a
// space between them; when the name is null the space goes too, since joining it to null gives
// null and coalesce makes that empty: "7495 Moscow" or just "7495".
QList<std::pair<qint64, QString>> TNotificationSending::PhoneCodesOfClass(TbuDBConnection *C, const QString &AServiceClass)
{
    QList<std::pair<qint64, QString>> out;
    for (const QVariantList &r : Rows(C,
                                      u"select phone_code_id, full_phone_code || coalesce(' ' || phone_code_name, '') from phone_codes "
                                      u"where coalesce(:1, '') = '' or service_class = :1 order by full_phone_code, phone_code_id"_qs,
                                      QVariantList{AServiceClass.isEmpty() ? QVariant() : QVariant(AServiceClass)}))
        out << std::pair{r[0].toLongLong(), r[1].toString()};
    return out;
}

QStringList TNotificationSending::Currencies(TbuDBConnection *C)
{
    QStringList out;
    for (const QVariantList &r : Rows(C, u"select currency from currencies order by currency"_qs, QVariantList{}))
        out << r[0].toString();
    return out;
}

// Gives "0" rather than an empty text when there is no traffic figure. ATo is sent as text in
// whole seconds, and a service type of zero or less is bound as null.
QString TNotificationSending::TrafficByLastDays(TbuDBConnection *C, qint64 AServiceGroupId, qint64 ADays, const QDateTime &ATo,
                                               qint64 AServiceTypeId)
{
    const QVariant v = C->Select(u"select coalesce(trim_scale(bvx_activity.get_traffic_by_last_days(cast(:1 as bigint), "
                                 u"cast(:2 as bigint), cast(:3 as timestamp), cast(:4 as bigint))), 0)::text"_qs,
                                 QVariantList{Id(AServiceGroupId), Id(ADays), ATo.toString(u"yyyy-MM-dd HH:mm:ss"_qs),
                                              AServiceTypeId > 0 ? Id(AServiceTypeId) : QVariant()});
    // The coalesce in the statement handles a null sum; this check handles a select that itself
    // yields a null value.
    return v.isNull() ? u"0"_qs : v.toString();
}

QList<std::pair<qint64, QString>> TNotificationSending::QntTypes(TbuDBConnection *C)
{
    QList<std::pair<qint64, QString>> out;
    for (const QVariantList &r : Rows(C, u"select quant_type, name from qnt_types order by quant_type"_qs, QVariantList{}))
        out << std::pair{r[0].toLongLong(), r[1].toString()};
    return out;
}

// Several services of a group may share a type, so distinct lists each type once. PostgreSQL
// requires the order expression of a distinct select to be in its select list, so st.name cannot
// be dropped from there while the order uses it.
QList<std::pair<qint64, QString>> TNotificationSending::ServiceTypesOf(TbuDBConnection *C, qint64 AServiceGroupId)
{
    QList<std::pair<qint64, QString>> out;
    for (const QVariantList &r : Rows(C,
                                      u"select distinct st.service_type_id, st.name from services s "
                                      u"join service_types st using (service_type_id) where s.service_group_id = :1 "
                                      u"order by st.name"_qs,
                                      QVariantList{Id(AServiceGroupId)}))
        out << std::pair{r[0].toLongLong(), r[1].toString()};
    return out;
}

bool TNotificationSending::HasMonitorOptions(TbuDBConnection *C)
{
    // to_regclass gives null for a table that does not exist instead of raising an error, so the
    // probe does not spoil a transaction the caller has open. The unqualified name is looked up on
    // the connection's search path.
    return C->Select(u"select to_regclass('notification_monitor_options') is not null"_qs, QVariantList{}).toBool();
}

// The left joins keep an option whose code has no row in a lookup table; its name then falls back
// to the code itself. The unit name has no such fallback and is empty. Within a state and call
// type, the option with no error type comes first.
QList<TNotificationMonitorOption> TNotificationSending::MonitorOptions(TbuDBConnection *C)
{
    QList<TNotificationMonitorOption> out;
    for (const QVariantList &r :
         Rows(C,
              u"select o.monitor_option_id, o.notification_state, o.notification_call_type, o.error_type, o.dur::text, "
              u"o.dur_qnt_type, coalesce(s.remark, s.name, o.notification_state), coalesce(ct.name, o.notification_call_type), "
              u"coalesce(e.remark, o.error_type), q.name "
              u"from notification_monitor_options o "
              u"left join notification_states s on s.code = o.notification_state "
              u"left join notification_call_types ct on ct.code = o.notification_call_type "
              u"left join notification_error_types e on e.error_type = o.error_type "
              u"left join qnt_types q on q.quant_type = o.dur_qnt_type "
              u"order by o.notification_state, o.notification_call_type, o.error_type nulls first"_qs,
              QVariantList{})) {
        TNotificationMonitorOption o;
        o.Id = r[0].toLongLong();
        o.State = r[1].toString();
        o.CallType = r[2].toString();
        o.ErrorType = r[3].toString();
        o.Dur = r[4].toString();
        o.DurQntType = r[5].toInt();
        o.StateName = r[6].toString();
        o.CallTypeName = r[7].toString();
        o.ErrorTypeName = r[8].toString();
        o.DurQntTypeName = r[9].toString();
        out << o;
    }
    return out;
}

// Empty texts go back as null, the reverse of MonitorOptions, where null reads as an empty text,
// so an option read and saved unchanged keeps those nulls. Id and DurQntType are bound as they
// are, including 0.
qint64 TNotificationSending::SaveMonitorOption(TbuDBConnection *C, const TNotificationMonitorOption &AOption)
{
    return C->Select(u"select bvx_notifications.save_monitor_option(cast(:1 as bigint), :2, :3, :4, cast(:5 as numeric), "
                     u"cast(:6 as bigint))"_qs,
                     QVariantList{Id(AOption.Id), NullIfEmpty(AOption.State), NullIfEmpty(AOption.CallType), NullIfEmpty(AOption.ErrorType),
                                  NullIfEmpty(AOption.Dur), Id(AOption.DurQntType)})
        .toLongLong();
}

qint64 TNotificationSending::DeleteMonitorOptions(TbuDBConnection *C, const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        return 0;
    return C->Select(u"select bvx_notifications.delete_monitor_options(cast(:1 as bigint[]))"_qs, QVariantList{IdArray(AIds)})
        .toLongLong();
}

// AList only selects one of three fixed statements and never becomes part of the SQL. An unknown
// name returns an empty list without a query. Where a code has no remark or name, the code serves
// as its own label.
QList<std::pair<QString, QString>> TNotificationSending::MonitorCodes(TbuDBConnection *C, const QString &AList)
{
    QString sql;
    if (AList == u"states")
        sql = u"select code, coalesce(remark, name, code) from notification_states order by code"_qs;
    else if (AList == u"call_types")
        sql = u"select code, coalesce(name, code) from notification_call_types order by code"_qs;
    else if (AList == u"error_types")
        sql = u"select error_type, coalesce(remark, error_type) from notification_error_types order by error_type"_qs;
    else
        return {};
    QList<std::pair<QString, QString>> out;
    for (const QVariantList &r : Rows(C, sql, QVariantList{}))
        out << std::pair{r[0].toString(), r[1].toString()};
    return out;
}

// The second value is the first moment of the next month, not the last of this one: 31 January
// 15:20 gives 1 January 00:00 and 1 February 00:00. Starting from day 1 means addMonths never has
// to shorten the day, and December runs on into January of the next year. Both values are in local
// time, whatever time zone AAt carries.
std::pair<QDateTime, QDateTime> TNotificationSending::MonthOf(const QDateTime &AAt)
{
    const QDate first(AAt.date().year(), AAt.date().month(), 1);
    return {QDateTime(first, QTime(0, 0)), QDateTime(first.addMonths(1), QTime(0, 0))};
}

bool TNotificationSending::IsGroupEditField(const QString &AName) { return GroupEditFields().contains(AName); }

// Builds a single update from the given pairs: for severity and days it reads "severity = :1, days
// = :2" with the id as :3. Names are checked while the text is being built, so an unknown one
// throws before anything is written. An invalid value sets its column to null.
void TNotificationSending::UpdateFields(TbuDBConnection *C, qint64 ANotificationId,
                                        const QList<std::pair<QString, QVariant>> &AFields)
{
    if (AFields.isEmpty())
        return;
    QStringList sets;
    QVariantList values;
    for (const auto &[name, value] : AFields) {
        if (!IsGroupEditField(name))
            throw std::invalid_argument(("not a group edit column: " + name).toStdString());
        // The value goes in first, so the list's size is its one-based parameter number; swapping
        // these two steps would shift every number by one.
        values << value;
        sets << QStringLiteral("%1 = :%2").arg(name).arg(values.size());
    }
    values << Id(ANotificationId);
    Exec(C, QStringLiteral("update notifications set %1 where notification_id = :%2").arg(sets.join(u", "_qs)).arg(values.size()),
         values);
}

void TNotificationSending::ResetForGroupEdit(TbuDBConnection *C, qint64 ANotificationId, bool ASchedule,
                                             bool ALastRepeatTime, bool APhoneCodes, bool AParams)
{
    const QVariantList id{Id(ANotificationId)};
    if (ASchedule)
        Exec(C, u"delete from notification_schedule where notification_id = :1"_qs, id);
    // Has nothing to update when ASchedule has just removed the same notification's rows; it
    // matters when the schedule is kept and only its last repeat is cleared.
    if (ALastRepeatTime)
        Exec(C, u"update notification_schedule set last_repeat_time = null where notification_id = :1"_qs, id);
    if (APhoneCodes)
        Exec(C, u"delete from notifications_phone_codes where notification_id = :1"_qs, id);
    // The NTF_PREV_BALANCE_SUM row survives the reset. A row with a null param_code would stay as
    // well, since the comparison is then not true.
    if (AParams)
        Exec(C, u"delete from notification_params where notification_id = :1 and param_code <> :2"_qs,
             QVariantList{Id(ANotificationId), u"NTF_PREV_BALANCE_SUM"_qs});
}

// The database works the address out from the row as stored, so a new call type or notification
// type must be written before this call, or the address follows the old ones. The present address
// is overwritten.
void TNotificationSending::FillDefaultAddress(TbuDBConnection *C, qint64 ANotificationId)
{
    Exec(C,
         u"update notifications n set addresses = bvx_notifications.get_default_address(n.notification_call_type, "
         u"bvx_notifications.get_client_id(n.notification_id), n.notification_type, "
         u"(select sg.service_class from service_groups sg where sg.service_group_id = n.service_group_id)) "
         u"where n.notification_id = :1"_qs,
         QVariantList{Id(ANotificationId)});
}

// The address is computed row by row from each notification's own client, types and service group,
// so one statement can give different addresses.
void TNotificationSending::FillDefaultAddress(TbuDBConnection *C, const QList<qint64> &AIds)
{
    if (AIds.isEmpty())
        return;
    Exec(C,
         u"update notifications n set addresses = bvx_notifications.get_default_address(n.notification_call_type, "
         u"bvx_notifications.get_client_id(n.notification_id), n.notification_type, "
         u"(select sg.service_class from service_groups sg where sg.service_group_id = n.service_group_id)) "
         u"where n.notification_id = any(cast(:1 as bigint[]))"_qs,
         QVariantList{IdArray(AIds)});
}

// Writes the same values to all the listed notifications in one statement; the id array takes the
// last parameter number. A column given twice would make PostgreSQL reject the statement.
void TNotificationSending::UpdateFields(TbuDBConnection *C, const QList<qint64> &AIds,
                                        const QList<std::pair<QString, QVariant>> &AFields)
{
    if (AFields.isEmpty() || AIds.isEmpty())
        return;
    QStringList sets;
    QVariantList values;
    for (const auto &[name, value] : AFields) {
        if (!IsGroupEditField(name))
            throw std::invalid_argument(("not a group edit column: " + name).toStdString());
        values << value;
        sets << QStringLiteral("%1 = :%2").arg(name).arg(values.size());
    }
    values << IdArray(AIds);
    Exec(C,
         QStringLiteral("update notifications set %1 where notification_id = any(cast(:%2 as bigint[]))")
             .arg(sets.join(u", "_qs))
             .arg(values.size()),
         values);
}

void TNotificationSending::ResetForGroupEdit(TbuDBConnection *C, const QList<qint64> &AIds, bool ASchedule,
                                             bool ALastRepeatTime, bool APhoneCodes, bool AParams)
{
    // There is no early return for an empty list: the array is then "{}", and the statements run
    // but match no row.
    const QVariantList ids{IdArray(AIds)};
    if (ASchedule)
        Exec(C, u"delete from notification_schedule where notification_id = any(cast(:1 as bigint[]))"_qs, ids);
    if (ALastRepeatTime)
        Exec(C, u"update notification_schedule set last_repeat_time = null where notification_id = any(cast(:1 as bigint[]))"_qs, ids);
    if (APhoneCodes)
        Exec(C, u"delete from notifications_phone_codes where notification_id = any(cast(:1 as bigint[]))"_qs, ids);
    if (AParams)
        Exec(C, u"delete from notification_params where notification_id = any(cast(:1 as bigint[])) and param_code <> :2"_qs,
             QVariantList{IdArray(AIds), u"NTF_PREV_BALANCE_SUM"_qs});
}

// Owns the end of the transaction: it commits on success and rolls back on an error that escapes,
// including work the caller did in a transaction already open. The callbacks must not commit or
// roll back, as that would remove the savepoint around them. Errors of single notifications are
// not thrown; they come back in Errors, joined by semicolons.
TNotificationGroupEditResult TNotificationSending::GroupEdit(TbuDBConnection *C, const QList<qint64> &AIds,
                                                            const std::function<void(qint64)> &AWrite,
                                                            const std::function<void(const QList<qint64> &)> &AWriteAll)
{
    TNotificationGroupEditResult res;
    res.Total = int(AIds.size());
    QStringList errors;
    // Shared by all levels of the recursion, so each savepoint of one call has its own name.
    int savepoints = 0;
    // A part is written in a savepoint of its own; when it fails it goes back whole and its halves
    // are written the same way, down to single notifications, which keep all they had and are
    // named. Few savepoints and round trips when nothing fails, every failing one found.
    std::function<void(const QList<qint64> &)> write = [&](const QList<qint64> &APart) {
        const QString sp = QStringLiteral("bvx_group_edit_%1").arg(++savepoints);
        // Set outside the try: if the savepoint itself cannot be made, the error ends the whole
        // edit instead of being blamed on a notification.
        Exec(C, u"savepoint "_qs + sp, QVariantList{});
        try {
            // A single notification goes through AWrite even when AWriteAll is given. AWrite must
            // therefore always be supplied and must write the same things as AWriteAll, or the
            // result would depend on how the list was split.
            if (APart.size() == 1)
                AWrite(APart.front());
            else if (AWriteAll)
                AWriteAll(APart);
            else
                for (qint64 id : APart)
                    AWrite(id);
            Exec(C, u"release savepoint "_qs + sp, QVariantList{});
            // Counted only after the release, so a part that went back adds nothing. With ids 1 to
            // 4 and 3 failing, {1,2} and then {4} are counted: Changed is 3 of Total 4.
            res.Changed += int(APart.size());
        } catch (const std::exception &E) {
            // After a failed statement PostgreSQL refuses further commands until this rollback. It
            // undoes the part but leaves the savepoint standing, so the release follows before the
            // halves open their own.
            Exec(C, u"rollback to savepoint "_qs + sp, QVariantList{});
            Exec(C, u"release savepoint "_qs + sp, QVariantList{});
            if (APart.size() == 1) {
                errors << QStringLiteral("%1: %2").arg(APart.front()).arg(QString::fromUtf8(E.what()).trimmed());
                return;
            }
            // The part has at least two ids here, so neither half is empty and the recursion ends
            // at single ids: five split into two and three.
            const qsizetype half = APart.size() / 2;
            write(APart.mid(0, half));
            write(APart.mid(half));
        }
    };
    if (!C->InTransaction())
        C->StartTransaction();
    try {
        // One by one, the notifications go in parts of a hundred.
        const qsizetype part = AWriteAll ? std::max<qsizetype>(AIds.size(), 1) : 100;
        // With AWriteAll the first part is the whole list; without it, 250 ids go as 100, 100 and
        // 50. The minimum of 1 keeps the step above zero for an empty list, for which the loop
        // does not run.
        for (qsizetype i = 0; i < AIds.size(); i += part)
            write(AIds.mid(i, part));
        // Commits even when some notifications failed, so the others keep their changes.
        C->Commit();
    } catch (...) {
        // A failed commit may already have ended the transaction, hence the check before rolling
        // back.
        if (C->InTransaction())
            C->Rollback();
        throw;
    }
    res.Errors = errors.join(u';');
    return res;
}
