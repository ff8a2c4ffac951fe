#pragma once
// The database error as every layer above the connection sees it: what went wrong, in the
// terms the programs test, and the Oracle code of the error ("ORA-00054" is 54). The connection's
// own error class derives from it, so that callers catch this one and never the connection's.

#include "ground/exceptions.h"

enum class TDBErrorKind {
    Other,               // any other error of the server
    Client,              // an error of the client library itself, not of the server
    RecordLocked,        // the row is locked by another session (ORA-00054)
    ConnectionLost,      // the connection is gone
    Canceled,            // the statement was cancelled
    UniqueViolation,     // ORA-00001
    ForeignKeyViolation, // ORA-02291, ORA-02292
    CheckViolation,      // ORA-02290
};

class EDBError : public Exception
{
public:
    EDBError(QString message, TDBErrorKind kind, int oraCode)
        : Exception(std::move(message)), m_dbKind(kind), m_oraCode(oraCode)
    {
    }

    TDBErrorKind DBKind() const { return m_dbKind; }
    // Oracle's number without the sign (54 for ORA-00054, 20123 for ORA-20123); 0 when none.
    int OraCode() const { return m_oraCode; }

    bool IsRecordLocked() const { return m_dbKind == TDBErrorKind::RecordLocked; }
    bool IsConnectionLost() const { return m_dbKind == TDBErrorKind::ConnectionLost; }
    bool IsCanceled() const { return m_dbKind == TDBErrorKind::Canceled; }
    bool IsClientError() const { return m_dbKind == TDBErrorKind::Client; }
    bool IsUniqueViolation() const { return m_dbKind == TDBErrorKind::UniqueViolation; }
    bool IsForeignKeyViolation() const { return m_dbKind == TDBErrorKind::ForeignKeyViolation; }
    bool IsCheckViolation() const { return m_dbKind == TDBErrorKind::CheckViolation; }

private:
    TDBErrorKind m_dbKind;
    int m_oraCode;
};
