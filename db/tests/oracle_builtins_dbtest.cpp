// Oracle's built-ins over the types of our schema (DATE columns are timestamp(0), NUMBER is
// numeric, ids bigint, flags smallint), run through the programs' own connection, so that the
// SQL is translated and the binds go as the client sends them.
#include <gtest/gtest.h>

#include "base/bind_variables.h"
#include "base/ora_connection.h"
#include "test_connection.h"
#include "testdb.h"

#include <QDateTime>
#include <QVariant>

using namespace bvxtest;

namespace {

// Rows of the columns our tables have: k = 0 all null, k = 1 with values.
const char *kFixture =
    "create temp table bx_mix (k integer, dt timestamp(0), amount numeric, id bigint, n integer, "
    "flag smallint, name varchar(64), code char(1))";
// The date is read day first, as 6 May, which the expected 2020-05-06 relies on. The id 5000000000
// is above the 32-bit limit of 2147483647, so a built-in that narrowed it to integer would fail or
// give another value.
const char *kRows = "insert into bx_mix values (0, null, null, null, null, null, null, null), "
                    "(1, '06.05.2020 07:08:09', 12.50, 5000000000, 7, 1, 'Иванов', 'Y')";

// Brings a result of any type to one text, so that a single table of cases can hold dates,
// numbers, flags and nulls.
QString text(const QVariant &v)
{
    // This has to come first: toString turns a null into an empty string, which would look the
    // same as empty text.
    if (VarIsNull(v))
        return QStringLiteral("<null>");
    // A fixed pattern keeps the expectation independent of Qt's default date format, and midnight
    // is still written out as 00:00:00.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A boolean becomes true or false here, which is what the cases that compare inside the SQL
    // expect.
    return v.toString();
}

// The C++ type of a bind is part of the case: qlonglong(9) and the string 12 test different paths
// even where the SQL is the same.
struct Case {
    const char *sql;
    QVariantList binds; // one per distinct bind name, in order, typed as the client types them
    const char *expected;
};

// Each test gets a new fixture object from gtest, and with it its own conn. SetUp creates the
// temporary table bx_mix in that session, and run must use the same conn, since no other session
// can see the table.
class OracleBuiltins : public ::testing::Test
{
protected:
    // The table is created without "if not exists", so conn must be a session that does not have
    // bx_mix yet.
    void SetUp() override
    {
        conn->Execute(QString::fromUtf8(kFixture), {}, static_cast<TbuBindVariables *>(nullptr));
        conn->Execute(QString::fromUtf8(kRows), {}, static_cast<TbuBindVariables *>(nullptr));
    }

    // Every case is tried, whatever happened to the one before: a wrong value is an EXPECT, and an
    // Exception is caught per case and reported with its SQL.
    void run(const std::vector<Case> &cases)
    {
        for (const Case &c : cases) {
            const QString sql = QString::fromUtf8(c.sql);
            try {
                // Both sides are compared as UTF-8 bytes, so Cyrillic expectations work as they
                // are written in the source.
                EXPECT_EQ(text(conn->Select(sql, c.binds)).toStdString(), c.expected) << c.sql;
            } catch (const Exception &e) {
                ADD_FAILURE() << c.sql << ": " << e.Message().toStdString();
            }
        }
    }

    // Initialised with the fixture object, so it is ready before SetUp runs.
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
};

// A null bind with no type of its own, so the type of an expression such as nvl(:x, 0) has to come
// from the other argument.
const QVariant kNull = VarNull();

} // namespace

