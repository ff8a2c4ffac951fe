// The OCI-like layer's transactions and savepoints, blocks, descriptions, sequences and large objects.
#include "oci_service_fixture.h"

// Checks what a session of the OCI-like layer leaves in the database and what it reports back. The
// service s does the work, and the admin connection, a separate session, looks at the tables, so
// it sees committed rows only. A change opens a transaction that lasts until Commit or Rollback,
// unless auto-commit ends it; a failed statement undoes itself alone. The later tests follow
// values through blocks, object descriptions, sequences and large objects, and many of their steps
// build on rows left by the steps before.
TEST_F(Oci, ImplicitTransactionSeenFromAnotherSession)
{
    // For a select, Execute returns the number of rows; for the insert below it returns the rows
    // changed.
    EXPECT_EQ(s->Execute(QStringLiteral("select 1 from generate_series(1, 3)")), 3);
    EXPECT_FALSE(s->InTransaction()); // a select needs none
    EXPECT_EQ(s->Execute(QStringLiteral("insert into oci_t values (1, 'a'), (2, 'b')")), 2);
    EXPECT_TRUE(s->InTransaction());
    // The insert is still uncommitted, so the other session counts none.
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), "0");
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), "2");
    s->Execute(QStringLiteral("delete from oci_t"));
    s->Rollback();
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), "2");
    // Auto-commit of one call, and the auto-commit mode.
    s->Execute(QStringLiteral("insert into oci_t values (3, 'c')"), nullptr, true);
    EXPECT_FALSE(s->InTransaction());
    s->SetAutoCommit(true);
    // The block is one call and is committed as a whole at its end: two rows from the first
    // commit, one from the single auto-commit and these two make 5.
    s->Execute(QStringLiteral("begin insert into oci_t values (4, 'd'); insert into oci_t values (5, 'e'); end;"));
    EXPECT_EQ(scalar(admin.get(), "select count(*) from oci_t"), "5");
}

TEST_F(Oci, AFailedStatementKeepsEarlierWork)
{
    s->Execute(QStringLiteral("insert into oci_t values (1, 'kept')"));
    // PostgreSQL by itself refuses further work after an error until a rollback, so row 1 can
    // survive only because the failed statement is undone separately.
    const EOciError dup = ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("insert into oci_t values (1, 'dup')")); });
    EXPECT_EQ(dup.Kind(), TOciErrorKind::UniqueViolation);
    EXPECT_TRUE(dup.Message().startsWith(QLatin1String("ORA-00001: "))) << qPrintable(dup.Message());
    // A failing block is undone as a whole, its first statement too.
    EXPECT_THROW(s->Execute(QStringLiteral("begin insert into oci_t values (2, 'x'); insert into oci_t values (1, 'y'); end;")),
                 EOciError);
    // A failing select inside the open transaction must not spoil it either; the next insert still
    // works.
    EXPECT_THROW(s->Select(QStringLiteral("select 1/0 from dual")), EOciError);
    s->Execute(QStringLiteral("insert into oci_t values (3, 'also kept')"));
    s->Commit();
    // Row 2 is absent although its own insert succeeded, because it shared a block with the
    // duplicate key.
    EXPECT_EQ(scalar(admin.get(), "select string_agg(id::text, ',' order by id) from oci_t"), "1,3");
}

// A savepoint the caller sets survives the statement that sets it: rolling back to it undoes only
// what came after, and a savepoint outside a transaction begins one, as on Oracle.
TEST_F(Oci, CallersSavepointsOutliveTheirStatements)
{
    // PostgreSQL accepts SAVEPOINT only inside a transaction, so the layer has to begin one first.
    s->Execute(QStringLiteral("savepoint sp_first"));
    EXPECT_TRUE(s->InTransaction());
    s->Execute(QStringLiteral("insert into oci_t values (1, 'kept')"));
    s->Execute(QStringLiteral("SAVEPOINT sp_second"));
    s->Execute(QStringLiteral("insert into oci_t values (2, 'undone')"));
    // Row 2 goes, but the savepoint itself stays defined, and that is why it can still be released
    // after the next insert.
    s->Execute(QStringLiteral("rollback to savepoint sp_second"));
    s->Execute(QStringLiteral("insert into oci_t values (3, 'kept')"));
    // Releasing forgets the savepoint and keeps the work done since, so row 3 is committed with
    // row 1.
    s->Execute(QStringLiteral("release savepoint sp_second"));
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select string_agg(id::text, ',' order by id) from oci_t"), "1,3");
    // A failing statement after a savepoint leaves the savepoint usable.
    s->Execute(QStringLiteral("insert into oci_t values (4, 'kept')"));
    s->Execute(QStringLiteral("savepoint sp_third"));
    s->Execute(QStringLiteral("insert into oci_t values (5, 'undone')"));
    // Row 1 is already committed, so this breaks the primary key; only this statement is undone,
    // and sp_third must still be there for the rollback that follows.
    EXPECT_THROW(s->Execute(QStringLiteral("insert into oci_t values (1, 'dup')")), EOciError);
    // The word SAVEPOINT is optional here. Row 5 came after the savepoint and goes, row 4 came
    // before it and is committed.
    s->Execute(QStringLiteral("rollback to sp_third"));
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select string_agg(id::text, ',' order by id) from oci_t"), "1,3,4");
    // Any case and spacing, and the WORK form.
    s->Execute(QStringLiteral("  Savepoint\tsp_fourth"));
    s->Execute(QStringLiteral("insert into oci_t values (6, 'undone')"));
    s->Execute(QStringLiteral("ROLLBACK  Work\n TO sp_fourth"));
    s->Commit();
    EXPECT_EQ(scalar(admin.get(), "select string_agg(id::text, ',' order by id) from oci_t"), "1,3,4");
}

