// Grouped statistics: the records behind the rows of a result.
#include "statistics/data/grouped_stats_sql.h"

#include "base/db_connection.h"
#include "base/db_records.h"

using namespace GroupedSql;

// Finds the records behind the picked rows by repeating the result's own filters over
// billing_calls and keeping the records whose group keys equal those of a picked row. AParams must
// therefore be the parameters AResult was built with. An empty Sql means there is nothing to run:
// another account type, a compared result, no usable row number, or no key that takes part in the
// drill-down.
TCallQuery TGroupedStats::BuildDrillDown(const TGroupedParams &AParams, const TGroupedResult &AResult,
                                         const QList<int> &ARows)
{
    TCallQuery out;
    if (AParams.AccountType != atTariffPlan || AResult.Compared || ARows.isEmpty())
        return out;
    // The binder numbers each value as it is added: the period and filter binds first, the key
    // arrays after them. The placeholders carry these numbers, so their order in the SQL text is
    // free.
    Binder b;
    QStringList needs;
    const QStringList where = Conditions(AParams, AParams.PeriodFrom, AParams.PeriodTo, b, needs);
    QStringList arrays, match, cols;
    int n = 0;
    for (const QString &k : AResult.KeyColumns) {
        const TGroupField *f = Field(k);
        const int c = AResult.Table.ColumnIndex(k);
        // A key skipped here no longer narrows the match: picked rows that differ only in it lead
        // to the same records.
        if (!f || !f->InDrillDown || c < 0)
            continue;
        // Only the tariff plan gets this far, hence index 1 in Needs and Key below.
        const TFieldSql &q = Catalogue().Sql[f->Name];
        for (const QString &nd : q.Needs[1])
            if (!needs.contains(nd))
                needs << nd;
        QVariantList values;
        for (int r : ARows) {
            // An out-of-range row is dropped for every key alike, so the arrays keep one length
            // and the same position in each belongs to the same row.
            if (r < 0 || size_t(r) >= AResult.Table.Rows.size())
                continue;
            QVariant v = AResult.Table.Rows[size_t(r)][c];
            // A month held as "2024-03" is bound as its start, "2024-03-01 00:00:00", to suit the
            // timestamp cast below. A year stays a number and a null stays null.
            if (f->Unit != tuNone && f->Unit != tuYear && v.isValid())
                v = DtText(ParseUnit(f->Unit, v.toString()));
            values << v;
        }
        if (values.isEmpty())
            return out;
        const QString type = f->Unit == tuYear ? QStringLiteral("integer")
                             : f->Unit != tuNone ? QStringLiteral("timestamp")
                             : f->Kind == TStatKind::Integer ? QStringLiteral("bigint")
                                                             : QStringLiteral("text");
        ++n;
        // unnest walks the arrays side by side. Rows (5, A) and (7, B) give the arrays {5,7} and
        // {A,B} and come back as the same two pairs, so a record with (5, B) does not match.
        arrays << QStringLiteral("cast(%1 as %2[])").arg(b.Add(ArrayLiteral(values)), type);
        cols << QStringLiteral("v%1").arg(n);
        const QString expr = f->Kind == TStatKind::Text && f->Unit == tuNone ? QStringLiteral("cast(%1 as text)").arg(q.Key[1])
                                                                               : q.Key[1];
        // With a plain = a null key would match nothing, and the records of a row whose key is
        // empty would be lost.
        match << QStringLiteral("%1 is not distinct from k.v%2").arg(expr).arg(n);
    }
    if (arrays.isEmpty())
        return out;
    // Internet records name their call type and protocol, and tell the volume beyond the plan's
    // included traffic and the hardware address; the destination address is the record's number.
    const bool inet = AParams.ServiceClass == u"I";
    // The select list is read by position: its order must follow DrillDownColumns, with the
    // Internet expressions of %7 last. The exists keeps a record single when two picked rows share
    // the same keys, which a join would repeat. All the pieces go in through one arg call, so a %
    // inside a piece is not taken for a marker. For Internet, a value of 150 with 100 prepaid
    // gives 50, and 80 with 100 gives 0.
    out.Sql = QStringLiteral(
                  "select to_char(bc.call_dt, 'YYYY-MM-DD HH24:MI:SS'), bc.call_id, src.name, bc.wire, bc.phone, %6,"
                  " cast(bc.value as text), cast(bc.cost as text), bc.currency, z.zone_name,"
                  " pc.full_phone_code, bc.service_id%7 from billing_calls bc %1"
                  " left join sources src on src.source_id = bc.source_id left join zones z on z.zone_id = bc.zone_id"
                  " left join phone_codes pc on pc.phone_code_id = bc.phone_code_id%8"
                  " where %2 and exists (select 1 from unnest(%3) k(%4) where %5) order by bc.call_dt, bc.call_id")
                  .arg(InnerJoins(atTariffPlan, needs), where.join(QStringLiteral(" and ")), arrays.join(QStringLiteral(", ")),
                       cols.join(QStringLiteral(", ")), match.join(QStringLiteral(" and ")),
                       inet ? QStringLiteral("coalesce(ict.name, '( неизв. тип )')") : QStringLiteral("bc.call_type"),
                       inet ? QStringLiteral(", cast(greatest(bc.value - coalesce(bc.prepaid_value, 0), 0) as text), bc.hwa,"
                                             " bc.protocol, coalesce(ipr.name, '( неизв. протокол )')")
                            : QString(),
                       inet ? QStringLiteral(" left join call_types ict on ict.service_class = bc.service_class"
                                             " and ict.call_type = bc.call_type"
                                             " left join protocols ipr on ipr.protocol = bc.protocol")
                            : QString());
    out.Binds = b.Binds;
    return out;
}

