#include "oci/oci_error.h"

#include <QStringList>

namespace {

QString oraPrefix(int code)
{
    return QStringLiteral("ORA-%1: ").arg(code, 5, 10, QLatin1Char('0'));
}

QString composeMessage(int oraCode, const QString &text, const QString &detail,
                       const QString &context, const QByteArray &sqlState)
{
    QString m;
    if (oraCode > 0)
        m = oraPrefix(oraCode) + text;
    else if (!sqlState.isEmpty())
        m = text + QStringLiteral(" (SQLSTATE %1)").arg(QString::fromLatin1(sqlState));
    else
        m = text;
    if (!detail.isEmpty())
        m += QLatin1Char('\n') + detail;
    // The stack of the routines that raised it, Oracle-style, without our own raising helper.
    if (!context.isEmpty()) {
        for (const QString &line : context.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.contains(QLatin1String("raise_application_error(")))
                continue;
            m += QLatin1Char('\n') + oraPrefix(6512) + QStringLiteral("at ") + line;
        }
    }
    return m;
}

// The kind the layers above see.
TDBErrorKind dbKindOf(TOciErrorKind kind, const QByteArray &sqlState)
{
    switch (kind) {
    case TOciErrorKind::Layer: return TDBErrorKind::Client;
    case TOciErrorKind::LostConnection: return TDBErrorKind::ConnectionLost;
    case TOciErrorKind::Canceled: return TDBErrorKind::Canceled;
    case TOciErrorKind::LockNotAvailable: return TDBErrorKind::RecordLocked;
    case TOciErrorKind::UniqueViolation: return TDBErrorKind::UniqueViolation;
    default: break;
    }
    if (sqlState == "23503")
        return TDBErrorKind::ForeignKeyViolation;
    if (sqlState == "23514")
        return TDBErrorKind::CheckViolation;
    return TDBErrorKind::Other;
}

} // namespace

EOciError::EOciError(TOciErrorKind kind, int oraCode, QByteArray sqlState, QString text,
                     QString detail, QString hint, QString context)
    : EDBError(kind == TOciErrorKind::Layer ? QStringLiteral("[BVX] ") + text
                                            : composeMessage(oraCode, text, detail, context, sqlState),
               dbKindOf(kind, sqlState), oraCode)
    , m_kind(kind)
    , m_sqlState(std::move(sqlState))
    , m_text(std::move(text))
    , m_detail(std::move(detail))
    , m_hint(std::move(hint))
    , m_context(std::move(context))
{
}

TOciErrorCode OciErrorCodeOf(const QByteArray &s)
{
    using K = TOciErrorKind;
    if (s.size() != 5)
        return {K::General, 0};
    if (s.startsWith("BX")) {
        bool ok = false;
        const int n = s.mid(2).toInt(&ok);
        if (ok && n >= 0 && n <= 999)
            return {K::Application, 20000 + n};
        return {K::General, 0};
    }
    static const struct {
        const char *state;
        K kind;
        int code;
    } table[] = {
        {"55P03", K::LockNotAvailable, 54},   // lock not available (NOWAIT)
        {"23505", K::UniqueViolation, 1},     // unique constraint violated
        {"P0002", K::NoDataFound, 1403},
        {"P0003", K::TooManyRows, 1422},
        {"21000", K::TooManyRows, 1427},      // single-row subquery returns more than one row
        {"57014", K::Canceled, 1013},         // user requested cancel of current operation
        {"57P01", K::LostConnection, 28},     // your session has been killed
        {"57P02", K::LostConnection, 3113},
        {"57P03", K::LostConnection, 3113},
        {"08P01", K::InvalidParameters, 1008},// protocol violation: bind count mismatch
        {"42P02", K::InvalidParameters, 1036},// there is no parameter $n
        {"42883", K::InvalidParameters, 6550},// no routine with these arguments
        {"28P01", K::InvalidLogin, 1017},
        {"28000", K::InvalidLogin, 1017},
        {"40P01", K::General, 60},            // deadlock
        {"42P01", K::General, 942},           // table or view does not exist
        {"42703", K::General, 904},           // invalid identifier
        {"23502", K::General, 1400},          // cannot insert null
        {"23503", K::General, 2291},          // integrity constraint violated
        {"23514", K::General, 2290},          // check constraint violated
        {"22001", K::General, 12899},         // value too large for column
        {"22012", K::General, 1476},          // divisor is equal to zero
        {"22P02", K::General, 1722},          // invalid number
        {"42501", K::General, 1031},          // insufficient privileges
        {"25006", K::General, 16000},         // read-only transaction (a standby, the read-only route)
    };
    for (const auto &e : table)
        if (s == e.state)
            return {e.kind, e.code};
    if (s.startsWith("08"))
        return {K::LostConnection, 3113};
    return {K::General, 0};
}

