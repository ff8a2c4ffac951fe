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

namespace {

const QByteArray kSavepoint = "SAVEPOINT bvx_sp";
const QByteArray kRollbackTo = "ROLLBACK TO SAVEPOINT bvx_sp";
const QByteArray kRelease = "RELEASE SAVEPOINT bvx_sp";
// True while the transaction has written nothing: the first write (or row lock) gives it an id.
const QByteArray kQuietCheck = "SELECT pg_current_xact_id_if_assigned() IS NULL";
// The answer of kQuietCheck: whether the transaction has written.
bool WroteBy(const PGresult *Check)
{
    return !(PQntuples(Check) == 1 && PQgetvalue(Check, 0, 0)[0] == 't');
}
// The row count of a select whose text ends with "limit n" (a literal), else a count no batch
// holds. Only the end of the text counts: a limit inside parentheses binds a sub-query.
qint64 TrailingLimit(const QByteArray &sql)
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

constexpr int kArrayChunk = 512;
// Chunks sent ahead of the answers read: each wait for an answer costs a wake-up of this thread,
// which on a loaded machine is what a call of many rows spends most. libpq reads while it writes,
// so the answers piling up cannot block the sending.
constexpr size_t kArrayChunksInFlight = 16;

QByteArray floatParam(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return QByteArray(buf, int(r.ptr - buf));
}

EOciError unbound(const QString &name)
{
    return EOciError(TOciErrorKind::InvalidParameters, 1008, QByteArray(),
                     QStringLiteral("not all variables bound (:%1)").arg(name));
}

} // namespace

// ---- TOciColumn ----

int TOciColumn::Size() const
{
    switch (Type) {
    case TOciType::Text: return TypeMod > 4 ? TypeMod - 4 : 0;
    case TOciType::Numeric: return TypeMod > 4 ? ((TypeMod - 4) >> 16) & 0xffff : 0;
    case TOciType::Int16: return 2;
    case TOciType::Int32: case TOciType::Float4: case TOciType::Date: return 4;
    case TOciType::Int64: case TOciType::Float8: case TOciType::Timestamp: case TOciType::Time: return 8;
    case TOciType::Bool: return 1;
    default: return 0;
    }
}

int TOciColumn::Scale() const
{
    return Type == TOciType::Numeric && TypeMod > 4 ? (TypeMod - 4) & 0xffff : 0;
}

// ---- TOciService: connection ----

TOciService::TOciService() = default;

TOciService::~TOciService()
{
    Disconnect();
}

PGconn *TOciService::openConnection(const TOciConnectParams &p)
{
    QByteArray host = p.Host.toUtf8();
    QByteArray port = p.Port > 0 ? QByteArray::number(p.Port) : QByteArray();
    if (!host.startsWith('/') && !host.startsWith('[') && host.count(':') == 1) {
        port = host.mid(host.indexOf(':') + 1);
        host = host.left(host.indexOf(':'));
    } else if (host.startsWith('[') && host.contains("]:")) {
        port = host.mid(host.indexOf("]:") + 2);
        host = host.mid(1, host.indexOf("]:") - 1);
    }
    const QByteArray service = p.Service.toUtf8();
    const QByteArray db = p.Database.toUtf8(), user = p.User.toUtf8(), pw = p.Password.toUtf8(),
                     app = p.ApplicationName.toUtf8(), timeout = QByteArray::number(p.ConnectTimeout);
    std::vector<const char *> keys, values;
    std::vector<QByteArray> store;
    store.reserve(16);
    auto add = [&](const char *k, const QByteArray &v) {
        if (!v.isEmpty()) {
            store.push_back(v);
            keys.push_back(k);
            values.push_back(store.back().constData());
        }
    };
    // No JIT: the programs' statements are short and join over session rows the planner cannot
    // size, so its cost guesses would compile statements that run faster than their compilation.
    QByteArray options =
        "-c search_path=brovix,\\ oracle,\\ pg_catalog,\\ public -c DateStyle=ISO,\\ DMY "
        "-c standard_conforming_strings=on -c jit=off";
    if (p.LockTimeout > 0)
        options += " -c lock_timeout=" + QByteArray::number(p.LockTimeout);
    add("service", service);
    add("host", host);
    add("port", port);
    add("dbname", db);
    add("user", user);
    add("password", pw);
    add("application_name", app);
    add("client_encoding", "UTF8");
    add("options", options);
    add("connect_timeout", timeout);
    add("keepalives_idle", "60");
    add("keepalives_interval", "10");
    add("keepalives_count", "3");
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return PQconnectdbParams(keys.data(), values.data(), 0);
}

static EOciError connectError(PGconn *c)
{
    const QString msg = c ? QString::fromUtf8(PQerrorMessage(c)).trimmed() : QStringLiteral("out of memory");
    if ((c && PQconnectionNeedsPassword(c)) || msg.contains(QLatin1String("password authentication failed"))
        || msg.contains(QLatin1String("no password supplied")))
        return EOciError(TOciErrorKind::InvalidLogin, 1017, "28P01",
                         QStringLiteral("invalid username/password; logon denied"), msg);
    return EOciError(TOciErrorKind::LostConnection, 12541, "08001",
                     QStringLiteral("cannot connect to the database"), msg);
}

