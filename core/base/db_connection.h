#pragma once
// The database connection every program runs its database work on.
//
// TbuDBConnection fixes the operations the rest of the system calls and the SQL texts it builds
// for them; each ends in one protected virtual operation of the implementation. Every
// operation is reported before and after through OnEvent, and an idle timer ticks every second
// from the end of the outermost operation until the next one starts.

#include "base/bind_variables.h"
#include "base/db_records.h"
#include "base/phisical_fields.h"
#include "ground/db_error.h"
#include "ground/exceptions.h"

#include <QByteArray>
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QIODevice;
class QElapsedTimer;
class QTimer;
class TbuDBMetainfo;
class TbuDBConnection;

enum TbuDBQueryOption : quint8 { qoAutoCommit = 0x1, qoDoNotNotify = 0x2 };
Q_DECLARE_FLAGS(TbuDBQueryOptions, TbuDBQueryOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TbuDBQueryOptions)

enum TbuLoginPromptMode { lmOnDemand, lmForce, lmNone };

enum TEventType : quint8 { evConnect, evDisconnect, evAuthorize, evQuery, evFetch, evInternalQuery, evCommit, evRollBack };

enum TEventMode : quint8 { emBefore, emAfter, emMessage, emDbgMsg };

enum TDBObjectType { otNone, otSchema, otTable, otView, otField, otProcedure, otProcParam, otConstraint, otIndex };

// How the open transaction ended: its work is in the database, was undone on purpose, or is gone
// without the caller having asked (a failed commit, a lost connection).
enum TTransactionEnd : quint8 { teCommitted, teRolledBack, teLost };
using TTransactionEndEvent = std::function<void(TbuDBConnection *Sender, TTransactionEnd How)>;

enum TCheckNull { cnBeginDt = 0x1, cnEndDt = 0x2 };
Q_DECLARE_FLAGS(TCheckNulls, TCheckNull)
Q_DECLARE_OPERATORS_FOR_FLAGS(TCheckNulls)

struct TEventInfo
{
    TEventType EventType = evConnect;
    TEventMode Mode = emBefore;
    QString Query;
    qint32 Rows = 0;
    quint32 Time = 0;
    TbuDBQueryOptions Options;
    bool IsAllRows = false;
    TbuBindVariables *BindVariables = nullptr;
};

// A stored object of the connected schema, as DescribeObject tells it.
enum class TDBStoredObjectKind { None, Table, View, Procedure, Function, Package };

struct TDBRoutineDescription
{
    QString Name;          // lower case, without schema
    bool IsFunction = false;
    QStringList Arguments; // the argument names in order, OUT ones included; empty for unnamed ones
};

struct TDBObjectDescription
{
    TDBStoredObjectKind Kind = TDBStoredObjectKind::None;
    QString Schema;
    QString Name; // the object's own name; for a package, the schema
    // Procedure or function: its overloads; package: every routine of its schema.
    QList<TDBRoutineDescription> Routines;
};

// A column of a table or view, as the schema check reads it.
struct TDBColumnDescription
{
    QString Name;
    bool Nullable = true;
    // For a text field's MaxSize: the declared length of a character column, 0 for unbounded
    // text; -1 when the column holds no characters.
    int MaxSize = -1;
};

// Array execution: one statement run for many rows of binds. Each cell is a QVariant of its
// parameter's declared type (a null or invalid QVariant is a null): Int32/Int64 as integers (ids
// keep 64 bits), Float as double, Decimal as its exact decimal text (money never goes through a
// double), Text as QString, Bytes as QByteArray, DateTime as a wall-clock QDateTime, Bool as bool.
// Out values come back into the rows in the same types.
enum class TDBValueType : quint8 { Int32, Int64, Float, Decimal, Text, Bytes, DateTime, Bool };
enum class TDBParamDirection : quint8 { In, Out, InOut };

struct TDBArrayParam
{
    QString Name; // without ":"; a number names a position
    TDBParamDirection Direction = TDBParamDirection::In;
    TDBValueType Type = TDBValueType::Text;
};

struct TDBRowError
{
    int Row = -1; // index into the rows
    QString Message;
    TDBErrorKind Kind = TDBErrorKind::Other;
    int OraCode = 0;
};

struct TDBArrayResult
{
    qint64 Rows = 0;            // rows processed by the rows that succeeded
    QList<TDBRowError> Errors;  // collecting: one per failing row, in row order
    QList<qint64> RowCounts;    // per row, what its statement processed (0 for a failed row)
};

// "AutoCommit" when the set holds qoAutoCommit, else empty.
QString QueryOptionsToStr(TbuDBQueryOptions Options);

