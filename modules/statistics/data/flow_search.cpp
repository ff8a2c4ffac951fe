/*
 * Runs a flow search through database functions and converts what surrounds it: files, sources,
 * saved templates and the statistics table. Run checks the filter and the protocol's settings,
 * gets the file list, and for each file starts the search, pulls the output in pages through
 * FetchLines and lets a TFlowOutputReader append records to the shared result. A file that the
 * search reports as unreadable is noted and the run goes on, whereas a bad filter, missing
 * settings or an empty file list end it with an exception. TemplateText and FromTemplate must
 * agree on line names and codes.
 */
#include "statistics/data/flow_search.h"

#include "statistics/data/search_templates.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/dbg.h"
#include "ground/exceptions.h"

#include <QElapsedTimer>
#include <QLocale>

#include <QTimeZone>

namespace {

// This is the text the queries cast to timestamp. Fractions of a second are lost, and an invalid
// time gives an empty text.
QString DtText(const QDateTime &A) { return A.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

// Writes an array literal for the bigint[] casts: ids 3 and 7 give {3,7}, and an empty list gives
// {}.
QString ArrayText(const QList<qint64> &AIds)
{
    QStringList s;
    for (qint64 id : AIds)
        s << QString::number(id);
    return QLatin1Char('{') + s.join(QLatin1Char(',')) + QLatin1Char('}');
}

} // namespace

// True when sessions or logins narrow the search: Files then uses its sessions query and Run
// rebuilds the expression for each file. A login of blanks counts as empty, which agrees with the
// trimmed values that Files passes on.
bool TFlowSearchParams::BySessions() const
{
    return !SenderSessions.isEmpty() || !ReceiverSessions.isEmpty() || !SenderLogin.trimmed().isEmpty()
           || !ReceiverLogin.trimmed().isEmpty();
}

// Lists the files to read, either by sessions or by period. Columns are taken by position, so a
// select list and the indexes under it must change together. Rows of the sessions query also carry
// addresses and a time window of their own; the period query does not set those fields, and Run
// then falls back on the period asked for.
QList<TFlowFile> TFlowSearch::Files(TbuDBConnection *ADB, const TFlowSearchParams &AParams)
{
    // Has to mirror the to_char masks in the queries, or fromString would yield invalid times.
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    if (AParams.BySessions()) {
        std::unique_ptr<TbuDBRecords> r = ADB->Select(
            QStringLiteral("select file_id, file_name, source_id, source_collector_ip,"
                           " to_char(beg_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(end_dt, 'YYYY-MM-DD HH24:MI:SS'), src_ip, dst_ip,"
                           " to_char(start_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(stop_dt, 'YYYY-MM-DD HH24:MI:SS')"
                           " from bvx_netflow.files_by_sessions(cast(:1 as timestamp), cast(:2 as timestamp),"
                           " cast(:3 as bigint[]), cast(:4 as bigint[]), cast(:5 as bigint[]), cast(:6 as bigint[]), :7, :8)"),
            TbuDBQueryOptions(),
            QVariantList{DtText(AParams.From), DtText(AParams.To), ArrayText(AParams.SourceIds), ArrayText(AParams.FileIds),
                         ArrayText(AParams.SenderSessions), ArrayText(AParams.ReceiverSessions), AParams.SenderLogin.trimmed(),
                         AParams.ReceiverLogin.trimmed()});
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
            // A null leaves StartDt invalid, which Run takes as a sign to use the start of the
            // period; StopDt works the same way with its end.
            if (!r->IsNull(8))
                f.StartDt = QDateTime::fromString(r->GetAsString(8), fmt);
            if (!r->IsNull(9))
                f.StopDt = QDateTime::fromString(r->GetAsString(9), fmt);
            files << f;
        }
        return files;
    }
    // The kind travels as one letter, the char value of the enum itself.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select file_id, file_name, source_id, source_collector_ip,"
                       " to_char(beg_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(end_dt, 'YYYY-MM-DD HH24:MI:SS')"
                       " from bvx_netflow.files(cast(:1 as timestamp), cast(:2 as timestamp), cast(:3 as char),"
                       " cast(:4 as bigint[]), cast(:5 as bigint[]))"),
        TbuDBQueryOptions(),
        QVariantList{DtText(AParams.From), DtText(AParams.To), QString(QChar(char(AParams.Kind))), ArrayText(AParams.SourceIds),
                     ArrayText(AParams.FileIds)});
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