void TOciService::Connect(const TOciConnectParams &params)
{
    Disconnect();
    PGconn *c = openConnection(params);
    if (!c || PQstatus(c) != CONNECTION_OK) {
        EOciError e = connectError(c);
        PQfinish(c);
        throw e;
    }
    m_conn = c;
    // Server notices are debug texts of the session, not lines on stderr.
    PQsetNoticeProcessor(
        c, [](void *self, const char *message) {
            static_cast<TOciService *>(self)->debug(QString::fromUtf8(message).trimmed());
        },
        this);
    {
        std::lock_guard lock(m_breakMutex);
        m_params = params;
        m_sid = 0;
        m_serial = 0;
        m_cancel = PQgetCancel(c);
        m_socket = PQsocket(c);
    }
    m_tx = Tx::None;
    m_started = false;
    m_lostWork = false;
    m_routines.clear();
    m_domainBase.clear();
    m_declared.clear();
    m_declaredOnce.clear();
    m_shortKept.clear();
    m_shortOnce.clear();
    try {
        std::vector<Cmd> cmds;
        cmds.push_back(simple("call brovix.bvx_create_temp_tables()"));
        cmds.push_back(simple("select pg_backend_pid(), session_user, current_schema(), "
                              "(extract(epoch from backend_start) * 1000000)::int8 "
                              "from pg_stat_activity where pid = pg_backend_pid()"));
        std::vector<Res> res = run(cmds, false);
        const int bad = firstError(res);
        if (bad >= 0)
            raise(res, bad);
        const PGresult *r = res[1].r;
        std::lock_guard lock(m_breakMutex); // the force break reads the two ids
        if (PQntuples(r) == 1) {
            m_sid = std::atoi(PQgetvalue(r, 0, 0));
            m_sessionUser = QString::fromUtf8(PQgetvalue(r, 0, 1));
            m_sessionSchema = QString::fromUtf8(PQgetvalue(r, 0, 2));
            m_serial = std::atoll(PQgetvalue(r, 0, 3));
        } else {
            m_sid = PQbackendPID(c);
        }
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TOciService::Disconnect()
{
    setAutonomous(nullptr);
    {
        std::lock_guard lock(m_aheadMutex);
        if (m_pending)
            m_pending->m_prefetching = false;
        m_pending = nullptr;
    }
    m_pendingCmds.clear();
    {
        std::lock_guard lock(m_breakMutex);
        m_socket = -1;
        if (m_cancel)
            PQfreeCancel(m_cancel);
        m_cancel = nullptr;
    }
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_tx = Tx::None;
    m_started = false;
    const EOciError reason = OciLayerError(QStringLiteral("the cursor's connection was closed"));
    for (TOciCursor *c : std::vector<TOciCursor *>(m_cursors))
        c->kill(reason);
    m_cursors.clear();
}

bool TOciService::Connected() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

void TOciService::ensureConnected() const
{
    if (!m_conn)
        throw EOciError(TOciErrorKind::LostConnection, 3114, QByteArray(),
                        QStringLiteral("not connected to the database"));
}

void TOciService::lost()
{
    setAutonomous(nullptr);
    {
        std::lock_guard lock(m_aheadMutex);
        if (m_pending)
            m_pending->m_prefetching = false;
        m_pending = nullptr;
    }
    m_pendingCmds.clear();
    {
        std::lock_guard lock(m_breakMutex);
        m_socket = -1;
        if (m_cancel)
            PQfreeCancel(m_cancel);
        m_cancel = nullptr;
    }
    PQfinish(m_conn);
    m_conn = nullptr;
    m_lostWork = m_tx == Tx::Write;
    m_tx = Tx::None;
    m_started = false;
    const EOciError reason = OciLostConnectionError(QStringLiteral("the connection was lost"));
    for (TOciCursor *c : std::vector<TOciCursor *>(m_cursors))
        c->kill(reason);
    m_cursors.clear();
}

void TOciService::ChangePassword(const QString &oldPassword, const QString &newPassword)
{
    ensureConnected();
    TOciConnectParams p = m_params;
    p.Password = oldPassword;
    PGconn *side = openConnection(p);
    if (!side || PQstatus(side) != CONNECTION_OK) {
        EOciError e = connectError(side);
        PQfinish(side);
        throw e;
    }
    const QByteArray user = QByteArray(PQuser(side));
    QByteArray verifier;
    if (OnMakePasswordVerifier) {
        verifier = OnMakePasswordVerifier(user, newPassword.toUtf8());
    } else {
        char *v = PQencryptPasswordConn(side, newPassword.toUtf8().constData(), user.constData(),
                                        "scram-sha-256");
        if (v) {
            verifier = v;
            PQfreemem(v);
        }
    }
    if (verifier.isEmpty()) {
        PQfinish(side);
        throw OciLayerError(QStringLiteral("ChangePassword: no password verifier"));
    }
    char *lit = PQescapeLiteral(side, verifier.constData(), verifier.size());
    const QByteArray sql = QByteArray("ALTER ROLE CURRENT_USER PASSWORD ") + (lit ? lit : "''");
    PQfreemem(lit);
    PGresult *r = PQexec(side, sql.constData());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        EOciError e = OciErrorFromResult(r, side);
        PQclear(r);
        PQfinish(side);
        throw e;
    }
    PQclear(r);
    PQfinish(side);
    {
        std::lock_guard lock(m_breakMutex);
        m_params.Password = newPassword;
    }
    if (m_autonomous)
        m_autonomous->m_params.Password = newPassword;
}

QByteArray TOciService::PasswordVerifier(const QString &newPassword)
{
    ensureConnected();
    const QByteArray user = QByteArray(PQuser(m_conn));
    if (OnMakePasswordVerifier)
        return OnMakePasswordVerifier(user, newPassword.toUtf8());
    QByteArray verifier;
    char *v = PQencryptPasswordConn(m_conn, newPassword.toUtf8().constData(), user.constData(), "scram-sha-256");
    if (v) {
        verifier = v;
        PQfreemem(v);
    }
    return verifier;
}

// ---- running commands ----

void TOciService::addValue(Cmd &cmd, const TOciValue &v, bool untypedNull)
{
    Oid oid = 0;
    int format = 0;
    QByteArray data;
    switch (v.Type()) {
    case TOciValueType::Int32: oid = 23; break;
    case TOciValueType::Int64: oid = 20; break;
    // A double travels as its 8 bytes: exact, and neither side formats or parses it.
    case TOciValueType::Float: oid = 701; format = 1; break;
    case TOciValueType::Numeric: oid = 1700; break;
    case TOciValueType::Bytes: oid = 17; format = 1; break;
    case TOciValueType::Timestamp: oid = 1114; break;
    case TOciValueType::Bool: oid = 16; break;
    default: oid = 0; break; // texts: the server takes the type the statement wants
    }
    if (untypedNull)
        oid = 0;
    if (!v.IsNull() && !untypedNull) {
        switch (v.Type()) {
        case TOciValueType::Int32:
        case TOciValueType::Int64: data = QByteArray::number(v.AsInt64()); break;
        case TOciValueType::Float: {
            const double f = v.AsFloat();
            quint64 bits;
            std::memcpy(&bits, &f, sizeof bits);
            bits = qToBigEndian(bits);
            data = QByteArray(reinterpret_cast<const char *>(&bits), sizeof bits);
            break;
        }
        case TOciValueType::Timestamp: data = v.AsTimestamp().ToIsoText(); break;
        case TOciValueType::Bool: data = v.AsBool() ? "t" : "f"; break;
        case TOciValueType::Text:
            // Text parameters travel zero-terminated: a zero character would cut the value.
            if (v.Bytes().contains('\0'))
                throw OciLayerError(QStringLiteral("a text value holds a zero character"));
            data = v.Bytes();
            break;
        default: data = v.Bytes(); break;
        }
        if (data.isNull())
            data = QByteArray("");
    }
    cmd.types.push_back(oid);
    cmd.values.push_back(std::move(data));
    cmd.nulls.push_back(v.IsNull() || untypedNull);
    cmd.formats.push_back(format);
}

void TOciService::bind(Cmd &cmd, const TOciSqlText &text, const TOciParams *params, bool warnUnused)
{
    cmd.sql = text.sql;
    const int count = params ? params->Count() : 0;
    const qsizetype n = text.paramNames.size();
    cmd.types.reserve(size_t(n));
    cmd.values.reserve(size_t(n));
    cmd.nulls.reserve(size_t(n));
    cmd.formats.reserve(size_t(n));
    // Generated statements bind their values in the order of the text: the parameter at the same
    // place is asked first, the search by name only when it is another. The few parameters of a
    // post are marked in a word, without an allocation per statement.
    quint64 usedWord = 0;
    std::vector<bool> usedMore(count > 64 ? size_t(count) : 0, false);
    const auto markUsed = [&](int at) {
        if (at < 64)
            usedWord |= quint64(1) << at;
        else
            usedMore[size_t(at)] = true;
    };
    const auto isUsed = [&](int at) { return at < 64 ? (usedWord >> at) & 1 : bool(usedMore[size_t(at)]); };
    for (int i = 0; i < n; ++i) {
        const QString &name = text.paramNames[i];
        int at = i < count && (*params)[i].Name.compare(name, Qt::CaseInsensitive) == 0 ? i : -1;
        if (at < 0 && params)
            at = params->IndexOf(name);
        if (at < 0)
            throw unbound(name);
        markUsed(at);
        const TOciParam &p = (*params)[at];
        addValue(cmd, p.Value, p.Direction == TOciDirection::Out);
        if (cmd.types.back() == 0 && m_textParams.contains((quint64(m_step) << 32) | quint64(i)))
            cmd.types.back() = 25;
    }
    // A returned key (returning ... into) is such a parameter in every post: its hint is made once.
    if (warnUnused && OnDebugMessage)
        for (int i = 0; i < count; ++i)
            if (!isUsed(i)) {
                thread_local QString lastName, lastHint;
                const QString &name = (*params)[i].Name;
                if (lastHint.isEmpty() || name != lastName) {
                    lastName = name;
                    lastHint = QStringLiteral("HINT: bind param :%1 is not used").arg(name);
                }
                debug(lastHint);
            }
}

bool TOciService::send(std::vector<Cmd> &cmds)
{
    // libpq copies the values before it returns: one pair of arrays serves every statement.
    thread_local std::vector<const char *> vals;
    thread_local std::vector<int> lens;
    for (size_t i = 0; i < cmds.size(); ++i) {
        Cmd &c = cmds[i];
        const int n = int(c.values.size());
        vals.resize(size_t(n));
        lens.resize(size_t(n));
        for (int k = 0; k < n; ++k) {
            vals[k] = c.nulls[k] ? nullptr : c.values[k].constData();
            lens[k] = c.values[k].size();
        }
        int ok = 0;
        switch (c.kind) {
        case Cmd::Query:
            ok = PQsendQueryParams(m_conn, c.sql.constData(), n, n ? c.types.data() : nullptr,
                                   n ? vals.data() : nullptr, n ? lens.data() : nullptr,
                                   n ? c.formats.data() : nullptr, c.resultFormat);
            break;
        case Cmd::Prepare:
            ok = PQsendPrepare(m_conn, c.stmtName.constData(), c.sql.constData(), int(c.types.size()),
                               c.types.empty() ? nullptr : c.types.data());
            break;
        case Cmd::Prepared:
            ok = PQsendQueryPrepared(m_conn, c.stmtName.constData(), n, n ? vals.data() : nullptr,
                                     n ? lens.data() : nullptr, n ? c.formats.data() : nullptr,
                                     c.resultFormat);
            break;
        }
        if (!ok)
            return false;
        if ((c.sync || i + 1 == cmds.size()) && !PQpipelineSync(m_conn))
            return false;
    }
    return true;
}

namespace {

// 1: the socket is readable (or broken: libpq tells which), 0: the time ran out.
int pollReadable(int socket, int ms)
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
bool consume(PGconn *conn)
{
    return PQconsumeInput(conn) == 1;
}

} // namespace

void TOciService::awaitResult()
{
    if (!OnLongWait || !PQisBusy(m_conn))
        return;
    const int socket = PQsocket(m_conn);
    if (socket < 0)
        return;
    // As libpq's own wait: the socket first, then its bytes.
    for (;;) {
        if (pollReadable(socket, kShortWaitMs) == 0)
            break;
        if (!consume(m_conn) || !PQisBusy(m_conn))
            return;
    }
    // Only this job touches the connection until it returns; a notice or half an answer makes
    // the socket readable without ending the wait.
    PGconn *conn = m_conn;
    OnLongWait([conn, socket] {
        while (consume(conn) && PQisBusy(conn))
            pollReadable(socket, -1);
    });
}

std::vector<TOciService::Res> TOciService::read(const std::vector<Cmd> &cmds, bool exitPipeline)
{
    std::vector<Res> res(cmds.size());
    for (size_t i = 0; i < cmds.size(); ++i) {
        bool gotAny = false;
        int nulls = 0;
        for (;;) {
            awaitResult();
            PGresult *r = PQgetResult(m_conn);
            if (!r) {
                if (gotAny || PQstatus(m_conn) != CONNECTION_OK || ++nulls > 1)
                    break;
                continue;
            }
            gotAny = true;
            const ExecStatusType st = PQresultStatus(r);
            if (st == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                break;
            }
            if (res[i].r)
                PQclear(res[i].r);
            res[i].r = r;
            res[i].st = st;
            if (PQstatus(m_conn) != CONNECTION_OK)
                break;
        }
        if (PQstatus(m_conn) != CONNECTION_OK) {
            const int bad = firstError(res);
            EOciError e = bad >= 0 && res[bad].r ? OciErrorFromResult(res[bad].r, m_conn)
                                                 : OciErrorFromResult(nullptr, m_conn);
            lost();
            if (e.Kind() != TOciErrorKind::LostConnection)
                throw EOciError(TOciErrorKind::LostConnection, 3113, e.SqlState(), e.Text(), e.Detail());
            throw e;
        }
        if (cmds[i].sync || i + 1 == cmds.size()) {
            awaitResult();
            PGresult *s = PQgetResult(m_conn);
            while (s && PQresultStatus(s) != PGRES_PIPELINE_SYNC) {
                PQclear(s);
                awaitResult();
                s = PQgetResult(m_conn);
            }
            if (s)
                PQclear(s);
            else if (PQstatus(m_conn) != CONNECTION_OK) {
                EOciError e = OciErrorFromResult(nullptr, m_conn);
                lost();
                throw e;
            }
        }
    }
    if (exitPipeline)
        PQexitPipelineMode(m_conn);
    return res;
}

namespace {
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
} // namespace

std::vector<TOciService::Res> TOciService::run(std::vector<Cmd> &cmds, bool breakable)
{
    collectPending();
    ensureConnected();
    if (!PQenterPipelineMode(m_conn))
        throw OciErrorFromResult(nullptr, m_conn);
    InFlight guard(m_breakMutex, m_inFlight, breakable);
    if (!send(cmds)) {
        EOciError e = OciErrorFromResult(nullptr, m_conn);
        if (PQstatus(m_conn) != CONNECTION_OK)
            lost();
        throw e;
    }
    return read(cmds);
}

bool TOciService::sendPending(TOciCursor *cursor, std::vector<Cmd> cmds)
{
    if (!m_pendingCmds.empty() || cmds.empty() || !m_conn || !PQenterPipelineMode(m_conn))
        return false;
    if (!send(cmds)) {
        // Whatever went wrong shows when the answer is read.
    }
    m_pendingCmds = std::move(cmds);
    {
        std::lock_guard lock(m_aheadMutex);
        m_pending = cursor;
    }
    if (cursor)
        cursor->m_prefetching = true;
    return true;
}

// The end of a cursor sent ahead. Its failure spoils nothing of the call that collects it: the
// rows were all read, and what the failed end left in the transaction is undone here. A lost
// connection is that call's error.
void TOciService::collectEnd(const std::vector<Cmd> &cmds, bool undoAll)
{
    std::vector<Res> res = read(cmds);
    const int bad = firstError(res);
    if (bad < 0)
        return;
    debug(QStringLiteral("closing a cursor: %1").arg(OciErrorFromResult(res[bad].r, m_conn).Message()));
    if (m_conn && PQtransactionStatus(m_conn) == PQTRANS_INERROR)
        undoStatement(undoAll);
}

void TOciService::collectPending()
{
    if (m_pendingCmds.empty())
        return;
    TOciCursor *c = nullptr;
    {
        std::lock_guard lock(m_aheadMutex);
        c = std::exchange(m_pending, nullptr);
    }
    std::vector<Cmd> cmds = std::move(m_pendingCmds);
    m_pendingCmds.clear();
    if (!c) {
        collectEnd(cmds, m_pendingEndUndoAll);
        return;
    }
    c->m_prefetching = false;
    std::vector<Res> res;
    try {
        InFlight guard(m_breakMutex, m_inFlight, true);
        res = read(cmds);
    } catch (const EOciError &e) {
        c->m_stashError = std::make_unique<EOciError>(e);
        return;
    }
    const int bad = firstError(res);
    if (bad >= 0) {
        c->m_stashError = std::make_unique<EOciError>(OciErrorFromResult(res[bad].r, m_conn));
        if (cmds.size() > 1)
            undoStatement(false);
        return;
    }
    c->m_stashBatch = res[m_pendingFetch].r;
    res[m_pendingFetch].r = nullptr;
}

int TOciService::firstError(const std::vector<Res> &res) const
{
    for (size_t i = 0; i < res.size(); ++i)
        if (res[i].r && !res[i].ok() && res[i].st != PGRES_PIPELINE_ABORTED)
            return int(i);
    for (size_t i = 0; i < res.size(); ++i)
        if (!res[i].ok())
            return int(i);
    return -1;
}

void TOciService::raise(const std::vector<Res> &res, int index)
{
    throw OciErrorFromResult(res[index].r, m_conn);
}

void TOciService::runHousekeeping(const QByteArray &sql)
{
    std::vector<Cmd> cmds;
    for (const QByteArray &s : sql.split(';'))
        if (!s.trimmed().isEmpty())
            cmds.push_back(simple(s.trimmed()));
    std::vector<Res> res = run(cmds, false);
    const int bad = firstError(res);
    if (bad >= 0)
        raise(res, bad);
}

// Undoes a failed statement: its savepoint, or the whole transaction it began.
void TOciService::undoStatement(bool begunHere)
{
    if (!m_conn)
        return;
    try {
        if (begunHere || PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
            if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
                runHousekeeping("ROLLBACK");
            afterRollback(OciLayerError(QStringLiteral("the cursor was closed by a rollback")));
        } else {
            runHousekeeping(kRollbackTo + ";" + kRelease);
        }
    } catch (const EOciError &) {
        // The connection is gone or the transaction cannot be saved: start clean.
        if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
            try {
                runHousekeeping("ROLLBACK");
            } catch (const EOciError &) {
            }
        }
        afterRollback(OciLayerError(QStringLiteral("the cursor was closed by a rollback")));
    }
}

