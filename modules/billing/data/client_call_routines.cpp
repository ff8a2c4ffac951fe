// The client's usage records (see the header).
#include "billing/data/client_call_routines.h"

#include "base/db_connection.h"
#include "base/phisical_fields.h"

#include <QStringList>

// Reads the rated usage of chosen services with one query and gives each row back as a
// TClientCall, and separately maps a record's direction code to the calculator's. Calls leaves the
// raw code in Direction and does not convert it, so CalcDirection has to be applied to that field
// afterwards. Neither keeps state between calls.
QString CalcDirection(const QString &ACode)
{
    if (ACode == QLatin1String("I") || ACode == QLatin1String("O"))
        return ACode;
    // Case alone separates these two codes: capital 'L' is outgoing and small 'l' incoming, so
    // folding the case beforehand would reverse some directions.
    if (ACode == QLatin1String("L"))
        return QStringLiteral("O");
    if (ACode == QLatin1String("l"))
        return QStringLiteral("I");
    return QString();
}

QList<TClientCall> TClientCallRoutines::Calls(TbuDBConnection *DB, const QString &AServiceClass,
                                              const QList<qint64> &AServiceIds, const QDate &AFrom, const QDate &ATo)
{
    QList<TClientCall> out;
    if (AServiceIds.isEmpty())
        return out;
    QStringList ids;
    for (qint64 id : AServiceIds)
        ids << QString::number(id);
    // The ids go as one bound array, the period as bound days: the last day is whole.
    auto r = DB->Select(
        QStringLiteral("select c.call_id, c.call_dt, c.service_id, coalesce(st.name, ''), coalesce(src.source, ''), "
                       "coalesce(c.wire, ''), coalesce(ct.name, c.call_type, ''), coalesce(c.phone, ''), "
                       "coalesce(z.zone_name, ''), c.value::text, coalesce(c.rated_value::text, ''), "
                       "coalesce(c.cost::text, ''), coalesce(c.currency, ''), coalesce(c.call_type, ''), "
                       "coalesce(c.direction, ''), coalesce(c.protocol, ''), coalesce(c.ext_out, ''), "
                       "coalesce(c.hwa, ''), coalesce(c.flags, '') "
                       "from billing_calls c "
                       "join services s on s.service_id = c.service_id "
                       "left join service_types st on st.service_type_id = s.service_type_id "
                       "left join sources src on src.source_id = c.source_id "
                       "left join call_types ct on ct.service_class = c.service_class and ct.call_type = c.call_type "
                       "left join zones z on z.zone_id = c.zone_id "
                       "where c.service_id = any (string_to_array(:1, ',')::bigint[]) and c.service_class = :2 "
                       "and (cast(:3 as timestamp) is null or c.call_dt >= :3) "
                       "and (cast(:4 as timestamp) is null or c.call_dt < cast(:4 as timestamp) + interval '1 day') "
                       "order by c.call_dt, c.call_id"),
        TbuDBQueryOptions(),
        QVariantList{ids.join(QLatin1Char(',')), AServiceClass,
                     AFrom.isValid() ? QVariant(QDateTime(AFrom, QTime(0, 0))) : QVariant(),
                     ATo.isValid() ? QVariant(QDateTime(ATo, QTime(0, 0))) : QVariant()});
    // Fields are read by position, so the select list and these indexes must change together.
    // Column 6 is the type's name, or its code when there is no name; column 13 is always the
    // code.
    for (; !r->Eof(); r->Next()) {
        TClientCall c;
        c.CallId = r->GetAsInteger(0);
        c.CallDt = DateTimeToQDateTime(r->GetAsDateTime(1));
        c.ServiceId = r->GetAsInteger(2);
        c.ServiceName = r->GetAsString(3);
        c.Source = r->GetAsString(4);
        c.Wire = r->GetAsString(5);
        c.CallType = r->GetAsString(6);
        c.Phone = r->GetAsString(7);
        c.Zone = r->GetAsString(8);
        c.Value = r->GetAsString(9);
        c.RatedValue = r->GetAsString(10);
        c.Cost = r->GetAsString(11);
        c.Currency = r->GetAsString(12);
        c.CallTypeCode = r->GetAsString(13);
        c.Direction = r->GetAsString(14);
        c.Protocol = r->GetAsString(15);
        c.WireOut = r->GetAsString(16);
        c.Hwa = r->GetAsString(17);
        c.Flags = r->GetAsString(18);
        // Phone keeps the address as well, so both fields hold the same text for this class.
        if (AServiceClass == QLatin1String("I")) {
            c.Traffic = true;
            c.DestAddress = c.Phone;
        }
        out.append(c);
    }
    return out;
}