class TbuDBConnection
{
public:
    TbuDBConnection();
    virtual ~TbuDBConnection();
    TbuDBConnection(const TbuDBConnection &) = delete;
    TbuDBConnection &operator=(const TbuDBConnection &) = delete;

    // Events.
    std::function<void(TbuDBConnection *Sender, bool &Result)> OnGetDbgEnabled;
    std::function<void(TbuDBConnection *Sender, const TEventInfo &EventInfo)> OnEvent;
    std::function<void(TbuDBConnection *Sender, bool &Abort)> OnLogin;
    std::function<void(TbuDBConnection *Sender, int ErrorCode, const QString &ErrorMsg)> OnError;
    std::function<void(TbuDBConnection *Sender)> OnIdle;
    std::function<void(TbuDBConnection *Sender)> OnTimerIdle;
    std::function<void(TbuDBConnection *Sender, const QString &Msg)> OnPasswordExpired;
    std::function<void(TbuDBConnection *Sender, const QString &Msg)> OnPasswordWillExpire;

    // Properties.
    virtual bool Connected() const = 0;
    virtual void SetConnected(bool Value) = 0;
    const QString &Database() const { return m_database; }
    virtual void SetDatabase(const QString &Value) { m_database = Value; }
    const QString &User() const { return m_user; }
    virtual void SetUser(const QString &Value) { m_user = Value; }
    const QString &Password() const { return m_password; }
    virtual void SetPassword(const QString &Value) { m_password = Value; }
    TbuLoginPromptMode LoginPrompt() const { return m_loginPrompt; }
    void SetLoginPrompt(TbuLoginPromptMode Value) { m_loginPrompt = Value; }
    // name=value parameters; every change reaches ParamsChanged.
    const QStringList &Params() const { return m_params; }
    void SetParams(const QStringList &Value);
    void SetParamValue(const QString &Name, const QString &Value);
    QString ParamValue(const QString &Name) const;
    TbuDBMetainfo *DBMetainfo() const { return m_metainfo.get(); }
    int OperationCount() const { return m_operationCount; }
    QTimer *IdleTimer() const { return m_idleTimer.get(); }

    // The connection type ("OCI") and the script block limit.
    virtual QString Mode() const = 0;
    virtual int MaxScriptLenght() const = 0;

    // Connection and transactions.
    void Connect();
    void Disconnect();
    void ChangePassword(const QString &ANewPassword);
    void StartTransaction();
    void Commit();
    void Rollback();
    virtual bool InTransaction() const = 0;
    // A transaction holds writes or row locks on the server (begun explicitly or not).
    virtual bool InWriteTransaction() const { return false; }
    virtual void Ping();
    // Followers of transaction ends (the container databases): each owner has one handler.
    void AddTransactionEndHandler(const void *AOwner, TTransactionEndEvent AHandler);
    void RemoveTransactionEndHandler(const void *AOwner);
    // The last transaction was lost with work in it; cleared by the next connect.
    bool TransactionLost() const { return m_transactionLost; }

    // Cursors (the caller owns them).
    std::unique_ptr<TbuDBRecords> Select(const QString &Query, TbuDBQueryOptions Options,
                                         TbuBindVariables *BindVariables);
    std::unique_ptr<TbuDBRecords> Select(const QString &Query, TbuDBQueryOptions Options,
                                         const QString &BindVariableValues);
    std::unique_ptr<TbuDBRecords> Select(const QString &Query, TbuDBQueryOptions Options,
                                         const QVariantList &Params);
    std::unique_ptr<TbuDBRecords> SelectFmt(const QString &Query, const QVariantList &Args,
                                            TbuDBQueryOptions Options, TbuBindVariables *BindVariables);
    std::unique_ptr<TbuDBRecords> SelectFmt(const QString &Query, const QVariantList &Args,
                                            TbuDBQueryOptions Options, const QString &BindVariableValues);

    // Single-row selects: ENoDataFound, ETooManyRows; two or more columns give a list.
    QVariant Select(const QString &Query, TbuBindVariables *BindVariables);
    QVariant Select(const QString &Query, const QVariantList &Params);
    QVariant CallFunction(const QString &Query, const QVariantList &Params);
    QString CallFunctionS(const QString &Query, const QVariantList &Params);
    QString CallFunctionS(const QString &AFuncNameWithoutParams);
    qint64 CallFunctionI(const QString &AFuncNameWithoutParams, qint64 ADefault);
    qint64 CallFunctionI(const QString &AFuncName, const QString &AParamNames, const QVariantList &AParams,
                         qint64 ADefault);