QList<TFlowSource> TFlowSearch::Sources(TbuDBConnection *ADB)
{
    // source_id breaks ties between equal names, so their order does not vary from call to call.
    std::unique_ptr<TbuDBRecords> r =
        ADB->Select(QStringLiteral("select source_id, source, name from sources where protocol = 'N' order by name, source_id"),
                    TbuDBQueryOptions(), QVariantList{});
    QList<TFlowSource> out;
    for (; !r->Eof(); r->Next())
        out << TFlowSource{r->GetAsInteger(0), r->GetAsString(1).trimmed(), r->GetAsString(2).trimmed()};
    return out;
}

// Uses the same database function and the same six columns as the period query in Files, but
// passes null in place of the kind and an empty array in place of the file ids.
QList<TFlowFile> TFlowSearch::PickableFiles(TbuDBConnection *ADB, const QDateTime &AFrom, const QDateTime &ATo,
                                            const QList<qint64> &ASourceIds)
{
    const QString fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select file_id, file_name, source_id, source_collector_ip,"
                       " to_char(beg_dt, 'YYYY-MM-DD HH24:MI:SS'), to_char(end_dt, 'YYYY-MM-DD HH24:MI:SS')"
                       " from bvx_netflow.files(cast(:1 as timestamp), cast(:2 as timestamp), null,"
                       " cast(:3 as bigint[]), '{}')"),
        TbuDBQueryOptions(), QVariantList{DtText(AFrom), DtText(ATo), ArrayText(ASourceIds)});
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

// Reads the lines that bvx_host.fetch offers, asking for FetchPiece of them at a time, and hands
// each page over as one block of UTF-8 text. The n of the last row read is passed to the next
// call, so the calls form a chain that starts at 0. Returns the number of lines over all pages.
qint64 TFlowSearch::FetchLines(TbuDBConnection *ADB, const std::function<void(QByteArray &)> &APiece)
{
    qint64 after = 0, total = 0;
    QByteArray piece;
    for (;;) {
        std::unique_ptr<TbuDBRecords> r = ADB->Select(QStringLiteral("select n, line from bvx_host.fetch(:1, :2)"),
                                                      TbuDBQueryOptions(), QVariantList{after, FetchPiece});
        // The buffer is reused for the next page, so APiece must be done with it when it returns.
        // It may change the bytes, as Feed does.
        piece.clear();
        int rows = 0;
        for (; !r->Eof(); r->Next(), ++rows) {
            after = r->GetAsInteger(0);
            piece += r->GetAsString(1).toUtf8();
            // With a line feed after the last line too, a page has no unfinished tail: Feed
            // consumes all of it and nothing has to be carried over to the next page.
            piece += '\n';
        }
        total += rows;
        if (rows > 0)
            APiece(piece);
        // A short page is the last one. If the total is an exact multiple of FetchPiece, one more
        // call brings no rows and ends the loop without calling APiece.
        if (rows < FetchPiece)
            return total;
    }
}

// Checks the texts before building the expression from them. Run calls this once for the typed
// filters and, in a sessions search, again for each file, so that addresses coming from the
// database pass the same check. A refused character raises EbvxException, while an address range
// that does not read raises EConvertError from the builder.
QString TFlowSearch::Expression(const TFlowFilterInputs &AFilters)
{
    // The first entry with a refused character is the one named in the message, so the order of
    // this list is the order of reporting.
    const QString bad = HostileFilterText({{QStringLiteral("Отправители"), AFilters.SenderIPs},
                                           {QStringLiteral("Получатели"), AFilters.ReceiverIPs},
                                           {QStringLiteral("Интерфейс отправителя"), AFilters.SenderIntf},
                                           {QStringLiteral("Интерфейс получателя"), AFilters.ReceiverIntf},
                                           {QStringLiteral("Авт. система отправителя"), AFilters.SenderAS},
                                           {QStringLiteral("Авт. система получателя"), AFilters.ReceiverAS},
                                           {QStringLiteral("Протокол"), AFilters.Protocol}});
    if (!bad.isEmpty())
        throw EbvxException(QStringLiteral("Недопустимый символ в условии отбора (") + bad + QLatin1Char(')'));
    return FlowFilter::BuildRecordFilter(AFilters);
}

