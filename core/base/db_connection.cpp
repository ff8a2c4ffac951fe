/*
 * Carries the common half of a database connection: it reduces the many forms of select, execute,
 * script, sequence and BLOB calls to a few Do... calls, and writes values as SQL literals. Most
 * operations open a TBracket, which counts the operation, sends the before-event and sends the
 * after-event when the scope ends, with whatever the body has put into TEventInfo by then. The
 * same count holds back the idle timer while an operation runs. Commit, Rollback, Execute and
 * StreamToBLOB compare InTransaction before and after the work to tell the registered handlers how
 * a transaction ended.
 */
#include "base/db_connection.h"

#include "base/cell_text_p.h"

#include "base/db_metainfo.h"
#include "base/progress_manager.h"
#include "base/str_utils.h"
#include "base/text_buffer.h"
#include "base/wide_format.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>

namespace {

// After this long without an operation, and then as often, the connection is idle.
constexpr qint64 kIdleTickMs = 1000;

const QString kNotSupported = QStringLiteral("This operation is not supported with this connection type");

// Only the difference of two readings is used, as the duration of an operation.
quint32 TickCount32()
{
    return quint32(PrgsTickCount());
}

} // namespace

QString QueryOptionsToStr(TbuDBQueryOptions Options)
{
    return Options.testFlag(qoAutoCommit) ? QStringLiteral("AutoCommit") : QString();
}

TbuDBConnection::TbuDBConnection()
    : m_metainfo(std::make_unique<TbuDBMetainfo>(this))
    , m_idleTimer(std::make_unique<QTimer>())
    , m_sinceLastOperation(std::make_unique<QElapsedTimer>())
{
    m_idleTimer->setInterval(kIdleTickMs);
    // The timer is not restarted by every operation. When it fires, it compares the time since the
    // last operation's end with one tick and waits for the rest: after 300 ms of idleness it
    // sleeps 700 ms more.
    QObject::connect(m_idleTimer.get(), &QTimer::timeout, [this] {
        if (m_operationCount > 0) {
            m_idleTimer->stop(); // the operation's end starts it again
            return;
        }
        const qint64 idle = m_sinceLastOperation->isValid() ? m_sinceLastOperation->elapsed() : kIdleTickMs;
        if (idle < kIdleTickMs) {
            m_idleTimer->start(int(kIdleTickMs - idle));
            return;
        }
        // The shortened wait has also changed the timer's interval, so the regular one is set
        // again.
        if (m_idleTimer->interval() != kIdleTickMs)
            m_idleTimer->start(kIdleTickMs);
        if (OnTimerIdle)
            OnTimerIdle(this);
    });
}

// Called when the last running operation has ended. The clock restarts each time but the timer
// only when it is stopped, so a burst of short operations does not keep rearming it.
void TbuDBConnection::OperationsEnded()
{
    m_operationCount = 0;
    m_sinceLastOperation->start();
    if (!m_idleTimer->isActive())
        m_idleTimer->start(kIdleTickMs);
}

// Defined here because the unique_ptr members need the complete types to delete them.
TbuDBConnection::~TbuDBConnection() = default;

void TbuDBConnection::SetParams(const QStringList &Value)
{
    m_params = Value;
    ParamsChanged();
}

// Parameters are kept as "Name=Value" lines. The first line with this name, in any case, is
// replaced and takes the new spelling of the name; otherwise a line is added. ParamsChanged runs
// either way, even if the value is the same.
void TbuDBConnection::SetParamValue(const QString &Name, const QString &Value)
{
    const QString prefix = Name + QLatin1Char('=');
    for (QString &line : m_params) {
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            line = prefix + Value;
            ParamsChanged();
            return;
        }
    }
    m_params.append(prefix + Value);
    ParamsChanged();
}

QString TbuDBConnection::ParamValue(const QString &Name) const
{
    // The "=" belongs to the prefix, so that "User" does not match a line "UserName=x".
    const QString prefix = Name + QLatin1Char('=');
    for (const QString &line : m_params)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    // A missing parameter and one with an empty value both read as empty text.
    return QString();
}

// ---- the operation bracket ----

