// The statements of the notification screens (see the header).
#include "notifications/data/notification_routines.h"

#include "base/bind_variables.h"
#include "base/db_connection.h"
#include "base/phisical_fields.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/search_masks.h"
#include "payments/data/claims.h"

#include <QStringList>

namespace {

// Runs the SQL behind the notification card and list: defaults, schedules, destination codes,
// parameters, sending, flags and the list's filter. Values are bound, and id lists usually travel
// as one array literal. Previews and sending first put rows into temp tables, marked by a cause
// number, and then call a database routine. Replacing stored data is mostly a delete followed by
// an insert, so the caller's transaction has to hold the two together. CreateDebtNotifications is
// the exception that begins, commits and rolls back its own work.
QVariant Id(qint64 V) { return QVariant::fromValue<qlonglong>(V); }

void Exec(TbuDBConnection *C, const QString &Sql, const QVariantList &Values) { C->Execute(Sql, Values, {}); }
// Ids bound as one array literal.
QString IdList(const QList<qint64> &AIds)
{
    // Gives the text form of a database array: ids 5 and 7 become {5,7}, and an empty list becomes
    // {}, a valid array without elements. The statements cast it to bigint[].
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return u'{' + s.join(u',') + u'}';
}

// False for a null container, an unknown field and an ignored field alike, so a caller can test
// for an optional column without checking these cases itself.
bool HasField(TbuDataContainer *C, const char *Name)
{
    TbuField *f = C ? C->FindField(QString::fromLatin1(Name)) : nullptr;
    return f && !f->IsIgnored();
}

} // namespace

// Copies one schedule record into plain values that ScheduleText and SaveSchedule can bind.
// ASchedule must have all the columns named below, since the field found is used at once.
TNotificationScheduleValues TNotificationScheduleValues::Of(TbuDataContainer *ASchedule, TbuRecord ARecord)
{
    auto v = [&](const char *F) {
        TbuField *f = ASchedule->FieldByName(QString::fromLatin1(F));
        // A null column becomes an invalid QVariant, which keeps "not set" apart from zero or an
        // empty string.
        return f->IsNull(ARecord) ? QVariant() : f->AsVariant(ARecord);
    };
    TNotificationScheduleValues r;
    r.ScheduleId = v("notification_schedule_id");
    r.ScheduleType = v("schedule_type");
    r.StartTime = v("start_time");
    r.RepeatEachQuantType = v("repeat_each_quant_type");
    r.RepeatEachQuant = v("repeat_each_quant");
    r.LastRepeatTime = v("last_repeat_time");
    r.PeriodStartOffset = v("period_start_offset");
    r.PeriodStartOffsetSign = v("period_start_offset_sign");
    r.PeriodEndOffset = v("period_end_offset");
    r.PeriodEndOffsetSign = v("period_end_offset_sign");
    // The one value that cannot stay null: an invalid QVariant converts to false, so a null
    // in_period is later written as 0.
    r.InPeriod = v("in_period").toBool();
    r.PeriodQuantType = v("period_quant_type");
    return r;
}

// ---------------------------------------------------------------- the card's defaults

QVariant TNotificationRoutines::MaxThresMode(TbuDBConnection *C)
{
    // The result stays a QVariant, so the caller can still tell a null from mode 0.
    return C->Select(u"select bvx_notifications.get_max_thres_mode()"_qs, QVariantList{});
}

QString TNotificationRoutines::Vars(TbuDBConnection *C, const QString &AType, qint64 AClientId)
{
    return C->Select(u"select bvx_notifications.get_vars(:1, :2)"_qs, QVariantList{AType, Id(AClientId)}).toString();
}

QString TNotificationRoutines::DefaultTemplate(TbuDBConnection *C, const QString &AType, qint64 AClientId,
                                               const QString &AServiceClass, qint64 ASendByBalance)
{
    // The database function is called with four arguments only when a balance option is chosen.
    // For 0 the shorter form is used, and the argument list below must follow the same test so
    // that placeholders and values agree in number.
    const QString sql = ASendByBalance != 0 ? u"select bvx_notifications.get_default_template(:1, :2, :3, :4)"_qs
                                            : u"select bvx_notifications.get_default_template(:1, :2, :3)"_qs;
    QVariantList args{AType, Id(AClientId), AServiceClass};
    if (ASendByBalance != 0)
        args << Id(ASendByBalance);
    return C->Select(sql, args).toString();
}

