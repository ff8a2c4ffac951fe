// The call search (see the header).
#include "statistics/data/call_search.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Builds a PostgreSQL array literal such as {3,15,42} to be bound as one parameter and cast to
// bigint[]. An empty list gives {}, which "= any" matches with nothing, so the callers that mean
// "no filter" test for emptiness first. Digits and minus signs need no quoting here, unlike the
// items of TextArray.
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
        // Backslashes are doubled before the quotes are escaped. In the other order the backslash
        // put before a quote would itself be doubled and the quote would end the item early. The
        // item a"b becomes "a\"b". The loop variable is a copy, so the caller's list stays as it
        // was.
        s.replace(u'\\', QStringLiteral("\\\\"));
        s.replace(u'"', QStringLiteral("\\\""));
        parts << QLatin1Char('"') + s + QLatin1Char('"');
    }
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Whole seconds, in the text form the SQL casts back to a timestamp; milliseconds are dropped. An
// invalid moment gives an empty text, so Conditions tests isValid before calling.
QString DtText(const QDateTime &ADt) { return ADt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Collects the bound values of one statement and hands out their placeholders. One Binder must
// serve every part of a union, since a placeholder's number is its value's place in the shared
// list.
class Binder
{
public:
    QString Add(const QVariant &AValue)
    {
        // The value is appended before the size is read, so numbering starts at 1: the first call
        // returns ":1". The returned text may be repeated in the SQL while its value is bound
        // once, as the time of day window does.
        Binds << AValue;
        return QLatin1Char(':') + QString::number(Binds.size());
    }
    QVariantList Binds;
};

// The conditions common to the three tables; AHasCodes: the table has phone codes and zones;
// AHasLines: it has the lines, hardware address and flags of the source.
QStringList Conditions(const TCallSearchParams &P, Binder &B, bool AHasCodes, bool AHasLines)
{
    // The conditions are joined with "and" by BuildQuery straight after "where". The service class
    // below is added without a test, so the list has at least one item and the statement stays
    // well formed when no other filter is set.
    QStringList w;
    w << QStringLiteral("c.service_class = %1").arg(B.Add(P.ServiceClass));
    if (P.PeriodFrom.isValid())
        w << QStringLiteral("c.call_dt >= cast(%1 as timestamp)").arg(B.Add(DtText(P.PeriodFrom)));
    // The end of the period is exclusive and its start inclusive. Two adjoining periods, say up to
    // 1 March and from 1 March, therefore don't both return a call made exactly at midnight
    // between them.
    if (P.PeriodTo.isValid())
        w << QStringLiteral("c.call_dt < cast(%1 as timestamp)").arg(B.Add(DtText(P.PeriodTo)));
    // The time of day is a filter of its own, applied within the period on whatever dates it
    // covers. With just an end given the window starts at 00:00:00; with just a start it runs to
    // the end of the day.
    if (P.TimeOfDayFrom.isValid() || P.TimeOfDayTo.isValid()) {
        const QTime from = P.TimeOfDayFrom.isValid() ? P.TimeOfDayFrom : QTime(0, 0);
        const QString f = B.Add(from.toString(QStringLiteral("HH:mm:ss")));
        if (!P.TimeOfDayTo.isValid()) {
            w << QStringLiteral("cast(c.call_dt as time) >= cast(%1 as time)").arg(f);
        } else {
            // Both ends are inclusive, unlike those of the period. For 22:00 to 06:00 the first
            // branch of the case fails, as 22:00 is later than 06:00, and "or" is used: 23:15
            // passes by the first test, 05:00 by the second, and 12:00 by neither. With "and" such
            // a window would match nothing.
            const QString t = B.Add(P.TimeOfDayTo.toString(QStringLiteral("HH:mm:ss")));
            // A window that starts after it ends runs over midnight.
            w << QStringLiteral(
                     "(case when cast(%1 as time) <= cast(%2 as time)"
                     " then cast(c.call_dt as time) >= cast(%1 as time) and cast(c.call_dt as time) <= cast(%2 as time)"
                     " else cast(c.call_dt as time) >= cast(%1 as time) or cast(c.call_dt as time) <= cast(%2 as time) end)")
                     .arg(f, t);
        }
    }
    // Zero or a negative length means no limit, here and for the upper bound. The comparison is
    // made on the stored c.value, not on the value BuildQuery works out from a speed.
    if (P.CallLengthFrom > 0)
        w << QStringLiteral("c.value >= %1").arg(B.Add(P.CallLengthFrom));
    if (P.CallLengthTo > 0)
        w << QStringLiteral("c.value <= %1").arg(B.Add(P.CallLengthTo));
    if (!P.SourceIds.isEmpty())
        w << QStringLiteral("c.source_id = any (cast(%1 as bigint[]))").arg(B.Add(Array(P.SourceIds)));
    if (!P.CallTypes.isEmpty())
        w << QStringLiteral("c.call_type = any (cast(%1 as text[]))").arg(B.Add(TextArray(P.CallTypes)));
    // Several masks are alternatives: one match is enough. The patterns travel as one bound array,
    // so the SQL text has the same shape for one mask and for a hundred.
    if (!P.Phones.isEmpty()) {
        QStringList pats;
        for (const QString &m : P.Phones)
            pats << TCallSearch::LikePattern(m);
        const QString cond = QStringLiteral("c.phone like any (cast(%1 as text[]))").arg(B.Add(TextArray(pats)));
        // For a null phone the like test yields null, and "not null" is null too, which a where
        // clause treats as a miss. The explicit null test keeps calls without a number in a search
        // that excludes numbers. The parentheses keep its "or" from mixing with the surrounding
        // "and".
        w << (P.NotPhones ? QStringLiteral("(c.phone is null or not (%1))").arg(cond) : cond);
    }
    if (!P.Wires.isEmpty()) {
        QStringList pats;
        for (const QString &m : P.Wires)
            pats << TCallSearch::LikePattern(m);
        w << QStringLiteral("c.wire like any (cast(%1 as text[]))").arg(B.Add(TextArray(pats)));
    }
    // One condition for a list of masks on one column, or none for an empty list. The column name
    // goes into the SQL text itself, so it must be a literal from this code; the masks are bound.
    // Different columns are joined by "and", masks of one column are alternatives.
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
    // The client isn't stored on the record; it is reached from the service through its group and
    // contract. Records without a service drop out, because a null service_id is not in the
    // subquery's result.
    if (P.ClientId > 0)
        w << QStringLiteral("c.service_id in (select s.service_id from services s"
                            " join service_groups g on g.service_group_id = s.service_group_id"
                            " join client_contracts cc on cc.contract_id = g.contract_id"
                            " where cc.client_id = %1)")
                 .arg(B.Add(P.ClientId));
    return w;
}

} // namespace