void TbuDBConnection::NotifyBefore(TEventType EventType, TEventInfo &EventInfo, const QString &Query,
                                   TbuBindVariables *BindVariables, TbuDBQueryOptions Options)
{
    // Counted even without a handler, since the idle timer depends on it, and before the handler
    // runs, so that an operation started inside the handler does not bring the count to zero.
    ++m_operationCount;
    if (!OnEvent)
        return;
    EventInfo.Mode = emBefore;
    EventInfo.EventType = EventType;
    EventInfo.Query = Query;
    EventInfo.BindVariables = BindVariables;
    EventInfo.Options = Options;
    // -1 stands until the operation stores a real row count.
    EventInfo.Rows = -1;
    EventInfo.IsAllRows = true;
    EventInfo.Time = 0;
    try {
        OnEvent(this, EventInfo);
    } catch (...) {
        // A refused operation never started: no after-event follows, so the count and the idle
        // timer are put back here.
        if (--m_operationCount <= 0)
            OperationsEnded();
        throw;
    }
    // Keeps the start tick here until NotifyAfter turns it into a duration. It is read after the
    // handler, so the handler's own time is not included.
    EventInfo.Time = TickCount32();
}

void TbuDBConnection::NotifyAfter(TEventInfo &EventInfo)
{
    // Comes before the event, so the count is right with no handler set and also when the handler
    // raises.
    if (--m_operationCount <= 0)
        OperationsEnded();
    if (!OnEvent)
        return;
    EventInfo.Time = TickCount32() - EventInfo.Time;
    EventInfo.Mode = emAfter;
    OnEvent(this, EventInfo);
}

namespace {
// Runs the after-event also when the operation raises.
struct TBracket
{
    TbuDBConnection *Conn;
    TEventInfo &Info;
    TBracket(TbuDBConnection *c, TEventInfo &info, TEventType type, const QString &query, TbuBindVariables *bv,
             TbuDBQueryOptions options)
        : Conn(c), Info(info)
    {
        // If this raises, the bracket was never constructed and its destructor does not run; that
        // is why NotifyBefore undoes its own count.
        Conn->NotifyBefore(type, Info, query, bv, options);
    }
    // noexcept(false) lets an exception from the after-handler reach the caller. During unwinding
    // a second exception leaving the destructor would end the program, so it is swallowed there
    // and the first one carries on.
    ~TBracket() noexcept(false)
    {
        if (std::uncaught_exceptions()) {
            try {
                Conn->NotifyAfter(Info);
            } catch (...) {
            }
        } else {
            Conn->NotifyAfter(Info);
        }
    }
};
} // namespace

// Needs both handlers: one to answer whether debugging is on, the other to receive the message.
// The answer is false unless the handler changes it.
bool TbuDBConnection::IsDbgUsing() const
{
    if (!OnGetDbgEnabled || !OnEvent)
        return false;
    bool result = false;
    OnGetDbgEnabled(const_cast<TbuDBConnection *>(this), result);
    return result;
}

// Sends a single event outside any bracket, so it is neither counted nor timed and has no
// after-event.
void TbuDBConnection::NotifyDbgMsg(const QString &Msg)
{
    if (!IsDbgUsing())
        return;
    TEventInfo info;
    info.EventType = evInternalQuery;
    info.Mode = emDbgMsg;
    info.Query = Msg;
    OnEvent(this, info);
}

// ---- connection and transactions ----

void TbuDBConnection::Connect()
{
    TEventInfo info;
    TBracket b(this, info, evConnect, QString(), nullptr, {});
    // A new connection starts without the lost mark that NotifyTransactionEnd may have left.
    m_transactionLost = false;
    SetConnected(true);
}

void TbuDBConnection::Disconnect()
{
    TEventInfo info;
    TBracket b(this, info, evDisconnect, QString(), nullptr, {});
    SetConnected(false);
}

void TbuDBConnection::ChangePassword(const QString &ANewPassword)
{
    // The stored password changes only after the server call returns; if that raises, the old one
    // is kept.
    DoChangePassword(ANewPassword);
    m_password = ANewPassword;
}

// Opens no bracket, unlike Commit and Rollback, so this method itself sends no event.
void TbuDBConnection::StartTransaction()
{
    DoStartTransaction();
}

void TbuDBConnection::Commit()
{
    TEventInfo info;
    TBracket b(this, info, evCommit, QString(), nullptr, {});
    // Must be read before DoCommit, which may end the transaction. Without one open beforehand, no
    // handler is called.
    const bool was = InTransaction();
    try {
        DoCommit();
    } catch (...) {
        // A commit that failed undid the whole transaction.
        if (was && !InTransaction())
            NotifyTransactionEnd(teLost);
        throw;
    }
    if (was)
        NotifyTransactionEnd(teCommitted);
}

