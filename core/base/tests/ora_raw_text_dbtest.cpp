// Raw reading of a cursor's cells for bulk readers: the text bytes and null flag straight from
// every batch (the first in text, the later ones in binary), and a refusal where a binary cell has
// no text to give.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "base/ora_cursor.h"
#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

class OraRawText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        conn.SetDatabase(QString::fromStdString(testHost() + "/" + testDatabaseName()));
        conn.SetLoginPrompt(lmNone);
        conn.SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("100"));
        conn.Connect();
    }
    TbvxOraConnection conn;
};

TEST_F(OraRawText, TextCellsOfEveryBatchAsTheirBytes)
{
    std::unique_ptr<TbuDBRecords> r = conn.Select(
        QStringLiteral("select g::text, case g % 3 when 0 then null when 1 then '' else 'Абонент ' || g end, "
                       "(g * 1.25)::numeric(12, 2)::text from generate_series(1, 250) s(g) order by s.g"),
        {}, QString());
    int rows = 0, nulls = 0, empties = 0;
    for (; !r->Eof(); r->Next()) {
        ++rows;
        const int g = rows;
        std::string_view id, name, amount;
        ASSERT_TRUE(r->GetRawText(0, id));
        EXPECT_EQ(std::string(id), std::to_string(g));
        const bool has = r->GetRawText(1, name);
        if (g % 3 == 0) {
            EXPECT_FALSE(has) << g;
            ++nulls;
        } else if (g % 3 == 1) {
            // An empty text is a value here, though IsNull calls it null.
            EXPECT_TRUE(has && name.empty()) << g;
            EXPECT_TRUE(r->IsNull(1));
            ++empties;
        } else {
            ASSERT_TRUE(has);
            EXPECT_EQ(QString::fromUtf8(name.data(), qsizetype(name.size())), QStringLiteral("Абонент %1").arg(g));
        }
        ASSERT_TRUE(r->GetRawText(2, amount));
        EXPECT_EQ(QByteArray(amount.data(), qsizetype(amount.size())), r->GetAsString(2).toLatin1()) << g;
    }
    EXPECT_EQ(rows, 250);
    EXPECT_EQ(nulls, 83);
    EXPECT_EQ(empties, 84);
    std::string_view past;
    EXPECT_ANY_THROW(r->GetRawText(3, past));
}

TEST_F(OraRawText, ABinaryCellOfAnotherTypeIsRefusedNotMisread)
{
    std::unique_ptr<TbuDBRecords> r =
        conn.Select(QStringLiteral("select g, g::text from generate_series(1, 250) s(g) order by s.g"), {}, QString());
    std::string_view v;
    // The first batch comes as text: its numbers read as they stand.
    ASSERT_TRUE(r->GetRawText(0, v));
    EXPECT_EQ(std::string(v), "1");
    for (int i = 0; i < 150; ++i)
        r->Next();
    ASSERT_FALSE(r->Eof());
    ASSERT_TRUE(r->GetRawText(1, v));
    EXPECT_EQ(std::string(v), "151");
    // Later batches are binary: an integer there has no text bytes to hand out.
    EXPECT_ANY_THROW(r->GetRawText(0, v));
    EXPECT_EQ(r->GetAsInteger(0), 151);
}

} // namespace