EOciError OciErrorFromResult(const PGresult *result, PGconn *conn)
{
    const bool connBad = !conn || PQstatus(conn) != CONNECTION_OK;
    if (!result) {
        const QString msg = conn ? QString::fromUtf8(PQerrorMessage(conn)).trimmed() : QString();
        return OciLostConnectionError(msg.isEmpty() ? QStringLiteral("no answer from the server") : msg);
    }
    auto field = [result](int code) { return QString::fromUtf8(PQresultErrorField(result, code)); };
    const QByteArray state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    QString text = field(PG_DIAG_MESSAGE_PRIMARY);
    if (text.isEmpty())
        text = QString::fromUtf8(PQresultErrorMessage(result)).trimmed();
    TOciErrorCode code = OciErrorCodeOf(state);
    if (connBad && code.kind != TOciErrorKind::LostConnection) {
        // A dead connection wins over whatever the last words were.
        if (state.isEmpty())
            return OciLostConnectionError(text);
        code = {TOciErrorKind::LostConnection, 3113};
    }
    // The server's time limit cancels with the code of a cancel; nobody asked for it.
    if (state == "57014" && text.contains(QLatin1String("statement timeout"))) {
        code = {TOciErrorKind::TimedOut, 0};
        text = QStringLiteral("statement time-out: the statement ran longer than the server allows");
    }
    if (state == "23503" && field(PG_DIAG_MESSAGE_DETAIL).contains(QLatin1String("is still referenced")))
        code.oraCode = 2292; // child record found
    // The server names the statement; the user needs to hear why nothing was written.
    if (code.oraCode == 16000) {
        QString said = field(PG_DIAG_MESSAGE_DETAIL);
        said = said.isEmpty() ? text : text + QLatin1Char('\n') + said;
        return EOciError(code.kind, code.oraCode, state,
                         QStringLiteral("Запись отклонена: эта работа только читает данные (резервный сервер "
                                        "или сеанс отчётов), записывать через неё нельзя"),
                         said, field(PG_DIAG_MESSAGE_HINT), field(PG_DIAG_CONTEXT));
    }
    if (code.kind == TOciErrorKind::InvalidParameters && code.oraCode == 6550)
        text = QStringLiteral("PLS-00306: ") + text;
    QString detail = field(PG_DIAG_MESSAGE_DETAIL);
    // Constraint violations read as Oracle's, naming the constraint as OWNER.NAME, so that the
    // programs can find it in all_constraints; the server's own words follow as detail.
    const QString constraint = field(PG_DIAG_CONSTRAINT_NAME);
    if (!constraint.isEmpty() && (state == "23505" || state == "23503" || state == "23514")) {
        const QString name = field(PG_DIAG_SCHEMA_NAME).toUpper() + QLatin1Char('.') + constraint.toUpper();
        QString oraText;
        if (state == "23505")
            oraText = QStringLiteral("unique constraint (%1) violated").arg(name);
        else if (state == "23514")
            oraText = QStringLiteral("check constraint (%1) violated").arg(name);
        else if (code.oraCode == 2292)
            oraText = QStringLiteral("integrity constraint (%1) violated - child record found").arg(name);
        else
            oraText = QStringLiteral("integrity constraint (%1) violated - parent key not found").arg(name);
        detail = detail.isEmpty() ? text : text + QLatin1Char('\n') + detail;
        text = oraText;
    }
    return EOciError(code.kind, code.oraCode, state, text, detail, field(PG_DIAG_MESSAGE_HINT),
                     field(PG_DIAG_CONTEXT));
}

EOciError OciLayerError(const QString &text)
{
    return EOciError(TOciErrorKind::Layer, 0, QByteArray(), text);
}

EOciError OciLostConnectionError(const QString &text)
{
    return EOciError(TOciErrorKind::LostConnection, 3113, QByteArray(),
                     QStringLiteral("end-of-file on communication channel: ") + text);
}
