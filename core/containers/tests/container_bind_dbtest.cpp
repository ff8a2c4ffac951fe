// Bind conditions of a container: the texts they build and the rows they select on the server.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "base/db_records.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "test_connection.h"
#include "testdb.h"

#include <QDate>

using namespace bvxtest;

namespace {

// Gives midnight at the start of the day. Inside the fixture's tests it must be called as ::dt,
// because the member field dt hides the plain name.
TDateTime dt(int y, int m, int d) { return QDateTimeToDateTime(QDateTime(QDate(y, m, d), QTime(0, 0))); }

// The condition texts are built by a database object without a connection. Only Codes talks to the
// server, running such a text with the variables the container collected, so a test can check both
// the wording of a condition and the rows it selects.
struct BindFixture : ::testing::Test
{
    TbuDatabase db;
    TbuDataContainer *c = nullptr;
    TbuField *code = nullptr, *name = nullptr, *dt = nullptr, *begDt = nullptr, *endDt = nullptr;
    std::unique_ptr<TbvxOraConnection> conn;

    void SetUp() override
    {
        c = db.CreateContainer(QStringLiteral("items"), QStringLiteral("bind_items"));
        // The alias is put before refnames that have none, so "name" becomes "t.name", while
        // "t.code" is already qualified and stays as it is. The query in Codes has to use the same
        // alias.
        c->SetAlias(QStringLiteral("t"));
        code = c->CreateField(QStringLiteral("code"), fkData, ftuInteger, ffuPrimaryKey, QStringLiteral("t.code"));
        name = c->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("name"));
        dt = c->CreateField(QStringLiteral("dt"), fkData, ftuDate, {}, QStringLiteral("dt"));
        begDt = c->CreateField(QStringLiteral("beg_dt"), fkData, ftuDate, {}, QStringLiteral("beg_dt"));
        endDt = c->CreateField(QStringLiteral("end_dt"), fkData, ftuDate, ffuNullable, QStringLiteral("end_dt"));
    }

    // Codes of the rows of the bind_items table that the condition selects with the container's binds.
    QList<int> Codes(const QString &ACondition)
    {
        // The connection and its temporary table are made on the first call and serve all later
        // calls of the same test.
        if (!conn) {
            conn = makeConn();
            conn->Execute(QStringLiteral(
                              "create temp table bind_items(code int, name text, dt timestamp(0), beg_dt timestamp(0), "
                              "end_dt timestamp(0))"),
                          {}, static_cast<TbuBindVariables *>(nullptr));
            // The rows differ in letter case and hold a literal "_", "%" and backslash for the
            // mask tests. Row 1 has no end date and row 4 no dt, for the null cases. The doubled
            // backslash is C++ notation; the stored text has one.
            conn->Execute(QStringLiteral("insert into bind_items values"
                              "(1,'Anna_1','2024-01-10','2024-01-01',null),"
                              "(2,'anna%2','2024-02-10','2024-02-01','2024-02-28'),"
                              "(3,'Bob','2024-03-10','2024-03-01','2024-03-31'),"
                              "(4,'annA\\x',null,'2023-01-01','2023-12-31')"),
                          {}, static_cast<TbuBindVariables *>(nullptr));
        }
        QList<int> out;
        // The placeholders are filled from the container's current variables, so the condition
        // must be run before the next ClearBindVars.
        auto r = conn->Select(QStringLiteral("select t.code from bind_items t where ") + ACondition +
                                  QStringLiteral(" order by 1"),
                              {}, c->BindVariables());
        for (; !r->Eof(); r->Next())
            out.append(int(r->GetAsInteger(0)));
        return out;
    }
};

} // namespace

TEST_F(BindFixture, ValuesAreBoundUnderNamesMadeFromRefnames)
{
    c->ClearBindVars();
    // The variable name comes from the refname with the dot replaced: "t.code" gives "t_code".
    EXPECT_EQ(c->BindValue(code, bcoEq, 3), QStringLiteral("t.code = :t_code"));
    ASSERT_GE(c->BindVariables()->IndexOf(QStringLiteral("t_code")), 0);
    EXPECT_EQ(Codes(QStringLiteral("t.code = :t_code")), QList<int>{3});
    // The name is taken: the list refuses it again.
    EXPECT_THROW(c->BindValue(code, bcoGt, 1), Exception);

    c->ClearBindVars();
    // In this call the variable name is given and not derived. The "%" remains a wildcard, so "B%"
    // finds Bob. Naming chr(1) as the escape character leaves the backslash, PostgreSQL's default
    // one, an ordinary character.
    EXPECT_EQ(c->BindValue(name, bcoLike, QStringLiteral("x"), QStringLiteral("B%")),
              QStringLiteral("t.name like :x escape chr(1)"));
    EXPECT_EQ(Codes(QStringLiteral("t.name like :x escape chr(1)")), QList<int>{3});
}

