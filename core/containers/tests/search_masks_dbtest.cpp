// Search conditions run for real: which rows of a small table each mask finds.
#include <gtest/gtest.h>

#include "base/bind_variables.h"
#include "containers/search_masks.h"
#include "ground/exceptions.h"
#include "testdb.h"

#include <QStringList>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

using namespace bvxtest;

namespace {

using Ids = std::vector<int>;

// ":name" references become "$n" parameters (one number per distinct name) carrying the text of
// the bind variable of that name.
struct PositionalQuery {
    // Entry i of values and nulls belongs to parameter $i+1, so the two vectors must grow
    // together.
    std::string sql;
    std::vector<std::string> values;
    std::vector<bool> nulls;
};

// Rewrites named binds for libpq, which takes numbered parameters. Text between references is
// copied unchanged, and a name without a bind variable throws, so a condition that forgot to
// register its value fails loudly. A null binds is fine as long as the SQL has no references.
PositionalQuery ToPositional(const QString &sql, const TbuBindVariables *binds)
{
    PositionalQuery q;
    QString out;
    QStringList names;
    int last = 0;  // 0-based end of the text already copied
    for (;;) {
        // FindBindVariable() counts from 1 and its length includes the colon. In "a = :p" it gives
        // pos 5 and len 2: four characters are copied, the name is mid(5, 1) = "p", and last
        // becomes 6.
        int pos = last + 1, len = 0;
        if (!FindBindVariable(sql, pos, len))
            break;
        out += sql.mid(last, pos - 1 - last);
        const QString name = TbuBindVariables::NormalizeName(sql.mid(pos, len - 1));
        // A repeated name reuses its number, so ":a or :b or :a" becomes "$1 or $2 or $1" with two
        // values.
        qsizetype index = names.indexOf(name);
        if (index < 0) {
            names.append(name);
            index = names.size() - 1;
            const TbuBindVariable *v = binds ? binds->Values(name) : nullptr;
            if (!v)
                throw std::runtime_error("no bind variable " + name.toStdString());
            q.values.push_back(v->AsString().toStdString());
            q.nulls.push_back(v->IsNull());
        }
        out += QStringLiteral("$%1").arg(index + 1);
        last = pos - 1 + len;
    }
    // Copies what follows the last reference, or the whole statement if there was none.
    out += sql.mid(last);
    q.sql = out.toStdString();
    return q;
}

class SearchMasksDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        conn = connectTestDb();
        // A temporary table belongs to this session and vanishes with it, so no cleanup is needed.
        exec(conn.get(), "create temp table people (id int primary key, name text not null)");
        // Rows come in near pairs that differ where a wildcard could leak: "50%" and "50 руб",
        // user_name and username, a*b and axb. Adding or removing a row means adjusting All() and
        // the full id lists below.
        exec(conn.get(), "insert into people values"
                         " (1, 'Иванов Пётр'), (2, 'ИВАНОВА Анна'), (3, 'Скидка 50%'), (4, 'Скидка 50 руб'),"
                         " (5, 'user_name'), (6, 'username'), (7, 'O''Brien'), (8, 'a*b'), (9, 'axb'),"
                         " (10, 'a\\b'), (11, 'ab'), (12, '100'), (13, '1000'), (14, 'Ёлкин'),"
                         " (15, 'ctl' || chr(1) || 'x'), (16, 'ctlx'), (17, '10:30 a?'),"
                         " (18, 'Straße 5')");
    }

    // Ids of the rows that satisfy the condition; an empty condition restricts nothing.
    Ids Select(const QString &condition, const TbuBindVariables *binds = nullptr)
    {
        // The fixed order lets the result be compared directly with an ascending list of ids.
        const QString sql = QStringLiteral("select id from people where ")
                            + (condition.isEmpty() ? QStringLiteral("true") : condition) + QStringLiteral(" order by id");
        const PositionalQuery q = ToPositional(sql, binds);
        std::vector<const char *> values;
        // The pointers refer to strings owned by q, which outlives the query. A null pointer is
        // how libpq is told to send SQL NULL.
        for (size_t i = 0; i < q.values.size(); ++i)
            values.push_back(q.nulls[i] ? nullptr : q.values[i].c_str());
        PGresultPtr r(PQexecParams(conn.get(), q.sql.c_str(), int(values.size()), nullptr, values.data(), nullptr,
                                   nullptr, 0));
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK) {
            ADD_FAILURE() << q.sql << ": " << PQerrorMessage(conn.get());
            // No row has the id -1, so the caller's comparison fails too and shows which mask
            // caused the error.
            return {-1};
        }
        Ids ids;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            ids.push_back(std::stoi(PQgetvalue(r.get(), i, 0)));
        return ids;
    }

    Ids All()
    {
        // Must equal the ids 1 to 18 inserted in SetUp.
        Ids ids(18);
        std::iota(ids.begin(), ids.end(), 1);
        return ids;
    }

    PGconnPtr conn;
};

}  // namespace

