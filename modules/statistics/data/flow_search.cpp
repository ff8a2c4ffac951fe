#include "statistics/data/flow_search.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "ground/exceptions.h"

#include <QTimeZone>

namespace {

QString DtText(const QDateTime &A) { return A.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString ArrayText(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return QLatin1Char('{') + s.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

bool TFlowSearchParams::BySessions() const
{
    return !SenderSessions.isEmpty() || !ReceiverSessions.isEmpty() || !SenderLogin.trimmed().isEmpty()
           || !ReceiverLogin.trimmed().isEmpty();
}

QList<TFlowFile> TFlowSearch::Files(TbuDBConnection *ADB, const TFlowSearchParams &P)
{
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    if (P.BySessions()) {
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select file_id, file_name, source_id, source_collector_ip,"
                           " to_char(beg_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(end_dt, 'YYYY-MM-DD HH24:MI:SS'), src_ip, dst_ip,"
                           " to_char(start_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(stop_dt, 'YYYY-MM-DD HH24:MI:SS')"
                           " from bvx_netflow.files_by_sessions(cast(:1 as timestamp), cast(:2 as timestamp),"
                           " cast(:3 as bigint[]), cast(:4 as bigint[]), cast(:5 as bigint[]), cast(:6 as bigint[]), :7, :8)"),
            TbuDBQueryOptions(),
            QVariantList{DtText(P.From), DtText(P.To), ArrayText(P.SourceIds), ArrayText(P.FileIds),
                         ArrayText(P.SenderSessions), ArrayText(P.ReceiverSessions), P.SenderLogin.trimmed(),
                         P.ReceiverLogin.trimmed()});
        QList<TFlowFile> files;
        for (; !r->Eof(); r->Next()) {
            TFlowFile f;
            f.FileId = r->GetAsInteger(0);
            f.FileName = r->GetAsString(1);
            f.SourceId = r->GetAsInteger(2);
            f.CollectorIp = r->GetAsString(3);
            if (!r->IsNull(4))
                f.BegDt = QDateTime::fromString(r->GetAsString(4), fmt);
            if (!r->IsNull(5))
                f.EndDt = QDateTime::fromString(r->GetAsString(5), fmt);
            f.SrcIp = r->GetAsString(6);
            f.DstIp = r->GetAsString(7);
            if (!r->IsNull(8))
                f.StartDt = QDateTime::fromString(r->GetAsString(8), fmt);
            if (!r->IsNull(9))
                f.StopDt = QDateTime::fromString(r->GetAsString(9), fmt);
            files << f;
        }
        return files;
    }
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select file_id, file_name, source_id, source_collector_ip,"
                       " to_char(beg_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(end_dt, 'YYYY-MM-DD HH24:MI:SS')"
                       " from bvx_netflow.files(cast(:1 as timestamp), cast(:2 as timestamp), cast(:3 as char),"
                       " cast(:4 as bigint[]), cast(:5 as bigint[]))"),
        TbuDBQueryOptions(),
        QVariantList{DtText(P.From), DtText(P.To), QString(QChar(char(P.Kind))), ArrayText(P.SourceIds),
                     ArrayText(P.FileIds)});
    QList<TFlowFile> files;
    for (; !r->Eof(); r->Next()) {
        TFlowFile f;
        f.FileId = r->GetAsInteger(0);
        f.FileName = r->GetAsString(1);
        f.SourceId = r->GetAsInteger(2);
        f.CollectorIp = r->GetAsString(3);
        if (!r->IsNull(4))
            f.BegDt = QDateTime::fromString(r->GetAsString(4), fmt);
        if (!r->IsNull(5))
            f.EndDt = QDateTime::fromString(r->GetAsString(5), fmt);
        files << f;
    }
    return files;
}

qint64 TFlowSearch::FetchLines(TbuDBConnection *ADB, const std::function<void(QByteArray &)> &APiece)
{
    qint64 after = 0, total = 0;
    QByteArray piece;
    for (;;) {
        std::unique_ptr<TbuDBRecords> r = ADB->Select(QStringLiteral("select n, line from bvx_netflow.fetch(:1, :2)"),
                                                      TbuDBQueryOptions(), QVariantList{after, FetchPiece});
        piece.clear();
        int rows = 0;
        for (; !r->Eof(); r->Next(), ++rows) {
            after = r->GetAsInteger(0);
            piece += r->GetAsString(1).toUtf8();
            piece += '\n';
        }
        total += rows;
        if (rows > 0)
            APiece(piece);
        if (rows < FetchPiece)
            return total;
    }
}

