// The OCI-like layer's COPY ... FROM STDIN: values in COPY's text form and what a failure keeps.
#include "oci_service_fixture.h"

#include <stdexcept>

namespace {

// The rows' text, handed over in pieces of APiece bytes, so that rows and escapes are cut.
std::function<QByteArray()> Pieces(const QByteArray &AText, qsizetype APiece)
{
    auto at = std::make_shared<qsizetype>(0);
    return [AText, APiece, at] {
        const QByteArray piece = AText.mid(*at, APiece);
        *at += piece.size();
        return piece;
    };
}

QByteArray Rows(const QList<QStringList> &ARows, qsizetype AColumns)
{
    QByteArray out;
    for (const QStringList &r : ARows)
        OciCopyAppendRow(out, r, AColumns);
    return out;
}

} // namespace

// Each value comes back as it was sent, whatever it holds: the characters COPY's text form
// gives a meaning (separator, line end, escape, null, end of data) are data, an empty text is
// no null, exact numbers stay exact; rows cut across the pieces sent arrive whole.
TEST_F(Oci, CopiedValuesComeBackAsTheyWere)
{
    exec(admin.get(), "drop table if exists oci_copy; create table oci_copy (n int, t text, amount numeric)");
    const struct {
        QString text;
        const char *amount;
    } cases[] = {
        {QStringLiteral("a\tb"), "12345678901234.5678"},
        {QStringLiteral("line\nnext"), "-0.01"},
        {QStringLiteral("cr\rhere\r\n"), "-12345678901234.5678"},
        {QStringLiteral("back\\slash\\"), "0"},
        {QStringLiteral("\\N"), nullptr},
        {QStringLiteral(""), "1e3"},
        {QString(), nullptr},
        {QStringLiteral("Зона №1, ёж"), "100.00"},
        {QStringLiteral("\\."), "7"},
        {QStringLiteral("\\.\n\\."), "8"},
        {QString::fromUtf8("emoji \xF0\x9F\x98\x80 end"), "9"},
        {QStringLiteral(" spaces \u00a0"), "10"},
    };
    QList<QStringList> rows;
    for (size_t i = 0; i < std::size(cases); ++i)
        rows.append({QString::number(i + 1), cases[i].text,
                     cases[i].amount ? QString::fromLatin1(cases[i].amount) : QString()});
    const QByteArray text = Rows(rows, 3);
    EXPECT_EQ(s->CopyIn(QStringLiteral("copy oci_copy (n, t, amount) from stdin"), Pieces(text, 7)),
              qint64(std::size(cases)));
    s->Commit();
    PGresultPtr r = exec(admin.get(), "select n, t, t is null, amount::text, amount is null from oci_copy order by n");
    ASSERT_EQ(PQntuples(r.get()), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto &c = cases[i];
        EXPECT_EQ(std::string(PQgetvalue(r.get(), i, 2)), c.text.isNull() ? "t" : "f") << i;
        EXPECT_EQ(QString::fromUtf8(PQgetvalue(r.get(), i, 1)), c.text.isNull() ? QString() : c.text) << i;
        EXPECT_EQ(std::string(PQgetvalue(r.get(), i, 4)), c.amount ? "f" : "t") << i;
        if (c.amount && std::string(c.amount) != "1e3") {
            EXPECT_STREQ(PQgetvalue(r.get(), i, 3), c.amount) << i;
        }
    }
    EXPECT_STREQ(PQgetvalue(r.get(), 5, 3), "1000");
    // A lone surrogate is no character: the replacement character goes instead of a broken byte.
    QByteArray lone;
    OciCopyAppendRow(lone, {QStringLiteral("x"), QString(QChar(0xd800)) + QStringLiteral("y")}, 3);
    EXPECT_EQ(lone, QByteArray("x\t\xEF\xBF\xBDy\t\\N\n"));
}

// A value the column refuses fails the whole copy: its error names the row, none of the rows
// stays, the transaction's earlier work does, and the session goes on. So for a feeder that
// fails, and for a statement that is no COPY FROM STDIN, which is undone.
TEST_F(Oci, AFailedCopyKeepsNoneOfItsRows)
{
    exec(admin.get(), "drop table if exists oci_copy; create table oci_copy (n int, amount numeric)");
    s->StartTransaction();
    s->Execute(QStringLiteral("insert into oci_t values (1, 'earlier')"));
    const QByteArray bad = Rows({{QStringLiteral("1"), QStringLiteral("1.5")},
                                 {QStringLiteral("2"), QStringLiteral("2")},
                                 {QStringLiteral("3"), QStringLiteral("1,5")},
                                 {QStringLiteral("4"), QStringLiteral("4")}},
                                2);
    const EOciError e = ErrorOf<EOciError>([&] { s->CopyIn(QStringLiteral("copy oci_copy from stdin"), Pieces(bad, 5)); });
    EXPECT_EQ(e.RowIndex(), 2);
    EXPECT_EQ(e.SqlState(), "22P02");
    EXPECT_TRUE(e.Message().contains(QLatin1String("line 3"))) << e.Message().toStdString();
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select count(*) from oci_copy")), QStringLiteral("0"));

    int calls = 0;
    const auto failing = [&]() -> QByteArray {
        if (++calls == 3)
            throw std::runtime_error("the file went away");
        return "5\t5\n";
    };
    EXPECT_THROW(s->CopyIn(QStringLiteral("copy oci_copy from stdin"), failing), std::runtime_error);
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select count(*) from oci_copy")), QStringLiteral("0"));

    const EOciError notCopy = ErrorOf<EOciError>(
        [&] { s->CopyIn(QStringLiteral("delete from oci_t"), [] { return QByteArray(); }); });
    EXPECT_EQ(notCopy.Kind(), TOciErrorKind::Layer);
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select string_agg(name, ',') from oci_t")), QStringLiteral("earlier"));

    EXPECT_EQ(s->CopyIn(QStringLiteral("copy oci_copy from stdin"), Pieces("6\t6\n7\t7\n", 64)), 2);
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select string_agg(n::text, ',' order by n) from oci_copy"), "6,7");
    EXPECT_EQ(scalar(admin.get(), "select string_agg(name, ',') from oci_t"), "earlier");
    // Outside a transaction a failed copy ends the one it began: nothing is left open.
    EXPECT_THROW(s->CopyIn(QStringLiteral("copy oci_copy from stdin"), Pieces("x\t1\n", 64)), EOciError);
    EXPECT_FALSE(s->InTransaction());
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select count(*) from oci_copy")), QStringLiteral("2"));
}

// A break while the rows are being sent cancels the copy: the rest is not sent, none of the rows
// is kept, and the session goes on.
TEST_F(Oci, ABreakCancelsTheCopy)
{
    exec(admin.get(), "drop table if exists oci_copy; create table oci_copy (n int, amount numeric)");
    int calls = 0;
    const auto feeder = [&]() -> QByteArray {
        if (++calls == 2) {
            EXPECT_TRUE(s->Break());
        }
        return calls > 100 ? QByteArray() : QByteArray("1\t1\n");
    };
    const EOciError e = ErrorOf<EOciError>([&] { s->CopyIn(QStringLiteral("copy oci_copy from stdin"), feeder); });
    EXPECT_EQ(e.Kind(), TOciErrorKind::Canceled) << e.Message().toStdString();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(s->InTransaction());
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select count(*) from oci_copy")), QStringLiteral("0"));
}
