#include "base/ora_connection.h"

#include "base/db_metainfo.h"
#include "base/ora_cursor.h"
#include "base/progress_manager.h"
#include "oci/oci_sql.h"

#include <QBuffer>
#include <QDate>
#include <QIODevice>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <zlib.h>

namespace {

// Days before VALID UNTIL from which a login warns that the password will expire.
constexpr int kPasswordWarnDays = 7;

const QString kLostPrefix = QStringLiteral("Произошло отключение от БД по причине:");
const QString kWorkLost = QStringLiteral("Незафиксированные изменения потеряны.");

// Why the session ended, in the user's words where the server's are known: a session stopped by
// an administrator (bxAdmin) or a server shut down is not the library's long English text.
QString LostReason(const EOciError &E)
{
    const QString m = E.Message();
    if (E.SqlState() == "57P01" || m.contains(QLatin1String("terminating connection due to administrator command")))
        return QStringLiteral("Сеанс завершён администратором.");
    if (E.SqlState() == "57P02" || E.SqlState() == "57P03" || m.contains(QLatin1String("the database system is shutting down")))
        return QStringLiteral("Сервер базы данных остановлен.");
    if (m.contains(QLatin1String("server closed the connection unexpectedly")) || m.contains(QLatin1String("no connection to the server")))
        return QStringLiteral("Соединение с сервером разорвано.");
    return m;
}
// Seconds a statement waits for another session's row lock unless "lock_timeout" says otherwise.
constexpr int kDefaultLockTimeout = 10;

void InstallCancelTest()
{
    static const bool installed = [] {
        PrgsMngr().SetCancelledErrorTest([](const std::exception_ptr &error) {
            try {
                std::rethrow_exception(error);
            } catch (const EOciError &e) {
                return e.IsCanceled();
            } catch (...) {
                return false;
            }
        });
        return true;
    }();
    (void)installed;
}

// Date parts of a date-time number, with the time rounded to the second.
struct TParts
{
    int y, m, d, hh, mi, ss;
};

TParts Split(TDateTime Dt)
{
    // NaN, the infinities and numbers far past any calendar name no date; converting them to
    // whole days is undefined.
    if (!std::isfinite(Dt) || std::fabs(Dt) >= 1e8)
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Dt));
    const double days = std::floor(Dt);
    qint64 secs = qint64(std::llround((Dt - days) * 86400.0));
    qint64 dayNo = qint64(days);
    if (secs >= 86400) {
        secs -= 86400;
        ++dayNo;
    }
    const QDate date = QDate(1899, 12, 30).addDays(dayNo);
    return TParts{date.year(), date.month(), date.day(), int(secs / 3600), int(secs / 60 % 60), int(secs % 60)};
}

QString Two(int v)
{
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

QString Four(int v)
{
    return QString::number(v).rightJustified(4, QLatin1Char('0'));
}

} // namespace

QByteArray GzipDecompress(const QByteArray &Data)
{
    QByteArray out;
    if (Data.isEmpty())
        return out;
    z_stream zs{};
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK)
        throw EbvxOraError(QStringLiteral("[BVX] gzip: cannot start decompression"));
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Data.constData()));
    zs.avail_in = uInt(Data.size());
    char buf[65536];
    int rc = Z_OK;
    do {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            throw EbvxOraError(QStringLiteral("[BVX] gzip: damaged data"));
        }
        out.append(buf, qsizetype(sizeof buf - zs.avail_out));
        // Several gzip members follow each other.
        if (rc == Z_STREAM_END && zs.avail_in > 0) {
            inflateReset(&zs);
            rc = Z_OK;
        }
    } while (rc != Z_STREAM_END);
    inflateEnd(&zs);
    return out;
}

// ---- the connection ----

TbvxOraConnection::TbvxOraConnection() : m_service(std::make_unique<TOciService>())
{
    InstallCancelTest();
    m_service->OnDebugMessage = [this](const QString &text) { NotifyDbgMsg(text); };
}

TbvxOraConnection::~TbvxOraConnection()
{
    m_service->OnDebugMessage = nullptr;
    try {
        DoDisconnect();
    } catch (...) {
    }
}