// The order of this list is the layout of the table: Load sizes its rows by it and Appends
// compares it name by name. Names starting with "$" don't come from the query; Load fills them
// from call_dt. For the columns of cut times the last argument is the step in minutes, so 10080 is
// seven days.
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
    // Duration and speed are kept for service class "I" alone. In other tables a lookup of these
    // names finds no column, which is why Load checks a position before writing to it.
    if (!inet)
        cols.erase(std::remove_if(cols.begin(), cols.end(),
                                  [](const TStatColumn &C) { return C.Name == u"duration" || C.Name == u"speed"; }),
                   cols.end());
    // The count goes last, so the positions of the other columns are the same in a grouped and an
    // ungrouped table of one service class.
    if (AGrouped)
        cols << col("calls_count", inet ? "Кол-во записей" : "Кол-во звонков", num);
    return cols;
}

// The columns that Load may leave empty because the search didn't ask for them; it notes those in
// Unfilled. A column filled on demand has to be listed here, or a later search that does ask for
// it won't refresh the rows already loaded. $call_date and $call_time are absent because they are
// filled regardless.
const QStringList &TCallSearch::CalculatedColumns()
{
    static const QStringList names{
        QStringLiteral("$call_time10m"), QStringLiteral("$call_time30m"), QStringLiteral("$call_time1h"),
        QStringLiteral("$call_time1d"), QStringLiteral("$call_time7d"), QStringLiteral("cost_value_sum_in"),
        QStringLiteral("duration"), QStringLiteral("speed"), QStringLiteral("client_code"), QStringLiteral("contract"),
        QStringLiteral("service_group"), QStringLiteral("service_type"), QStringLiteral("client_group"),
        QStringLiteral("base_client_group"), QStringLiteral("ext_in_a"), QStringLiteral("ext_in_b"),
        QStringLiteral("ext_out_a"), QStringLiteral("ext_out_b"), QStringLiteral("file_name")};
    return names;
}

QStringList TCallSearch::ShownAtFirst(bool AGrouped, const QString &AServiceClass)
{
    QStringList out;
    for (const TStatColumn &c : Columns(AGrouped, AServiceClass))
        if (!c.Hidden)
            out << c.Name;
    return out;
}

// Looks the names up once, so that loops over rows index cells by number. The positions hold for
// tables of the same layout only. A column the layout lacks gets a negative position, for example
// Speed outside class "I" or CallsCount in an ungrouped table, and must be tested before use.
TCallColumns::TCallColumns(const TStatTable &ATable)
    : Kind(ATable.ColumnIndex(QStringLiteral("kind"))), CallDt(ATable.ColumnIndex(QStringLiteral("call_dt"))),
      CallId(ATable.ColumnIndex(QStringLiteral("call_id"))), Source(ATable.ColumnIndex(QStringLiteral("source"))),
      Wire(ATable.ColumnIndex(QStringLiteral("wire"))), Phone(ATable.ColumnIndex(QStringLiteral("phone"))),
      CallType(ATable.ColumnIndex(QStringLiteral("call_type"))), Value(ATable.ColumnIndex(QStringLiteral("value"))),
      RatedValue(ATable.ColumnIndex(QStringLiteral("rated_value"))), Cost(ATable.ColumnIndex(QStringLiteral("cost"))),
      Currency(ATable.ColumnIndex(QStringLiteral("currency"))), Zone(ATable.ColumnIndex(QStringLiteral("zone"))),
      Client(ATable.ColumnIndex(QStringLiteral("client"))), Service(ATable.ColumnIndex(QStringLiteral("service_id"))),
      Reason(ATable.ColumnIndex(QStringLiteral("reason"))), ExtIn(ATable.ColumnIndex(QStringLiteral("ext_in"))),
      ExtOut(ATable.ColumnIndex(QStringLiteral("ext_out"))), Hwa(ATable.ColumnIndex(QStringLiteral("hwa"))),
      Flags(ATable.ColumnIndex(QStringLiteral("flags"))), Duration(ATable.ColumnIndex(QStringLiteral("duration"))),
      Speed(ATable.ColumnIndex(QStringLiteral("speed"))), CallsCount(ATable.ColumnIndex(QStringLiteral("calls_count")))
{
}

// Chooses the columns of a grouped result from the filters that are set: filtering by phone makes
// the phone a column, and BuildQuery then groups by it as well. With call types and phone codes
// both chosen, call_type is left out, and the calls of those types fall into one group.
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

// Splits at the first delimiter only: with ":" the text 12:34:56 gives 12 as part 1 and 34:56 as
// part 2. Without a delimiter in the text, or with an empty one, part 1 is the whole text and part
// 2 is null. Other part numbers give null.
QString TCallSearch::ExtPart(const QString &AText, const QString &ADelimiter, int APart)
{
    const qsizetype p = ADelimiter.isEmpty() ? -1 : AText.indexOf(ADelimiter);
    if (APart == 1)
        return p < 0 ? AText : AText.left(p);
    if (APart == 2)
        return p < 0 ? QString() : AText.mid(p + ADelimiter.size());
    return QString();
}