void TbuDBConnection::Rollback()
{
    TEventInfo info;
    TBracket b(this, info, evRollBack, QString(), nullptr, {});
    const bool was = InTransaction();
    DoRollback();
    // Still inside the bracket, so the handlers run before the after-event.
    if (was)
        NotifyTransactionEnd(teRolledBack);
}

// Each owner has at most one handler: registering again replaces the old one and moves the owner
// to the end of the calling order.
void TbuDBConnection::AddTransactionEndHandler(const void *AOwner, TTransactionEndEvent AHandler)
{
    RemoveTransactionEndHandler(AOwner);
    m_transactionEndHandlers.emplace_back(AOwner, std::move(AHandler));
}

// The owner is just a key compared by address and is never dereferenced. An unknown owner changes
// nothing.
void TbuDBConnection::RemoveTransactionEndHandler(const void *AOwner)
{
    std::erase_if(m_transactionEndHandlers, [AOwner](const auto &h) { return h.first == AOwner; });
}

void TbuDBConnection::NotifyTransactionEnd(TTransactionEnd How)
{
    if (How == teLost)
        m_transactionLost = true;
    // A handler may remove itself or another one.
    const auto handlers = m_transactionEndHandlers;
    // Walks the copy, because a handler that changes the member list would otherwise invalidate
    // this loop.
    for (const auto &h : handlers)
        if (h.second)
            h.second(this, How);
}

// Runs an empty block through Execute, so a ping counts as an operation and restarts the idle
// clock.
void TbuDBConnection::Ping()
{
    Execute(QStringLiteral("begin null; end;"), qoDoNotNotify, static_cast<TbuBindVariables *>(nullptr));
}

// ---- cursors ----

std::unique_ptr<TbuDBRecords> TbuDBConnection::Select(const QString &Query, TbuDBQueryOptions Options,
                                                      TbuBindVariables *BindVariables)
{
    TEventInfo info;
    // Declared after info and therefore destroyed before it: the after-event can still read the
    // row figures stored below.
    TBracket b(this, info, evQuery, Query, BindVariables, Options);
    std::unique_ptr<TbuDBRecords> r = DoSelect(Query, Options, BindVariables);
    if (r) {
        info.Rows = r->RowCount();
        info.IsAllRows = r->IsAllRows();
    }
    return r;
}

std::unique_ptr<TbuDBRecords> TbuDBConnection::Select(const QString &Query, TbuDBQueryOptions Options,
                                                      const QString &BindVariableValues)
{
    std::unique_ptr<TbuBindVariables> bv = BindVariablesFromValueList(Query, BindVariableValues);
    // Passes a bare pointer, so bv stays the owner until the call has returned.
    return Select(Query, Options, bv.get());
}

std::unique_ptr<TbuDBRecords> TbuDBConnection::Select(const QString &Query, TbuDBQueryOptions Options,
                                                      const QVariantList &Params)
{
    TbuBindVariables bv(Query, Params);
    return Select(Query, Options, &bv);
}

std::unique_ptr<TbuDBRecords> TbuDBConnection::SelectFmt(const QString &Query, const QVariantList &Args,
                                                         TbuDBQueryOptions Options, TbuBindVariables *BindVariables)
{
    // Args are written into the SQL text itself, while BindVariables stay separate from it.
    return Select(FormatWide(Query, Args), Options, BindVariables);
}

std::unique_ptr<TbuDBRecords> TbuDBConnection::SelectFmt(const QString &Query, const QVariantList &Args,
                                                         TbuDBQueryOptions Options, const QString &BindVariableValues)
{
    // The names come from the text before formatting.
    std::unique_ptr<TbuBindVariables> bv = BindVariablesFromValueList(Query, BindVariableValues);
    return Select(FormatWide(Query, Args), Options, bv.get());
}

// ---- single-row selects ----

QVariant TbuDBConnection::Select(const QString &Query, TbuBindVariables *BindVariables)
{
    // The bracket of this inner Select is closed by the time the row checks below run, so a
    // missing or surplus row is not seen as a failed query by the event handler.
    std::unique_ptr<TbuDBRecords> r = Select(Query, TbuDBQueryOptions(), BindVariables);
    if (!r || r->Eof())
        throw ENoDataFound();
    QVariant result;
    const int n = r->FieldCount();
    // One column comes back as the bare value, several as a QVariantList in column order.
    if (n == 1) {
        result = r->GetAsVariant(0);
    } else {
        QVariantList list;
        list.reserve(n);
        for (int i = 0; i < n; ++i)
            list.append(r->GetAsVariant(i));
        result = list;
    }
    // Stepping on is how a second row is detected; the values are read before it, since it leaves
    // the first row.
    r->Next();
    if (!r->Eof())
        throw ETooManyRows();
    return result;
}

