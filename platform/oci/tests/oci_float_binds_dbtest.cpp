// Doubles bound to statements reach the server as the very same doubles: alone, in arrays, and
// in an array whose column began with another kind of value.
#include <gtest/gtest.h>

#include "oci/oci_service.h"
#include "oci_test_service.h"
#include "testdb.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace bvxtest;

namespace {

// Each test starts from a fresh oci_f table, made over a separate admin connection before the
// session under test connects. One test selects a bound double straight back, as a number and as
// the server's text of it. The other inserts two arrays of rows, commits, and compares the stored
// columns with what was bound. Cells are addressed column first, then row.
const std::vector<double> &Doubles()
{
    static const std::vector<double> v{0.1,
                                       1.0 / 3,
                                       -0.0,
                                       -2.5e-10,
                                       12345.678901234567,
                                       1e308,
                                       std::numeric_limits<double>::denorm_min(),
                                       std::numeric_limits<double>::quiet_NaN(),
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity()};
    return v;
}

// Expects exactly one row; with none it records the failure and returns an empty string instead of
// reading a missing cell.
QString scalarOf(TOciService &s, const QString &sql)
{
    auto c = s.Select(sql);
    EXPECT_EQ(c->RowCount(), 1) << qPrintable(sql);
    return c->RowCount() ? c->AsString(0, 0) : QString();
}

// The same bits, or both not a number.
bool SameDouble(double A, double B)
{
    if (std::isnan(A) || std::isnan(B))
        return std::isnan(A) && std::isnan(B);
    // Comparing with == would take -0.0 for 0.0; the bytes differ in the sign bit.
    return std::memcmp(&A, &B, sizeof A) == 0;
}

class OciFloatBinds : public ::testing::Test
{
protected:
    void SetUp() override
    {
        admin = connectTestDb();
        exec(admin.get(), "drop table if exists oci_f; create table oci_f (k int primary key, f float8, n numeric)");
        s = connectOci(QStringLiteral("oci-test"));
    }
    PGconnPtr admin;
    std::unique_ptr<TOciService> s;
};

} // namespace

TEST_F(OciFloatBinds, ADoubleComesBackBitForBit)
{
    for (double d : Doubles()) {
        TOciParams p;
        p.Add(QStringLiteral("f"), TOciValue::FromFloat(d));
        auto c = s->Select(QStringLiteral("select :f, (:f)::text from dual"), &p);
        ASSERT_EQ(c->RowCount(), 1);
        EXPECT_TRUE(SameDouble(c->AsFloat(0, 0), d)) << d << " came back as " << c->AsFloat(0, 0);
        // The server holds the double itself, not a rounding of it.
        const double server = c->AsString(1, 0).toDouble();
        // Infinities and NaN are excused from the trip through text; the check of column 0 above
        // still covers them.
        EXPECT_TRUE(SameDouble(server, d) || std::isinf(d) || std::isnan(d)) << qPrintable(c->AsString(1, 0));
    }
}

TEST_F(OciFloatBinds, ArrayRowsStoreTheDoublesAndTheServersOwnCastToNumeric)
{
    TOciParamArray a;
    a.Names = QStringList{QStringLiteral("k"), QStringLiteral("f"), QStringLiteral("n")};
    int k = 0;
    // Keys run from 1 in list order, so after "order by k" row r holds Doubles()[r]. Each double
    // is bound twice, once for the float8 column and once for the numeric one.
    for (double d : Doubles())
        a.Rows.push_back({TOciValue::FromInt32(++k), TOciValue::FromFloat(d), TOciValue::FromFloat(d)});
    // Columns whose first value was of another kind: a double after a decimal goes as its text,
    // an integer after a double as the double's.
    TOciParamArray b;
    b.Names = a.Names;
    b.Rows.push_back({TOciValue::FromInt32(100), TOciValue::FromFloat(0.5), TOciValue::FromNumeric("1.25")});
    // Both switches of kind happen in this second row: f goes from 0.5 to the integer 7, n from
    // the decimal 1.25 to a double.
    b.Rows.push_back({TOciValue::FromInt32(101), TOciValue::FromInt32(7), TOciValue::FromFloat(1.0 / 3)});
    const QString insert = QStringLiteral("insert into oci_f (k, f, n) values (:k, :f, :n)");
    EXPECT_EQ(s->ExecuteArray(insert, a).Rows, qint64(Doubles().size()));
    EXPECT_EQ(s->ExecuteArray(insert, b).Rows, 2);
    s->Commit();

    // Keys below 100 leave out the rows of the second array. The server does the numeric
    // comparison itself and gives 1 for equal.
    auto c = s->Select(QStringLiteral("select k, f, (n = f::numeric)::int, n::text from oci_f where k < 100 order by k"));
    // Fatal on a mismatch, because r indexes the list below.
    ASSERT_EQ(c->RowCount(), int(Doubles().size()));
    for (int r = 0; r < c->RowCount(); ++r) {
        const double d = Doubles()[size_t(r)];
        EXPECT_TRUE(SameDouble(c->AsFloat(1, r), d)) << d << " stored as " << c->AsFloat(1, r);
        EXPECT_EQ(c->AsInt64(2, r), 1) << d << " stored in numeric as " << qPrintable(c->AsString(3, r));
    }
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select f || ' ' || n from oci_f where k = 100")), QStringLiteral("0.5 1.25"));
    // Sixteen digits show that the double went as its text: PostgreSQL's own cast from float8 to
    // numeric keeps only 15.
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select f || ' ' || n from oci_f where k = 101")),
              QStringLiteral("7 0.3333333333333333"));
}
