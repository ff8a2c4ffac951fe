// The OCI-like layer's array binds: pipelined chunks and the rows that fail in them.
#include "oci_service_fixture.h"

TEST_F(Oci, ArrayBindsArePipelined)
{
    TOciParamArray a;
    a.Names = QStringList{QStringLiteral("id"), QStringLiteral("name")};
    for (int i = 1; i <= 2000; ++i)
        a.Rows.push_back({TOciValue::FromInt32(i), TOciValue::FromText(QStringLiteral("n%1").arg(i))});
    EXPECT_EQ(s->ExecuteArray(QStringLiteral("insert into oci_t values (:id, :name)"), a).Rows, 2000);
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select count(*) from oci_t")), QStringLiteral("2000"));

    // Stop at the first failing row: nothing of the call stays.
    TOciParamArray b;
    b.Names = a.Names;
    for (int i : {3001, 3002, 5, 3003})
        b.Rows.push_back({TOciValue::FromInt32(i), TOciValue::FromText(QStringLiteral("x"))});
    const EOciError e = ErrorOf<EOciError>([&] { s->ExecuteArray(QStringLiteral("insert into oci_t values (:id, :name)"), b); });
    EXPECT_EQ(e.RowIndex(), 2);
    EXPECT_EQ(e.Kind(), TOciErrorKind::UniqueViolation);
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select count(*) from oci_t where id > 3000")), QStringLiteral("0"));

    // A statement that does not even parse leaves the open transaction's earlier work alone.
    s->Execute(QStringLiteral("insert into oci_t values (4000, 'earlier')"));
    EXPECT_THROW(s->ExecuteArray(QStringLiteral("insert into oci_t valuez (:id, :name)"), b), EOciError);
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select name from oci_t where id = 4000")), QStringLiteral("earlier"));
    s->Execute(QStringLiteral("delete from oci_t where id = 4000"));

    // Collecting the failing rows of a statement that does not parse: its own error, earlier work kept.
    s->Execute(QStringLiteral("insert into oci_t values (4000, 'earlier')"));
    const EOciError unparsed =
        ErrorOf<EOciError>([&] { s->ExecuteArray(QStringLiteral("insert into oci_t valuez (:id, :name)"), b, true); });
    EXPECT_EQ(unparsed.SqlState(), "42601") << unparsed.Message().toStdString();
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select name from oci_t where id = 4000")), QStringLiteral("earlier"));
    s->Execute(QStringLiteral("delete from oci_t where id = 4000"));

    // Collect the failing rows and keep the others.
    const TOciArrayResult r = s->ExecuteArray(QStringLiteral("insert into oci_t values (:id, :name)"), b, true);
    EXPECT_EQ(r.Rows, 3);
    ASSERT_EQ(r.Errors.size(), 1u);
    EXPECT_EQ(r.Errors[0].RowIndex(), 2);
    // New keys read back row by row.
    exec(admin.get(), "create table oci_keyed (id bigserial primary key, name text)");
    TOciParamArray k;
    k.Names = QStringList{QStringLiteral("1"), QStringLiteral("2")};
    k.Directions = {TOciDirection::In, TOciDirection::Out};
    for (const char *n : {"a", "b", "c"})
        k.Rows.push_back({TOciValue::FromText(QString::fromLatin1(n)), TOciValue::Null(TOciValueType::Int64)});
    s->ExecuteArray(QStringLiteral("insert into oci_keyed (name) values (:1) returning id into :2"), k);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(k.Rows[i][1].Type(), TOciValueType::Int64);
        EXPECT_EQ(k.Rows[i][1].AsInt64(), i + 1);
    }

    // A block with one statement is pipelined the same way.
    TOciParamArray d;
    d.Names = QStringList{QStringLiteral(":ID")};
    for (int i : {1, 2, 3})
        d.Rows.push_back({TOciValue::FromInt32(i)});
    EXPECT_EQ(s->ExecuteArray(QStringLiteral("begin delete from oci_t where id = :id; end;"), d).Rows, 3);
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), "2000");
}

