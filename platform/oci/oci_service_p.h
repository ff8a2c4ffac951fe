#pragma once
// What the sources of TOciService share: the fixed statement texts and the small helpers of
// sending, reading and translating. Only the layer's own sources include it.

#include "oci/oci_service.h"

#include <QHash>
#include <QtEndian>

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>

namespace OciImpl {


inline const QByteArray kSavepoint = "SAVEPOINT bvx_sp";
inline const QByteArray kRollbackTo = "ROLLBACK TO SAVEPOINT bvx_sp";
inline const QByteArray kRelease = "RELEASE SAVEPOINT bvx_sp";
// True while the transaction has written nothing: the first write (or row lock) gives it an id.
inline const QByteArray kQuietCheck = "SELECT pg_current_xact_id_if_assigned() IS NULL";
// The answer of kQuietCheck: whether the transaction has written.
inline bool WroteBy(const PGresult *Check)
{
    return !(PQntuples(Check) == 1 && PQgetvalue(Check, 0, 0)[0] == 't');
}
// The row count of a select whose text ends with "limit n" (a literal), else a count no batch
// holds. Only the end of the text counts: a limit inside parentheses binds a sub-query.
inline qint64 TrailingLimit(const QByteArray &sql)
{
    constexpr qint64 kUnknown = std::numeric_limits<qint64>::max();
    qsizetype i = sql.size();
    while (i > 0 && std::isspace(uchar(sql[i - 1])))
        --i;
    const qsizetype end = i;
    while (i > 0 && std::isdigit(uchar(sql[i - 1])))
        --i;
    if (i == end || end - i > 9)
        return kUnknown;
    const qint64 n = sql.mid(i, end - i).toLongLong();
    const qsizetype digits = i;
    while (i > 0 && std::isspace(uchar(sql[i - 1])))
        --i;
    if (i == digits || i < 5 || qstrnicmp(sql.constData() + i - 5, "limit", 5) != 0)
        return kUnknown;
    i -= 5;
    if (i == 0)
        return kUnknown;
    const uchar before = uchar(sql[i - 1]);
    return std::isspace(before) || before == ')' ? n : kUnknown;
}

inline constexpr int kArrayChunk = 512;
// Chunks sent ahead of the answers read: each wait for an answer costs a wake-up of this thread,
// which on a loaded machine is what a call of many rows spends most. libpq reads while it writes,
// so the answers piling up cannot block the sending.
inline constexpr size_t kArrayChunksInFlight = 16;

inline QByteArray floatParam(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QByteArray(buf, int(r.ptr - buf));
}

inline EOciError unbound(const QString &name)
{
    return EOciError(TOciErrorKind::InvalidParameters, 1008, QByteArray(),
                     QStringLiteral("not all variables bound (:%1)").arg(name));
}



// 1: the socket is readable (or broken: libpq tells which), 0: the time ran out.
inline int pollReadable(int socket, int ms)
{
    for (;;) {
        pollfd p{socket, POLLIN, 0};
        const int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR)
            continue;
        return r == 0 ? 0 : 1;
    }
}

// False when the connection broke: PQgetResult then says how.
inline bool consume(PGconn *conn)
{
    return PQconsumeInput(conn) == 1;
}


struct InFlight {
    std::mutex &m;
    bool &flag;
    bool on;
    InFlight(std::mutex &mm, bool &f, bool o) : m(mm), flag(f), on(o)
    {
        if (on) {
            std::lock_guard lock(m);
            flag = true;
        }
    }
    ~InFlight()
    {
        if (on) {
            std::lock_guard lock(m);
            flag = false;
        }
    }
};


// The elements of a PostgreSQL array text such as {a,"b c"}.
inline QStringList arrayItems(const char *text)
{
    QStringList out;
    QString t = QString::fromUtf8(text);
    if (t.size() < 2 || t[0] != QLatin1Char('{'))
        return out;
    t = t.mid(1, t.size() - 2);
    QString cur;
    bool quoted = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char('\\') && i + 1 < t.size()) {
            cur += t[++i];
        } else if (c == QLatin1Char(',') && !quoted) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!t.isEmpty())
        out << cur;
    return out;
}


// SAVEPOINT, RELEASE [SAVEPOINT] and ROLLBACK [WORK] TO [SAVEPOINT] of the caller.
// Asked of every statement: reads its first words in place.
inline bool isSavepointControl(const QByteArray &sql)
{
    const char *p = sql.constData(), *const end = p + sql.size();
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    // The next word, compared without case; the word is passed over whether it matched or not.
    const auto word = [&](const char *w) {
        while (p < end && space(*p))
            ++p;
        const char *from = p;
        while (p < end && !space(*p))
            ++p;
        const size_t n = size_t(p - from);
        if (n != std::strlen(w))
            return false;
        for (size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(from[i])) != w[i])
                return false;
        return true;
    };
    const char *start = p;
    if (word("savepoint"))
        return true;
    p = start;
    if (word("release"))
        return true;
    p = start;
    if (!word("rollback"))
        return false;
    const char *second = p;
    if (word("to"))
        return true;
    p = second;
    return word("work") && word("to");
}

// libpq sends statements zero-terminated: a zero character would cut the text where it stands.
inline void checkNoZero(const QString &sql)
{
    if (sql.contains(QChar(0)))
        throw OciLayerError(QStringLiteral("the statement holds a zero character, which the server cannot take"));
}

// A translation that asked the catalogue nothing depends on the text alone: posting one record
// after another sends the same few texts, and each is translated once per thread.
inline std::shared_ptr<const TOciPlan> TranslateCached(const QString &sql, const TOciRoutineResolver &resolver)
{
    constexpr int MaxEntries = 512;
    constexpr qsizetype MaxText = 8192;
    thread_local QHash<QString, std::shared_ptr<const TOciPlan>> cache;
    // A select is asked whether it is one and then run: the same text twice in a row, which
    // needs no second hashing of a long text.
    thread_local QString lastText;
    thread_local std::shared_ptr<const TOciPlan> lastPlan;
    if (lastPlan && sql.isSharedWith(lastText) && sql.size() == lastText.size())
        return lastPlan;
    if (const auto it = cache.constFind(sql); it != cache.cend()) {
        lastText = sql;
        lastPlan = *it;
        return *it;
    }
    bool asked = false;
    auto plan = std::make_shared<const TOciPlan>(OciTranslate(sql, [&](const QString &n) {
        asked = true;
        return resolver(n);
    }));
    if (!asked && sql.size() <= MaxText) {
        if (cache.size() >= MaxEntries)
            cache.clear();
        cache.insert(sql, plan);
        lastText = sql;
        lastPlan = plan;
    }
    return plan;
}

} // namespace OciImpl

using namespace OciImpl;
