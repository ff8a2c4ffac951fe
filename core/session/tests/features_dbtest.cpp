// Feature switches, object features, the virtual-operator answers and the old-behaviour switches
// read from the test database.
#include "rules_test_support.h"

#include "containers/data_container.h"

// Changes switch rows and server functions in the test's transaction and reads them back through
// static classes that keep their answers. Many tests follow one order: read a value, change it in
// the database, read it again to see the kept answer, then reset and read the fresh one. The
// caches are separate, so the Reset has to be that of the class under test. Where a function or
// procedure is created or replaced halfway, the connection's metadata may need its own reset too.
TEST_F(RulesDb, SwitchValuesVersionsAndOnOff)
{
    Sql(QStringLiteral("insert into client_side_features (name, version, value) values"
                       " ('T_ZERO', 2, '0'), ('T_EMPTY', 3, ''), ('T_NULL', 4, null), ('T_00', 5, '00'),"
                       " ('T_NO', 6, 'no'), ('T_ONE', 7, '1')"));
    struct Case {
        const char *name;
        int version;
        const char *value;
        bool on;
    };
    // Only '0', an empty value, null and a missing row count as off. The test is on the text, not
    // on a number or a word: '00' and 'no' are both on. A missing row is told from an empty one by
    // its version, -1.
    for (const Case &c : {Case{"T_ZERO", 2, "0", false}, Case{"T_EMPTY", 3, "", false}, Case{"T_NULL", 4, "", false},
                          Case{"T_00", 5, "00", true}, Case{"T_NO", 6, "no", true}, Case{"T_ONE", 7, "1", true},
                          Case{"T_MISSING", -1, "", false}}) {
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(TbvxFeatures::GetFeatureVersion(name), c.version) << c.name;
        EXPECT_EQ(TbvxFeatures::GetFeatureValue(name), QString::fromLatin1(c.value)) << c.name;
        EXPECT_EQ(TbvxFeatures::IsFeatureEnabled(name), c.on) << c.name;
    }
}

TEST_F(RulesDb, ValueComesFromTheServerFunctionWhenItExists)
{
    Sql(QStringLiteral("insert into client_side_features (name, value) values ('T_SRV', 'plain')"));
    // The function answers 'server' for T_SRV while the column holds 'plain', so the result shows
    // which source was read. Other names still get their column value.
    Sql(QStringLiteral("create or replace function get_feature_value(a_name varchar) returns varchar"
                       " language sql stable as $$ select case when a_name = 'T_SRV' then 'server'"
                       " else (select f.value from brovix.client_side_features f where f.name = a_name) end $$"));
    EXPECT_EQ(TbvxFeatures::GetFeatureValue(QStringLiteral("T_SRV")), QStringLiteral("server"));
}

TEST_F(RulesDb, ValueIsThePlainColumnWithoutTheServerFunction)
{
    Sql(QStringLiteral("insert into client_side_features (name, value) values ('T_PLAIN', 'plain')"));
    // Dropped before the first read of T_PLAIN, so the value has to come from the table itself.
    Sql(QStringLiteral("drop function get_feature_value(varchar)"));
    EXPECT_EQ(TbvxFeatures::GetFeatureValue(QStringLiteral("T_PLAIN")), QStringLiteral("plain"));
    // Text that is neither '0' nor empty switches the feature on, whatever it says.
    EXPECT_TRUE(TbvxFeatures::IsFeatureEnabled(QStringLiteral("T_PLAIN")));
}

TEST_F(RulesDb, SwitchesAreCachedUntilReset)
{
    Sql(QStringLiteral("update client_side_features set value = 'ZENTARIS' where name = 'CLIENT_NAME'"));
    // This first read fills the cache that the next update must not reach.
    EXPECT_TRUE(TbvxFeatures::ClientIsZentaris());
    EXPECT_FALSE(TbvxFeatures::ClientIsOrvantel());
    // The name is compared exactly.
    Sql(QStringLiteral("update client_side_features set value = 'orvantel' where name = 'CLIENT_NAME'"));
    // The row already holds the new name, but the kept one is returned until Reset.
    EXPECT_EQ(TbvxFeatures::GetClientName(), QStringLiteral("ZENTARIS"));
    TbvxFeatures::Reset();
    EXPECT_EQ(TbvxFeatures::GetClientName(), QStringLiteral("orvantel"));
    // The lower-case name matches neither client check, so both answer false.
    EXPECT_FALSE(TbvxFeatures::ClientIsOrvantel());
    EXPECT_FALSE(TbvxFeatures::ClientIsZentaris());
}

