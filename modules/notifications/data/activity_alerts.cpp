// Atypical-activity alert settings (see the header).
#include "notifications/data/activity_alerts.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <memory>

namespace {

// Reads and changes alert settings by SQL on the caller's connection and turns a group's traffic
// into a daily average for display. Nothing here commits, so a change lasts only if the caller's
// transaction does. Traffic and thresholds travel as decimal text and are calculated by the server
// as numeric, which keeps them exact. A figure on screen takes three calls in order: Texts for the
// kilobyte factor, TrafficByLastDays for the sum, FormatAverage for the text.
QVariant Id(qint64 V) { return QVariant::fromValue<qlonglong>(V); }

// Copies the whole result into memory, so the record set is closed before the caller runs its next
// statement. A database null becomes an invalid QVariant, which Texts relies on to keep its
// default factor; a null record set gives an empty list.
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

} // namespace

// Scans the text without converting it to a number: "0.00" and an empty string give false, "0.5"
// gives true at the 5.
bool TActivitySetting::IsDecrease() const
{
    // Thresholds are plain decimal text from the database; any non-zero digit means above zero.
    for (QChar ch : PrcDec)
        if (ch.isDigit() && ch != u'0')
            return true;
    return false;
}

bool TActivityAlerts::Available(TbuDBConnection *C)
{
    // to_regclass yields null for an unknown table instead of raising an error, so the check does
    // not spoil the caller's open transaction.
    return C->Select(u"select to_regclass('brovix.client_activity') is not null"_qs, QVariantList{}).toBool();
}

QList<TActivitySetting> TActivityAlerts::Load(TbuDBConnection *C, qint64 AServiceGroupId)
{
    QList<TActivitySetting> out;
    // The left join keeps settings that have no day group; they arrive with DayGroupId 0 and an
    // empty name. trim_scale drops trailing zeros, so 10.50 is shown as 10.5. The fields below are
    // read by position and must follow the select list.
    for (const QVariantList &r :
         Rows(C,
              u"select a.client_activity_id, a.service_group_id, a.is_enabled, a.days, a.day_group_id, g.name, "
              u"trim_scale(a.prc_inc)::text, trim_scale(a.prc_dec)::text, a.addresses, a.msg_template, a.sent "
              u"from client_activity a left join day_groups g on g.day_group_id = a.day_group_id "
              u"where a.service_group_id = :1 order by a.client_activity_id"_qs,
              QVariantList{Id(AServiceGroupId)})) {
        TActivitySetting s;
        s.Id = r[0].toLongLong();
        s.ServiceGroupId = r[1].toLongLong();
        s.Enabled = r[2].toInt() == 1;
        s.Days = r[3].toLongLong();
        s.DayGroupId = r[4].toLongLong();
        s.DayGroupName = r[5].toString();
        s.PrcInc = r[6].toString();
        s.PrcDec = r[7].toString();
        s.Addresses = r[8].toString();
        s.MsgTemplate = r[9].toString();
        // A null mark gives an invalid QDateTime.
        s.Sent = r[10].toDateTime();
        out << s;
    }
    return out;
}

void TActivityAlerts::Save(TbuDBConnection *C, TActivitySetting &ASetting, bool ADecrease, const QString &APrc)
{
    // Only the threshold in APrc is sent, with ADecrease telling its direction; PrcInc and PrcDec
    // of ASetting are neither read nor updated. The server casts the text to numeric, so text that
    // is not a number fails the statement.
    const QVariant id = C->Select(
        u"select bvx_activity.save_activity(:1, :2, :3, :4, :5, :6, cast(:7 as numeric), :8, :9)"_qs,
        QVariantList{Id(ASetting.Id), Id(ASetting.ServiceGroupId), Id(ASetting.Enabled ? 1 : 0), Id(ASetting.Days),
                     Id(ASetting.DayGroupId), ADecrease, APrc, ASetting.Addresses, ASetting.MsgTemplate});
    // Reached only when the statement succeeded, so after an exception a new setting still has id
    // 0.
    ASetting.Id = id.toLongLong();
}

void TActivityAlerts::SetEnabled(TbuDBConnection *C, qint64 AId, bool AEnabled)
{
    C->Execute(u"call bvx_activity.set_activity_enabled(:1, :2)"_qs, QVariantList{Id(AId), Id(AEnabled ? 1 : 0)}, {});
}

void TActivityAlerts::Delete(TbuDBConnection *C, qint64 AId)
{
    C->Execute(u"call bvx_activity.delete_activity(:1)"_qs, QVariantList{Id(AId)}, {});
}

void TActivityAlerts::ResetSent(TbuDBConnection *C, qint64 AId)
{
    C->Execute(u"call bvx_activity.reset_activity_sent_flag(:1)"_qs, QVariantList{Id(AId)}, {});
}

