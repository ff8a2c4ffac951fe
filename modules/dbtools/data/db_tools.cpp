// The database tools' reads and writes (see the header).
#include "dbtools/data/db_tools.h"

#include "base/db_connection.h"
#include "containers/search_masks.h"

#include <QStringDecoder>
#include <QVariant>

#include <cmath>
#include <cstring>

namespace {

// Writes a PostgreSQL array literal: A and B,C give {"A","B,C"}, and an empty list gives {}. Every
// item is quoted, so commas, braces, blanks or the word NULL inside one remain plain text.
QString TextArray(const QStringList &AItems)
{
    QStringList parts;
    for (QString s : AItems) {
        // Backslashes are doubled first. The other way round, the backslash just put before a
        // quote would be doubled too and the quote would end the item early.
        s.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
        parts << u'"' + s + u'"';
    }
    return u'{' + parts.join(u',') + u'}';
}

// The null keeps its date-time type, which a bare QVariant() would lose.
QVariant TimeOrNull(const QDateTime &ADt)
{
    return ADt.isValid() ? QVariant(ADt) : QVariant(QMetaType(QMetaType::QDateTime));
}

// A null column gives an invalid QDateTime, the same mark for "no time" that TimeOrNull turns back
// into null.
QDateTime Dt(const TbuDBRecords &R, int ACol)
{
    return R.IsNull(ACol) ? QDateTime() : R.GetAsVariant(ACol).toDateTime();
}

// One call and its commit, or nothing of it.
template <class F>
auto Committed(TbuDBConnection *ADB, F &&AWork)
{
    try {
        // The result is held until the commit has passed, so a failed commit throws instead of
        // returning it. The variable cannot be void, which is why work without a result returns 0.
        auto r = AWork();
        ADB->Commit();
        return r;
    } catch (...) {
        try {
            ADB->Rollback();
        } catch (...) {
            // the first error is the one to report
        }
        throw;
    }
}

// For queries that give a single value of bytes; a null comes back as an empty array.
QByteArray BytesCall(TbuDBConnection *ADB, const QString &ASql, const QVariantList &AParams)
{
    return Committed(ADB, [&] { return ADB->Select(ASql, AParams).toByteArray(); });
}

} // namespace

// ---- Event log -------------------------------------------------------------------------------

QList<QPair<QString, QString>> EventLevels()
{
    // The codes are text because an event row carries its level as text too.
    return {{QStringLiteral("0"), QStringLiteral("Ошибки")},
            {QStringLiteral("1"), QStringLiteral("Предупреждения")},
            {QStringLiteral("2"), QStringLiteral("Информационные")}};
}

QList<QPair<qint64, QString>> EventTypes(TbuDBConnection *ADB)
{
    QList<QPair<qint64, QString>> out;
    // A type without a description shows its code, and the sorting goes by the text shown,
    // whichever of the two it is.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select event_type_id, coalesce(description, event_code) d from event_types order by d"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out << qMakePair(r->GetAsInteger(0), r->GetAsString(1));
    return out;
}

QList<TEventRow> FindEvents(TbuDBConnection *ADB, const TEventFilter &AFilter)
{
    const QString text = AFilter.Text.trimmed();
    // A type id of 0 means any type and is sent as a typed null. The text is made into a LIKE
    // pattern only when something is left after trimming. The columns below are read by position,
    // in the order of this select.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select event_id, event_dt, elevel, session_id, sid, module, type_id, type_descr, person_id,"
                       " person_name, description, company_id, company from bvx_log_search.find_events(:1, :2, :3, :4, :5)"),
        TbuDBQueryOptions(),
        QVariantList{AFilter.From, AFilter.To, AFilter.Level,
                     AFilter.TypeId ? QVariant(AFilter.TypeId) : QVariant(QMetaType(QMetaType::LongLong)),
                     text.isEmpty() ? QString() : MakeSearchLikePattern(text)});
    QList<TEventRow> out;
    for (; !r->Eof(); r->Next()) {
        TEventRow e;
        e.Id = r->GetAsInteger(0);
        e.Dt = Dt(*r, 1);
        // Trimmed so that padding in the column cannot keep the level from matching the codes of
        // EventLevels.
        e.Level = r->GetAsString(2).trimmed();
        e.SessionId = r->GetAsInteger(3);
        e.Sid = r->GetAsInteger(4);
        e.Module = r->GetAsString(5);
        e.TypeId = r->GetAsInteger(6);
        e.TypeDescr = r->GetAsString(7);
        e.PersonId = r->GetAsInteger(8);
        e.PersonName = r->GetAsString(9);
        e.Description = r->GetAsString(10);
        e.CompanyId = r->GetAsInteger(11);
        e.Company = r->GetAsString(12);
        out << e;
    }
    return out;
}

