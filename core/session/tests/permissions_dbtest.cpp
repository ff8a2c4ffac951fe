// Permissions questions over the rights tables of the test database, read through the containers of
// the core metadata.
#include <gtest/gtest.h>

#include "base/ora_connection.h"
#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/dictionary_builder.h"
#include "containers/fields.h"
#include "containers/xml_text_reader.h"
#include "session/permissions.h"
#include "test_connection.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

// Checks what TbvxPermissions answers for one staff member of two groups in one application, from
// rights rows the fixture inserts. SetUp loads the core metadata, writes the rows, builds the
// container vx over V_PT and hands the ids to the rule services through SetRulesSource; TearDown
// takes them back. The tests ask by object name, container, field and record, often with a default
// opposite to the expected answer, so that the default cannot pass for a right. Rights are cached
// once asked for, so rows added later count only after Reset. A rights row without a group is a
// default for everybody, and one without an application counts for pt_app too.
struct Permissions : ::testing::Test
{
    std::unique_ptr<TbvxOraConnection> conn = makeConn();
    // Built from conn.get(), so conn has to be declared first; members are destroyed in reverse,
    // which lets the database go before its connection.
    TbuDatabase db{conn.get()};
    std::unique_ptr<TbuXMLDocument> doc;
    // The rule services are handed a pointer to this member, so it has to stay in place until
    // TearDown clears that pointer.
    TbvxRulesSource source;
    TbuDataContainer *vx = nullptr;