// Nothing in AResult is cleared here: records, counts and unreadable files are added to what the
// caller passes in, and records read before an exception stay there. AProgress and APiece may be
// empty.
void TFlowSearch::Run(TbuDBConnection *ADB, const TFlowSearchParams &AParams, TFlowSearchResult &AResult,
                      const std::function<void(const QString &, int, int)> &AProgress,
                      const std::function<void(qint64)> &APiece)
{
    // Built ahead of the queries, so that a bad filter stops the run before the database is asked
    // anything. A sessions search replaces it file by file.
    QString expr = Expression(AParams.Filters);
    // The protocol, its folder and its script are checked before anything runs, in that order.
    const QVariant cfg = ADB->Select(
        QStringLiteral("select coalesce(max(case when ss.use_last_dt then 1 else 0 end), 0), coalesce(max(ss.cdr_file_ext), ''),"
                       " current_setting('TimeZone'), count(p.protocol), coalesce(max(btrim(ss.cdr_path)), ''),"
                       " coalesce(max(btrim(ss.search_script)), '')"
                       " from protocols p left join protocol_search_settings ss on ss.protocol = p.protocol"
                       " where p.protocol = 'N'"),
        QVariantList{});
    // Aggregates without a group by give one row even when the protocol is missing, so a count of
    // 0 is what shows its absence. The left join keeps a protocol that has no settings, which then
    // fails on the empty path.
    const QVariantList c = cfg.toList();
    if (c.value(3).toInt() == 0)
        throw EbvxException(QStringLiteral("Не найден протокол Netflow"));
    if (c.value(4).toString().isEmpty())
        throw EbvxException(QStringLiteral("Не указан путь к файлам данных для протокола Netflow"));
    if (c.value(5).toString().isEmpty())
        throw EbvxException(QStringLiteral("Не указан сценарий поиска CDR для протокола Netflow"));
    const bool useLast = c.value(0).toInt() == 1;
    const QString addExt = c.value(1).toString();
    // The database session's zone decides how wall times are read and shown; the program's own
    // zone steps in when Qt does not know the name.
    QTimeZone zone(c.value(2).toString().toLatin1());
    if (!zone.isValid())
        zone = QTimeZone::systemTimeZone();

    const bool debug = DbgWindowExists();
    if (debug)
        DbgOut(QStringLiteral("Получение списка файлов..."));
    const QList<TFlowFile> files = Files(ADB, AParams);
    // Single files that fail later are only collected, but a period without files is an error.
    if (files.isEmpty())
        throw EbvxException(QStringLiteral("Информация за данный период отсутствует"));
    int i = 0;
    for (const TFlowFile &f : files) {
        ++i;
        TFlowReadOptions o;
        o.Kind = AParams.Kind;
        o.FileId = f.FileId;
        o.FilterByTime = !AParams.DontFilterByTime;
        o.UseLastDt = useLast;
        o.Zone = zone;
        // The file's own window comes first and the period's ends serve otherwise. Both are wall
        // times, so they must be converted with the zone given to the reader, or the window would
        // be off by the difference between the zones.
        o.FileStart = TFlowOutputReader::ToUnix(f.StartDt.isValid() ? f.StartDt : AParams.From, zone);
        o.FileStop = TFlowOutputReader::ToUnix(f.StopDt.isValid() ? f.StopDt : AParams.To, zone);
        if (debug)
            DbgOut(QStringLiteral("file_id: %1").arg(f.FileId));
        if (AParams.BySessions()) {
            // The sessions' addresses join the typed ones, for this file only.
            TFlowFilterInputs in = AParams.Filters;
            // DelimitedIPList drops an address that was both typed and found for the session, so
            // the expression does not repeat it.
            in.SenderIPs = DelimitedIPList(in.SenderIPs, f.SrcIp);
            in.ReceiverIPs = DelimitedIPList(in.ReceiverIPs, f.DstIp);
            if (debug) {
                DbgOut(QStringLiteral("src_ip: ") + in.SenderIPs);
                DbgOut(QStringLiteral("dst_ip: ") + in.ReceiverIPs);
            }
            expr = Expression(in);
        }
        // The bounds go to the database search as well as to the reader. With time filtering off
        // they span 0 to the largest signed 32-bit number of seconds, and the reader's own check
        // is switched off through FilterByTime.
        const qint64 start = AParams.DontFilterByTime ? 0 : o.FileStart;
        const qint64 end = AParams.DontFilterByTime ? 2147483647 : o.FileStop;
        if (debug && !AParams.DontFilterByTime) {
            const QString fmt = QString::fromLatin1("dd.MM.yyyy HH:mm:ss");
            DbgOut(QStringLiteral("{START_TIME}: ") + TFlowOutputReader::FromUnix(start, zone).toString(fmt));
            DbgOut(QStringLiteral("{END_TIME}: ") + TFlowOutputReader::FromUnix(end, zone).toString(fmt));
        }
        QElapsedTimer ticks;
        ticks.start();
        // A provisional name for the progress call; the name returned by the search replaces it
        // below.
        QString readName = FlowFileName(f.FileName, AParams.Kind);
        if (AProgress)
            AProgress(readName, i, int(files.size()));
        bool ok = false;
        QString why;
        // The first attempt asks for the plain file and the second for the one with the added
        // extension, which is tried only if an extension is set up. An empty error text means
        // success. When both attempts fail, the name and error of the second are the ones
        // reported.
        for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
            if (attempt == 1 && addExt.isEmpty())
                break;
            const QVariantList res =
                ADB->Select(QStringLiteral("select line_count, read_name, error_text from bvx_netflow.search(:1, "
                                           "cast(:2 as char), cast(:3 as boolean), :4, :5, :6, :7)"),
                            QVariantList{f.FileId, QString(QChar(char(AParams.Kind))), attempt == 1 ? QStringLiteral("true")
                                                                                          : QStringLiteral("false"),
                                         AParams.Aggregate ? QStringLiteral("CALC") : QStringLiteral("SHOW"), start, end, expr})
                    .toList();
            readName = res.value(1).toString();
            why = res.value(2).toString();
            ok = why.isEmpty();
            if (debug) {
                DbgOut(QStringLiteral("[%1 ticks]").arg(ticks.elapsed()));
                if (!ok)
                    DbgOut(QStringLiteral("File: %1, Error: %2").arg(readName, res.value(2).toString()));
            }
        }
        if (!ok) {
            // The two lists grow together, so one index stands for the same file in both.
            AResult.Unreadable << readName;
            AResult.UnreadableErrors << why;
            continue;
        }
        // Has to be set before the reader is made, because the reader copies its options.
        o.FileName = readName;
        TFlowOutputReader reader(o);
        // The counts are taken even when a piece's check stops the search.
        struct TAddStats
        {
            const TFlowOutputReader &R;
            TFlowReadStats &S;
            // add is declared after reader and is therefore destroyed first, while the reader it
            // refers to still exists.
            ~TAddStats()
            {
                S.Lines += R.Stats().Lines;
                S.ShortLines += R.Stats().ShortLines;
                S.Dropped += R.Stats().Dropped;
                S.Added += R.Stats().Added;
            }
        } add{reader, AResult.Stats};
        // The fetch is given no file id, so the output is read out here, before the search for the
        // next file starts. APiece receives the number of records gathered over all files so far,
        // not those of this page, and can end the run by throwing.
        FetchLines(ADB, [&](QByteArray &piece) {
            reader.Feed(piece.data(), piece.size(), AResult.Records);
            if (APiece)
                APiece(qint64(AResult.Records.size()));
        });
        if (debug)
            DbgOut(QStringLiteral("== LOADED %1 recs from %2 recs [%3 ticks]")
                       .arg(reader.Stats().Added)
                       .arg(reader.Stats().Lines)
                       .arg(ticks.elapsed()));
    }
}

