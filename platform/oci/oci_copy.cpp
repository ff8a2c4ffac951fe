// COPY ... FROM STDIN through TOciService, and the text form of its rows.

#include "oci/oci_service_p.h"

#include <QRegularExpression>

#include <exception>

void OciCopyAppendRow(QByteArray &out, const QStringList &row, qsizetype columns)
{
    // The most a value can take: three bytes a UTF-16 unit (an escape takes two, a pair four).
    qsizetype most = 1;
    for (qsizetype c = 0; c < columns; ++c)
        most += (c < row.size() && !row[c].isNull() ? row[c].size() * 3 : 2) + 1;
    const qsizetype start = out.size();
    out.resize(start + most);
    char *p = out.data() + start;
    for (qsizetype c = 0; c < columns; ++c) {
        if (c)
            *p++ = '\t';
        if (c >= row.size() || row[c].isNull()) {
            *p++ = '\\';
            *p++ = 'N';
            continue;
        }
        const QString &v = row[c];
        const char16_t *s = reinterpret_cast<const char16_t *>(v.constData());
        const qsizetype n = v.size();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = s[i];
            if (u < 0x80) {
                switch (u) {
                case u'\\': *p++ = '\\'; *p++ = '\\'; break;
                case u'\t': *p++ = '\\'; *p++ = 't'; break;
                case u'\n': *p++ = '\\'; *p++ = 'n'; break;
                case u'\r': *p++ = '\\'; *p++ = 'r'; break;
                default: *p++ = char(u);
                }
            } else if (u < 0x800) {
                *p++ = char(0xc0 | (u >> 6));
                *p++ = char(0x80 | (u & 0x3f));
            } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
                const char32_t cp = QChar::surrogateToUcs4(u, s[++i]);
                *p++ = char(0xf0 | (cp >> 18));
                *p++ = char(0x80 | ((cp >> 12) & 0x3f));
                *p++ = char(0x80 | ((cp >> 6) & 0x3f));
                *p++ = char(0x80 | (cp & 0x3f));
            } else {
                // A lone surrogate is no character: the replacement character stands for it.
                const char16_t w = QChar::isSurrogate(u) ? char16_t(0xfffd) : u;
                *p++ = char(0xe0 | (w >> 12));
                *p++ = char(0x80 | ((w >> 6) & 0x3f));
                *p++ = char(0x80 | (w & 0x3f));
            }
        }
    }
    *p++ = '\n';
    out.resize(p - out.constData());
}

namespace {

// The row of the data the server's error is about: its context names the line (from 1); 0 or
// none is an error of the whole copy.
int CopyRowOf(const EOciError &e)
{
    static const QRegularExpression line(QStringLiteral("(?:^|\\n)COPY [^\\n]*?, line (\\d+)"));
    const QRegularExpressionMatch m = line.match(e.Context());
    const qint64 n = m.hasMatch() ? m.captured(1).toLongLong() : 0;
    return n >= 1 && n <= std::numeric_limits<int>::max() ? int(n - 1) : -1;
}

} // namespace

qint64 TOciService::CopyIn(const QString &sql, const std::function<QByteArray()> &next, bool autoCommit)
{
    ensureConnected();
    checkNoZero(sql);
    collectPending();
    ensureConnected();
    const bool begun = m_tx == Tx::None;
    {
        std::vector<Cmd> cmds;
        if (begun)
            cmds.push_back(simple("BEGIN"));
        cmds.push_back(simple(kSavepoint));
        std::vector<Res> res;
        try {
            res = run(cmds, false);
        } catch (const EOciError &) {
            if (m_conn)
                undoStatement(begun);
            throw;
        }
        const int bad = firstError(res);
        if (bad >= 0) {
            EOciError e = OciErrorFromResult(res[bad].r, m_conn);
            undoStatement(begun);
            throw e;
        }
    }
    m_tx = Tx::Write;
    // The connection broke: nothing is left to undo.
    auto broken = [this]() -> EOciError {
        EOciError e = OciErrorFromResult(nullptr, m_conn);
        if (PQstatus(m_conn) != CONNECTION_OK)
            lost();
        return e;
    };
    // Every answer of the statement, the last one kept.
    auto finalResult = [this]() {
        Res last;
        for (;;) {
            awaitResult();
            PGresult *r = PQgetResult(m_conn);
            if (!r)
                break;
            last = Res();
            last.r = r;
            last.st = PQresultStatus(r);
            if (last.st == PGRES_COPY_IN) // not a COPY FROM STDIN after all: ended unfinished
                PQputCopyEnd(m_conn, "not the copy asked for");
        }
        return last;
    };
    qint64 rows = 0;
    std::exception_ptr feedError;
    {
        InFlight guard(m_breakMutex, m_inFlight, true);
        if (!PQsendQueryParams(m_conn, sql.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0))
            throw broken();
        awaitResult();
        PGresult *first = PQgetResult(m_conn);
        if (!first)
            throw broken();
        const ExecStatusType st = PQresultStatus(first);
        if (st != PGRES_COPY_IN) {
            EOciError e = st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK
                              ? OciErrorFromResult(first, m_conn)
                              : OciLayerError(QStringLiteral("CopyIn takes a COPY ... FROM STDIN statement"));
            PQclear(first);
            if (PQstatus(m_conn) != CONNECTION_OK) {
                lost();
                throw e;
            }
            finalResult();
            undoStatement(begun);
            throw e;
        }
        PQclear(first);
        // The rows go in pieces, so that the server works on one while the next is sent. After a
        // break the rest is not sent: the server would only read it to throw it away.
        constexpr qsizetype kPiece = 1 << 20;
        const int breaks = m_breakCount.load();
        bool sent = true;
        try {
            for (QByteArray chunk = next(); !chunk.isEmpty() && sent && m_breakCount.load() == breaks; chunk = next())
                for (qsizetype at = 0; at < chunk.size() && sent; at += kPiece)
                    sent = PQputCopyData(m_conn, chunk.constData() + at, int(std::min(kPiece, chunk.size() - at))) == 1;
        } catch (...) {
            feedError = std::current_exception();
        }
        if (!sent)
            throw broken();
        // A feeder that failed ends the copy as failed: none of its rows are kept.
        const char *failed = feedError                          ? "the program stopped sending the rows"
                             : m_breakCount.load() != breaks ? "cancelled by the user"
                                                             : nullptr;
        if (PQputCopyEnd(m_conn, failed) != 1)
            throw broken();
        Res last = finalResult();
        if (PQstatus(m_conn) != CONNECTION_OK) {
            EOciError e = last.r ? OciErrorFromResult(last.r, m_conn) : OciErrorFromResult(nullptr, m_conn);
            lost();
            throw e;
        }
        if (!last.ok() || feedError) {
            if (feedError) {
                undoStatement(begun);
                std::rethrow_exception(feedError);
            }
            EOciError e = OciErrorFromResult(last.r, m_conn);
            e.SetRowIndex(CopyRowOf(e));
            undoStatement(begun);
            throw e;
        }
        rows = std::atoll(PQcmdTuples(last.r));
    }
    runHousekeeping(kRelease);
    if (autoCommit || m_autoCommit)
        Commit();
    return rows;
}