void TbvxOraConnection::ParamsChanged()
{
    bool ok = false;
    int f = ParamValue(QStringLiteral("fetchrows")).toInt(&ok);
    m_fetchCount = (!ok || f < 10) ? 1000 : f;
    int p = ParamValue(QStringLiteral("postrows")).toInt(&ok);
    m_postCount = !ok ? 16383 : (p < 10 ? 10 : p);
}

TOciConnectParams TbvxOraConnection::ConnectParams() const
{
    TOciConnectParams p;
    const QString db = Database().trimmed();
    const qsizetype slash = db.lastIndexOf(QLatin1Char('/'));
    static const QLatin1String servicePrefix("service=");
    if (db.startsWith(servicePrefix, Qt::CaseInsensitive)) {
        // A named service of libpq's service file stands where Oracle has a TNS alias.
        p.Service = db.mid(servicePrefix.size());
    } else if (slash >= 0) {
        p.Host = db.left(slash);
        p.Database = db.mid(slash + 1);
    } else {
        p.Database = db;
    }
    p.User = User();
    p.Password = Password();
    bool ok = false;
    const int port = ParamValue(QStringLiteral("port")).toInt(&ok);
    if (ok && port > 0)
        p.Port = port;
    const int timeout = ParamValue(QStringLiteral("login_timeout")).toInt(&ok);
    if (ok && timeout > 0)
        p.ConnectTimeout = timeout;
    // Seconds; 0 waits without limit.
    const int lockWait = ParamValue(QStringLiteral("lock_timeout")).toInt(&ok);
    const qint64 lockMs = qint64(ok && lockWait >= 0 ? lockWait : kDefaultLockTimeout) * 1000;
    // A wait longer than the milliseconds the server can count is the longest it can.
    p.LockTimeout = int(std::min<qint64>(lockMs, std::numeric_limits<int>::max()));
    p.SslMode = ParamValue(QStringLiteral("sslmode"));
    p.SslRootCert = ParamValue(QStringLiteral("sslrootcert"));
    return p;
}

void TbvxOraConnection::SetConnected(bool Value)
{
    if (Value)
        DoConnect();
    else
        DoDisconnect();
}

void TbvxOraConnection::DoConnect()
{
    if (m_connected)
        DoDisconnect();
    const bool anyEmpty = Database().isEmpty() || User().isEmpty() || Password().isEmpty();
    if ((LoginPrompt() == lmForce || (LoginPrompt() == lmOnDemand && anyEmpty)) && OnLogin) {
        bool abort = false;
        OnLogin(this, abort);
        if (abort)
            return;
    }
    // Empty user and password: the operating-system user (peer login).
    Guarded([&] { m_service->Connect(ConnectParams()); });
    m_connected = true;
    m_inTransaction = false;
    ReadSessionInfo();
    CheckPasswordExpiry();
}

void TbvxOraConnection::ReadSessionInfo()
{
    m_sid = m_service->SID();
    m_serial = m_service->Serial();
    m_audsid = m_service->Serial();
    m_sessionUser = m_service->SessionUser();
    m_sessionSchema = m_service->SessionSchema();
}

void TbvxOraConnection::CheckPasswordExpiry()
{
    // PostgreSQL gives no warning at login: the role's VALID UNTIL says it.
    double seconds = 0;
    bool has = false;
    try {
        auto c = m_service->Select(QStringLiteral(
            "select extract(epoch from (rolvaliduntil - clock_timestamp()))::float8 from pg_roles "
            "where rolname = session_user and rolvaliduntil is not null and rolvaliduntil <> 'infinity'"));
        if (c->RowCount() > 0 && !c->IsNull(0, 0)) {
            seconds = c->AsFloat(0, 0);
            has = true;
        }
    } catch (const EOciError &e) {
        NotifyDbgMsg(e.Message());
        return;
    }
    if (!has)
        return;
    if (seconds <= 0) {
        const EOciError expired(TOciErrorKind::General, 28001, "28P01", QStringLiteral("the password has expired"));
        DoDisconnect();
        if (OnPasswordExpired) {
            NotifyDbgMsg(expired.Message());
            OnPasswordExpired(this, expired.Message());
            Abort();
        }
        throw expired;
    }
    const int days = int(std::ceil(seconds / 86400.0));
    if (days <= kPasswordWarnDays) {
        const QString msg = QStringLiteral("ORA-28002: the password will expire within %1 days").arg(days);
        NotifyDbgMsg(msg);
        if (OnPasswordWillExpire)
            OnPasswordWillExpire(this, msg);
    }
}

