// Translation of the callers' SQL: binds, Oracle habits and anonymous blocks.
#include <gtest/gtest.h>

#include "oci/oci_error.h"
#include "oci/oci_sql.h"

// Checks, without a server, how callers' SQL is turned into what PostgreSQL accepts. OciMapBinds
// numbers the named binds of one text; OciTranslate builds a plan of one or more steps, each with
// its own SQL and bind list, and asks an optional resolver what kind of routine a name is. What
// cannot be expressed as steps is refused with an EOciError that names the construct. Most tests
// are tables of input and expected text, compared byte for byte, so a change in spacing counts as
// a failure.
TEST(OciBinds, NamesBecomeNumbersOutsideLiteralsCommentsAndCasts)
{
    // Numbers follow first appearance and ignore case: ":a, :B, :a" with a later ":A" gives $1,
    // $2, $1, $1 and the names a, b in lower case, so the name at index i belongs to $i+1.
    // Comments nest as in PostgreSQL: the :e after the inner comment's end is still inside the
    // outer one.
    struct Case {
        const char *in;
        const char *out;
        QStringList names;
    } cases[] = {
        {"select :a, :B, :a from t where x = :A", "select $1, $2, $1 from t where x = $1", {"a", "b"}},
        {"select :1, :2, :1", "select $1, $2, $1", {"1", "2"}},
        {"select ':a' || :b", "select ':a' || $1", {"b"}},
        {"select x::text, :v::int from t", "select x::text, $1::int from t", {"v"}},
        {"select 1 -- :nope\n, :yes", "select 1 -- :nope\n, $1", {"yes"}},
        {"select /* :c /* :d */ :e */ :f", "select /* :c /* :d */ :e */ $1", {"f"}},
        {"select \"a:b\", $$ :x $$, E'it\\'s :y', :z", "select \"a:b\", $$ :x $$, E'it\\'s :y', $1", {"z"}},
        {"select to_char(d, 'HH24:MI:SS') from t where id = :id_1#", "select to_char(d, 'HH24:MI:SS') from t where id = $1", {"id_1#"}},
        {"select 'it''s :q', :r", "select 'it''s :q', $1", {"r"}},
    };
    for (const Case &c : cases) {
        const TOciSqlText t = OciMapBinds(QString::fromUtf8(c.in));
        EXPECT_EQ(t.sql, QByteArray(c.out)) << c.in;
        EXPECT_EQ(t.paramNames, c.names) << c.in;
    }
}

TEST(OciBinds, OracleHabitsAreRewritten)
{
    // A word is rewritten only where it stands for the Oracle feature: sysdate() gets no second
    // pair of brackets, and x.sysdate stays a column. A trailing semicolon is dropped.
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"select bvx_seq.NEXTVAL from dual", "select nextval('bvx_seq') from dual"},
        {"select brovix.s1.currval from dual", "select currval('brovix.s1') from dual"},
        {"select sysdate, systimestamp from dual", "select sysdate(), statement_timestamp() from dual"},
        {"select sysdate() from t;", "select sysdate() from t"},
        {"select x.sysdate from t", "select x.sysdate from t"},
    };
    for (const Case &c : cases) {
        const TOciPlan p = OciTranslate(QString::fromUtf8(c.in));
        // The fatal check keeps steps[0] below from being read out of an empty plan.
        ASSERT_EQ(p.steps.size(), 1u) << c.in;
        EXPECT_EQ(p.steps[0].text.sql, QByteArray(c.out)) << c.in;
    }
}

TEST(OciBlocks, StraightLineBlocksBecomeSteps)
{
    // Names it does not know, here pkg.noargs and pkg.var, come back as None, and then their place
    // in the block decides what becomes of them.
    const TOciRoutineResolver resolve = [](const QString &name) {
        if (name == QLatin1String("pkg.f") || name == QLatin1String("f"))
            return TOciRoutineKind::Function;
        if (name == QLatin1String("pkg.p"))
            return TOciRoutineKind::Procedure;
        return TOciRoutineKind::None;
    };
    // An unknown dotted name becomes a procedure call when it stands alone, a setting read on the
    // right of an assignment and a setting write on the left.
    const TOciPlan p = OciTranslate(QStringLiteral(
        "BEGIN null; pkg.p(:a, p_out => :b); pkg.noargs; :x := f(:y, :y); :z := pkg.f; "
        ":w := pkg.var; pkg.var := :v; insert into t values (:a);commit;END;"), resolve);
    ASSERT_EQ(p.kind, TOciPlanKind::Block);
    // BEGIN and END add no step, while NULL and COMMIT do, so the steps keep the order of the
    // statements, with the commit at index 8.
    ASSERT_EQ(p.steps.size(), 9u);
    EXPECT_EQ(p.steps[0].kind, TOciStepKind::Null);
    EXPECT_EQ(p.steps[1].kind, TOciStepKind::Call);
    EXPECT_EQ(p.steps[1].text.sql, QByteArray("call pkg.p($1, p_out => $2)"));
    ASSERT_EQ(p.steps[1].callArgs.size(), 2u);
    EXPECT_EQ(p.steps[1].callArgs[1].paramName, QStringLiteral("p_out"));
    EXPECT_EQ(p.steps[1].callArgs[1].bindName, QStringLiteral("b"));
    EXPECT_EQ(p.steps[2].text.sql, QByteArray("call pkg.noargs()"));
    EXPECT_EQ(p.steps[3].kind, TOciStepKind::AssignBind);
    EXPECT_EQ(p.steps[3].target, QStringLiteral("x"));
    // Numbering starts afresh in each step: :y is $1 here although :a and :b came earlier in the
    // block, and the repeated :y shares the number.
    EXPECT_EQ(p.steps[3].text.sql, QByteArray("select f($1, $1)"));
    EXPECT_EQ(p.steps[4].text.sql, QByteArray("select pkg.f()"));
    // The second argument makes a setting that was never set read as null instead of raising.
    EXPECT_EQ(p.steps[5].text.sql, QByteArray("select current_setting('pkg.var', true)"));
    EXPECT_EQ(p.steps[6].kind, TOciStepKind::AssignVar);
    // A setting holds text, so null is stored as an empty string; false keeps the value for the
    // session, not just the transaction.
    EXPECT_EQ(p.steps[6].text.sql, QByteArray("select set_config('pkg.var', coalesce(($1)::text, ''), false)"));
    EXPECT_EQ(p.steps[7].text.sql, QByteArray("insert into t values ($1)"));
    EXPECT_EQ(p.steps[8].kind, TOciStepKind::Commit);

    // A routine that is a function is called with SELECT; a bare name in "from dual" too.
    EXPECT_EQ(OciTranslate(QStringLiteral("begin pkg.f(1); end;"), resolve).steps[0].text.sql,
              QByteArray("select pkg.f(1)"));
    EXPECT_EQ(OciTranslate(QStringLiteral("select pkg.f a from dual"), resolve).steps[0].text.sql,
              QByteArray("select pkg.f() a from dual"));

    const TOciPlan a = OciTranslate(QStringLiteral(
        "declare pragma autonomous_transaction; begin insert into log values (:m); commit; end;"));
    EXPECT_TRUE(a.autonomous);
    EXPECT_EQ(a.steps.size(), 2u);
}