TEST_F(RulesDb, ServerNumbersAreAskedOncePerSession)
{
    // Without the function the default stands; the function made in this test's transaction
    // (rolled back after it) is asked only after a reset, and each name keeps its own answer.
    const QString fn = QStringLiteral("bvx_test_server_number");
    // With no such function the default 1 is returned, and that answer is kept as well.
    EXPECT_EQ(TbvxFeatures::ServerNumber(fn, 1), 1);
    Sql(QStringLiteral("create function bvx_test_server_number() returns integer language sql as $$ select 3 $$"));
    Sql(QStringLiteral("create function bvx_test_other_number() returns integer language sql as $$ select 7 $$"));
    // The metadata is refreshed first, so the 1 that follows comes from the kept answer and not
    // from an outdated list of functions.
    conn->DBMetainfo()->Reset();
    EXPECT_EQ(TbvxFeatures::ServerNumber(fn, 1), 1) << "asked once per session";
    // A name not asked before goes to the server at once and gives 7, although the first name
    // still answers 1.
    EXPECT_EQ(TbvxFeatures::ServerNumber(QStringLiteral("bvx_test_other_number"), 0), 7);
    TbvxFeatures::Reset();
    EXPECT_EQ(TbvxFeatures::ServerNumber(fn, 1), 3);
    Sql(QStringLiteral("drop function bvx_test_server_number()"));
    conn->DBMetainfo()->Reset();
    EXPECT_EQ(TbvxFeatures::ServerNumber(fn, 1), 3) << "kept until the reset";
    TbvxFeatures::Reset();
    // The function is gone and the cache is empty, so the default of this very call comes back: 5,
    // not the 1 passed earlier.
    EXPECT_EQ(TbvxFeatures::ServerNumber(fn, 5), 5);
}

TEST_F(RulesDb, ObjectsBelongToFeaturesFromThePreloadedRows)
{
    EXPECT_EQ(TbvxObjectsFeatures::ObjectFeature(QStringLiteral("iz36_cmplnts")), QStringLiteral("36_CMPLNTS"));
    EXPECT_EQ(TbvxObjectsFeatures::ObjectFeature(QStringLiteral("voper_features")), QStringLiteral("VOPER"));
    // No feature: always there.
    EXPECT_EQ(TbvxObjectsFeatures::ObjectFeature(QStringLiteral("clients")), QString());
    EXPECT_TRUE(TbvxObjectsFeatures::CheckObjectFeature(QStringLiteral("clients")));
    // The schema switches the requests on; a feature with no switch at all is absent.
    EXPECT_TRUE(TbvxObjectsFeatures::CheckObjectFeature(QStringLiteral("iz36_cmplnts")));
    // The object maps to VOPER, which has no row yet. Compare an object without a feature, which
    // passes the check.
    EXPECT_FALSE(TbvxObjectsFeatures::CheckObjectFeature(QStringLiteral("voper_features")));

    TbuDataContainer *web = db->CreateContainer(QStringLiteral("www_users"), QString());
    EXPECT_EQ(TbvxObjectsFeatures::ContainerFeature(web), QStringLiteral("CLIENT_WEB"));
    Sql(QStringLiteral("insert into client_side_features (name, value) values ('CLIENT_WEB', '0'), ('VOPER', 'y')"));
    // VOPER was already asked for above, so its new row counts only after the reset.
    TbvxFeatures::Reset();
    // The container still belongs to CLIENT_WEB, but the value '0' switches that feature off and
    // the container with it.
    EXPECT_FALSE(TbvxObjectsFeatures::CheckContainerFeature(web));
    EXPECT_TRUE(TbvxObjectsFeatures::CheckObjectFeature(QStringLiteral("voper_features")));
}