QString TNotificationRoutines::DefaultAddress(TbuDBConnection *C, const QString &ACallType, qint64 AClientId,
                                              const QString &AType, const QString &AServiceClass)
{
    return C->Select(u"select bvx_notifications.get_default_address(:1, :2, :3, :4)"_qs,
                     QVariantList{ACallType, Id(AClientId), AType, AServiceClass})
        .toString();
}

QVariant TNotificationRoutines::ClientBalance(TbuDBConnection *C, qint64 AClientId, const QString &ACurrency,
                                              const QDateTime &AAt)
{
    // Returned unconverted, so that a null balance is not mistaken for a balance of zero.
    return C->Select(u"select bvx_acc.get_client_balance(:1, :2, :3)"_qs, QVariantList{Id(AClientId), ACurrency, AAt});
}

QString TNotificationRoutines::ResultMessage(TbuDBConnection *C, qint64 ANotificationId)
{
    return C->Select(u"select bvx_notifications.get_result_message(:1)"_qs, QVariantList{Id(ANotificationId)}).toString();
}

QVariant TNotificationRoutines::ClientOf(TbuDBConnection *C, qint64 ANotificationId)
{
    return C->Select(u"select bvx_notifications.get_client_id(:1)"_qs, QVariantList{Id(ANotificationId)});
}

// ---------------------------------------------------------------- schedule

void TNotificationRoutines::ClearScheduleTemp(TbuDBConnection *C, qint64 ANotificationId)
{
    // Passing 0 clears the rows of a notification that has no id yet, whether they were stored
    // with 0 or with null. Call this before ScheduleText, which only inserts; otherwise the rows
    // of an earlier preview stay beside the new one.
    Exec(C, u"delete from notification_schedule_temp where cause = 0 and coalesce(notification_id, 0) = :1"_qs,
         QVariantList{Id(ANotificationId)});
}

QString TNotificationRoutines::ScheduleText(TbuDBConnection *C, qint64 ANotificationId,
                                            const TNotificationScheduleValues &AValues)
{
    // Describes a schedule that need not be saved: the values go into the temp table as a cause 0
    // row, and the formatting function is then called for the same notification id. The row
    // remains afterwards, until ClearScheduleTemp removes it. Cause is a literal in the statement,
    // so the bound values run from :1 straight to :2 for the schedule id.
    Exec(C,
         u"insert into notification_schedule_temp (notification_id, cause, notification_schedule_id, schedule_type, "
         u"start_time, repeat_each_quant_type, repeat_each_quant, last_repeat_time, period_start_offset, "
         u"period_start_offset_sign, period_end_offset, period_end_offset_sign, in_period, period_quant_type) "
         u"values (:1, 0, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11, :12, :13)"_qs,
         QVariantList{Id(ANotificationId), AValues.ScheduleId, AValues.ScheduleType, AValues.StartTime, AValues.RepeatEachQuantType,
                      AValues.RepeatEachQuant, AValues.LastRepeatTime, AValues.PeriodStartOffset, AValues.PeriodStartOffsetSign,
                      AValues.PeriodEndOffset, AValues.PeriodEndOffsetSign, QVariant(qint64(AValues.InPeriod ? 1 : 0)),
                      AValues.PeriodQuantType});
    return C->Select(u"select bvx_notif_fmt.notification_schedule_descr(:1, 1)"_qs, QVariantList{Id(ANotificationId)})
        .toString();
}

void TNotificationRoutines::ResetSchedule(TbuDBConnection *C, qint64 ANotificationId)
{
    // A reset does not leave the notification without a schedule row: the old rows are replaced by
    // one of type 0, the "нет" entry of _schedule_types.
    Exec(C, u"delete from notification_schedule where notification_id = :1"_qs, QVariantList{Id(ANotificationId)});
    Exec(C, u"insert into notification_schedule (notification_id, schedule_type) values (:1, 0)"_qs,
         QVariantList{Id(ANotificationId)});
}

