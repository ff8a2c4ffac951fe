// Texts of requests that need no database: quoting a comment, the phone format of the card and
// the escaped information table.
#include "requests/data/request_routines.h"

#include <gtest/gtest.h>

// Checks the plain text helpers behind the request screens by feeding them literal input and
// comparing the resulting strings. The tests share no state and can run in any order. The table
// check looks for escaped fragments instead of the whole markup, so the layout of the table may
// change freely.
TEST(RequestTexts, QuotingPrefixesEveryLineAndEndsEachWithCrLf)
{
    EXPECT_EQ(QuoteRequestRemark(u"a\r\nb"_qs), u"> a\r\n> b\r\n"_qs);
    EXPECT_EQ(QuoteRequestRemark(u"a\nb"_qs), u"> a\r\n> b\r\n"_qs);
    EXPECT_EQ(QuoteRequestRemark(u"один"_qs), u"> один\r\n"_qs);
}

TEST(RequestTexts, PhoneNumbersGroupLongDigitRunsFromTheRight)
{
    // From the right the groups hold 2, 2, 3 and 3 digits, with the rest in front. The run 123456
    // is too short to split, and digits that are already separated stay untouched.
    const struct
    {
        const char *in, *out;
    } cases[] = {
        {"123456", "123456"},
        {"1234567", "123-45-67"},
        {"4951234567", "495-123-45-67"},
        {"79161234567", "7-916-123-45-67"},
        {"+7 (495) 123-45-67", "+7 (495) 123-45-67"},
        {"тел. 2345678, доб. 12", "тел. 234-56-78, доб. 12"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(FormatRequestPhone(QString::fromUtf8(k.in)), QString::fromUtf8(k.out)) << k.in;
}

TEST(RequestTexts, TheInfoTableEscapesEveryValue)
{
    const QString html = RequestInfoHtml({{u"Суть:"_qs, u"<script>alert(1)</script> & \"x\""_qs},
                                          {u"<i>Поле</i>"_qs, u"a\nb"_qs}});
    EXPECT_FALSE(html.contains(u"<script>"_qs));
    EXPECT_FALSE(html.contains(u"<i>"_qs));
    EXPECT_TRUE(html.contains(u"&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;x&quot;"_qs));
    EXPECT_TRUE(html.contains(u"a<br>b"_qs));
}

TEST(RequestTexts, DurationsAreHoursMinutesAndSeconds)
{
    EXPECT_EQ(FormatRequestDuration(0), u"00:00:00"_qs);
    EXPECT_EQ(FormatRequestDuration(3661), u"01:01:01"_qs);
    // 35999 seconds is the last value with a padded hour; hours grow past two digits and do not
    // wrap at 24.
    EXPECT_EQ(FormatRequestDuration(10 * 3600 - 1), u"09:59:59"_qs);
    EXPECT_EQ(FormatRequestDuration(10 * 3600), u"10:00:00"_qs);
    EXPECT_EQ(FormatRequestDuration(100 * 3600 + 59), u"100:00:59"_qs);
}

TEST(RequestTexts, ListTimesAreDayNumbersShownAsDateAndMinutes)
{
    EXPECT_EQ(RequestListTime(0), QString());
    EXPECT_EQ(RequestListTime(46388.0), u"01.01.2027 00:00"_qs);
    // 13:05 is minute 785 of 1440, added as a fraction of the day.
    EXPECT_EQ(RequestListTime(46388.0 + (13 * 60 + 5) / 1440.0), u"01.01.2027 13:05"_qs);
    // A time a hair under midnight stays on its day.
    EXPECT_EQ(RequestListTime(46388.0 + 86399.0 / 86400.0), u"01.01.2027 23:59"_qs);
}
