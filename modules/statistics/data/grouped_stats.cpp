// Grouped statistics (see the header): the statement of a period, its VAT and its load.
#include "statistics/data/grouped_stats_sql.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <stdexcept>

namespace {

using namespace GroupedSql;

// The joins of the inner query, in the order they may follow one another.
struct TJoin
{
    const char *Id;
    const char *Sql;
};
const TJoin kJoins[] = {
    {"s", "join services s on s.service_id = %mt%.service_id"},
    {"sg", "join service_groups sg on sg.service_group_id = s.service_group_id"},
    {"cc", "join client_contracts cc on cc.contract_id = sg.contract_id"},
    {"st", "join service_types st on st.service_type_id = s.service_type_id"},
    {"cw", "left join client_wires cw on cw.wire_id = %mt%.wire_id"},
};

// The VAT periods joined to the records: each record's rate is that of its own date and currency.
QString VatJoin(TAccountType A)
{
    return A == atTariffPlan ? QStringLiteral("left join bvx_stat.nds_periods() np on np.currency = coalesce(bc.currency, '')"
                                              " and bc.call_dt >= np.lo and bc.call_dt < np.hi")
                             : QStringLiteral("left join bvx_stat.nds_periods() np on np.currency = coalesce(s.currency, '')"
                                              " and so.oper_dt >= np.lo and so.oper_dt < np.hi");
}

// Grouped by tariff, a usage operation stands as its breakdown's rows (its amounts split by the
// tariff rows that rated its records) and every other operation as itself under no tariff.
QString MainTable(const TGroupedParams &P)
{
    if (P.AccountType == atTariffPlan)
        return QStringLiteral("billing_calls bc");
    if (!P.GroupFields.contains(QStringLiteral("tt_id_all"), Qt::CaseInsensitive))
        return QStringLiteral("soper so");
    QStringList cols;
    for (const char *c : {"amount", "value_sum", "tvalue_sum", "p_tvalue_sum", "cnt_sum"})
        cols << QStringLiteral("case when sot.soper_id is null then o.%1 else sot.%1 end %1").arg(QLatin1String(c));
    return QStringLiteral("(select o.soper_id, o.service_id, o.oper_dt, o.oper_kind, o.wire_id, %1, sot.tariff_table_id"
                          " from soper o left join soper_tariffs sot on sot.soper_id = o.soper_id) so")
        .arg(cols.join(QStringLiteral(", ")));
}

QString UnitOut(TTimeUnit U, const QString &AExpr)
{
    switch (U) {
    case tuHour: return QStringLiteral("to_char(%1, 'YYYY-MM-DD HH24:MI')").arg(AExpr);
    case tuDay:
    case tuWeek: return QStringLiteral("to_char(%1, 'YYYY-MM-DD')").arg(AExpr);
    case tuMonth: return QStringLiteral("to_char(%1, 'YYYY-MM')").arg(AExpr);
    default: return AExpr;
    }
}

} // namespace

