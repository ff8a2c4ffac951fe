// NetFlow summaries (see the header).
#include "statistics/data/netflow_stats.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <QHash>

#include <stdexcept>

namespace {

QString Array(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

QString DtText(const QDateTime &ADt) { return ADt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

} // namespace

QString TNetflowStats::Table(const TNetflowParams &AParams)
{
    QString t = AParams.ByService ? QStringLiteral("stat_nf_srv") : QStringLiteral("stat_nf");
    if (AParams.Mode == snmDays)
        t += QStringLiteral("_days");
    else if (AParams.Mode == snmMonths)
        t += QStringLiteral("_months");
    return t;
}

QPair<QDateTime, QDateTime> TNetflowStats::Bounds(const TNetflowParams &AParams)
{
    const QDate f = AParams.PeriodFrom.date(), t = AParams.PeriodTo.date();
    switch (AParams.Mode) {
    case snmDays: return {QDateTime(f, QTime(0, 0)), QDateTime(t.addDays(1), QTime(0, 0))};
    case snmMonths:
        return {QDateTime(QDate(f.year(), f.month(), 1), QTime(0, 0)),
                QDateTime(QDate(t.year(), t.month(), 1).addMonths(1), QTime(0, 0))};
    default:
        return {QDateTime(f, QTime(AParams.PeriodFrom.time().hour(), 0)),
                QDateTime(t, QTime(AParams.PeriodTo.time().hour(), 0)).addSecs(3600)};
    }
}

QString TNetflowStats::ParseIPv4(const QString &AText)
{
    const QStringList parts = AText.trimmed().split(u'.');
    if (parts.size() != 4)
        return QString();
    QStringList out;
    for (const QString &p : parts) {
        if (p.isEmpty() || p.size() > 3)
            return QString();
        for (const QChar c : p)
            if (c < u'0' || c > u'9')
                return QString();
        const int n = p.toInt();
        if (n > 255)
            return QString();
        out << QString::number(n);
    }
    return out.join(u'.');
}

QList<TStatColumn> TNetflowStats::Columns(bool AByService)
{
    QList<TStatColumn> c{{QStringLiteral("call_dt"), QStringLiteral("Время"), TStatKind::DateTime},
                         {QStringLiteral("wire_id"), QStringLiteral("Ресурс (код)"), TStatKind::Integer},
                         {QStringLiteral("wire_name"), QStringLiteral("Ресурс"), TStatKind::Text},
                         {QStringLiteral("route"), QStringLiteral("Узел источника"), TStatKind::Text},
                         {QStringLiteral("direct"), QStringLiteral("Направление"), TStatKind::Text}};
    if (AByService)
        c << TStatColumn{QStringLiteral("protocol_name"), QStringLiteral("Протокол"), TStatKind::Text}
          << TStatColumn{QStringLiteral("port"), QStringLiteral("Порт"), TStatKind::Integer};
    else
        c << TStatColumn{QStringLiteral("src"), QStringLiteral("Источник"), TStatKind::Text}
          << TStatColumn{QStringLiteral("dest"), QStringLiteral("Приемник"), TStatKind::Text};
    c << TStatColumn{QStringLiteral("value"), QStringLiteral("Объем трафика, Байт"), TStatKind::Decimal}
      << TStatColumn{QStringLiteral("qty"), QStringLiteral("Кол-во пакетов"), TStatKind::Integer};
    if (AByService)
        c << TStatColumn{QStringLiteral("file_id"), QStringLiteral("Файл (код)"), TStatKind::Integer};
    return c;
}

TCallQuery TNetflowStats::BuildQuery(const TNetflowParams &AParams)
{
    QVariantList binds;
    const auto bind = [&binds](const QVariant &V) {
        binds << V;
        return QLatin1Char(':') + QString::number(binds.size());
    };
    const QPair<QDateTime, QDateTime> r = Bounds(AParams);
    const QString from = bind(DtText(r.first)), to = bind(DtText(r.second));
    // The resources of the period that pass the filters.
    QStringList w;
    w << QStringLiteral("(cw.begin_dt is null or cw.begin_dt < cast(%1 as timestamp))").arg(to)
      << QStringLiteral("(cw.end_dt is null or cw.end_dt >= cast(%1 as timestamp))").arg(from);
    const QString lo = ParseIPv4(AParams.FromIP), hi = ParseIPv4(AParams.ToIP);
    if (!lo.isEmpty())
        w << QStringLiteral("cwe.range_to >= ip_to_num(%1)").arg(bind(lo));
    if (!hi.isEmpty())
        w << QStringLiteral("cwe.range_from <= ip_to_num(%1)").arg(bind(hi));
    if (!AParams.SourceIds.isEmpty())
        w << QStringLiteral("cw.source_id = any (cast(%1 as bigint[]))").arg(bind(Array(AParams.SourceIds)));
    if (!AParams.WireIds.isEmpty())
        w << QStringLiteral("cw.wire_id = any (cast(%1 as bigint[]))").arg(bind(Array(AParams.WireIds)));
    const QString fmt = AParams.Mode == snmHours ? QStringLiteral("YYYY-MM-DD HH24:MI")
                        : AParams.Mode == snmDays ? QStringLiteral("YYYY-MM-DD")
                                            : QStringLiteral("YYYY-MM");
    const QString cols = AParams.ByService
                             ? QStringLiteral("coalesce(np.code, cast(sn.protocol as text)), sn.port")
                             : QStringLiteral("sn.src, sn.dest");
    const QString join = AParams.ByService ? QStringLiteral(" left join nf_protocols np on np.protocol = sn.protocol") : QString();
    const QString tail = AParams.ByService ? QStringLiteral(", sn.file_id") : QString();
    TCallQuery q;
    q.Sql = QStringLiteral(
                "select to_char(sn.call_dt, '%1'), sn.wire_id, w.name, sn.route,"
                " case sn.dir when 'I' then 'Входящее' when 'O' then 'Исходящее' end, %2, cast(sn.value as text), sn.qty%8"
                " from %3 sn join client_wires w on w.wire_id = sn.wire_id%4"
                " where sn.call_dt >= cast(%5 as timestamp) and sn.call_dt < cast(%6 as timestamp)"
                " and sn.wire_id in (select cw.wire_id from client_wires cw"
                " left join client_wires_ext cwe on cwe.wire_id = cw.wire_id where %7)"
                " order by sn.call_dt, w.name, sn.wire_id, sn.dir, 6, 7")
                .arg(fmt, cols, Table(AParams), join, from, to, w.join(QStringLiteral(" and ")), tail);
    q.Binds = binds;
    return q;
}

TStatTable TNetflowStats::Load(TbuDBConnection *ADB, const TNetflowParams &AParams)
{
    TStatTable t;
    t.Columns = Columns(AParams.ByService);
    const TCallQuery q = BuildQuery(AParams);
    std::unique_ptr<TbuDBRecords> r = ADB->Select(q.Sql, TbuDBQueryOptions(), q.Binds);
    const int n = t.Columns.size();
    for (; !r->Eof(); r->Next()) {
        QVariantList row;
        row.reserve(n);
        for (int i = 0; i < n; ++i)
            row << (r->IsNull(i) ? QVariant()
                    : t.Columns[i].Kind == TStatKind::Integer ? QVariant(r->GetAsInteger(i))
                                                              : QVariant(r->GetAsString(i)));
        t.Rows.push_back(std::move(row));
    }
    return t;
}

namespace {

QString JoinIds(const QList<qint64> &AIds)
{
    QStringList l;
    for (qint64 id : AIds)
        l << QString::number(id);
    return l.join(u',');
}

QList<qint64> SplitIds(const QString &AText)
{
    QList<qint64> out;
    for (const QString &item : AText.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = item.trimmed().toLongLong(&ok);
        if (!ok)
            throw std::runtime_error(QStringLiteral("\"%1\" не является целым числом.").arg(item.trimmed()).toStdString());
        out << id;
    }
    return out;
}

} // namespace

QString TNetflowStats::TemplateText(const TNetflowParams &AParams)
{
    const auto dt = [](const QDateTime &D) { return D.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    QStringList l;
    l << QStringLiteral("StatNetFlowType=%1").arg(int(AParams.Mode)) << QStringLiteral("ByService=%1").arg(AParams.ByService ? 1 : 0)
      << QStringLiteral("Period.Type=-13") << QStringLiteral("Period.From=") + dt(AParams.PeriodFrom)
      << QStringLiteral("Period.To=") + dt(AParams.PeriodTo) << QStringLiteral("Sources=") + JoinIds(AParams.SourceIds)
      << QStringLiteral("Wires=") + JoinIds(AParams.WireIds) << QStringLiteral("FromIP=") + AParams.FromIP.trimmed()
      << QStringLiteral("ToIP=") + AParams.ToIP.trimmed();
    return l.join(u'\n');
}

TNetflowParams TNetflowStats::FromTemplate(const QString &AText)
{
    QHash<QString, QString> v;
    for (const QString &line : AText.split(u'\n')) {
        const int eq = line.indexOf(u'=');
        if (eq > 0)
            v.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
    }
    const auto dt = [](const QString &T) { return QDateTime::fromString(T, QStringLiteral("yyyy-MM-dd HH:mm:ss")); };
    TNetflowParams p;
    const int mode = v.value(QStringLiteral("statnetflowtype")).toInt();
    p.Mode = mode == snmDays ? snmDays : mode == snmMonths ? snmMonths : snmHours;
    p.ByService = v.value(QStringLiteral("byservice")).toInt() == 1;
    p.PeriodFrom = dt(v.value(QStringLiteral("period.from")));
    p.PeriodTo = dt(v.value(QStringLiteral("period.to")));
    p.SourceIds = SplitIds(v.value(QStringLiteral("sources")));
    p.WireIds = SplitIds(v.value(QStringLiteral("wires")));
    p.FromIP = v.value(QStringLiteral("fromip"));
    p.ToIP = v.value(QStringLiteral("toip"));
    return p;
}

QString TNetflowStats::WirePickerCondition(const QList<qint64> &ASourceIds)
{
    return ASourceIds.isEmpty() ? QString() : QStringLiteral("cw.source_id in (%1)").arg(JoinIds(ASourceIds));
}
