// Column values that the asked-for type cannot hold: the reading raises instead of making a
// value up.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "base/ora_cursor.h"
#include "ground/exceptions.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Each test gets its own connection, opened in SetUp without a login prompt; the records a test
// opens are its locals, so they are gone before the connection is.
class OraFieldsRange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        conn.SetDatabase(QString::fromStdString(testHost() + "/" + testDatabaseName()));
        conn.SetLoginPrompt(lmNone);
        conn.Connect();
    }
    // The records change owner here: the cast comes first, then the base pointer lets go, so that
    // one unique_ptr alone deletes them.
    std::unique_ptr<TbvxOraRecords> Open(const QString &sql)
    {
        std::unique_ptr<TbuDBRecords> r = conn.Select(sql, {}, QString());
        auto *ora = dynamic_cast<TbvxOraRecords *>(r.get());
        EXPECT_TRUE(ora);
        r.release();
        return std::unique_ptr<TbvxOraRecords>(ora);
    }
    TbvxOraConnection conn;
};

TEST_F(OraFieldsRange, IntegersAndAmountsOfFloatColumns)
{
    // The float8 cast in the first row gives the whole column its type, and k fixes the row order
    // that the loop below counts on.
    auto r = Open(QStringLiteral("select f from (values (1, -7.9::float8), (2, 'NaN'), (3, '-Infinity'), "
                                 "(4, 1e19), (5, 1e15)) v(k, f) order by k"));
    // The fraction is cut towards zero, so -7.9 gives -7 and not -8, while the amount keeps it as
    // -79000 ten-thousandths.
    EXPECT_EQ(r->GetAsInteger(0), -7);
    EXPECT_EQ(r->GetAsCurrency(0), Currency::FromRaw(-79000));
    r->Next();
    for (const char *what : {"NaN", "-Infinity", "1e19"}) {
        ASSERT_FALSE(r->Eof()) << what;
        EXPECT_ANY_THROW(r->GetAsInteger(0)) << what;
        EXPECT_THROW(r->GetAsCurrency(0), EConvertError) << what;
        r->Next();
    }
    // An integer, but beyond the amounts (ten-thousandths in 64 bits).
    EXPECT_EQ(r->GetAsInteger(0), qint64(1e15));
    // 1e15 times 10000 is 1e19, above the 64-bit maximum of about 9.22e18.
    EXPECT_THROW(r->GetAsCurrency(0), EConvertError);
}

TEST_F(OraFieldsRange, AmountsAtTheEdgesOfTheCurrencyRange)
{
    auto r = Open(QStringLiteral("select 922337203685477::int8, 922337203685478::int8, -922337203685478::int8, "
                                 "922337203685477.5807::numeric, 922337203685477.9999::numeric, "
                                 "922337203685477.58075::numeric, -922337203685477.5807::numeric from dual"));
    // 922337203685477 times 10000 still fits in 64 bits; one unit more gives 9223372036854780000,
    // past the maximum of 9223372036854775807.
    EXPECT_EQ(r->GetAsCurrency(0), Currency::FromRaw(9223372036854770000));
    EXPECT_THROW(r->GetAsCurrency(1), EConvertError);
    EXPECT_THROW(r->GetAsCurrency(2), EConvertError);
    EXPECT_EQ(r->GetAsCurrency(3), Currency::FromRaw(std::numeric_limits<qint64>::max()));
    EXPECT_THROW(r->GetAsCurrency(4), EConvertError);
    EXPECT_THROW(r->GetAsCurrency(5), EConvertError); // rounds up past the largest amount
    EXPECT_EQ(r->GetAsCurrency(6), Currency::FromRaw(-std::numeric_limits<qint64>::max()));
}

} // namespace
