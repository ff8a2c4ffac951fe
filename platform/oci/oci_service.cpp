/*
 * Holds one libpq connection and runs statements on it as pipelines: Connect opens and prepares
 * the session, bind and addValue fill a Cmd, run sends a list of them and reads one Res per Cmd. A
 * cursor may send commands ahead; their answer stays on the wire until collectPending reads it,
 * which run does before it sends anything else. m_tx follows the transaction, and afterCommit,
 * afterRollback and lost bring the registered cursors into line with it. m_breakMutex guards the
 * socket, the cancel handle and the session ids, m_aheadMutex the cursor that is waiting for its
 * rows.
 */
#include "oci/oci_service_p.h"

#include <algorithm>


// ---- TOciColumn ----

int TOciColumn::Size() const
{
    // The unit depends on the type: characters for texts, the precision for numerics, bytes for
    // the rest; 0 means no declared limit. PostgreSQL adds 4 to the type modifier, so varchar(20)
    // arrives as 24, and numeric(10,2) as 655366: less 4 that is 10 in the upper 16 bits and 2 in
    // the lower.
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
    // The lower half of the same modifier: 655366 - 4 = 655362, whose low 16 bits are 2. A numeric
    // without a declared precision gives 0.
    return Type == TOciType::Numeric && TypeMod > 4 ? (TypeMod - 4) & 0xffff : 0;
}

// ---- TOciService: connection ----

TOciService::TOciService() = default;

TOciService::~TOciService()
{
    Disconnect();
}

QList<QPair<QByteArray, QByteArray>> TOciService::sessionSettings(const TOciConnectParams &p)
{
    // No JIT: the programs' statements are short and join over session rows the planner cannot
    // size, so its cost guesses would compile statements that run faster than their compilation.
    QList<QPair<QByteArray, QByteArray>> out{{"search_path", "brovix, oracle, pg_catalog, public"},
                                             {"DateStyle", "ISO, DMY"},
                                             {"standard_conforming_strings", "on"},
                                             {"jit", "off"}};
    // The values go unescaped into the quotes of set_config when Connect sends them as statements,
    // so none may hold a single quote. Spaces are fine: the start options escape them.
    if (p.ReadOnly)
        out.append(qMakePair(QByteArray("default_transaction_read_only"), QByteArray("on")));
    return out;
}

QList<QByteArray> TOciService::limitStatements(const TOciConnectParams &p)
{
    // The time limits are the server's to give: a staff login may not set them itself, and the
    // server's routines keep them within the login's own (a read-only session is a report's).
    QList<QByteArray> out;
    // A limit of zero or below sends nothing, which leaves the session with what the server gives
    // it.
    if (p.LockTimeout > 0)
        out.append("select bvx_session.set_lock_wait(" + QByteArray::number(p.LockTimeout) + ")");
    if (p.StatementTimeout > 0)
        out.append(QByteArray("select bvx_session.set_work_limits('") + (p.ReadOnly ? "report" : "office") + "', "
                   + QByteArray::number(p.StatementTimeout) + ")");
    return out;
}

PGconn *TOciService::openConnection(const TOciConnectParams &p, bool *settingsSent)
{
    // The caller owns the returned connection even when it failed, and must test its status and
    // call PQfinish. settingsSent tells whether the settings went with the start or still have to
    // follow.
    PGconn *c = openConnectionOnce(p, true);
    if (settingsSent)
        *settingsSent = true;
    // A pooler (pgbouncer) takes no "options" at the start: the settings then follow as statements.
    if (c && PQstatus(c) != CONNECTION_OK
        && std::strstr(PQerrorMessage(c), "unsupported startup parameter: options")) {
        // The refused connection is closed before the second try, which leaves out the options
        // alone; all other parameters stay the same.
        PQfinish(c);
        c = openConnectionOnce(p, false);
        if (settingsSent)
            *settingsSent = false;
    }
    return c;
}

