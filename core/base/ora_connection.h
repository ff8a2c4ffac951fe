#pragma once
// The Oracle connection: the one implementation of TbuDBConnection, over the OCI-like layer
// (platform/oci), which speaks to PostgreSQL. Every server call runs as an action through the
// progress manager, so that the user can break it: statements and selects on the calling thread,
// their waits for the server past a short window on a worker (the wait window shows meanwhile),
// fetches of slow cursors, array executions, copies, large objects and server commands wholly on
// a worker; connect, disconnect, commit, rollback, ping and the password change run on the
// calling thread.

#include "base/db_connection.h"
#include "base/ora_fields.h"
#include "oci/oci_service.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

class QIODevice;
class TbvxOraRecords;

// Errors of the Oracle layer itself; messages begin with "[BVX] ".
class EbvxOraError : public EDBError
{
public:
    explicit EbvxOraError(QString Message) : EDBError(std::move(Message), TDBErrorKind::Client, 0) {}
};

class TbvxOraConnection : public TbuDBConnection
{
public:
    TbvxOraConnection();
    ~TbvxOraConnection() override;

    bool Connected() const override { return m_connected; }
    void SetConnected(bool Value) override;
    QString Mode() const override { return QStringLiteral("OCI"); }
    int MaxScriptLenght() const override { return 65536; }
    bool InTransaction() const override { return m_inTransaction; }
    void Ping() override;
    std::unique_ptr<TbuDBRecords> GetMetadataInfo(TDBObjectType, const QString &, TDBObjectType) override
    {
        return nullptr;
    }
    QString FormatTime(TDateTime Dt, bool UseNLSFormat) override;
    QString FormatDateTime(TDateTime Dt, bool IncludeTime, bool UseNLSFormat) override;
    TDBObjectDescription DescribeObject(const QString &Name) override;
    void CheckIdentifier(const QString &Name) const override;
    bool InWriteTransaction() const override;
    QString SessionUser() const override { return m_sessionUser; }
    QString SessionSchema() const override { return m_sessionSchema; }
    qint64 SessionAUDSID() const override { return m_audsid; }
    qint32 SessionSID() const override { return m_sid; }
    QString ClientLibrary() const override;
    bool CanDescribeTables() const override { return true; }
    QByteArray PasswordVerifier(const QString &Password) override;

    // The layer's own description of a name (DescribeObject tells the neutral one).
    TOciDescription DescribeOciObject(const QString &Name);
    TOciService *Service() const { return m_service.get(); }
    qint64 AUDSID() const { return m_audsid; }
    int SID() const { return m_sid; }
    qint64 Serial() const { return m_serial; }
    int FetchCount() const { return m_fetchCount; }
    int PostCount() const override { return m_postCount; }
    // The layer's connect parameters made from Database ("host[:port]/dbname", a socket folder
    // and "/dbname", or a database name alone on the default host), User, Password, "port".
    TOciConnectParams ConnectParams() const;

    qint64 ExecuteOSCommand(const QString &ACommand, QIODevice &AsStream, bool AUseGZ);
    // While set, the session's calls start programs on the host (a routine over bvx_shell): a
    // break then also ends those programs, which cancelling the statement alone leaves running.
    void SetServerCommandRunning(bool V) { m_serverCommand = V; }
    bool ServerCommandRunning() const { return m_serverCommand.load(); }
    // Ends the programs the session runs, from a side connection (bvx_shell.stop_command).
    void StopServerCommand();
    qint64 ExecuteOSCommand(const QString &ACommand, QByteArray &AsString, bool AUseGZ);

    // The columns of a table or view, or null; empty with ASkipFillList.
    std::unique_ptr<TbvxOraFieldList> GetTableFields(const QString &ATableOrViewName, bool ACheckPublic,
                                                     bool ASkipFillList, const QString &ASynonymsChain);
    // Parameters of bind variables (null when there are none), and out values back.
    std::unique_ptr<TbvxOraFieldList> CreateParamsByBindValues(TbuBindVariables *ABindVariables);
    std::unique_ptr<TbvxOraField> CreateParamByBindValue(TbuBindVariable *ABindVariable);
    // The values into AParams in their order: plain in-values and integer out-values directly,
    // the others through a field each, returned so that their answers can be read back (null
    // when there are none).
    std::unique_ptr<TbvxOraFieldList> BindValuesToParams(TbuBindVariables *ABindVariables, TOciParams &AParams);
    void ProcessOutParams(TbuBindVariables *ABindVariables, TbvxOraFieldList *AParams);