// The global value comes first, the one with the lowest id if there are several, then the default
// of the parameter type. When neither yields a text the colon is used, so Load gets a delimiter it
// can search for.
QString TCallSearch::ExtDelimiter(TbuDBConnection *ADB)
{
    const QString d = ADB->Select(QStringLiteral("select coalesce((select g.value from global_params g"
                                                 " where g.param_code = 'ext_delimiter' order by g.global_param_id limit 1),"
                                                 " (select t.def_value from parameter_types t where t.param_code = 'ext_delimiter'))"),
                                  QVariantList{})
                          .toString();
    return d.isEmpty() ? QStringLiteral(":") : d;
}

// Moves a moment back to the start of its interval. A positive ADays takes precedence and AMinutes
// is then ignored. An invalid moment stays invalid, which DtCell turns into an empty cell.
QDateTime TCallSearch::RoundTime(const QDateTime &ADt, int AMinutes, int ADays)
{
    if (!ADt.isValid())
        return QDateTime();
    if (ADays > 0) {
        // Multiples of days are counted from this date, a Saturday, so seven-day intervals start
        // on Saturdays. 10 January 2024 is day 45301; cut to a multiple of 7 that is 45297, which
        // is 6 January. Another origin would shift the borders of the weeks.
        static const QDate origin(1899, 12, 30);
        // Integer division cuts toward zero, which for negative counts would give a later date.
        // One day before the origin with ADays 7 makes n = -1, and -((1 + 6) / 7 * 7) = -7, the
        // start of the week that holds that day.
        const qint64 n = origin.daysTo(ADt.date());
        // Cut toward the earlier multiple also before the origin.
        const qint64 cut = n >= 0 ? n / ADays * ADays : -((-n + ADays - 1) / ADays * ADays);
        return QDateTime(origin.addDays(cut), QTime(0, 0));
    }
    // A step of at least one minute keeps the division below from dividing by zero.
    const int step = std::max(AMinutes, 1);
    // Minutes are counted from midnight, so the intervals start anew each day. 14:37 is minute
    // 877; with a step of 10 it is cut to 870, that is 14:30, and with a step of 60 to 840, that
    // is 14:00. Seconds fall away.
    const int m = ADt.time().hour() * 60 + ADt.time().minute();
    return QDateTime(ADt.date(), QTime(0, 0).addSecs(qint64(m / step * step) * 60));
}

// Turns typed text into a list of masks. Line ends, semicolons and commas all separate, so none of
// them can be part of a mask. Order and duplicates are kept.
QStringList TCallSearch::SplitMasks(const QString &AText)
{
    QStringList out;
    QString t = AText;
    t.replace(u'\r', u'\n').replace(u';', u'\n').replace(u',', u'\n');
    for (const QString &s : t.split(u'\n')) {
        const QString m = s.trimmed();
        // Neighbouring separators leave empty items, as the pair of a carriage return and a line
        // feed does. They are dropped, because an empty pattern would otherwise join the list and
        // match empty values.
        if (!m.isEmpty())
            out << m;
    }
    return out;
}

// Translates a mask to a LIKE pattern: * stands for any run of characters and ? for one.
// Characters special to LIKE are escaped to mean themselves, so 50_1* becomes 50\_1%. A mask
// without wildcards must match the whole value. The escaping for an array literal is a separate
// layer, added by TextArray and undone when the server reads the array.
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