// Long arrays go out in chunks, the next one sent before the answers to the one before are
// read: a failing row in any chunk, with another chunk behind it already sent, still stops the
// plain call at that row with nothing kept, and the collecting call at exactly the failing rows.
TEST_F(Oci, ArrayFailuresInLaterChunksStopAtTheirRows)
{
    constexpr int kRows = 1500; // three chunks
    exec(admin.get(), "insert into oci_t values (-1, 'taken')");
    const auto rowsWith = [](std::initializer_list<int> taken) {
        TOciParamArray a;
        a.Names = QStringList{QStringLiteral("id"), QStringLiteral("name")};
        for (int i = 0; i < kRows; ++i) {
            const bool clash = std::find(taken.begin(), taken.end(), i) != taken.end();
            a.Rows.push_back({TOciValue::FromInt32(clash ? -1 : i), TOciValue::FromText(QStringLiteral("n%1").arg(i))});
        }
        return a;
    };
    const QString insert = QStringLiteral("insert into oci_t values (:id, :name)");
    struct Case {
        const char *what;
        int failing;
    };
    for (const Case &c : {Case{"in the first chunk, two behind it", 100}, Case{"in the second, one behind it", 700},
                          Case{"in the last chunk", 1499}}) {
        SCOPED_TRACE(c.what);
        TOciParamArray a = rowsWith({c.failing});
        const EOciError e = ErrorOf<EOciError>([&] { s->ExecuteArray(insert, a); });
        EXPECT_EQ(e.RowIndex(), c.failing);
        EXPECT_EQ(e.Kind(), TOciErrorKind::UniqueViolation);
        EXPECT_FALSE(s->InTransaction());
        EXPECT_EQ(scalarOf(*s, QStringLiteral("select count(*) from oci_t")), QStringLiteral("1"));
    }

    // Inside an open transaction only the call's own work goes; what came before stays.
    s->Execute(QStringLiteral("insert into oci_t values (-2, 'earlier')"));
    TOciParamArray plain = rowsWith({900});
    EXPECT_EQ(ErrorOf<EOciError>([&] { s->ExecuteArray(insert, plain); }).RowIndex(), 900);
    EXPECT_TRUE(s->InTransaction());
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select count(*) from oci_t")), QStringLiteral("2"));

    // Collecting: failures in every chunk, the last row among them; each other row is kept once.
    TOciParamArray b = rowsWith({3, 511, 512, 1100, 1499});
    const TOciArrayResult r = s->ExecuteArray(insert, b, true);
    std::vector<int> failedRows;
    for (const EOciError &e : r.Errors)
        failedRows.push_back(e.RowIndex());
    EXPECT_EQ(failedRows, (std::vector<int>{3, 511, 512, 1100, 1499}));
    EXPECT_EQ(r.Rows, kRows - 5);
    ASSERT_EQ(r.RowCounts.size(), size_t(kRows));
    for (int i : {0, 4, 510, 513, 1099, 1498})
        EXPECT_EQ(r.RowCounts[size_t(i)], 1) << i;
    for (int i : failedRows)
        EXPECT_EQ(r.RowCounts[size_t(i)], 0) << i;
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), std::to_string(kRows - 5 + 2));
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t where id in (3, 511, 512, 1100, 1499)"), "0");

    // Per row, what each statement found: an update of a row that is not there counts 0.
    TOciParamArray u;
    u.Names = QStringList{QStringLiteral("id")};
    for (int id : {0, 3, 1000, 1499, 1498})
        u.Rows.push_back({TOciValue::FromInt32(id)});
    const TOciArrayResult ur = s->ExecuteArray(QStringLiteral("update oci_t set name = 'u' where id = :id"), u);
    EXPECT_EQ(ur.RowCounts, (std::vector<qint64>{1, 0, 1, 0, 1}));
    EXPECT_EQ(ur.Rows, 3);
    s->Rollback();
}