void TNotificationRoutines::SaveSchedule(TbuDBConnection *C, qint64 ANotificationId, const TNotificationScheduleValues &AValues)
{
    // The old rows must go first, or the notification would end up with two schedules. ScheduleId
    // is not among the inserted columns, so the id read from the old record is not carried over to
    // the new row.
    Exec(C, u"delete from notification_schedule where notification_id = :1"_qs, QVariantList{Id(ANotificationId)});
    Exec(C,
         u"insert into notification_schedule (notification_id, schedule_type, start_time, "
         u"repeat_each_quant_type, repeat_each_quant, last_repeat_time, period_start_offset, "
         u"period_start_offset_sign, period_end_offset, period_end_offset_sign, in_period, "
         u"period_quant_type) values (:1, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11, :12)"_qs,
         QVariantList{Id(ANotificationId), AValues.ScheduleType, AValues.StartTime, AValues.RepeatEachQuantType, AValues.RepeatEachQuant,
                      AValues.LastRepeatTime, AValues.PeriodStartOffset, AValues.PeriodStartOffsetSign, AValues.PeriodEndOffset,
                      AValues.PeriodEndOffsetSign, QVariant(qint64(AValues.InPeriod ? 1 : 0)), AValues.PeriodQuantType});
}

void TNotificationRoutines::ResetSchedule(TbuDBConnection *C, const QList<qint64> &AIds)
{
    // An empty selection leaves here without touching the database.
    if (AIds.isEmpty())
        return;
    // Both statements take the same id array. unnest turns it into one row per element, so ids 10
    // and 11 give two type 0 rows; an id listed twice would get two rows, hence AIds should hold
    // distinct ids.
    const QVariantList ids{IdList(AIds)};
    Exec(C, u"delete from notification_schedule where notification_id = any(cast(:1 as bigint[]))"_qs, ids);
    Exec(C, u"insert into notification_schedule (notification_id, schedule_type) "
            u"select n, 0 from unnest(cast(:1 as bigint[])) n"_qs, ids);
}

void TNotificationRoutines::SaveSchedule(TbuDBConnection *C, const QList<qint64> &AIds, const TNotificationScheduleValues &AValues)
{
    if (AIds.isEmpty())
        return;
    Exec(C, u"delete from notification_schedule where notification_id = any(cast(:1 as bigint[]))"_qs, QVariantList{IdList(AIds)});
    // One statement gives the same schedule to all the ids. Placeholders go by number, so the
    // array stays first in the value list although :1 stands last in the text; a new column needs
    // its placeholder and its value added at matching positions.
    Exec(C,
         u"insert into notification_schedule (notification_id, schedule_type, start_time, "
         u"repeat_each_quant_type, repeat_each_quant, last_repeat_time, period_start_offset, "
         u"period_start_offset_sign, period_end_offset, period_end_offset_sign, in_period, "
         u"period_quant_type) select n, :2, :3, :4, :5, :6, :7, :8, :9, :10, :11, :12 "
         u"from unnest(cast(:1 as bigint[])) n"_qs,
         QVariantList{IdList(AIds), AValues.ScheduleType, AValues.StartTime, AValues.RepeatEachQuantType, AValues.RepeatEachQuant,
                      AValues.LastRepeatTime, AValues.PeriodStartOffset, AValues.PeriodStartOffsetSign, AValues.PeriodEndOffset,
                      AValues.PeriodEndOffsetSign, QVariant(qint64(AValues.InPeriod ? 1 : 0)), AValues.PeriodQuantType});
}

// ---------------------------------------------------------------- destination codes

QString TNotificationRoutines::PhoneCodeNames(TbuDBConnection *C, qint64 ANotificationId, const QList<qint64> &ACodes)
{
    // The clearing covers all cause 1 rows, not those of one notification, so codes left by a
    // previous call cannot mix into the names asked for now.
    Exec(C, u"delete from phone_codes_temp where cause = 1"_qs, QVariantList{});
    for (qint64 id : ACodes)
        Exec(C, u"insert into phone_codes_temp (phone_code_id, cause) values (:1, 1)"_qs, QVariantList{Id(id)});
    // Only the formatting call is guarded: if it throws a standard exception, the caller gets an
    // empty text, the same as when there are no names. Failures of the delete and inserts above
    // still reach the caller.
    try {
        return C->Select(u"select bvx_notif_fmt.phone_code_names_by_notif(:1, 1, 1)"_qs, QVariantList{Id(ANotificationId)})
            .toString();
    } catch (const std::exception &) {
        return QString();
    }
}