void TOciService::afterCommit()
{
    m_tx = Tx::None;
    const EOciError reason = OciLayerError(QStringLiteral("fetch out of sequence: a cursor FOR UPDATE ends with its transaction"));
    for (TOciCursor *c : std::vector<TOciCursor *>(m_cursors)) {
        if (!c->m_hold)
            c->kill(reason, true);
        else
            c->m_txBound = false;
    }
}

bool TOciService::transactionWrote()
{
    std::vector<Cmd> cmds{simple(kQuietCheck)};
    std::vector<Res> res = run(cmds, false);
    const int bad = firstError(res);
    if (bad >= 0)
        raise(res, bad);
    return WroteBy(res[0].r);
}

void TOciService::endQuietRead(bool mayEnd)
{
    if (m_tx == Tx::None)
        return;
    if (transactionWrote()) {
        m_tx = Tx::Write;
    } else if (!mayEnd) {
        m_tx = Tx::Read;
    } else {
        runHousekeeping("COMMIT");
        afterCommit();
    }
}

void TOciService::afterRollback(const EOciError &reason)
{
    m_tx = Tx::None;
    for (TOciCursor *c : std::vector<TOciCursor *>(m_cursors))
        if (c->m_txBound)
            c->kill(reason, true);
}

void TOciService::unregisterCursor(TOciCursor *c)
{
    m_cursors.erase(std::remove(m_cursors.begin(), m_cursors.end(), c), m_cursors.end());
}