void TbvxOraConnection::DoDisconnect()
{
    m_inTransaction = false;
    try {
        m_service->Disconnect();
    } catch (...) {
    }
    m_connected = false;
}

void TbvxOraConnection::HandleError(EOciError &E)
{
    static const QSet<int> lostCodes{28, 1012, 1033, 1041, 2396, 3113, 3114, 3126, 3135, 12152, 12525, 12560, 12571};
    if (m_connected && (E.IsConnectionLost() || lostCodes.contains(E.OraCode()))) {
        // Work of the open transaction died with the session: say so before anything else runs.
        const bool workLost = m_inTransaction || m_service->LostWork();
        E.SetMessage(kLostPrefix + QStringLiteral("\n\n") + LostReason(E)
                     + (workLost ? QStringLiteral("\n\n") + kWorkLost : QString()));
        try {
            TbuDBConnection::Disconnect();
        } catch (...) {
        }
        if (workLost)
            NotifyTransactionEnd(teLost);
    } else if (!m_connected && E.OraCode() == 3114) {
        // A statement after the session ended: the user's words, not the client library's.
        E.SetMessage(QStringLiteral("Нет подключения к базе данных."));
    }
    // A refused right is the user's business in one line; the stack stays in the error's context.
    if (E.OraCode() == 20010 || E.SqlState() == "42501") {
        const QString text = E.Text().trimmed();
        E.SetMessage(text.startsWith(QStringLiteral("Недостаточно прав")) ? text
                                                                         : QStringLiteral("Недостаточно прав: ") + text);
        return;
    }
    if (E.OraCode() >= 20000 && E.OraCode() <= 20999 && E.Message().startsWith(QLatin1String("ORA-"))) {
        QString m = E.Message().mid(11);
        const qsizetype p = m.indexOf(QLatin1String("ORA-"));
        if (p >= 0)
            m.insert(p, QLatin1Char('\n'));
        E.SetMessage(m);
    }
}

void TbvxOraConnection::DoStartTransaction()
{
    // Nothing goes to the server yet: the layer begins the transaction with the first statement
    // that needs one, and keeps in it whatever a statement of any kind writes.
    m_inTransaction = true;
    m_service->StartTransaction();
}

void TbvxOraConnection::DoCommit()
{
    try {
        Guarded([&] { m_service->Commit(); });
    } catch (...) {
        // A failed commit ends the transaction on the server.
        m_inTransaction = m_service->InTransaction();
        throw;
    }
    m_inTransaction = false;
}

void TbvxOraConnection::DoRollback()
{
    try {
        Guarded([&] { m_service->Rollback(); });
    } catch (...) {
        m_inTransaction = false;
        if (Connected())
            throw;
        return;
    }
    m_inTransaction = false;
}

void TbvxOraConnection::DoChangePassword(const QString &ANewPassword)
{
    Guarded([&] { m_service->ChangePassword(Password(), ANewPassword); });
}

void TbvxOraConnection::Ping()
{
    Guarded([&] { m_service->Ping(); });
}

QString TbvxOraConnection::FormatTime(TDateTime Dt, bool UseNLSFormat)
{
    const TParts p = Split(Dt);
    if (UseNLSFormat)
        return QStringLiteral("'%1:%2:%3'").arg(Two(p.hh), Two(p.mi), Two(p.ss));
    return QStringLiteral("TO_DATE('%1%2%3','HH24MISS')").arg(Two(p.hh), Two(p.mi), Two(p.ss));
}