void TNotificationRoutines::SavePhoneCodes(TbuDBConnection *C, qint64 ANotificationId, const QList<qint64> &AStored,
                                           const QList<qint64> &ACodes, const QString &AMask)
{
    // Codes picked one by one are saved as a difference. With AStored 1, 2, 3 and ACodes 2, 4, the
    // first loop deletes 1 and 3, the second inserts 4, and the row of 2 is not touched. AStored
    // must therefore reflect what the table holds, because the table itself is not read here.
    const QVariant id = Id(ANotificationId);
    for (qint64 code : AStored)
        if (!ACodes.contains(code))
            Exec(C, u"delete from notifications_phone_codes where notification_id = :1 and phone_code_id = :2 and by_mask = 0"_qs,
                 QVariantList{id, Id(code)});
    for (qint64 code : ACodes)
        if (!AStored.contains(code))
            Exec(C, u"insert into notifications_phone_codes (notification_id, phone_code_id, by_mask) values (:1, :2, 0)"_qs,
                 QVariantList{id, Id(code)});
    // The mask is not compared but rewritten each time, so an empty AMask removes the stored one.
    // The new row has no code id and keeps two forms of the mask: the search pattern and the text
    // as entered.
    Exec(C, u"delete from notifications_phone_codes where notification_id = :1 and by_mask = 1"_qs, QVariantList{id});
    if (!AMask.isEmpty())
        // The mask is kept as a LIKE pattern the database binds, never as SQL text.
        Exec(C,
             u"insert into notifications_phone_codes (notification_id, phone_code_id, by_mask, phone_code_mask, "
             u"phone_code_mask_client) values (:1, null, 1, :2, :3)"_qs,
             QVariantList{id, MakeSearchLikePattern(AMask), AMask});
}

// The group form of SavePhoneCodes, with a different rule for codes: they are added and none is
// removed, since the notifications may hold different sets. The mask, on the other hand, is
// replaced for all of them.
void TNotificationRoutines::AddPhoneCodes(TbuDBConnection *C, const QList<qint64> &AIds, const QList<qint64> &ACodes,
                                          const QString &AMask)
{
    if (AIds.isEmpty())
        return;
    const QVariant ids = IdList(AIds);
    // The cross join pairs notifications with codes: notifications 10, 11 and codes 5, 6 make four
    // pairs, and if 10 already has code 5, three rows are inserted. The test looks at rows present
    // before the statement, so a code repeated in ACodes is not filtered out by it.
    if (!ACodes.isEmpty())
        Exec(C,
             u"insert into notifications_phone_codes (notification_id, phone_code_id, by_mask) "
             u"select n, p, 0 from unnest(cast(:1 as bigint[])) n cross join unnest(cast(:2 as bigint[])) p "
             u"where not exists (select 1 from notifications_phone_codes x where x.notification_id = n "
             u"and x.phone_code_id = p and x.by_mask = 0)"_qs,
             QVariantList{ids, IdList(ACodes)});
    // Runs even when ACodes is empty. With an empty AMask this delete is the whole effect on
    // masks: the notifications end up without one.
    Exec(C, u"delete from notifications_phone_codes where notification_id = any(cast(:1 as bigint[])) and by_mask = 1"_qs,
         QVariantList{ids});
    if (!AMask.isEmpty())
        // The mask is kept as a LIKE pattern the database binds, never as SQL text.
        Exec(C,
             u"insert into notifications_phone_codes (notification_id, phone_code_id, by_mask, phone_code_mask, "
             u"phone_code_mask_client) select n, null, 1, :2, :3 from unnest(cast(:1 as bigint[])) n"_qs,
             QVariantList{ids, MakeSearchLikePattern(AMask), AMask});
}

// ---------------------------------------------------------------- parameters