TEST_F(SearchMasksDb, LiteralConditionsFindTheRightRows)
{
    // The flags are caseInsensitive and exact. Without exact the mask may match inside the name,
    // as "50%" does in row 3. The star also matches nothing, so "a*b" finds "ab", while "?" needs
    // one character: in "*50?*" it is the percent sign of row 3 or the space of row 4.
    struct Case {
        const char16_t *mask;
        bool caseInsensitive;
        bool exact;
        Ids expected;
    } cases[] = {
        {u"иванов", true, false, {1, 2}},
        {u"иванов", false, false, {}},
        {u"Иванов", false, false, {1}},
        {u"ёлкин", true, false, {14}},
        {u"иванов*анна", true, true, {2}},
        {u"50%", false, false, {3}},
        {u"*50?*", false, false, {3, 4}},
        {u"user_name", false, true, {5}},
        {u"user_name", false, false, {5}},
        {u"user?name", false, true, {5}},
        {u"O'Brien", false, true, {7}},
        {u"o'brien", true, false, {7}},
        {u"a\\*b", false, true, {8}},
        {u"a*b", false, true, {8, 9, 10, 11}},
        {u"a\\\\b", false, true, {10}},
        {u"a\\\\b", false, false, {10}},
        {u"100", false, true, {12}},
        {u"100*", false, false, {12, 13}},
        {u"10:30 a\\?", false, true, {17}},
        {u"x' or '1'='1", false, true, {}},
        {u"x' or '1'='1", true, false, {}},
    };
    for (const Case &c : cases) {
        const QString mask = QString::fromUtf16(c.mask);
        const QString cond = MakeOraMaskCondition(mask, c.caseInsensitive, c.exact);
        // The condition starts with its operator and is appended to the column. A case-insensitive
        // mask is upper-cased, so the column has to be folded as well or "иванов" would find
        // nothing.
        const QString field = c.caseInsensitive ? QStringLiteral("upper(name)") : QStringLiteral("name");
        EXPECT_EQ(Select(field + cond), c.expected) << mask.toStdString() << " -> " << cond.toStdString();
    }
    // A mask of wildcards only gives no condition at all.
    EXPECT_EQ(Select(MakeOraMaskCondition(QStringLiteral("**"), true, false)), All());
}

TEST_F(SearchMasksDb, EscapeChosenAmongLettersWorksUnderUpper)
{
    // With every punctuation candidate in the mask the escape is a letter; a lower-case "a" of the
    // mask must not become that escape once upper-cased.
    exec(conn.get(), "insert into people values (100, '~`!@#$^&+-*/=|;:,.(){}[]<>%a')");
    // The star is escaped to remain text, so the mask describes the inserted row character for
    // character.
    const QString mask = QStringLiteral("~`!@#$^&+-\\*/=|;:,.(){}[]<>%a");
    EXPECT_EQ(Select(QStringLiteral("upper(name)") + MakeOraMaskCondition(mask, true, false)), Ids({100}));
    EXPECT_EQ(Select(QStringLiteral("name") + MakeOraMaskCondition(mask, false, false)), Ids({100}));
}

TEST_F(SearchMasksDb, BoundPatternsFindTheRightRows)
{
    // A single backslash at the end ties the match to the end of the name: "100\" finds row 12 but
    // not 1000 in row 13. A doubled one stands for a real backslash, as in row 10.
    struct Case {
        const char16_t *text;
        Ids expected;
    } cases[] = {
        {u"иванов", {1, 2}},
        {u"Иванов Пётр\\", {1}},
        {u"иванов\\", {}},
        {u"ёлк", {14}},
        {u"50%", {3}},
        {u"user_name", {5}},
        {u"o'brien", {7}},
        {u"' or ''='", {}},
        {u"a\\*b", {8}},
        {u"a*b", {8, 9, 10, 11}},
        {u"a\\\\b", {10}},
        {u"100\\", {12}},
        {u":name", {}},
        // The pattern's escape typed by the user is text, also at the very end.
        {u"ctl\x01x\\", {15}},
        {u"ctl\x01\\", {}},
        // Upper case on both sides letter by letter, as the server folds: ß stays ß.
        {u"straße", {18}},
        {u"STRAßE 5\\", {18}},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        TbuBindVariables binds;
        // BindValue() does two things: it stores the pattern in binds and returns the condition
        // that refers to it. The same binds must therefore go to Select().
        const QString cond =
            binds.BindValue(QStringLiteral("upper(name)"), bcoLike, QStringLiteral("search"), MakeSearchLikePattern(text));
        EXPECT_EQ(Select(cond, &binds), c.expected) << text.toStdString();
    }
}

