// Column and parameter buffers without a server: batch sizes and conversions of parameter rows.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "base/ora_fields.h"
#include "error_text.h"

#include <QBuffer>

using namespace bvxtest;

namespace {

// The field is built on a null pointer, so its conversions run with no connection behind them.
std::unique_ptr<TbvxOraField> param(TOCIVarDataType type, int size = 0)
{
    auto f = std::make_unique<TbvxOraField>(nullptr);
    f->SetDataType(type);
    f->SetSize(size);
    f->Bind(odIn, QStringLiteral("p"), 1);
    return f;
}

} // namespace

TEST(OraFieldList, BatchSizesFollowTheLobAndMemoryLimits)
{
    struct Case {
        int lobs, columns, size, rows, fetch, post;
    };
    // In the first case three LOB columns share the limits: 256 div 3 is 85 rows to fetch, 16 div
    // 3 is 5 to post. In the fourth, memory would allow far more rows, and the cap of 32767
    // decides.
    const Case cases[] = {
        {3, 3, 86, 1000, 85, 5},            // LOB locators: 256 and 16 a batch
        {0, 1000, 200, 1000, 508, 508},     // (104857600 - 32000) div (6 * 1000 + 200000)
        {0, 1, 8, 0, 1, 1},                 // never below one row
        {0, 1, 8, 40000, 32767, 32767},
        {1, 2, 8, 200, 200, 16},
    };
    for (const Case &k : cases) {
        TbvxOraFieldList list;
        for (int i = 0; i < k.columns; ++i)
            list.Add(param(i < k.lobs ? otBLOB : otNString, k.size));
        // Both calls rewrite their argument in place, so each limit starts from its own copy of
        // the requested count.
        int fetch = k.rows, post = k.rows;
        list.AdjustFetchRowsCount(fetch);
        list.AdjustRowsCount(post);
        EXPECT_EQ(fetch, k.fetch) << k.lobs << " lobs, " << k.columns << " columns";
        EXPECT_EQ(post, k.post) << k.lobs << " lobs, " << k.columns << " columns";
    }
}

// Values go in through one setter and come out through another getter, always at row 0, so a
// conversion shows whether it happens on storing or on reading.
TEST(OraField, ParameterConversions)
{
    auto s = param(otNString);
    s->SetAsString(0, QString());
    EXPECT_TRUE(s->GetIsNull(0));
    EXPECT_TRUE(s->Value(0).IsNull());
    s->SetAsChar(0, QChar(0)); // a zero character cannot travel in a text: null
    EXPECT_TRUE(s->GetIsNull(0));
    EXPECT_EQ(s->GetAsChar(0), QChar(0));
    // This is 2^53 + 1 with a minus sign, which a double cannot hold: a detour through floating
    // point would end in 992.
    s->SetAsInt64(0, -9007199254740993LL);
    EXPECT_EQ(s->GetAsString(0), QStringLiteral("-9007199254740993"));
    EXPECT_EQ(s->GetAsInt64(0), -9007199254740993LL);
    s->SetAsString(0, QStringLiteral("abc"));
    EXPECT_THROW(s->GetAsInt64(0), EConvertError);

    auto i = param(otInteger);
    i->SetAsInt64(0, (qint64(5) << 32) | 7); // the low 32 bits
    EXPECT_EQ(i->GetAsInteger(0), 7);
    auto big = param(otInt64);
    // 2^62 + 1, again a value that a double would round.
    big->SetAsString(0, QStringLiteral("4611686018427387905"));
    EXPECT_EQ(big->Value(0).AsInt64(), 4611686018427387905LL);
    auto f = param(otFloat);
    f->SetAsFloat(0, 2.9);
    EXPECT_EQ(f->GetAsInteger(0), 2);
    EXPECT_EQ(f->GetAsString(0), QStringLiteral("2.9"));

    // Amounts stay exact; ten-thousandths are rounded half to even.
    auto n = param(otNumber);
    // 1.23455 is 12345.5 ten-thousandths and goes up to the even 12346; 1.23465 is 12346.5 and
    // goes down to the same 12346. The last value has 19 digits, more than a double keeps.
    for (const auto &[text, raw] : {std::pair{"1.23455", 12346LL}, std::pair{"1.23465", 12346LL},
                                    std::pair{"-0.00005", 0LL}, std::pair{"123456789012345.6789", 1234567890123456789LL}}) {
        n->SetValue(0, TOciValue::FromNumeric(text));
        EXPECT_EQ(n->GetAsCurrency(0).Value, raw) << text;
    }
    n->SetAsCurrency(0, Currency::FromRaw(-12345));
    EXPECT_EQ(n->Value(0).Bytes(), QByteArray("-1.2345"));

    auto d = param(otDateTime);
    const TDateTime when = QDateTimeToDateTime(QDateTime(QDate(2020, 12, 31), QTime(23, 59, 59)));
    d->SetAsDateTime(0, when);
    EXPECT_EQ(d->Value(0).AsTimestamp().ToIsoText(), QByteArray("2020-12-31 23:59:59"));
    EXPECT_EQ(d->GetAsString(0), QStringLiteral("31.12.2020 23:59:59"));
    // Text is read day first, so this is the first of February, and a date without a time means
    // midnight.
    d->SetAsString(0, QStringLiteral("01.02.2021"));
    EXPECT_EQ(d->Value(0).AsTimestamp().ToIsoText(), QByteArray("2021-02-01 00:00:00"));

    auto b = param(otBLOB);
    // This must run while the field is still null: once it holds bytes, the same call raises, as
    // checked below.
    EXPECT_EQ(b->GetAsFloat(0), 0.0); // null first, for every type
    EXPECT_EQ(MessageOf([&] { b->SetAsDateTime(0, 1); }), QStringLiteral("[BVX] SetAsDateTime: unsupported data type"));
    // The length is given because the constructor would otherwise stop at the zero byte.
    QByteArray bytes("a\0b", 3);
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    b->SetFromStream(0, in, 3);
    EXPECT_EQ(b->Value(0).Bytes(), bytes);
    EXPECT_EQ(MessageOf([&] { b->GetAsFloat(0); }), QStringLiteral("[BVX] GetAsFloat: unsupported data type"));
    // Only one of the three bytes asked for is left from here, and a short read raises instead of
    // storing a part.
    in.seek(2);
    EXPECT_THROW(b->SetFromStream(0, in, 3), EReadError);
    EXPECT_EQ(MessageOf([&] { s->SetFromStream(0, in, 1); }), QStringLiteral("[BVX] SetFromStream: unsupported data type"));
}
