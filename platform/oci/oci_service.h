#pragma once
// The OCI-like layer over libpq: one database session of the program.
//
// TOciService is the connection (environment, server attach and session in one): it connects
// with the session settings of the system, runs statements, blocks and selects with typed bind
// parameters, keeps Oracle's implicit transaction (begun by the first statement that needs one,
// one savepoint per statement so that a failed statement leaves earlier work in place, ended
// only by Commit or Rollback), and can be broken from another thread.
//
// TOciCursor is an open select: rows come in batches of the fetch count through a WITH HOLD
// cursor, so that other statements, commits included, may run while it is open. A select runs
// once, whatever it calls: its later batches come from the same cursor. Batches after the first
// come in binary when every column has a binary form; so does the first batch of a select
// outside a transaction whose result held bytea the last time it ran (should its columns have
// changed to ones that need text since, that run is undone whole and made again in text). A
// cursor begun outside a transaction opens a read-only one that the layer ends itself when its
// last cursor is done, unless the caller started a transaction and the select wrote: its writes
// then stay in the transaction until Commit or Rollback. While the caller reads a batch, the
// next one is already asked for, so that the server works meanwhile; its answer is taken by the
// next call on the connection. A select FOR UPDATE holds its locks: its cursor lives only until
// the transaction ends. A select outside any transaction that is known to be short (its last run
// came whole in one batch and wrote nothing, or its text ends with a limit within the batch) runs
// as one statement instead, in a transaction of its own that ends with it, and its cursor holds
// the whole result.
//
// Threads: a service and its cursors are used by one thread at a time. Break() and
// ForceBreak() may be called from any other thread; they never touch the PGconn (a PGcancel
// kept ready, a side connection and a socket shutdown).

#include "oci/oci_error.h"
#include "oci/oci_sql.h"
#include "oci/oci_value.h"

#include <QHash>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

// Appends one row in COPY's text form: values separated by tabs, ended by a newline, in UTF-8;
// a null QString as \N, and the backslash, tab, newline and carriage return of a value escaped,
// so that no value reads as a null, a separator, a line's end or the end of the data. Missing
// values up to columns are nulls; values past it are left out.
void OciCopyAppendRow(QByteArray &out, const QStringList &row, qsizetype columns);

struct TOciConnectParams {
    // A socket folder ("/var/lib/brovix/run"), a host name or address, or "host:port".
    QString Host;
    int Port = 0; // 0: libpq's default, or the port of Host
    QString Database;
    // A service of libpq's service file (pg_service.conf); it may name host, port and database.
    QString Service;
    QString User;     // empty: the operating-system user (peer login)
    QString Password; // empty: none sent
    QString ApplicationName = QStringLiteral("brovix");
    int ConnectTimeout = 15; // seconds
    // Longest wait for a row lock, in milliseconds, before the statement fails with ORA-00054;
    // 0: no limit.
    int LockTimeout = 0;
    // A session that only reads (reports on a standby): every transaction read-only and no
    // temporary tables, which a standby cannot make.
    bool ReadOnly = false;
    // Longest run of one statement, in milliseconds; 0: the server's setting.
    int StatementTimeout = 0;
    // libpq's sslmode; empty: verify-full for a network host (the server proves who it is),
    // libpq's own default (PGSSLMODE, the service file) for a socket or a service.
    QString SslMode;
    // The certificate authorities trusted for the server's certificate; empty: libpq's default
    // (PGSSLROOTCERT, ~/.postgresql/root.crt).
    QString SslRootCert;
};

// The sslmode libpq gets for these parameters: empty leaves it to libpq.
QString EffectiveSslMode(const TOciConnectParams &p);

struct TOciColumn {
    QString Name;
    Oid TypeOid = 0; // the column's own type (a domain's oid for domain columns)
    TOciType Type = TOciType::Other;
    int TypeMod = -1;
    // The table and column number a select column comes from (0 when it is an expression);
    // Describe of that table tells whether it may be null.
    Oid TableOid = 0;
    int TableColumn = 0;
    // Characters of varchar(n)/char(n), precision of numeric(p,s), bytes of fixed types, else 0.
    int Size() const;
    // Scale of numeric(p,s), else 0.
    int Scale() const;
};