void TOciService::Commit()
{
    ensureConnected();
    m_started = false;
    if (m_tx == Tx::None)
        return;
    try {
        runHousekeeping("COMMIT");
    } catch (const EOciError &e) {
        if (m_conn && PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            undoStatement(true);
        afterRollback(e);
        throw;
    }
    afterCommit();
}

void TOciService::Rollback()
{
    const EOciError reason = OciLayerError(QStringLiteral("the cursor was closed by a rollback"));
    m_started = false;
    if (!m_conn || m_tx == Tx::None) {
        afterRollback(reason);
        return;
    }
    try {
        runHousekeeping("ROLLBACK");
    } catch (const EOciError &e) {
        afterRollback(reason);
        if (!e.IsConnectionLost())
            throw;
        return;
    }
    afterRollback(reason);
}

void TOciService::Ping()
{
    std::vector<Cmd> cmds{simple("")};
    std::vector<Res> res = run(cmds, true);
    const int bad = firstError(res);
    if (bad >= 0)
        raise(res, bad);
}

// ---- catalogue look-ups ----

TOciRoutineKind TOciService::resolveRoutine(const QString &name)
{
    auto it = m_routines.constFind(name);
    if (it != m_routines.constEnd())
        return it.value();
    const QStringList parts = name.split(QLatin1Char('.'));
    Cmd c;
    if (parts.size() == 2) {
        c.sql = "select coalesce(bool_or(p.prokind = 'p'), false), coalesce(bool_or(p.prokind = 'f'), false) "
                "from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
                "where n.nspname = $1 and p.proname = $2";
        addValue(c, TOciValue::FromText(parts[0]));
        addValue(c, TOciValue::FromText(parts[1]));
    } else if (parts.size() == 1) {
        c.sql = "select coalesce(bool_or(p.prokind = 'p'), false), coalesce(bool_or(p.prokind = 'f'), false) "
                "from pg_proc p where p.proname = $1 and pg_function_is_visible(p.oid)";
        addValue(c, TOciValue::FromText(parts[0]));
    } else {
        return TOciRoutineKind::None;
    }
    std::vector<Cmd> cmds{c};
    std::vector<Res> res = run(cmds, false);
    const int bad = firstError(res);
    if (bad >= 0)
        raise(res, bad);
    TOciRoutineKind kind = TOciRoutineKind::None;
    if (PQntuples(res[0].r) == 1) {
        if (PQgetvalue(res[0].r, 0, 0)[0] == 't')
            kind = TOciRoutineKind::Procedure;
        else if (PQgetvalue(res[0].r, 0, 1)[0] == 't')
            kind = TOciRoutineKind::Function;
    }
    m_routines.insert(name, kind);
    return kind;
}

void TOciService::resolveTypes(std::vector<TOciColumn> &cols)
{
    QByteArray unknown;
    for (const TOciColumn &c : cols)
        if (c.Type == TOciType::Other && !m_domainBase.contains(c.TypeOid))
            unknown += (unknown.isEmpty() ? "" : ",") + QByteArray::number(c.TypeOid);
    if (!unknown.isEmpty()) {
        Cmd q;
        q.sql = "select t.oid, t.typbasetype from pg_type t where t.oid = any($1::oid[])";
        addValue(q, TOciValue::FromUtf8("{" + unknown + "}"));
        std::vector<Cmd> cmds{q};
        std::vector<Res> res = run(cmds, false);
        const int bad = firstError(res);
        if (bad >= 0)
            raise(res, bad);
        for (const QByteArray &o : unknown.split(','))
            m_domainBase.insert(Oid(o.toUInt()), 0);
        for (int i = 0; i < PQntuples(res[0].r); ++i)
            m_domainBase.insert(Oid(std::strtoul(PQgetvalue(res[0].r, i, 0), nullptr, 10)),
                                Oid(std::strtoul(PQgetvalue(res[0].r, i, 1), nullptr, 10)));
    }
    for (TOciColumn &c : cols)
        if (c.Type == TOciType::Other)
            c.Type = OciTypeOfOid(m_domainBase.value(c.TypeOid));
}

// ---- describing ----

namespace {

// The elements of a PostgreSQL array text such as {a,"b c"}.
QStringList arrayItems(const char *text)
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

} // namespace

TOciDescription TOciService::Describe(const QString &name)
{
    TOciDescription d;
    QStringList parts = name.trimmed().split(QLatin1Char('.'));
    for (QString &p : parts)
        p = p.trimmed().toLower();
    if (parts.size() == 3)
        parts.removeFirst();
    for (const QString &p : parts)
        if (!OciIsIdentifier(p, false))
            return d;
    if (parts.isEmpty() || parts.size() > 2)
        return d;

    auto query = [this](const QByteArray &sql, const QStringList &args) {
        Cmd c;
        c.sql = sql;
        for (const QString &a : args)
            addValue(c, TOciValue::FromText(a));
        std::vector<Cmd> cmds{c};
        std::vector<Res> res = run(cmds, true);
        const int bad = firstError(res);
        if (bad >= 0)
            raise(res, bad);
        return std::move(res[0]);
    };
    // A table or view.
    const QByteArray relWhere = parts.size() == 2
        ? QByteArray("n.nspname = $1 and c.relname = $2")
        : QByteArray("c.relname = $1 and pg_table_is_visible(c.oid)");
    Res rel = query("select c.oid, c.relkind, n.nspname, c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                    "where c.relkind in ('r', 'v', 'm', 'p', 'f') and " + relWhere, parts);
    if (PQntuples(rel.r) == 1) {
        const char kind = PQgetvalue(rel.r, 0, 1)[0];
        d.Kind = kind == 'v' || kind == 'm' ? TOciObjectKind::View : TOciObjectKind::Table;
        d.Schema = QString::fromUtf8(PQgetvalue(rel.r, 0, 2));
        d.Name = QString::fromUtf8(PQgetvalue(rel.r, 0, 3));
        Res cols = query("select a.attname, a.atttypid, a.atttypmod, a.attnotnull, coalesce(t.typbasetype, 0) "
                         "from pg_attribute a join pg_type t on t.oid = a.atttypid "
                         "where a.attrelid = $1::oid and a.attnum > 0 and not a.attisdropped order by a.attnum",
                         {QString::fromLatin1(PQgetvalue(rel.r, 0, 0))});
        for (int i = 0; i < PQntuples(cols.r); ++i) {
            TOciColumn c;
            c.Name = QString::fromUtf8(PQgetvalue(cols.r, i, 0));
            c.TypeOid = Oid(std::strtoul(PQgetvalue(cols.r, i, 1), nullptr, 10));
            c.TypeMod = std::atoi(PQgetvalue(cols.r, i, 2));
            c.Type = OciTypeOfOid(c.TypeOid);
            if (c.Type == TOciType::Other)
                c.Type = OciTypeOfOid(Oid(std::strtoul(PQgetvalue(cols.r, i, 4), nullptr, 10)));
            d.Columns.push_back(c);
            d.Nullable.push_back(PQgetvalue(cols.r, i, 3)[0] != 't');
        }
        return d;
    }
    // Routines of that name, or every routine of a schema (a package).
    QByteArray procWhere;
    QStringList procArgs = parts;
    if (parts.size() == 2) {
        procWhere = "n.nspname = $1 and p.proname = $2";
    } else {
        procWhere = "p.proname = $1 and pg_function_is_visible(p.oid)";
    }
    const QByteArray procSql =
        "select p.proname, p.prokind, p.prorettype, p.pronargs, p.pronargdefaults, "
        "coalesce(p.proallargtypes, string_to_array(p.proargtypes::text, ' ')::oid[])::text, p.proargmodes::text, "
        "p.proargnames::text, n.nspname from pg_proc p join pg_namespace n on n.oid = p.pronamespace "
        "where p.prokind in ('f', 'p') and ";
    Res procs = query(procSql + procWhere + " order by p.proname, p.oid", procArgs);
    bool package = false;
    if (PQntuples(procs.r) == 0 && parts.size() == 1) {
        Res ns = query("select 1 from pg_namespace where nspname = $1", parts);
        if (PQntuples(ns.r) == 1) {
            package = true;
            procs = query(procSql + "n.nspname = $1 order by p.proname, p.oid", parts);
            d.Kind = TOciObjectKind::Package;
            d.Schema = d.Name = parts[0];
        }
    }
    for (int i = 0; i < PQntuples(procs.r); ++i) {
        TOciRoutine r;
        r.Name = QString::fromUtf8(PQgetvalue(procs.r, i, 0));
        r.Kind = PQgetvalue(procs.r, i, 1)[0] == 'p' ? TOciRoutineKind::Procedure : TOciRoutineKind::Function;
        r.ReturnType = r.Kind == TOciRoutineKind::Function ? Oid(std::strtoul(PQgetvalue(procs.r, i, 2), nullptr, 10)) : 0;
        const int defaults = std::atoi(PQgetvalue(procs.r, i, 4));
        const QStringList types = arrayItems(PQgetvalue(procs.r, i, 5));
        const QStringList modes = arrayItems(PQgetvalue(procs.r, i, 6));
        const QStringList names = arrayItems(PQgetvalue(procs.r, i, 7));
        int inputs = 0;
        for (int k = 0; k < types.size(); ++k) {
            const QString m = k < modes.size() ? modes[k] : QStringLiteral("i");
            if (m == QLatin1String("t"))
                continue; // columns of RETURNS TABLE are the result, not arguments
            TOciArgument a;
            a.Name = k < names.size() ? names[k] : QString();
            a.TypeOid = Oid(types[k].toUInt());
            a.Type = OciTypeOfOid(a.TypeOid);
            a.Direction = m == QLatin1String("o") ? TOciDirection::Out
                        : m == QLatin1String("b") ? TOciDirection::InOut : TOciDirection::In;
            if (a.Direction != TOciDirection::Out)
                ++inputs;
            r.Arguments.push_back(a);
        }
        // The last "defaults" input arguments have defaults.
        int seen = 0;
        for (TOciArgument &a : r.Arguments)
            if (a.Direction != TOciDirection::Out)
                a.HasDefault = ++seen > inputs - defaults;
        if (!package) {
            d.Schema = QString::fromUtf8(PQgetvalue(procs.r, i, 8));
            d.Name = r.Name;
            d.Kind = r.Kind == TOciRoutineKind::Procedure ? TOciObjectKind::Procedure : TOciObjectKind::Function;
        }
        d.Routines.push_back(std::move(r));
    }
    return d;
}

// ---- statements ----

void TOciService::setOut(TOciParams *params, const QString &name, const PGresult *r, int col)
{
    TOciParam *p = params ? params->Find(name) : nullptr;
    if (!p)
        throw unbound(name);
    if (PQntuples(r) < 1 || PQgetisnull(r, 0, col)) {
        p->Value = TOciValue::Null(p->Value.Type());
        return;
    }
    const TOciCell cell{PQgetvalue(r, 0, col), PQgetlength(r, 0, col), OciTypeOfOid(PQftype(r, col)),
                        PQfformat(r, col) == 1};
    if (cell.type == TOciType::Text && cell.len == 0) {
        p->Value = TOciValue::Null(p->Value.Type());
        return;
    }
    p->Value = cell.AsValueOf(p->Value.Type());
}

bool TOciService::learnTextParam(const EOciError &e)
{
    if (e.SqlState() != "42P18" || m_committedInRun || m_textParams.size() > 64)
        return false;
    const int dollar = e.Text().lastIndexOf(QLatin1Char('$'));
    bool ok = false;
    const int n = dollar < 0 ? 0 : e.Text().mid(dollar + 1).toInt(&ok);
    if (!ok || n < 1)
        return false;
    const quint64 key = (quint64(m_step) << 32) | quint64(n - 1);
    if (m_textParams.contains(key))
        return false;
    m_textParams.insert(key);
    return true;
}

// Untyped text parameters let the server take the type the statement needs, as Oracle converts
// strings; where nothing tells the type (":x" alone in a select list), they go again as text.
qint64 TOciService::runSteps(const std::vector<TOciStep> &steps, TOciParams *params, bool commitAfter)
{
    m_textParams.clear();
    for (;;) {
        try {
            const qint64 rows = runStepsOnce(steps, params, commitAfter);
            m_textParams.clear();
            return rows;
        } catch (const EOciError &e) {
            if (!learnTextParam(e)) {
                m_textParams.clear();
                throw;
            }
        }
    }
}

namespace {
// SAVEPOINT, RELEASE [SAVEPOINT] and ROLLBACK [WORK] TO [SAVEPOINT] of the caller.
// Asked of every statement: reads its first words in place.
bool isSavepointControl(const QByteArray &sql)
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
} // namespace

qint64 TOciService::runStepsOnce(const std::vector<TOciStep> &steps, TOciParams *params, bool commitAfter)
{
    m_committedInRun = false;
    qint64 total = 0;
    bool inSp = false, begunHere = false, any = false;
    int lastExec = -1;
    for (int i = 0; i < int(steps.size()); ++i)
        if (steps[i].kind != TOciStepKind::Null && steps[i].kind != TOciStepKind::Commit
            && steps[i].kind != TOciStepKind::Rollback)
            lastExec = i;
    const int execCount = int(std::count_if(steps.begin(), steps.end(), [](const TOciStep &s) {
        return s.kind != TOciStepKind::Null && s.kind != TOciStepKind::Commit && s.kind != TOciStepKind::Rollback;
    }));
    // One statement with commit and no open transaction: the server's own auto-commit.
    const bool bare = commitAfter && m_tx == Tx::None && execCount == 1 && steps.size() == 1;

    for (int i = 0; i < int(steps.size()); ++i) {
        const TOciStep &st = steps[i];
        m_step = i;
        if (st.kind == TOciStepKind::Null)
            continue;
        if (st.kind == TOciStepKind::Commit) {
            any = true;
            m_committedInRun = true;
            m_started = false;
            if (m_tx != Tx::None) {
                runHousekeeping(inSp ? kRelease + ";COMMIT" : QByteArray("COMMIT"));
                afterCommit();
            }
            inSp = begunHere = false;
            continue;
        }
        if (st.kind == TOciStepKind::Rollback) {
            any = true;
            m_committedInRun = true;
            Rollback();
            inSp = begunHere = false;
            continue;
        }
        if (isSavepointControl(st.text.sql)) {
            // The caller's own savepoint must not sit inside the statement savepoint, whose release
            // would destroy it; outside a transaction it begins one, as on Oracle.
            if (inSp) {
                runHousekeeping(kRelease);
                inSp = false;
            }
            std::vector<Cmd> cmds;
            if (m_tx == Tx::None) {
                cmds.push_back(simple("BEGIN"));
                begunHere = true;
            }
            Cmd main;
            bind(main, st.text, params, steps.size() == 1);
            cmds.push_back(std::move(main));
            std::vector<Res> res = run(cmds, true);
            const int bad = firstError(res);
            if (bad >= 0) {
                EOciError e = OciErrorFromResult(res[bad].r, m_conn);
                if (begunHere)
                    undoStatement(true);
                throw e;
            }
            m_tx = Tx::Write;
            any = true;
            continue;
        }
        std::vector<Cmd> cmds;
        if (!bare && !inSp) {
            if (m_tx == Tx::None) {
                cmds.push_back(simple("BEGIN"));
                begunHere = true;
            }
            cmds.push_back(simple(kSavepoint));
            inSp = true;
        }
        const size_t mainIndex = cmds.size();
        Cmd main;
        bind(main, st.text, params, steps.size() == 1);
        cmds.push_back(std::move(main));
        // SELECT INTO may still fail on its row count: its savepoint is released after that.
        const bool releaseHere = i == lastExec && inSp && !st.intoExactlyOne;
        if (releaseHere)
            cmds.push_back(simple(kRelease));
        std::vector<Res> res;
        try {
            res = run(cmds, true);
        } catch (const EOciError &) {
            if (m_conn)
                undoStatement(begunHere);
            throw;
        }
        const int bad = firstError(res);
        if (bad >= 0) {
            EOciError e = OciErrorFromResult(res[bad].r, m_conn);
            if (inSp || begunHere)
                undoStatement(begunHere);
            throw e;
        }
        if (releaseHere)
            inSp = false;
        if (!bare)
            m_tx = Tx::Write;
        any = true;
        const PGresult *r = res[mainIndex].r;
        const char *rows = PQcmdTuples(const_cast<PGresult *>(r));
        if (rows && *rows)
            total += std::atoll(rows);
        if (!st.intoBinds.isEmpty()) {
            const int n = PQntuples(r);
            if (st.intoExactlyOne && n != 1) {
                EOciError e = n == 0 ? EOciError(TOciErrorKind::NoDataFound, 1403, "P0002", QStringLiteral("no data found"))
                                     : EOciError(TOciErrorKind::TooManyRows, 1422, "P0003",
                                                 QStringLiteral("exact fetch returns more than requested number of rows"));
                if (inSp || begunHere)
                    undoStatement(begunHere);
                throw e;
            }
            for (int k = 0; k < st.intoBinds.size() && k < PQnfields(r); ++k)
                setOut(params, st.intoBinds[k], r, k);
        }
        if (st.kind == TOciStepKind::AssignBind) {
            setOut(params, st.target, r, 0);
        } else if (st.kind == TOciStepKind::Call && PQresultStatus(r) == PGRES_TUPLES_OK
                   && st.text.sql.startsWith("call") && params) {
            // OUT and INOUT values come back as one row, a column per such parameter.
            std::vector<bool> used(st.callArgs.size(), false);
            for (int col = 0; col < PQnfields(r); ++col) {
                const QString colName = QString::fromUtf8(PQfname(r, col));
                int pick = -1;
                for (size_t k = 0; k < st.callArgs.size() && pick < 0; ++k)
                    if (!used[k] && st.callArgs[k].paramName == colName)
                        pick = int(k);
                for (size_t k = 0; k < st.callArgs.size() && pick < 0; ++k) {
                    const TOciParam *p = params->Find(st.callArgs[k].bindName);
                    if (!used[k] && st.callArgs[k].paramName.isEmpty() && p
                        && p->Direction != TOciDirection::In)
                        pick = int(k);
                }
                if (pick < 0)
                    continue;
                used[pick] = true;
                setOut(params, st.callArgs[pick].bindName, r, col);
            }
        }
    }
    if (!any)
        Ping(); // "begin null; end;" still asks the server
    if (inSp) {
        runHousekeeping(kRelease);
        inSp = false;
    }
    if (commitAfter && m_tx != Tx::None)
        Commit();
    return total;
}

namespace {
// libpq sends statements zero-terminated: a zero character would cut the text where it stands.
void checkNoZero(const QString &sql)
{
    if (sql.contains(QChar(0)))
        throw OciLayerError(QStringLiteral("the statement holds a zero character, which the server cannot take"));
}
} // namespace

namespace {
// A translation that asked the catalogue nothing depends on the text alone: posting one record
// after another sends the same few texts, and each is translated once per thread.
std::shared_ptr<const TOciPlan> TranslateCached(const QString &sql, const TOciRoutineResolver &resolver)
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
} // namespace

qint64 TOciService::Execute(const QString &sql, TOciParams *params, bool autoCommit)
{
    ensureConnected();
    checkNoZero(sql);
    const std::shared_ptr<const TOciPlan> planPtr =
        TranslateCached(sql, [this](const QString &n) { return resolveRoutine(n); });
    const TOciPlan &plan = *planPtr;
    switch (plan.kind) {
    case TOciPlanKind::Commit:
        Commit();
        return 0;
    case TOciPlanKind::Rollback:
        Rollback();
        return 0;
    default:
        break;
    }
    if (plan.autonomous) {
        // Its own transaction on a side session, committed there whatever the block says.
        if (!m_autonomous || !m_autonomous->Connected()) {
            auto side = std::make_shared<TOciService>();
            side->OnDebugMessage = OnDebugMessage;
            side->Connect(m_params);
            setAutonomous(std::move(side));
        }
        const qint64 rows = m_autonomous->runSteps(plan.steps, params, false);
        if (m_autonomous->InTransaction())
            m_autonomous->Commit();
        return rows;
    }
    // A select run as a statement opens no transaction, as in Oracle; one that locks rows keeps
    // them until the transaction ends.
    const bool commit = autoCommit || m_autoCommit;
    if (plan.kind == TOciPlanKind::Select && !plan.locking && m_started && !commit && m_tx != Tx::Write) {
        // In the caller's transaction what the select wrote stays there until its end; a
        // transaction it began without writing ends, one of open reads stays theirs.
        const bool begun = m_tx == Tx::None;
        const qint64 rows = runSteps(plan.steps, params, false);
        endQuietRead(begun);
        return rows;
    }
    if (plan.kind == TOciPlanKind::Select && m_tx == Tx::None && !plan.locking) {
        const qint64 rows = runSteps(plan.steps, params, true);
        if (commit)
            m_started = false;
        return rows;
    }
    const qint64 rows = runSteps(plan.steps, params, commit);
    if (commit)
        m_started = false; // also a statement the server committed on its own
    return rows;
}

bool TOciService::IsSelect(const QString &sql)
{
    const std::shared_ptr<const TOciPlan> planPtr =
        TranslateCached(sql, [this](const QString &n) { return resolveRoutine(n); });
    const TOciPlan &plan = *planPtr;
    return plan.kind == TOciPlanKind::Select && plan.steps.size() == 1;
}

std::unique_ptr<TOciCursor> TOciService::Select(const QString &sql, const TOciParams *params, int fetchRows)
{
    ensureConnected();
    checkNoZero(sql);
    if (fetchRows < 1)
        fetchRows = 1000;
    const std::shared_ptr<const TOciPlan> planPtr =
        TranslateCached(sql, [this](const QString &n) { return resolveRoutine(n); });
    const TOciPlan &plan = *planPtr;
    if (plan.kind != TOciPlanKind::Select || plan.steps.size() != 1)
        throw OciLayerError(QStringLiteral("Select: wrong query type\n") + sql);
    m_textParams.clear();
    m_committedInRun = false;
    m_step = 0;
    for (;;) {
        try {
            auto c = selectOnce(plan, sql, params, fetchRows);
            if (!c)
                continue; // its first batch came in binary for columns that need text, or its
                          // kept cursor name was taken: run again
            m_textParams.clear();
            return c;
        } catch (const EOciError &e) {
            if (!learnTextParam(e)) {
                m_textParams.clear();
                throw;
            }
        }
    }
}

void TOciService::describeColumns(TOciCursor &cur, const PGresult *r)
{
    const int nf = PQnfields(r);
    cur.m_columns.resize(nf);
    for (int i = 0; i < nf; ++i) {
        TOciColumn &c = cur.m_columns[i];
        c.Name = QString::fromUtf8(PQfname(r, i));
        c.TypeOid = PQftype(r, i);
        c.Type = OciTypeOfOid(c.TypeOid);
        c.TypeMod = PQfmod(r, i);
        c.TableOid = PQftable(r, i) == InvalidOid ? 0 : PQftable(r, i);
        c.TableColumn = PQftablecol(r, i);
    }
    resolveTypes(cur.m_columns);
}

std::unique_ptr<TOciCursor> TOciService::selectOnce(const TOciPlan &plan, const QString &sql,
                                                    const TOciParams *params, int fetchRows)
{
    // Every select runs once, through its cursor: a select that calls a writing routine writes
    // once per row, and a result bigger than the first batch is fetched from the same cursor.
    // Outside a transaction the cursor opens a read one, which ends after its first batch (a
    // select that wrote keeps it until the cursor ends; in the caller's started transaction,
    // until that ends).
    std::vector<Cmd> cmds;
    const bool begun = m_tx == Tx::None;
    Cmd declare;
    bind(declare, plan.steps[0].text, params, true);
    // What the select's rows look like the next time it runs outside a transaction: its text and
    // parameter types.
    QByteArray shape;
    if (begun) {
        shape = plan.steps[0].text.sql;
        for (const Oid t : declare.types)
            shape += '\0' + QByteArray::number(t);
    }
    if (begun && !m_started && !plan.locking && !m_binaryFirst.contains(shape)) {
        const auto known = m_shortShapes.constFind(shape);
        const bool isShort = known != m_shortShapes.cend()
                                 ? *known >= 0 && *known <= qint64(fetchRows)
                                 : TrailingLimit(plan.steps[0].text.sql) <= qint64(fetchRows);
        if (isShort)
            return selectShort(std::move(declare), shape, fetchRows);
    }
    cmds.push_back(simple(begun ? QByteArray("BEGIN") : kSavepoint));
    QByteArray declaredKey = declare.sql;
    declaredKey += plan.locking ? "\nL" : "\nH";
    for (const Oid t : declare.types)
        declaredKey += ' ' + QByteArray::number(t);
    auto kept = m_declared.find(declaredKey);
    bool prepare = false;
    if (kept == m_declared.end() && m_declared.size() < kDeclaredTexts) {
        if (m_declaredOnce.contains(declaredKey)) {
            prepare = true;
            const QByteArray id = QByteArray::number(++m_declaredCounter);
            kept = m_declared.insert(declaredKey, TDeclared{"bvx_ds" + id, "bvx_dc" + id});
        } else {
            if (m_declaredOnce.size() >= 4 * kDeclaredTexts)
                m_declaredOnce.clear();
            m_declaredOnce.insert(declaredKey);
        }
    }
    const bool useKept = kept != m_declared.end() && !kept->InUse;
    if (!useKept)
        declaredKey.clear();
    const QByteArray name = useKept ? kept->Cursor : "bvx_c" + QByteArray::number(++m_cursorCounter);
    // Row locks live only as long as their transaction, and so does such a cursor.
    declare.sql = "DECLARE " + name + (plan.locking ? " NO SCROLL CURSOR FOR " : " NO SCROLL CURSOR WITH HOLD FOR ")
                  + declare.sql;
    if (prepare) {
        Cmd p;
        p.kind = Cmd::Prepare;
        p.stmtName = kept->Stmt;
        p.sql = declare.sql;
        p.types = declare.types;
        cmds.push_back(std::move(p));
    }
    if (useKept) {
        declare.kind = Cmd::Prepared;
        declare.stmtName = kept->Stmt;
        kept->InUse = true;
    }
    const size_t fetchAt = cmds.size() + 1;
    // A select run before outside a transaction, whose result held bytea and came whole in
    // binary, has its first batch in binary as well: a stored file travels as its bytes, not as
    // hex text of twice its size. Only such a select that begins its own transaction: should its
    // columns have changed meanwhile, it is undone whole and runs again with a text first batch.
    const bool binaryFirst = begun && m_binaryFirst.contains(shape);
    cmds.push_back(std::move(declare));
    cmds.push_back(simple("FETCH " + QByteArray::number(fetchRows) + " FROM " + name));
    cmds.back().resultFormat = binaryFirst ? 1 : 0;
    // Whether the transaction begun here has written anything, for a commit that need not be
    // waited for; in the caller's transaction, whether a read one now holds writes to keep.
    if (!begun)
        cmds.push_back(simple(kRelease));
    const size_t checkAt = cmds.size();
    if (begun || (m_started && m_tx == Tx::Read && !plan.locking))
        cmds.push_back(simple(kQuietCheck));
    const bool checked = cmds.size() > checkAt;
    std::vector<Res> res;
    try {
        res = run(cmds, true);
    } catch (const EOciError &) {
        if (useKept)
            releaseDeclared(declaredKey, false);
        if (m_conn)
            undoStatement(begun);
        throw;
    }
    const int bad = firstError(res);
    if (bad >= 0) {
        EOciError e = OciErrorFromResult(res[bad].r, m_conn);
        // The cursor of a kept statement is gone with the undo, but one its name still stands
        // for (its end failed unseen) makes the statement useless: it is run again under new names.
        // A statement that could not be kept is not tried again.
        const char *state = PQresultErrorField(res[bad].r, PG_DIAG_SQLSTATE);
        const bool nameTaken = useKept && state && std::strcmp(state, "42P03") == 0;
        if (useKept)
            releaseDeclared(declaredKey, !nameTaken && !(prepare && !res[1].ok()));
        undoStatement(begun);
        if (nameTaken)
            return nullptr;
        throw e;
    }
    const PGresult *check = checked ? res[checkAt].r : nullptr;
    const bool wrote = check && WroteBy(check);
    if (begun || plan.locking)
        m_tx = plan.locking ? Tx::Write : Tx::Read;
    if (m_started && wrote)
        m_tx = Tx::Write;
    std::unique_ptr<TOciCursor> cur(new TOciCursor(this, name, fetchRows));
    cur->m_declaredKey = declaredKey;
    cur->m_txBound = true;
    cur->m_hold = !plan.locking;
    cur->m_quietCommit = begun && !plan.locking && check && !wrote;
    m_cursors.push_back(cur.get());
    PGresult *r = res[fetchAt].r;
    res[fetchAt].r = nullptr;
    try {
        describeColumns(*cur, r);
    } catch (...) {
        PQclear(r);
        throw;
    }
    // timestamptz comes as UTC in binary but as session time in text: it stays text.
    cur->m_binary = std::all_of(cur->m_columns.begin(), cur->m_columns.end(), [this](const TOciColumn &c) {
        const Oid base = m_domainBase.value(c.TypeOid, 0);
        return OciTypeHasBinary(c.Type) && c.TypeOid != 1184 && base != 1184;
    });
    if (binaryFirst && !cur->m_binary) {
        PQclear(r);
        m_binaryFirst.remove(shape);
        undoStatement(true);
        return nullptr;
    }
    const bool bytes = std::any_of(cur->m_columns.begin(), cur->m_columns.end(),
                                   [](const TOciColumn &c) { return c.Type == TOciType::Bytes; });
    if (begun && cur->m_binary && bytes) {
        if (!binaryFirst && m_binaryFirst.size() >= kBinaryFirstTexts)
            m_binaryFirst.clear();
        m_binaryFirst.insert(shape);
    } else if (binaryFirst) {
        m_binaryFirst.remove(shape);
    }
    cur->takeBatch(r);
    // A read of its own that came whole in its first batch and wrote nothing runs without a
    // cursor next time; one that wrote, or read stored files, never does.
    if (begun && !m_started && !plan.locking && check) {
        if (wrote || bytes || cur->m_done) {
            if (m_shortShapes.size() >= kShortShapes)
                m_shortShapes.clear();
            m_shortShapes.insert(shape, wrote || bytes ? -1 : cur->m_batchRows);
        } else {
            m_shortShapes.remove(shape);
        }
    }
    // A read that began the transaction ends it now rather than with its last row: the held
    // cursor keeps its rows past the commit, and an idle session holds back no vacuum and no lock.
    // The commit goes ahead with the next batch, so that the first rows need not wait for the
    // rest; its failure is the cursor's, seen at its next fetch. Not in the caller's transaction:
    // the rows still to come may write, and the commit would keep what they write.
    if (begun && cur->m_quietCommit && !cur->m_done && m_tx == Tx::Read && !m_started) {
        cur->m_commitAhead = true;
        afterCommit();
    }
    cur->prefetch();
    if (cur->m_commitAhead) {
        cur->m_commitAhead = false;
        try {
            runHousekeeping("COMMIT");
        } catch (const EOciError &) {
            undoStatement(true);
            throw;
        }
    }
    return cur;
}

std::unique_ptr<TOciCursor> TOciService::selectShort(Cmd stmt, const QByteArray &shape, int fetchRows)
{
    // One statement in a transaction of its own that ends with it (the pipeline's sync): no
    // cursor, nothing left open. A text run again is parsed and planned through a statement the
    // session keeps.
    std::vector<Cmd> cmds;
    auto kept = m_shortKept.find(shape);
    bool prepare = false;
    if (kept == m_shortKept.end() && m_shortKept.size() < kShortKept) {
        if (m_shortOnce.contains(shape)) {
            prepare = true;
            kept = m_shortKept.insert(shape, "bvx_qs" + QByteArray::number(++m_shortCounter));
            Cmd p;
            p.kind = Cmd::Prepare;
            p.stmtName = *kept;
            p.sql = stmt.sql;
            p.types = stmt.types;
            cmds.push_back(std::move(p));
        } else {
            if (m_shortOnce.size() >= 4 * kShortKept)
                m_shortOnce.clear();
            m_shortOnce.insert(shape);
        }
    }
    const bool useKept = kept != m_shortKept.end();
    if (useKept) {
        stmt.kind = Cmd::Prepared;
        stmt.stmtName = *kept;
    }
    cmds.push_back(std::move(stmt));
    std::vector<Res> res;
    try {
        res = run(cmds, true);
    } catch (const EOciError &) {
        // Lost, or its answer cut: whether it was made is not known.
        if (useKept)
            m_shortKept.remove(shape);
        throw;
    }
    const int bad = firstError(res);
    if (bad >= 0) {
        EOciError e = OciErrorFromResult(res[bad].r, m_conn);
        // A kept statement outlives a failed run (statements are not undone with their
        // transaction), but not one refused when it was made, nor one whose plan no longer fits
        // (its columns changed) or that the session dropped: those are not used again, and the
        // select runs again unkept (names are never reused).
        const QByteArray &state = e.SqlState();
        const bool stale = useKept && !prepare && (state == "0A000" || state == "26000");
        if ((prepare && !res[0].ok()) || stale) {
            m_shortKept.remove(shape);
            m_shortOnce.remove(shape);
        }
        if (stale)
            return nullptr;
        throw e;
    }
    PGresult *r = res.back().r;
    res.back().r = nullptr;
    std::unique_ptr<TOciCursor> cur(new TOciCursor(nullptr, QByteArray(), fetchRows));
    try {
        describeColumns(*cur, r);
    } catch (...) {
        PQclear(r);
        throw;
    }
    // All its rows are in one batch; should a select known as short have grown past a batch, it
    // goes through a cursor again next time.
    cur->m_batch = r;
    cur->m_batchRows = PQntuples(r);
    cur->m_rowsFetched = cur->m_batchRows;
    cur->m_done = true;
    // Stored files travel as their bytes, which only a cursor's binary first batch does.
    const bool bytes = std::any_of(cur->m_columns.begin(), cur->m_columns.end(),
                                   [](const TOciColumn &c) { return c.Type == TOciType::Bytes; });
    if (cur->m_batchRows > fetchRows)
        m_shortShapes.remove(shape);
    else if (bytes || m_shortShapes.contains(shape)) {
        if (m_shortShapes.size() >= kShortShapes)
            m_shortShapes.clear();
        m_shortShapes.insert(shape, bytes ? -1 : cur->m_batchRows);
    }
    return cur;
}

TOciArrayResult TOciService::ExecuteArray(const QString &sql, TOciParamArray &rows,
                                          bool collectErrors, bool autoCommit)
{
    ensureConnected();
    checkNoZero(sql);
    TOciArrayResult result;
    const std::shared_ptr<const TOciPlan> planPtr =
        TranslateCached(sql, [this](const QString &n) { return resolveRoutine(n); });
    const TOciPlan &plan = *planPtr;
    const TOciStep *step = nullptr;
    for (const TOciStep &s : plan.steps)
        if (s.kind != TOciStepKind::Null) {
            if (step || (s.kind != TOciStepKind::Sql && s.kind != TOciStepKind::Call))
                throw OciLayerError(QStringLiteral("array execution needs one statement or one call"));
            step = &s;
        }
    if (!step || plan.autonomous || plan.kind == TOciPlanKind::Select)
        throw OciLayerError(QStringLiteral("array execution needs one statement or one call"));
    auto indexOfName = [&rows](const QString &n) {
        for (int j = 0; j < rows.Names.size(); ++j) {
            QString name = rows.Names[j];
            while (name.startsWith(QLatin1Char(':')))
                name.remove(0, 1);
            if (name.compare(n, Qt::CaseInsensitive) == 0)
                return j;
        }
        return -1;
    };
    // Values that come back (RETURNING ... INTO): where each column goes in a row.
    std::vector<int> into;
    for (const QString &n : step->intoBinds) {
        const int j = indexOfName(n);
        if (j < 0)
            throw unbound(n);
        into.push_back(j);
    }
    for (size_t j = 0; j < rows.Directions.size(); ++j)
        if (rows.Directions[j] != TOciDirection::In
            && std::find(into.begin(), into.end(), int(j)) == into.end())
            throw OciLayerError(QStringLiteral("array execution returns values only through RETURNING INTO"));
    if (rows.Rows.empty())
        return result;
    result.RowCounts.assign(rows.Rows.size(), 0);
    auto settle = [&](const PGresult *r, int row) {
        const qint64 n = std::atoll(PQcmdTuples(const_cast<PGresult *>(r)));
        result.Rows += n;
        result.RowCounts[size_t(row)] = n;
    };
    auto takeReturned = [&](const PGresult *r, int row) {
        for (size_t k = 0; k < into.size(); ++k) {
            auto &cells = rows.Rows[row];
            if (into[k] >= int(cells.size()))
                cells.resize(into[k] + 1);
            TOciValue &v = cells[into[k]];
            if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) < 1 || int(k) >= PQnfields(r)
                || PQgetisnull(r, 0, int(k))) {
                v = TOciValue::Null(v.Type());
                continue;
            }
            const TOciCell cell{PQgetvalue(r, 0, int(k)), PQgetlength(r, 0, int(k)),
                                OciTypeOfOid(PQftype(r, int(k))), PQfformat(r, int(k)) == 1};
            v = cell.type == TOciType::Text && cell.len == 0 ? TOciValue::Null(v.Type()) : cell.AsValueOf(v.Type());
        }
    };
    // Which value of a row feeds each $n.
    std::vector<int> map;
    for (const QString &n : step->text.paramNames) {
        const int k = indexOfName(n);
        if (k < 0)
            throw unbound(n);
        map.push_back(k);
    }
    // The parameter types come from the first row that has a value in each place.
    Cmd prep;
    prep.kind = Cmd::Prepare;
    prep.stmtName = "bvx_arr";
    prep.sql = step->text.sql;
    std::vector<TOciValueType> kinds(map.size(), TOciValueType::Text);
    for (size_t p = 0; p < map.size(); ++p) {
        for (const auto &row : rows.Rows)
            if (map[p] < int(row.size()) && !row[map[p]].IsNull()) {
                kinds[p] = row[map[p]].Type();
                break;
            }
        Cmd probe;
        addValue(probe, TOciValue::Null(kinds[p]));
        prep.types.push_back(probe.types[0]);
    }
    // Every row's command shares the name and has its lists sized once: a row costs its values.
    const QByteArray stmtName = prep.stmtName;
    const TOciValue absent = TOciValue::Null();
    auto rowCmd = [&](size_t r) {
        Cmd c;
        c.kind = Cmd::Prepared;
        c.stmtName = stmtName;
        c.types.reserve(map.size());
        c.values.reserve(map.size());
        c.nulls.reserve(map.size());
        c.formats.reserve(map.size());
        const auto &row = rows.Rows[r];
        for (size_t p = 0; p < map.size(); ++p) {
            const TOciValue &v = map[p] < int(row.size()) ? row[map[p]] : absent;
            if (v.IsNull())
                addValue(c, TOciValue::Null(kinds[p]));
            else
                addValue(c, v);
            // Values of another type than the first row's go as text in the prepared type.
            if (kinds[p] != v.Type() && !v.IsNull()) {
                c.types.back() = prep.types[p];
                if (c.formats.back() == 1 && prep.types[p] != 17) {
                    c.formats.back() = 0;
                    c.values.back() =
                        v.Type() == TOciValueType::Float ? floatParam(v.AsFloat()) : v.AsString().toUtf8();
                }
            }
        }
        return c;
    };
    const bool begun = m_tx == Tx::None;
    bool prepared = false;
    bool cleaned = false;
    auto cleanup = [&](bool undo) {
        if (!m_conn || cleaned)
            return;
        cleaned = true; // undoing twice would roll back more than this call
        if (undo)
            undoStatement(begun);
        if (prepared) {
            try {
                runHousekeeping("DEALLOCATE bvx_arr");
            } catch (const EOciError &) {
            }
        }
    };
    try {
        // The chunks go out back to back: the next one is sent before the answers to the one
        // before are read, so the server always has rows to work on. Each chunk ends in a sync;
        // a failing row aborts the rest of its own chunk, and the transaction, left failed, refuses
        // every statement of the chunk behind it, whose answers are read and thrown away.
        struct Chunk {
            std::vector<Cmd> cmds;
            std::vector<int> rowOf; // command index -> row, -1 for housekeeping
            int prepIndex = -1;
            size_t end = 0; // the row after its last
        };
        size_t r = 0;     // the next row to send
        size_t ready = 0; // rows before it are settled
        bool first = true;
        auto makeChunk = [&]() {
            Chunk c;
            auto push = [&](Cmd cmd, int row) {
                c.cmds.push_back(std::move(cmd));
                c.rowOf.push_back(row);
            };
            if (first) {
                if (begun)
                    push(simple("BEGIN"), -1);
                // The call's own savepoint; with collected errors each row also has one inside it.
                push(simple(kSavepoint), -1);
                c.prepIndex = int(c.cmds.size());
                push(prep, -1);
                first = false;
            }
            const size_t end = std::min(rows.Rows.size(), r + kArrayChunk);
            for (size_t k = r; k < end; ++k) {
                if (collectErrors)
                    push(simple(kSavepoint), -1);
                push(rowCmd(k), int(k));
                if (collectErrors) {
                    Cmd rel = simple(kRelease, true);
                    push(std::move(rel), -1);
                }
            }
            r = c.end = end;
            return c;
        };
        while (ready < rows.Rows.size()) {
            collectPending();
            ensureConnected();
            if (!PQenterPipelineMode(m_conn))
                throw OciErrorFromResult(nullptr, m_conn);
            int bad = -1;
            Chunk failed;
            std::vector<Res> failedRes;
            {
                InFlight guard(m_breakMutex, m_inFlight, true);
                std::deque<Chunk> flight;
                auto sendNext = [&] {
                    flight.push_back(makeChunk());
                    if (!send(flight.back().cmds)) {
                        EOciError e = OciErrorFromResult(nullptr, m_conn);
                        if (PQstatus(m_conn) != CONNECTION_OK)
                            lost();
                        throw e;
                    }
                };
                sendNext();
                while (!flight.empty()) {
                    while (bad < 0 && flight.size() < kArrayChunksInFlight && r < rows.Rows.size())
                        sendNext();
                    Chunk c = std::move(flight.front());
                    flight.pop_front();
                    std::vector<Res> res = read(c.cmds, flight.empty());
                    if (bad >= 0)
                        continue; // behind a failure: refused, sent again from the row after it
                    if (c.prepIndex >= 0)
                        prepared = res[c.prepIndex].ok(); // only a statement that exists is deallocated
                    m_tx = Tx::Write;
                    bad = firstError(res);
                    if (bad < 0) {
                        for (size_t k = 0; k < res.size(); ++k)
                            if (c.rowOf[k] >= 0) {
                                settle(res[k].r, c.rowOf[k]);
                                takeReturned(res[k].r, c.rowOf[k]);
                            }
                        ready = c.end;
                        continue;
                    }
                    failed = std::move(c);
                    failedRes = std::move(res);
                }
            }
            if (bad < 0)
                break;
            // The failing row is the row whose command failed first; a failed prepare or savepoint
            // fails the whole call (rows skipped after it are no rows of their own).
            const int failedRow = failed.rowOf[bad];
            EOciError e = OciErrorFromResult(failedRes[bad].r, m_conn);
            e.SetRowIndex(failedRow);
            if (!collectErrors || failedRow < 0) {
                cleanup(true);
                throw e;
            }
            for (size_t k = 0; k < failedRes.size(); ++k)
                if (failed.rowOf[k] >= 0 && failed.rowOf[k] < failedRow) {
                    settle(failedRes[k].r, failed.rowOf[k]);
                    takeReturned(failedRes[k].r, failed.rowOf[k]);
                }
            runHousekeeping(kRollbackTo + ";" + kRelease);
            result.Errors.push_back(e);
            r = ready = size_t(failedRow) + 1;
        }
        std::vector<Cmd> fin;
        fin.push_back(simple(kRelease));
        fin.push_back(simple("DEALLOCATE bvx_arr"));
        prepared = false;
        std::vector<Res> res = run(fin, false);
        const int bad = firstError(res);
        if (bad >= 0) {
            EOciError e = OciErrorFromResult(res[bad].r, m_conn);
            cleanup(true);
            throw e;
        }
    } catch (const EOciError &) {
        cleanup(true);
        throw;
    }
    if (autoCommit || m_autoCommit)
        Commit();
    return result;
}