// A host that is no socket folder is reached over the network, where only a verified server may
// see the password.
QString EffectiveSslMode(const TOciConnectParams &p)
{
    // A mode given in the parameters wins over everything below. An empty result means that no
    // sslmode is passed and libpq decides.
    if (!p.SslMode.trimmed().isEmpty())
        return p.SslMode.trimmed();
    // A service entry or PGSSLMODE may name a mode of its own, and an explicit parameter would
    // override it.
    if (!p.Service.isEmpty() || qEnvironmentVariableIsSet("PGSSLMODE"))
        return QString();
    const QString host = p.Host.trimmed().isEmpty() ? qEnvironmentVariable("PGHOST") : p.Host.trimmed();
    // Without any host libpq takes its own default. With "/var/run/postgresql,db1" the first entry
    // is a socket folder, but db1 makes the whole list verify-full, since libpq may end up at
    // either.
    if (host.isEmpty())
        return QString();
    // libpq takes a list of hosts: any one over the network decides.
    for (const QString &h : host.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!h.trimmed().startsWith(QLatin1Char('/')) && !h.trimmed().startsWith(QLatin1Char('@')))
            return QStringLiteral("verify-full");
    return QString();
}

PGconn *TOciService::openConnectionOnce(const TOciConnectParams &p, bool withOptions)
{
    QByteArray host = p.Host.toUtf8();
    QByteArray port = p.Port > 0 ? QByteArray::number(p.Port) : QByteArray();
    // The host may carry its port, which then replaces p.Port: "db1:5433" gives db1 and 5433,
    // "[::1]:5433" gives ::1 and 5433. A bare IPv6 address has more than one colon and stays
    // whole.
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
    // Empty values are left out, so libpq falls back to its environment and defaults for them.
    // store keeps a reference to each value's bytes, because some arguments are temporaries and
    // the pointers must live until PQconnectdbParams returns.
    auto add = [&](const char *k, const QByteArray &v) {
        if (!v.isEmpty()) {
            store.push_back(v);
            keys.push_back(k);
            values.push_back(store.back().constData());
        }
    };
    QByteArray options;
    if (withOptions)
        for (const auto &[name, value] : sessionSettings(p)) {
            QByteArray v = value;
            options += (options.isEmpty() ? "-c " : " -c ") + name + '=' + v.replace(" ", "\\ ");
        }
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
    add("sslmode", EffectiveSslMode(p).toUtf8());
    add("sslrootcert", p.SslRootCert.trimmed().toUtf8());
    // libpq finds the end of both arrays by the null key.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return PQconnectdbParams(keys.data(), values.data(), 0);
}

static EOciError connectError(PGconn *c)
{
    // The text belongs to the connection, so callers build the error first and finish the
    // connection afterwards. A null connection means that libpq could not allocate one.
    const QString msg = c ? QString::fromUtf8(PQerrorMessage(c)).trimmed() : QStringLiteral("out of memory");
    // Login failures are tested first, then certificate and encryption refusals; what is left
    // counts as a connection that could not be made.
    if ((c && PQconnectionNeedsPassword(c)) || msg.contains(QLatin1String("password authentication failed"))
        || msg.contains(QLatin1String("no password supplied")))
        return EOciError(TOciErrorKind::InvalidLogin, 1017, "28P01",
                         QStringLiteral("invalid username/password; logon denied"), msg);
    // A server that cannot prove who it is gets no password: said as such, not as a lost line.
    static const char *const certificate[] = {"certificate verify failed", "root certificate file",
                                              "server certificate for", "does not match host name",
                                              "SSL error: certificate", "sslmode value"};
    for (const char *m : certificate)
        if (msg.contains(QLatin1String(m), Qt::CaseInsensitive))
            return EOciError(TOciErrorKind::General, 29024, "08006",
                             QStringLiteral("Сервер базы данных не подтвердил свой сертификат; соединение не "
                                            "открыто. Проверьте [server] sslrootcert (сертификат центра, "
                                            "выпустившего сертификат сервера) и имя сервера: %1")
                                 .arg(msg),
                             msg);
    if (msg.contains(QLatin1String("no encryption"), Qt::CaseInsensitive)
        || msg.contains(QLatin1String("hostnossl"), Qt::CaseInsensitive))
        return EOciError(TOciErrorKind::General, 29024, "08006",
                         QStringLiteral("Сервер принимает только соединения с шифрованием (TLS): %1").arg(msg), msg);
    return EOciError(TOciErrorKind::LostConnection, 12541, "08001",
                     QStringLiteral("cannot connect to the database"), msg);
}