TEST_F(BindFixture, BindEqualOfUnassignedNullAndValue)
{
    c->ClearBindVars();
    // An unassigned value means no condition at all, whereas an explicit null asks for "is null".
    // Neither needs a variable, so the list stays empty until a real value is bound.
    EXPECT_EQ(c->BindEqual(dt, QVariant()), QString());
    EXPECT_EQ(c->BindVariables()->Count(), 0);
    const QString isNull = c->BindEqual(dt, VarNull());
    EXPECT_EQ(isNull, QStringLiteral("t.dt is null"));
    EXPECT_EQ(c->BindVariables()->Count(), 0);
    EXPECT_EQ(Codes(isNull), QList<int>{4});
    const QString eq = c->BindEqual(name, QStringLiteral("Bob"));
    EXPECT_EQ(eq, QStringLiteral("t.name = :name"));
    EXPECT_EQ(Codes(eq), QList<int>{3});
}

TEST_F(BindFixture, BetweenAndIntersection)
{
    // Fields are nullable unless told otherwise: a null date then passes.
    c->ClearBindVars();
    EXPECT_EQ(Codes(c->BindBetween(dt, ::dt(2024, 1, 1), ::dt(2024, 2, 10))), (QList<int>{1, 2, 4}));
    dt->SetOptions(dt->Options() & ~TbuFieldOptions(ffuNullable));
    c->ClearBindVars();
    // With the nullable option removed, the text has no branch for nulls and row 4 drops out. The
    // variables were cleared first because dt1 and dt2 would otherwise still be taken.
    const QString between = c->BindBetween(dt, ::dt(2024, 1, 1), ::dt(2024, 2, 10));
    EXPECT_EQ(between, QStringLiteral("t.dt between :dt1 and :dt2"));
    // The end of the period takes the whole last day.
    EXPECT_EQ(Codes(between), (QList<int>{1, 2}));

    c->ClearBindVars();
    // This form asks which rows' periods contain one date. For 15 February 2024, row 2 runs from 1
    // to 28 February, row 3 starts in March and row 4 ended in 2023.
    const QString inPeriod = c->BindBetween(::dt(2024, 2, 15), begDt, endDt);
    // One variable serves both comparisons, and its name joins the two refnames.
    EXPECT_TRUE(c->BindVariables()->IndexOf(QStringLiteral("beg_dtend_dt")) >= 0);
    // The open end of row 1 counts as "still running".
    EXPECT_EQ(Codes(inPeriod), (QList<int>{1, 2}));

    c->ClearBindVars();
    // Periods need only overlap: row 1 begins on 1 January, before the asked period ends on the
    // 5th, and row 4 ends on 31 December, after it begins. Rows 2 and 3 start later.
    const QString meets = c->BindIntersection(begDt, endDt, ::dt(2023, 12, 1), ::dt(2024, 1, 5));
    EXPECT_EQ(Codes(meets), (QList<int>{1, 4}));
}

TEST_F(BindFixture, SearchMasks)
{
    // In the masks "*" stands for a run of characters and "?" for one. So "a*1" finds "Anna_1",
    // while "bo\" finds nothing because no whole value is "bo". A doubled backslash means one
    // literal backslash, which finds row 4.
    struct Case
    {
        const char *mask;
        QList<int> codes;
    };
    // Upper-case search; "%" and "_" typed by the user are text; a trailing "\" asks for the whole value.
    const Case cases[] = {
        {"anna", {1, 2, 4}}, {"na_", {1}},     {"a%2", {2}},       {"bob\\", {3}},
        {"bo\\", {}},        {"a*1", {1}},     {"?OB", {3}},       {"A\\\\x", {4}},
    };
    for (const Case &k : cases) {
        // Without clearing, the second pass would get the name search1 and the expected text would
        // not match.
        c->ClearBindVars();
        const QString text = c->BindSearchMask(name, QString::fromUtf8(k.mask));
        EXPECT_EQ(text, QStringLiteral("upper(t.name) like :search escape chr(1)")) << k.mask;
        EXPECT_EQ(Codes(text), k.codes) << k.mask;
    }

    c->ClearBindVars();
    EXPECT_EQ(c->BindSearchMask(name, QString()), QString());
    EXPECT_EQ(c->BindVariables()->Count(), 0);
    // A second search in the same condition takes the next free name.
    const QString first = c->BindSearchMask(name, QStringLiteral("ann"));
    TbuField *codeText = c->CreateField(QStringLiteral("code_text"), fkCalc, ftuString, {}, QStringLiteral("t.code::text"));
    // Both fields share one variable, and with these flags the text is compared without upper().
    // "ann" alone selects rows 1, 2 and 4; of these only row 2 has a 2 in its name or code.
    const QString second = c->BindSearchMask(QList<TbuField *>{name, codeText}, QStringLiteral("2"), false, false);
    EXPECT_EQ(second,
              QStringLiteral("(t.name like :search1 escape chr(1) or t.code::text like :search1 escape chr(1))"));
    EXPECT_EQ(Codes(first + QStringLiteral(" and ") + second), QList<int>{2});
}