// ---- breaking ----

void TOciService::setAutonomous(std::shared_ptr<TOciService> side)
{
    std::shared_ptr<TOciService> old;
    {
        std::lock_guard lock(m_breakMutex);
        old = std::move(m_autonomous);
        m_autonomous = std::move(side);
    }
    // The old side session ends outside the lock: a break may be waiting for it.
}

bool TOciService::Break()
{
    std::shared_ptr<TOciService> side;
    {
        std::lock_guard lock(m_breakMutex);
        if (m_inFlight && m_cancel) {
            ++m_breakCount;
            char err[256];
            return PQcancel(m_cancel, err, sizeof err) == 1;
        }
        side = m_autonomous; // an autonomous block runs on the side session
    }
    if (side && side->Break()) {
        ++m_breakCount;
        return true;
    }
    return false;
}

void TOciService::ForceBreak()
{
    TOciConnectParams params;
    int pid = 0;
    qint64 serial = 0;
    std::shared_ptr<TOciService> sideService;
    {
        std::lock_guard lock(m_breakMutex);
        ++m_breakCount;
        sideService = m_autonomous;
        params = m_params;
        pid = m_sid;
        serial = m_serial;
        if (m_socket < 0)
            pid = 0;
    }
    if (sideService)
        sideService->ForceBreak();
    if (pid == 0)
        return;
    // The server side: end the session by its pid and start time, never another one.
    PGconn *side = openConnection(params);
    if (side && PQstatus(side) == CONNECTION_OK) {
        const QByteArray p = QByteArray::number(pid), s = QByteArray::number(serial);
        const char *values[] = {p.constData(), s.constData()};
        PGresult *r = PQexecParams(side,
                                   "select pg_terminate_backend(pid) from pg_stat_activity "
                                   "where pid = $1::int and (extract(epoch from backend_start) * 1000000)::int8 = $2::int8",
                                   2, nullptr, values, nullptr, nullptr, 0);
        PQclear(r);
    }
    PQfinish(side);
    // The client side: whatever the worker waits for on the socket returns now.
    std::lock_guard lock(m_breakMutex);
    if (m_socket >= 0 && m_serial == serial)
        ::shutdown(m_socket, SHUT_RDWR);
}