TEST(OciBlocks, IntoBindsAreCutFromTheText)
{
    const TOciPlan s = OciTranslate(QStringLiteral("begin select a, (select b from u) into :1, :2 from t where id = :3; end;"));
    ASSERT_EQ(s.steps.size(), 1u);
    // The INTO list is taken out with its binds, so :3 becomes $1, and the blanks on both sides of
    // the cut remain. The comma list inside the brackets is left alone.
    EXPECT_EQ(s.steps[0].text.sql, QByteArray("select a, (select b from u)  from t where id = $1"));
    EXPECT_EQ(s.steps[0].intoBinds, (QStringList{"1", "2"}));
    // SELECT INTO demands one row; RETURNING INTO, below, makes no such demand.
    EXPECT_TRUE(s.steps[0].intoExactlyOne);
    const TOciPlan r = OciTranslate(QStringLiteral("insert into T (A, B) values (:1, :2) returning ID into :3"));
    EXPECT_EQ(r.kind, TOciPlanKind::Statement);
    EXPECT_EQ(r.steps[0].text.sql, QByteArray("insert into T (A, B) values ($1, $2) returning ID "));
    EXPECT_EQ(r.steps[0].intoBinds, (QStringList{"3"}));
    EXPECT_FALSE(r.steps[0].intoExactlyOne);
    EXPECT_EQ(OciTranslate(QStringLiteral("select 1 into :x from dual")).kind, TOciPlanKind::Statement);
}

TEST(OciBlocks, WhatCannotRunIsRefusedByName)
{
    // The third field is the part of the message that tells the caller what to rewrite. "x := 1"
    // is refused because x has neither a colon nor a package part, unlike :x and pkg.var.
    struct Case {
        const char *in;
        const char *construct;
    } cases[] = {
        {"begin if :a = 1 then null; end if; end;", "IF"},
        {"begin for r in (select 1 from dual) loop null; end loop; end;", "FOR"},
        {"declare x number; begin null; end;", "DECLARE"},
        {"begin x := 1; end;", "local variable"},
        {"begin select 1 into x from dual; end;", "INTO without bind variables"},
        {"begin null; exception when others then null; end;", "EXCEPTION"},
        {"begin null;", "without END"},
        {"begin begin null; end; end;", "BEGIN"},
    };
    for (const Case &c : cases) {
        try {
            OciTranslate(QString::fromUtf8(c.in));
            // Reached only when the translation did not throw, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << c.in;
        } catch (const EOciError &e) {
            // Layer marks a refusal by the translation itself, as no server is involved.
            EXPECT_EQ(e.Kind(), TOciErrorKind::Layer);
            EXPECT_TRUE(e.Message().startsWith(QLatin1String("[BVX] Unsupported construct"))) << c.in;
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.construct))) << qPrintable(e.Message());
        }
    }
}

TEST(OciIdentifiers, OnlyPlainNamesPass)
{
    // At most one dot is accepted, so brovix.clients passes and a.b.c does not; $ and # may follow
    // the first character, but a digit may not start the name.
    for (const char *ok : {"bvx_seq", "brovix.clients", "SEQ$1", "a#b"})
        EXPECT_TRUE(OciIsIdentifier(QString::fromLatin1(ok))) << ok;
    for (const char *bad : {"", "1abc", "a b", "x; drop table t", "a.b.c", "a'b", "\"q\""})
        EXPECT_FALSE(OciIsIdentifier(QString::fromLatin1(bad))) << bad;
    // With false as second argument the schema part is refused too.
    EXPECT_FALSE(OciIsIdentifier(QStringLiteral("a.b"), false));
    EXPECT_THROW(OciCheckIdentifier(QStringLiteral("t where 1=1")), EOciError);
}
