#include "server_tools.h"

#include "base/db_connection.h"
#include "base/db_records.h"
#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "ground/codepage.h"

#include <QFileInfo>

#include <deque>
#include <future>
#include <iconv.h>
#include <stdexcept>
#include <zlib.h>

namespace {

// An array literal of texts for cast(:n as text[]).
QString TextArray(const QStringList &AItems)
{
    QStringList parts;
    for (QString s : AItems) {
        s.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
        parts << u'"' + s + u'"';
    }
    return u'{' + parts.join(u',') + u'}';
}

QString IdArray(const QList<qint64> &AIds)
{
    QStringList parts;
    for (qint64 id : AIds)
        parts << QString::number(id);
    return u'{' + parts.join(u',') + u'}';
}

// One call and its commit, or nothing of it.
template <class F>
auto Committed(TbuDBConnection *ADB, F &&AWork)
{
    try {
        ADB->Execute(QStringLiteral("savepoint bvx_tools_work"), QVariantList{}, TbuDBQueryOptions());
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

int SkipBlanks(const QString &S, int I)
{
    while (I < S.size() && (S[I] == u' ' || S[I] == u'\t'))
        ++I;
    return I;
}

qint64 ReadNumber(const QString &S, int &I)
{
    qint64 v = 0;
    while (I < S.size() && S[I] >= u'0' && S[I] <= u'9')
        v = v * 10 + (S[I++].unicode() - u'0');
    return v;
}

QString ReadWord(const QString &S, int &I)
{
    const int start = I;
    while (I < S.size() && S[I] != u' ' && S[I] != u'\t' && S[I] != QChar(0))
        ++I;
    return S.mid(start, I - start);
}

QDateTime DateOf(const TbuDBRecords &R, int ACol)
{
    return R.IsNull(ACol) ? QDateTime() : R.GetAsVariant(ACol).toDateTime();
}

} // namespace

bool ParseElapsed(const QString &AText, qint64 &ASeconds)
{
    QList<qint64> n;
    QString seps;
    int i = 0;
    while (true) {
        const int start = i;
        const qint64 v = ReadNumber(AText, i);
        if (i == start)
            return false;
        n << v;
        if (i >= AText.size())
            break;
        if (n.size() == 4)
            return false;
        seps += AText[i++];
    }
    qint64 d = 0, h = 0, m = 0, s = 0;
    if (n.size() == 2 && seps == u":")
        m = n[0], s = n[1];
    else if (n.size() == 3 && seps == u"::")
        h = n[0], m = n[1], s = n[2];
    else if (n.size() == 4 && seps == u"-::")
        d = n[0], h = n[1], m = n[2], s = n[3];
    else
        return false;
    if (h >= 24 || m >= 60 || s >= 60)
        return false;
    ASeconds = ((d * 24 + h) * 60 + m) * 60 + s;
    return true;
}

QString FormatElapsed(qint64 ASeconds)
{
    if (ASeconds < 0)
        return QString();
    const qint64 days = ASeconds / 86400, rest = ASeconds % 86400;
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(rest / 3600, 2, 10, QLatin1Char('0'))
                             .arg(rest / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(rest % 60, 2, 10, QLatin1Char('0'));
    return days >= 1 ? QStringLiteral("%1-%2").arg(days).arg(time) : time;
}

QList<TProcessRow> ParseProcessList(const QString &AText)
{
    QList<TProcessRow> out;
    const QStringList lines = AText.split(u'\n');
    for (int l = 1; l < lines.size(); ++l) {
        QString line = lines[l];
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        TProcessRow r;
        int i = SkipBlanks(line, 0);
        r.Pid = ReadNumber(line, i);
        i = SkipBlanks(line, i);
        r.PPid = ReadNumber(line, i);
        i = SkipBlanks(line, i);
        r.User = ReadWord(line, i);
        i = SkipBlanks(line, i);
        qint64 secs = -1;
        if (!ParseElapsed(ReadWord(line, i), secs))
            secs = -1;
        r.Elapsed = secs;
        i = SkipBlanks(line, i);
        r.State = ReadWord(line, i);
        i = SkipBlanks(line, i);
        r.Command = line.mid(i);
        out << r;
    }
    return out;
}

QString ProcessOverstrike(const QString &AInput, QList<TAttrItem> &AItems)
{
    QString out;
    out.reserve(AInput.size());
    int last = -1;
    for (int k = 0; k < AInput.size(); ++k) {
        const char16_t c = AInput[k].unicode();
        if (c == 8) {
            if (out.isEmpty())
                continue;
            out.chop(1);
            const int pos = int(out.size());
            const bool under = k > 0 && AInput[k - 1] == u'_';
            if (last >= 0 && AItems[last].Underline == under && AItems[last].Start + AItems[last].Length == pos) {
                ++AItems[last].Length;
            } else {
                AItems.append({pos, 1, !under, under});
                last = int(AItems.size()) - 1;
            }
        } else if (c < 32 && c != 9 && c != 10 && c != 13) {
            continue;
        } else {
            out.append(QChar(c));
        }
    }
    return out;
}

void PushHistory(QStringList &AHistory, const QString &ACommand, int ASelected)
{
    int at = ASelected >= 0 && ASelected < AHistory.size() ? ASelected : int(AHistory.indexOf(ACommand));
    if (at < 0)
        AHistory.prepend(ACommand);
    else
        AHistory.move(at, 0);
}

QString DecodeOutput(const QByteArray &AData, const QString &ACodePage)
{
    QByteArray name;
    if (ACodePage == u"utf8" || ACodePage == u"utf-8")
        return QString::fromUtf8(AData);
    if (ACodePage == u"as-is" || ACodePage.isEmpty())
        return FromAnsi(AData);
    name = ACodePage.toLatin1().toUpper();
    iconv_t cd = iconv_open("UTF-8", name.constData());
    if (cd == iconv_t(-1))
        return QString();
    QByteArray in = AData, out(AData.size() * 4 + 16, '\0');
    char *ip = in.data(), *op = out.data();
    size_t il = size_t(in.size()), ol = size_t(out.size());
    while (il > 0) {
        if (iconv(cd, &ip, &il, &op, &ol) == size_t(-1)) {
            if (errno == EILSEQ && il > 0 && ol > 0) {
                ++ip, --il; // a byte the code page lacks
                *op++ = '?', --ol;
                continue;
            }
            break;
        }
    }
    iconv_close(cd);
    out.truncate(op - out.data());
    return QString::fromUtf8(out);
}

QByteArray GunzipBytes(const QByteArray &AData)
{
    if (AData.isEmpty())
        return AData;
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        throw std::runtime_error("gzip: cannot start");
    QByteArray out;
    char buf[65536];
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(AData.constData()));
    zs.avail_in = uInt(AData.size());
    int rc = Z_OK;
    do {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw std::runtime_error("gzip: damaged data");
        }
        out.append(buf, int(sizeof buf - zs.avail_out));
    } while (rc != Z_STREAM_END && zs.avail_in > 0);
    inflateEnd(&zs);
    return out;
}

QList<TSequencePair> SequencePairs(const TbuDatabase *ADatabase)
{
    QList<TSequencePair> out;
    for (int c = 0; c < ADatabase->Count(); ++c) {
        TbuDataContainer *cont = ADatabase->Items(c);
        if (cont->RefName().isEmpty())
            continue;
        TbuFieldList *fields = cont->Fields();
        for (int f = 0; f < fields->Count(); ++f) {
            TbuField *fld = fields->Items(f);
            if (!fld->RefName().isEmpty() && !fld->SequenceName().isEmpty())
                out.append({cont->RefName(), fld->RefName(), fld->SequenceName()});
        }
    }
    return out;
}

QString MatchImportTable(const QStringList &ATables, const QString &AFileName)
{
    const QString text = (QString::fromUtf16(kImportPrefix) + QFileInfo(AFileName).completeBaseName()).toLower();
    QString best;
    for (const QString &t : ATables)
        if (text.contains(t.toLower()) && t.size() > best.size())
            best = t;
    return best;
}

QString ImportSourceName(const QString &AColumn)
{
    return AColumn.startsWith(QLatin1String("import_"), Qt::CaseInsensitive) ? AColumn.mid(7) : AColumn;
}

bool ParseCsv(const QString &AText, QStringList &AHeader, QList<QStringList> &ARows, QString *AError)
{
    AHeader.clear();
    ARows.clear();
    const qsizetype nl = AText.indexOf(u'\n');
    const QString first = AText.left(nl < 0 ? AText.size() : nl);
    const QChar sep = first.count(u';') >= first.count(u',') && first.contains(u';') ? u';' : u',';
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false, wasQuoted = false;
    auto endCell = [&] {
        row << (cell.isEmpty() ? (wasQuoted ? QStringLiteral("") : QString()) : cell);
        cell.clear();
        wasQuoted = false;
    };
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < AText.size() && AText[i + 1] == u'"')
                    cell += c, ++i;
                else
                    quoted = false;
            } else {
                cell += c;
            }
        } else if (c == u'"') {
            quoted = wasQuoted = true;
        } else if (c == sep) {
            endCell();
        } else if (c == u'\n') {
            endCell();
            rows << row;
            row.clear();
        } else if (c != u'\r') {
            cell += c;
        }
    }
    if (quoted) {
        if (AError)
            *AError = QStringLiteral("Незакрытая кавычка в файле");
        return false;
    }
    if (!cell.isEmpty() || wasQuoted || !row.isEmpty()) {
        endCell();
        rows << row;
    }
    if (rows.isEmpty())
        return true;
    for (const QString &h : rows.takeFirst())
        AHeader << h.trimmed();
    for (QStringList &r : rows) {
        while (r.size() < AHeader.size())
            r << QString();
        ARows << r;
    }
    return true;
}

