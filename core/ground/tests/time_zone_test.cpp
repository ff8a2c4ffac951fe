/*
 * Checks that pinning TZ leaves local time unchanged and does not override a zone already chosen.
 * Both libc and Qt conversions are compared, and the fixture restores the TZ of the run after each
 * test.
 */
#include <gtest/gtest.h>

#include "ground/time_zone.h"

#include <QDateTime>

#include <optional>
#include <string>

namespace {

// Keeps the TZ of the test run and gives it back.
class LocalTimeZone : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const char *tz = std::getenv("TZ"))
            saved = tz;
    }
    void TearDown() override
    {
        // The optional tells an unset TZ from an empty one, so each is restored as it was.
        if (saved)
            ::setenv("TZ", saved->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    static std::tm Local(std::time_t AAt)
    {
        std::tm out{};
        localtime_r(&AAt, &out);
        return out;
    }
    std::optional<std::string> saved;
};

// 2026-07-01 09:30:00 UTC.
constexpr std::time_t kSummer = 1782898200;

TEST_F(LocalTimeZone, PinnedZoneGivesTheSameLocalTimeAsTheUnsetOne)
{
    ::unsetenv("TZ");
    ::tzset();
    // Taken while TZ is unset, as the reference for the pinned values; no fixed hour is expected
    // because the machine's zone is unknown.
    const std::tm unset = Local(kSummer);
    const qint64 unsetOffset = QDateTime::fromSecsSinceEpoch(kSummer).offsetFromUtc();

    PinLocalTimeZone();
    ASSERT_STREQ(std::getenv("TZ"), ":/etc/localtime");
    const std::tm pinned = Local(kSummer);
    EXPECT_EQ(pinned.tm_hour, unset.tm_hour);
    EXPECT_EQ(pinned.tm_min, unset.tm_min);
    EXPECT_EQ(pinned.tm_gmtoff, unset.tm_gmtoff);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(kSummer).offsetFromUtc(), unsetOffset);
}

// The ":file" form reads the zone of that file, and a zone the user chose stays.
TEST_F(LocalTimeZone, ZoneFileIsReadAndAChosenZoneIsKept)
{
    ::setenv("TZ", ":/usr/share/zoneinfo/Asia/Vladivostok", 1);
    PinLocalTimeZone();
    EXPECT_STREQ(std::getenv("TZ"), ":/usr/share/zoneinfo/Asia/Vladivostok");
    ::tzset();
    const std::tm at = Local(kSummer);
    // 09:30 UTC plus the 10 hours of this zone is 19:30, and the offset is 36000 seconds.
    EXPECT_EQ(at.tm_hour, 19);
    EXPECT_EQ(at.tm_gmtoff, 10 * 3600);
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(kSummer).toString(Qt::ISODate), QStringLiteral("2026-07-01T19:30:00"));
}

} // namespace