// Finds a mark like [#12-3_4]. In "err [#12-3_4] x" the bracket is at 4, so Ref is "12-3_4", Start
// is 5 (the # sign) and Stop is 12 (the closing bracket): Start up to but not including Stop
// covers "#12-3_4". Only the first "[#" in the text is looked at, and without a valid mark the
// result is left as constructed.
TDebugRef FindDebugRef(const QString &AText)
{
    TDebugRef ref;
    const int open = AText.indexOf(QLatin1String("[#"));
    if (open < 0)
        return ref;
    const int close = AText.indexOf(u']', open + 2);
    if (close < 0)
        return ref;
    const QString inner = AText.mid(open + 2, close - open - 2);
    // A mark needs at least two characters between "[#" and the bracket.
    if (inner.size() < 2)
        return ref;
    // isDigit also accepts the digits of other scripts; the limit of 128 leaves just 0 to 9,
    // besides the hyphen and the underscore.
    for (QChar c : inner)
        if (!(c.isDigit() && c.unicode() < 128) && c != u'-' && c != u'_')
            return ref;
    ref.Ref = inner;
    ref.Start = open + 1;
    ref.Stop = close;
    return ref;
}

// ---- Server log ------------------------------------------------------------------------------

const QList<int> &LogLineCounts()
{
    // TailServerLog refuses a count that is not in this list, so a new choice has to be added
    // here. The list is static, which keeps the returned reference valid.
    static const QList<int> counts{500, 1000, 5000, 10000, 20000};
    return counts;
}

int AseTriggerStatus(TbuDBConnection *ADB)
{
    const QVariant v = Committed(ADB, [&] { return ADB->Select(QStringLiteral("select bvx_dbtools.ase_status()"), QVariantList{}); });
    // A null status is reported as 0.
    return v.isNull() ? 0 : v.toInt();
}

void SwitchAseTrigger(TbuDBConnection *ADB, bool AEnable)
{
    // The call gives no value; the 0 is there for Committed, which needs one to return.
    Committed(ADB, [&] {
        ADB->Execute(QStringLiteral("call bvx_dbtools.switch_ase(:1)"), QVariantList{AEnable}, TbuDBQueryOptions());
        return 0;
    });
}

// Day and month, an underscore and, on request, the time without its trailing zero pairs. For 5
// March, 14:30:00 gives "0503_1430" and 14:00:05 gives "0503_140005"; without the time it is
// "0503_".
QString LogDayPrefix(const QDateTime &ADate, bool ATime)
{
    QString p = ADate.date().toString(QStringLiteral("ddMM")) + u'_';
    if (ATime) {
        QString t = ADate.time().toString(QStringLiteral("HHmmss"));
        // The hour is kept even when it is 00: midnight goes from "000000" to "0000" to "00" and
        // stops there. Going by pairs leaves the zero of 10 or 20 in place.
        while (t.size() > 2 && t.endsWith(QLatin1String("00")))
            t.chop(2);
        p += t;
    }
    return p;
}

QString LoggerPath(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select bvx_log.logger_path()"), QVariantList{}).toString();
}