void TNotificationRoutines::ClearParamsTemp(TbuDBConnection *C)
{
    // Notification id 0 with cause 0 is the slot SaveParamsTemp writes to. That method only
    // appends, so clear the slot before filling it again.
    Exec(C, u"delete from notification_params_temp where notification_id = 0 and cause = 0"_qs, QVariantList{});
}

void TNotificationRoutines::SaveParamsTemp(TbuDBConnection *C, const QList<TNotificationParamValue> &AValues)
{
    for (const TNotificationParamValue &p : AValues)
        Exec(C,
             u"insert into notification_params_temp (notification_id, cause, param_code, value, begin_date, end_date) "
             u"values (0, 0, :1, :2, :3, :4)"_qs,
             QVariantList{p.ParamCode, p.Value, p.BeginDate, p.EndDate});
}

void TNotificationRoutines::AddParams(TbuDBConnection *C, const QList<qint64> &AIds, const QList<TNotificationParamValue> &AValues)
{
    if (AIds.isEmpty())
        return;
    // One statement per parameter, each adding a row for all the notifications: three parameters
    // for five notifications make 15 rows. Existing rows with the same param_code are neither
    // updated nor removed.
    for (const TNotificationParamValue &p : AValues)
        Exec(C,
             u"insert into notification_params (notification_id, param_code, value, begin_date, end_date) "
             u"select n, :2, :3, :4, :5 from unnest(cast(:1 as bigint[])) n"_qs,
             QVariantList{IdList(AIds), p.ParamCode, p.Value, p.BeginDate, p.EndDate});
}

// ---------------------------------------------------------------- the list

void TNotificationRoutines::Delete(TbuDBConnection *C, const QList<qint64> &AIds)
{
    for (qint64 id : AIds)
        Exec(C, u"delete from notifications where notification_id = :1"_qs, QVariantList{Id(id)});
}

void TNotificationRoutines::Send(TbuDBConnection *C, const QList<qint64> &AIds, TNotificationObject AObject)
{
    // The temp table carries the selection to the procedure, so the order matters: remove the
    // cause 0 rows of an earlier call, insert the chosen ids, then call. Leftover rows would
    // otherwise stand among the chosen ones. An empty AIds still makes the call, with no cause 0
    // rows present.
    Exec(C, u"delete from notifications_temp where cause = 0"_qs, QVariantList{});
    for (qint64 v : AIds)
        Exec(C, u"insert into notifications_temp (notification_id, cause, object_id) values (:1, 0, 0)"_qs,
             QVariantList{Id(v)});
    // noNull is passed as a null, not as its number 4. Zero could not mean "no object" either,
    // because it is the code of noSrvGroup.
    Exec(C, u"call bvx_notifications.process_notifications(false, 1, cast(:1 as bigint))"_qs,
         QVariantList{AObject == noNull ? QVariant() : Id(AObject)});
}

void TNotificationRoutines::SetChecked(TbuDBConnection *C, const QList<qint64> &AIds, int AMark)
{
    for (qint64 id : AIds)
        Exec(C, u"update notifications set is_checked = :1 where notification_id = :2"_qs, QVariantList{Id(AMark), Id(id)});
}

void TNotificationRoutines::SetFlag(TbuDBConnection *C, const char *AField, const QList<qint64> &AIds, int AMark)
{
    // The column is one of three names of ours, never outside text.
    const QString sql = u"update notifications set %1 = :1 where notification_id = :2"_qs.arg(QString::fromLatin1(AField));
    // The column name is already part of the text, as names cannot be bound; the mark and the id
    // still are.
    for (qint64 id : AIds)
        Exec(C, sql, QVariantList{Id(AMark), Id(id)});
}

void TNotificationRoutines::ResetSentFlag(TbuDBConnection *C, const QList<qint64> &AIds)
{
    for (qint64 id : AIds)
        Exec(C, u"call bvx_notifications.reset_notification_sent_flag(:1)"_qs, QVariantList{Id(id)});
}

QString TNotificationRoutines::OfNotification(qint64 ANotificationId)
{
    // The id is written into the text as a number, so this condition needs no bind variable and
    // leaves those set by FilterCondition alone.
    return QStringLiteral("notification_id = %1").arg(ANotificationId);
}

