// Procedure and function wrappers calling real routines of the test database.
#include <gtest/gtest.h>

#include "base/db_metainfo.h"
#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/procedures.h"
#include "test_connection.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// The routines are created once for the suite, while each test gets a connection and a database
// object of its own. Wrappers made in one test are therefore unknown to the next, and so is the
// result of a schema check.
class Wrappers : public ::testing::Test
{
protected:
    // Uses a connection of its own that ends with this method. "If not exists" and "or replace"
    // let the suite run again over routines left by an earlier run.
    static void SetUpTestSuite()
    {
        auto c = makeConn();
        execute(*c, QStringLiteral("create schema if not exists wr_pkg"));
        // One routine covers the three directions: b comes in and goes out as a + b, and c goes
        // out as 'yes' or 'no' by the flag.
        execute(*c, QStringLiteral("create or replace procedure wr_pkg.save(a int, inout b int, out c text, flag boolean) "
                                "language plpgsql as $$ begin b := a + b; c := case when flag then 'yes' else 'no' end; "
                                "end $$"));
        execute(*c, QStringLiteral("create or replace function wr_pkg.get_name(id int) returns text language sql as "
                                "$$ select 'name' || id $$"));
        execute(*c, QStringLiteral("create or replace function wr_pkg.negate(x boolean) returns boolean language sql as "
                                "$$ select not x $$"));
        execute(*c, QStringLiteral("create or replace procedure wr_pkg.two(a int, b int) language plpgsql as "
                                "$$ begin perform a + b; end $$"));
        // Two overloads tell a one-argument call from a two-argument one by the result: over(1)
        // gives 1, over(1, 100) gives 101.
        execute(*c, QStringLiteral("create or replace function wr_pkg.over(a int) returns int language sql as $$ select a $$"));
        execute(*c, QStringLiteral("create or replace function wr_pkg.over(a int, b int) returns int language sql as "
                                "$$ select a + b $$"));
        // Without the commit the tests' own connections would not see the routines.
        c->Commit();
    }
    // The connection is declared before the database that takes its pointer, so it is built first
    // and destroyed last. Keep this order.
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    TbuDatabase db{conn.get()};
};

} // namespace

TEST_F(Wrappers, ProcedureWithInOutAndBooleanParameters)
{
    TbuProcedure *p = db.CreateProcedure(QStringLiteral("save"), QStringLiteral("wr_pkg.save"));
    p->CreateParam(QStringLiteral("a"), ftuInteger, btIn);
    p->CreateParam(QStringLiteral("b"), ftuInteger, btInOut);
    p->CreateParam(QStringLiteral("c"), ftuString, btOut);
    p->CreateParam(QStringLiteral("flag"), ftuBoolean, btIn);
    EXPECT_EQ(p->PrepareQuery(), QStringLiteral("call wr_pkg.save(:a, :b, :c, :flag)"));
    // Values go to the parameters by position, and an out parameter takes a place too: the empty
    // QVariant stands for c so that true reaches flag. In b, 2 + 40 comes back as 42.
    p->Execute(QVariantList{2, 40, QVariant(), true});
    EXPECT_EQ(p->ParamByName(QStringLiteral("b"))->AsInteger(), 42);
    EXPECT_EQ(p->ParamByName(QStringLiteral("c"))->AsString(), QStringLiteral("yes"));
    EXPECT_FALSE(p->IsIgnored());
    EXPECT_THROW(p->ParamByName(QStringLiteral("nope")), EListError);
    // Five values for four parameters are an error; the extra one is not dropped.
    EXPECT_THROW(p->Execute(QVariantList{1, 2, 3, true, 5}), EListError);
}