QByteArray ReadServerLog(TbuDBConnection *ADB, const QString &AFile, int ALines, const QString &ADayPrefix,
                         const QString &AGrep)
{
    // A blank search counts as none, but any other one is passed untrimmed, so its outer spaces
    // take part in the search.
    const QString grep = AGrep.trimmed().isEmpty() ? QString() : AGrep;
    // Without a search, a named file or a missing day prefix leads to the plain tail, and the
    // prefix is then not used. The server's read_log is left with the searches and with a day
    // prefix given without a file.
    if (grep.isEmpty() && (ADayPrefix.isEmpty() || !AFile.isEmpty()))
        return TailServerLog(ADB, AFile, ALines);
    return BytesCall(ADB, QStringLiteral("select bvx_log.read_log(:1, :2, :3, :4)"),
                      QVariantList{AFile, qint64(ALines), ADayPrefix, grep});
}

QByteArray TailServerLog(TbuDBConnection *ADB, const QString &AFile, int ALines)
{
    // Checked before the server is asked; a count outside the list throws and reads nothing.
    if (!LogLineCounts().contains(ALines))
        throw std::runtime_error(QStringLiteral("Недопустимое число строк: %1").arg(ALines).toStdString());
    // a block from the end that most likely holds the lines, doubled until it does
    qint64 bytes = qint64(ALines) * 128 + 4096;
    // For 500 lines the first block is 500 * 128 + 4096 = 68096 bytes, the next 136192. The loop
    // ends when enough lines are found or when the block grows past the file, so it also ends for
    // a file with few lines.
    for (;;) {
        // Each round reads the tail afresh and drops the former block, so a log that grows
        // meanwhile leaves no seam in the result.
        QByteArray block = BytesCall(ADB, QStringLiteral("select bvx_log.read_tail(:1, :2)"), QVariantList{AFile, bytes});
        // a shorter block than asked for begins with the file
        const bool atStart = block.size() < bytes;
        // the start of the last ALines lines: after the newline that ends the line before them
        qsizetype end = block.size();
        // The newline at the very end closes the last line and does not begin another, so it is
        // left out of the count. With two lines wanted from "a\nb\nc\n", the search starts before
        // the final newline, meets those at 3 and 1, and the cut leaves "b\nc\n".
        if (end > 0 && block[end - 1] == '\n')
            --end;
        qsizetype pos = end;
        int found = 0;
        // the library's scan: QByteArray's own backward search goes a byte at a time
        const char *data = block.constData();
        while (found < ALines && pos > 0) {
            // pos is the length still to search, so the newline just found lies outside the next
            // search and is not counted twice.
            const void *nl = memrchr(data, '\n', size_t(pos));
            if (!nl) {
                // -1 tells "no newline left" from a newline found at position 0, which is a valid
                // place to cut.
                pos = -1;
                break;
            }
            pos = static_cast<const char *>(nl) - data;
            ++found;
        }
        // cut in place: a copy of a block of megabytes costs as much as the search
        if (found == ALines && pos >= 0)
            return block.remove(0, pos + 1);
        // The whole file is in the block and has no more lines than asked for, so it is returned
        // uncut; an empty file ends here too.
        if (atStart)
            return block;
        bytes *= 2;
    }
}

QByteArray GrepDebugRef(TbuDBConnection *ADB, const QString &ARef)
{
    return BytesCall(ADB, QStringLiteral("select bvx_log.grep_ref(:1)"), QVariantList{ARef});
}

// Newlines that already follow a carriage return are left alone: "a\nb\r\n" becomes "a\r\nb\r\n",
// and a second pass changes nothing.
QByteArray ToCrLf(const QByteArray &AText)
{
    QByteArray out;
    // Leaves room for one added byte per 40; a text with shorter lines merely makes the array
    // grow.
    out.reserve(AText.size() + AText.size() / 40);
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (c == '\n' && (i == 0 || AText[i - 1] != '\r'))
            out += '\r';
        out += c;
    }
    return out;
}

