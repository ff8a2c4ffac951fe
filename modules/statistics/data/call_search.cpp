// The call search (see the header).
#include "statistics/data/call_search.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <vector>

namespace {

QString Array(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// A text array literal; every item quoted, so that commas and braces in an item stay its own.
QString TextArray(const QStringList &AItems)
{
    QStringList parts;
    for (QString s : AItems) {
        s.replace(u'\\', QStringLiteral("\\\\"));
        s.replace(u'"', QStringLiteral("\\\""));
        parts << QLatin1Char('"') + s + QLatin1Char('"');
    }
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString DtText(const QDateTime &ADt) { return ADt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

class Binder
{
public:
    QString Add(const QVariant &AValue)
    {
        Binds << AValue;
        return QLatin1Char(':') + QString::number(Binds.size());
    }
    QVariantList Binds;
};

// The conditions common to the three tables; AHasCodes: the table has phone codes and zones;
// AHasLines: it has the lines, hardware address and flags of the source.
QStringList Conditions(const TCallSearchParams &P, Binder &B, bool AHasCodes, bool AHasLines)
{
    QStringList w;
    w << QStringLiteral("c.service_class = %1").arg(B.Add(P.ServiceClass));
    if (P.PeriodFrom.isValid())
        w << QStringLiteral("c.call_dt >= cast(%1 as timestamp)").arg(B.Add(DtText(P.PeriodFrom)));
    if (P.PeriodTo.isValid())
        w << QStringLiteral("c.call_dt < cast(%1 as timestamp)").arg(B.Add(DtText(P.PeriodTo)));
    if (P.TimeOfDayFrom.isValid() || P.TimeOfDayTo.isValid()) {
        const QTime from = P.TimeOfDayFrom.isValid() ? P.TimeOfDayFrom : QTime(0, 0);
        const QString f = B.Add(from.toString(QStringLiteral("HH:mm:ss")));
        if (!P.TimeOfDayTo.isValid()) {
            w << QStringLiteral("cast(c.call_dt as time) >= cast(%1 as time)").arg(f);
        } else {
            const QString t = B.Add(P.TimeOfDayTo.toString(QStringLiteral("HH:mm:ss")));
            // A window that starts after it ends runs over midnight.
            w << QStringLiteral(
                     "(case when cast(%1 as time) <= cast(%2 as time)"
                     " then cast(c.call_dt as time) >= cast(%1 as time) and cast(c.call_dt as time) <= cast(%2 as time)"
                     " else cast(c.call_dt as time) >= cast(%1 as time) or cast(c.call_dt as time) <= cast(%2 as time) end)")
                     .arg(f, t);
        }
    }
    if (P.CallLengthFrom > 0)
        w << QStringLiteral("c.value >= %1").arg(B.Add(P.CallLengthFrom));
    if (P.CallLengthTo > 0)
        w << QStringLiteral("c.value <= %1").arg(B.Add(P.CallLengthTo));
    if (!P.SourceIds.isEmpty())
        w << QStringLiteral("c.source_id = any (cast(%1 as bigint[]))").arg(B.Add(Array(P.SourceIds)));
    if (!P.CallTypes.isEmpty())
        w << QStringLiteral("c.call_type = any (cast(%1 as text[]))").arg(B.Add(TextArray(P.CallTypes)));
    if (!P.Phones.isEmpty()) {
        QStringList pats;
        for (const QString &m : P.Phones)
            pats << TCallSearch::LikePattern(m);
        const QString cond = QStringLiteral("c.phone like any (cast(%1 as text[]))").arg(B.Add(TextArray(pats)));
        w << (P.NotPhones ? QStringLiteral("(c.phone is null or not (%1))").arg(cond) : cond);
    }
    if (!P.Wires.isEmpty()) {
        QStringList pats;
        for (const QString &m : P.Wires)
            pats << TCallSearch::LikePattern(m);
        w << QStringLiteral("c.wire like any (cast(%1 as text[]))").arg(B.Add(TextArray(pats)));
    }
    const auto masks = [&](const QStringList &AMasks, const char *AColumn) {
        if (AMasks.isEmpty())
            return;
        QStringList pats;
        for (const QString &m : AMasks)
            pats << TCallSearch::LikePattern(m);
        w << QStringLiteral("c.%1 like any (cast(%2 as text[]))").arg(QLatin1String(AColumn), B.Add(TextArray(pats)));
    };
    if (AHasLines) {
        masks(P.ExtIn, "ext_in");
        masks(P.ExtOut, "ext_out");
        masks(P.HWA, "hwa");
        masks(P.Flags, "flags");
    } else if (!P.ExtIn.isEmpty() || !P.ExtOut.isEmpty() || !P.HWA.isEmpty() || !P.Flags.isEmpty()) {
        // The table has no such columns: none of its records has the line, address or flags asked.
        w << QStringLiteral("false");
    }
    if (AHasCodes && !P.PhoneCodeIds.isEmpty())
        w << QStringLiteral("c.phone_code_id = any (cast(%1 as bigint[]))").arg(B.Add(Array(P.PhoneCodeIds)));
    if (!P.ServiceIds.isEmpty())
        w << QStringLiteral("c.service_id = any (cast(%1 as bigint[]))").arg(B.Add(Array(P.ServiceIds)));
    if (P.ClientId > 0)
        w << QStringLiteral("c.service_id in (select s.service_id from services s"
                            " join service_groups g on g.service_group_id = s.service_group_id"
                            " join client_contracts cc on cc.contract_id = g.contract_id"
                            " where cc.client_id = %1)")
                 .arg(B.Add(P.ClientId));
    return w;
}

} // namespace

QList<TStatColumn> TCallSearch::Columns(bool AGrouped, const QString &AServiceClass)
{
    const bool inet = AServiceClass == u"I";
    const auto col = [](const char *AName, const char *ACaption, TStatKind AKind, bool AHidden = false, int AStep = 0) {
        return TStatColumn{QLatin1String(AName), QString::fromUtf8(ACaption), AKind, AHidden, AStep};
    };
    const TStatKind text = TStatKind::Text, dt = TStatKind::DateTime, dec = TStatKind::Decimal, num = TStatKind::Integer;
    QList<TStatColumn> cols{col("kind", "Вид", text),
                            col("call_dt", "Дата и время", dt),
                            col("$call_date", "Дата звонка", dt, false, 1440),
                            col("$call_time", "Время звонка", text),
                            col("$call_time10m", "Время (по 10 мин)", dt, true, 10),
                            col("$call_time30m", "Время (по 30 мин)", dt, true, 30),
                            col("$call_time1h", "Время (по 1 ч)", dt, true, 60),
                            col("$call_time1d", "Время (по дням)", dt, true, 1440),
                            col("$call_time7d", "Время (по неделям)", dt, true, 10080),
                            col("call_id", "Номер записи", num),
                            col("source", "Источник", text),
                            col("wire", "Ресурс", text),
                            col("phone", inet ? "Адрес получателя" : "Набранный номер", text),
                            col("call_type", inet ? "Тип направления" : "Тип", text),
                            col("value", inet ? "Объём" : "Длительность", dec),
                            col("rated_value", inet ? "Округлённый объём" : "Округлённая длительность", dec),
                            col("cost", "Стоимость", dec),
                            col("cost_value_sum_in", "Стоимость общей вх. длительности", dec),
                            col("duration", "Длит. сбора статистики", dec),
                            col("speed", "Скорость, Кбит/сек", dec),
                            col("currency", "Валюта", text),
                            col("zone", "Зона", text),
                            col("phone_code", "Код направления", text),
                            col("client", "Клиент", text),
                            col("client_code", "Код клиента", text, true),
                            col("contract", "Договор", text),
                            col("service_group", "Группа услуг", text),
                            col("service_type", "Тип услуги", text, true),
                            col("client_group", "Группа клиентов", text, true),
                            col("base_client_group", inet ? "Основная группа клиентов" : "Базовая группа клиента", text, true),
                            col("service_id", "Услуга", num),
                            col("reason", "Причина", text),
                            col("ext_in", "Вх. CDR-линия", text),
                            col("ext_in_a", "Вх. линия/транк", text),
                            col("ext_in_b", "Вх. ресурс", text),
                            col("ext_out", "Исх. CDR-линия", text),
                            col("ext_out_a", "Исх. линия/транк", text),
                            col("ext_out_b", "Исх. ресурс", text),
                            col("hwa", "HWA", text),
                            col("flags", "Флаги", text),
                            col("file_name", "Файл", text, true)};
    if (!inet)
        cols.erase(std::remove_if(cols.begin(), cols.end(),
                                  [](const TStatColumn &C) { return C.Name == u"duration" || C.Name == u"speed"; }),
                   cols.end());
    if (AGrouped)
        cols << col("calls_count", inet ? "Кол-во записей" : "Кол-во звонков", num);
    return cols;
}

TCallColumns::TCallColumns(const TStatTable &T)
    : Kind(T.ColumnIndex(QStringLiteral("kind"))), CallDt(T.ColumnIndex(QStringLiteral("call_dt"))),
      CallId(T.ColumnIndex(QStringLiteral("call_id"))), Source(T.ColumnIndex(QStringLiteral("source"))),
      Wire(T.ColumnIndex(QStringLiteral("wire"))), Phone(T.ColumnIndex(QStringLiteral("phone"))),
      CallType(T.ColumnIndex(QStringLiteral("call_type"))), Value(T.ColumnIndex(QStringLiteral("value"))),
      RatedValue(T.ColumnIndex(QStringLiteral("rated_value"))), Cost(T.ColumnIndex(QStringLiteral("cost"))),
      Currency(T.ColumnIndex(QStringLiteral("currency"))), Zone(T.ColumnIndex(QStringLiteral("zone"))),
      Client(T.ColumnIndex(QStringLiteral("client"))), Service(T.ColumnIndex(QStringLiteral("service_id"))),
      Reason(T.ColumnIndex(QStringLiteral("reason"))), ExtIn(T.ColumnIndex(QStringLiteral("ext_in"))),
      ExtOut(T.ColumnIndex(QStringLiteral("ext_out"))), Hwa(T.ColumnIndex(QStringLiteral("hwa"))),
      Flags(T.ColumnIndex(QStringLiteral("flags"))), Duration(T.ColumnIndex(QStringLiteral("duration"))),
      Speed(T.ColumnIndex(QStringLiteral("speed"))), CallsCount(T.ColumnIndex(QStringLiteral("calls_count")))
{
}

QStringList TCallSearch::GroupedColumns(const TCallSearchParams &AParams)
{
    QStringList out{QStringLiteral("kind")};
    if (!AParams.SourceIds.isEmpty())
        out << QStringLiteral("source");
    if (!AParams.Phones.isEmpty())
        out << QStringLiteral("phone");
    // Codes chosen under the call types already say the type.
    if (!AParams.CallTypes.isEmpty() && AParams.PhoneCodeIds.isEmpty())
        out << QStringLiteral("call_type");
    out << QStringLiteral("value") << QStringLiteral("rated_value") << QStringLiteral("cost")
        << QStringLiteral("cost_value_sum_in") << QStringLiteral("currency") << QStringLiteral("client")
        << QStringLiteral("contract") << QStringLiteral("service_group") << QStringLiteral("service_id");
    if (AParams.UseUnknownCalls)
        out << QStringLiteral("reason");
    if (!AParams.HWA.isEmpty())
        out << QStringLiteral("hwa");
    if (!AParams.Flags.isEmpty())
        out << QStringLiteral("flags");
    if (AParams.ServiceClass == u"I")
        out << QStringLiteral("duration") << QStringLiteral("speed");
    out << QStringLiteral("calls_count");
    return out;
}

QString TCallSearch::ExtPart(const QString &AText, const QString &ADelimiter, int APart)
{
    const qsizetype p = ADelimiter.isEmpty() ? -1 : AText.indexOf(ADelimiter);
    if (APart == 1)
        return p < 0 ? AText : AText.left(p);
    if (APart == 2)
        return p < 0 ? QString() : AText.mid(p + ADelimiter.size());
    return QString();
}

QString TCallSearch::ExtDelimiter(TbuDBConnection *ADB)
{
    const QString d = ADB->Select(QStringLiteral("select coalesce((select g.value from global_params g"
                                                 " where g.param_code = 'ext_delimiter' order by g.global_param_id limit 1),"
                                                 " (select t.def_value from parameter_types t where t.param_code = 'ext_delimiter'))"),
                                  QVariantList{})
                          .toString();
    return d.isEmpty() ? QStringLiteral(":") : d;
}

QDateTime TCallSearch::RoundTime(const QDateTime &ADt, int AMinutes, int ADays)
{
    if (!ADt.isValid())
        return QDateTime();
    if (ADays > 0) {
        static const QDate origin(1899, 12, 30);
        const qint64 n = origin.daysTo(ADt.date());
        // Cut toward the earlier multiple also before the origin.
        const qint64 cut = n >= 0 ? n / ADays * ADays : -((-n + ADays - 1) / ADays * ADays);
        return QDateTime(origin.addDays(cut), QTime(0, 0));
    }
    const int step = std::max(AMinutes, 1);
    const int m = ADt.time().hour() * 60 + ADt.time().minute();
    return QDateTime(ADt.date(), QTime(0, 0).addSecs(qint64(m / step * step) * 60));
}

QStringList TCallSearch::SplitMasks(const QString &AText)
{
    QStringList out;
    QString t = AText;
    t.replace(u'\r', u'\n').replace(u';', u'\n').replace(u',', u'\n');
    for (const QString &s : t.split(u'\n')) {
        const QString m = s.trimmed();
        if (!m.isEmpty())
            out << m;
    }
    return out;
}

QString TCallSearch::LikePattern(const QString &AMask)
{
    QString out;
    for (const QChar c : AMask) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out += u'\\', out += c;
        else if (c == u'*')
            out += u'%';
        else if (c == u'?')
            out += u'_';
        else
            out += c;
    }
    return out;
}

TCallQuery TCallSearch::BuildQuery(const TCallSearchParams &AParams)
{
    // The records alone, with the ids of their source, zone, code and service: the names are read
    // afterwards for the ids loaded (Load), so that the period's rows are scanned without joins.
    Binder b;
    QStringList parts;
    const bool anyTable = AParams.UseBillingCalls || AParams.UseTransitCalls || AParams.UseUnknownCalls;
    // An internet record of protocol 'B' tells its speed (Kbit/s) instead of its volume: the
    // volume in bytes is the speed over the collection time. The others tell their volume, whose
    // speed is worked out; a record collected in no time has no speed.
    const bool inet = AParams.ServiceClass == u"I";
    const QString value = inet ? QStringLiteral("case when c.protocol = 'B' then round(c.value * 1000 * c.duration / 8, 6)"
                                                " else c.value end")
                               : QStringLiteral("c.value");
    const QString speed = inet ? QStringLiteral("case when c.duration > 0 then case when c.protocol = 'B' then c.value"
                                                " else round(c.value * 8 / 1000 / c.duration, 6) end end")
                               : QStringLiteral("null");
    if (AParams.UseBillingCalls || !anyTable)
        parts << QStringLiteral(
                     "select 'B' as kind, to_char(c.call_dt, 'YYYY-MM-DD HH24:MI:SS') as call_dt, c.call_id,"
                     " c.source_id, c.wire, c.phone, c.call_type, cast(%1 as text) as value,"
                     " cast(c.cost as text) as cost, c.currency, c.zone_id, c.phone_code_id, c.service_id as client,"
                     " c.service_id, cast(null as text) as reason, c.ext_in, c.ext_out, c.hwa, c.flags,"
                     " cast(c.rated_value as text) as rated_value,"
                     // The cost of the whole duration when the rating rounded it.
                     " cast(round(c.value * c.cost / nullif(c.rated_value, 0), 4) as text) as cost_value_sum_in,"
                     " c.file_id, cast(c.duration as text) as duration, cast(%2 as text) as speed"
                     " from billing_calls c where ")
                     .arg(value, speed)
                 + Conditions(AParams, b, true, true).join(QStringLiteral(" and "));
    if (AParams.UseTransitCalls)
        parts << QStringLiteral(
                     "select 'T', to_char(c.call_dt, 'YYYY-MM-DD HH24:MI:SS'), c.staged_id, c.source_id, c.wire,"
                     " c.phone, c.call_type, cast(c.value as text), null, null, cast(null as bigint), cast(null as bigint),"
                     " cast(null as bigint), cast(null as bigint), null, c.ext_in, c.ext_out, c.hwa, c.flags, null, null, c.file_id,"
                     " cast(c.duration as text), null from staged_calls c where ")
                 + Conditions(AParams, b, false, true).join(QStringLiteral(" and "))
                 // Staged records have no service yet: the client and service filters leave them out.
                 + ((AParams.ServiceIds.isEmpty() && AParams.ClientId <= 0) ? QString() : QStringLiteral(" and false"));
    if (AParams.UseUnknownCalls)
        parts << QStringLiteral(
                     "select 'U', to_char(c.call_dt, 'YYYY-MM-DD HH24:MI:SS'), c.unknown_id, c.source_id, c.wire,"
                     " c.phone, c.call_type, cast(c.value as text), null, null, cast(null as bigint), cast(null as bigint),"
                     " c.service_id, c.service_id, c.reason, c.ext_in, c.ext_out, c.hwa, c.flags, null, null, c.file_id,"
                     " cast(c.duration as text), null from unknown_calls c where ")
                 + Conditions(AParams, b, false, true).join(QStringLiteral(" and "));
    TCallQuery q;
    q.Sql = parts.join(QStringLiteral(" union all "));
    q.Binds = b.Binds;
    if (AParams.GroupResult) {
        // The searched values stay apart in the group key (never joined into one text).
        QStringList keys{QStringLiteral("kind"), QStringLiteral("client"), QStringLiteral("service_id"),
                         QStringLiteral("currency"), QStringLiteral("reason")};
        const QStringList g = GroupedColumns(AParams);
        const auto col = [&g, &keys](const char *AColumn, const char *AName, const char *AType) {
            if (!g.contains(QLatin1String(AColumn)))
                return QStringLiteral("cast(null as %1)").arg(QLatin1String(AType));
            keys << QLatin1String(AName);
            return QLatin1String(AName) + QString();
        };
        const QString src = col("source", "source_id", "bigint");
        const QString phone = col("phone", "phone", "text");
        const QString ct = col("call_type", "call_type", "text");
        const QString hwa = col("hwa", "hwa", "text");
        const QString flags = col("flags", "flags", "text");
        // The cost of the whole duration of a group: from its sums, as for one call.
        q.Sql = QStringLiteral("select kind, cast(null as text), cast(null as bigint), %1, cast(null as text), %2, %3,"
                               " cast(sum(cast(value as numeric)) as text), cast(sum(cast(cost as numeric)) as text),"
                               " currency, cast(null as bigint), cast(null as bigint), client, service_id, reason,"
                               " cast(null as text), cast(null as text), %4, %5,"
                               " cast(sum(cast(rated_value as numeric)) as text),"
                               " cast(round(sum(cast(value as numeric)) * sum(cast(cost as numeric))"
                               " / nullif(sum(cast(rated_value as numeric)), 0), 4) as text),"
                               " cast(null as bigint), cast(sum(cast(duration as numeric)) as text),"
                               // The speed of a group: its volume over its collection time.
                               " cast(round(sum(cast(value as numeric)) * 8 / 1000"
                               " / nullif(sum(cast(duration as numeric)), 0), 6) as text),"
                               " count(*) from (%6) q group by %7 order by %7")
                    .arg(src, phone, ct, hwa, flags, q.Sql, keys.join(QStringLiteral(", ")));
    }
    return q;
}

namespace {

// The columns of the query, in the order it selects them (the table's own order differs).
enum TQueryColumn {
    qKind, qCallDt, qCallId, qSource, qWire, qPhone, qCallType, qValue, qCost, qCurrency, qZone, qPhoneCode, qClient,
    qService, qReason, qExtIn, qExtOut, qHwa, qFlags, qRatedValue, qCostValueSum, qFile, qDuration, qSpeed, qCallsCount
};
const char *const kQueryNames[] = {"kind", "call_dt", "call_id", "source", "wire", "phone", "call_type", "value",
                                   "cost", "currency", "zone", "phone_code", "client", "service_id", "reason",
                                   "ext_in", "ext_out", "hwa", "flags", "rated_value", "cost_value_sum_in",
                                   "file_name", "duration", "speed", "calls_count"};

// Names of the ids loaded, by one query per kind.
QHash<qint64, QString> Names(TbuDBConnection *ADB, const QString &ASql, const QSet<qint64> &AIds)
{
    QHash<qint64, QString> out;
    if (AIds.isEmpty())
        return out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(ASql, TbuDBQueryOptions(), QVariantList{Array(AIds.values())});
    for (; !r->Eof(); r->Next())
        out.insert(r->GetAsInteger(0), r->GetAsString(1));
    return out;
}

QString Key(const QVariantList &ARow, const TCallColumns &C)
{
    return ARow[C.Kind].toString() + ARow[C.CallDt].toString() + u'#' + ARow[C.CallId].toString();
}

QVariant DtCell(const QDateTime &ADt)
{
    return ADt.isValid() ? QVariant(ADt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant();
}

} // namespace

qint64 TCallSearch::Load(TbuDBConnection *ADB, const TCallSearchParams &AParams, TStatTable &ATable, bool AAppend)
{
    const TCallQuery q = BuildQuery(AParams);
    std::unique_ptr<TbuDBRecords> r = ADB->Select(q.Sql, TbuDBQueryOptions(), q.Binds);
    const int queryColumns = AParams.GroupResult ? qCallsCount + 1 : qCallsCount;
    static const int kIdColumns[] = {qSource, qZone, qPhoneCode, qClient, qFile};
    std::vector<QVariantList> raw;
    QSet<qint64> ids[5];
    for (; !r->Eof(); r->Next()) {
        QVariantList row;
        row.reserve(queryColumns);
        for (int i = 0; i < queryColumns; ++i) {
            if (r->IsNull(i))
                row << QVariant();
            else if (i == qCallId || i == qService || i == qCallsCount || i == qSource || i == qZone || i == qPhoneCode
                     || i == qClient || i == qFile)
                row << QVariant(r->GetAsInteger(i));
            else
                row << QVariant(r->GetAsString(i));
        }
        for (int k = 0; k < 5; ++k)
            if (row[kIdColumns[k]].isValid())
                ids[k].insert(row[kIdColumns[k]].toLongLong());
        raw.push_back(std::move(row));
    }
    const QHash<qint64, QString> names[5] = {
        Names(ADB, QStringLiteral("select source_id, coalesce(source, name) from sources where source_id = any (cast(:1 as bigint[]))"), ids[0]),
        Names(ADB, QStringLiteral("select zone_id, zone_name from zones where zone_id = any (cast(:1 as bigint[]))"), ids[1]),
        Names(ADB, QStringLiteral("select phone_code_id, full_phone_code from phone_codes"
                                  " where phone_code_id = any (cast(:1 as bigint[]))"), ids[2]),
        Names(ADB, QStringLiteral("select s.service_id, cl.name from services s"
                                  " join service_groups g on g.service_group_id = s.service_group_id"
                                  " join client_contracts cc on cc.contract_id = g.contract_id"
                                  " join clients cl on cl.client_id = cc.client_id"
                                  " where s.service_id = any (cast(:1 as bigint[]))"), ids[3]),
        Names(ADB, QStringLiteral("select file_id, file_name from file_sources where file_id = any (cast(:1 as bigint[]))"), ids[4])};
    for (QVariantList &row : raw)
        for (int k = 0; k < 5; ++k) {
            QVariant &v = row[kIdColumns[k]];
            if (v.isValid()) {
                const auto it = names[k].constFind(v.toLongLong());
                v = it == names[k].constEnd() ? QVariant() : QVariant(*it);
            }
        }

    // What the services of the rows are: their contract, group, type and the client's code and groups.
    const char *const kServiceNames[] = {"client_code", "contract", "service_group", "service_type", "client_group",
                                         "base_client_group"};
    QHash<qint64, QStringList> services;
    if (!ids[3].isEmpty()) {
        std::unique_ptr<TbuDBRecords> sr = ADB->Select(
            QStringLiteral("select s.service_id, cl.code, bvx_fmt.contract_name(cc.contract_id), g.name, st.name,"
                           " (select cg.name from client_groups cg"
                           " where cg.client_group_id = get_client_group_by_priority(cl.client_id, 1)),"
                           " (select cg.name from client_groups cg where cg.client_group_id = cl.client_group_id)"
                           " from services s"
                           " join service_groups g on g.service_group_id = s.service_group_id"
                           " join client_contracts cc on cc.contract_id = g.contract_id"
                           " join clients cl on cl.client_id = cc.client_id"
                           " left join service_types st on st.service_type_id = s.service_type_id"
                           " where s.service_id = any (cast(:1 as bigint[]))"),
            TbuDBQueryOptions(), QVariantList{Array(ids[3].values())});
        for (; !sr->Eof(); sr->Next()) {
            QStringList v;
            for (int i = 1; i <= 6; ++i)
                v << (sr->IsNull(i) ? QString() : sr->GetAsString(i));
            services.insert(sr->GetAsInteger(0), v);
        }
    }

    // The table's rows by column name: the query's fields where they go, then the calculated ones.
    TStatTable fresh;
    fresh.Columns = Columns(AParams.GroupResult, AParams.ServiceClass);
    const TCallColumns c(fresh);
    int place[qCallsCount + 1];
    for (int i = 0; i <= qCallsCount; ++i)
        place[i] = fresh.ColumnIndex(QLatin1String(kQueryNames[i]));
    const int date = fresh.ColumnIndex(QStringLiteral("$call_date")), time = fresh.ColumnIndex(QStringLiteral("$call_time"));
    struct TCut
    {
        int Column, Minutes, Days;
    };
    const TCut cuts[] = {{fresh.ColumnIndex(QStringLiteral("$call_time10m")), 10, 0},
                         {fresh.ColumnIndex(QStringLiteral("$call_time30m")), 30, 0},
                         {fresh.ColumnIndex(QStringLiteral("$call_time1h")), 60, 0},
                         {fresh.ColumnIndex(QStringLiteral("$call_time1d")), 0, 1},
                         {fresh.ColumnIndex(QStringLiteral("$call_time7d")), 0, 7}};
    struct TSplit
    {
        int Column, Source, Part;
    };
    const TSplit splits[] = {{fresh.ColumnIndex(QStringLiteral("ext_in_a")), c.ExtIn, 1},
                             {fresh.ColumnIndex(QStringLiteral("ext_in_b")), c.ExtIn, 2},
                             {fresh.ColumnIndex(QStringLiteral("ext_out_a")), c.ExtOut, 1},
                             {fresh.ColumnIndex(QStringLiteral("ext_out_b")), c.ExtOut, 2}};
    int servicePlace[6];
    for (int i = 0; i < 6; ++i)
        servicePlace[i] = fresh.ColumnIndex(QLatin1String(kServiceNames[i]));
    bool anyLine = false;
    for (const QVariantList &row : raw)
        anyLine = anyLine || row[qExtIn].isValid() || row[qExtOut].isValid();
    // The delimiter is asked only when there is a line to split.
    const QString delimiter = anyLine ? ExtDelimiter(ADB) : QString();
    std::vector<QVariantList> rows;
    rows.reserve(raw.size());
    for (QVariantList &in : raw) {
        QVariantList row(fresh.Columns.size());
        for (int i = 0; i < queryColumns; ++i)
            if (place[i] >= 0) // calls have no collection time nor speed
                row[place[i]] = std::move(in[i]);
        const QDateTime dt = QDateTime::fromString(row[c.CallDt].toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (dt.isValid()) {
            row[date] = dt.date().toString(QStringLiteral("yyyy-MM-dd"));
            row[time] = dt.time().toString(QStringLiteral("HH:mm:ss"));
            for (const TCut &k : cuts)
                row[k.Column] = DtCell(RoundTime(dt, k.Minutes, k.Days));
        }
        for (const TSplit &k : splits)
            if (row[k.Source].isValid())
                row[k.Column] = ExtPart(row[k.Source].toString(), delimiter, k.Part);
        if (row[c.Service].isValid())
            if (const auto it = services.constFind(row[c.Service].toLongLong()); it != services.constEnd())
                for (int i = 0; i < 6; ++i)
                    if (!(*it)[i].isEmpty())
                        row[servicePlace[i]] = (*it)[i];
        rows.push_back(std::move(row));
    }
    raw.clear();

    // In time order, then by record; a grouped result comes in the order of its keys.
    if (!AParams.GroupResult) {
        // The keys taken out of the variants once, not at every comparison.
        struct TKey
        {
            QString Dt;
            qint64 Id;
            size_t Row;
        };
        std::vector<TKey> keys;
        keys.reserve(rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            keys.push_back({rows[i][c.CallDt].toString(), rows[i][c.CallId].toLongLong(), i});
        std::sort(keys.begin(), keys.end(), [](const TKey &A, const TKey &B) {
            const int cmp = QString::compare(A.Dt, B.Dt);
            return cmp != 0 ? cmp < 0 : A.Id < B.Id;
        });
        std::vector<QVariantList> sorted;
        sorted.reserve(rows.size());
        for (const TKey &k : keys)
            sorted.push_back(std::move(rows[k.Row]));
        rows = std::move(sorted);
    }

    QSet<QString> have;
    // Rows of a result of other columns (grouped, or an older layout) are not mixed in.
    const bool same = ATable.Columns.size() == fresh.Columns.size()
                      && std::equal(ATable.Columns.begin(), ATable.Columns.end(), fresh.Columns.begin(),
                                    [](const TStatColumn &A, const TStatColumn &B) { return A.Name == B.Name; });
    if (AAppend && !AParams.GroupResult && same) {
        fresh.Rows = std::move(ATable.Rows);
        for (const QVariantList &row : fresh.Rows)
            have.insert(Key(row, c));
    }
    qint64 added = 0;
    fresh.Rows.reserve(fresh.Rows.size() + rows.size());
    for (QVariantList &row : rows) {
        if (!have.isEmpty() && have.contains(Key(row, c)))
            continue;
        fresh.Rows.push_back(std::move(row));
        ++added;
    }
    ATable = std::move(fresh);
    return added;
}

TCallSearch::TClientPick TCallSearch::FindClient(TbuDBConnection *ADB, const QString &AText)
{
    TClientPick p;
    const QString t = AText.trimmed();
    if (t.isEmpty())
        return p;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select client_id, name from clients where code = :1 or name ilike :2 escape '\\'"
                       " order by (code = :1) desc nulls last, name limit 1"),
        TbuDBQueryOptions(), QVariantList{t, u'%' + LikePattern(t) + u'%'});
    if (!r->Eof()) {
        p.ClientId = r->GetAsInteger(0);
        p.Name = r->GetAsString(1);
    }
    return p;
}

qint64 TCallSearch::MarkForRebill(TbuDBConnection *ADB, const QList<QPair<QDateTime, qint64>> &ACalls)
{
    if (ACalls.isEmpty())
        return 0;
    QList<qint64> ids;
    QStringList dts;
    for (const auto &c : ACalls) {
        ids << c.second;
        dts << DtText(c.first);
    }
    try {
        const qint64 before = ADB->Select(
            QStringLiteral("select count(*) from jt_rebill_calls j join unnest(cast(:1 as bigint[]), cast(:2 as timestamp[]))"
                           " as x(id, dt) on j.call_id = x.id and j.call_dt = x.dt"),
            QVariantList{Array(ids), TextArray(dts)}).toLongLong();
        ADB->Execute(QStringLiteral("call bvx_billing.queue_calls('REBILL', cast(:1 as bigint[]))"),
                     QVariantList{Array(ids)}, TbuDBQueryOptions());
        const qint64 after = ADB->Select(
            QStringLiteral("select count(*) from jt_rebill_calls j join unnest(cast(:1 as bigint[]), cast(:2 as timestamp[]))"
                           " as x(id, dt) on j.call_id = x.id and j.call_dt = x.dt"),
            QVariantList{Array(ids), TextArray(dts)}).toLongLong();
        ADB->Commit();
        return after - before;
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

qint64 TCallSearch::MarkUnknowns(TbuDBConnection *ADB, const QString &AServiceClass, const QList<qint64> &AUnknownIds)
{
    if (AUnknownIds.isEmpty())
        return 0;
    try {
        const QString count = QStringLiteral(
            "select count(*) from unknown_calls where is_marked = 1 and unknown_id = any (cast(:1 as bigint[]))");
        const qint64 before = ADB->Select(count, QVariantList{Array(AUnknownIds)}).toLongLong();
        ADB->Execute(QStringLiteral("call bvx_billing.mark_unknown(:1, cast(:2 as bigint[]))"),
                     QVariantList{AServiceClass, Array(AUnknownIds)}, TbuDBQueryOptions());
        const qint64 after = ADB->Select(count, QVariantList{Array(AUnknownIds)}).toLongLong();
        ADB->Commit();
        return after - before;
    } catch (...) {
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

QList<TCallSearch::TChoice> TCallSearch::Sources(TbuDBConnection *ADB, const QString &AServiceClass)
{
    QList<TChoice> out;
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select source_id, name from sources where service_class = :1 order by name, source_id"),
                    TbuDBQueryOptions(), QVariantList{AServiceClass});
    for (; !r->Eof(); r->Next())
        out << TChoice{QString::number(r->GetAsInteger(0)), r->GetAsString(1)};
    return out;
}

QList<TCallSearch::TChoice> TCallSearch::CallTypes(TbuDBConnection *ADB, const QString &AServiceClass)
{
    QList<TChoice> out;
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select call_type, name from call_types where service_class = :1 order by name"),
                    TbuDBQueryOptions(), QVariantList{AServiceClass});
    for (; !r->Eof(); r->Next())
        out << TChoice{r->GetAsString(0).trimmed(), r->GetAsString(1)};
    return out;
}

QString TCallSearch::PhoneCodeName(TbuDBConnection *ADB, qint64 APhoneCodeId)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select phone_code_name from phone_codes where phone_code_id = :1"), TbuDBQueryOptions(),
        QVariantList{APhoneCodeId});
    return r->Eof() ? QString() : r->GetAsString(0);
}