QString TbvxOraConnection::FormatDateTime(TDateTime Dt, bool IncludeTime, bool UseNLSFormat)
{
    if (Dt == 0)
        return UseNLSFormat ? QStringLiteral("null") : QStringLiteral("TO_DATE(null)");
    TParts p = Split(Dt);
    if (IncludeTime && (p.hh || p.mi || p.ss)) {
        // An end-of-day bound taken to the minute covers the whole last minute.
        if (p.hh == 23 && p.mi == 59 && p.ss == 0)
            p.ss = 59;
        const QString text = QStringLiteral("%1.%2.%3 %4:%5:%6")
                                 .arg(Two(p.d), Two(p.m), Four(p.y), Two(p.hh), Two(p.mi), Two(p.ss));
        return UseNLSFormat ? QLatin1Char('\'') + text + QLatin1Char('\'')
                            : QStringLiteral("TO_DATE('%1','DD.MM.YYYY HH24:MI:SS')").arg(text);
    }
    const QString text = QStringLiteral("%1.%2.%3").arg(Two(p.d), Two(p.m), Four(p.y));
    return UseNLSFormat ? QLatin1Char('\'') + text + QLatin1Char('\'')
                        : QStringLiteral("TO_DATE('%1','DD.MM.YYYY')").arg(text);
}

TOciDescription TbvxOraConnection::DescribeOciObject(const QString &Name)
{
    return Guarded([&] { return m_service->Describe(Name); });
}

TDBObjectDescription TbvxOraConnection::DescribeObject(const QString &Name)
{
    const TOciDescription d = DescribeOciObject(Name);
    TDBObjectDescription result;
    switch (d.Kind) {
    case TOciObjectKind::None: result.Kind = TDBStoredObjectKind::None; break;
    case TOciObjectKind::Table: result.Kind = TDBStoredObjectKind::Table; break;
    case TOciObjectKind::View: result.Kind = TDBStoredObjectKind::View; break;
    case TOciObjectKind::Procedure: result.Kind = TDBStoredObjectKind::Procedure; break;
    case TOciObjectKind::Function: result.Kind = TDBStoredObjectKind::Function; break;
    case TOciObjectKind::Package: result.Kind = TDBStoredObjectKind::Package; break;
    }
    result.Schema = d.Schema;
    result.Name = d.Name;
    for (const TOciRoutine &r : d.Routines) {
        TDBRoutineDescription routine;
        routine.Name = r.Name;
        routine.IsFunction = r.ReturnType != 0;
        for (const TOciArgument &a : r.Arguments)
            routine.Arguments.append(a.Name);
        result.Routines.append(routine);
    }
    return result;
}

void TbvxOraConnection::CheckIdentifier(const QString &Name) const
{
    OciCheckIdentifier(Name, true);
}

bool TbvxOraConnection::InWriteTransaction() const
{
    return m_service && m_service->InWriteTransaction();
}

QString TbvxOraConnection::ClientLibrary() const
{
    const int v = PQlibVersion();
    return QStringLiteral("libpq %1.%2").arg(v / 10000).arg(v % 10000);
}

QByteArray TbvxOraConnection::PasswordVerifier(const QString &Password)
{
    // Empty, never null, when the layer fails: null says the connection cannot make one.
    const QByteArray v = Guarded([&] { return m_service->PasswordVerifier(Password); });
    return v.isNull() ? QByteArray("") : v;
}

std::unique_ptr<TbuDBRecords> TbvxOraConnection::DoSelect(const QString &Query, TbuDBQueryOptions Options,
                                                          TbuBindVariables *BindVariables)
{
    if (Options.testFlag(qoAutoCommit))
        throw EbvxOraError(QStringLiteral("[BVX] Can't exec select-query with AutoCommit option"));
    TbvxOraFunction action(this, Query, BindVariables);
    action.Execute();
    return action.TakeResult();
}

int TbvxOraConnection::DoExecute(const QString &Query, TbuDBQueryOptions Options, TbuBindVariables *BindVariables)
{
    const bool serviceWas = m_service->InTransaction() || m_service->TransactionStarted();
    TbvxOraProcedure action(this, Query, BindVariables, Options.testFlag(qoAutoCommit));
    action.Execute();
    // Auto-commit, or a block that ended the transaction with its own commit or rollback.
    if (Options.testFlag(qoAutoCommit)
        || (serviceWas && !m_service->InTransaction() && !m_service->TransactionStarted()))
        m_inTransaction = false;
    else if (m_service->InWriteTransaction())
        m_inTransaction = true;
    return int(action.Result());
}