QList<std::pair<qint64, QString>> TActivityAlerts::DayGroups(TbuDBConnection *C)
{
    QList<std::pair<qint64, QString>> out;
    for (const QVariantList &r : Rows(C, u"select day_group_id, name from day_groups order by day_group_id"_qs, {}))
        out << std::pair{r[0].toLongLong(), r[1].toString()};
    return out;
}

TActivityTexts TActivityAlerts::Texts(TbuDBConnection *C)
{
    TActivityTexts t;
    // The pattern is tested before the cast because text such as "1k" would otherwise fail the
    // whole read. Such text, a missing value and 0 all end as null.
    const QList<QVariantList> r =
        Rows(C,
             u"select get_global_param('MSG_ACTIVITY_VARS'), get_global_param('MSG_ACTIVITY_INC'), "
             u"get_global_param('MSG_ACTIVITY_DEC'), get_global_param('activity_email'), "
             u"case when get_global_param('use_bytes_in_kbytes') ~ '^ *[0-9]+ *$' "
             u"then nullif(trim(get_global_param('use_bytes_in_kbytes'))::numeric, 0) end"_qs,
             {});
    if (!r.isEmpty()) {
        t.Vars = r[0][0].toString();
        t.TemplateInc = r[0][1].toString();
        t.TemplateDec = r[0][2].toString();
        t.Addresses = r[0][3].toString();
        // On null KBytes keeps its initial 1024; a stored " 1000 " gives 1000.
        if (!r[0][4].isNull())
            t.KBytes = r[0][4].toLongLong();
    }
    return t;
}

QString TActivityAlerts::TrafficByLastDays(TbuDBConnection *C, qint64 AServiceGroupId, qint64 ADays)
{
    const QVariant v = C->Select(u"select trim_scale(bvx_activity.get_traffic_by_last_days(:1, :2))::text"_qs,
                                 QVariantList{Id(AServiceGroupId), Id(ADays)});
    return v.isNull() ? u"0"_qs : v.toString();
}

// The position in the list is the AUnit that FormatAverage switches on, so reordering the names
// here needs the same change there.
QStringList TActivityAlerts::Units(const QString &AServiceClass)
{
    if (AServiceClass == u"T"_qs)
        return {u"сек"_qs, u"мм:сс"_qs, u"ч:мм:сс"_qs, u"мин"_qs};
    return {u"Кб"_qs, u"Мб"_qs, u"Гб"_qs, u"Байты"_qs};
}

QString TActivityAlerts::FormatAverage(TbuDBConnection *C, const QString &ATraffic, qint64 ADays,
                                       const QString &AServiceClass, int AUnit, qint64 AKBytes)
{
    // Zero or negative days count as one, which avoids a division by zero.
    const qint64 days = ADays > 0 ? ADays : 1;
    if (AServiceClass == u"T"_qs) {
        // Fractions of a second are cut before formatting: 10000 seconds over 3 days give 3333,
        // shown as 3333, 55:33, 0:55:33 or 55.55 for units 0 to 3.
        const qint64 secs = C->Select(u"select trunc(cast(:1 as numeric) / :2)::bigint"_qs,
                                      QVariantList{ATraffic, Id(days)})
                                .toLongLong();
        switch (AUnit) {
        case 1:
            // Minutes are not wrapped at 60: 7325 seconds read 122:05 here and 2:02:05 in the next
            // case.
            return QString::asprintf("%02lld:%02lld", secs / 60, secs % 60);
        case 2:
            return QString::asprintf("%lld:%02lld:%02lld", secs / 3600, secs / 60 % 60, secs % 60);
        case 3:
            return C->Select(u"select to_char(round(cast(:1 as numeric) / 60, 2), 'FM999999999999990.00')"_qs,
                             QVariantList{Id(secs)})
                .toString();
        default:
            return QString::number(secs);
        }
    }
    // The traffic is in kilobytes: bytes multiply by the factor, megabytes and gigabytes divide.
    const qint64 k = AKBytes > 0 ? AKBytes : 1024;
    // With k = 1024, 3072 kilobytes over 2 days give 1536.00 in kilobytes, 3072 / (2 * 1024) =
    // 1.50 in megabytes and 3072 * 1024 / 2 = 1572864.00 in bytes.
    const qint64 mul = AUnit == 3 ? k : 1, div = AUnit == 1 ? k : AUnit == 2 ? k * k : 1;
    return C->Select(u"select to_char(round(cast(:1 as numeric) * :3 / (:2 * :4), 2), 'FM999999999999999990.00')"_qs,
                     QVariantList{ATraffic, Id(days), Id(mul), Id(div)})
        .toString();
}
