// What the layers above the connection learn of a server error through EDBError.
#include <gtest/gtest.h>

#include "oci/oci_error.h"

// Builds errors from SQLSTATE strings through OciErrorCodeOf and reads them back by way of the
// EDBError base, the view that callers above the connection have. The layer's own errors and a
// lost connection are checked through the same kind of questions.
TEST(OciError, TellsTheKindsTheCallersTestAndKeepsTheOracleCode)
{
    struct Case
    {
        const char *state;
        TDBErrorKind kind;
        int oraCode;
    };
    // Different states may share a kind and differ only in the Oracle code: 57P01 and 08006 are
    // both ConnectionLost, with 28 and 3113. States of kind Other keep their code too, so BX123
    // still yields 20123.
    const Case cases[] = {
        {"55P03", TDBErrorKind::RecordLocked, 54},
        {"23505", TDBErrorKind::UniqueViolation, 1},
        {"23503", TDBErrorKind::ForeignKeyViolation, 2291},
        {"23514", TDBErrorKind::CheckViolation, 2290},
        {"57014", TDBErrorKind::Canceled, 1013},
        {"57P01", TDBErrorKind::ConnectionLost, 28},
        {"08006", TDBErrorKind::ConnectionLost, 3113},
        {"BX123", TDBErrorKind::Other, 20123},
        {"42P01", TDBErrorKind::Other, 942},
    };
    for (const Case &c : cases) {
        const TOciErrorCode code = OciErrorCodeOf(c.state);
        const EOciError e(code.kind, code.oraCode, c.state, QStringLiteral("text"));
        const EDBError &db = e;
        EXPECT_EQ(db.DBKind(), c.kind) << c.state;
        EXPECT_EQ(db.OraCode(), c.oraCode) << c.state;
    }
    const EDBError &layer = OciLayerError(QStringLiteral("Invalid identifier"));
    EXPECT_TRUE(layer.IsClientError());
    EXPECT_EQ(layer.Message(), QStringLiteral("[BVX] Invalid identifier"));
    EXPECT_TRUE(OciLostConnectionError(QStringLiteral("gone")).IsConnectionLost());
}