QVariant TbuDBConnection::Select(const QString &Query, const QVariantList &Params)
{
    TbuBindVariables bv(Query, Params);
    return Select(Query, &bv);
}

// Query is an expression, with its arguments if it has any: "f(:1)" becomes "select f(:1) a from
// dual". It must yield exactly one row.
QVariant TbuDBConnection::CallFunction(const QString &Query, const QVariantList &Params)
{
    return Select(QStringLiteral("select ") + Query + QStringLiteral(" a from dual"), Params);
}

QString TbuDBConnection::CallFunctionS(const QString &Query, const QVariantList &Params)
{
    const QVariant v = CallFunction(Query, Params);
    // A null result becomes empty text, which the caller cannot tell from an empty value.
    const QString s = VarIsNull(v) ? QString() : v.toString();
    NotifyDbgMsg(QStringLiteral(": ") + s);
    return s;
}

QString TbuDBConnection::CallFunctionS(const QString &AFuncNameWithoutParams)
{
    return CallFunctionS(AFuncNameWithoutParams, QVariantList());
}

qint64 TbuDBConnection::CallFunctionI(const QString &AFuncNameWithoutParams, qint64 ADefault)
{
    const QVariant v = CallFunction(AFuncNameWithoutParams, QVariantList());
    // The default replaces a null result only; a failed query still raises.
    return VarIsNull(v) ? ADefault : v.toLongLong();
}

qint64 TbuDBConnection::CallFunctionI(const QString &AFuncName, const QString &AParamNames,
                                      const QVariantList &AParams, qint64 ADefault)
{
    // AParamNames holds the placeholders, not the values: "f" with ":a, :b" gives "f(:a, :b)".
    // With no names the parentheses are left out as well.
    const QString expr = AParamNames.isEmpty() ? AFuncName : QStringLiteral("%1(%2)").arg(AFuncName, AParamNames);
    const QVariant v = CallFunction(expr, AParams);
    return VarIsNull(v) ? ADefault : v.toLongLong();
}

// ---- statements ----

int TbuDBConnection::Execute(const QString &Query, TbuDBQueryOptions Options, TbuBindVariables *BindVariables)
{
    TEventInfo info;
    TBracket b(this, info, evQuery, Query, BindVariables, Options);
    // Compared again after the statement, because the statement itself can end the transaction.
    // One that both starts and ends within the statement is not reported.
    const bool was = InTransaction();
    const int rows = DoExecute(Query, Options, BindVariables);
    info.Rows = rows;
    // Auto-commit, or a block that committed.
    if (was && !InTransaction())
        NotifyTransactionEnd(teCommitted);
    return rows;
}

int TbuDBConnection::Execute(const QString &Query, TbuDBQueryOptions Options, const QString &BindVariableValues)
{
    std::unique_ptr<TbuBindVariables> bv = BindVariablesFromValueList(Query, BindVariableValues);
    return Execute(Query, Options, bv.get());
}

// This form returns nothing, so the row count reaches only the event.
void TbuDBConnection::Execute(const QString &Query, const QVariantList &Params, TbuDBQueryOptions Options)
{
    TbuBindVariables bv(Query, Params);
    Execute(Query, Options, &bv);
}

int TbuDBConnection::ExecuteFmt(const QString &Query, const QVariantList &Args, TbuDBQueryOptions Options,
                                TbuBindVariables *BindVariables)
{
    return Execute(FormatWide(Query, Args), Options, BindVariables);
}

int TbuDBConnection::ExecuteFmt(const QString &Query, const QVariantList &Args, TbuDBQueryOptions Options,
                                const QString &BindVariableValues)
{
    // The names are taken from the unformatted text here too, while the statement that runs is the
    // formatted one.
    std::unique_ptr<TbuBindVariables> bv = BindVariablesFromValueList(Query, BindVariableValues);
    return Execute(FormatWide(Query, Args), Options, bv.get());
}

void TbuDBConnection::CallProcedure(const QString &AProcNameWithoutParams, TbuDBQueryOptions Options)
{
    Execute(QStringLiteral("begin ") + AProcNameWithoutParams + QStringLiteral("; end;"), Options,
            static_cast<TbuBindVariables *>(nullptr));
}