TStatTable TGroupedStats::LoadDrillDown(TbuDBConnection *ADB, const TGroupedParams &AParams,
                                        const TGroupedResult &AResult, const QList<int> &ARows)
{
    TStatTable t;
    t.Columns = DrillDownColumns();
    if (AParams.ServiceClass == u"I") {
        // The same places as a call's, under the names of the traffic statistics.
        const auto rename = [&t](const char *AFrom, const QString &AName, const QString &ACaption) {
            // Kind and position stay as they were, because the rows are filled by position.
            TStatColumn &c = t.Columns[t.ColumnIndex(QLatin1String(AFrom))];
            c.Name = AName;
            c.Caption = ACaption;
        };
        rename("wire", QStringLiteral("wire"), QStringLiteral("wire"));
        rename("phone", QStringLiteral("dest_address"), QStringLiteral("Адрес получателя"));
        rename("call_type", QStringLiteral("$call_type"), QStringLiteral("Тип направления"));
        rename("value", QStringLiteral("value"), QStringLiteral("Объём трафика, Кб"));
        t.Columns << TStatColumn{QStringLiteral("discard_value"), QStringLiteral("Объём трафика сверх нормы, Кб"), TStatKind::Decimal}
                  << TStatColumn{QStringLiteral("hwa"), QStringLiteral("HWA"), TStatKind::Text}
                  << TStatColumn{QStringLiteral("protocol"), QStringLiteral("Протокол (код)"), TStatKind::Text}
                  << TStatColumn{QStringLiteral("$protocol"), QStringLiteral("Протокол"), TStatKind::Text};
    }
    const TCallQuery q = BuildDrillDown(AParams, AResult, ARows);
    // The columns come back without rows, and the database is not asked.
    if (q.Sql.isEmpty())
        return t;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(q.Sql, TbuDBQueryOptions(), q.Binds);
    // 12 columns for calls and 16 for Internet, as many as the query selects; the date and time
    // columns added later are not among them.
    const int selected = int(t.Columns.size());
    for (; !r->Eof(); r->Next()) {
        QVariantList row;
        for (int i = 0; i < selected; ++i)
            row << (r->IsNull(i) ? QVariant()
                    : t.Columns[i].Kind == TStatKind::Integer ? QVariant(r->GetAsInteger(i))
                                                              : QVariant(r->GetAsString(i)));
        t.Rows.push_back(std::move(row));
    }
    // The call's date and time of day beside its moment, as in the call list.
    const int dt = t.ColumnIndex(QStringLiteral("call_dt"));
    // Both columns go after dt, so dt itself stays valid; the rows below must get their values at
    // the same two places.
    t.Columns.insert(dt + 1, TStatColumn{QStringLiteral("$call_date"), QStringLiteral("Дата звонка"), TStatKind::DateTime,
                                         false, 1440});
    t.Columns.insert(dt + 2, TStatColumn{QStringLiteral("$call_time"), QStringLiteral("Время звонка"), TStatKind::Text});
    for (QVariantList &row : t.Rows) {
        const QString v = row[dt].toString();
        // "2024-03-05 14:07:09" has 19 characters: the first 10 are the date, the 8 from position
        // 11 the time. A null or shorter text still gets two nulls, so the row keeps as many
        // values as there are columns.
        const bool has = row[dt].isValid() && v.size() >= 19;
        row.insert(dt + 1, has ? QVariant(v.left(10)) : QVariant());
        row.insert(dt + 2, has ? QVariant(v.mid(11, 8)) : QVariant());
    }
    return t;
}