namespace GroupedSql {

// An array literal; a null item stays NULL, every other item is quoted.
QString ArrayLiteral(const QVariantList &AItems)
{
    QStringList parts;
    for (const QVariant &v : AItems) {
        if (!v.isValid() || v.isNull()) {
            parts << QStringLiteral("NULL");
            continue;
        }
        QString s = v.toString();
        s.replace(u'\\', QStringLiteral("\\\\"));
        s.replace(u'"', QStringLiteral("\\\""));
        parts << u'"' + s + u'"';
    }
    return u'{' + parts.join(u',') + u'}';
}

QString MainAlias(TAccountType A) { return A == atTariffPlan ? QStringLiteral("bc") : QStringLiteral("so"); }
QString DateColumn(TAccountType A) { return A == atTariffPlan ? QStringLiteral("bc.call_dt") : QStringLiteral("so.oper_dt"); }

// The grouped fields of the parameters in catalogue order, the currency last but before a unit.
QList<const TGroupField *> Grouped(const TGroupedParams &P)
{
    for (const QString &n : P.GroupFields)
        if (!TGroupedStats::Field(n))
            throw std::runtime_error(QStringLiteral("Поле группировки %1 не найдено.").arg(n).toStdString());
    QList<const TGroupField *> out;
    const TGroupField *unit = nullptr;
    for (const TGroupField &f : Catalogue().Fields) {
        if (!f.ForAccount(P.AccountType) || f.Name == u"curr_cost" || !P.GroupFields.contains(f.Name, Qt::CaseInsensitive))
            continue;
        if (f.Unit != tuNone) {
            if (!unit)
                unit = &f;
            continue;
        }
        out << &f;
    }
    if (out.isEmpty() && !unit)
        throw std::runtime_error("Не выбраны поля группировки.");
    out << TGroupedStats::Field(QStringLiteral("curr_cost"));
    if (unit)
        out << unit;
    return out;
}

// The conditions of a period and of the filters, with the joins they need added to ANeeds.
QStringList Conditions(const TGroupedParams &P, const QDateTime &AFrom, const QDateTime &ATo, Binder &B,
                       QStringList &ANeeds)
{
    const TAccountType a = P.AccountType;
    const QPair<QDateTime, QDateTime> r = TGroupedStats::Bounds(a, AFrom, ATo);
    QStringList w;
    const QString dt = DateColumn(a);
    w << QStringLiteral("%1 >= cast(%2 as timestamp)").arg(dt, B.Add(DtText(r.first)));
    w << QStringLiteral("%1 < cast(%2 as timestamp)").arg(dt, B.Add(DtText(r.second)));
    if (a == atTariffPlan) {
        w << QStringLiteral("bc.service_class = %1").arg(B.Add(P.ServiceClass));
        if (!P.CallTypes.isEmpty()) {
            QVariantList l;
            for (const QString &t : P.CallTypes)
                l << t;
            w << QStringLiteral("bc.call_type = any (cast(%1 as text[]))").arg(B.Add(ArrayLiteral(l)));
        }
    } else {
        ANeeds << QStringLiteral("s") << QStringLiteral("st");
        w << QStringLiteral("st.service_class = %1").arg(B.Add(P.ServiceClass));
        // An operation is of the call types its service type lists.
        if (!P.CallTypes.isEmpty()) {
            QVariantList l;
            for (const QString &t : P.CallTypes)
                l << t;
            w << QStringLiteral("exists (select 1 from unnest(cast(%1 as text[])) ct(t)"
                                " where ct.t <> '' and strpos(coalesce(st.call_types, ''), ct.t) > 0)")
                     .arg(B.Add(ArrayLiteral(l)));
        }
    }
    QList<int> days;
    for (int d : P.Days)
        if (d >= 0 && d <= 6 && !days.contains(d))
            days << d;
    if (!days.isEmpty() && days.size() < 7) {
        std::sort(days.begin(), days.end());
        QVariantList l;
        for (int d : days)
            l << d;
        w << QStringLiteral("cast(extract(isodow from %1) as integer) - 1 = any (cast(%2 as integer[]))")
                 .arg(dt, B.Add(ArrayLiteral(l)));
    }
    if (!P.ServiceIds.isEmpty()) {
        QVariantList l;
        for (qint64 id : P.ServiceIds)
            l << id;
        w << QStringLiteral("%1.service_id = any (cast(%2 as bigint[]))").arg(MainAlias(a), B.Add(ArrayLiteral(l)));
    }
    return w;
}

QString InnerJoins(TAccountType A, const QStringList &ANeeds)
{
    QStringList out;
    for (const TJoin &j : kJoins)
        if (ANeeds.contains(QLatin1String(j.Id)))
            out << QString::fromLatin1(j.Sql).replace(QStringLiteral("%mt%"), MainAlias(A));
    return out.join(u' ');
}

QDateTime ParseUnit(TTimeUnit U, const QString &AText)
{
    switch (U) {
    case tuHour: return QDateTime::fromString(AText, QStringLiteral("yyyy-MM-dd HH:mm"));
    case tuDay:
    case tuWeek: return QDateTime(QDate::fromString(AText, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    case tuMonth: return QDateTime(QDate::fromString(AText + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    default: return QDateTime();
    }
}

} // namespace GroupedSql

using namespace GroupedSql;

QPair<QDateTime, QDateTime> TGroupedStats::Bounds(TAccountType AType, const QDateTime &AFrom, const QDateTime &ATo)
{
    if (AType == atAll)
        return {QDateTime(AFrom.date(), QTime(0, 0)), QDateTime(ATo.date().addDays(1), QTime(0, 0))};
    const QDateTime from(AFrom.date(), QTime(AFrom.time().hour(), 0));
    const QDateTime to = QDateTime(ATo.date(), QTime(ATo.time().hour(), 0)).addSecs(3600);
    return {from, to};
}

namespace {

// The VAT factor (1 + rate / 100) of a record as a CASE over the periods the statement reads: by
// currency, then by the period boundaries inside the range. Cheaper per record than a join, and
// the same rates; each branch's factor is a constant the server works out once, not per record.
QString VatFactor(TAccountType A, const QList<TVatPeriod> &APeriods, Binder &B)
{
    if (APeriods.isEmpty())
        return QStringLiteral("1");
    const QString cur = A == atTariffPlan ? QStringLiteral("coalesce(bc.currency, '')") : QStringLiteral("coalesce(s.currency, '')");
    const QString dt = DateColumn(A);
    QStringList whens;
    for (int i = 0; i < APeriods.size();) {
        int j = i;
        while (j < APeriods.size() && APeriods[j].Currency == APeriods[i].Currency)
            ++j;
        QString rate;
        if (j - i == 1) {
            rate = QStringLiteral("(1 + cast(%1 as numeric) / 100)").arg(B.Add(APeriods[i].Rate));
        } else {
            QStringList w;
            for (int k = i; k < j - 1; ++k)
                w << QStringLiteral("when %1 < cast(%2 as timestamp) then 1 + cast(%3 as numeric) / 100")
                         .arg(dt, B.Add(DtText(APeriods[k].To)), B.Add(APeriods[k].Rate));
            rate = QStringLiteral("case %1 else 1 + cast(%2 as numeric) / 100 end").arg(w.join(u' '), B.Add(APeriods[j - 1].Rate));
        }
        whens << QStringLiteral("when %1 then %2").arg(B.Add(APeriods[i].Currency), rate);
        i = j;
    }
    return QStringLiteral("case %1 %2 else 1 end").arg(cur, whens.join(u' '));
}

bool OneRatePerCurrency(const QList<TVatPeriod> &APeriods)
{
    for (int i = 1; i < APeriods.size(); ++i)
        if (APeriods[i].Currency == APeriods[i - 1].Currency)
            return false;
    return true;
}

} // namespace

QList<TVatPeriod> TGroupedStats::VatPeriods(TbuDBConnection *ADB, TAccountType AType, const QDateTime &AFrom,
                                            const QDateTime &ATo)
{
    const QPair<QDateTime, QDateTime> r = Bounds(AType, AFrom, ATo);
    QList<TVatPeriod> out;
    std::unique_ptr<TbuDBRecords> q = ADB->Select(
        QStringLiteral("select currency, to_char(greatest(lo, cast(:1 as timestamp)), 'YYYY-MM-DD HH24:MI:SS'),"
                       " to_char(least(hi, cast(:2 as timestamp)), 'YYYY-MM-DD HH24:MI:SS'), cast(nds_rate as text)"
                       " from bvx_stat.nds_periods() where lo < cast(:2 as timestamp) and hi > cast(:1 as timestamp)"
                       " order by currency, lo"),
        TbuDBQueryOptions(), QVariantList{DtText(r.first), DtText(r.second)});
    const auto dt = [](const QString &T) { return QDateTime::fromString(T, QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    for (; !q->Eof(); q->Next())
        out << TVatPeriod{q->GetAsString(0), dt(q->GetAsString(1)), dt(q->GetAsString(2)), q->GetAsString(3)};
    return out;
}

TCallQuery TGroupedStats::BuildQuery(const TGroupedParams &AParams, const QDateTime &AFrom, const QDateTime &ATo,
                                     const QList<TVatPeriod> *AVat)
{
    const TAccountType a = AParams.AccountType;
    const QList<const TGroupField *> grouped = Grouped(AParams);
    Binder b;
    QStringList needs;
    const QStringList where = Conditions(AParams, AFrom, ATo, b, needs);
    QStringList keys, aliases, outer, joins;
    for (const TGroupField *f : grouped) {
        const TFieldSql &q = Catalogue().Sql[f->Name];
        const QString key = q.Key[a == atTariffPlan ? 1 : 0];
        for (const QString &n : q.Needs[a == atTariffPlan ? 1 : 0])
            if (!needs.contains(n))
                needs << n;
        keys << key;
        aliases << key + u' ' + f->Name;
        outer << UnitOut(f->Unit, QStringLiteral("ttt.") + f->Name) + u' ' + f->Name;
        // The names a page does not show are not looked up, nor is their join made.
        bool named = false;
        for (const TShown &s : q.Shown) {
            const bool wanted = AParams.Wants(s.Name);
            named = named || wanted;
            QString expr = wanted ? s.Expr : QStringLiteral("cast(null as text)");
            if (expr.contains(QStringLiteral("%class%")))
                expr.replace(QStringLiteral("%class%"), b.Add(AParams.ServiceClass));
            outer << expr + u' ' + s.Name;
        }
        if (named && !q.OuterJoin.isEmpty()) {
            QString j = q.OuterJoin;
            if (j.contains(QStringLiteral("%class%")))
                j.replace(QStringLiteral("%class%"), b.Add(AParams.ServiceClass));
            joins << j;
        }
    }
    QStringList sums;
    bool vat = false;
    for (const TSum &s : Sums(a, AParams.ServiceClass)) {
        if (!s.Outer.isEmpty()) {
            outer << s.Outer + u' ' + s.Name;
            continue;
        }
        vat = vat || s.Vat;
        QString expr = s.Expr;
        // The currency is a key of every grouping: with one rate for each currency over the
        // period the factor is the group's, applied once to its exact sum instead of to each row.
        if (s.Vat && AVat && OneRatePerCurrency(*AVat))
            expr = QStringLiteral("round(sum(%1) * %2, 2)").arg(expr, VatFactor(a, *AVat, b));
        else if (s.Vat)
            expr = QStringLiteral("round(sum(%1 * %2), 2)")
                       .arg(expr, AVat ? VatFactor(a, *AVat, b) : QStringLiteral("(1 + np.nds_rate / 100)"));
        sums << expr + u' ' + s.Name;
        outer << (s.Kind == TStatKind::Decimal ? QStringLiteral("cast(ttt.%1 as text) %1").arg(s.Name)
                                               : QStringLiteral("ttt.") + s.Name);
    }
    if (vat && a == atAll && !needs.contains(QStringLiteral("s")))
        needs << QStringLiteral("s");
    QStringList order;
    for (const TGroupField *f : grouped)
        order << QStringLiteral("ttt.") + f->Name;
    TCallQuery out;
    // The grouping planned on its own: the planner takes a time unit's groups for as many as the
    // records, and with the order of the page over it would sort every record to group them.
    out.Sql = QStringLiteral("with ttt as materialized (select %2, %3 from %4 %5 where %6 group by %7) "
                             "select %1 from ttt %8 order by %9")
                  .arg(outer.join(QStringLiteral(", ")), aliases.join(QStringLiteral(", ")), sums.join(QStringLiteral(", ")),
                       MainTable(AParams), InnerJoins(a, needs) + (vat && !AVat ? u' ' + VatJoin(a) : QString()), where.join(QStringLiteral(" and ")),
                       keys.join(QStringLiteral(", ")), joins.join(u' '), order.join(QStringLiteral(", ")));
    out.Sql = out.Sql.simplified();
    out.Binds = b.Binds;
    return out;
}

TGroupedResult TGroupedStats::LoadPeriod(TbuDBConnection *ADB, const TGroupedParams &AParams, const QDateTime &AFrom,
                                         const QDateTime &ATo)
{
    const TAccountType a = AParams.AccountType;
    const QList<TVatPeriod> vat = VatPeriods(ADB, a, AFrom, ATo);
    const TCallQuery q = BuildQuery(AParams, AFrom, ATo, &vat);
    TGroupedResult res;
    for (const TGroupField *f : Grouped(AParams)) {
        const TFieldSql &s = Catalogue().Sql[f->Name];
        res.Table.Columns << TStatColumn{f->Name, f->Caption, f->Unit == tuNone || f->Unit == tuYear ? f->Kind : TStatKind::Text};
        res.KeyColumns << f->Name;
        if (!s.ShowKey && !s.Shown.isEmpty())
            res.HiddenColumns.insert(f->Name);
        if (f->Unit != tuNone) {
            res.Unit = f->Unit;
            res.UnitColumn = f->Name;
        }
        for (const TShown &sh : s.Shown) {
            res.Table.Columns << TStatColumn{sh.Name, sh.Caption, TStatKind::Text, sh.Hidden, 0, sh.Hint};
            if (!AParams.Wants(sh.Name))
                res.Table.Unfilled << sh.Name;
        }
    }
    for (const TSum &s : Sums(a, AParams.ServiceClass)) {
        res.Table.Columns << TStatColumn{s.Name, s.Caption, s.Kind, false, 0, s.Hint};
        res.SumColumns << s.Name;
        if (!s.Format.isNull())
            res.Formats.insert(s.Name, s.Format);
    }
    std::unique_ptr<TbuDBRecords> r = ADB->Select(q.Sql, TbuDBQueryOptions(), q.Binds);
    const int n = res.Table.Columns.size();
    for (; !r->Eof(); r->Next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i) {
            if (r->IsNull(i))
                row << QVariant();
            else if (res.Table.Columns[i].Kind == TStatKind::Integer)
                row << QVariant(r->GetAsInteger(i));
            else
                row << QVariant(r->GetAsString(i));
        }
        res.Table.Rows.push_back(std::move(row));
    }
    return res;
}

QStringList TGroupedStats::ShownAtFirst(const TGroupedParams &AParams)
{
    QStringList out;
    for (const TGroupField *f : Grouped(AParams)) {
        out << f->Name;
        for (const TShown &s : Catalogue().Sql[f->Name].Shown)
            if (!s.Hidden)
                out << s.Name;
    }
    for (const TSum &s : Sums(AParams.AccountType, AParams.ServiceClass))
        out << s.Name;
    return out;
}

TGroupedResult TGroupedStats::Load(TbuDBConnection *ADB, const TGroupedParams &AParams)
{
    // Read in a transaction of the load's own unless the caller has one: a read that begins its
    // own ends it with the first batch, and the server then makes and stores every other row of
    // the result before the next batch comes; kept open, the server makes the rows batch by
    // batch while the program takes the ones before.
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        TGroupedResult first = LoadPeriod(ADB, AParams, AParams.PeriodFrom, AParams.PeriodTo);
        if (AParams.DiffMode) {
            TGroupedResult second = LoadPeriod(ADB, AParams, AParams.Period2From, AParams.Period2To);
            first = Compare(std::move(first), std::move(second), AParams.PeriodFrom, AParams.Period2From);
        }
        if (own)
            ADB->Commit();
        return first;
    } catch (...) {
        if (own) {
            try {
                ADB->Rollback();
            } catch (...) {
                // the load's own error is the one to report
            }
        }
        throw;
    }
}