// Gives a null string when the bytes are not valid UTF-8, where an ordinary decoding would put in
// replacement characters.
QString DecodeUtf8Strict(const QByteArray &AText)
{
    // Stateless makes a character cut off at the end of the text an error at once, instead of
    // holding it back for a next call.
    QStringDecoder d(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this conversion to QString, so hasError has an answer only after it.
    const QString s = d(AText);
    return d.hasError() ? QString() : s;
}

// ---- Logged tables and change history --------------------------------------------------------

QString LgStatusText(TLgStatus AStatus)
{
    switch (AStatus) {
    case TLgStatus::Fully: return QStringLiteral("Полностью");
    case TLgStatus::Partly: return QStringLiteral("Частично");
    case TLgStatus::None: break;
    }
    return QStringLiteral("Нет");
}

// Splits at commas, trims, drops blank items and turns the rest to upper case: " id, name ,,"
// gives ID and NAME.
QStringList LgNames(const QString &AList)
{
    QStringList out;
    for (const QString &s : AList.split(u',', Qt::SkipEmptyParts))
        if (!s.trimmed().isEmpty())
            out << s.trimmed().toUpper();
    return out;
}

// Fully means that all columns except the key and the special ones are logged. With 10 columns,
// key ID and special fields ID and CREATED, 8 remain: 8 logged is Fully, 5 is Partly.
TLgStatus LgTableStatus(const TLgTable &ATable, int ALogged)
{
    if (ALogged <= 0)
        return TLgStatus::None;
    // A set, so that a column named in both lists is subtracted once.
    QSet<QString> special;
    for (const QString &n : LgNames(ATable.PkFields) + LgNames(ATable.SpFields))
        special << n;
    const qint64 k = ATable.ColsCnt - special.size();
    return ALogged == k ? TLgStatus::Fully : TLgStatus::Partly;
}

QList<TLgTable> LgTables(TbuDBConnection *ADB)
{
    QList<TLgTable> out;
    // Missing names and comments come as empty strings, and the two flags read as true only when
    // they are 1.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select owner, table_name, coalesce(pk_name, ''), coalesce(pk_fields, ''), coalesce(sp_fields, ''),"
                       " coalesce(comments, ''), is_cpt, is_can_lg, in_lg_cnt, cols_cnt from lg_tables"
                       " order by owner, table_name"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next()) {
        TLgTable t;
        t.Owner = r->GetAsString(0);
        t.TableName = r->GetAsString(1);
        t.PkName = r->GetAsString(2);
        t.PkFields = r->GetAsString(3);
        t.SpFields = r->GetAsString(4);
        t.Comments = r->GetAsString(5);
        t.IsCpt = r->GetAsInteger(6) == 1;
        t.CanLog = r->GetAsInteger(7) == 1;
        t.InLgCnt = r->GetAsInteger(8);
        t.ColsCnt = r->GetAsInteger(9);
        out << t;
    }
    return out;
}

QList<TLgColumn> LgTableColumns(TbuDBConnection *ADB, const QString &ATable)
{
    QList<TLgColumn> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select column_name, coalesce(comments, '') from lg_table_columns where table_name = :1"
                       " order by column_id"),
        TbuDBQueryOptions(), QVariantList{ATable});
    // The columns keep their order in the table, by column_id.
    for (; !r->Eof(); r->Next())
        out << TLgColumn{r->GetAsString(0), r->GetAsString(1)};
    return out;
}

QMap<QString, QSet<QString>> LgTableFields(TbuDBConnection *ADB)
{
    QMap<QString, QSet<QString>> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select table_name, column_name from lg_table_fields where is_active = 1"),
        TbuDBQueryOptions(), QVariantList{});
    // The first row of a table creates its set. A table without active fields has no key in the
    // map at all.
    for (; !r->Eof(); r->Next())
        out[r->GetAsString(0)] << r->GetAsString(1);
    return out;
}