void TOciService::SetReadOnly(bool readOnly, int statementTimeout)
{
    // Takes effect at the next Connect, whose parameters it overrides; an open session stays as it
    // is. Without readOnly the time limit is dropped too.
    m_forceReadOnly = readOnly;
    m_forceStatementTimeout = readOnly ? statementTimeout : 0;
}

void TOciService::Connect(const TOciConnectParams &asked)
{
    // A second Connect replaces the session: the old one is closed first, and its cursors are
    // killed with it.
    Disconnect();
    TOciConnectParams params = asked;
    if (m_forceReadOnly) {
        params.ReadOnly = true;
        // A forced limit of 0 keeps the one the caller asked for.
        if (m_forceStatementTimeout > 0)
            params.StatementTimeout = m_forceStatementTimeout;
    }
    bool settingsSent = true;
    PGconn *c = openConnection(params, &settingsSent);
    if (!c || PQstatus(c) != CONNECTION_OK) {
        // The error copies libpq's text, so it must be made before PQfinish frees it. m_conn is
        // still null here, and the object stays disconnected.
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
        // The cancel handle and the socket are set under the lock because a break may read them
        // from another thread. The ids are zeroed so that those of the former session cannot be
        // taken for this one's.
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
    // What was learned from the former session, such as routine kinds and type bases, need not
    // hold on the new one.
    m_routines.clear();
    m_domainBase.clear();
    m_declared.clear();
    m_declaredOnce.clear();
    m_shortKept.clear();
    m_shortOnce.clear();
    // The parameter is null when the server does not report it; the session then counts as not on
    // a standby.
    const char *standby = PQparameterStatus(c, "in_hot_standby");
    m_onStandby = standby && std::strcmp(standby, "on") == 0;
    try {
        // All start-up statements go in one pipeline and cost one round trip. The settings come
        // first because search_path affects the rest, and the query for the ids must stay last,
        // since its answer is read from res.back().
        std::vector<Cmd> cmds;
        if (!settingsSent) {
            // Session-wide, as the start's options would have made them; the values are ours.
            QByteArray sql = "select ";
            // "select " has 7 characters, so a longer text already holds a setting and needs the
            // comma. The last argument, false, makes a setting outlast the transaction.
            for (const auto &[name, value] : sessionSettings(params))
                sql += (sql.size() > 7 ? ", set_config('" : "set_config('") + name + "', '" + value + "', false)";
            cmds.push_back(simple(sql));
        }
        for (const QByteArray &sql : limitStatements(params))
            cmds.push_back(simple(sql));
        // Left out where the server accepts nothing but read-only transactions.
        if (!params.ReadOnly && !m_onStandby)
            cmds.push_back(simple("call brovix.bvx_create_temp_tables()"));
        // The start time in microseconds goes along because a process id can be given to a later
        // session; the two together name this one.
        cmds.push_back(simple("select pg_backend_pid(), session_user, current_schema(), "
                              "(extract(epoch from backend_start) * 1000000)::int8 "
                              "from pg_stat_activity where pid = pg_backend_pid()"));
        std::vector<Res> res = run(cmds, false);
        const int bad = firstError(res);
        if (bad >= 0)
            raise(res, bad);
        const PGresult *r = res.back().r;
        std::lock_guard lock(m_breakMutex); // the force break reads the two ids
        if (PQntuples(r) == 1) {
            m_sid = std::atoi(PQgetvalue(r, 0, 0));
            m_sessionUser = QString::fromUtf8(PQgetvalue(r, 0, 1));
            m_sessionSchema = QString::fromUtf8(PQgetvalue(r, 0, 2));
            m_serial = std::atoll(PQgetvalue(r, 0, 3));
        } else {
            // Without a row the id that libpq got at the start is used, and m_serial stays 0.
            m_sid = PQbackendPID(c);
        }
    } catch (...) {
        // A session that is half set up is never left open: the caller gets either a working one
        // or the exception.
        Disconnect();
        throw;
    }
}

void TOciService::Disconnect()
{
    setAutonomous(nullptr);
    // An answer sent ahead is read first: closed mid-answer, a pooler drops its server session.
    if (m_conn && !m_pendingCmds.empty() && PQstatus(m_conn) == CONNECTION_OK) {
        // Errors of that answer no longer matter, as the connection is closing anyway. Reading may
        // also end in lost(), which is why m_conn is tested again below.
        try {
            collectPending();
        } catch (...) {
        }
    }
    {
        std::lock_guard lock(m_aheadMutex);
        if (m_pending)
            m_pending->m_prefetching = false;
        m_pending = nullptr;
    }
    m_pendingCmds.clear();
    {
        // The socket and the cancel handle are withdrawn under the lock before PQfinish closes the
        // socket, so a break cannot act on a number that the system has already given to something
        // else.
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
    // Walks a copy, so that a cursor taking itself out of m_cursors through unregisterCursor does
    // not upset the loop.
    for (TOciCursor *c : std::vector<TOciCursor *>(m_cursors))
        c->kill(reason);
    m_cursors.clear();
}

bool TOciService::Connected() const
{
    // Reads the state libpq knows of and sends nothing; a line that died silently still counts as
    // connected. Ping makes the round trip.
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

void TOciService::SetWorkLimits(const QByteArray &kind)
{
    ensureConnected();
    // The kind is put into the SQL text between quotes, hence lower-case letters and underscores
    // only: "report" passes, "Report" and "a'b" throw. Empty is tested separately because all_of
    // is true for an empty range.
    if (kind.isEmpty() || !std::all_of(kind.begin(), kind.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }))
        throw OciLayerError(QStringLiteral("no such kind of work: %1").arg(QString::fromUtf8(kind)));
    // A select as any other: outside a transaction it ends with its own, within one it is a
    // statement of it that a failure undoes alone.
    Select(QStringLiteral("select bvx_session.set_work_limits('%1')").arg(QString::fromLatin1(kind)));
}

void TOciService::ensureConnected() const
{
    // Tests only that a connection exists. A broken one shows itself when its answer is read, and
    // lost() then clears m_conn.
    if (!m_conn)
        throw EOciError(TOciErrorKind::LostConnection, 3114, QByteArray(),
                        QStringLiteral("not connected to the database"));
}

void TOciService::lost()
{
    // Unlike Disconnect, nothing pending is read, since no answer can come any more. Callers must
    // build their error before this call, which frees the connection and its message.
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
    // Must come before m_tx is reset. Only a transaction known to have written counts as lost
    // work.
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
    // Logging in anew with the old password makes the server check it, and the ALTER ROLE stays
    // out of whatever transaction the main connection has open.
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
        // The verifier is computed on the client, so the clear password appears in neither the
        // statement nor the server's log of it.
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
    // PQescapeLiteral adds the quotes itself. Its result and that of PQencryptPasswordConn are
    // libpq's memory and go back through PQfreemem.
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
        // Connections opened later from the kept parameters must log in with the new password.
        // This runs only after the server has accepted the change.
        std::lock_guard lock(m_breakMutex);
        m_params.Password = newPassword;
    }
    if (m_autonomous)
        m_autonomous->m_params.Password = newPassword;
}

QByteArray TOciService::PasswordVerifier(const QString &newPassword)
{
    // Changes nothing on the server. With the algorithm named, libpq computes the verifier without
    // a query, so an answer sent ahead may still be outstanding. A failure gives an empty result,
    // not an exception, and the caller has to test for it.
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
    // Each call adds one entry to all four lists of the Cmd, which must stay equally long because
    // send walks them by one index. Format 0 is text, 1 is binary; type 0 leaves the choice to the
    // server.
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
    // An Out parameter has no value to send: it goes as a null without a type, and the server
    // infers one from the statement.
    if (untypedNull)
        oid = 0;
    if (!v.IsNull() && !untypedNull) {
        switch (v.Type()) {
        case TOciValueType::Int32:
        case TOciValueType::Int64: data = QByteArray::number(v.AsInt64()); break;
        case TOciValueType::Float: {
            const double f = v.AsFloat();
            quint64 bits;
            // The binary format wants the most significant byte first: 1.0 travels as 3F F0 and
            // six zero bytes.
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
    // The flag alone makes a NULL: send passes a null pointer for it, while an empty text goes as
    // a value of length 0.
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
    // Parameters 0 to 63 are marked in the word; the vector is filled only for longer lists and is
    // indexed by the same number.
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
        // A name that does not match at its own place falls through to IndexOf. With no parameter
        // list, the first name in the text throws.
        int at = i < count && (*params)[i].Name.compare(name, Qt::CaseInsensitive) == 0 ? i : -1;
        if (at < 0 && params)
            at = params->IndexOf(name);
        if (at < 0)
            throw unbound(name);
        markUsed(at);
        const TOciParam &p = (*params)[at];
        addValue(cmd, p.Value, p.Direction == TOciDirection::Out);
        // The key packs the step into the upper 32 bits and the place into the lower: step 2,
        // place 1 gives 8589934593. A marked parameter that has no type yet is declared as text
        // (25) instead of being left to the server.
        if (cmd.types.back() == 0 && m_textParams.contains((quint64(m_step) << 32) | quint64(i)))
            cmd.types.back() = 25;
    }
    // A returned key (returning ... into) is such a parameter in every post: its hint is made once.
    if (warnUnused && OnDebugMessage)
        for (int i = 0; i < count; ++i)
            if (!isUsed(i)) {
                thread_local QString lastName, lastHint;
                const QString &name = (*params)[i].Name;
                // The test for an empty hint covers the first use on a thread, when an empty name
                // would otherwise equal lastName and print nothing.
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
            // These pointers lead into the Cmd, which must stay unchanged until the PQsend call
            // returns.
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
            // A Prepare sends the types but no values; those travel with the Prepared command of
            // the same name.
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
        // A sync closes a group: after an error the server skips the commands up to it and runs
        // those behind it. The last command always gets one, as otherwise the answer would not be
        // completed.
        if ((c.sync || i + 1 == cmds.size()) && !PQpipelineSync(m_conn))
            return false;
    }
    return true;
}


void TOciService::awaitResult()
{
    // Without a handler PQgetResult does the waiting itself, and when an answer is already there
    // no wait is needed.
    if (!OnLongWait || !PQisBusy(m_conn))
        return;
    const int socket = PQsocket(m_conn);
    if (socket < 0)
        return;
    // As libpq's own wait: the socket first, then its bytes.
    for (;;) {
        // The short limit is for one silence, not for the whole wait: arriving bytes start it
        // anew. Quick answers thus never reach the handler.
        if (pollReadable(socket, kShortWaitMs) == 0)
            break;
        // If reading fails, the following PQgetResult reports it, so nothing is thrown here.
        if (!consume(m_conn) || !PQisBusy(m_conn))
            return;
    }
    // Only this job touches the connection until it returns; a notice or half an answer makes
    // the socket readable without ending the wait.
    PGconn *conn = m_conn;
    // The job takes the connection and socket by value and does not use this object. The second
    // poll has no time limit.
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
                // In a pipeline a null ends the results of one command. A null before any result
                // is passed over once, as it may belong to the command before; a second one ends
                // the loop so that it cannot spin.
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
            // When a command gives several results the last one stays, and the earlier ones are
            // freed here.
            if (res[i].r)
                PQclear(res[i].r);
            res[i].r = r;
            res[i].st = st;
            if (PQstatus(m_conn) != CONNECTION_OK)
                break;
        }
        if (PQstatus(m_conn) != CONNECTION_OK) {
            // A result that tells why the server ended the session is preferred to the bare loss.
            // The error is made before lost() frees the connection.
            const int bad = firstError(res);
            EOciError e = bad >= 0 && res[bad].r ? OciErrorFromResult(res[bad].r, m_conn)
                                                 : OciErrorFromResult(nullptr, m_conn);
            lost();
            // Whatever the server gave as its reason, callers must see a lost connection; the
            // state and text of that reason are kept.
            if (e.Kind() != TOciErrorKind::LostConnection)
                throw EOciError(TOciErrorKind::LostConnection, 3113, e.SqlState(), e.Text(), e.Detail());
            throw e;
        }
        // The sync has a result of its own. Left unread, it would be taken for the answer to the
        // next command.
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
    // libpq leaves pipeline mode only when all results have been read, so this has to come last.
    if (exitPipeline)
        PQexitPipelineMode(m_conn);
    return res;
}


std::vector<TOciService::Res> TOciService::run(std::vector<Cmd> &cmds, bool breakable)
{
    // Answers arrive in the order of sending, so the one outstanding must be read first. That may
    // lose the connection, which is why the check comes after it.
    collectPending();
    ensureConnected();
    if (!PQenterPipelineMode(m_conn))
        throw OciErrorFromResult(nullptr, m_conn);
    InFlight guard(m_breakMutex, m_inFlight, breakable);
    if (!send(cmds)) {
        // Made before lost(), which frees the connection the message is read from.
        EOciError e = OciErrorFromResult(nullptr, m_conn);
        if (PQstatus(m_conn) != CONNECTION_OK)
            lost();
        throw e;
    }
    return read(cmds);
}

bool TOciService::sendPending(TOciCursor *cursor, std::vector<Cmd> cmds)
{
    // False means that nothing was sent and the caller must do without: one answer at most may be
    // outstanding.
    if (!m_pendingCmds.empty() || cmds.empty() || !m_conn || !PQenterPipelineMode(m_conn))
        return false;
    if (!send(cmds)) {
        // Whatever went wrong shows when the answer is read.
    }
    // The commands are kept because read needs their number and sync marks. The connection stays
    // in pipeline mode until collectPending has read them. A null cursor marks the end of a
    // cursor, which goes to collectEnd.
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
    // Only a transaction in the error state needs repair; if the connection went, or the failure
    // left no transaction, there is nothing to undo.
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
    // The list must be empty before anything below runs: undoStatement comes back here through
    // run, and would otherwise wait for the same answer again. A moved-from vector is not certain
    // to be empty.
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
        // The error is the cursor's, not that of the statement that happened to collect it, so it
        // is stored there instead of thrown.
        c->m_stashError = std::make_unique<EOciError>(e);
        return;
    }
    const int bad = firstError(res);
    if (bad >= 0) {
        c->m_stashError = std::make_unique<EOciError>(OciErrorFromResult(res[bad].r, m_conn));
        // A batch sent along with other commands is undone at once, so the collecting statement
        // does not meet a failed transaction.
        if (cmds.size() > 1)
            undoStatement(false);
        return;
    }
    // The cursor takes over the result; the pointer in res is cleared so that the batch has one
    // owner.
    c->m_stashBatch = res[m_pendingFetch].r;
    res[m_pendingFetch].r = nullptr;
}

int TOciService::firstError(const std::vector<Res> &res) const
{
    // Aborted commands are mere consequences of an earlier error, so the first pass looks for the
    // cause: for ok, error, aborted it gives 1. The second pass takes missing results and groups
    // that have nothing but aborted ones; -1 means all went well.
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
    // Splits at each semicolon, so the text must not hold one inside a literal. The parts go as
    // one pipeline, and the first failure is thrown.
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
        // An idle connection has no transaction to roll back; the ROLLBACK is skipped and just the
        // cursors and m_tx are brought into line.
        if (begunHere || PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
            if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
                runHousekeeping("ROLLBACK");
            afterRollback(OciLayerError(QStringLiteral("the cursor was closed by a rollback")));
        } else {
            // Rolling back to a savepoint keeps it in place, so it is released as well. m_tx
            // stays, since the earlier work of the transaction survives.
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
    // Counts before m_tx is reset, and only transactions known to have written.
    if (m_tx == Tx::Write)
        ++m_writeCommits;
    m_tx = Tx::None;
    const EOciError reason = OciLayerError(QStringLiteral("fetch out of sequence: a cursor FOR UPDATE ends with its transaction"));
    for (TOciCursor *c : std::vector<TOciCursor *>(m_cursors)) {
        // A hold cursor outlives the commit. Clearing m_txBound frees it from the transaction, so
        // a later rollback spares it in afterRollback.
        if (!c->m_hold)
            c->kill(reason, true);
        else
            c->m_txBound = false;
    }
}

bool TOciService::transactionWrote()
{
    // Has to run inside the transaction it asks about, before any COMMIT.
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
    // Three ways out: a transaction that wrote stays open as Write until the caller ends it; one
    // that only read stays open as Read when it may not end yet; otherwise it is committed, so
    // that no idle transaction is left behind.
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
    // Cursors that an earlier commit has released from their transaction go on.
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
    // Without an open transaction nothing is sent, and the cursors stay as they are.
    if (m_tx == Tx::None)
        return;
    try {
        runHousekeeping("COMMIT");
    } catch (const EOciError &e) {
        // A COMMIT can fail, for instance on a deferred constraint, and the server has then
        // usually rolled back already. If a transaction is still open it is undone here; either
        // way its cursors end and the caller gets the error.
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
        // Cursors bound to a transaction are killed even when none is open here or the connection
        // is gone.
        afterRollback(reason);
        return;
    }
    try {
        runHousekeeping("ROLLBACK");
    } catch (const EOciError &e) {
        afterRollback(reason);
        // A lost connection is no failure of a rollback: the server discards the open transaction
        // by itself.
        if (!e.IsConnectionLost())
            throw;
        return;
    }
    afterRollback(reason);
}

void TOciService::Ping()
{
    // An empty statement makes the full round trip and can be interrupted. Like any run, it first
    // collects an answer sent ahead.
    std::vector<Cmd> cmds{simple("")};
    std::vector<Res> res = run(cmds, true);
    const int bad = firstError(res);
    if (bad >= 0)
        raise(res, bad);
}

// ---- catalogue look-ups ----

TOciRoutineKind TOciService::resolveRoutine(const QString &name)
{
    // Misses are cached as None too, so a routine created later is not seen until the next
    // Connect. The name is compared exactly and must be written as the catalogue has it.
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
        // Without a schema, only routines visible through search_path count. bool_or joins the
        // overloads of a name, and coalesce turns the null of no match into false.
        c.sql = "select coalesce(bool_or(p.prokind = 'p'), false), coalesce(bool_or(p.prokind = 'f'), false) "
                "from pg_proc p where p.proname = $1 and pg_function_is_visible(p.oid)";
        addValue(c, TOciValue::FromText(parts[0]));
    } else {
        // More than two parts cannot be a schema and a name; the answer is given without a query.
        return TOciRoutineKind::None;
    }
    std::vector<Cmd> cmds{c};
    std::vector<Res> res = run(cmds, false);
    const int bad = firstError(res);
    if (bad >= 0)
        raise(res, bad);
    TOciRoutineKind kind = TOciRoutineKind::None;
    if (PQntuples(res[0].r) == 1) {
        // If a name has both kinds, the procedure wins.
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
    // Only types not asked before go to the server. Two columns of one domain put its number in
    // twice, which does no harm: the map keeps one entry.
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
        // Each number asked for gets 0 first, so a type the catalogue does not return is not asked
        // for again; the rows then put in the real bases.
        for (const QByteArray &o : unknown.split(','))
            m_domainBase.insert(Oid(o.toUInt()), 0);
        for (int i = 0; i < PQntuples(res[0].r); ++i)
            m_domainBase.insert(Oid(std::strtoul(PQgetvalue(res[0].r, i, 0), nullptr, 10)),
                                Oid(std::strtoul(PQgetvalue(res[0].r, i, 1), nullptr, 10)));
    }
    // A domain column takes the type of its base, so one over integer is handled as an integer.
    for (TOciColumn &c : cols)
        if (c.Type == TOciType::Other)
            c.Type = OciTypeOfOid(m_domainBase.value(c.TypeOid));
}