namespace {

TOciValueType OciTypeOf(TDBValueType T)
{
    switch (T) {
    case TDBValueType::Int32: return TOciValueType::Int32;
    case TDBValueType::Int64: return TOciValueType::Int64;
    case TDBValueType::Float: return TOciValueType::Float;
    case TDBValueType::Decimal: return TOciValueType::Numeric;
    case TDBValueType::Bytes: return TOciValueType::Bytes;
    case TDBValueType::DateTime: return TOciValueType::Timestamp;
    case TDBValueType::Bool: return TOciValueType::Bool;
    case TDBValueType::Text: break;
    }
    return TOciValueType::Text;
}

TOciValue OciValueOf(const QVariant &V, TDBValueType T)
{
    if (!V.isValid() || V.isNull())
        return TOciValue::Null(OciTypeOf(T));
    switch (T) {
    case TDBValueType::Int32: return TOciValue::FromInt32(V.toInt());
    case TDBValueType::Int64: return TOciValue::FromInt64(V.toLongLong());
    case TDBValueType::Float: return TOciValue::FromFloat(V.toDouble());
    case TDBValueType::Decimal:
        return TOciValue::FromNumeric(V.metaType() == QMetaType::fromType<QByteArray>() ? V.toByteArray()
                                                                                      : V.toString().toLatin1());
    case TDBValueType::Bytes: return TOciValue::FromBytes(V.toByteArray());
    case TDBValueType::DateTime: return TOciValue::FromDateTime(V.toDateTime());
    case TDBValueType::Bool: return TOciValue::FromBool(V.toBool());
    case TDBValueType::Text: break;
    }
    return TOciValue::FromText(V.toString());
}

QVariant VariantOf(const TOciValue &V, TDBValueType T)
{
    if (V.IsNull())
        return QVariant();
    switch (T) {
    case TDBValueType::Int32:
    case TDBValueType::Int64: return QVariant::fromValue<qlonglong>(V.AsInt64());
    case TDBValueType::Float: return V.AsFloat();
    case TDBValueType::Decimal: return V.AsString();
    case TDBValueType::Bytes: return V.Bytes();
    case TDBValueType::DateTime: return V.AsTimestamp().ToDateTime();
    case TDBValueType::Bool: return V.AsBool();
    case TDBValueType::Text: break;
    }
    return V.AsString();
}

// One array execution on the progress manager's worker thread, so that a long batch shows the
// wait window and can be broken.
class TbvxOraArrayAction : public TbvxOraAction
{
public:
    TbvxOraArrayAction(TbvxOraConnection *AConnection, const QString &ASql, TOciParamArray &ARows, bool ACollect,
                       bool ACommit)
        : TbvxOraAction(AConnection), FSql(ASql), FRows(ARows), FCollect(ACollect), FCommit(ACommit)
    {
    }
    void DoAction() override
    {
        PrgsMngr().SetStatusText(QStringLiteral("Выполняется запрос"));
        PrgsMngr().Check(true);
        Result = FConnection->Service()->ExecuteArray(FSql, FRows, FCollect, FCommit);
    }
    TOciArrayResult Result;

private:
    QString FSql;
    TOciParamArray &FRows;
    bool FCollect;
    bool FCommit;
};

} // namespace

TDBArrayResult TbvxOraConnection::DoExecuteArray(const QString &Sql, const QList<TDBArrayParam> &Params,
                                                 QList<QVariantList> &Rows, bool CollectErrors, bool AutoCommit)
{
    TOciParamArray arr;
    for (const TDBArrayParam &p : Params) {
        arr.Names.append(p.Name);
        arr.Directions.push_back(p.Direction == TDBParamDirection::Out     ? TOciDirection::Out
                                 : p.Direction == TDBParamDirection::InOut ? TOciDirection::InOut
                                                                           : TOciDirection::In);
    }
    arr.Rows.reserve(Rows.size());
    const QVariant none;
    for (const QVariantList &row : Rows) {
        std::vector<TOciValue> cells;
        cells.reserve(Params.size());
        for (int p = 0; p < Params.size(); ++p)
            cells.push_back(Params[p].Direction == TDBParamDirection::Out
                                ? TOciValue::Null(OciTypeOf(Params[p].Type))
                                : OciValueOf(p < row.size() ? row.at(p) : none, Params[p].Type));
        arr.Rows.push_back(std::move(cells));
    }
    TbvxOraArrayAction action(this, Sql, arr, CollectErrors, AutoCommit);
    action.Execute();
    if (AutoCommit)
        m_inTransaction = false;
    else if (m_service->InTransaction())
        m_inTransaction = true;
    TDBArrayResult result;
    result.Rows = action.Result.Rows;
    result.RowCounts = QList<qint64>(action.Result.RowCounts.begin(), action.Result.RowCounts.end());
    for (const EOciError &e : action.Result.Errors)
        result.Errors.append({e.RowIndex(), e.Message(), e.DBKind(), e.OraCode()});
    for (int r = 0; r < Rows.size(); ++r)
        for (int p = 0; p < Params.size(); ++p)
            if (Params[p].Direction != TDBParamDirection::In) {
                if (Rows[r].size() <= p)
                    Rows[r].resize(p + 1);
                Rows[r][p] = VariantOf(arr.Rows[r][p], Params[p].Type);
            }
    return result;
}