// Stores the fields of all the given tables and renews the triggers under one commit, so an error
// at any table leaves everything as it was. Tables that are not in the map are not passed on; one
// with an empty set is, with the empty array {}.
void SaveLgTableFields(TbuDBConnection *ADB, const QMap<QString, QSet<QString>> &ATables)
{
    Committed(ADB, [&] {
        for (auto it = ATables.cbegin(); it != ATables.cend(); ++it) {
            // A QSet has no fixed order; sorting makes the same choice of fields always go out as
            // the same array.
            QStringList cols(it.value().cbegin(), it.value().cend());
            cols.sort();
            ADB->Execute(QStringLiteral("call lg.save_table_fields(:1, cast(:2 as varchar[]))"),
                         QVariantList{it.key(), TextArray(cols)}, TbuDBQueryOptions());
        }
        // Called once, after the fields of the last table, and still inside the transaction.
        ADB->Execute(QStringLiteral("call lg.update_lg_triggers()"), QVariantList{}, TbuDBQueryOptions());
        return 0;
    });
}

QList<QPair<QString, QString>> LgHistoryTables(TbuDBConnection *ADB)
{
    QList<QPair<QString, QString>> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select table_name, field_name from lg_history_tables order by table_name, field_name"),
        TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        out << qMakePair(r->GetAsString(0), r->GetAsString(1));
    return out;
}

// The dates and texts go to the server just as given; unlike FindEvents, nothing is trimmed or
// made into a pattern here.
QList<TLgHistoryRow> FindLgHistory(TbuDBConnection *ADB, const QDate &ABegin, const QDate &AEnd,
                                   const QString &ATable, const QString &AField, const QString &AValue)
{
    QList<TLgHistoryRow> out;
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select table_name, pk_ids, table_field_name, session_id, personal_id, date_change, person,"
                       " field_name, pre_value, new_value, client, remark"
                       " from bvx_log_search.find_history(:1, :2, :3, :4, :5)"),
        TbuDBQueryOptions(), QVariantList{ABegin, AEnd, ATable, AField, AValue});
    for (; !r->Eof(); r->Next()) {
        TLgHistoryRow h;
        h.TableName = r->GetAsString(0);
        h.PkIds = r->GetAsString(1);
        h.TableFieldName = r->GetAsString(2);
        h.SessionId = r->GetAsInteger(3);
        h.PersonalId = r->GetAsInteger(4);
        h.DateChange = Dt(*r, 5);
        h.Person = r->GetAsString(6);
        h.FieldName = r->GetAsString(7);
        h.PreValue = r->GetAsString(8);
        h.NewValue = r->GetAsString(9);
        h.Client = r->GetAsString(10);
        h.Remark = r->GetAsString(11);
        out << h;
    }
    return out;
}

// ---- Locks and sessions ----------------------------------------------------------------------

QList<TDbLock> DbLocks(TbuDBConnection *ADB)
{
    QList<TDbLock> out;
    // The rows are walked after the commit, so the record set has to remain readable past it. The
    // name serial# is quoted because # cannot stand in a plain SQL name.
    std::unique_ptr<TbuDBRecords> r = Committed(ADB, [&] {
        return ADB->Select(
            QStringLiteral("select sid, \"serial#\", username, machine, module, action, type, id1, seq, object_name,"
                           " lmode, request, block, sql_text, wait_sid from bvx_dbtools.locks()"),
            TbuDBQueryOptions(), QVariantList{});
    });
    for (; !r->Eof(); r->Next()) {
        TDbLock l;
        l.Sid = r->GetAsInteger(0);
        l.Serial = r->GetAsInteger(1);
        l.UserName = r->GetAsString(2);
        l.Machine = r->GetAsString(3);
        l.Module = r->GetAsString(4);
        l.Action = r->GetAsString(5);
        l.Type = r->GetAsString(6);
        l.Id1 = r->GetAsString(7);
        l.Seq = r->GetAsInteger(8);
        l.ObjectName = r->GetAsString(9);
        l.LMode = r->GetAsString(10);
        l.Request = r->GetAsString(11);
        l.Block = r->GetAsInteger(12);
        l.SqlText = r->GetAsString(13);
        l.WaitSid = r->GetAsInteger(14);
        out << l;
    }
    return out;
}

