// The schema check of containers against the test database: missing tables and columns marked
// ignored, sizes and nullability taken from tables and views, once per connection.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/fields.h"
#include "containers/schema_check.h"
#include "test_connection.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Each test gets a newly built table, view and function, made through a raw admin session, and a
// second connection that carries the TbuDatabase under test. Tests declare containers and fields,
// then call IsIgnored(), which runs the check if it is still due, and read the outcome from flags,
// sizes and collected hints. Because the schema is altered through the admin session, the tested
// connection is never told of a change.
class SchemaCheck : public ::testing::Test
{
protected:
    void SetUp() override
    {
        admin = connectTestDb();
        // The cascade also drops sc_v, which depends on sc_t, so leftovers of an earlier run do
        // not block the create statements. The columns cover the size cases: varchar with and
        // without a length, text and char.
        exec(admin.get(), "drop table if exists sc_t cascade;"
                          "create table sc_t (id bigint primary key, name varchar(40) not null, note text, "
                          "code char(3), amount numeric(18,4), kind varchar);"
                          "create view sc_v as select id, name, note from sc_t;"
                          "create or replace function sc_fn(a bigint) returns bigint language sql as 'select a'");
        conn = makeConn();
        db = std::make_unique<TbuDatabase>(conn.get());
        // Collects each report, so that tests can compare the exact wording and count how often a
        // check reported something.
        db->OnCheckIgnoredHint = [this](TbuDataContainer *, QString &h) { hints.append(h); };
    }
    void TearDown() override
    {
        // The database object was built on the raw pointer conn.get(), so it has to go before the
        // connection does.
        db.reset();
        conn.reset();
    }
    // Declares a field whose refname is its own name unless ref gives a column or an expression.
    // ffuNullable is always added, so a field found without it later had it cleared by the check.
    TbuField *add(TbuDataContainer *c, const char *name, TbuDataType type, const char *ref = nullptr,
                  TbuFieldOptions opts = {})
    {
        const QString n = QString::fromLatin1(name);
        return c->CreateField(n, fkData, type, opts | ffuNullable, ref ? QString::fromLatin1(ref) : n);
    }
    PGconnPtr admin;
    std::unique_ptr<TbvxOraConnection> conn;
    std::unique_ptr<TbuDatabase> db;
    QStringList hints;
};

} // namespace

