// The data frame over the test database: going to a record that is not loaded yet, and the
// rights tests of a frame against the rights tables of the user and application.
#include "ui/data_frame.h"

#include "base/ora_connection.h"
#include "base/xml_document.h"
#include "containers/calc_fields.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/dictionary_builder.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "containers/xml_text_reader.h"
#include "session/rules_source.h"

#include "message_boxes.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

void Sql(TbuDBConnection &c, const QString &Text)
{
    c.Execute(Text, {}, static_cast<TbuBindVariables *>(nullptr));
}

class GridFrame : public TswDataFrame
{
    Q_OBJECT
public:
    using TswDataFrame::TswDataFrame;
    TbuRecord Current = nullptr;

protected:
    TbuRecord DoGetCurrentRecord() override { return Current; }
    void DoSetCurrentRecord(TbuRecord R) override { Current = R; }
};

struct FrameDb : ::testing::Test
{
    std::unique_ptr<TbvxOraConnection> conn = bvxtest::makeConn();
    TbuDatabase db{conn.get()};
    TbuDataContainer *c = nullptr;
    TbuField *id = nullptr, *name = nullptr;

    void SetUp() override
    {
        Sql(*conn, QStringLiteral("create temp table frm_plans (id bigint primary key, name text, can_chng smallint, "
                                  "can_del smallint)"));
        Sql(*conn, QStringLiteral("insert into frm_plans values (1, 'Базовый', 1, 1), (2, 'Льготный', 0, null), "
                                  "(3, 'Корпоративный', null, 0)"));
        c = db.CreateContainer(QStringLiteral("frm_plans"), QStringLiteral("FRM_PLANS"));
        id = c->CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey, QStringLiteral("id"));
        name = c->CreateField(QStringLiteral("name"), fkData, ftuWideString, {}, QStringLiteral("name"));
        c->CreateField(QStringLiteral("can_chng"), fkData, ftuBoolean, {}, QStringLiteral("can_chng"));
        c->CreateField(QStringLiteral("can_del"), fkData, ftuBoolean, {}, QStringLiteral("can_del"));
    }
    void TearDown() override { conn->Rollback(); }
    QString NameOf(TbuRecord r) { return r ? name->GetAsString(r) : QString(); }
    TbuRecord ById(qint64 AId)
    {
        TbuRecord r = nullptr;
        return c->Locate(id, AId, r) ? r : nullptr;
    }
};

} // namespace

TEST_F(FrameDb, GoToLoadsAMissingRowAndAddsItToTheFilteredSet)
{
    bvxtest::SinkGuard sink(IDOK);
    c->SQLAutoSelectRecords(QStringLiteral("id = 1"));
    ASSERT_EQ(c->Records()->RecordCount(), 1);
    GridFrame f(nullptr);
    f.SetContainer(c);
    // The frame shows only the rows whose name starts with "Б"; row 3 is in neither.
    f.SetRecordsFilter([this](TbuRecord r) { return NameOf(r).startsWith(QStringLiteral("Б")); });
    f.Init();
    f.GoToID(3); // asked while closed: performed after the open
    EXPECT_EQ(f.Current, nullptr);
    f.Open();
    ASSERT_NE(f.Current, nullptr);
    EXPECT_EQ(NameOf(f.Current), QStringLiteral("Корпоративный"));
    EXPECT_EQ(f.Records()->IndexOf(f.Current) >= 0, true);
    EXPECT_EQ(c->Records()->RecordCount(), 2);

    // A row changed on the server is re-read when gone to; a row that does not exist beeps and
    // leaves the current record alone.
    Sql(*conn, QStringLiteral("update frm_plans set name = 'Базовый+' where id = 1"));
    f.GoToPK({1});
    EXPECT_EQ(NameOf(f.Current), QStringLiteral("Базовый+"));
    f.GoToID(42);
    EXPECT_EQ(NameOf(f.Current), QStringLiteral("Базовый+"));
    EXPECT_EQ(c->Records()->RecordCount(), 2);

    EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty());

    // A row deleted on the server fails its re-read: the error is shown and the row is not
    // focused.
    Sql(*conn, QStringLiteral("delete from frm_plans where id = 3"));
    f.GoToID(3);
    EXPECT_EQ(NameOf(f.Current), QStringLiteral("Базовый+"));
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("RESELECT")));
    f.Done();
}