QList<TDbBlockPair> DbBlockPairs(TbuDBConnection *ADB)
{
    QList<TDbBlockPair> out;
    std::unique_ptr<TbuDBRecords> r = Committed(ADB, [&] {
        // With "select *" the reading below depends on the column order of the server's function:
        // 0 to 6 describe the blocking session, 7 to 15 the blocked one.
        return ADB->Select(QStringLiteral("select * from bvx_dbtools.self_locks()"), TbuDBQueryOptions(),
                           QVariantList{});
    });
    for (; !r->Eof(); r->Next()) {
        TDbBlockPair p;
        p.SidBlocker = r->GetAsInteger(0);
        p.SerialBlocker = r->GetAsInteger(1);
        p.Blocker = r->GetAsString(2);
        p.MachineBlocker = r->GetAsString(3);
        p.ModuleBlocker = r->GetAsString(4);
        p.ActionBlocker = r->GetAsString(5);
        p.SqlBlocker = r->GetAsString(6);
        p.SidBlocked = r->GetAsInteger(7);
        p.SerialBlocked = r->GetAsInteger(8);
        p.Blocked = r->GetAsString(9);
        p.MachineBlocked = r->GetAsString(10);
        p.ModuleBlocked = r->GetAsString(11);
        p.ActionBlocked = r->GetAsString(12);
        p.RequestBlocked = r->GetAsString(13);
        p.ObjectBlocked = r->GetAsString(14);
        p.SqlBlocked = r->GetAsString(15);
        out << p;
    }
    return out;
}

QList<TSqlStatRow> SqlStatistics(TbuDBConnection *ADB, bool AActiveOnly)
{
    QList<TSqlStatRow> out;
    std::unique_ptr<TbuDBRecords> r = Committed(ADB, [&] {
        // A counter the server does not know comes as -1, which keeps it apart from a true 0; a
        // missing session comes as sid and serial 0.
        return ADB->Select(
            QStringLiteral("select coalesce(sid, 0), coalesce(\"serial#\", 0), status, sql_id, sql_text, command_type,"
                           " coalesce(executions, -1), coalesce(rows_processed, -1), coalesce(buffer_gets, -1),"
                           " coalesce(disk_reads, -1), elapsed_ms, parsing_user_name, module, first_load_time"
                           " from bvx_dbtools.sql_statistics(:1)"),
            TbuDBQueryOptions(), QVariantList{AActiveOnly});
    });
    for (; !r->Eof(); r->Next()) {
        TSqlStatRow s;
        s.Sid = r->GetAsInteger(0);
        s.Serial = r->GetAsInteger(1);
        s.Status = r->GetAsString(2);
        s.SqlId = r->GetAsString(3);
        s.SqlText = r->GetAsString(4);
        s.Command = r->GetAsString(5);
        s.Executions = r->GetAsInteger(6);
        s.RowsProcessed = r->GetAsInteger(7);
        s.BufferGets = r->GetAsInteger(8);
        s.DiskReads = r->GetAsInteger(9);
        s.ElapsedMs = r->GetAsString(10);
        s.ParsingUser = r->GetAsString(11);
        s.Module = r->GetAsString(12);
        s.FirstLoadTime = Dt(*r, 13);
        out << s;
    }
    return out;
}

qint64 OwnBackendPid(TbuDBConnection *ADB)
{
    // The id of the server process behind this very connection; after a reconnect it has to be
    // asked again.
    return Committed(ADB, [&] { return ADB->Select(QStringLiteral("select pg_backend_pid()"), QVariantList()).toLongLong(); });
}