    // The error hook: rewrites the message of a server error (lost connection, application
    // error) and disconnects on a lost connection. Runs on the calling thread.
    void HandleError(EOciError &E);
    // Runs F on the calling thread with the error hook.
    template <class F>
    auto Guarded(F &&f) -> decltype(f())
    {
        try {
            return f();
        } catch (EOciError &e) {
            HandleError(e);
            throw;
        }
    }

protected:
    void DoStartTransaction() override;
    void DoCommit() override;
    void DoRollback() override;
    void DoChangePassword(const QString &ANewPassword) override;
    std::unique_ptr<TbuDBRecords> DoSelect(const QString &Query, TbuDBQueryOptions Options,
                                           TbuBindVariables *BindVariables) override;
    int DoExecute(const QString &Query, TbuDBQueryOptions Options, TbuBindVariables *BindVariables) override;
    QByteArray DoRunOSCommand(const QString &ACommand) override;
    TDBArrayResult DoExecuteArray(const QString &Sql, const QList<TDBArrayParam> &Params, QList<QVariantList> &Rows,
                                  bool CollectErrors, bool AutoCommit) override;
    qint64 DoCopyFromStdin(const QString &ACopySql, const std::function<QByteArray()> &ANext) override;
    quint32 DoBLOBToStream(const QString &Query, TbuBindVariables *BindVariables, QIODevice &Stream) override;
    int DoStreamToBLOB(QIODevice &Stream, qint64 Size, const QString &DescribeQuery, const QString &UpdateQuery,
                       TbuBindVariables *BindVariables, bool AutoCommit) override;
    void ParamsChanged() override;

private:
    void DoConnect();
    void DoDisconnect();
    void ReadSessionInfo();
    void CheckPasswordExpiry();

    std::unique_ptr<TOciService> m_service;
    bool m_connected = false;
    bool m_inTransaction = false;
    qint64 m_audsid = 0;
    int m_sid = 0;
    std::atomic<bool> m_serverCommand{false};
    qint64 m_serial = 0;
    QString m_sessionUser;
    QString m_sessionSchema;
    // A batch per round trip even before the session's settings arrive.
    int m_fetchCount = 1000;
    int m_postCount = 0;
};

// ---- actions: one server call each, run through the progress manager ----

class TbvxOraAction
{
public:
    explicit TbvxOraAction(TbvxOraConnection *AConnection) : FConnection(AConnection) {}
    virtual ~TbvxOraAction() = default;
    TbvxOraAction(const TbvxOraAction &) = delete;
    TbvxOraAction &operator=(const TbvxOraAction &) = delete;

    // Runs DoAction on a worker thread, or on the calling thread with only its long waits for
    // the server on a worker; a break that took effect ends it with EProgressCanceled.
    void Execute();
    virtual void DoAction() = 0;
    // A statement and its first rows: short as a rule, so no thread switch unless the server is slow.
    virtual bool OnCallingThread() const { return false; }
    // Soft break: cancels the running call.
    virtual void DoBreak();
    // Force break: ends the session from a side connection and shuts its socket down.
    void DoForceBreak();
    int BreakCount() const { return FBreakCount.load(); }
    // The variables of the call, whose secrets its error messages must not repeat.
    virtual const TbuBindVariables *BindVariables() const { return nullptr; }

protected:
    TbvxOraConnection *FConnection;
    std::atomic<int> FBreakCount{0};
    // The break stopped the work itself (a server command): its result is cut even when the
    // call came back without an error.
    std::atomic<bool> FBreakStoppedWork{false};
};

