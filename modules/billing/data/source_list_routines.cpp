// The usage-record sources list (see the header).
#include "billing/data/source_list_routines.h"

#include "base/db_connection.h"
#include "base/in_words.h"

#include <QStringList>
#include <QVariant>

#include <memory>

// Reads the usage-record sources and their service classes for a list, words the question before a
// deletion, and deletes the chosen sources. The two readers replace most nulls in the SQL and then
// copy the columns by position into plain rows. The deletion joins a transaction the caller has
// open, or else runs in one of its own.
QList<TSourceRow> SourceRows(TbuDBConnection *ADB, const QString &AServiceClass)
{
    QList<TSourceRow> out;
    // The columns are read below by index, so a new one belongs at the end or the indexes must
    // follow. A null is_active counts as active both in the column and in the order, and source_id
    // settles equal names so that the list keeps its order between reads.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select s.source_id, coalesce(s.service_class, ''), coalesce(s.source, ''), s.name,"
                       " coalesce(s.protocol, ''), coalesce(p.name, ''), coalesce(s.is_active, 1), coalesce(s.is_virtual, 0),"
                       " to_char(s.begin_date, 'YYYY-MM-DD HH24:MI:SS'), to_char(s.max_call_dt, 'YYYY-MM-DD HH24:MI:SS'),"
                       " to_char(s.last_tariff_dt, 'YYYY-MM-DD HH24:MI:SS'), coalesce(s.min_period_alert, 0),"
                       " case s.is_check_ok when 1 then 'ok' when 0 then 'nok' else '' end,"
                       " coalesce(c.name, ''), coalesce(ci.name, ci.code, '')"
                       "  from sources s left join protocols p on p.protocol = s.protocol"
                       "  left join companies c on c.company_id = s.company_id"
                       "  left join company_info ci on ci.company_info_id = s.company_info_id"
                       " where coalesce(cast(:1 as varchar), '') = '' or s.service_class = cast(:1 as varchar)"
                       " order by case when coalesce(s.is_active, 1) = 1 then 0 else 1 end, s.name, s.source_id"),
        TbuDBQueryOptions(), QVariantList{AServiceClass});
    // Timestamps travel as text; the to_char pattern in the query and the pattern here must
    // describe the same layout, for example 2026-03-01 10:00:00. An empty text gives an invalid
    // QDateTime.
    const auto ts = [&](int I) {
        const QString s = r->GetAsString(I);
        return s.isEmpty() ? QDateTime() : QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    for (; !r->Eof(); r->Next()) {
        TSourceRow s;
        s.Id = r->GetAsInteger(0);
        s.ServiceClass = r->GetAsString(1);
        s.Code = r->GetAsString(2);
        s.Name = r->GetAsString(3);
        s.Protocol = r->GetAsString(4);
        s.ProtocolName = r->GetAsString(5);
        s.Active = r->GetAsInteger(6) != 0;
        s.Virtual = r->GetAsInteger(7) != 0;
        s.BeginDate = ts(8);
        s.MaxCallDt = ts(9);
        s.LastTariffDt = ts(10);
        s.MinPeriodAlert = r->GetAsInteger(11);
        // Three states: is_check_ok 1 arrives as ok, 0 as nok, and null or another number as the
        // empty text.
        s.CheckOk = r->GetAsString(12);
        s.Company = r->GetAsString(13);
        s.CompanyInfo = r->GetAsString(14);
        out << s;
    }
    return out;
}

QList<TServiceClassItem> SourceServiceClasses(TbuDBConnection *ADB)
{
    QList<TServiceClassItem> out;
    // A class whose wire_types holds only spaces is left out too, since btrim makes it empty and
    // nullif then makes it null.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select service_class, name from service_classes where nullif(btrim(wire_types), '') is not null"
                       " order by name"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out << TServiceClassItem{r->GetAsString(0), r->GetAsString(1)};
    return out;
}

void DeleteSources(TbuDBConnection *ADB, const QList<qint64> &AIds)
{
    // The ids become one array literal: 3 and 8 give {3,8}. An empty list gives {}, which matches
    // no row, so nothing is deleted.
    QStringList ids;
    for (qint64 id : AIds)
        ids << QString::number(id);
    // Remembered before the start, because afterwards InTransaction no longer tells whose
    // transaction it is. One that the caller opened is neither committed nor rolled back here.
    const bool own = !ADB->InTransaction();
    if (own)
        ADB->StartTransaction();
    try {
        ADB->Execute(QStringLiteral("delete from sources where source_id = any (cast(:1 as bigint[]))"),
                     QVariantList{u'{' + ids.join(u',') + u'}'}, TbuDBQueryOptions());
        if (own)
            ADB->Commit();
    } catch (...) {
        // The second test skips the rollback when the transaction has already ended, for example
        // after a failed start.
        if (own && ADB->InTransaction())
            ADB->Rollback();
        throw;
    }
}

QString DeleteSourcesQuestion(const QList<QString> &ANames)
{
    // The name is taken only when there is exactly one, so an empty list goes to the counted form
    // and first is never called on it.
    const QString what = ANames.size() == 1
                             ? u'"' + ANames.first() + u'"'
                             : FormatPlural(QStringLiteral("%d источник%s"), ANames.size(), QStringLiteral("ов"), QString(),
                                            QStringLiteral("а"));
    return QStringLiteral("Вы действительно хотите удалить %1?").arg(what);
}