// What a name is in the connected database (the describe handle of the layer).
enum class TOciObjectKind { None, Table, View, Procedure, Function, Package };

struct TOciArgument {
    QString Name; // lower case; empty for an unnamed argument
    Oid TypeOid = 0;
    TOciType Type = TOciType::Other;
    TOciDirection Direction = TOciDirection::In;
    bool HasDefault = false;
};

struct TOciRoutine {
    QString Name; // lower case, without schema
    TOciRoutineKind Kind = TOciRoutineKind::None;
    Oid ReturnType = 0; // 0 for a procedure
    std::vector<TOciArgument> Arguments; // in order, OUT ones included
};

struct TOciDescription {
    TOciObjectKind Kind = TOciObjectKind::None;
    QString Schema;
    QString Name; // the object's own name; for a package, the schema
    // Table or view: its columns in order, each with its nullability.
    std::vector<TOciColumn> Columns;
    std::vector<bool> Nullable;
    // Procedure or function: its overloads; package: every routine of its schema.
    std::vector<TOciRoutine> Routines;
};

class TOciService;

class TOciCursor
{
public:
    ~TOciCursor();
    TOciCursor(const TOciCursor &) = delete;
    TOciCursor &operator=(const TOciCursor &) = delete;

    int FieldCount() const { return int(m_columns.size()); }
    const TOciColumn &Column(int col) const { return m_columns[col]; }
    // Index of the first column of that name, ignoring case, or -1.
    int FieldIndex(const QString &name) const;

    // Rows of the current batch.
    int RowCount() const { return m_batchRows; }
    // True once the last row of the result has been fetched.
    bool IsAllRows() const { return m_done; }
    qint64 RowsFetched() const { return m_rowsFetched; }
    int FetchCount() const { return m_fetchRows; }
    // Replaces the batch with the next one; returns its rows, 0 at the end. A cancel or any
    // other failure raises, and the cursor cannot be read further: a cut result never ends
    // like a complete one.
    int Fetch();
    // Closes the cursor on the server; the current batch stays readable.
    void Close();
    // Takes in what has come of the batch asked for ahead, without waiting: a batch bigger than
    // the socket's buffer would otherwise hold the server until this one is read. For readers
    // that go through a batch row by row; cheap enough to call every few dozen rows.
    void ReadAhead();

    // Null, or an empty text (Oracle's empty string).
    bool IsNull(int col, int row) const;
    TOciCell Cell(int col, int row) const;
    qint64 AsInt64(int col, int row) const { return IsNull(col, row) ? 0 : Cell(col, row).AsInt64(); }
    double AsFloat(int col, int row) const { return IsNull(col, row) ? 0.0 : Cell(col, row).AsFloat(); }
    QByteArray AsNumericText(int col, int row) const { return IsNull(col, row) ? QByteArray() : Cell(col, row).AsNumericText(); }
    QString AsString(int col, int row) const { return IsNull(col, row) ? QString() : Cell(col, row).AsString(); }
    QByteArray AsBytes(int col, int row) const;
    TOciTimestamp AsTimestamp(int col, int row) const { return IsNull(col, row) ? TOciTimestamp{} : Cell(col, row).AsTimestamp(); }
    bool AsBool(int col, int row) const { return !IsNull(col, row) && Cell(col, row).AsBool(); }
    TOciValue AsValue(int col, int row) const;

    // Raw reading for bulk readers, without a value object per cell: SQL null only (an empty
    // text is not null here), and the cell's text bytes (UTF-8) straight from the batch, valid
    // until the next Fetch or Close. Text columns are read so in either format; a column of
    // another type only while its batch is in text format (cast it to text in the select),
    // else a layer error is raised.
    bool RawIsNull(int col, int row) const;
    std::string_view RawText(int col, int row) const;

private:
    friend class TOciService;
    TOciCursor(TOciService *service, QByteArray name, int fetchRows);
    void takeBatch(PGresult *result);
    void finish();
    // Gone: the server closed it with its transaction for certain.
    void kill(const EOciError &reason, bool gone = false);
    void prefetch();

