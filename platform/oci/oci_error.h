#pragma once
// Errors of the OCI-like layer over libpq.
//
// EOciError is the one exception class of the layer (an EDBError to the layers above). Errors reported by the server carry the
// Oracle code that the callers test (ORA-00054, ORA-00001, ORA-20xxx, ...), the SQLSTATE and
// the server's message, detail, hint and context; their message reads like Oracle's
// ("ORA-00001: ..."), with the PL/pgSQL context as "ORA-06512:" lines below. Errors of the
// layer itself have the kind Layer, no code, and a message that begins with "[BVX] ".

#include "ground/db_error.h"

#include <libpq-fe.h>

enum class TOciErrorKind {
    General,          // any other server error
    Layer,            // the layer's own error ("[BVX] ...")
    LostConnection,   // the connection is gone (08xxx, 57P01..57P03, a dead socket)
    Canceled,         // the statement was cancelled (57014, a soft break)
    LockNotAvailable, // 55P03
    UniqueViolation,  // 23505
    Application,      // raise_application_error: SQLSTATE BXnnn
    NoDataFound,      // P0002
    TooManyRows,      // P0003
    InvalidParameters,// a bind or argument list that does not fit the statement
    InvalidLogin,     // wrong user name or password
    TimedOut,         // the server's statement_timeout ran out (57014, not a break)
};

class EOciError : public EDBError
{
public:
    EOciError(TOciErrorKind kind, int oraCode, QByteArray sqlState, QString text,
              QString detail = QString(), QString hint = QString(), QString context = QString());

    TOciErrorKind Kind() const { return m_kind; }
    const QByteArray &SqlState() const { return m_sqlState; }
    // The server's primary message, without code or detail.
    const QString &Text() const { return m_text; }
    const QString &Detail() const { return m_detail; }
    const QString &Hint() const { return m_hint; }
    const QString &Context() const { return m_context; }
    // The row of an array execution that failed, or -1.
    int RowIndex() const { return m_rowIndex; }
    void SetRowIndex(int row) { m_rowIndex = row; }


private:
    TOciErrorKind m_kind;
    QByteArray m_sqlState;
    QString m_text;
    QString m_detail;
    QString m_hint;
    QString m_context;
    int m_rowIndex = -1;
};

struct TOciErrorCode {
    TOciErrorKind kind;
    int oraCode;
};

// The table from SQLSTATE to the Oracle code and kind; unknown states give {General, 0}.
TOciErrorCode OciErrorCodeOf(const QByteArray &sqlState);

// The error of a failed result. A null result, or a connection that is no longer OK, gives
// the lost-connection error.
EOciError OciErrorFromResult(const PGresult *result, PGconn *conn);

// The layer's own error: kind Layer, message "[BVX] " + text.
EOciError OciLayerError(const QString &text);

// The lost-connection error with the given client-side text.
EOciError OciLostConnectionError(const QString &text);