// With k = 0 the column is null and the second argument must come through; with k = 1 the column's
// own value must survive, whatever date type stands beside it. Comparing with sysdate inside the
// statement avoids an expected value that depends on the clock.
TEST_F(OracleBuiltins, NvlOverDatesAndDateFunctions)
{
    // The time is not midnight, so a bind that lost its time part on the way would show.
    const QVariant day = QDateTime(QDate(2021, 3, 4), QTime(5, 6, 7));
    run({
        {"select nvl(dt, to_date('01.02.2021', 'DD.MM.YYYY')) from bx_mix where k = 0", {}, "2021-02-01 00:00:00"},
        {"select nvl(dt, to_date('01.02.2021', 'DD.MM.YYYY')) from bx_mix where k = 1", {}, "2020-05-06 07:08:09"},
        {"select nvl(to_date('01.02.2021', 'DD.MM.YYYY'), dt) from bx_mix where k = 1", {}, "2021-02-01 00:00:00"},
        {"select nvl(dt, sysdate) = sysdate from bx_mix where k = 0", {}, "true"},
        {"select nvl(dt, sysdate) from bx_mix where k = 1", {}, "2020-05-06 07:08:09"},
        {"select nvl(dt, systimestamp) from bx_mix where k = 1", {}, "2020-05-06 07:08:09"},
        {"select nvl(dt, date '2030-01-01') from bx_mix where k = 0", {}, "2030-01-01 00:00:00"},
        {"select nvl(dt, :d) from bx_mix where k = 0", {day}, "2021-03-04 05:06:07"},
        {"select nvl(:d, dt) from bx_mix where k = 1", {kNull}, "2020-05-06 07:08:09"},
        {"select nvl(:d, sysdate) = sysdate from dual", {kNull}, "true"},
    });
}

// The result must not be squeezed into the type of the first argument: nvl(n, 2.5) over a null
// integer is 2.5, not 2 or 3. Nor may it be narrowed by the second: nvl(id, n) keeps 5000000000.
// Where both are null the answer stays null.
TEST_F(OracleBuiltins, NvlOverMixedNumbers)
{
    run({
        {"select nvl(n, amount) from bx_mix where k = 1", {}, "7"},
        {"select nvl(n, 2.5) from bx_mix where k = 0", {}, "2.5"},
        {"select nvl(amount, n) from bx_mix where k = 1", {}, "12.5"},
        {"select nvl(flag, 0) from bx_mix where k = 0", {}, "0"},
        {"select nvl(flag, 0) from bx_mix where k = 1", {}, "1"},
        {"select nvl(flag, n) from bx_mix where k = 1", {}, "1"},
        {"select nvl(id, n) from bx_mix where k = 1", {}, "5000000000"},
        {"select nvl(n, id) from bx_mix where k = 0", {}, "<null>"},
        {"select nvl(id, 0) from bx_mix where k = 0", {}, "0"},
        {"select nvl(id, amount) from bx_mix where k = 0", {}, "<null>"},
        {"select nvl(amount, 0.5) from bx_mix where k = 0", {}, "0.5"},
        // The client's own binds: 64- and 32-bit integers, doubles, decimals.
        {"select nvl(n, :x) from bx_mix where k = 0", {qlonglong(9)}, "9"},
        {"select nvl(flag, :x) from bx_mix where k = 0", {qlonglong(9)}, "9"},
        {"select nvl(amount, :x) from bx_mix where k = 0", {1.25}, "1.25"},
        {"select nvl(:x, n) from bx_mix where k = 1", {qlonglong(9)}, "9"},
        {"select nvl(:x, 0) from dual", {QVariant::fromValue(Currency::FromUnits(3))}, "3"},
        {"select nvl(:x, 0) from dual", {1.5}, "1.5"},
    });
}

// Text bound beside a number has to become that number: the string 12 plus 1 gives 13. In n =
// nvl(:x, n) a null bind switches the filter off, yet the count is 1 and not 2, because the row
// with k = 0 has a null n and null = null is not true.
TEST_F(OracleBuiltins, NvlOfAnUntypedBindTakesTheOtherArgumentsType)
{
    run({
        {"select nvl(:x, 0) from dual", {kNull}, "0"},
        {"select nvl(:x, 0) from dual", {QStringLiteral("12")}, "12"},
        {"select nvl(:x, 0) + 1 from dual", {QStringLiteral("12")}, "13"},
        {"select nvl(:x, id) from bx_mix where k = 1", {kNull}, "5000000000"},
        {"select nvl(:x, flag) from bx_mix where k = 1", {QStringLiteral("0")}, "0"},
        {"select count(*) from bx_mix where n = nvl(:x, n)", {kNull}, "1"},
        {"select count(*) from bx_mix where n = nvl(:x, n)", {QStringLiteral("7")}, "1"},
        {"select nvl(n, :x) from bx_mix where k = 0", {QStringLiteral("4")}, "4"},
        {"select nvl(name, :x) from bx_mix where k = 0", {QStringLiteral("нет")}, "нет"},
        {"select nvl(code, 'N') from bx_mix where k = 0", {}, "N"},
        {"select nvl(name, code) from bx_mix where k = 1", {}, "Иванов"},
        {"select nvl(:x, :y) from dual", {kNull, QStringLiteral("b")}, "b"},
    });
}