    TOciService *m_service;
    QByteArray m_name;
    QByteArray m_declaredKey; // declared through a kept statement
    int m_fetchRows;
    std::vector<TOciColumn> m_columns;
    bool m_binary = false;   // later batches in binary format
    PGresult *m_batch = nullptr;
    int m_batchRows = 0;
    qint64 m_rowsFetched = 0;
    bool m_done = false;     // last row fetched, or closed
    bool m_txBound = false;  // lives in the open transaction (not yet kept by a commit)
    bool m_hold = true;      // WITH HOLD: survives a commit (selects FOR UPDATE do not)
    // Its read transaction had written nothing when the first batch came: committing it later
    // shows nothing to anyone. Only the first batch is checked.
    bool m_quietCommit = false;
    bool m_dead = false;
    std::unique_ptr<EOciError> m_deadReason;
    // The next batch is asked for as soon as one arrives, so that the server makes it while
    // the caller reads this one; its answer is collected by the next call on the connection.
    bool m_prefetching = false;
    bool m_commitAhead = false; // the read transaction it began ends with its next batch
    PGresult *m_stashBatch = nullptr;
    std::unique_ptr<EOciError> m_stashError;
};

// Result of an array execution that collects failing rows.
struct TOciArrayResult {
    qint64 Rows = 0;                // rows processed by the rows that succeeded
    std::vector<EOciError> Errors;  // one per failing row, RowIndex() set
    std::vector<qint64> RowCounts;  // per row, what its statement processed (0 for a failed row)
};

class TOciService
{
public:
    TOciService();
    ~TOciService();
    TOciService(const TOciService &) = delete;
    TOciService &operator=(const TOciService &) = delete;

    // Connects and prepares the session: search_path, DateStyle, standard_conforming_strings,
    // client_encoding UTF8, application_name, and the session's temporary tables.
    // Read-only params (and a hot standby, which the server tells at connect) skip the temporary
    // tables.
    void Connect(const TOciConnectParams &params);
    void Disconnect();
    // Every later connect is read-only with this statement limit (ms; 0 keeps the params'),
    // whatever its params say: for a connection whose params another layer makes.
    void SetReadOnly(bool readOnly, int statementTimeout);
    bool ReadOnly() const { return m_params.ReadOnly; }
    // The connected server is a hot standby.
    bool OnStandby() const { return m_onStandby; }
    // Committed transactions that wrote, and statements the server committed itself, since
    // the service was made: a reader elsewhere knows from it that the session wrote.
    quint64 WriteCommits() const { return m_writeCommits; }
    // False after Disconnect and after the connection was lost.
    bool Connected() const;
    // Asks the server for the statement limit of a named kind of long work ("report", "bill_run",
    // ...; "office" goes back to the login's own), for this session. It neither leaves a
    // transaction open nor ends the program's; within one, a failure undoes only itself.
    void SetWorkLimits(const QByteArray &kind);
    const TOciConnectParams &Params() const { return m_params; }

    // The session: the backend's process id (Oracle's SID), the backend's start time in
    // microseconds since the Unix epoch (the serial: with the pid it names this session only),
    // session_user and current_schema.
    int SID() const { return m_sid; }
    qint64 Serial() const { return m_serial; }
    const QString &SessionUser() const { return m_sessionUser; }
    const QString &SessionSchema() const { return m_sessionSchema; }

