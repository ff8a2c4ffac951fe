// Values that must arrive whole: amounts to the cent at the edge of a double's precision, and
// binary columns, through load, edit and post.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "test_connection.h"
#include "testdb.h"

#include <QIODevice>

#include <cstdlib>
#include <ostream>

using namespace bvxtest;

// Amounts in failure messages as their decimal text.
void PrintTo(Currency c, std::ostream *os)
{
    *os << c.Value / Currency::Scale << '.' << std::abs(c.Value % Currency::Scale);
}

namespace {

// 9,999,999,999,999.99 and 0.01 as ten-thousandths.
constexpr Currency kLargest = Currency::FromRaw(99'999'999'999'999'900);
constexpr Currency kCent = Currency::FromRaw(100);

// Each test starts from two committed rows, id 1 with the largest amount and id 2 with one cent.
// The nearest double to 9999999999999.99 is 9999999999999.990234375, which is about two
// ten-thousandths too high, so an amount that passed through a double without rounding would not
// equal kLargest.
class ExactValues : public ::testing::Test
{
protected:
    // The table is permanent and outlives the run, hence "if not exists" here and the truncate
    // before each test. It is committed at once because the tests work on connections of their
    // own.
    static void SetUpTestSuite()
    {
        auto c = makeConn();
        execute(*c, QStringLiteral("create table if not exists exact_amounts(id bigserial primary key, "
                                "amount numeric(17,2), note text, data bytea)"));
        c->Commit();
    }
    void SetUp() override
    {
        // Restarting the identity makes the ids predictable: 1 and 2 for the rows below, 3 for the
        // first row a test inserts.
        execute(*conn, QStringLiteral("truncate exact_amounts restart identity"));
        execute(*conn, QStringLiteral("insert into exact_amounts(amount, note, data) values "
                                   "(9999999999999.99, 'largest', '\\x00ff10'::bytea), (0.01, 'cent', null)"));
        conn->Commit();
        // The container is described but not loaded, and the binary column is left out, so each
        // test decides what to add before its first load.
        c = db.CreateContainer(QStringLiteral("amounts"), QStringLiteral("exact_amounts"));
        id = c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
        amount = c->CreateField(QStringLiteral("amount"), fkData, ftuCurrency, {}, QStringLiteral("amount"));
        note = c->CreateField(QStringLiteral("note"), fkData, ftuString, {}, QStringLiteral("note"));
    }
    // The server turns the amount into text, so the comparison sees what is stored without a
    // client-side number conversion that could hide a loss.
    QString Stored(qint64 AId)
    {
        return conn->Select(QStringLiteral("select amount::text from exact_amounts where id = %1").arg(AId),
                            static_cast<TbuBindVariables *>(nullptr))
            .toString();
    }
    // Returns null when the id is not loaded. The tests look a record up again for each use
    // instead of keeping the pointer across a reload.
    TbuRecord ById(qint64 AId)
    {
        TbuRecord r = nullptr;
        return c->Locate(id, AId, r) ? r : nullptr;
    }
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    // Declared after conn because it is built from it; destruction runs the other way, so the
    // database goes before its connection.
    TbuDatabase db{conn.get()};
    TbuDataContainer *c = nullptr;
    TbuField *id = nullptr, *amount = nullptr, *note = nullptr;
};

} // namespace

TEST_F(ExactValues, CurrencyAmountsSurviveLoadEditAndPost)
{
    c->SQLCheckUp(false, false);
    ASSERT_EQ(c->Records()->RecordCount(), 2);
    EXPECT_EQ(amount->AsCurrency(ById(1)), kLargest);
    EXPECT_EQ(amount->AsCurrency(ById(2)), kCent);

    // An edit of another column writes the amount back untouched.
    TbuRecord e = c->UserEdit(ById(1));
    // Only the note is set. The amount is merely carried along in the edit copy, and it must not
    // come back rounded.
    note->SetAsString(e, QStringLiteral("edited"));
    c->UserPost(sqoCommit);
    EXPECT_EQ(Stored(1), QStringLiteral("9999999999999.99"));

    // The two amounts swapped by the user, and a new row with the largest one.
    e = c->UserEdit(ById(1));
    amount->SetAsCurrency(e, kCent);
    c->UserPost(sqoCommit);
    e = c->UserEdit(ById(2));
    amount->SetAsCurrency(e, kLargest);
    c->UserPost(sqoCommit);
    // The key is not set here; the restarted identity gives this row id 3.
    TbuRecord n = c->UserInsert();
    amount->SetAsCurrency(n, kLargest);
    c->UserPost(sqoCommit);
    EXPECT_EQ(Stored(1), QStringLiteral("0.01"));
    EXPECT_EQ(Stored(2), QStringLiteral("9999999999999.99"));
    EXPECT_EQ(Stored(3), QStringLiteral("9999999999999.99"));

    // And read again from the database, whole and row by row.
    c->SQLCheckUp(false, true);
    ASSERT_EQ(c->Records()->RecordCount(), 3);
    EXPECT_EQ(amount->AsCurrency(ById(1)), kCent);
    EXPECT_EQ(amount->AsCurrency(ById(2)), kLargest);
    EXPECT_EQ(amount->AsCurrency(ById(3)), kLargest);
    // With both switches on, the row is read again before the edit opens and after the post. That
    // path fetches a single record, so it is checked apart from the full load.
    db.SetAlwaysReselectBeforeEdit(true);
    db.SetAlwaysReselectAfterPost(true);
    e = c->UserEdit(ById(2));
    // The edit copy itself must hold the exact amount after being read again, before anything is
    // posted.
    EXPECT_EQ(amount->AsCurrency(e), kLargest);
    note->SetAsString(e, QStringLiteral("reselected"));
    c->UserPost(sqoCommit);
    EXPECT_EQ(amount->AsCurrency(ById(2)), kLargest);
    EXPECT_EQ(Stored(2), QStringLiteral("9999999999999.99"));
}

// The bytea column is loaded twice, once into a BLOB field, where the bytes must match, and once
// into a string field, where the load must fail.
TEST_F(ExactValues, BinaryColumnsLoadIntoBlobFieldsOrSayWhyNot)
{
    // Added before the first load, so the column is part of the select.
    TbuField *data = c->CreateField(QStringLiteral("data"), fkData, ftuBLOB, {}, QStringLiteral("data"));
    c->SQLCheckUp(false, false);
    ASSERT_EQ(c->Records()->RecordCount(), 2);
    // The stream comes from the physical field, which works on the raw value pointer of a record
    // rather than on the record.
    const auto *blob = dynamic_cast<const TphBLOB *>(data->Phisical());
    ASSERT_NE(blob, nullptr);
    QIODevice *stream = blob->GetAsStream(data->GetPValue(ById(1)));
    ASSERT_NE(stream, nullptr);
    // The length is given explicitly because the first byte is zero; taken as a C string the
    // expected value would be empty.
    EXPECT_EQ(stream->readAll(), QByteArray("\x00\xff\x10", 3));
    // A null column stays null in the field; it does not turn into a blob of no bytes.
    EXPECT_TRUE(data->IsNull(ById(2)));

    // A text field cannot take binary data: the load says so instead of leaving it empty.
    TbuDataContainer *asText = db.CreateContainer(QStringLiteral("as_text"), QStringLiteral("exact_amounts"));
    asText->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
    asText->CreateField(QStringLiteral("data"), fkData, ftuString, {}, QStringLiteral("data"));
    try {
        asText->SQLCheckUp(false, false);
        FAIL() << "a binary column went silently into a text field";
    } catch (const EbvxException &e) {
        // The message has to name the column's kind, so whoever wrote the field definition can see
        // why the load was refused.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("BLOB"))) << e.Message().toStdString();
    }
}