QString TNotificationRoutines::ListRow(qint64 ANotificationId)
{
    // Same condition with the alias n, for a query where notification_id without a qualifier could
    // be ambiguous.
    return QStringLiteral("n.notification_id = %1").arg(ANotificationId);
}

// Builds the list's condition and, alongside it, sets the bind variables on AList that the text
// refers to. The two belong together: a later call clears the variables, so an earlier text must
// not be used after it. The list's query has to provide the aliases n and c that some parts use.
QString TNotificationRoutines::FilterCondition(TbuDataContainer *AList, const TNotificationsFilter &AFilter)
{
    TbuDataContainer *c = AList;
    TbuBindVariables *b = c->BindVariables();
    b->Clear();
    QStringList parts;
    // Parent id 0 means the whole list; otherwise the list belongs to one client, contract,
    // service group or account.
    const bool all = AFilter.ParentId == 0;
    // With a parent and no subscribers, the object kind is left out because the parent's id column
    // selects the rows. For client 42 the part is "n.client_id = :pid" with pid 42; for
    // subscribers it is notification_object = 2 together with the group test below.
    if (AFilter.Object != noNull && (all || AFilter.Subscribers)) {
        b->Add(ftuInt64, u"notification_object"_qs, btIn)->SetAsVariant(Id(AFilter.Object));
        parts << c->FieldByName(u"notification_object"_qs)->SQLName() + u" = :notification_object"_qs;
    }
    if (!all && AFilter.Object != noNull) {
        b->Add(ftuInt64, u"pid"_qs, btIn)->SetAsVariant(Id(AFilter.ParentId));
        if (!AFilter.Subscribers) {
            parts << u"n."_qs + NotificationObjectField(AFilter.Object) + u" = :pid"_qs;
        } else {
            // A subscription links a notification to client groups, not to the parent object, so
            // each branch first finds the parent's client: a service group through its contract, a
            // contract or an account directly, while a client is its own. The notification matches
            // when that client is in at least one subscribed group.
            switch (AFilter.Object) {
            case noSrvGroup:
                parts << u"exists (select 1 from service_groups sg, client_contracts cc, notifications_client_groups ncg "
                         u"where ncg.notification_id = n.notification_id and sg.service_group_id = :pid and cc.contract_id = "
                         u"sg.contract_id and is_client_in_group(cc.client_id, ncg.client_group_id) = 1)"_qs;
                break;
            case noContract:
                parts << u"exists (select 1 from client_contracts cc, notifications_client_groups ncg where ncg.notification_id = "
                         u"n.notification_id and cc.contract_id = :pid and is_client_in_group(cc.client_id, ncg.client_group_id) = 1)"_qs;
                break;
            case noClient:
                parts << u"exists (select 1 from notifications_client_groups ncg where ncg.notification_id = n.notification_id "
                         u"and is_client_in_group(:pid, ncg.client_group_id) = 1)"_qs;
                break;
            case noAccount:
                parts << u"exists (select 1 from accounts a, notifications_client_groups ncg where ncg.notification_id = "
                         u"n.notification_id and a.account_id = :pid and is_client_in_group(a.client_id, ncg.client_group_id) = 1)"_qs;
                break;
            case noNull: break;
            }
        }
    }
    // Applied only when the list has the column in use. A null subscribe_type marks the rows shown
    // in the ordinary mode, a filled one those shown for subscribers.
    if (HasField(c, "subscribe_type"))
        parts << c->FieldByName(u"subscribe_type"_qs)->SQLName() + (AFilter.Subscribers ? u" is not null"_qs : u" is null"_qs);
    if (!AFilter.NotificationType.isEmpty()) {
        b->Add(ftuWideString, u"notification_type"_qs, btIn)->SetAsVariant(AFilter.NotificationType);
        parts << c->FieldByName(u"notification_type"_qs)->SQLName() + u" = :notification_type"_qs;
    }
    // An empty type counts as suitable, because an unrestricted list can include the two types
    // that the balance option applies to.
    const bool sbbType = AFilter.NotificationType.isEmpty() || AFilter.NotificationType == u"ACCOUNT_STATE"
                         || AFilter.NotificationType == u"PERSONAL_ACCOUNT";
    // The test is for a valid value, not a nonzero one, so option 0 also filters. The parameter is
    // taken as of the current time; where it comes back null the comparison is not true, and the
    // row is left out even for option 0.
    if ((AFilter.Object == noClient || AFilter.Object == noAccount) && sbbType && AFilter.SendByBalance.isValid()) {
        b->Add(ftuInt64, u"send_by_balance"_qs, btIn)->SetAsVariant(AFilter.SendByBalance);
        parts << u"cast(bvx_notifications.notification_param(n.notification_id, 'NTF_SEND_BY_BALANCE', localtimestamp(0)) as bigint) = :send_by_balance"_qs;
    }
    // A negative ClientPhysical means no restriction; 0 and 1 are both real choices and are
    // compared with the client's flag.
    if (!AFilter.Subscribers && AFilter.ClientPhysical >= 0) {
        b->Add(ftuInt64, u"is_physical"_qs, btIn)->SetAsVariant(Id(AFilter.ClientPhysical));
        parts << u"c.physical = :is_physical"_qs;
    }
    // Groups narrow the whole list only, not the list of one parent. Groups 3 and 8 are bound as
    // the single text {3,8}. For subscribers the notification's own subscribed groups are compared
    // with it; otherwise the client must be a member of at least one of them.
    if (all && !AFilter.ClientGroups.isEmpty()) {
        QStringList ids;
        for (qint64 g : AFilter.ClientGroups)
            ids << QString::number(g);
        b->Add(ftuWideString, u"client_groups"_qs, btIn)->SetAsVariant(QString(u'{' + ids.join(u',') + u'}'));
        parts << (AFilter.Subscribers ? u"exists (select 1 from notifications_client_groups ncg where ncg.notification_id = "
                                  u"n.notification_id and ncg.client_group_id = any (cast(:client_groups as bigint[])))"_qs
                                : u"exists (select 1 from unnest(cast(:client_groups as bigint[])) t(id) "
                                  u"where is_client_in_group(c.client_id, t.id) = 1)"_qs);
    }
    // With no part added the result is empty, so the caller must not put a bare "where" or "and"
    // before it.
    return parts.join(u" and "_qs);
}