    // Debug texts of the layer (for example "HINT: bind param :x is not used").
    std::function<void(const QString &)> OnDebugMessage;
    // Makes the password verifier stored by ALTER ROLE; when unset, libpq's SCRAM-SHA-256.
    std::function<QByteArray(const QByteArray &user, const QByteArray &password)> OnMakePasswordVerifier;
    // Changes the password of the session user. The old password is proved by a login with it
    // on a side connection, where the change runs and commits at once.
    void ChangePassword(const QString &oldPassword, const QString &newPassword);
    // The verifier of a new password for the session user, made on the client (the hook, else
    // libpq's SCRAM-SHA-256), for a server routine that sets it; empty when none can be made.
    QByteArray PasswordVerifier(const QString &newPassword);

    // The caller's transaction: from here to Commit or Rollback every statement works in it,
    // a select that writes included. Nothing is sent: the server transaction begins with the
    // first statement that needs one, and a read that wrote nothing still ends its own.
    void StartTransaction() { m_started = true; }
    bool TransactionStarted() const { return m_started; }
    bool InTransaction() const { return m_tx != Tx::None; }
    // The connection was lost while a transaction held writes or row locks; cleared by Connect.
    bool LostWork() const { return m_lostWork; }
    // Whether the open transaction has run anything but selects.
    bool InWriteTransaction() const { return m_tx == Tx::Write; }
    void Commit();
    // Cursors opened in the transaction are closed by it (their next Fetch raises).
    void Rollback();
    // Every statement commits on success, as with auto-commit of each call.
    void SetAutoCommit(bool on) { m_autoCommit = on; }
    bool AutoCommit() const { return m_autoCommit; }

    // Runs a statement or an anonymous block; out and in-out parameters get their values.
    // Returns the rows processed (the sum over a block's statements). autoCommit commits the
    // transaction after success.
    qint64 Execute(const QString &sql, TOciParams *params = nullptr, bool autoCommit = false);
    // Whether Select takes the text (one select); translated once per thread and text.
    bool IsSelect(const QString &sql);
    // Opens a select; the first batch is read at once.
    std::unique_ptr<TOciCursor> Select(const QString &sql, const TOciParams *params = nullptr,
                                       int fetchRows = 1000);
    // One statement for many rows, sent pipelined. Stops at the first failing row (raised
    // with its RowIndex, nothing of the call kept) unless collectErrors, when each failing
    // row is undone alone and reported in the result. Values of "returning ... into :x" are
    // written into each row's x (a typed null there says which type to read).
    TOciArrayResult ExecuteArray(const QString &sql, TOciParamArray &rows,
                                 bool collectErrors = false, bool autoCommit = false);
    // COPY ... FROM STDIN: sql is one COPY statement of that form; its rows, in COPY's text form
    // (OciCopyAppendRow), come from next() a chunk at a time until it gives an empty one. It works
    // in the caller's transaction like any statement (one is begun when none is open): a failure
    // undoes the whole copy and raises, a bad row's error with RowIndex() the row (from 0) the
    // server names. Returns the rows the server took.
    qint64 CopyIn(const QString &sql, const std::function<QByteArray()> &next, bool autoCommit = false);
    // A round trip to the server.
    void Ping();

    // Describes a name as Oracle's describe does: "name" is a table, view, routine or package
    // (schema) reached through the search path; "pkg.name" a routine or relation of schema pkg;
    // "owner.pkg.name" the same, the owner left out. Unquoted names are compared in lower case;
    // a name that is no identifier chain is described as nothing.
    TOciDescription Describe(const QString &name);

    // Soft break: cancels the running call. Returns false when no call was running.
    bool Break();
    // Force break: ends the session from a side connection (pg_terminate_backend) and shuts
    // the socket down, so that a call blocked anywhere returns with the lost connection.
    void ForceBreak();
    // Breaks requested so far (soft and force).
    int BreakCount() const { return m_breakCount.load(); }

    // Milliseconds a call waits for its answer on the calling thread before the rest of the
    // wait goes to OnLongWait.
    static constexpr int kShortWaitMs = 50;
    // Set, it gets the rest of every wait for an answer that is not there after kShortWaitMs:
    // it must run the given job, which returns once the answer is complete or the connection
    // broke, on some thread while the calling thread waits (a job's end is the only hand-back).
    // A short statement then costs no thread switch, a long one still shows the wait window and
    // can be broken. Unset, a call waits in libpq.
    std::function<void(const std::function<void()> &wait)> OnLongWait;

private:
    friend class TOciCursor;
    enum class Tx { None, Read, Write };

