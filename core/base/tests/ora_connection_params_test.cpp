// The connection's settings as the server's connect parameters: a lock wait in seconds becomes
// milliseconds without overflowing, whatever number the settings hold.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "oci/oci_service.h"

#include <limits>

namespace {

int lockMs(const QString &value)
{
    TbvxOraConnection c;
    c.SetDatabase(QStringLiteral("brovix"));
    c.SetParamValue(QStringLiteral("lock_timeout"), value);
    return c.ConnectParams().LockTimeout;
}

} // namespace

TEST(OraConnectionParams, LockWaitInMilliseconds)
{
    const int most = std::numeric_limits<int>::max();
    const struct {
        const char *value;
        int ms;
    } cases[] = {
        {"0", 0},                // no limit
        {"5", 5000},
        {"2147483", 2147483000}, // the last whole second that fits
        {"2147484", most},
        {"001498638738", most},  // found by the fuzzer: overflowed
        {"2147483647", most},
        {"-1", 10000},           // not a wait: the default
        {"ten", 10000},
        {"99999999999", 10000},  // no int at all
    };
    for (const auto &c : cases)
        EXPECT_EQ(lockMs(QString::fromLatin1(c.value)), c.ms) << c.value;
}

// The fuzzer's input as its target reads it: the parameters of its command line.
TEST(OraConnectionParams, FuzzedCommandLineParameters)
{
    TbvxOraConnection c;
    c.SetDatabase(QStringLiteral("-88888888888888888888888888888808888888G~88888888888888888888888"));
    c.SetParams({QStringLiteral("port=3"), QStringLiteral("lock_timeout=001498638738")});
    const TOciConnectParams p = c.ConnectParams();
    EXPECT_EQ(p.Port, 3);
    EXPECT_EQ(p.LockTimeout, std::numeric_limits<int>::max());
}