// ---- TOciCursor ----

TOciCursor::TOciCursor(TOciService *service, QByteArray name, int fetchRows)
    : m_service(service), m_name(std::move(name)), m_fetchRows(fetchRows)
{
}

TOciCursor::~TOciCursor()
{
    try {
        Close();
    } catch (...) {
        // A cursor that cannot be closed dies with its transaction or session.
    }
    if (m_batch)
        PQclear(m_batch);
    if (m_stashBatch)
        PQclear(m_stashBatch);
}

int TOciCursor::FieldIndex(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

void TOciCursor::takeBatch(PGresult *r)
{
    if (m_batch)
        PQclear(m_batch);
    m_batch = r;
    m_batchRows = PQntuples(r);
    if (m_rowsFetched > 0)
        m_quietCommit = false; // only the first batch was checked for writes
    m_rowsFetched += m_batchRows;
    if (m_batchRows < m_fetchRows)
        finish();
}

void TOciService::releaseDeclared(const QByteArray &key, bool reusable)
{
    if (key.isEmpty())
        return;
    const auto it = m_declared.find(key);
    if (it == m_declared.end())
        return;
    if (reusable)
        it->InUse = false;
    else
        m_declared.erase(it); // its name stays taken: kept statements and cursors are never renamed
}

void TOciCursor::kill(const EOciError &reason, bool gone)
{
    m_dead = true;
    if (m_service)
        m_service->releaseDeclared(std::exchange(m_declaredKey, QByteArray()), gone);
    if (m_prefetching && m_service && m_service->m_pending == this)
        m_service->collectPending();
    m_prefetching = false;
    if (m_stashBatch)
        PQclear(m_stashBatch);
    m_stashBatch = nullptr;
    if (!m_deadReason)
        m_deadReason = std::make_unique<EOciError>(reason);
    if (m_service)
        m_service->unregisterCursor(this);
    m_service = nullptr;
}

void TOciCursor::finish()
{
    m_done = true;
    TOciService *s = m_service;
    if (!s)
        return;
    if (m_prefetching) {
        s->collectPending();
        m_quietCommit = false; // the batch asked for ahead was not checked
    }
    if (m_stashBatch)
        PQclear(m_stashBatch);
    m_stashBatch = nullptr;
    m_stashError.reset();
    s->unregisterCursor(this);
    m_service = nullptr;
    if (m_dead || !s->m_conn)
        return;
    // A read-only transaction that only this cursor kept open ends with it.
    const bool lastReader = s->m_tx == TOciService::Tx::Read
                            && std::none_of(s->m_cursors.begin(), s->m_cursors.end(),
                                            [](TOciCursor *c) { return c->m_txBound; });
    const bool write = s->m_tx == TOciService::Tx::Write;
    const bool undoAll = lastReader || !write;
    if (!lastReader || m_quietCommit) {
        // Nobody else can tell when this end is done: it is not waited for.
        std::vector<TOciService::Cmd> cmds;
        if (write)
            cmds.push_back(TOciService::simple(kSavepoint));
        cmds.push_back(TOciService::simple("CLOSE " + m_name));
        if (write)
            cmds.push_back(TOciService::simple(kRelease));
        if (lastReader)
            cmds.push_back(TOciService::simple("COMMIT"));
        if (s->sendPending(nullptr, std::move(cmds))) {
            s->m_pendingEndUndoAll = undoAll;
            // Whatever comes of the end, the server closes the cursor before it reads anything
            // sent after it.
            s->releaseDeclared(std::exchange(m_declaredKey, QByteArray()), true);
            if (lastReader)
                s->afterCommit();
            return;
        }
    }
    try {
        if (lastReader && s->m_started) {
            // Its later batches were not checked: what they wrote stays in the caller's transaction.
            s->runHousekeeping("CLOSE " + m_name);
            s->endQuietRead(true);
        } else if (lastReader) {
            s->runHousekeeping("CLOSE " + m_name + ";COMMIT");
            s->afterCommit();
        } else if (write) {
            s->runHousekeeping(kSavepoint + ";CLOSE " + m_name + ";" + kRelease);
        } else {
            s->runHousekeeping("CLOSE " + m_name);
        }
        s->releaseDeclared(std::exchange(m_declaredKey, QByteArray()), true);
    } catch (const EOciError &e) {
        s->releaseDeclared(std::exchange(m_declaredKey, QByteArray()), false);
        // The rows are all here; a cursor that cannot be closed must not spoil the transaction.
        s->debug(QStringLiteral("closing cursor %1: %2").arg(QString::fromLatin1(m_name), e.Message()));
        if (s->m_conn && PQtransactionStatus(s->m_conn) == PQTRANS_INERROR)
            s->undoStatement(undoAll);
    }
}

void TOciCursor::Close()
{
    if (!m_done && !m_dead)
        finish();
    m_done = true;
}

void TOciCursor::ReadAhead()
{
    TOciService *s = m_service;
    if (!s)
        return;
    std::lock_guard lock(s->m_aheadMutex);
    if (s->m_pending == this && s->m_conn)
        PQconsumeInput(s->m_conn); // a broken connection shows when the batch is collected
}

void TOciCursor::prefetch()
{
    TOciService *s = m_service;
    if (m_done || m_dead || !s || !s->m_pendingCmds.empty())
        return;
    std::vector<TOciService::Cmd> cmds;
    const bool inTx = s->m_tx != TOciService::Tx::None;
    if (m_commitAhead)
        cmds.push_back(TOciService::simple("COMMIT"));
    else if (inTx)
        cmds.push_back(TOciService::simple(kSavepoint));
    TOciService::Cmd f = TOciService::simple("FETCH " + QByteArray::number(m_fetchRows) + " FROM " + m_name);
    f.resultFormat = m_binary ? 1 : 0;
    s->m_pendingFetch = cmds.size();
    cmds.push_back(std::move(f));
    if (inTx && !m_commitAhead)
        cmds.push_back(TOciService::simple(kRelease));
    if (s->sendPending(this, std::move(cmds)))
        m_commitAhead = false;
}

int TOciCursor::Fetch()
{
    if (m_dead) {
        if (m_deadReason)
            throw *m_deadReason;
        throw OciLayerError(QStringLiteral("the cursor is closed"));
    }
    if (m_done) {
        if (m_batch)
            PQclear(m_batch);
        m_batch = nullptr;
        m_batchRows = 0;
        return 0;
    }
    TOciService *s = m_service;
    // A cut read in the caller's transaction: the batches before may have written.
    const auto keepWrites = [s] {
        if (s->m_conn && s->m_started && s->m_tx == TOciService::Tx::Read) {
            try {
                s->endQuietRead(false);
            } catch (const EOciError &) {
                // The fetch's error is the one to report.
            }
        }
    };
    if (m_prefetching)
        s->collectPending();
    if (m_stashError) {
        const EOciError e = *m_stashError;
        m_stashError.reset();
        kill(e);
        keepWrites();
        throw e;
    }
    if (m_stashBatch) {
        PGresult *r = m_stashBatch;
        m_stashBatch = nullptr;
        takeBatch(r);
        prefetch();
        return m_batchRows;
    }
    std::vector<TOciService::Cmd> cmds;
    const bool inTx = s->m_tx != TOciService::Tx::None;
    if (m_commitAhead)
        cmds.push_back(TOciService::simple("COMMIT"));
    else if (inTx)
        cmds.push_back(TOciService::simple(kSavepoint));
    TOciService::Cmd f = TOciService::simple("FETCH " + QByteArray::number(m_fetchRows) + " FROM " + m_name);
    f.resultFormat = m_binary ? 1 : 0;
    const size_t fi = cmds.size();
    cmds.push_back(std::move(f));
    if (inTx)
        cmds.push_back(TOciService::simple(kRelease));
    std::vector<TOciService::Res> res;
    try {
        res = s->run(cmds, true);
    } catch (const EOciError &e) {
        kill(e);
        throw;
    }
    const int bad = s->firstError(res);
    if (bad >= 0) {
        EOciError e = OciErrorFromResult(res[bad].r, s->m_conn);
        kill(e);
        if (inTx)
            s->undoStatement(false);
        keepWrites();
        throw e;
    }
    PGresult *r = res[fi].r;
    res[fi].r = nullptr;
    takeBatch(r);
    prefetch();
    return m_batchRows;
}

bool TOciCursor::IsNull(int col, int row) const
{
    if (PQgetisnull(m_batch, row, col))
        return true;
    return m_columns[col].Type == TOciType::Text && PQgetlength(m_batch, row, col) == 0;
}

TOciCell TOciCursor::Cell(int col, int row) const
{
    return TOciCell{PQgetvalue(m_batch, row, col), PQgetlength(m_batch, row, col), m_columns[col].Type,
                    PQfformat(m_batch, col) == 1};
}

QByteArray TOciCursor::AsBytes(int col, int row) const
{
    if (PQgetisnull(m_batch, row, col))
        return QByteArray();
    return Cell(col, row).AsBytes();
}

bool TOciCursor::RawIsNull(int col, int row) const
{
    return PQgetisnull(m_batch, row, col) != 0;
}

std::string_view TOciCursor::RawText(int col, int row) const
{
    if (m_columns[col].Type != TOciType::Text && PQfformat(m_batch, col) == 1)
        throw OciLayerError(QStringLiteral("RawText: column %1 is not text").arg(col + 1));
    return std::string_view(PQgetvalue(m_batch, row, col), size_t(PQgetlength(m_batch, row, col)));
}

TOciValue TOciCursor::AsValue(int col, int row) const
{
    if (IsNull(col, row)) {
        switch (m_columns[col].Type) {
        case TOciType::Int16: case TOciType::Int32: return TOciValue::Null(TOciValueType::Int32);
        case TOciType::Int64: return TOciValue::Null(TOciValueType::Int64);
        case TOciType::Numeric: return TOciValue::Null(TOciValueType::Numeric);
        case TOciType::Float4: case TOciType::Float8: return TOciValue::Null(TOciValueType::Float);
        case TOciType::Timestamp: case TOciType::Date: case TOciType::Time: return TOciValue::Null(TOciValueType::Timestamp);
        case TOciType::Bytes: return TOciValue::Null(TOciValueType::Bytes);
        case TOciType::Bool: return TOciValue::Null(TOciValueType::Bool);
        default: return TOciValue::Null(TOciValueType::Text);
        }
    }
    return Cell(col, row).AsValue();
}