    struct Cmd {
        enum Kind { Query, Prepare, Prepared } kind = Query;
        QByteArray sql;
        QByteArray stmtName;
        std::vector<Oid> types;
        std::vector<QByteArray> values;
        std::vector<char> nulls;
        std::vector<int> formats;
        int resultFormat = 0;
        bool sync = false;
    };
    struct Res {
        PGresult *r = nullptr;
        ExecStatusType st = PGRES_FATAL_ERROR;
        Res() = default;
        Res(Res &&o) noexcept : r(o.r), st(o.st) { o.r = nullptr; }
        Res &operator=(Res &&o) noexcept { std::swap(r, o.r); st = o.st; return *this; }
        ~Res() { if (r) PQclear(r); }
        bool ok() const { return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_EMPTY_QUERY; }
    };

    static Cmd simple(const QByteArray &sql, bool sync = false)
    {
        Cmd c;
        c.sql = sql;
        c.sync = sync;
        return c;
    }
    void bind(Cmd &cmd, const TOciSqlText &text, const TOciParams *params, bool warnUnused);
    static void addValue(Cmd &cmd, const TOciValue &value, bool untypedNull = false);
    std::vector<Res> run(std::vector<Cmd> &cmds, bool breakable);
    bool send(std::vector<Cmd> &cmds);
    // Exits pipeline mode after the answers unless more commands are still in flight.
    std::vector<Res> read(const std::vector<Cmd> &cmds, bool exitPipeline = true);
    // Before a result is taken: waits until libpq has it whole, handing long waits to OnLongWait.
    void awaitResult();
    // A cursor's batch asked for ahead (cursor set), or the end of a finished cursor (cursor
    // null): sent now, read by the next call on the connection. False when it could not be
    // sent ahead, because something else is pending.
    bool sendPending(TOciCursor *cursor, std::vector<Cmd> cmds);
    void collectPending();
    void collectEnd(const std::vector<Cmd> &cmds, bool undoAll);
    // First failure of a run: the error and the index of the command.
    int firstError(const std::vector<Res> &res) const;
    [[noreturn]] void raise(const std::vector<Res> &res, int index);
    void lost();
    void ensureConnected() const;
    void runHousekeeping(const QByteArray &sql);
    void undoStatement(bool begunHere);
    void afterCommit();
    // Whether the open transaction has written anything (or locked rows).
    bool transactionWrote();
    // In the caller's transaction, after a read: the transaction is a writing one if the read
    // wrote, else a read one, which ends here when MayEnd.
    void endQuietRead(bool mayEnd);
    void afterRollback(const EOciError &reason);
    void unregisterCursor(TOciCursor *c);
    TOciRoutineKind resolveRoutine(const QString &name);
    void resolveTypes(std::vector<TOciColumn> &cols);
    qint64 runSteps(const std::vector<TOciStep> &steps, TOciParams *params, bool commitAfter);
    qint64 runStepsOnce(const std::vector<TOciStep> &steps, TOciParams *params, bool commitAfter);
    void describeColumns(TOciCursor &cur, const PGresult *r);
    std::unique_ptr<TOciCursor> selectOnce(const TOciPlan &plan, const QString &sql, const TOciParams *params,
                                           int fetchRows);
    // A select outside any transaction known to be short: run as one statement, its rows read
    // straight from the result. Null: run it again.
    std::unique_ptr<TOciCursor> selectShort(Cmd stmt, const QByteArray &shape, int fetchRows);
    // Learns from "could not determine data type of parameter $n" that the text parameter n
    // of the current step must be sent as text; false when the error is another one.
    bool learnTextParam(const EOciError &e);
    void setOut(TOciParams *params, const QString &name, const PGresult *r, int col);
    void debug(const QString &text) const
    {
        if (OnDebugMessage)
            OnDebugMessage(text);
    }
    // The session's settings: sent as the start's "options", or, through a pooler that refuses
    // those, to be run once connected (*settingsSent false).
    static QList<QPair<QByteArray, QByteArray>> sessionSettings(const TOciConnectParams &params);
    static QList<QByteArray> limitStatements(const TOciConnectParams &params);
    static PGconn *openConnection(const TOciConnectParams &params, bool *settingsSent = nullptr);
    static PGconn *openConnectionOnce(const TOciConnectParams &params, bool withOptions);
    void setAutonomous(std::shared_ptr<TOciService> side);