namespace {

// TemplateText writes with this format and FromTemplate reads with it, so a change would make the
// periods in stored templates fail to parse.
const char *const kDtFormat = "dd.MM.yyyy HH:mm:ss";

// FromTemplate maps these codes back and takes anything other than 1 and 2 as unknown.
QString KindCode(TFlowFileKind AKind)
{
    return AKind == ffkProcessed ? QStringLiteral("1") : AKind == ffkIgnored ? QStringLiteral("2") : QStringLiteral("0");
}

} // namespace

// Writes a template as named lines for FromTemplate. The ends of the period are stored for type
// -13 alone; other types are kept as their number. The Aggregate line is written only when the
// flag is on.
QString TFlowSearch::TemplateText(const TFlowTemplate &ATemplate)
{
    QString out;
    const auto line = [&out](const char *AName, const QString &AValue) {
        out += TSearchTemplates::Line(QString::fromLatin1(AName), AValue);
    };
    line("Period.Type", QString::number(ATemplate.PeriodType));
    if (ATemplate.PeriodType == -13) {
        line("Period.From", ATemplate.From.toString(QString::fromLatin1(kDtFormat)));
        line("Period.To", ATemplate.To.toString(QString::fromLatin1(kDtFormat)));
    }
    // Written for every template, so a text made here has a kind for FromTemplate to find.
    line("Type", KindCode(ATemplate.Kind));
    QStringList ids;
    for (qint64 id : ATemplate.SourceIds)
        ids << QString::number(id);
    line("Sources", ids.join(QLatin1Char(',')));
    line("Sender.IP", ATemplate.Filters.SenderIPs);
    line("Sender.Intf", ATemplate.Filters.SenderIntf);
    line("Sender.AS", ATemplate.Filters.SenderAS);
    line("Dest.IP", ATemplate.Filters.ReceiverIPs);
    line("Dest.Intf", ATemplate.Filters.ReceiverIntf);
    line("Dest.AS", ATemplate.Filters.ReceiverAS);
    line("Protocol", ATemplate.Filters.Protocol);
    if (ATemplate.Aggregate)
        line("Aggregate", QStringLiteral("1"));
    return out;
}