QByteArray TServerTools::ProcessList(TbuDBConnection *ADB)
{
    return QByteArray::fromBase64(
        ADB->Select(QStringLiteral("select encode(bvx_server.process_list(), 'base64')"), QVariantList{})
            .toString()
            .toLatin1());
}

QList<TStopResult> TServerTools::StopProcesses(TbuDBConnection *ADB, const QList<qint64> &APids, bool AForced)
{
    return Committed(ADB, [&] {
        QList<TStopResult> out;
        for (auto r = ADB->Select(QStringLiteral("select pid, result from bvx_server.stop_processes("
                                                 "cast(:1 as bigint[]), :2)"),
                                  TbuDBQueryOptions(), QVariantList{IdArray(APids), qint64(AForced ? 1 : 0)});
             !r->Eof(); r->Next())
            out.append({r->GetAsInteger(0), r->GetAsString(1)});
        return out;
    });
}

QList<TServerSession> TServerTools::Sessions(TbuDBConnection *ADB)
{
    QList<TServerSession> out;
    for (auto r = ADB->Select(
             QStringLiteral("select s.spid, s.audsid, s.type, s.status, s.logon_time, s.username, s.osuser, s.machine, "
                            "s.program, s.module, s.action, s.session_id, s.personal_id, s.application_id, "
                            "s.application_ver, s.foreign_ip, s.local_ip, trim(p.last_name || coalesce(' ' || p.first_name, '')), a.name "
                            "from bvx_server.sessions() s "
                            "left join personal p on p.personal_id = s.personal_id "
                            "left join applications a on a.application_id = s.application_id "
                            "order by s.logon_time, s.spid"),
             TbuDBQueryOptions(), QVariantList{});
         !r->Eof(); r->Next()) {
        TServerSession s;
        s.Spid = r->GetAsInteger(0);
        s.Audsid = r->GetAsInteger(1);
        s.Type = r->GetAsString(2);
        s.Status = r->GetAsString(3);
        s.LogonTime = DateOf(*r, 4);
        s.UserName = r->GetAsString(5);
        s.OsUser = r->GetAsString(6);
        s.Machine = r->GetAsString(7);
        s.Program = r->GetAsString(8);
        s.Module = r->GetAsString(9);
        s.Action = r->GetAsString(10);
        s.SessionId = r->IsNull(11) ? 0 : r->GetAsInteger(11);
        s.PersonalId = r->IsNull(12) ? 0 : r->GetAsInteger(12);
        s.ApplicationId = r->IsNull(13) ? 0 : r->GetAsInteger(13);
        s.ApplicationVer = r->GetAsString(14);
        s.ForeignIp = r->GetAsString(15);
        s.LocalIp = r->GetAsString(16);
        s.PersonName = r->GetAsString(17);
        s.AppName = r->GetAsString(18);
        out << s;
    }
    return out;
}