    PGconn *m_conn = nullptr;
    TOciConnectParams m_params;
    bool m_forceReadOnly = false;
    int m_forceStatementTimeout = 0;
    bool m_onStandby = false;
    quint64 m_writeCommits = 0;
    int m_sid = 0;
    qint64 m_serial = 0;
    QString m_sessionUser;
    QString m_sessionSchema;
    Tx m_tx = Tx::None;
    bool m_started = false; // StartTransaction until Commit or Rollback
    bool m_lostWork = false;
    bool m_autoCommit = false;
    int m_cursorCounter = 0;
    std::vector<TOciCursor *> m_cursors;
    QHash<QString, TOciRoutineKind> m_routines;
    QHash<Oid, Oid> m_domainBase; // domain oid -> base type oid (0: not a domain)
    std::shared_ptr<TOciService> m_autonomous; // replaced under m_breakMutex; breaks hold a copy
    // Text parameters that the server could not type as unknown (step << 32 | index).
    QSet<quint64> m_textParams;
    // Selects (text and parameter types) whose first batch is asked for in binary, and how many
    // are kept at most.
    QSet<QByteArray> m_binaryFirst;
    static constexpr int kBinaryFirstTexts = 256;
    // Selects run again and again are declared through a statement the session keeps, so that
    // the server analyses their text once; each has a cursor name of its own, which one cursor
    // at a time uses. Keyed by text, parameter types and kind; a text is kept on its second run.
    struct TDeclared {
        QByteArray Stmt, Cursor;
        bool InUse = false;
    };
    QHash<QByteArray, TDeclared> m_declared;
    QSet<QByteArray> m_declaredOnce;
    static constexpr int kDeclaredTexts = 64;
    int m_declaredCounter = 0;
    // A cursor of a kept statement ended: its name is free again, or (not Reusable: its end is
    // uncertain) the statement is not used again.
    void releaseDeclared(const QByteArray &key, bool reusable);
    // Selects (text and parameter types) outside a transaction whose last run came whole in one
    // batch and wrote nothing: its rows; -1 for one that wrote or read bytea (which a cursor
    // brings in binary). One whose rows fit the batch asked
    // for runs without a cursor, as does one unseen whose text ends with a limit no bigger.
    QHash<QByteArray, int> m_shortShapes;
    static constexpr int kShortShapes = 256;
    // The short selects' statements kept by the session, made on a text's second run.
    QHash<QByteArray, QByteArray> m_shortKept;
    QSet<QByteArray> m_shortOnce;
    static constexpr int kShortKept = 64;
    int m_shortCounter = 0;
    int m_step = 0;
    bool m_committedInRun = false;
    TOciCursor *m_pending = nullptr;
    // Held while the pending cursor is changed and while a reader takes in its batch ahead: a
    // call that runs on a worker meanwhile collects the batch first, and never touches the
    // connection together with the reader.
    std::mutex m_aheadMutex;
    std::vector<Cmd> m_pendingCmds; // empty: nothing pending
    size_t m_pendingFetch = 0;
    bool m_pendingEndUndoAll = false; // a failed end undoes the whole transaction

    // Shared with the breaking threads.
    std::mutex m_breakMutex;
    PGcancel *m_cancel = nullptr;
    int m_socket = -1;
    bool m_inFlight = false;
    std::atomic<int> m_breakCount{0};
};