void TbuDBConnection::CallProcedure(const QString &AProcNameWithParams, const QVariantList &Params,
                                    TbuDBQueryOptions Options)
{
    // Built first, since both the bind variables and the execution need the same complete block.
    const QString text = QStringLiteral("begin ") + AProcNameWithParams + QStringLiteral("; end;");
    TbuBindVariables bv(text, Params);
    Execute(text, Options, &bv);
}

void TbuDBConnection::CallProcedure(const QString &AProcName, const QString &AParamNames,
                                    const QVariantList &AParamValues, TbuDBQueryOptions AOptions)
{
    CallProcedure(QStringLiteral("%1(%2)").arg(AProcName, AParamNames), AParamValues, AOptions);
}

// Sends the script as a series of "BEGIN ... END;" blocks, starting a new one when the next line
// would bring the current one to the limit. Lines are never split, and a statement must not rely
// on anything declared in an earlier block. The result is the sum of the blocks' row counts.
int TbuDBConnection::ExecuteScript(const QString &Script, TbuDBQueryOptions Options,
                                   TbuBindVariables *BindVariables, bool AddSemicolon)
{
    QString text = Script;
    // Values go into the text before it is cut up, so the blocks run without bind variables.
    ReplaceVarsWithValues(text, BindVariables);
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = text.split(breaks);
    const int limit = MaxScriptLenght();
    TWideStrBuffer block;
    int total = 0;
    // Closes the collected block, executes it and empties the buffer, which also tells the loop to
    // begin the next block with BEGIN.
    auto run = [&] {
        block.Add(QStringLiteral("END;"));
        // Runs with empty options, not the caller's: auto-commit must wait until every block has
        // succeeded.
        total += Execute(block.Text(), TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
        block.Clear();
    };
    try {
        for (const QString &line : lines) {
            if (line.isEmpty())
                continue;
            const qsizetype chars = qsizetype(block.Length() / 2);
            // An empty buffer is never sent, so a single line above the limit still goes out in a
            // block of its own.
            if (chars > 0 && 2 * chars + line.size() + 5 >= limit)
                run();
            if (block.Length() == 0)
                block.Add(QStringLiteral("BEGIN "));
            block.Add(line);
            // With AddSemicolon each line is ended as a statement, so a statement must not span
            // lines in that mode.
            if (AddSemicolon && !line.endsWith(QLatin1Char(';')))
                block.AddChar(QLatin1Char(';'));
        }
        if (block.Length() > 0)
            run();
        // One commit for the whole script, made even when there were no lines to run.
        if (Options.testFlag(qoAutoCommit))
            Commit();
    } catch (...) {
        // Without auto-commit the transaction is left to the caller, with the earlier blocks' work
        // still in it.
        if (Options.testFlag(qoAutoCommit))
            Rollback();
        throw;
    }
    return total;
}

int TbuDBConnection::ExecuteScript(const QString &Script, TbuDBQueryOptions Options,
                                   const QString &BindVariableValues, bool AddSemicolon)
{
    std::unique_ptr<TbuBindVariables> bv = BindVariablesFromValueList(Script, BindVariableValues);
    return ExecuteScript(Script, Options, bv.get(), AddSemicolon);
}

// ---- sequences ----

qint64 TbuDBConnection::GetNextSequence(const QString &SequenceName)
{
    // The name becomes part of the SQL text, where it cannot be a bind variable, so it is checked
    // first.
    CheckIdentifier(SequenceName);
    std::unique_ptr<TbuDBRecords> r = SelectFmt(QStringLiteral("select %s.NEXTVAL from dual"),
                                                QVariantList{SequenceName}, TbuDBQueryOptions(),
                                                static_cast<TbuBindVariables *>(nullptr));
    if (!r || r->Eof())
        throw Exception(QStringLiteral("Can't get sequence value for \"%1\"").arg(SequenceName));
    return r->GetAsInteger(0);
}

void TbuDBConnection::GetNextSequences(const QString &SequenceName, int Count, QList<qint64> &Buffer,
                                       bool skip_zero)
{
    CheckIdentifier(SequenceName);
    // Nothing to fetch: the buffer is emptied and the server is not asked.
    if (Count <= 0) {
        Buffer.clear();
        return;
    }
    Buffer.resize(Count);
    // One value can come straight from the sequence, but only if zero is acceptable; otherwise the
    // server procedure has to do the skipping.
    if (Count == 1 && !skip_zero) {
        Buffer[0] = GetNextSequence(SequenceName);
        return;
    }
    // SEQS_TMP is emptied in the same block, so rows from an earlier call are not read back as new
    // values.
    ExecuteFmt(QStringLiteral("BEGIN DELETE FROM SEQS_TMP; GET_SEQ_VALUES('%s', %d, %d); END;"),
               QVariantList{SequenceName, Count, skip_zero ? 1 : 0}, TbuDBQueryOptions(),
               static_cast<TbuBindVariables *>(nullptr));
    std::unique_ptr<TbuDBRecords> r = Select(QStringLiteral("SELECT SEQ_ID FROM SEQS_TMP"), TbuDBQueryOptions(),
                                             static_cast<TbuBindVariables *>(nullptr));
    int n = 0;
    // Rows beyond Count have no place in the buffer and are left.
    while (r && !r->Eof() && n < Count) {
        Buffer[n++] = r->GetAsInteger(0);
        r->Next();
    }
    // Too few rows is an error, since the rest of the buffer would not hold sequence values.
    if (n < Count)
        throw Exception(QStringLiteral("Can't get next %1 sequence values for \"%2\"").arg(Count).arg(SequenceName));
}

// ---- other operations ----

QByteArray TbuDBConnection::RunOSCommand(const QString &ACommand)
{
    TEventInfo info;
    TBracket b(this, info, evInternalQuery, ACommand, nullptr, {});
    return DoRunOSCommand(ACommand);
}

quint32 TbuDBConnection::BLOBToStream(const QString &TableName, const QString &KeyFieldName,
                                      const QVariant &KeyFieldValue, const QString &BlobFieldName, QIODevice &Stream)
{
    // All three names are checked before any of them enters the SQL text.
    CheckIdentifier(TableName);
    CheckIdentifier(KeyFieldName);
    CheckIdentifier(BlobFieldName);
    const QString query = QStringLiteral("select %1 from %2 where %3 = :1").arg(BlobFieldName, TableName, KeyFieldName);
    TbuBindVariables bv;
    // The key is bound as text whatever its type, under the name "1" that the query uses.
    bv.Add(ftuString, QStringLiteral("1"), btIn)->SetAsString(KeyFieldValue.toString());
    TEventInfo info;
    TBracket b(this, info, evQuery, query, &bv, {});
    const quint32 size = DoBLOBToStream(query, &bv, Stream);
    // Set only after the transfer returns; if it raises, the after-event still has -1.
    info.Rows = 1;
    return size;
}

quint32 TbuDBConnection::SelectBLOBToStream(const QString &Query, TbuBindVariables *BindVariables, QIODevice &Stream)
{
    TEventInfo info;
    TBracket b(this, info, evQuery, Query, BindVariables, {});
    const quint32 size = DoBLOBToStream(Query, BindVariables, Stream);
    info.Rows = 1;
    return size;
}

void TbuDBConnection::StreamToBLOB(QIODevice &Stream, qint64 Size, const QString &TableName,
                                   const QString &KeyFieldName, const QVariant &KeyFieldValue,
                                   const QString &BlobFieldName, bool AutoCommit)
{
    CheckIdentifier(TableName);
    CheckIdentifier(KeyFieldName);
    CheckIdentifier(BlobFieldName);
    const QString describe =
        QStringLiteral("select %1 from %2 where %3 = :1").arg(BlobFieldName, TableName, KeyFieldName);
    const QString update =
        QStringLiteral("update %1 set %2 = :2 where %3 = :1").arg(TableName, BlobFieldName, KeyFieldName);
    TbuBindVariables bv;
    // Only the key :1 is bound here. The content for :2 is handed to DoStreamToBLOB as the stream
    // and its size.
    bv.Add(ftuString, QStringLiteral("1"), btIn)->SetAsString(KeyFieldValue.toString());
    TEventInfo info;
    TBracket b(this, info, evQuery, update, &bv, AutoCommit ? TbuDBQueryOptions(qoAutoCommit) : TbuDBQueryOptions());
    const bool was = InTransaction();
    info.Rows = DoStreamToBLOB(Stream, Size, describe, update, &bv, AutoCommit);
    // With auto-commit the update can end a transaction that was open before it, and its handlers
    // must hear of that.
    if (was && !InTransaction())
        NotifyTransactionEnd(teCommitted);
}

void TbuDBConnection::StreamToBLOB(QIODevice &Stream, const QString &TableName, const QString &KeyFieldName,
                                   const QVariant &KeyFieldValue, const QString &BlobFieldName, bool AutoCommit)
{
    // Takes what is left from the current position: a stream of 100 bytes standing at 40 writes
    // 60.
    StreamToBLOB(Stream, Stream.size() - Stream.pos(), TableName, KeyFieldName, KeyFieldValue, BlobFieldName,
                 AutoCommit);
}

// The defaults from here on refuse the operation by raising, so a connection type without its own
// version fails with a clear message.
QByteArray TbuDBConnection::DoRunOSCommand(const QString &)
{
    throw Exception(kNotSupported);
}

TDBArrayResult TbuDBConnection::ExecuteArray(const QString &Sql, const QList<TDBArrayParam> &Params,
                                             QList<QVariantList> &Rows, bool CollectErrors, bool AutoCommit)
{
    // No bracket is opened at this level, so the call is neither counted nor announced here; the
    // same holds for CopyFromStdin.
    return DoExecuteArray(Sql, Params, Rows, CollectErrors, AutoCommit);
}

TDBArrayResult TbuDBConnection::DoExecuteArray(const QString &, const QList<TDBArrayParam> &, QList<QVariantList> &,
                                               bool, bool)
{
    throw Exception(kNotSupported);
}

qint64 TbuDBConnection::CopyFromStdin(const QString &ACopySql, const std::function<QByteArray()> &ANext)
{
    return DoCopyFromStdin(ACopySql, ANext);
}

qint64 TbuDBConnection::DoCopyFromStdin(const QString &, const std::function<QByteArray()> &)
{
    throw Exception(kNotSupported);
}

quint32 TbuDBConnection::DoBLOBToStream(const QString &, TbuBindVariables *, QIODevice &)
{
    throw Exception(kNotSupported);
}

int TbuDBConnection::DoStreamToBLOB(QIODevice &, qint64, const QString &, const QString &, TbuBindVariables *, bool)
{
    throw Exception(kNotSupported);
}

TDBObjectDescription TbuDBConnection::DescribeObject(const QString &)
{
    throw Exception(kNotSupported);
}

// Refuses every name, so with this default the sequence and BLOB methods that check names raise
// before they send anything.
void TbuDBConnection::CheckIdentifier(const QString &) const
{
    throw Exception(kNotSupported);
}

// An empty result instead of an exception, unlike the defaults above.
QByteArray TbuDBConnection::PasswordVerifier(const QString &)
{
    return QByteArray();
}

// ---- SQL literals ----

QString TbuDBConnection::FormatDateRange(const QString &FieldName, TDateTime Dt1, TDateTime Dt2, bool IncludeTime,
                                         bool UseNLSFormat)
{
    QString lower, upper;
    // A date of zero or below means that side is open. With both open the result is empty text,
    // without parentheses.
    if (Dt1 > 0)
        lower = FieldName + QStringLiteral(" >= ") + FormatDateTime(Dt1, IncludeTime, UseNLSFormat);
    if (Dt2 > 0) {
        if (IncludeTime)
            upper = FieldName + QStringLiteral(" <= ") + FormatDateTime(Dt2, true, UseNLSFormat);
        else
            upper = FieldName + QStringLiteral(" < ") + FormatDateTime(Dt2 + 1, false, UseNLSFormat);
    }
    QString r;
    if (!lower.isEmpty() && !upper.isEmpty())
        r = lower + QStringLiteral(" AND ") + upper;
    else
        r = lower.isEmpty() ? upper : lower;
    return r.isEmpty() ? r : QLatin1Char('(') + r + QLatin1Char(')');
}

QString TbuDBConnection::FormatFloat(double Value)
{
    // Not numbers as SQL text would be names; the server's own spellings instead.
    if (std::isnan(Value))
        return QStringLiteral("'NaN'::float8");
    if (std::isinf(Value))
        return Value > 0 ? QStringLiteral("'Infinity'::float8") : QStringLiteral("'-Infinity'::float8");
    QString s = QString::number(Value, 'g', 15);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e >= 0) {
        // General format writes the exponent as E, its sign only when negative, no leading zeros.
        QString mant = s.left(e);
        QString exp = s.mid(e + 1);
        bool neg = exp.startsWith(QLatin1Char('-'));
        if (exp.startsWith(QLatin1Char('+')) || neg)
            exp.remove(0, 1);
        while (exp.size() > 1 && exp.startsWith(QLatin1Char('0')))
            exp.remove(0, 1);
        s = mant + QLatin1Char('E') + (neg ? QStringLiteral("-") : QString()) + exp;
    }
    return s;
}