    void SetUp() override
    {
        RegisterStdCalcFields(&db);
        doc = LoadXMLFile(QString::fromStdString(sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
        LoadSchemeDefinition(doc.get(), &db, true, false, QString());
        LoadPreloadedData(doc.get(), &db, QString());

        // Groups 1 and 2, one member of both; an application of its own.
        execute(*conn, QStringLiteral(
            "do $$ declare g1 int; g2 int; p int; a int; begin "
            "insert into personal_groups(name) values ('pt_g1') returning personal_group_id into g1; "
            "insert into personal_groups(name) values ('pt_g2') returning personal_group_id into g2; "
            "insert into personal(last_name, personal_group_id) values ('Permtest', g1) returning personal_id into p; "
            "insert into personal_groups_belongs values (p, g2); "
            "insert into applications(name) values ('pt_app') returning application_id into a; "
            "create temp table pt_ids as select g1, g2, p, a; end $$"));
        // obj_code, application (a: ours, o: another), group (0 none, 1, 2), verb, permission
        execute(*conn, QStringLiteral(
            "with r(obj, app, grp, verb, perm) as (values "
            " ('both_groups', 'a', 1, 'B', 1), ('both_groups', 'a', 2, 'B', 0),"
            " ('deny_over_default', null, 0, 'E', 1), ('deny_over_default', null, 1, 'E', 0),"
            " ('grant_over_default', 'a', 0, 'D', 0), ('grant_over_default', 'a', 2, 'D', 1),"
            " ('defaults_only', null, 0, 'C', 0), ('defaults_only', 'a', 0, 'C', 1),"
            " ('other_app', 'o', 1, 'B', 1),"
            " ('frm_ctx:place', 'a', 1, 'B', 1),"
            " ('V_WHOLE', null, 1, 'B', 1),"
            " ('ghost_table', null, 1, 'B', 1),"
            " ('parameter_types.P1', null, 1, 'E', 1),"
            " ('V_PT.CODE', null, 1, 'E', 0)),"
            "o as (insert into app_sec_objects(obj_code) select distinct obj from r returning obj_id, obj_code) "
            "insert into app_sec(application_id, personal_group_id, obj_id, verb, permission) "
            "select case r.app when 'a' then i.a when 'o' then (select min(application_id) from applications) end, "
            "       case r.grp when 1 then i.g1 when 2 then i.g2 end, o.obj_id, r.verb, r.perm "
            "  from r join o on o.obj_code = r.obj cross join pt_ids i"));
        // A null column_name makes a row hold for the whole synonym_name. That may be a view, as
        // V_WHOLE, or a view with a column, as V_PT.NOTE, so the field note gets its rights from a
        // row that names no column. Each row has one flag at 0, and the tests ask for that flag
        // with a default of true.
        execute(*conn, QStringLiteral(
            "insert into app_sec_cols(synonym_name, column_name, can_view, can_add, can_chng, can_del) values "
            " ('V_WHOLE', null, 0, 1, 1, 1), ('V_PT', 'NAME', 1, 1, 0, 1), ('V_PT.NOTE', null, 1, 1, 1, 0)"));
        // Says which column may be edited at which access_lvl: NAME at 1 and 2, CODE at 1 only,
        // NOTE at none.
        execute(*conn, QStringLiteral(
            "insert into view_cols_access values ('V_PT', 'NAME', 1), ('V_PT', 'CODE', 1), ('V_PT', 'NAME', 2)"));
        execute(*conn, QStringLiteral("create temp table v_pt (name text, code text, note text, access_lvl integer, "
                                   "can_chng smallint, can_del smallint)"));
        vx = db.CreateContainer(QStringLiteral("pt"), QStringLiteral("V_PT"));
        // Each field has a lower-case name and an upper-case column, such as name and NAME.
        // FieldByName takes the first; the rows of app_sec_cols and view_cols_access above are
        // written with the second.
        for (const char *n : {"name", "code", "note"})
            vx->CreateField(QString::fromLatin1(n), fkData, ftuString, {}, QString::fromLatin1(n).toUpper());
        // Serves two tests: it is the field with no rights row in FieldRights, and it holds the
        // level by which CanEditField picks the rows of view_cols_access.
        vx->CreateField(QStringLiteral("access_lvl"), fkData, ftuInteger, {}, QStringLiteral("ACCESS_LVL"));
        vx->CreateField(QStringLiteral("can_chng"), fkData, ftuBoolean, {}, QStringLiteral("CAN_CHNG"));
        // The record's own say on deleting: false forbids it and null leaves it allowed, as the
        // records r and none show further down.
        vx->CreateField(QStringLiteral("can_del"), fkData, ftuBoolean, {}, QStringLiteral("CAN_DEL"));

        // The single row comes back as a list in select order, so value(0) is the person and
        // value(1) the application.
        const QVariantList ids = conn->Select(QStringLiteral("select p, a from pt_ids"), QVariantList()).toList();
        source.Database = &db;
        source.PersonalID = ids.value(0).toInt();
        source.ApplicationID = ids.value(1).toInt();
        SetRulesSource(&source);
    }
    void TearDown() override
    {
        // source dies with the fixture, so the services must not keep its address.
        SetRulesSource(nullptr);
        // The hook is shared by all tests and may hold a lambda that captured a test's local
        // variables by reference; left in place, the next test would call into a dead stack frame.
        TbvxPermissions::ObjectFeatureCheck() = nullptr;
    }
};

} // namespace

TEST_F(Permissions, GroupRowsDecideOverDefaultRows)
{
    struct Case { const char *obj; TAllowVerb verb; bool def; bool expected; };
    // The verbs map to the letters in app_sec: view B, new C, edit E, delete D. In defaults_only
    // both rows lack a group, one 0 for any application and one 1 for ours, and the answer is 1.
    // The row of other_app belongs to the lowest application_id, which is another application only
    // as long as one was registered before pt_app; were it counted, the answer would be true.
    const Case cases[] = {
        {"both_groups", avView, false, true},          // one allowing group is enough
        {"deny_over_default", avEdit, true, false},    // a denying group row overrides a granting default
        {"grant_over_default", avDelete, false, true}, // and a granting one a denying default
        {"defaults_only", avNew, false, true},         // no group row: the highest default
        {"other_app", avView, false, false},           // rows of another application do not count
        {"no_rows", avView, true, true},
        {"no_rows", avView, false, false},
        {"both_groups", avEdit, true, true},           // no row for this verb
    };
    for (const Case &c : cases)
        EXPECT_EQ(TbvxPermissions::Allow(QString::fromLatin1(c.obj), c.verb, QString(), c.def), c.expected) << c.obj;
    // The overload that takes the verb as text has to reach the same B rows as avView.
    EXPECT_TRUE(TbvxPermissions::Allow(QStringLiteral("both_groups"), QStringLiteral("browse"), QString(), false));
    // Exists asks whether there is a right for the verb at all and takes no default: both_groups
    // has only B rows, so viewing is found and editing is not.
    EXPECT_TRUE(TbvxPermissions::Exists(QStringLiteral("both_groups"), avView));
    EXPECT_FALSE(TbvxPermissions::Exists(QStringLiteral("both_groups"), avEdit));
}

// Covers the ways from a question to a row: verb name to letter, object and context to obj_code,
// and the feature hook that can refuse before any row counts.
TEST_F(Permissions, VerbNamesContextsAndFeatures)
{
    EXPECT_EQ(AllowVerbName(avNew), QStringLiteral("create"));
    EXPECT_EQ(AllowVerbName(avDelete), QStringLiteral("delete"));
    // Case-sensitive names; an unknown one selects no letter.
    EXPECT_FALSE(TbvxPermissions::Allow(QStringLiteral("both_groups"), QStringLiteral("Browse"), QString(), false));
    // V_WHOLE denies viewing and grants the other verbs, yet a verb that is not known gives back
    // the default, whatever it is.
    EXPECT_TRUE(TbvxPermissions::Allow(QStringLiteral("V_WHOLE"), QStringLiteral("bogus"), QString(), true));

    QStringList asked;
    // Stands for the test of an object's feature: it notes each name it is asked about and
    // switches both_groups off.
    TbvxPermissions::ObjectFeatureCheck() = [&asked](const QString &N) {
        asked << N;
        return N != QLatin1String("both_groups");
    };
    // Object and context are joined with a colon, so this finds the row frm_ctx:place. Without the
    // context the name is frm_ctx alone, which has no row, and the default answers.
    EXPECT_TRUE(TbvxPermissions::Allow(QStringLiteral("frm_ctx"), avView, QStringLiteral("place"), false));
    EXPECT_FALSE(TbvxPermissions::Allow(QStringLiteral("frm_ctx"), avView, QString(), false));
    EXPECT_EQ(asked.value(0), QStringLiteral("frm_ctx")); // the feature test takes the bare name
    // A feature that is off beats both the granting group row and the default of true, and makes
    // Exists deny rows that are there.
    EXPECT_FALSE(TbvxPermissions::Allow(QStringLiteral("both_groups"), avView, QString(), true));
    EXPECT_FALSE(TbvxPermissions::Exists(QStringLiteral("both_groups"), avView));
}

// V_WHOLE has an object row that grants B and a column row with can_view 0, and the column row
// wins. Editing and deleting have no object row: can_chng 1 grants the first against a default of
// false, and can_del is enough for Exists to find the second.
TEST_F(Permissions, WholeViewColumnRightsWinOverObjectRights)
{
    EXPECT_FALSE(TbvxPermissions::Allow(QStringLiteral("V_WHOLE"), avView, QString(), true));
    EXPECT_TRUE(TbvxPermissions::Allow(QStringLiteral("V_WHOLE"), avEdit, QString(), false));
    EXPECT_TRUE(TbvxPermissions::Exists(QStringLiteral("V_WHOLE"), avDelete));
}

TEST_F(Permissions, ContainersParamsAndIgnoredContainers)
{
    TbuDataContainer *ghost = db.CreateContainer(QStringLiteral("ghost"), QStringLiteral("ghost_table"));
    ghost->CreateField(QStringLiteral("id"), fkData, ftuInteger, {}, QStringLiteral("id"));
    // The rights row for ghost_table grants B to the person's group and the default is true, so
    // the refusal comes from the container and not from the rights.
    EXPECT_FALSE(TbvxPermissions::Allow(ghost, avView, QString(), true));
    // The cast picks the container overload; a null container is refused whatever the default.
    EXPECT_FALSE(TbvxPermissions::Allow(static_cast<TbuDataContainer *>(nullptr), avView, QString(), true));
    // V_PT has rows for its columns but none for the view as a whole. Those do not count for the
    // container, so the default comes back in both directions.
    EXPECT_TRUE(TbvxPermissions::Allow(vx, avNew, QString(), true));
    EXPECT_FALSE(TbvxPermissions::Allow(vx, QStringLiteral("browse"), QString(), false));
    // A parameter's right is looked up as parameter_types.P1, the name with its table in front. P2
    // has no such row and falls back to the default.
    EXPECT_TRUE(TbvxPermissions::AllowParam(QStringLiteral("P1"), avEdit, QString(), false));
    EXPECT_FALSE(TbvxPermissions::AllowParam(QStringLiteral("P2"), avEdit, QString(), false));
}

TEST_F(Permissions, FieldRights)
{
    // A column row, a whole-view row for view.column, an object right for view.column, none.
    EXPECT_FALSE(TbvxPermissions::Allow(vx->FieldByName(u"name"), avEdit, true));
    // can_view is 1 in the same row, so a column row can also grant against a default of false.
    EXPECT_TRUE(TbvxPermissions::Allow(vx->FieldByName(u"name"), avView, false));
    EXPECT_FALSE(TbvxPermissions::Allow(vx->FieldByName(u"note"), avDelete, true));
    EXPECT_FALSE(TbvxPermissions::Allow(vx->FieldByName(u"code"), avEdit, true));
    EXPECT_TRUE(TbvxPermissions::Allow(vx->FieldByName(u"access_lvl"), avEdit, true));
    EXPECT_FALSE(TbvxPermissions::Allow(static_cast<TbuField *>(nullptr), avEdit, true));
}

TEST_F(Permissions, ResetReadsTheRightsAgain)
{
    // Has to come before the insert: this question fills the cache that the next one is answered
    // from.
    EXPECT_FALSE(TbvxPermissions::Allow(QStringLiteral("late"), avView, QString(), false));
    // The new row has neither application nor group, so it is a default that applies to our person
    // as soon as it is read.
    execute(*conn, QStringLiteral("with o as (insert into app_sec_objects(obj_code) values ('late') returning obj_id) "
                               "insert into app_sec(obj_id, verb, permission) select obj_id, 'B', 1 from o"));
    EXPECT_FALSE(TbvxPermissions::Allow(QStringLiteral("late"), avView, QString(), false));
    TbvxPermissions::Reset();
    EXPECT_TRUE(TbvxPermissions::Allow(QStringLiteral("late"), avView, QString(), false));
}

TEST_F(Permissions, RecordAndFieldEditRightsByRow)
{
    // Values follow the order of the CreateField calls: name, code, note, access_lvl, can_chng,
    // can_del. So r is at level 1 with deleting forbidden, none has no level, and high is at level
    // 2.
    TbuRecord r = vx->AddRecord({QStringLiteral("n"), QStringLiteral("c"), QStringLiteral("x"), 1, QVariant(), false});
    TbuRecord none = vx->AddRecord({QStringLiteral("n"), QStringLiteral("c"), QStringLiteral("x"), QVariant(), true, QVariant()});
    TbuRecord high = vx->AddRecord({QStringLiteral("n"), QStringLiteral("c"), QStringLiteral("x"), 2, QVariant(), QVariant()});
    // can_chng is null in r, which does not forbid editing.
    EXPECT_TRUE(TbvxPermissions::CanEditRecord(vx, r));
    EXPECT_FALSE(TbvxPermissions::CanDeleteRecord(vx, r));
    EXPECT_TRUE(TbvxPermissions::CanDeleteRecord(vx, none));

    EXPECT_TRUE(TbvxPermissions::CanEditField(vx->FieldByName(u"name"), r));
    EXPECT_TRUE(TbvxPermissions::CanEditField(vx->FieldByName(u"code"), r));
    EXPECT_FALSE(TbvxPermissions::CanEditField(vx->FieldByName(u"note"), r));
    // At level 2 only NAME has a row, so code, editable at level 1, is refused here.
    EXPECT_TRUE(TbvxPermissions::CanEditField(vx->FieldByName(u"name"), high));
    EXPECT_FALSE(TbvxPermissions::CanEditField(vx->FieldByName(u"code"), high));
    EXPECT_TRUE(TbvxPermissions::CanEditField(vx->FieldByName(u"note"), none)); // null level

    // A view without rows: every field denied, and the database asked once.
    execute(*conn, QStringLiteral("create temp table v_empty (name text, access_lvl integer)"));
    // The container names its table v_empty in lower case while the row added below says V_EMPTY;
    // the two still match.
    TbuDataContainer *ve = db.CreateContainer(QStringLiteral("pt_empty"), QStringLiteral("v_empty"));
    ve->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("NAME"));
    ve->CreateField(QStringLiteral("access_lvl"), fkData, ftuInteger, {}, QStringLiteral("ACCESS_LVL"));
    TbuRecord e = ve->AddRecord({QStringLiteral("n"), 1});
    EXPECT_FALSE(TbvxPermissions::CanEditField(ve->FieldByName(u"name"), e));
    execute(*conn, QStringLiteral("insert into view_cols_access values ('V_EMPTY', 'NAME', 1)"));
    // The answer "no rows" is cached like any other, so the row just inserted is not seen before
    // Reset.
    EXPECT_FALSE(TbvxPermissions::CanEditField(ve->FieldByName(u"name"), e));
    TbvxPermissions::Reset();
    EXPECT_TRUE(TbvxPermissions::CanEditField(ve->FieldByName(u"name"), e));

    // No access_lvl field at all.
    TbuDataContainer *plain = db.CreateContainer(QStringLiteral("pt_plain"), QStringLiteral("v_plain"));
    plain->CreateField(QStringLiteral("name"), fkData, ftuString, {}, QStringLiteral("NAME"));
    TbuRecord p = plain->AddRecord({QStringLiteral("n")});
    // Without the field there is no level to compare, so the lack of rows for this view refuses
    // nothing, unlike for v_empty.
    EXPECT_TRUE(TbvxPermissions::CanEditField(plain->FieldByName(u"name"), p));
    EXPECT_TRUE(TbvxPermissions::CanEditRecord(plain, p));
}