TEST_F(RulesDb, VirtualOperatorAnswersAreCachedUntilReset)
{
    EXPECT_FALSE(TbvxSecure::UsingVirtualOper());
    EXPECT_FALSE(TbvxSecure::IsVirtual());
    // The value -1 stands for no company.
    EXPECT_EQ(TbvxSecure::GetCompanyID(), -1);

    Sql(QStringLiteral("insert into client_side_features (name, value) values ('VOPER', '1')"));
    Sql(QStringLiteral("create schema bvx_secure"));
    Sql(QStringLiteral("create function bvx_secure.is_virtual() returns integer language sql as $$ select 1 $$"));
    Sql(QStringLiteral("create function bvx_secure.get_company_id() returns integer language sql as $$ select 7 $$"));
    // This clears the switches only. UsingVirtualOper then sees the new row, while the answers
    // kept by TbvxSecure stay as they were until its own Reset below.
    TbvxFeatures::Reset();
    EXPECT_TRUE(TbvxSecure::UsingVirtualOper());
    // Not asked again before Reset.
    EXPECT_FALSE(TbvxSecure::IsVirtual());
    EXPECT_EQ(TbvxSecure::GetCompanyID(), -1);

    TbvxSecure::Reset();
    EXPECT_TRUE(TbvxSecure::IsVirtual());
    EXPECT_EQ(TbvxSecure::GetCompanyID(), 7);

    // A company of 0 is none.
    Sql(QStringLiteral("create or replace function bvx_secure.get_company_id() returns integer language sql"
                       " as $$ select 0 $$"));
    // The company 7 is still kept here, so without this reset the 0 would not be read.
    TbvxSecure::Reset();
    EXPECT_EQ(TbvxSecure::GetCompanyID(), -1);
}

TEST_F(RulesDb, ShowDeletedIsSentOnlyWhenItChanges)
{
    // The serial column keeps the order of the calls, which the aggregate below relies on.
    Sql(QStringLiteral("create table show_deleted_log (n serial, a_show int)"));
    // The procedure is replaced by one that records its argument, so the log shows exactly which
    // calls reached the server.
    Sql(QStringLiteral("create or replace procedure bvx_session.set_show_deleted(a_show integer) language sql"
                       " as $$ insert into brovix.show_deleted_log (a_show) values (a_show) $$"));
    conn->DBMetainfo()->Reset();
    EXPECT_TRUE(TbvxSecure::CanShowDeleted());
    const auto log = [&] {
        return Scalar(QStringLiteral("select coalesce(string_agg(a_show::text, ',' order by n), '') from show_deleted_log"));
    };
    TbvxSecure::SetShowDeleted(false);
    // Hidden is the assumed starting state, so asking for it sends nothing.
    EXPECT_EQ(log(), QString());
    TbvxSecure::SetShowDeleted(true);
    TbvxSecure::SetShowDeleted(true);
    // The second true repeats the state already sent and adds no row.
    EXPECT_EQ(log(), QStringLiteral("1"));
    TbvxSecure::SetShowDeleted(false);
    EXPECT_EQ(log(), QStringLiteral("1,0"));
    // After Reset the server is taken to hide deleted rows again.
    TbvxSecure::SetShowDeleted(true);
    TbvxSecure::Reset();
    TbvxSecure::SetShowDeleted(false);
    // The last 1 comes from the true before the reset. The false after it equals the assumed state
    // and is not sent, so the log does not end in another 0.
    EXPECT_EQ(log(), QStringLiteral("1,0,1"));
}

TEST_F(RulesDb, OldBehaviourSwitches)
{
    EXPECT_TRUE(TbvxDeprecated::BCRowId());
    EXPECT_TRUE(TbvxDeprecated::ISTRowId());
    EXPECT_FALSE(TbvxDeprecated::UseExtRegCall());

    Sql(QStringLiteral("create or replace function use_ext_reg_call() returns boolean language sql as $$ select true $$"));
    // A failing function answers False (last: the failure aborts the transaction).
    Sql(QStringLiteral("create or replace function bvx_deprecated.jt_bc_row_id() returns boolean language sql"
                       " as $$ select 1 / 0 = 1 $$"));
    // The function now returns true, but the false read at the start is kept until Reset.
    EXPECT_FALSE(TbvxDeprecated::UseExtRegCall());
    TbvxDeprecated::Reset();
    EXPECT_TRUE(TbvxDeprecated::UseExtRegCall());
    // It answered true at first; after the reset the division by zero makes the call fail and the
    // answer false. PostgreSQL refuses further statements in the aborted transaction, so no query
    // may follow here.
    EXPECT_FALSE(TbvxDeprecated::BCRowId());
}