TEST_F(SearchMasksDb, OneBoundPatternOverSeveralColumns)
{
    TbuBindVariables binds;
    // The value is added once and referred to twice, so both columns are compared with the same
    // $1. The "::text" cast also has to be passed over by the bind search, or ToPositional() would
    // throw for an unknown variable.
    binds.Add(QStringLiteral("search"), MakeSearchLikePattern(QStringLiteral("50%")));
    const QString cond = QLatin1Char('(') + MakeLikeChr1Condition(QStringLiteral("upper(name)"), QStringLiteral(":search"))
                         + QStringLiteral(" or ")
                         + MakeLikeChr1Condition(QStringLiteral("upper(id::text)"), QStringLiteral(":search"))
                         + QLatin1Char(')');
    EXPECT_EQ(Select(cond, &binds), Ids({3}));

    TbuBindVariables negated;
    Ids others = All();
    others.erase(std::find(others.begin(), others.end(), 3));
    // Select() receives the address of negated and reads it only after its arguments are
    // evaluated, so the value is bound by then. The result is the exact complement of row 3
    // because name is never null; a null would satisfy neither like nor not like.
    EXPECT_EQ(Select(negated.BindValue(QStringLiteral("upper(name)"), bcoNotLike, QStringLiteral("p"),
                                       MakeSearchLikePattern(QStringLiteral("50%"))),
                     &negated),
              others);
}

TEST_F(SearchMasksDb, CharacterAndMaskListsAreBoundAndALoneStarMeansEveryRow)
{
    // The conditions and the rows they find; every user text is a bound value.
    struct Case {
        // Items are separated by commas and combined with "or": "10*, ab" finds 12, 13 and 17 by
        // the first and 11 by the second. Unlike the searches above, an item without wildcards
        // must equal the whole name.
        const char16_t *masks;
        Ids expected;
    } cases[] = {
        {u"100, 1000", {12, 13}},
        {u"10*, ab", {11, 12, 13, 17}},
        {u"50%", {}},                     // no wildcard: the literal text, which no row is
        {u"Скидка 50%", {3}},
        {u"Скидка 50?*", {3, 4}},
        {u"user_name", {5}},              // "_" is literal
        {u"a\\*b, O'Brien", {7, 8}},
        {u"x' or '1'='1", {}},
        {u" , ,", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
        {u"100, *", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.masks).toStdString());
        // A new set for each case, since the bind names come from the column and would be the same
        // again.
        TbuBindVariables binds;
        const QString cond = MakeMasksOrCondition(QString::fromUtf16(c.masks), QStringLiteral("p.name"), &binds);
        // The masks include quotes, so a quote in the SQL would mean that user text was written
        // into it.
        EXPECT_FALSE(cond.contains(u'\''));
        // The test table has no alias p, so the qualified name is shortened on a copy. An empty
        // condition, as " , ," gives, selects all rows.
        EXPECT_EQ(Select(QString(cond).replace(QStringLiteral("p.name"), QStringLiteral("name")), &binds), c.expected);
    }
    TbuBindVariables binds;
    // The list is split by kind: 123 has no wildcard and goes to the "_eq" array, while 45* goes
    // to "_like" as 45%. The dot of the column becomes an underscore in the bind names.
    EXPECT_EQ(MakeMasksOrCondition(QStringLiteral("123, 45*"), QStringLiteral("bc.phone"), &binds),
              QStringLiteral("(bc.phone = any(cast(:bc_phone_eq as varchar[])) or bc.phone like any(cast(:bc_phone_like as "
                             "varchar[])))"));
    EXPECT_EQ(binds.Values(QStringLiteral("bc_phone_like"))->AsString(), QStringLiteral("{\"45%\"}"));

    // Characters: one value each, a quote among them as data.
    TbuBindVariables chars;
    const QString in = MakeCharsInCondition(QStringLiteral("TI"), QStringLiteral("bc.call_type"), &chars);
    EXPECT_EQ(in, QStringLiteral("bc.call_type = any(cast(:bc_call_type_chars as varchar[]))"));
    EXPECT_EQ(chars.Values(QStringLiteral("bc_call_type_chars"))->AsString(), QStringLiteral("{\"T\",\"I\"}"));
    // No characters means no restriction, not a condition that matches nothing.
    EXPECT_TRUE(MakeCharsInCondition(QString(), QStringLiteral("bc.call_type"), &chars).isEmpty());
    // The last value is a single quote character, doubled twice for SQL.
    exec(conn.get(), "create temp table codes (c char(1)); insert into codes values ('T'), ('I'), ('P'), ('''')");
    TbuBindVariables q;
    const QString quote = MakeCharsInCondition(QStringLiteral("'I"), QStringLiteral("c"), &q);
    const PositionalQuery pq = ToPositional(QStringLiteral("select count(*) from codes where ") + quote, &q);
    // The condition refers to one array, so a single parameter is passed. The pointer stays valid
    // as long as pq does.
    const char *v = pq.values[0].c_str();
    PGresultPtr r(PQexecParams(conn.get(), pq.sql.c_str(), 1, nullptr, &v, nullptr, nullptr, 0));
    ASSERT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQerrorMessage(conn.get());
    // Two rows match, the quote and I, which shows that the quote travelled as data.
    EXPECT_STREQ(PQgetvalue(r.get(), 0, 0), "2");
    // A field name is the code's: anything else is refused before any SQL is made.
    EXPECT_THROW(MakeMasksOrCondition(QStringLiteral("1"), QStringLiteral("x; drop table codes"), &q), Exception);
}