TEST_F(Oci, BlockForms)
{
    // A schema plays the part of an Oracle package. The procedure has an INOUT and an OUT
    // argument, so one call has to hand back two values.
    exec(admin.get(), "drop schema if exists oci_pkg cascade; create schema oci_pkg;"
                      "create procedure oci_pkg.add(a int, b int, inout total int, out label text) language plpgsql as "
                      "$$ begin total := a + b + coalesce(total, 0); label := 'sum'; end $$;"
                      "create function oci_pkg.twice(x int) returns int language sql as 'select x * 2';"
                      "create function oci_pkg.answer() returns int language sql as 'select 42';"
                      "create table oci_log (m text)");
    TOciParams p;
    p.Add(QStringLiteral("a"), TOciValue::FromInt32(2));
    p.Add(QStringLiteral("t"), TOciValue::FromInt32(10), TOciDirection::InOut);
    p.Add(QStringLiteral("l"), TOciValue::Null(TOciValueType::Text), TOciDirection::Out);
    p.Add(QStringLiteral("x"), TOciValue::Null(TOciValueType::Int64), TOciDirection::Out);
    // The steps share the binds: add gives 2 + 3 + 10 = 15 and writes it to :t, and twice then
    // reads the new value and gives 30. With the value from before the call it would be 20.
    s->Execute(QStringLiteral("begin oci_pkg.add(:a, 3, :t, :l); :x := oci_pkg.twice(:t); end;"), &p);
    EXPECT_EQ(p.Find(QStringLiteral("t"))->Value.AsInt64(), 15);
    EXPECT_EQ(p.Find(QStringLiteral("l"))->Value.AsString(), QStringLiteral("sum"));
    // The function returns a 32-bit int, yet the bind keeps the type the caller declared for it.
    EXPECT_EQ(p.Find(QStringLiteral("x"))->Value.Type(), TOciValueType::Int64);
    EXPECT_EQ(p.Find(QStringLiteral("x"))->Value.AsInt64(), 30);

    // SELECT INTO and RETURNING INTO, and their row-count errors.
    TOciParams into;
    // Binds 1 and 2 only receive values; 3 is the input, and its value 2 picks the row that gives
    // 20 and "row2".
    into.Add(QStringLiteral("1"), TOciValue::Null(TOciValueType::Int64), TOciDirection::Out);
    into.Add(QStringLiteral("2"), TOciValue::Null(TOciValueType::Text), TOciDirection::Out);
    into.Add(QStringLiteral("3"), TOciValue::FromInt32(2));
    s->Execute(QStringLiteral("begin select g * 10, 'row' || g into :1, :2 from generate_series(1, 3) g where g = :3; end;"), &into);
    EXPECT_EQ(into.Find(QStringLiteral("1"))->Value.AsInt64(), 20);
    EXPECT_EQ(into.Find(QStringLiteral("2"))->Value.AsString(), QStringLiteral("row2"));
    // With :3 = 2 the condition matches both 2 and 3, and more than one row for INTO raises
    // Oracle's 1422.
    EXPECT_EQ(ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("begin select g into :1 from generate_series(1, 3) g where g >= :3; end;"), &into); }).OraCode(),
              1422);
    const EOciError none = ErrorOf<EOciError>([&] {
        // The series ends at 3, so nothing matches g > 5, and an empty result raises NoDataFound
        // instead of setting the bind to null.
        s->Execute(QStringLiteral("begin insert into oci_log values ('gone'); select g into :1 from generate_series(1, 3) g where g > 5; end;"), &into);
    });
    EXPECT_EQ(none.Kind(), TOciErrorKind::NoDataFound);
    // RETURNING INTO works on a plain statement as well, without a block around it.
    s->Execute(QStringLiteral("insert into oci_log values ('ret') returning upper(m) into :2"), &into);
    EXPECT_EQ(into.Find(QStringLiteral("2"))->Value.AsString(), QStringLiteral("RET"));
    // This clears the row "ret"; left pending, it would be saved by the commit inside a block
    // further down and show up in the final list.
    s->Rollback();

    // The connection's own fixed texts.
    s->Execute(QStringLiteral("begin null; end;"));
    // A dotted name that is a function is called even without brackets.
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select oci_pkg.answer a from dual")), QStringLiteral("42"));
    s->Execute(QStringLiteral("begin oci_pkg.vars_are_settings := 'on'; end;"));
    // No function has this name, so it is read as the setting that the block above wrote.
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select oci_pkg.vars_are_settings a from dual")), QStringLiteral("on"));
    // Standing alone, an unknown name is taken as a routine call, and it fails when no such
    // routine exists.
    EXPECT_EQ(ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("begin oci_pkg.nothing_like_it; end;")); }).Kind(),
              TOciErrorKind::InvalidParameters);

    // A commit inside a block keeps what came before it, whatever follows.
    EXPECT_THROW(s->Execute(QStringLiteral("begin insert into oci_log values ('one'); commit; insert into oci_log values (1/0); end;")),
                 EOciError);
    // An autonomous block commits on its side session while the main transaction rolls back.
    s->Execute(QStringLiteral("insert into oci_log values ('main')"));
    TOciParams m;
    m.Add(QStringLiteral("m"), TOciValue::FromText(QStringLiteral("side")));
    // The bind has to travel to the side session with the block.
    s->Execute(QStringLiteral("declare pragma autonomous_transaction; begin insert into oci_log values (:m); commit; end;"), &m);
    s->Rollback();
    // "one" was committed before the division by zero, "side" by the side session, and "main" went
    // with the rollback.
    EXPECT_EQ(scalar(admin.get(), "select string_agg(m, ',' order by m) from oci_log"), "one,side");
}