QString TFlowSearch::Expression(const TFlowFilterInputs &F)
{
    const QString bad = HostileFilterText({{QStringLiteral("Отправители"), F.SenderIPs},
                                           {QStringLiteral("Получатели"), F.ReceiverIPs},
                                           {QStringLiteral("Интерфейс отправителя"), F.SenderIntf},
                                           {QStringLiteral("Интерфейс получателя"), F.ReceiverIntf},
                                           {QStringLiteral("Авт. система отправителя"), F.SenderAS},
                                           {QStringLiteral("Авт. система получателя"), F.ReceiverAS},
                                           {QStringLiteral("Протокол"), F.Protocol}});
    if (!bad.isEmpty())
        throw EbvxException(QStringLiteral("Недопустимый символ в условии отбора (") + bad + QLatin1Char(')'));
    return FlowFilter::BuildRecordFilter(F);
}

void TFlowSearch::Run(TbuDBConnection *ADB, const TFlowSearchParams &P, TFlowSearchResult &AResult,
                      const std::function<void(const QString &, int, int)> &AProgress)
{
    QString expr = Expression(P.Filters);
    const QVariant cfg = ADB->Select(
        QStringLiteral("select coalesce(max(case when use_last_dt then 1 else 0 end), -1), coalesce(max(cdr_file_ext), ''),"
                       " current_setting('TimeZone') from protocol_search_settings where protocol = 'N'"),
        QVariantList{});
    const QVariantList c = cfg.toList();
    if (c.value(0).toInt() < 0)
        throw EbvxException(QStringLiteral("Не указан сценарий поиска CDR для протокола Netflow"));
    const bool useLast = c.value(0).toInt() == 1;
    const QString addExt = c.value(1).toString();
    QTimeZone zone(c.value(2).toString().toLatin1());
    if (!zone.isValid())
        zone = QTimeZone::systemTimeZone();

    const QList<TFlowFile> files = Files(ADB, P);
    if (files.isEmpty())
        throw EbvxException(QStringLiteral("Информация за данный период отсутствует"));
    int i = 0;
    for (const TFlowFile &f : files) {
        ++i;
        TFlowReadOptions o;
        o.Kind = P.Kind;
        o.FileId = f.FileId;
        o.FilterByTime = !P.DontFilterByTime;
        o.UseLastDt = useLast;
        o.Zone = zone;
        o.FileStart = TFlowOutputReader::ToUnix(f.StartDt.isValid() ? f.StartDt : P.From, zone);
        o.FileStop = TFlowOutputReader::ToUnix(f.StopDt.isValid() ? f.StopDt : P.To, zone);
        if (P.BySessions()) {
            // The sessions' addresses join the typed ones, for this file only.
            TFlowFilterInputs in = P.Filters;
            in.SenderIPs = DelimitedIPList(in.SenderIPs, f.SrcIp);
            in.ReceiverIPs = DelimitedIPList(in.ReceiverIPs, f.DstIp);
            expr = Expression(in);
        }
        const qint64 start = P.DontFilterByTime ? 0 : o.FileStart;
        const qint64 end = P.DontFilterByTime ? 2147483647 : o.FileStop;
        QString readName = FlowFileName(f.FileName, P.Kind);
        if (AProgress)
            AProgress(readName, i, int(files.size()));
        bool ok = false;
        for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
            if (attempt == 1 && addExt.isEmpty())
                break;
            const QVariantList res =
                ADB->Select(QStringLiteral("select line_count, read_name, error_text from bvx_netflow.search(:1, "
                                           "cast(:2 as char), cast(:3 as boolean), :4, :5, :6, :7)"),
                            QVariantList{f.FileId, QString(QChar(char(P.Kind))), attempt == 1 ? QStringLiteral("true")
                                                                                          : QStringLiteral("false"),
                                         P.Aggregate ? QStringLiteral("CALC") : QStringLiteral("SHOW"), start, end, expr})
                    .toList();
            readName = res.value(1).toString();
            ok = res.value(2).toString().isEmpty();
        }
        if (!ok) {
            AResult.Unreadable << readName;
            continue;
        }
        o.FileName = readName;
        TFlowOutputReader reader(o);
        FetchLines(ADB, [&](QByteArray &piece) { reader.Feed(piece.data(), piece.size(), AResult.Records); });
        const TFlowReadStats &s = reader.Stats();
        AResult.Stats.Lines += s.Lines;
        AResult.Stats.ShortLines += s.ShortLines;
        AResult.Stats.Dropped += s.Dropped;
        AResult.Stats.Added += s.Added;
    }
}