TEST_F(Wrappers, FunctionsReturnThroughTheResultParameter)
{
    TbuFunction *f = db.CreateFunction(ftuString, QStringLiteral("get_name"), QStringLiteral("wr_pkg.get_name"));
    f->CreateParam(QStringLiteral("id"), ftuInteger, btIn);
    // CreateFunction has already made the result parameter, so it sits at index 0, before id.
    // Execute's list skips it: the single value 7 goes to id and gives 'name7'.
    EXPECT_EQ(f->Parameters()->At(0), f->ResultParam());
    EXPECT_EQ(f->PrepareQuery(), QStringLiteral("select wr_pkg.get_name(:id) into :result"));
    f->Execute(QVariantList{7});
    EXPECT_EQ(f->ParamByName(QStringLiteral("result"))->AsString(), QStringLiteral("name7"));

    TbuFunction *neg = db.CreateFunction(ftuBoolean, QStringLiteral("negate"), QStringLiteral("wr_pkg.negate"));
    neg->CreateParam(QStringLiteral("x"), ftuBoolean, btIn);
    neg->Execute(QVariantList{false});
    EXPECT_TRUE(neg->ResultParam()->AsBool());
    // In SQL "not null" is null, so this checks that a null passes both ways and does not turn
    // into false.
    neg->Execute(QVariantList{VarNull()});
    EXPECT_TRUE(neg->ResultParam()->IsNull());
}

TEST_F(Wrappers, DefaultsUntilAValueIsAssigned)
{
    TbuFunction *f = db.CreateFunction(ftuInteger, QStringLiteral("over2"), QStringLiteral("wr_pkg.over"));
    f->CreateParam(QStringLiteral("a"), ftuInteger, btIn);
    f->CreateParam(QStringLiteral("b"), ftuInteger, btIn)->SetDefaultValue(QStringLiteral("100"));
    // No value is assigned after Reset, so the default of b goes into the statement as the text
    // 100, with no bind for it.
    f->Reset();
    EXPECT_EQ(f->PrepareQuery(), QStringLiteral("select wr_pkg.over(:a, 100) into :result"));
    f->ParamByName(QStringLiteral("a"))->SetAsInteger(1);
    f->Execute();
    // 1 + 100: the call reached the overload with two arguments.
    EXPECT_EQ(f->ResultParam()->AsInteger(), 101);
    // Null is a value too: the bind goes in place of the default.
    f->ParamByName(QStringLiteral("b"))->SetAsVariant(VarNull());
    EXPECT_EQ(f->PrepareQuery(), QStringLiteral("select wr_pkg.over(:a, :b) into :result"));
}

TEST_F(Wrappers, SchemaCheckFindsMissingRoutinesAndArgumentCounts)
{
    TbuProcedure *missing = db.CreateProcedure(QStringLiteral("gone"), QStringLiteral("wr_pkg.no_such"));
    missing->CreateParam(QStringLiteral("a"), ftuInteger, btIn);
    EXPECT_TRUE(missing->IsIgnored());
    // The parameters of a routine that is not in the schema count as ignored along with the
    // wrapper.
    EXPECT_TRUE(missing->Parameters()->At(0)->IsIgnored());

    // The schema's version takes two arguments: the wrapper's last two stay out of the call.
    TbuProcedure *two = db.CreateProcedure(QStringLiteral("two"), QStringLiteral("wr_pkg.two"));
    two->SetOptions(poDescribeParamCount);
    for (const char *n : {"a", "b", "c", "d"})
        two->CreateParam(QString::fromLatin1(n), ftuInteger, btIn);
    EXPECT_FALSE(two->IsIgnored());
    EXPECT_EQ(two->DescCount(), 2);
    EXPECT_EQ(two->PrepareQuery(), QStringLiteral("call wr_pkg.two(:a, :b)"));
    // The list still holds one value for each of the wrapper's four parameters, although the call
    // takes just a and b.
    two->Execute(QVariantList{1, 2, 3, 4});

    TbuProcedure *described = db.CreateProcedure(QStringLiteral("nothere"), QStringLiteral("wr_pkg.nothere"));
    // The option trims arguments of a routine that exists; a missing one is ignored all the same.
    described->SetOptions(poDescribeParamCount);
    EXPECT_TRUE(described->IsIgnored());

    // The check runs once per connection; Invalidate asks again.
    execute(*conn, QStringLiteral("create procedure wr_pkg.no_such(a int) language sql as $$ select 1 $$"));
    // The routine exists by now in this transaction, but the wrapper still gives the answer it got
    // above.
    EXPECT_TRUE(missing->IsIgnored());
    // Both stores of schema data are cleared before asking again: the wrappers' check results and
    // the connection's metadata.
    db.InvalidateProcedures();
    conn->DBMetainfo()->Reset();
    EXPECT_FALSE(missing->IsIgnored());
    // The new procedure was never committed, so the rollback removes it. If it stayed, the first
    // checks of this test would fail on the next run.
    conn->Rollback();
}