QList<TDbSession> DbSessions(TbuDBConnection *ADB, bool AActiveOnly)
{
    QList<TDbSession> out;
    std::unique_ptr<TbuDBRecords> r = Committed(ADB, [&] {
        // With :1 false, "not :1" is true for every row and all sessions pass; with true, only
        // active user sessions do. The names differ on the two sides: spid goes to Sid, audsid to
        // Serial and action to Query.
        return ADB->Select(
            QStringLiteral("select spid, audsid, type, status, logon_time, username, machine, program, action,"
                           " coalesce(session_id, 0) from bvx_server.sessions()"
                           " where not :1 or (type = 'USER' and status = 'ACTIVE') order by spid"),
            TbuDBQueryOptions(), QVariantList{AActiveOnly});
    });
    for (; !r->Eof(); r->Next()) {
        TDbSession s;
        s.Sid = r->GetAsInteger(0);
        s.Serial = r->GetAsInteger(1);
        s.Type = r->GetAsString(2);
        s.Status = r->GetAsString(3);
        s.LogonTime = Dt(*r, 4);
        s.UserName = r->GetAsString(5);
        s.Machine = r->GetAsString(6);
        s.Program = r->GetAsString(7);
        s.Query = r->GetAsString(8);
        s.SessionId = r->GetAsInteger(9);
        out << s;
    }
    return out;
}

QString StopDbSession(TbuDBConnection *ADB, qint64 ASid, qint64 ASerial)
{
    // The server's answer is handed back as text, for the caller to interpret; an exception is
    // rolled back and passed on.
    return Committed(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_server.stop_session(:1, :2, 0)"), QVariantList{ASid, ASerial}).toString();
    });
}

bool DbRightAllowed(TbuDBConnection *ADB, const QString &AObjCode, QChar AVerb)
{
    return Committed(ADB, [&] {
        // Members of the owner role pass whatever the rights check says, as "null or true" is true
        // in SQL. If the whole expression is null, toBool makes it a refusal.
        return ADB->Select(QStringLiteral("select bvx_rights.allowed(:1, :2) or pg_has_role(session_user, 'brovix_owner', 'MEMBER')"),
                           QVariantList{AObjCode, QString(AVerb)});
    }).toBool();
}

// Returns the index of the lock that best explains the pair, or -1. If the blocking session has a
// held lock at 2 and one marked as blocking at 5, the answer is 5; without the latter it is 2.
int FindBlockerLock(const QList<TDbLock> &ALocks, const TDbBlockPair &APair)
{
    int any = -1;
    for (int i = 0; i < ALocks.size(); ++i) {
        const TDbLock &l = ALocks[i];
        // Both numbers must match, since the pair names a session by sid and serial together.
        if (l.Sid != APair.SidBlocker || l.Serial != APair.SerialBlocker)
            continue;
        // A lock marked as blocking settles the matter, wherever it stands in the list.
        if (l.Block == 1)
            return i;
        // The first lock with a held mode is remembered as second best; one with an empty LMode is
        // only waited for and does not count.
        if (any < 0 && !l.LMode.isEmpty())
            any = i;
    }
    return any;
}

// ---- Segment usage ---------------------------------------------------------------------------

bool SegmentUsageEnabled(TbuDBConnection *ADB)
{
    // Needs both the right and something to show: with no row in segment_usage it is false even
    // for the owner role. The exists test is content with a single row.
    return ADB->Select(QStringLiteral("select (bvx_rights.allowed('segment_usage', 'B')"
                                      " or pg_has_role(session_user, 'brovix_owner', 'MEMBER'))"
                                      " and exists (select 1 from segment_usage limit 1)"),
                       QVariantList{})
        .toBool();
}