// Oracle gives the first argument's type: a character column beside a number stays text, the
// number becoming its text; an untyped bind beside a number is still that number.
TEST_F(OracleBuiltins, NvlOfACharacterColumnIsText)
{
    // pg_typeof is asked because a number 0 and a text 0 print alike. The same 0 gives character
    // varying beside the column name, but integer beside an untyped null bind. Joining '!' to 2.5
    // shows that the result can be used as text.
    run({
        {"select nvl(name, 0) from bx_mix where k = 1", {}, "Иванов"},
        {"select nvl(name, 0) from bx_mix where k = 0", {}, "0"},
        {"select pg_typeof(nvl(name, 0))::text from bx_mix where k = 0", {}, "character varying"},
        {"select nvl(name, 2.5) || '!' from bx_mix where k = 0", {}, "2.5!"},
        {"select nvl(name, id) from bx_mix where k = 1", {}, "Иванов"},
        {"select nvl(name, amount) from bx_mix where k = 0", {}, "<null>"},
        {"select nvl(name, flag) from bx_mix where k = 1", {}, "Иванов"},
        {"select nvl(code, 7) from bx_mix where k = 0", {}, "7"},
        {"select nvl(code, n) from bx_mix where k = 1", {}, "Y"},
        {"select nvl(code, name) from bx_mix where k = 1", {}, "Y"},
        {"select nvl(name, :x) from bx_mix where k = 0", {qlonglong(5000000000)}, "5000000000"},
        {"select nvl(name, :x) from bx_mix where k = 0", {1.5}, "1.5"},
        {"select nvl(name, :x) from bx_mix where k = 1", {kNull}, "Иванов"},
        {"select pg_typeof(nvl(:x, 0))::text from dual", {kNull}, "integer"},
        {"select pg_typeof(nvl(:x, name))::text from bx_mix where k = 1", {kNull}, "text"},
    });
}

// Arguments after the first are read as pairs of search value and result, with an odd one at the
// end as the default. Unlike a comparison with =, decode treats null as equal to null, so a null
// id gives none. A null flag does not match 1 and falls to the default.
TEST_F(OracleBuiltins, DecodeOverMixedNumbers)
{
    // Search values may be wider or narrower than the column: a bigint id is compared with 1 and
    // with 5000000000 in one call, and a smallint flag with a plain 1. Results may differ in type
    // too, as amount beside 0, which must keep the 12.5.
    run({
        {"select decode(id, 5000000000, 'big', 'small') from bx_mix where k = 1", {}, "big"},
        {"select decode(id, 1, 'one', 'other') from bx_mix where k = 1", {}, "other"},
        {"select decode(id, null, 'none', 'some') from bx_mix where k = 0", {}, "none"},
        {"select decode(id, 1, 'a', 2, 'b', 5000000000, 'c', 'd') from bx_mix where k = 1", {}, "c"},
        {"select decode(flag, 1, 'Да', 'Нет') from bx_mix where k = 1", {}, "Да"},
        {"select decode(flag, 1, 'Да', 'Нет') from bx_mix where k = 0", {}, "Нет"},
        {"select decode(n, 7, amount, 0) from bx_mix where k = 1", {}, "12.5"},
        {"select decode(amount, 12.5, 1, 0) from bx_mix where k = 1", {}, "1"},
        {"select decode(amount, 0, 'zero', 'some') from bx_mix where k = 1", {}, "some"},
        {"select decode(n, 7, dt) from bx_mix where k = 1", {}, "2020-05-06 07:08:09"},
        {"select decode(:x, 1, 'one', 'other') from dual", {qlonglong(1)}, "one"},
        {"select decode(:x, 1, 'one', 'other') from dual", {1}, "one"},
        {"select decode(id, :x, 'same', 'other') from bx_mix where k = 1", {qlonglong(5000000000)}, "same"},
        {"select decode(:x, 'A', 'first', 'other') from dual", {QStringLiteral("A")}, "first"},
        {"select decode(code, 'Y', 1, 0) from bx_mix where k = 1", {}, "1"},
        {"select decode(name, 'Иванов', 1, 0) from bx_mix where k = 1", {}, "1"},
    });
}