QString TServerTools::StopSession(TbuDBConnection *ADB, qint64 APid, qint64 AAudsid, bool AForced)
{
    return Committed(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_server.stop_session(:1, :2, :3)"),
                           QVariantList{APid, AAudsid, qint64(AForced ? 1 : 0)})
            .toString();
    });
}

QList<TSessionHistoryRow> TServerTools::SessionHistory(TbuDBConnection *ADB, bool AOnlyActive, const QDateTime &AFrom,
                                                       const QDateTime &ATo, qint64 AApplicationId, qint64 APersonalId)
{
    QString sql = QStringLiteral(
        "select us.session_id, us.pid, us.begin_dt, us.end_dt, trim(p.last_name || coalesce(' ' || p.first_name, '')), a.name, us.application_ver, us.login, "
        "us.osuser, us.machine, us.program, us.foreign_ip, us.local_ip "
        "from user_sessions us "
        "left join personal p on p.personal_id = us.personal_id "
        "left join applications a on a.application_id = us.application_id "
        "where (cast(:1 as bigint) = 0 or us.application_id = :1) and (cast(:2 as bigint) = 0 or us.personal_id = :2) ");
    QVariantList params{AApplicationId, APersonalId};
    if (AOnlyActive) {
        // a session whose backend still runs (same process and start), as the server sees them all
        sql += QStringLiteral("and us.session_id in (select s.session_id from bvx_server.sessions() s "
                              "where s.session_id is not null) ");
    } else {
        sql += QStringLiteral("and us.begin_dt between cast(:3 as timestamp) and cast(:4 as timestamp) ");
        params << AFrom << ATo;
    }
    sql += QStringLiteral("order by us.begin_dt desc");
    QList<TSessionHistoryRow> out;
    for (auto r = ADB->Select(sql, TbuDBQueryOptions(), params); !r->Eof(); r->Next()) {
        TSessionHistoryRow h;
        h.SessionId = r->GetAsInteger(0);
        h.Pid = r->GetAsInteger(1);
        h.BeginDt = DateOf(*r, 2);
        h.EndDt = DateOf(*r, 3);
        h.PersonName = r->GetAsString(4);
        h.AppName = r->GetAsString(5);
        h.AppVer = r->GetAsString(6);
        h.Login = r->GetAsString(7);
        h.OsUser = r->GetAsString(8);
        h.Machine = r->GetAsString(9);
        h.Program = r->GetAsString(10);
        h.ForeignIp = r->GetAsString(11);
        h.LocalIp = r->GetAsString(12);
        out << h;
    }
    return out;
}