TEST(SchemaCheckText, WholeWordsOnly)
{
    // Underscore, dollar and digits continue a word, so "a" is not found in "a_b", "$a" or "a1". A
    // dot ends one, so "a" is found in "t.a", and the word sought may itself contain a dot. Case
    // does not matter.
    struct Case {
        const char *text, *word;
        bool found;
    } cases[] = {
        {"a_b", "a", false},       {"a_b", "b", false},   {"a + b", "a", true},   {"a + b", "b", true},
        {"nvl(a, 0)", "A", true},  {"xa + a", "a", true}, {"$a", "a", false},     {"t.a", "a", true},
        {"nvl(t.a, 0)", "t.a", true}, {"a1", "a", false}, {"", "a", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ContainsSQLWord(QString::fromLatin1(c.text), QString::fromLatin1(c.word)), c.found)
            << c.text << " / " << c.word;
}

TEST_F(SchemaCheck, MissingTableMarksTheContainerOnly)
{
    TbuDataContainer *c = db->CreateContainer(QStringLiteral("c_missing"), QStringLiteral("sc_missing"));
    TbuField *id = add(c, "id", ftuInt64);
    EXPECT_TRUE(c->IsIgnored());
    // The field keeps its own mark clear although its table is missing: only the container carries
    // the result, and one hint covers both.
    EXPECT_FALSE(id->IsIgnored());
    EXPECT_TRUE(c->State().testFlag(csuIgnoredChecked));
    EXPECT_TRUE(c->State().testFlag(csuFieldsIgnoredChecked));
    EXPECT_EQ(hints, QStringList{QStringLiteral("c_missing [sc_missing] table or view does not exists in DB")});
}

TEST_F(SchemaCheck, ColumnsOfATable)
{
    // These two containers exist so that the SetIgnoredBy() references below have something to
    // name: a missing table, a missing view column and a present one.
    TbuDataContainer *other = db->CreateContainer(QStringLiteral("c_missing"), QStringLiteral("sc_missing"));
    TbuDataContainer *view = db->CreateContainer(QStringLiteral("c_view"), QStringLiteral("sc_v"));
    add(view, "code", ftuString); // not in the view
    add(view, "note", ftuWideString);
    TbuDataContainer *c = db->CreateContainer(QStringLiteral("c_tab"), QStringLiteral("sc_t"));
    TbuField *id = add(c, "id", ftuInt64);
    TbuField *name = add(c, "title", ftuWideString, "NAME"); // matched by refname, any case
    TbuField *note = add(c, "note", ftuWideString);
    // A wrong size is planted here and on kind, so the zeros expected later prove that the check
    // overwrites a size even when the column has no length.
    note->SetMaxSize(99);
    TbuField *code = add(c, "code", ftuString);
    TbuField *kind = add(c, "kind", ftuString);
    kind->SetMaxSize(7);
    TbuField *amount = add(c, "amount", ftuCurrency);
    TbuField *gone = add(c, "gone", ftuInteger);
    // An expression falls with a missing field it mentions: nvl(gone, 0) is ignored while
    // nvl(amount, 0) stays. In not_a_word, gone_too merely contains "gone", so that field stays as
    // well.
    TbuField *usesGone = add(c, "uses_gone", ftuInteger, "nvl(gone, 0)");
    TbuField *usesAmount = add(c, "uses_amount", ftuCurrency, "nvl(amount, 0)");
    TbuField *notAWord = add(c, "not_a_word", ftuInteger, "coalesce(gone_too, 1)");
    TbuField *sum = add(c, "sum", ftuInteger, "id + gone");
    // Calls are judged by whether the function exists: sc_fn was created in SetUp, while sc_no_fn
    // and no_pkg.fn were not.
    TbuField *call = add(c, "call", ftuInt64, "sc_fn(id)");
    TbuField *badCall = add(c, "bad_call", ftuInt64, "sc_no_fn(id)");
    TbuField *pkgCall = add(c, "pkg_call", ftuInt64, "no_pkg.fn(id)");
    // Neither sysdate nor the local field below is a column of sc_t, yet both must stay visible.
    TbuField *pseudo = add(c, "today", ftuDateTime, "sysdate");
    TbuField *local = add(c, "local", ftuInteger, nullptr, ffuLocal);
    TbuField *byContainer = add(c, "by_container", ftuInteger, "id * 2");
    // The reference is either a container name, as here, or container.field, as in the next ones.
    // The field is ignored when the thing named is ignored, even though its own expression, id *
    // 2, would work.
    byContainer->SetIgnoredBy(QStringLiteral("c_missing"));
    TbuField *byField = add(c, "by_field", ftuInteger, "id * 3");
    byField->SetIgnoredBy(QStringLiteral("c_tab.gone"));
    TbuField *byOther = add(c, "by_other", ftuInteger, "id * 4");
    byOther->SetIgnoredBy(QStringLiteral("c_view.code"));
    TbuField *byOtherFound = add(c, "by_other_found", ftuInteger, "id * 5");
    byOtherFound->SetIgnoredBy(QStringLiteral("c_view.note"));

    EXPECT_FALSE(c->IsIgnored());
    EXPECT_TRUE(other->IsIgnored());
    struct Expect {
        TbuField *f;
        bool ignored;
    } expects[] = {
        {id, false},        {name, false},       {note, false},     {code, false},      {kind, false},
        {amount, false},    {gone, true},        {usesGone, true},  {usesAmount, false}, {notAWord, false},
        {sum, true},        {call, false},       {badCall, true},   {pkgCall, true},    {pseudo, false},
        {local, false},     {byContainer, true}, {byField, true},
        {byOther, true},    {byOtherFound, false},
    };
    for (const Expect &e : expects)
        EXPECT_EQ(e.f->IsIgnored(), e.ignored) << qPrintable(e.f->Name());

    // The field is called title, so the 40 of varchar(40) can only have come through its refname.
    EXPECT_EQ(name->MaxSize(), 40);
    EXPECT_EQ(note->MaxSize(), 0); // text is the schema's CLOB
    EXPECT_EQ(code->MaxSize(), 3);
    EXPECT_EQ(kind->MaxSize(), 0); // varchar without a length
    // Primary key and "not null" columns lose the ffuNullable that add() gave them.
    EXPECT_FALSE(id->HasOption(ffuNullable));
    EXPECT_FALSE(name->HasOption(ffuNullable));
    EXPECT_TRUE(note->HasOption(ffuNullable));
    EXPECT_TRUE(amount->HasOption(ffuNullable));

    // The other containers may report too, so the list is searched for one whole entry instead of
    // being compared. Its names stand in the order the fields were created.
    ASSERT_GE(hints.size(), 1);
    EXPECT_TRUE(hints.contains(QStringLiteral("c_tab [sc_t] next columns does not exists in DB: "
                                              "gone, uses_gone, sum, bad_call, pkg_call, by_container, by_field, by_other")))
        << qPrintable(hints.join(u'\n'));
}

TEST_F(SchemaCheck, ColumnsOfAView)
{
    TbuDataContainer *c = db->CreateContainer(QStringLiteral("c_view"), QStringLiteral("sc_v"));
    TbuField *id = add(c, "id", ftuInt64);
    TbuField *name = add(c, "name", ftuWideString);
    TbuField *code = add(c, "code", ftuString); // a column of the table, not of the view
    EXPECT_FALSE(c->IsIgnored());
    EXPECT_FALSE(id->IsIgnored());
    EXPECT_FALSE(name->IsIgnored());
    EXPECT_TRUE(code->IsIgnored());
    // The length declared in the table carries through the view.
    EXPECT_EQ(name->MaxSize(), 40);
    // PostgreSQL describes every column of a view as accepting nulls.
    EXPECT_TRUE(name->HasOption(ffuNullable));
    EXPECT_EQ(hints, QStringList{QStringLiteral("c_view [sc_v] next columns does not exists in DB: code")});
}

TEST_F(SchemaCheck, OncePerConnectionAndAgainAfterInvalidate)
{
    TbuDataContainer *c = db->CreateContainer(QStringLiteral("c_tab"), QStringLiteral("sc_t"));
    TbuField *id = add(c, "id", ftuInt64);
    TbuField *later = add(c, "later", ftuWideString);
    auto clone = c->CreateClone(QStringLiteral("c_clone"), {}, QString());
    // The clone asks its root; both are checked then.
    EXPECT_FALSE(clone->IsIgnored());
    EXPECT_TRUE(c->State().testFlag(csuIgnoredChecked));
    EXPECT_TRUE(clone->State().testFlag(csuIgnoredChecked));
    EXPECT_TRUE(later->IsIgnored());
    EXPECT_TRUE(clone->FieldByName(u"later")->IsIgnored());
    // The missing column exists in both root and clone but is reported once.
    EXPECT_EQ(hints.size(), 1);

    // The schema changes behind the connection's back: the answers stand until invalidated.
    exec(admin.get(), "alter table sc_t add column later varchar(12)");
    // The column exists by now, but the earlier answer is kept and no second hint appears.
    EXPECT_TRUE(later->IsIgnored());
    EXPECT_FALSE(c->IsIgnored());
    EXPECT_EQ(hints.size(), 1);

    db->InvalidateContainers(true);
    EXPECT_FALSE(later->IsIgnored());
    // The size comes from the column just added, varchar(12), so the new check refreshed more than
    // the ignored mark.
    EXPECT_EQ(later->MaxSize(), 12);
    EXPECT_FALSE(id->IsIgnored());
    EXPECT_EQ(hints.size(), 1); // nothing missing, nothing reported

    // A dropped table is only seen after the next invalidation too.
    exec(admin.get(), "drop table sc_t cascade");
    EXPECT_FALSE(c->IsIgnored());
    db->InvalidateContainers(true);
    EXPECT_TRUE(c->IsIgnored());
    // Invalidating through the database reaches the clone as well as its root.
    EXPECT_TRUE(clone->IsIgnored());
}

TEST_F(SchemaCheck, NothingIsCheckedWithoutAConnectedDatabase)
{
    // The connection is declared before the database that uses it, so it is destroyed after it.
    auto idle = makeIdleConn();
    TbuDatabase offline(idle.get());
    TbuDataContainer *c = offline.CreateContainer(QStringLiteral("c_missing"), QStringLiteral("sc_missing"));
    add(c, "id", ftuInt64);
    EXPECT_FALSE(c->IsIgnored());
    // The negative answer must not be recorded as checked. If it were, the container would still
    // pass as present after Connect().
    EXPECT_FALSE(c->State().testFlag(csuIgnoredChecked));
    // Checked on the first use after connecting.
    idle->Connect();
    EXPECT_TRUE(c->IsIgnored());
}

TEST_F(SchemaCheck, NoTableCheckStillHidesFieldsForTheApplication)
{
    TbuDataContainer *c = db->CreateContainer(QStringLiteral("c_missing"), QStringLiteral("sc_missing"));
    // With this option the container passes although sc_missing does not exist, and id is not
    // looked up either.
    c->SetOptions(c->Options() | tfuNoCheckIgnored);
    TbuField *id = add(c, "id", ftuInt64);
    TbuField *secret = add(c, "secret", ftuWideString);
    bool hide = true;
    // Hides one field by pointer for as long as hide is true, which lets the test change the
    // answer between two checks.
    db->OnCheckFieldIsHidden = [&](TbuDataContainer *, TbuField *f, bool &r) { r = hide && f == secret; };
    EXPECT_FALSE(c->IsIgnored());
    EXPECT_FALSE(id->IsIgnored());
    EXPECT_TRUE(secret->IsIgnored());
    // A field hidden by the application is not a missing column, so nothing is reported.
    EXPECT_TRUE(hints.isEmpty());
    c->InvalidateIgnored();
    // HasOption() only reads the flag that the invalidation cleared, while IsIgnored() below runs
    // the check again.
    EXPECT_FALSE(secret->HasOption(ffuIgnored)); // visible until the next check
    hide = false;
    EXPECT_FALSE(secret->IsIgnored());
}

TEST_F(SchemaCheck, DescribeErrorsPassOnAndAreNotRepeated)
{
    TbuDataContainer *c = db->CreateContainer(QStringLiteral("c_tab"), QStringLiteral("sc_t"));
    add(c, "id", ftuInt64);
    // The session is gone: the describe fails once, and the container counts as checked.
    exec(admin.get(), ("select pg_terminate_backend(pid) from pg_stat_activity where datname = '"
                       + testDatabaseName() + "' and pid <> pg_backend_pid()").c_str());
    // Only the admin session survives, as pg_backend_pid() excludes it from the kill. The flag is
    // set despite the exception, so the second call returns quietly instead of describing over the
    // dead session again.
    EXPECT_ANY_THROW(c->IsIgnored());
    EXPECT_TRUE(c->State().testFlag(csuIgnoredChecked));
    EXPECT_NO_THROW(c->IsIgnored());
}