    // Statements.
    int Execute(const QString &Query, TbuDBQueryOptions Options, TbuBindVariables *BindVariables);
    int Execute(const QString &Query, TbuDBQueryOptions Options, const QString &BindVariableValues);
    void Execute(const QString &Query, const QVariantList &Params, TbuDBQueryOptions Options);
    int ExecuteFmt(const QString &Query, const QVariantList &Args, TbuDBQueryOptions Options,
                   TbuBindVariables *BindVariables);
    int ExecuteFmt(const QString &Query, const QVariantList &Args, TbuDBQueryOptions Options,
                   const QString &BindVariableValues);
    // Runs Sql once per row of Rows. Collecting, a failing row is listed in the result and the
    // others still run; otherwise the first failure raises. Raises for a connection that has no
    // array execution.
    TDBArrayResult ExecuteArray(const QString &Sql, const QList<TDBArrayParam> &Params, QList<QVariantList> &Rows,
                                bool CollectErrors, bool AutoCommit);
    // COPY ... FROM STDIN (ACopySql) of the rows ANext gives a chunk at a time in COPY's text
    // form, until an empty chunk; in the transaction, a failure keeping none of them. The rows
    // the server took. Raises for a connection that has no copy.
    qint64 CopyFromStdin(const QString &ACopySql, const std::function<QByteArray()> &ANext);
    // Rows per array execution the connection prefers; 0: all in one.
    virtual int PostCount() const { return 0; }
    void CallProcedure(const QString &AProcNameWithoutParams, TbuDBQueryOptions Options);
    void CallProcedure(const QString &AProcNameWithParams, const QVariantList &Params, TbuDBQueryOptions Options);
    void CallProcedure(const QString &AProcName, const QString &AParamNames, const QVariantList &AParamValues,
                       TbuDBQueryOptions AOptions);
    int ExecuteScript(const QString &Script, TbuDBQueryOptions Options, TbuBindVariables *BindVariables,
                      bool AddSemicolon = true);
    int ExecuteScript(const QString &Script, TbuDBQueryOptions Options, const QString &BindVariableValues,
                      bool AddSemicolon = true);

    // Sequences; the name is checked as an identifier before it goes into SQL.
    virtual qint64 GetNextSequence(const QString &SequenceName);
    virtual void GetNextSequences(const QString &SequenceName, int Count, QList<qint64> &Buffer, bool skip_zero);

    // Other operations.
    QByteArray RunOSCommand(const QString &ACommand);
    quint32 BLOBToStream(const QString &TableName, const QString &KeyFieldName, const QVariant &KeyFieldValue,
                         const QString &BlobFieldName, QIODevice &Stream);
    // The first column of the first row of a query (a routine that hands out a BLOB) into the stream.
    quint32 SelectBLOBToStream(const QString &Query, TbuBindVariables *BindVariables, QIODevice &Stream);
    void StreamToBLOB(QIODevice &Stream, qint64 Size, const QString &TableName, const QString &KeyFieldName,
                      const QVariant &KeyFieldValue, const QString &BlobFieldName, bool AutoCommit);
    void StreamToBLOB(QIODevice &Stream, const QString &TableName, const QString &KeyFieldName,
                      const QVariant &KeyFieldValue, const QString &BlobFieldName, bool AutoCommit);
    virtual std::unique_ptr<TbuDBRecords> GetMetadataInfo(TDBObjectType ObjectType, const QString &ObjectName,
                                                          TDBObjectType QueryInfo) = 0;

    // SQL literals of the connected database.
    virtual QString FormatTime(TDateTime Dt, bool UseNLSFormat) = 0;
    virtual QString FormatDateTime(TDateTime Dt, bool IncludeTime, bool UseNLSFormat) = 0;
    virtual QString FormatDateRange(const QString &FieldName, TDateTime Dt1, TDateTime Dt2, bool IncludeTime,
                                    bool UseNLSFormat);
    virtual QString FormatFloat(double Value);
    virtual QString FormatString(const QString &Value);
    virtual QString FormatValue(const QVariant &Value, bool IncludeTime);
    virtual QString FormatChar(QChar AChar);
    QString FormatBool(bool ABool);
    QString FormatDateIntersection(const QString &BeginDtFieldName, const QString &EndDtFieldName, TDateTime BeginDt,
                                   TDateTime EndDt, TCheckNulls CheckNulls);
    QString FormatDateIntersection(const QString &BegFName, const QString &EndFName, TDateTime FrDt, TDateTime ToDt,
                                   bool CheckNulls, bool IncludeTime, bool UseNLSFormat);
    // ForLog: secret variables show the mask instead of their value.
    void ReplaceVarsWithValues(QString &Query, const TbuBindVariables *BindVariables, bool ForLog = false);
    // For logs only: secret variables show the mask.
    QString FormatOutVarsValues(const TbuBindVariables *BindVariables);