// Makes one select per chosen table and joins them. The branches must give the same number of
// fields, with matching types, in the order of TQueryColumn, since Load reads them by position. A
// field added here needs a place in each branch, in the grouped select, in the enumeration and in
// kQueryNames.
TCallQuery TCallSearch::BuildQuery(const TCallSearchParams &AParams)
{
    // The records alone, with the ids of their source, zone, code and service: the names are read
    // afterwards for the ids loaded (Load), so that the period's rows are scanned without joins.
    Binder b;
    QStringList parts;
    // With no table chosen the billed calls are searched, so there is at least one select to run.
    const bool anyTable = AParams.UseBillingCalls || AParams.UseTransitCalls || AParams.UseUnknownCalls;
    // An internet record of protocol 'B' tells its speed (Kbit/s) instead of its volume: the
    // volume in bytes is the speed over the collection time. The others tell their volume, whose
    // speed is worked out; a record collected in no time has no speed.
    const bool inet = AParams.ServiceClass == u"I";
    // Speed in Kbit/s times 1000 gives bits per second, times the seconds of collection and
    // divided by 8 gives bytes: 800 Kbit/s over 10 s is 1,000,000 bytes.
    const QString value = inet ? QStringLiteral("case when c.protocol = 'B' then round(c.value * 1000 * c.duration / 8, 6)"
                                                " else c.value end")
                               : QStringLiteral("c.value");
    // The reverse of the conversion above: 1,000,000 bytes over 10 s is 1,000,000 * 8 / 1000 / 10
    // = 800 Kbit/s. A zero or null duration fails the outer case, which yields null and avoids a
    // division by zero.
    const QString speed = inet ? QStringLiteral("case when c.duration > 0 then case when c.protocol = 'B' then c.value"
                                                " else round(c.value * 8 / 1000 / c.duration, 6) end end")
                               : QStringLiteral("null");
    // The worked-out values a page does not show are not worked out.
    const bool inner = AParams.GroupResult;
    // The cost is scaled from the rated amount to the actual one: a value of 90 rated as 120 at a
    // cost of 4 gives 90 * 4 / 120 = 3. A rated value of zero becomes null, and so does the
    // result, instead of an error.
    const QString wholeCost = AParams.Wants(QStringLiteral("cost_value_sum_in"))
                                  ? QStringLiteral("cast(round(c.value * c.cost / nullif(c.rated_value, 0), 4) as text)")
                                  : QStringLiteral("cast(null as text)");
    const QString file = AParams.Wants(QStringLiteral("file_name")) ? QStringLiteral("c.file_id")
                                                                    : QStringLiteral("cast(null as bigint)");
    // A grouped speed is worked out in the outer select from the sum of durations. The inner
    // select must therefore supply the duration when the speed alone is asked for, though the
    // duration itself isn't shown.
    const QString duration = AParams.Wants(QStringLiteral("duration"))
                                     || (inner && AParams.Wants(QStringLiteral("speed")))
                                 ? QStringLiteral("cast(c.duration as text)")
                                 : QStringLiteral("cast(null as text)");
    // In a grouped search the speeds of single records aren't used: the speed of a group is its
    // total volume over its total time, which differs from an average of speeds.
    const QString speedOut = AParams.Wants(QStringLiteral("speed")) && !inner ? QStringLiteral("cast(%1 as text)").arg(speed)
                                                                              : QStringLiteral("cast(null as text)");
    // The service id is selected twice, as client and as service_id. The first copy is what Load
    // later replaces with the client's name, while the second stays a number. Amounts are cast to
    // text so that they arrive digit for digit, without passing through a floating point number.
    if (AParams.UseBillingCalls || !anyTable)
        parts << QStringLiteral(
                     "select 'B' as kind, to_char(c.call_dt, 'YYYY-MM-DD HH24:MI:SS') as call_dt, c.call_id,"
                     " c.source_id, c.wire, c.phone, c.call_type, cast(%1 as text) as value,"
                     " cast(c.cost as text) as cost, c.currency, c.zone_id, c.phone_code_id, c.service_id as client,"
                     " c.service_id, cast(null as text) as reason, c.ext_in, c.ext_out, c.hwa, c.flags,"
                     " cast(c.rated_value as text) as rated_value,"
                     // The cost of the whole duration when the rating rounded it.
                     " %2 as cost_value_sum_in,"
                     " %3 as file_id, %4 as duration, %5 as speed"
                     " from billing_calls c where ")
                     .arg(value, wholeCost, file, duration, speedOut)
                 + Conditions(AParams, b, true, true).join(QStringLiteral(" and "));
    // Staged calls have no cost, currency, zone, code, service or reason. Nulls hold those places
    // so that the later fields keep their positions, and the casts to bigint give them the type
    // the union needs there.
    if (AParams.UseTransitCalls)
        parts << QStringLiteral(
                     "select 'T', to_char(c.call_dt, 'YYYY-MM-DD HH24:MI:SS'), c.staged_id, c.source_id, c.wire,"
                     " c.phone, c.call_type, cast(c.value as text), null, null, cast(null as bigint), cast(null as bigint),"
                     " cast(null as bigint), cast(null as bigint), null, c.ext_in, c.ext_out, c.hwa, c.flags, null, null, %1,"
                     " %2, null from staged_calls c where ")
                     .arg(file, duration)
                 + Conditions(AParams, b, false, true).join(QStringLiteral(" and "))
                 // Staged records have no service yet: the client and service filters leave them out.
                 + ((AParams.ServiceIds.isEmpty() && AParams.ClientId <= 0) ? QString() : QStringLiteral(" and false"));
    // Unlike staged calls these carry a service, so the client and service filters in Conditions
    // work on them as they stand. This is the one branch that supplies a reason.
    if (AParams.UseUnknownCalls)
        parts << QStringLiteral(
                     "select 'U', to_char(c.call_dt, 'YYYY-MM-DD HH24:MI:SS'), c.unknown_id, c.source_id, c.wire,"
                     " c.phone, c.call_type, cast(c.value as text), null, null, cast(null as bigint), cast(null as bigint),"
                     " c.service_id, c.service_id, c.reason, c.ext_in, c.ext_out, c.hwa, c.flags, null, null, %1,"
                     " %2, null from unknown_calls c where ")
                     .arg(file, duration)
                 + Conditions(AParams, b, false, true).join(QStringLiteral(" and "));
    TCallQuery q;
    // "union all" keeps every record and spares the server a comparison of rows; the kind letter
    // already tells the branches apart.
    q.Sql = parts.join(QStringLiteral(" union all "));
    q.Binds = b.Binds;
    // Grouping wraps the records in an outer select that keeps the same positions and adds the
    // count at the end. Fields with no single value for a group, such as the moment, the id, the
    // zone and the lines, come back null. Since client holds the service id at this stage, two
    // services of one client form two groups.
    if (AParams.GroupResult) {
        // The searched values stay apart in the group key (never joined into one text).
        QStringList keys{QStringLiteral("kind"), QStringLiteral("client"), QStringLiteral("service_id"),
                         QStringLiteral("currency"), QStringLiteral("reason")};
        const QStringList g = GroupedColumns(AParams);
        // Returns the field to select and, when the column belongs to the result, also adds it to
        // the group keys. Otherwise a typed null keeps its place. Because of this side effect the
        // calls must all be made before the keys are joined into the statement.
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
                               " cast(sum(cast(rated_value as numeric)) as text), %6,"
                               " cast(null as bigint), %7, %8,"
                               " count(*) from (%9) q group by %10 order by %10")
                    .arg(src, phone, ct, hwa, flags,
                         AParams.Wants(QStringLiteral("cost_value_sum_in"))
                             ? QStringLiteral("cast(round(sum(cast(value as numeric)) * sum(cast(cost as numeric))"
                                              " / nullif(sum(cast(rated_value as numeric)), 0), 4) as text)")
                             : QStringLiteral("cast(null as text)"),
                         AParams.Wants(QStringLiteral("duration")) ? QStringLiteral("cast(sum(cast(duration as numeric)) as text)")
                                                                   : QStringLiteral("cast(null as text)"),
                         // The speed of a group: its volume over its collection time.
                         AParams.Wants(QStringLiteral("speed"))
                             ? QStringLiteral("cast(round(sum(cast(value as numeric)) * 8 / 1000"
                                              " / nullif(sum(cast(duration as numeric)), 0), 6) as text)")
                             : QStringLiteral("cast(null as text)"),
                         q.Sql, keys.join(QStringLiteral(", ")));
    }
    return q;
}