class TbvxOraFetch : public TbvxOraAction
{
public:
    TbvxOraFetch(TbvxOraConnection *AConnection, TOciCursor *AStatement, int AFetchCount)
        : TbvxOraAction(AConnection), FStatement(AStatement), FFetchCount(AFetchCount)
    {
    }
    void DoAction() override;
    int Rows() const { return FRows; }

private:
    TOciCursor *FStatement;
    int FFetchCount;
    int FRows = 0;
};

class TbvxOraFunction : public TbvxOraAction
{
public:
    TbvxOraFunction(TbvxOraConnection *AConnection, const QString &AQuery, TbuBindVariables *ABindVariables);
    ~TbvxOraFunction() override;
    void DoAction() override;
    bool OnCallingThread() const override { return true; }
    std::unique_ptr<TbvxOraRecords> TakeResult();
    const TbuBindVariables *BindVariables() const override { return FBindVariables; }

private:
    QString FQuery;
    TbuBindVariables *FBindVariables;
    std::unique_ptr<TbvxOraRecords> FResult;
};

class TbvxOraProcedure : public TbvxOraAction
{
public:
    TbvxOraProcedure(TbvxOraConnection *AConnection, const QString &AQuery, TbuBindVariables *ABindVariables,
                     bool AAutoCommit)
        : TbvxOraAction(AConnection), FAutoCommit(AAutoCommit), FQuery(AQuery), FBindVariables(ABindVariables)
    {
    }
    void DoAction() override;
    bool OnCallingThread() const override { return true; }
    qint64 Result() const { return FResult; }
    const TbuBindVariables *BindVariables() const override { return FBindVariables; }

private:
    bool FAutoCommit;
    QString FQuery;
    TbuBindVariables *FBindVariables;
    qint64 FResult = 0;
};

class TbvxOraBLOBRead : public TbvxOraAction
{
public:
    TbvxOraBLOBRead(TbvxOraConnection *AConnection, const QString &AQuery, TbuBindVariables *ABindVariables,
                    QIODevice *AStream)
        : TbvxOraAction(AConnection), FQuery(AQuery), FBindVariables(ABindVariables), FStream(AStream)
    {
    }
    void DoAction() override;
    qint64 Result() const { return FResult; }
    const TbuBindVariables *BindVariables() const override { return FBindVariables; }

private:
    QString FQuery;
    TbuBindVariables *FBindVariables;
    QIODevice *FStream;
    qint64 FResult = 0;
};

class TbvxOraBLOBWrite : public TbvxOraAction
{
public:
    TbvxOraBLOBWrite(TbvxOraConnection *AConnection, QIODevice *AStream, qint64 ASize, const QString &ADescribeQuery,
                     const QString &AUpdateQuery, TbuBindVariables *ABindVariables, bool AAutoCommit)
        : TbvxOraAction(AConnection), FStream(AStream), FSize(ASize), FDescribeQuery(ADescribeQuery),
          FUpdateQuery(AUpdateQuery), FBindVariables(ABindVariables), FAutoCommit(AAutoCommit)
    {
    }
    void DoAction() override;
    qint64 RowsUpdated() const { return FRowsUpdated; }

private:
    QIODevice *FStream;
    qint64 FSize;
    QString FDescribeQuery;
    QString FUpdateQuery;
    TbuBindVariables *FBindVariables;
    bool FAutoCommit;
    qint64 FRowsUpdated = 0;
};

class TbvxOraOSCommand : public TbvxOraAction
{
public:
    TbvxOraOSCommand(TbvxOraConnection *AConnection, const QString &ACommand, QIODevice *AStream, bool AUseGZ)
        : TbvxOraAction(AConnection), FCommand(ACommand), FUseGZ(AUseGZ), FStream(AStream)
    {
    }
    void DoAction() override;
    void DoBreak() override;
    qint64 Result() const { return FResult; }
    const QByteArray &String() const { return FString; }

private:
    QString FCommand;
    bool FUseGZ;
    QIODevice *FStream;
    QByteArray FString;
    qint64 FResult = 0;
    std::atomic<bool> FExecuting{false};
    std::atomic<bool> FDecompressing{false};
};

// Inflates gzip data (RFC 1952); raises EbvxOraError on a damaged stream.
QByteArray GzipDecompress(const QByteArray &Data);