    // Debug texts.
    bool IsDbgUsing() const;
    void NotifyDbgMsg(const QString &Msg);

    // The operation bracket; implementations use it for operations of their own.
    void NotifyBefore(TEventType EventType, TEventInfo &EventInfo, const QString &Query,
                      TbuBindVariables *BindVariables, TbuDBQueryOptions Options);
    void NotifyAfter(TEventInfo &EventInfo);

    // Describes a name in the connected schema (the describe handle of the implementation).
    virtual TDBObjectDescription DescribeObject(const QString &Name);
    // Raises an EDBError unless Name (optionally qualified by a schema) is a plain identifier of
    // the database, fit to go into SQL text.
    virtual void CheckIdentifier(const QString &Name) const;

    // The server session: its login and current schema, its audit id and session id; empty or
    // 0 when the implementation does not know them.
    virtual QString SessionUser() const { return QString(); }
    virtual QString SessionSchema() const { return QString(); }
    virtual qint64 SessionAUDSID() const { return 0; }
    virtual qint32 SessionSID() const { return 0; }
    // The client library, for the program's information ("libpq 15.4"); empty when none.
    virtual QString ClientLibrary() const { return QString(); }
    // Whether the connection can describe the columns of tables and views
    // (TbuDBMetainfo::GetTableFields).
    virtual bool CanDescribeTables() const { return false; }
    // The form in which the server stores a new password, made on the client so that the clear
    // text never leaves the program; null when the connection cannot make it, empty (not null)
    // when making it failed.
    virtual QByteArray PasswordVerifier(const QString &Password);

protected:
    virtual void DoStartTransaction() = 0;
    virtual void DoCommit() = 0;
    virtual void DoRollback() = 0;
    virtual void DoChangePassword(const QString &ANewPassword) = 0;
    virtual std::unique_ptr<TbuDBRecords> DoSelect(const QString &Query, TbuDBQueryOptions Options,
                                                   TbuBindVariables *BindVariables) = 0;
    virtual int DoExecute(const QString &Query, TbuDBQueryOptions Options, TbuBindVariables *BindVariables) = 0;
    virtual QByteArray DoRunOSCommand(const QString &ACommand);
    virtual TDBArrayResult DoExecuteArray(const QString &Sql, const QList<TDBArrayParam> &Params,
                                          QList<QVariantList> &Rows, bool CollectErrors, bool AutoCommit);
    virtual qint64 DoCopyFromStdin(const QString &ACopySql, const std::function<QByteArray()> &ANext);
    virtual quint32 DoBLOBToStream(const QString &Query, TbuBindVariables *BindVariables, QIODevice &Stream);
    virtual int DoStreamToBLOB(QIODevice &Stream, qint64 Size, const QString &DescribeQuery,
                               const QString &UpdateQuery, TbuBindVariables *BindVariables, bool AutoCommit);
    virtual void ParamsChanged() {}

    // Tells the followers; teLost also sets TransactionLost.
    void NotifyTransactionEnd(TTransactionEnd How);

    // Stores the password without the virtual setter.
    void StorePassword(const QString &Value) { m_password = Value; }

private:
    QString m_database;
    QString m_user;
    QString m_password;
    TbuLoginPromptMode m_loginPrompt = lmOnDemand;
    QStringList m_params;
    std::unique_ptr<TbuDBMetainfo> m_metainfo;
    int m_operationCount = 0;
    // The idle timer is not re-armed per operation: it notes when the last one ended and, firing
    // early, waits out the rest.
    std::unique_ptr<QTimer> m_idleTimer;
    std::unique_ptr<QElapsedTimer> m_sinceLastOperation;
    void OperationsEnded();
    std::vector<std::pair<const void *, TTransactionEndEvent>> m_transactionEndHandlers;
    bool m_transactionLost = false;
};

// A new connection for a mode of the connection string. "BVX" and "OCI" name the Oracle
// connection; any other mode asks for the class of the current connection, and as the Oracle
// connection is the only class there is, every mode gets one.
std::unique_ptr<TbuDBConnection> CreateDBConnection(const QString &Mode);
// A connection of its own with Session's login (mode, database, user, password, parameters),
// connected, without a prompt; refused when the server names another user than Session's.
// The thread that uses it next owns it (its idle tick belongs to the thread that made it).
std::unique_ptr<TbuDBConnection> OpenConnectionLike(const TbuDBConnection &Session);