QList<TSegmentRow> SegmentUsageLatest(TbuDBConnection *ADB, const QDateTime &AFrom, const QDateTime &ATo)
{
    QList<TSegmentRow> out;
    // The casts to float8 let the figures be read as doubles. An invalid bound goes as null, and
    // missing percentages become 0.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select insert_date, ts_name, t_name, coalesce(t_comments, ''), t_segment_usage::float8,"
                       " ts_segment_usage::float8, coalesce(pct, 0)::float8, ts_space::float8,"
                       " coalesce(pct_all, 0)::float8 from bvx_dbtools.segment_usage_latest(:1, :2)"),
        TbuDBQueryOptions(), QVariantList{TimeOrNull(AFrom), TimeOrNull(ATo)});
    for (; !r->Eof(); r->Next()) {
        TSegmentRow s;
        s.InsertDate = Dt(*r, 0);
        s.TsName = r->GetAsString(1);
        s.TName = r->GetAsString(2);
        s.TComments = r->GetAsString(3);
        s.TUsage = r->GetAsFloat(4);
        s.TsUsage = r->GetAsFloat(5);
        s.Pct = r->GetAsFloat(6);
        s.TsSpace = r->GetAsFloat(7);
        s.PctAll = r->GetAsFloat(8);
        out << s;
    }
    return out;
}

QList<QPair<QDateTime, double>> SegmentUsageHistory(TbuDBConnection *ADB, TSegmentNode AKind, const QString &ATs,
                                                    const QString &ATable, const QDateTime &AFrom,
                                                    const QDateTime &ATo)
{
    QList<QPair<QDateTime, double>> out;
    // The node kind is sent as one character: the enumerator's value is itself the character code.
    std::unique_ptr<TbuDBRecords> r = ADB->Select(
        QStringLiteral("select insert_date, mb::float8 from bvx_dbtools.segment_usage_history(:1, :2, :3, :4, :5)"),
        TbuDBQueryOptions(),
        QVariantList{QString(QChar::fromLatin1(char(AKind))), ATs, ATable, TimeOrNull(AFrom), TimeOrNull(ATo)});
    for (; !r->Eof(); r->Next())
        out << qMakePair(Dt(*r, 0), r->GetAsFloat(1));
    return out;
}

// Table sizes are added for every row, but each row also repeats the figures of its whole
// tablespace, which may count only once. Two rows of one tablespace with tables 10 and 30, usage
// 100 and space 400 give TUsage 40, TsUsage 100, Pct 40 and PctAll 10.
TSegmentTotals SegmentTotals(const QList<TSegmentRow> &ARows, bool AOneTs)
{
    TSegmentTotals t;
    QSet<QString> seen;
    double pct = 0, pctAll = 0;
    for (const TSegmentRow &r : ARows) {
        t.TUsage += r.TUsage;
        pct += r.Pct;
        pctAll += r.PctAll;
        // With AOneTs only the first row's tablespace figures are taken, whatever the names;
        // otherwise the first row of each name.
        if (AOneTs ? seen.isEmpty() : !seen.contains(r.TsName)) {
            seen << r.TsName;
            t.TsUsage += r.TsUsage;
            t.TsSpace += r.TsSpace;
        }
    }
    // The share is worked out anew from the totals. When the tablespace total is 0 there is
    // nothing to divide by, and the sum of the rows' own percentages stands in.
    t.Pct = t.TsUsage != 0 ? 100 * t.TUsage / t.TsUsage : pct;
    t.PctAll = t.TsSpace != 0 ? 100 * t.TUsage / t.TsSpace : pctAll;
    return t;
}

// Gives whole-number bounds with the upper one above the lower: 3.2 and 17.6 give 3 to 18. Without
// values the axis is 0 to 1.
QPair<double, double> SegmentAxisRange(const QList<double> &AValues)
{
    if (AValues.isEmpty())
        return {0, 1};
    double lo = AValues.first(), hi = AValues.first();
    for (double v : AValues) {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // trunc cuts toward zero, so for values from 0 up the lower bound does not lie above the
    // smallest value.
    const double min = std::trunc(lo);
    double max = std::round(hi);
    // Rounding may drop the top below the highest value, and equal values leave no span. With 5.3
    // and 20.4 the top is first 20, the step is ceil(15 / 10) = 2 and the range becomes 5 to 22; a
    // flat 7 gives 7 to 8.
    if (hi > max || max == min) {
        // The axis's own step: a tenth of the span, at least 1.
        const double step = std::max(1.0, std::ceil((max - min) / 10));
        max += step;
    }
    return {min, max};
}