namespace {

// A copy on the progress manager's worker thread, as an array execution: a long one shows the
// wait window and can be broken.
class TbvxOraCopyAction : public TbvxOraAction
{
public:
    TbvxOraCopyAction(TbvxOraConnection *AConnection, const QString &ASql, const std::function<QByteArray()> &ANext)
        : TbvxOraAction(AConnection), FSql(ASql), FNext(ANext)
    {
    }
    void DoAction() override
    {
        PrgsMngr().SetStatusText(QStringLiteral("Выполняется запрос"));
        PrgsMngr().Check(true);
        Result = FConnection->Service()->CopyIn(FSql, FNext);
    }
    qint64 Result = 0;

private:
    QString FSql;
    const std::function<QByteArray()> &FNext;
};

} // namespace

qint64 TbvxOraConnection::DoCopyFromStdin(const QString &ACopySql, const std::function<QByteArray()> &ANext)
{
    TbvxOraCopyAction action(this, ACopySql, ANext);
    action.Execute();
    if (m_service->InTransaction())
        m_inTransaction = true;
    return action.Result;
}

QByteArray TbvxOraConnection::DoRunOSCommand(const QString &ACommand)
{
    TbvxOraOSCommand action(this, ACommand, nullptr, true);
    action.Execute();
    return action.String();
}

qint64 TbvxOraConnection::ExecuteOSCommand(const QString &ACommand, QIODevice &AsStream, bool AUseGZ)
{
    TEventInfo info;
    NotifyBefore(evInternalQuery, info, ACommand, nullptr, {});
    try {
        TbvxOraOSCommand action(this, ACommand, &AsStream, AUseGZ);
        action.Execute();
        NotifyAfter(info);
        return action.Result();
    } catch (...) {
        NotifyAfter(info);
        throw;
    }
}

qint64 TbvxOraConnection::ExecuteOSCommand(const QString &ACommand, QByteArray &AsString, bool AUseGZ)
{
    TEventInfo info;
    NotifyBefore(evInternalQuery, info, ACommand, nullptr, {});
    try {
        TbvxOraOSCommand action(this, ACommand, nullptr, AUseGZ);
        action.Execute();
        AsString = action.String();
        NotifyAfter(info);
        return action.Result();
    } catch (...) {
        NotifyAfter(info);
        throw;
    }
}

quint32 TbvxOraConnection::DoBLOBToStream(const QString &Query, TbuBindVariables *BindVariables, QIODevice &Stream)
{
    TbvxOraBLOBRead action(this, Query, BindVariables, &Stream);
    action.Execute();
    return quint32(action.Result());
}

int TbvxOraConnection::DoStreamToBLOB(QIODevice &Stream, qint64 Size, const QString &DescribeQuery,
                                      const QString &UpdateQuery, TbuBindVariables *BindVariables, bool AutoCommit)
{
    TbvxOraBLOBWrite action(this, &Stream, Size, DescribeQuery, UpdateQuery, BindVariables, AutoCommit);
    action.Execute();
    if (AutoCommit)
        m_inTransaction = false;
    else if (m_service->InWriteTransaction())
        m_inTransaction = true;
    return int(action.RowsUpdated());
}