// ---------------------------------------------------------------- ISG services

void TIsgServiceRoutines::SetPassword(TbuDBConnection *C, qint64 AServiceId, const QString &APassword)
{
    // The password is bound, so quotes in it need no escaping.
    Exec(C, u"update isg_services set passwd = :1 where isg_service_id = :2"_qs, QVariantList{APassword, AServiceId});
}

void TIsgServiceRoutines::CopyPassword(TbuDBConnection *C, qint64 AServiceId, qint64 AFromServiceId)
{
    // The password is not readable by staff: the database copies it.
    Exec(C, u"call bvx_isg_copy_password(:1, :2)"_qs, QVariantList{AServiceId, AFromServiceId});
}

QList<qint64> TNotificationRoutines::CreateDebtNotifications(TbuDBConnection *C, const QList<qint64> &AClientIds)
{
    QStringList ids;
    for (qint64 id : AClientIds)
        ids << QString::number(id);
    // The work begins outside the try block: if that step fails, there is nothing here to roll
    // back.
    TClaims::BeginWork(C);
    try {
        // The new ids come back as an array in text form. For {15,16} the braces are removed and
        // the rest is split at the comma, giving 15 and 16; {} or a null gives an empty list
        // because empty pieces are skipped.
        QString made = C->Select(QStringLiteral("select bvx_notifications.create_debt_notifications(cast(:1 as bigint[]))::text"),
                                 QVariantList{u'{' + ids.join(u',') + u'}'})
                           .toString();
        // Committed before the text is parsed, so the caller receives ids of notifications that
        // are already stored.
        C->Commit();
        QList<qint64> out;
        for (const QString &v : made.remove(u'{').remove(u'}').split(u',', Qt::SkipEmptyParts))
            out << v.trimmed().toLongLong();
        return out;
    } catch (...) {
        // An exception can also arrive during or after the commit, when the transaction may
        // already be over, hence the check before rolling back. The exception is then passed on,
        // so an empty list is not a sign of failure.
        if (C->InTransaction())
            C->Rollback();
        throw;
    }
}