namespace {

struct FrameRights : FrameDb
{
    std::unique_ptr<TbuXMLDocument> doc;
    std::unique_ptr<TbuDatabase> rules;
    TbvxRulesSource source;

    void SetUp() override
    {
        FrameDb::SetUp();
        rules = std::make_unique<TbuDatabase>(conn.get());
        RegisterStdCalcFields(rules.get());
        doc = LoadXMLFile(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/metadata/core.xml"), true);
        LoadSchemeDefinition(doc.get(), rules.get(), true, false, QString());
        LoadPreloadedData(doc.get(), rules.get(), QString());
        // One staff member in one group, an application, and the rights of the group on the
        // plans: view and edit, no new, delete only by default; nothing in the context "arch".
        Sql(*conn, QStringLiteral(
                       "do $$ declare g int; p int; a int; begin "
                       "insert into personal_groups(name) values ('fr_g') returning personal_group_id into g; "
                       "insert into personal(last_name, personal_group_id) values ('Frames', g) returning personal_id into p; "
                       "insert into applications(name) values ('fr_app') returning application_id into a; "
                       "create temp table fr_ids as select g, p, a; end $$"));
        Sql(*conn, QStringLiteral(
                       "with r(obj, grp, verb, perm) as (values ('FRM_PLANS', 1, 'B', 1), ('FRM_PLANS', 1, 'E', 1), "
                       " ('FRM_PLANS', 1, 'C', 0), ('FRM_PLANS', 0, 'D', 1), ('FRM_PLANS:arch', 1, 'B', 0)), "
                       "o as (insert into app_sec_objects(obj_code) select distinct obj from r returning obj_id, obj_code) "
                       "insert into app_sec(application_id, personal_group_id, obj_id, verb, permission) "
                       "select i.a, case r.grp when 1 then i.g end, o.obj_id, r.verb, r.perm "
                       "  from r join o on o.obj_code = r.obj cross join fr_ids i"));
        const QVariantList ids = conn->Select(QStringLiteral("select p, a from fr_ids"), QVariantList()).toList();
        source.Database = rules.get();
        source.PersonalID = ids.value(0).toInt();
        source.ApplicationID = ids.value(1).toInt();
        SetRulesSource(&source);
        TbvxPermissions::Reset();
        c->SQLAutoSelectRecords(QString());
    }
    void TearDown() override
    {
        SetRulesSource(nullptr);
        TbvxPermissions::Reset();
        FrameDb::TearDown();
    }
};

} // namespace

TEST_F(FrameRights, VerbsFollowTheRightsTheContextAndReadOnly)
{
    GridFrame f(nullptr);
    f.SetContainer(c);
    struct Case
    {
        const char *name;
        QString context;
        bool readOnly;
        bool canNew, canView, canEdit, canDelete;
    } cases[] = {
        {"rights", QString(), false, false, true, true, true},
        {"read-only", QString(), true, false, true, false, false},
        {"context without view", QStringLiteral("arch"), false, true, false, true, true},
    };
    TbuRecord plain = ById(1);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        f.SetContext(k.context);
        f.SetReadOnly(k.readOnly);
        EXPECT_EQ(f.CanNew(), k.canNew);
        EXPECT_EQ(f.CanView(plain), k.canView);
        EXPECT_EQ(f.CanEdit(plain), k.canEdit);
        EXPECT_EQ(f.CanDelete(plain), k.canDelete);
    }
    // The records' own marks narrow edit and delete; a null mark does not.
    f.SetContext(QString());
    f.SetReadOnly(false);
    EXPECT_FALSE(f.CanEdit(ById(2)));
    EXPECT_TRUE(f.CanDelete(ById(2)));
    EXPECT_TRUE(f.CanEdit(ById(3)));
    EXPECT_FALSE(f.CanDelete(ById(3)));
    f.Done();
}

#include "data_frame_guidbtest.moc"