QByteArray TServerTools::RunCommand(TbuDBConnection *ADB, const QString &ACommand, const QStringList &AArgs, bool AGzip)
{
    // A break of the wait window ends the command's programs on the host, not only the statement.
    struct TRunning
    {
        TbvxOraConnection *Conn;
        explicit TRunning(TbuDBConnection *ADB) : Conn(dynamic_cast<TbvxOraConnection *>(ADB))
        {
            if (Conn)
                Conn->SetServerCommandRunning(true);
        }
        ~TRunning()
        {
            if (Conn)
                Conn->SetServerCommandRunning(false);
        }
    } Running(ADB);
    const QByteArray data = Committed(ADB, [&] {
        return QByteArray::fromBase64(
            ADB->Select(QStringLiteral("select encode(bvx_server.run_command(:1, cast(:2 as text[]), :3), 'base64')"),
                        QVariantList{ACommand, TextArray(AArgs), qint64(AGzip ? 1 : 0)})
                .toString()
                .toLatin1());
    });
    return AGzip ? GunzipBytes(data) : data;
}

bool TServerTools::Allowed(TbuDBConnection *ADB, const QString &AObjCode, QChar AVerb)
{
    return ADB->Select(QStringLiteral("select bvx_rights.allowed(:1, :2) "
                                      "or pg_has_role(session_user, 'brovix_owner', 'MEMBER')"),
                       QVariantList{AObjCode, QString(AVerb)})
        .toBool();
}

qint64 TServerTools::OwnSessionId(TbuDBConnection *ADB)
{
    const QVariant v = ADB->Select(QStringLiteral("select coalesce(max(session_id), 0) from user_sessions "
                                                  "where audsid = bvx_session.audsid() and sid = pg_backend_pid()"),
                                   QVariantList{});
    return v.toLongLong();
}

qint64 TServerTools::OwnPid(TbuDBConnection *ADB)
{
    return ADB->Select(QStringLiteral("select pg_backend_pid()"), QVariantList{}).toLongLong();
}