QString TbuDBConnection::FormatString(const QString &Value)
{
    return QuoteStrWith(Value, QLatin1Char('\''));
}

QString TbuDBConnection::FormatChar(QChar AChar)
{
    if (AChar.unicode() == 0)
        return QStringLiteral("null");
    return FormatString(QString(AChar));
}

QString TbuDBConnection::FormatBool(bool ABool)
{
    return ABool ? QStringLiteral("true") : QStringLiteral("false");
}

QString TbuDBConnection::FormatValue(const QVariant &Value, bool IncludeTime)
{
    if (VarIsNull(Value))
        return QStringLiteral("null");
    switch (Value.metaType().id()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QString::number(Value.toLongLong());
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
        return QString::number(Value.toULongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        return FormatFloat(Value.toDouble());
    case QMetaType::QDateTime:
        return FormatDateTime(QDateTimeToDateTime(Value.toDateTime()), IncludeTime, false);
    case QMetaType::QDate:
        return FormatDateTime(QDateTimeToDateTime(QDateTime(Value.toDate(), QTime(0, 0))), IncludeTime, false);
    case QMetaType::Bool:
        return Value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::QByteArray:
        return FormatString(Value.toString());
    default:
        break;
    }
    // Exact: 15 significant digits of a double would change large amounts.
    if (Value.metaType() == QMetaType::fromType<Currency>())
        return cells_detail::CurrToStr(Value.value<Currency>().Value);
    return QString();
}

QString TbuDBConnection::FormatDateIntersection(const QString &BeginDtFieldName, const QString &EndDtFieldName,
                                                TDateTime BeginDt, TDateTime EndDt, TCheckNulls CheckNulls)
{
    QString a, b;
    if (BeginDt != 0) {
        const QString fmt = CheckNulls.testFlag(cnEndDt) ? QStringLiteral("lnnvl(%1 < %2)") : QStringLiteral("%1 >= %2");
        a = fmt.arg(EndDtFieldName, FormatDateTime(BeginDt, true, false));
    }
    if (EndDt != 0) {
        const QString fmt = CheckNulls.testFlag(cnBeginDt) ? QStringLiteral("lnnvl(%1 > %2)") : QStringLiteral("%1 <= %2");
        b = fmt.arg(BeginDtFieldName, FormatDateTime(EndDt, true, false));
    }
    if (!a.isEmpty() && !b.isEmpty())
        return a + QStringLiteral(" and ") + b;
    return a.isEmpty() ? b : a;
}

QString TbuDBConnection::FormatDateIntersection(const QString &BegFName, const QString &EndFName, TDateTime FrDt,
                                                TDateTime ToDt, bool CheckNulls, bool, bool)
{
    return FormatDateIntersection(BegFName, EndFName, FrDt, ToDt,
                                  CheckNulls ? TCheckNulls(cnBeginDt | cnEndDt) : TCheckNulls());
}

void TbuDBConnection::ReplaceVarsWithValues(QString &Query, const TbuBindVariables *BindVariables, bool ForLog)
{
    if (!BindVariables || BindVariables->Count() == 0)
        return;
    int pos = 1, len = 0;
    while (FindBindVariable(Query, pos, len)) {
        const QString name = Query.mid(pos, len - 1); // after ':'
        const int idx = BindVariables->IndexOf(name);
        const TbuBindVariable *v = idx >= 0 ? BindVariables->At(idx) : nullptr;
        if (v && v->BindType() != btOut) {
            const QString value = ForLog ? v->AsLogValue() : v->AsSQLValue();
            Query.replace(pos - 1, len, value);
            pos += int(value.size()) + 1; // the first character after the value is not examined
        } else {
            pos += 1;
        }
        if (pos > Query.size())
            break;
    }
}

QString TbuDBConnection::FormatOutVarsValues(const TbuBindVariables *BindVariables)
{
    QString r;
    if (!BindVariables)
        return r;
    for (int i = 0; i < BindVariables->Count(); ++i) {
        const TbuBindVariable *v = BindVariables->At(i);
        if (v->BindType() == btOut || v->BindType() == btInOut)
            AddToStr(r, QStringLiteral(", "), QLatin1Char(':') + v->BindName() + QStringLiteral(" = ") + v->AsLogValue());
    }
    return r;
}