// Nulls are skipped together with their separator: bx_mix has two rows, but its lists hold one
// value and no stray comma. Dates are turned to text by the server here, not by the text helper,
// so their format is tested as well.
TEST_F(OracleBuiltins, ListaggOfAnyType)
{
    // The within group form must keep its own sort: descending order gives 3,2,1, and the sort
    // expression may differ from the listed one, as lower(v) beside upper(v). The separator can be
    // a bind or be left out.
    run({
        {"select listagg(v, ',' order by v) from (values (3::bigint), (1), (2)) t(v)", {}, "1,2,3"},
        {"select listagg(v) from (values (1::integer)) t(v)", {}, "1"},
        {"select listagg(v, '; ' order by v) from (values (1.5), (2.25)) t(v)", {}, "1.5; 2.25"},
        {"select listagg(dt, ',') from bx_mix", {}, "2020-05-06 07:08:09"},
        {"select listagg(id, ',') from bx_mix", {}, "5000000000"},
        {"select listagg(name, ', ') from bx_mix", {}, "Иванов"},
        {"select listagg(v, '-' order by v) from (values ('b'), ('a')) t(v)", {}, "a-b"},
        // Oracle's own form, as the screens write it.
        {"select listagg(v, ',') within group (order by v desc) from (values (1), (3), (2)) t(v)", {}, "3,2,1"},
        {"select listagg(v, :d) within group (order by v) from (values ('b'), ('a')) t(v)", {QStringLiteral("+")},
         "a+b"},
        {"select listagg(upper(v), ',') within group (order by lower(v)) from (values ('b'), ('a')) t(v)", {},
         "A,B"},
    });
}

// These values differ from session to session, so each is compared inside the SQL with another way
// to get it. The name given to userenv works in either case, and uid must work with and without
// brackets.
TEST_F(OracleBuiltins, SessionFunctions)
{
    // sys_guid is 16 bytes long, not 32 hex digits. Two calls in one statement must differ, so the
    // function may not be computed once and reused.
    run({
        {"select length(sys_guid()) from dual", {}, "16"},
        {"select sys_guid() <> sys_guid() from dual", {}, "true"},
        {"select userenv('SESSIONID') = sys_context('USERENV', 'SESSIONID') from dual", {}, "true"},
        {"select userenv('sessionid') is not null from dual", {}, "true"},
        {"select userenv('SID') = sys_context('USERENV', 'SID') from dual", {}, "true"},
        {"select uid() = oid from pg_roles where rolname = session_user", {}, "true"},
        {"select uid = oid from pg_roles where rolname = session_user", {}, "true"},
    });
    // An attribute Oracle's USERENV does not know is an error there too.
    EXPECT_THROW(conn->Select(QStringLiteral("select userenv('NO_SUCH_THING') from dual"), QVariantList{}),
                 Exception);
}

// number without a precision must keep the fraction. The 7 in n shows it: halved as a number it is
// 3.5, while integer division would give 3.
TEST_F(OracleBuiltins, CastAsNumber)
{
    run({
        {"select cast('12.5' as number) from dual", {}, "12.5"},
        {"select CAST(n AS NUMBER) / 2 from bx_mix where k = 1", {}, "3.5"},
        {"select cast(amount as number) from bx_mix where k = 1", {}, "12.5"},
        {"select cast(:x as number) from dual", {QStringLiteral("1.25")}, "1.25"},
        {"select cast(:x as number) from dual", {qlonglong(5000000000)}, "5000000000"},
        {"select cast(null as number) from dual", {}, "<null>"},
    });
}

// With two arguments every occurrence is removed. A null search string leaves the text as it was,
// abc, where PostgreSQL's own replace returns null for any null argument. A null source still
// gives null, and the form with three arguments works as usual.
TEST_F(OracleBuiltins, ReplaceWithoutAReplacementRemoves)
{
    run({
        {"select replace('a-b-c', '-') from dual", {}, "abc"},
        {"select replace(name, 'ов') from bx_mix where k = 1", {}, "Иван"},
        {"select replace(:s, :t) from dual", {QStringLiteral("x.y.z"), QStringLiteral(".")}, "xyz"},
        {"select replace('abc', null) from dual", {}, "abc"},
        {"select replace(name, 'x') from bx_mix where k = 0", {}, "<null>"},
        {"select replace('a-b', '-', '+') from dual", {}, "a+b"},
    });
}