TEST_F(Oci, DescribeTablesRoutinesAndPackages)
{
    exec(admin.get(), "drop schema if exists oci_desc cascade; create schema oci_desc;"
                      "create table oci_desc.t (id bigint not null, name varchar(30), d date, amount numeric(12,2));"
                      "create view oci_desc.v as select id, name from oci_desc.t;"
                      "create procedure oci_desc.p(a int, inout b text, out c numeric, d int default 1) language plpgsql as $$ begin end $$;"
                      "create function oci_desc.f(x int) returns text language sql as 'select x::text';"
                      "create function oci_desc.f(x text, y text) returns text language sql as 'select x || y';");
    // Upper-case names find the lower-case objects, as callers used to Oracle write them.
    const TOciDescription t = s->Describe(QStringLiteral("OCI_DESC.T"));
    ASSERT_EQ(t.Kind, TOciObjectKind::Table);
    ASSERT_EQ(t.Columns.size(), 4u);
    EXPECT_EQ(t.Columns[0].Type, TOciType::Int64);
    EXPECT_FALSE(t.Nullable[0]);
    EXPECT_TRUE(t.Nullable[1]);
    // The declared length comes through as the size, without the header that PostgreSQL adds in
    // its type modifier.
    EXPECT_EQ(t.Columns[1].Size(), 30);
    EXPECT_EQ(t.Columns[2].Type, TOciType::Timestamp); // orafce's date
    EXPECT_EQ(t.Columns[3].Scale(), 2);
    EXPECT_EQ(s->Describe(QStringLiteral("oci_desc.v")).Kind, TOciObjectKind::View);
    EXPECT_EQ(s->Describe(QStringLiteral("oci_t")).Kind, TOciObjectKind::Table); // through the search path

    // Of three parts the leading owner is ignored; no schema of that name is made here.
    const TOciDescription p = s->Describe(QStringLiteral("owner.oci_desc.p"));
    ASSERT_EQ(p.Kind, TOciObjectKind::Procedure);
    ASSERT_EQ(p.Routines.size(), 1u);
    const auto &args = p.Routines[0].Arguments;
    // OUT arguments are listed too, in declared order, so index 2 is c and index 3 is d, the one
    // with a default.
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[1].Name, QStringLiteral("b"));
    EXPECT_EQ(args[1].Direction, TOciDirection::InOut);
    EXPECT_EQ(args[2].Direction, TOciDirection::Out);
    EXPECT_FALSE(args[0].HasDefault);
    EXPECT_TRUE(args[3].HasDefault);
    EXPECT_EQ(s->Describe(QStringLiteral("oci_desc.f")).Routines.size(), 2u); // overloads

    const TOciDescription pkg = s->Describe(QStringLiteral("oci_desc"));
    EXPECT_EQ(pkg.Kind, TOciObjectKind::Package);
    // The procedure and the two overloads of f make 3; the table and the view in the same schema
    // are not counted.
    EXPECT_EQ(pkg.Routines.size(), 3u);
    // Unknown names, a name with a semicolon and one with too many parts give the kind None and do
    // not raise, so a caller can use Describe to ask whether something exists.
    for (const char *missing : {"oci_desc.nothing", "no_such_thing", "a;b", "oci_desc.t.x.y"})
        EXPECT_EQ(s->Describe(QString::fromLatin1(missing)).Kind, TOciObjectKind::None) << missing;
}