namespace {

QList<QPair<qint64, QString>> Pairs(TbuDBConnection *ADB, const QString &ASql)
{
    QList<QPair<qint64, QString>> out;
    for (auto r = ADB->Select(ASql, TbuDBQueryOptions(), QVariantList{}); !r->Eof(); r->Next())
        out.append({r->GetAsInteger(0), r->GetAsString(1)});
    return out;
}

} // namespace

QList<QPair<qint64, QString>> TServerTools::Applications(TbuDBConnection *ADB)
{
    return Pairs(ADB, QStringLiteral("select application_id, name from applications order by name"));
}

QList<QPair<qint64, QString>> TServerTools::Staff(TbuDBConnection *ADB)
{
    return Pairs(ADB, QStringLiteral("select personal_id, trim(last_name || ' ' || coalesce(first_name, '') || ' ' "
                                     "|| coalesce(sec_name, '')) from personal order by 2"));
}

TSequenceState TServerTools::SequenceState(TbuDBConnection *ADB, const TSequencePair &APair)
{
    auto r = ADB->Select(QStringLiteral("select next_value, max_value, needs_align, error from bvx_sequences.state(:1, :2, :3)"),
                         TbuDBQueryOptions(), QVariantList{APair.Table, APair.Column, APair.Sequence});
    TSequenceState s;
    if (r->Eof())
        return s;
    s.Next = r->IsNull(0) ? 0 : r->GetAsInteger(0);
    s.Max = r->IsNull(1) ? 0 : r->GetAsInteger(1);
    s.NeedsAlign = !r->IsNull(2) && r->GetAsInteger(2) == 1;
    s.Error = r->GetAsString(3);
    return s;
}

qint64 TServerTools::AlignSequence(TbuDBConnection *ADB, const TSequencePair &APair)
{
    return Committed(ADB, [&] {
        return ADB->Select(QStringLiteral("select bvx_sequences.align(:1, :2, :3)"),
                           QVariantList{APair.Table, APair.Column, APair.Sequence})
            .toLongLong();
    });
}

qint64 TServerTools::ImportRows(TbuDBConnection *ADB, const QString &ATable, const QList<TTableImportColumn> &ACreate,
                                bool ADeleteFirst, const TImportData &AData, int ABatch)
{
    return Committed(ADB, [&] {
        if (!ACreate.isEmpty()) {
            QStringList names, types;
            for (const TTableImportColumn &c : ACreate)
                names << c.Name, types << QString(c.Type);
            ADB->Select(QStringLiteral("select bvx_import.create_table(:1, cast(:2 as varchar[]), cast(:3 as varchar[]))"),
                        QVariantList{ATable, TextArray(names), TextArray(types)});
        }
        // The server checks the right, empties the table when asked and names what COPY fills:
        // no name of the program's goes into the statement.
        const QString target =
            ADB->Select(QStringLiteral("select bvx_import.copy_target(:1, cast(:2 as varchar[]), :3)"),
                        QVariantList{ATable, TextArray(AData.Columns), qint64(ADeleteFirst ? 1 : 0)})
                .toString();
        const qsizetype batch = qMax(1, ABatch), rows = AData.Rows.size(), columns = AData.Columns.size();
        if (rows == 0)
            return qint64(0);
        const qsizetype batches = (rows + batch - 1) / batch;
        auto encode = [&](qsizetype AIndex) {
            QByteArray text;
            const qsizetype from = AIndex * batch, to = qMin(rows, from + batch);
            text.reserve((to - from) * (columns * 12 + 1));
            for (qsizetype r = from; r < to; ++r)
                OciCopyAppendRow(text, AData.Rows[r], columns);
            return text;
        };
        // The batches are encoded a few ahead on threads of their own while the server takes the
        // ones before; that bounds the memory the encoded rows take.
        constexpr qsizetype kAhead = 4;
        std::deque<std::future<QByteArray>> ahead;
        qsizetype queued = 0;
        auto next = [&]() {
            while (queued < batches && qsizetype(ahead.size()) < kAhead)
                ahead.push_back(std::async(std::launch::async, encode, queued++));
            if (ahead.empty())
                return QByteArray();
            QByteArray text = ahead.front().get();
            ahead.pop_front();
            return text;
        };
        return ADB->CopyFromStdin(QStringLiteral("copy ") + target + QStringLiteral(" from stdin"), next);
    });
}