// Rebuilds a template from its text. A period type that is no number becomes 0. A source outside
// AKnownSources raises an exception, so a partly filled template does not reach the caller.
TFlowTemplate TFlowSearch::FromTemplate(const QString &AText, const QList<qint64> &AKnownSources)
{
    const auto v = [&AText](const char *AName) { return TSearchTemplates::Value(AText, QString::fromLatin1(AName)); };
    TFlowTemplate t;
    bool ok = false;
    const int type = v("Period.Type").toInt(&ok);
    t.PeriodType = ok ? type : 0;
    if (t.PeriodType == -13) {
        t.From = QDateTime::fromString(v("Period.From"), QString::fromLatin1(kDtFormat));
        t.To = QDateTime::fromString(v("Period.To"), QString::fromLatin1(kDtFormat));
    }
    const QString kind = v("Type").trimmed();
    // Kind becomes unknown both for code 0 and for a text without a code; HasKind tells the two
    // apart.
    t.HasKind = !kind.isEmpty();
    t.Kind = kind == u"1" ? ffkProcessed : kind == u"2" ? ffkIgnored : ffkUnknown;
    // Ids may come quoted with "'".
    for (QString s : v("Sources").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        s = s.trimmed();
        // '12' becomes 12, and a doubled quote inside becomes a single one. Left in place, the
        // quotes would make toLongLong refuse the id.
        if (s.size() >= 2 && s.startsWith(QLatin1Char('\'')) && s.endsWith(QLatin1Char('\'')))
            s = s.mid(1, s.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        if (s.isEmpty())
            continue;
        const qint64 id = s.toLongLong(&ok);
        // Catches text that is no number as well as an id that is not known. The message shows the
        // id after trimming and unquoting.
        if (!ok || !AKnownSources.contains(id))
            throw EbvxException(QStringLiteral("Источник с кодом %1 не найден.").arg(s));
        t.SourceIds << id;
    }
    t.Filters.SenderIPs = v("Sender.IP");
    t.Filters.SenderIntf = v("Sender.Intf");
    t.Filters.SenderAS = v("Sender.AS");
    t.Filters.ReceiverIPs = v("Dest.IP");
    t.Filters.ReceiverIntf = v("Dest.Intf");
    t.Filters.ReceiverAS = v("Dest.AS");
    t.Filters.Protocol = v("Protocol");
    t.Aggregate = v("Aggregate") == u"1";
    return t;
}

// Builds a readable summary as lines joined by CR LF. Filters that are empty add no line, while
// the kind is stated every time. Period types outside -13 to -1 get no period line.
QString TFlowSearch::TemplateDescription(const TFlowTemplate &ATemplate, const QString &ASourcesSummary)
{
    QStringList l;
    if (ATemplate.PeriodType == -13) {
        l << QStringLiteral("Данные за ") + ATemplate.From.toString(QString::fromLatin1(kDtFormat)) + QStringLiteral(" - ")
                 + ATemplate.To.toString(QString::fromLatin1(kDtFormat));
    } else if (ATemplate.PeriodType < 0 && ATemplate.PeriodType >= -12) {
        // Types -1 to -12 are months by number, so -3 gives March. FromTemplate fills From for
        // type -13 alone, so a month template read from text is shown with the current year.
        l << QStringLiteral("Данные за ") + QLocale(QLocale::Russian).standaloneMonthName(-ATemplate.PeriodType) + QLatin1Char(' ')
                 + QString::number(ATemplate.From.isValid() ? ATemplate.From.date().year() : QDate::currentDate().year());
    }
    l << (ATemplate.Kind == ffkProcessed ? QStringLiteral("Обработанные")
                                 : ATemplate.Kind == ffkIgnored ? QStringLiteral("Исключения") : QStringLiteral("Неизвестные"));
    if (!ASourcesSummary.isEmpty())
        l << ASourcesSummary;
    // Address lists are cut for display: one of 41 characters or more is shown as its first 40 and
    // three dots, and one of exactly 40 stays whole.
    const auto list = [&l](const QString &ACaption, const QString &AList) {
        if (!AList.isEmpty())
            l << ACaption + QStringLiteral(": ") + (AList.size() > 40 ? AList.left(40) + QStringLiteral("...") : AList);
    };
    // Captions passed here bring their own colon, whereas list adds it.
    const auto field = [&l](const QString &ACaption, const QString &AText) {
        if (!AText.isEmpty())
            l << ACaption + AText;
    };
    list(QStringLiteral("IP-адреса отправителей"), ATemplate.Filters.SenderIPs);
    field(QStringLiteral("Интерфейс отправителей: "), ATemplate.Filters.SenderIntf);
    field(QStringLiteral("Авт. система отправителей: "), ATemplate.Filters.SenderAS);
    list(QStringLiteral("IP-адреса получателей"), ATemplate.Filters.ReceiverIPs);
    field(QStringLiteral("Интерфейс получателей: "), ATemplate.Filters.ReceiverIntf);
    field(QStringLiteral("Авт. система получателей: "), ATemplate.Filters.ReceiverAS);
    if (ATemplate.Aggregate)
        l << QStringLiteral("Данные агрегируются");
    return l.join(QStringLiteral("\r\n"));
}


// Turns records into rows of the statistics table. Cells meet their columns by position, so the
// column list and the row built below must change together. End time, interfaces, autonomous
// systems and ErrMsg are not carried over.
TStatTable TFlowSearch::AsStatTable(const std::vector<TFlowRecord> &ARecords)
{
    TStatTable t;
    t.Columns = {{QStringLiteral("beg_dt"), QStringLiteral("Время"), TStatKind::DateTime},
                 {QStringLiteral("beg_time1h"), QStringLiteral("Время (по 1 ч)"), TStatKind::DateTime},
                 {QStringLiteral("route_ip"), QStringLiteral("Маршрутизатор"), TStatKind::Text},
                 {QStringLiteral("sou_ip"), QStringLiteral("Отправитель"), TStatKind::Text},
                 {QStringLiteral("dest_ip"), QStringLiteral("Получатель"), TStatKind::Text},
                 {QStringLiteral("protocol"), QStringLiteral("Протокол (код)"), TStatKind::Integer},
                 {QStringLiteral("prot_code"), QStringLiteral("Протокол"), TStatKind::Text},
                 {QStringLiteral("sou_port"), QStringLiteral("Порт Отправителя"), TStatKind::Text},
                 {QStringLiteral("dest_port"), QStringLiteral("Порт Получателя"), TStatKind::Text},
                 {QStringLiteral("file_name"), QStringLiteral("Файл"), TStatKind::Text},
                 {QStringLiteral("qty"), QStringLiteral("Байт"), TStatKind::Decimal}};
    t.Rows.reserve(ARecords.size());
    // Year first and padded with zeros, so that these texts compare in time order.
    const QString f = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // 167772161 becomes 10.0.0.1. An address that did not read gives a null cell instead of
    // 0.0.0.0.
    const auto ip = [](bool ASet, uint32_t A) {
        return ASet ? QVariant(QStringLiteral("%1.%2.%3.%4").arg(A >> 24).arg((A >> 16) & 255).arg((A >> 8) & 255).arg(A & 255))
                    : QVariant();
    };
    // The second cell is the start rounded down to the hour, so 14:37:12 falls under 14:00:00. Qty
    // is passed as decimal text, which keeps all the digits of a 64-bit count.
    for (const TFlowRecord &r : ARecords)
        t.Rows.push_back({r.BegDt.toString(f), FlowRoundTime(r.BegDt, 3600).toString(f), QString::fromLatin1(r.RouteIp),
                          ip(r.SouIpSet, r.SouIp), ip(r.DestIpSet, r.DestIp), qint64(r.Protocol), InetProtoName(r.Protocol),
                          QString::fromLatin1(r.SouPort), QString::fromLatin1(r.DestPort), r.FileName,
                          QString::number(r.Qty)});
    return t;
}
