// Date-time numbers that name no date: the SQL texts and the bound values raise instead of
// converting them to garbage.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "base/ora_fields.h"
#include "ground/exceptions.h"

#include <limits>

TEST(OraConnectionDates, NumbersThatNameNoDateRaise)
{
    TbvxOraConnection conn;
    // 2021-02-01 10:11:12 still works at both ends of the check.
    const TDateTime good = 44228.0 + (10 * 3600 + 11 * 60 + 12) / 86400.0;
    EXPECT_EQ(conn.FormatDateTime(good, true, true), QStringLiteral("'01.02.2021 10:11:12'"));
    EXPECT_EQ(conn.FormatTime(good, false), QStringLiteral("TO_DATE('101112','HH24MISS')"));
    EXPECT_NEAR(OciTimestampToDateTime(DateTimeToOciTimestamp(good)), good, 1e-8);
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), 1e300, -1e19, 2e8}) {
        EXPECT_THROW(conn.FormatDateTime(bad, true, false), EConvertError) << bad;
        EXPECT_THROW(conn.FormatTime(bad, true), EConvertError) << bad;
        EXPECT_THROW(DateTimeToOciTimestamp(bad), EConvertError) << bad;
    }
}