namespace {

// The columns of the query, in the order it selects them (the table's own order differs).
enum TQueryColumn {
    // The values are field numbers counted from 0. qCallsCount is the last field of a grouped
    // query, and as a number, 24, it is also how many fields an ungrouped one has; Load relies on
    // both. A new field must therefore go before it.
    qKind, qCallDt, qCallId, qSource, qWire, qPhone, qCallType, qValue, qCost, qCurrency, qZone, qPhoneCode, qClient,
    qService, qReason, qExtIn, qExtOut, qHwa, qFlags, qRatedValue, qCostValueSum, qFile, qDuration, qSpeed, qCallsCount
};
// Parallel to TQueryColumn: entry i names the table column that receives field i, so both must
// change together. The file's id, for example, goes to file_name and is replaced there by the
// name.
const char *const kQueryNames[] = {"kind", "call_dt", "call_id", "source", "wire", "phone", "call_type", "value",
                                   "cost", "currency", "zone", "phone_code", "client", "service_id", "reason",
                                   "ext_in", "ext_out", "hwa", "flags", "rated_value", "cost_value_sum_in",
                                   "file_name", "duration", "speed", "calls_count"};

// Names of the ids loaded, by one query per kind.
QHash<qint64, QString> Names(TbuDBConnection *ADB, const QString &ASql, const QSet<qint64> &AIds)
{
    QHash<qint64, QString> out;
    // Without ids there is nothing to ask, and a trip to the server is saved.
    if (AIds.isEmpty())
        return out;
    // The query passed in must take the ids as its one parameter and return the id first and the
    // name second. Ids it finds no row for are simply absent from the result, and the caller
    // decides what that means.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(ASql, TbuDBQueryOptions(), QVariantList{Array(AIds.values())});
    for (; !r->Eof(); r->Next())
        out.insert(r->GetAsInteger(0), r->GetAsString(1));
    return out;
}

// Identifies a record when results are merged. The kind is part of the key because the ids come
// from three tables and may coincide: a billed call and a staged one can both have number 77. The
// key of the first might read B2024-01-10 14:37:05#77. Both tables compared must have the layout C
// was made for.
QString Key(const QVariantList &ARow, const TCallColumns &C)
{
    return ARow[C.Kind].toString() + ARow[C.CallDt].toString() + u'#' + ARow[C.CallId].toString();
}

// A moment as the server writes it ("YYYY-MM-DD HH24:MI:SS") to the number of its digits; -1 for
// none or another text, before every moment.
qint64 DtKey(const QVariant &AValue)
{
    // The type is checked first because the cast below reads the variant's memory as a string. An
    // empty cell ends here as well.
    if (AValue.typeId() != QMetaType::QString)
        return -1;
    const QString &t = *static_cast<const QString *>(AValue.constData());
    if (t.size() != 19)
        return -1;
    qint64 k = 0;
    // Positions 4, 7, 10, 13 and 16 hold the separators and are skipped without being compared.
    // 2024-01-10 14:37:05 becomes 20240110143705; fourteen digits fit easily into 64 bits.
    for (int i = 0; i < 19; ++i) {
        const char16_t ch = t[i].unicode();
        if (i == 4 || i == 7 || i == 10 || i == 13 || i == 16)
            continue;
        if (ch < u'0' || ch > u'9')
            return -1;
        k = k * 10 + (ch - u'0');
    }
    return k;
}

// Writes a cut moment in the same text form as call_dt, so that these cells order and compare as
// the server's own do.
QVariant DtCell(const QDateTime &ADt)
{
    return ADt.isValid() ? QVariant(ADt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant();
}

} // namespace

// Tells whether new rows can be added to those the table holds. Names and their order must agree,
// as cells are found by position; captions and visibility don't matter. A table of class "I"
// therefore doesn't mix with one of another class, which lacks two columns.
bool TCallSearch::Appends(const TStatTable &ATable, const TCallSearchParams &AParams)
{
    // Rows of a result of other columns (grouped, or an older layout) are not mixed in.
    if (AParams.GroupResult)
        return false;
    const QList<TStatColumn> cols = Columns(false, AParams.ServiceClass);
    return ATable.Columns.size() == cols.size()
           && std::equal(ATable.Columns.begin(), ATable.Columns.end(), cols.begin(),
                         [](const TStatColumn &A, const TStatColumn &B) { return A.Name == B.Name; });
}

void TCallSearch::Refill(TbuDBConnection *ADB, const QList<TCallSearchParams> &ASearches, const QStringList &AColumns,
                         TStatTable &ATable)
{
    // The searches run on a copy, and the caller's table is replaced after the last one. If the
    // second of three searches throws, the table shown still has its rows from before, not half of
    // them refreshed.
    TStatTable next = ATable;
    for (TCallSearchParams p : ASearches) {
        // The search is taken by value in the loop, so the new columns don't change the caller's
        // list. Load then appends with rereading on: rows already present are replaced by fresh
        // ones, and records that have appeared since are added.
        p.Columns = AColumns;
        Load(ADB, p, next, true, true);
    }
    ATable = std::move(next);
}

// Reads the records first, collects the ids in them, asks for their names, works out the remaining
// cells, sorts, and then merges. ATable isn't changed before the last query has succeeded, so a
// database error leaves it whole. The result counts the rows added; rows that were already there
// don't count, even when replaced.
qint64 TCallSearch::Load(TbuDBConnection *ADB, const TCallSearchParams &AParams, TStatTable &ATable, bool AAppend,
                         bool AReread)
{
    // The table's layout: the query's fields go where their names are, the worked-out ones after.
    TStatTable fresh;
    fresh.Columns = Columns(AParams.GroupResult, AParams.ServiceClass);
    // Records which columns are empty because nobody asked for them, as opposed to having no
    // value. The next appending search reads this list to decide whether rows already present need
    // replacing.
    for (const QString &n : CalculatedColumns())
        if (!AParams.Wants(n) && fresh.ColumnIndex(n) >= 0)
            fresh.Unfilled << n;
    const TCallColumns c(fresh);
    const int width = int(fresh.Columns.size());
    const int queryColumns = AParams.GroupResult ? qCallsCount + 1 : qCallsCount;
    int place[qCallsCount + 1];
    // Maps each field to its column. The loop includes calls_count, whose position is negative in
    // an ungrouped table, as those of duration and speed are outside class "I".
    for (int i = 0; i <= qCallsCount; ++i)
        place[i] = fresh.ColumnIndex(QLatin1String(kQueryNames[i]));
    // The ids that are named afterwards, where the rows hold them.
    static const int kIdColumns[] = {qSource, qZone, qPhoneCode, qClient, qFile};
    // The five id columns keep one order throughout: source, zone, phone code, client, file. The
    // arrays ids, names and idPlace share this index, so ids[3] holds service ids, taken from the
    // client column.
    int idPlace[5];
    for (int k = 0; k < 5; ++k)
        idPlace[k] = place[kIdColumns[k]];

    // The records are read straight into the rows of the table.
    const TCallQuery q = BuildQuery(AParams);
    std::unique_ptr<TbuDBRecords> r = ADB->Select(q.Sql, TbuDBQueryOptions(), q.Binds);
    std::vector<QVariantList> rows;
    QSet<qint64> ids[5];
    // The few texts that repeat on every row (the kind, the call type, the currency) are made once.
    std::vector<std::pair<std::string, QString>> repeated;
    // Returns the string made earlier for the same text, so that thousands of rows share one
    // buffer instead of holding a copy each. A plain scan is enough for so few entries.
    const auto shared = [&repeated](std::string_view AText) {
        for (const auto &[text, value] : repeated)
            if (text == AText)
                return value;
        const QString value = QString::fromUtf8(AText.data(), qsizetype(AText.size()));
        // The limit keeps the scan short if a field turns out to have many different texts. Beyond
        // 32 entries a new string is made for the row, which costs memory but gives the same cell.
        if (repeated.size() < 32)
            repeated.emplace_back(std::string(AText), value);
        return value;
    };
    // A view owns no characters, so its contents are turned into a string before the cursor moves
    // on.
    std::string_view text;
    for (; !r->Eof(); r->Next()) {
        QVariantList row(width);
        for (int i = 0; i < queryColumns; ++i) {
            // calls have no collection time nor speed
            if (place[i] < 0)
                continue;
            if (i == qCallId || i == qService || i == qCallsCount || i == qSource || i == qZone || i == qPhoneCode
                || i == qClient || i == qFile) {
                // A null id leaves the cell an invalid variant instead of 0. The later steps test
                // isValid and so skip it.
                if (!r->IsNull(i))
                    row[place[i]] = QVariant(r->GetAsInteger(i));
            } else if (!r->GetRawText(i, text)) {
                continue;
            } else if (i == qKind || i == qCallType || i == qCurrency) {
                row[place[i]] = QVariant(shared(text));
            } else {
                row[place[i]] = QVariant(QString::fromUtf8(text.data(), qsizetype(text.size())));
            }
        }
        // The ids must be gathered now, while the cells still hold numbers; further down the same
        // cells are overwritten with names. The sets remove repetitions, so a source seen on a
        // thousand rows is asked for once.
        for (int k = 0; k < 5; ++k)
            if (idPlace[k] >= 0 && row[idPlace[k]].isValid())
                ids[k].insert(row[idPlace[k]].toLongLong());
        rows.push_back(std::move(row));
    }
    // The order of these queries must follow kIdColumns. The fourth takes service ids and returns
    // the name of the client who owns the service.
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

    // What the services of the rows are, of what is asked: their contract, group, type and the
    // client's code and groups.
    const char *const kServiceNames[] = {"client_code", "contract", "service_group", "service_type", "client_group",
                                         "base_client_group"};
    // Entry i is the expression for column i of kServiceNames. The two lists, serviceWanted and
    // servicePlace share this index.
    static const char *const kServiceSql[] = {
        "cl.code", "bvx_client_fmt.contract_name(cc.contract_id)", "g.name", "st.name",
        "(select cg.name from client_groups cg where cg.client_group_id = get_client_group_by_priority(cl.client_id, 1))",
        "(select cg.name from client_groups cg where cg.client_group_id = cl.client_group_id)"};
    bool serviceWanted[6];
    QStringList serviceSelect;
    for (int i = 0; i < 6; ++i) {
        serviceWanted[i] = AParams.Wants(QLatin1String(kServiceNames[i]));
        // A column not wanted is selected as null rather than left out. The fields thus stay at
        // positions 1 to 6, and the server doesn't run the functions and subqueries behind it.
        serviceSelect << (serviceWanted[i] ? QLatin1String(kServiceSql[i]) : QLatin1String("cast(null as text)"));
    }
    QHash<qint64, QStringList> services;
    // The query is skipped when no row has a service or when none of the six columns is asked for.
    // The map then stays empty, and the loop over the rows tests that first.
    if (!ids[3].isEmpty() && std::any_of(std::begin(serviceWanted), std::end(serviceWanted), [](bool W) { return W; })) {
        std::unique_ptr<TbuDBRecords> sr = ADB->Select(
            QStringLiteral("select s.service_id, %1"
                           " from services s"
                           " join service_groups g on g.service_group_id = s.service_group_id"
                           " join client_contracts cc on cc.contract_id = g.contract_id"
                           " join clients cl on cl.client_id = cc.client_id"
                           " left join service_types st on st.service_type_id = s.service_type_id"
                           " where s.service_id = any (cast(:1 as bigint[]))")
                .arg(serviceSelect.join(QStringLiteral(", "))),
            TbuDBQueryOptions(), QVariantList{Array(ids[3].values())});
        for (; !sr->Eof(); sr->Next()) {
            QStringList v;
            // Field 0 is the service id, so field i goes to entry i - 1 of the list. Nulls become
            // empty texts to keep the list at six entries.
            for (int i = 1; i <= 6; ++i)
                v << (sr->IsNull(i) ? QString() : sr->GetAsString(i));
            services.insert(sr->GetAsInteger(0), v);
        }
    }

    // The grid names a service by its type, as the client card does.
    if (!ids[3].isEmpty())
        fresh.Labels.insert(QStringLiteral("service_id"),
                            Names(ADB, QStringLiteral("select s.service_id, st.name from services s"
                                                      " join service_types st on st.service_type_id = s.service_type_id"
                                                      " where s.service_id = any (cast(:1 as bigint[]))"), ids[3]));
    const int date = fresh.ColumnIndex(QStringLiteral("$call_date")), time = fresh.ColumnIndex(QStringLiteral("$call_time"));
    struct TCut
    {
        const char *Name;
        int Minutes, Days;
    };
    // Steps under a day are given in minutes and the longer ones in days, because RoundTime
    // restarts its minutes at midnight and couldn't form a week from them.
    static const TCut kCuts[] = {{"$call_time10m", 10, 0}, {"$call_time30m", 30, 0}, {"$call_time1h", 60, 0},
                                 {"$call_time1d", 0, 1},   {"$call_time7d", 0, 7}};
    struct TCutAt
    {
        int Column, Minutes, Days;
    };
    // Positions are looked up once here rather than for each row. An empty list also tells the
    // loop that call_dt needn't be parsed at all.
    QList<TCutAt> cuts;
    for (const TCut &k : kCuts)
        if (AParams.Wants(QLatin1String(k.Name)))
            cuts << TCutAt{fresh.ColumnIndex(QLatin1String(k.Name)), k.Minutes, k.Days};
    struct TSplit
    {
        const char *Name;
        int Source, Part, Column = -1;
    };
    QList<TSplit> splits;
    for (TSplit k : {TSplit{"ext_in_a", c.ExtIn, 1}, TSplit{"ext_in_b", c.ExtIn, 2}, TSplit{"ext_out_a", c.ExtOut, 1},
                     TSplit{"ext_out_b", c.ExtOut, 2}})
        if (AParams.Wants(QLatin1String(k.Name))) {
            // The loop works on a copy of the entry, so its position is filled in before it is
            // stored; the column to read was set when the entry was made.
            k.Column = fresh.ColumnIndex(QLatin1String(k.Name));
            splits << k;
        }
    int servicePlace[6];
    for (int i = 0; i < 6; ++i)
        servicePlace[i] = fresh.ColumnIndex(QLatin1String(kServiceNames[i]));
    bool anyLine = false;
    if (!splits.isEmpty())
        for (const QVariantList &row : rows)
            anyLine = anyLine || row[c.ExtIn].isValid() || row[c.ExtOut].isValid();
    // The delimiter is asked only when there is a line to split.
    const QString delimiter = anyLine ? ExtDelimiter(ADB) : QString();
    QString lastDate;
    for (QVariantList &row : rows) {
        // Ids turn into names in place. An id without a name becomes an empty cell, so that no
        // bare number shows up among names. The service_id column isn't among the five and keeps
        // its number, which the lookup in services below needs.
        for (int k = 0; k < 5; ++k) {
            if (idPlace[k] < 0)
                continue;
            QVariant &v = row[idPlace[k]];
            if (v.isValid()) {
                const auto it = names[k].constFind(v.toLongLong());
                v = it == names[k].constEnd() ? QVariant() : QVariant(*it);
            }
        }
        // The date and the time of day are cut out of the server's text, parsed only for the cuts.
        const QString dtText = row[c.CallDt].toString();
        // Grouped rows have no moment, so their text is empty and the date, time and cut cells
        // stay unset.
        if (dtText.size() == 19) {
            // Parsing is comparatively slow and needed for the cut times alone. Without them the
            // two substrings below are enough.
            const QDateTime dt = cuts.isEmpty() ? QDateTime() : QDateTime::fromString(dtText, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (cuts.isEmpty() || dt.isValid()) {
                // A day's records share their date's text.
                if (QStringView(dtText).left(10) != QStringView(lastDate))
                    lastDate = dtText.left(10);
                // Assigning lastDate shares its characters with the cells of the rows before. In
                // 2024-01-10 14:37:05 the first ten characters are the date, and the eight from
                // position 11 are the time.
                row[date] = lastDate;
                row[time] = dtText.mid(11, 8);
            }
            // If the text couldn't be parsed, dt is invalid, RoundTime passes that on and the cell
            // stays empty.
            for (const TCutAt &k : cuts)
                row[k.Column] = DtCell(RoundTime(dt, k.Minutes, k.Days));
        }
        for (const TSplit &k : splits)
            if (row[k.Source].isValid())
                row[k.Column] = ExtPart(row[k.Source].toString(), delimiter, k.Part);
        // Looks up by the service number, not by the client cell, which holds a name by now. Empty
        // texts are skipped, so a missing value stays an unset cell.
        if (!services.isEmpty() && row[c.Service].isValid())
            if (const auto it = services.constFind(row[c.Service].toLongLong()); it != services.constEnd())
                for (int i = 0; i < 6; ++i)
                    if (serviceWanted[i] && !(*it)[i].isEmpty())
                        row[servicePlace[i]] = (*it)[i];
    }

    // In time order, then by record; a grouped result comes in the order of its keys.
    if (!AParams.GroupResult) {
        // The keys taken out of the variants once, not at every comparison: the server's
        // "YYYY-MM-DD HH24:MI:SS" as the number of its digits, which orders as the text does.
        struct TKey
        {
            qint64 Dt, Id;
            size_t Row;
        };
        std::vector<TKey> keys;
        keys.reserve(rows.size());
        // The row number travels with the key, so sorting moves small records and not whole rows.
        // A row without a readable moment gets -1 and comes first.
        for (size_t i = 0; i < rows.size(); ++i)
            keys.push_back({DtKey(rows[i][c.CallDt]), rows[i][c.CallId].toLongLong(), i});
        // Equal moments are ordered by id. Records of different kinds may agree in both, and their
        // order is then left open.
        const auto before = [](const TKey &A, const TKey &B) { return A.Dt != B.Dt ? A.Dt < B.Dt : A.Id < B.Id; };
        // The server often sends them in that order already.
        if (!std::is_sorted(keys.begin(), keys.end(), before))
            std::sort(keys.begin(), keys.end(), before);
        // The rows are moved over in the order of the keys. After this the old vector holds
        // moved-from rows and must not be read until it is replaced.
        std::vector<QVariantList> sorted;
        sorted.reserve(rows.size());
        for (const TKey &k : keys)
            sorted.push_back(std::move(rows[k.Row]));
        rows = std::move(sorted);
    }

    QHash<QString, size_t> have;
    // A record already there is read again when this search fills columns that it left empty.
    bool refill = AReread;
    // When the layouts differ, or appending wasn't asked for, the old rows are dropped and the
    // table becomes the result of this search alone.
    if (AAppend && Appends(ATable, AParams)) {
        // One column that was left empty before and is filled now is enough. If the rows present
        // lack contract and this search asks for it, the records found again are replaced; if it
        // is also unfilled now, they are left as they are.
        for (const QString &n : ATable.Unfilled)
            refill = refill || !fresh.Unfilled.contains(n);
        // The old rows are taken over by moving, and the new ones go after them. From here on
        // ATable is no longer whole, so no query may follow this line.
        fresh.Rows = std::move(ATable.Rows);
        // The rows kept keep their names.
        for (auto l = ATable.Labels.cbegin(); l != ATable.Labels.cend(); ++l) {
            // Names read by this search win over the older ones; an old name is added just for ids
            // the new rows don't mention. Without this the kept rows would show no service type.
            QHash<qint64, QString> &to = fresh.Labels[l.key()];
            for (auto n = l.value().cbegin(); n != l.value().cend(); ++n)
                if (!to.contains(n.key()))
                    to.insert(n.key(), n.value());
        }
        have.reserve(qsizetype(fresh.Rows.size()));
        // Maps each key to its row number, so that a record found again can be replaced where it
        // stands.
        for (size_t i = 0; i < fresh.Rows.size(); ++i)
            have.insert(Key(fresh.Rows[i], c), i);
    }
    qint64 added = 0;
    fresh.Rows.reserve(fresh.Rows.size() + rows.size());
    for (QVariantList &row : rows) {
        // Compared with the rows kept from before, not with those added in this loop. The map is
        // empty for a grouped result, whose rows have neither moment nor id to tell them apart.
        if (!have.isEmpty())
            if (const auto it = have.constFind(Key(row, c)); it != have.constEnd()) {
                // The whole row is replaced at its old position, so the order of the table doesn't
                // change.
                if (refill)
                    fresh.Rows[*it] = std::move(row);
                continue;
            }
        // New rows go to the end. They are in time order among themselves, but the merged table
        // isn't sorted again.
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
    // An empty text would make the pattern %%, which fits any name, and so pick an arbitrary
    // client.
    if (t.isEmpty())
        return p;
    // Takes one client: an exact code beats a match within the name, and among names the first in
    // order wins. PostgreSQL puts nulls first in a descending order, so without "nulls last" a
    // client with no code would come before the exact match. The wildcards * and ? work in the
    // name as well.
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

// Queues calls for rebilling and returns how many of them were newly queued. That is the
// difference of two counts around the procedure, so calls already waiting aren't reported again.
qint64 TCallSearch::MarkForRebill(TbuDBConnection *ADB, const QList<QPair<QDateTime, qint64>> &ACalls)
{
    if (ACalls.isEmpty())
        return 0;
    // Two parallel lists: item i of both describes one call. The query's unnest pairs them by
    // position, so they must be filled together and be of equal length.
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
        // The commit follows the second count, so an error in any of the three statements undoes
        // the queueing. It ends the connection's transaction, including whatever the caller had
        // left open on it.
        ADB->Commit();
        return after - before;
    } catch (...) {
        // The error may have come after the transaction ended, so it is rolled back only if still
        // open. The exception then goes on to the caller, who thus doesn't mistake a failure for
        // zero calls.
        if (ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

// Works as MarkForRebill does: the count of marked records before and after the procedure gives
// the number newly marked, and the change is committed or undone as one. Here the id alone
// identifies a record.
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

// The id is given as text because TChoice also serves the call types, whose codes are texts.
// Sources of the same name are ordered by id, so the list comes out the same each time.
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
    // Blanks around the code are removed, so padding in the stored value doesn't become part of
    // the choice.
    for (; !r->Eof(); r->Next())
        out << TChoice{r->GetAsString(0).trimmed(), r->GetAsString(1)};
    return out;
}

QString TCallSearch::PhoneCodeName(TbuDBConnection *ADB, qint64 APhoneCodeId)
{
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select phone_code_name from phone_codes where phone_code_id = :1"), TbuDBQueryOptions(),
        QVariantList{APhoneCodeId});
    // An unknown id gives a null string, not an error.
    return r->Eof() ? QString() : r->GetAsString(0);
}