TEST_F(Oci, Sequences)
{
    // Starting at 7 makes the results tell apart: 7 and 8 from NEXTVAL, 8 again from CURRVAL,
    // which does not advance, and 9 through the qualified name, which must reach the same
    // sequence.
    exec(admin.get(), "drop sequence if exists oci_seq; create sequence oci_seq start 7");
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select oci_seq.NEXTVAL from dual")), QStringLiteral("7"));
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select oci_seq.nextval from dual")), QStringLiteral("8"));
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select oci_seq.CURRVAL from dual")), QStringLiteral("8"));
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select brovix.oci_seq.nextval from dual")), QStringLiteral("9"));
    // Both spellings must end as the same call and agree within one statement. A true boolean
    // reads as "1" when asked for as a string.
    EXPECT_EQ(scalarOf(*s, QStringLiteral("select sysdate is not null and sysdate() = sysdate from dual")),
              QStringLiteral("1"));
}

TEST_F(Oci, LargeObjectsRoundTrip)
{
    exec(admin.get(), "create table oci_lob (id int, b bytea, c text)");
    // The length is 1.5 MiB and 3 bytes, so it does not end on a round boundary, and the pattern
    // mixes zero bytes with high ones, which would expose cutting at a zero or a text conversion.
    QByteArray blob(1536 * 1024 + 3, '\0');
    for (int i = 0; i < blob.size(); ++i)
        blob[i] = char(i % 251 == 0 ? 0 : i * 7);
    QString clob;
    // The Cyrillic letters take two bytes in UTF-8 and the euro sign three, so lengths in
    // characters and in bytes differ.
    while (clob.size() < 1100 * 1024)
        clob += QStringLiteral("Абонентская плата \u20ac ");
    struct Case {
        int id;
        QByteArray b;
        QString c;
    } cases[] = {{1, blob, clob}, {2, QByteArray("", 0), QString()}, {3, QByteArray("\0\0\0", 3), QStringLiteral("x")}};
    for (const Case &k : cases) {
        TOciParams p;
        p.Add(QStringLiteral("1"), TOciValue::FromInt32(k.id));
        p.Add(QStringLiteral("2"), TOciValue::FromBytes(k.b));
        p.Add(QStringLiteral("3"), TOciValue::FromText(k.c));
        s->Execute(QStringLiteral("insert into oci_lob values (:1, :2, :3)"), &p);
    }
    s->Commit();
    // The batch size of 2 brings ids 1 and 2 together, as rows 0 and 1, and leaves id 3 for the
    // Fetch below.
    auto c = s->Select(QStringLiteral("select b, c, octet_length(b) from oci_lob order by id"), nullptr, 2);
    EXPECT_EQ(c->AsBytes(0, 0), blob);
    EXPECT_EQ(c->AsString(1, 0), clob);
    EXPECT_FALSE(c->IsNull(0, 1)); // an empty BLOB is not null
    EXPECT_EQ(c->AsBytes(0, 1).size(), 0);
    EXPECT_TRUE(c->IsNull(1, 1));  // an empty CLOB is
    ASSERT_EQ(c->Fetch(), 1);      // the second batch comes in binary
    EXPECT_EQ(c->AsBytes(0, 0), QByteArray("\0\0\0", 3));
    // The server counts 3 bytes, so the zeros were stored and not merely padded on reading.
    EXPECT_EQ(c->AsInt64(2, 0), 3);
    // A zero character cannot be stored in text; it is refused, not cut off.
    TOciParams z;
    // The explicit length 3 is needed: taken as a C string, the value would end after "a" and the
    // zero would not reach the check.
    z.Add(QStringLiteral("c"), TOciValue::FromUtf8(QByteArray("a\0b", 3)));
    EXPECT_EQ(ErrorOf<EOciError>([&] { s->Execute(QStringLiteral("insert into oci_lob (c) values (:c)"), &z); }).Kind(),
              TOciErrorKind::Layer);
}
