// Group operations on service groups against the database, as a demo operator: the search
// finds the groups below chosen parents at any depth (not the parents, and a loop of parents
// ends), or the groups of chosen contracts, narrowed by the client group's whole tree and by
// bound criteria; the delete takes only unused groups, a listed sub-group before its parent.
#include "groupops/data/srv_group_ops.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace groupops;

namespace {

// SetUpTestSuite creates the role with this password and Login signs in with it, so both must keep
// using the same constant.
const char *kPass = "Srvgrops-pass3";

// Reads one value over a connection of its own. Such a reader sees committed rows only, so an
// expectation made through it also shows that the tested connection really committed, or that its
// rollback left nothing behind.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

// Runs statements on a separate connection, outside the transaction of the one under test. A test
// that has changed rows through Login's connection has to commit or roll back first, or a write to
// the same rows here would wait for it. Inside the body the name means the parameter, which hides
// the function.
void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

// Sorts the ids so that expected lists can be written in ascending order whatever order the search
// returns. Duplicates are kept: a group found twice makes the list longer and fails the
// comparison.
QList<qint64> Ids(const QList<TSrvGroupRow> &ARows)
{
    QList<qint64> out;
    for (const TSrvGroupRow &r : ARows)
        out << r.ServiceGroupId;
    std::sort(out.begin(), out.end());
    return out;
}

// The operator's role is made once for the suite, while the clients, contracts and groups are made
// anew for each test under fixed ids. Fixed ids let the expected results be literals, but two runs
// on one database at the same time would delete each other's rows.
class SrvGroupOps : public ::testing::Test
{
protected:
    // Fills op, which Login needs, so it has to succeed before a test can connect. The operators'
    // group is looked up by name, so its id need not be the same in each test database.
    static void SetUpTestSuite()
    {
        auto su = bvxtest::connectTestDb();
        op = bvxtest::roleName("sggo_op");
        bvxtest::createRole(su.get(), op, kPass);
        bvxtest::addPerson(su.get(), op, "Группы услуг",
                           std::stoi(bvxtest::scalar(su.get(), "select personal_group_id from personal_groups "
                                                               "where name = 'Операторы'")));
    }
    // Groups are inserted without a parent and linked by later updates, once the rows they refer
    // to exist. The loop needs its own step: with session_replication_role set to replica,
    // ordinary triggers and foreign key checks do not fire. Setting it back to origin restores
    // them for whatever follows in that session. Ids 8100108 and 8100109 are left free for the
    // test that inserts groups itself.
    void SetUp() override
    {
        // Client 1 in group 8100191; client 2 only by an extra membership of its sub-group 8100192.
        // Contract 1: 101 > 102 > 103 and 104 (class I); contract 2: 105, and 106 <> 107 in a loop.
        Sql(R"(
          insert into client_groups (client_group_id, name) values (8100191, 'СГ-Верх'), (8100192, 'СГ-Низ'), (8100193, 'СГ-Чужая');
          update client_groups set par_group_id = 8100191 where client_group_id = 8100192;
          insert into clients (client_id, name, client_group_id) values (8100181, 'ГрУс-1', 8100191), (8100182, 'ГрУс-2', 8100193);
          insert into clients_groups_belongs (client_id, client_group_id) values (8100182, 8100192);
          insert into client_contracts (contract_id, client_id, ident) values (8100171, 8100181, 'ГУК-1'), (8100172, 8100182, 'ГУК-2');
          insert into service_groups (service_group_id, contract_id, name, service_class) values
            (8100101, 8100171, 'Верх', 'T'), (8100102, 8100171, 'Средняя', 'T'), (8100103, 8100171, 'Нижняя', 'T'),
            (8100104, 8100171, 'Интернет', 'I'), (8100105, 8100172, 'Вторая', 'T'),
            (8100106, 8100172, 'Петля-1', 'T'), (8100107, 8100172, 'Петля-2', 'T');
          update service_groups set inner_par_service_group_id = 8100101 where service_group_id in (8100102, 8100104);
          update service_groups set inner_par_service_group_id = 8100102 where service_group_id = 8100103;
        )");
        // The database refuses a loop now; one older than that check must still end the walk.
        Sql(R"(
          set session_replication_role = replica;
          update service_groups set inner_par_service_group_id = 8100107 where service_group_id = 8100106;
          update service_groups set inner_par_service_group_id = 8100106 where service_group_id = 8100107;
          set session_replication_role = origin;
        )");
    }
    // Gives back the right to create first, since the test of a missing right takes it away in a
    // table shared with other tests. Then rows go before what they refer to: services and package
    // links before groups, groups before contracts, contracts before clients. Parent keys are
    // cleared before the groups are deleted, because the groups point at each other, two of them
    // in a loop. The range runs to 8100109 to cover groups added by a test.
    void TearDown() override
    {
        Sql(R"(
          update app_sec s set permission = 1 from app_sec_objects o
           where o.obj_id = s.obj_id and o.obj_code = 'service_gr_group_operations' and s.verb = 'C';
          delete from service_groups where name like 'ГУН-%';
          delete from services where service_group_id between 8100101 and 8100109;
          delete from service_group_packages where service_group_id between 8100101 and 8100109;
          delete from tariff_packages where name like 'ГУП-%';
          update service_groups set inner_par_service_group_id = null where service_group_id between 8100101 and 8100109;
          delete from service_groups where service_group_id between 8100101 and 8100109;
          delete from client_contracts where contract_id in (8100171, 8100172);
          delete from clients where client_id in (8100181, 8100182);
          delete from client_groups where client_group_id in (8100192, 8100191, 8100193);
        )");
    }
    // Connects as the operator, so the operations run with that role's rights and not with those
    // of the connection that prepares the data. The caller owns the connection, and it ends with
    // the test's scope.
    std::unique_ptr<TbvxOraConnection> Login()
    {
        auto db = bvxtest::makeIdleConn();
        db->SetUser(QString::fromStdString(op));
        db->SetPassword(QString::fromLatin1(kPass));
        db->Connect();
        return db;
    }
    // Shared by all tests of the suite; it is assigned in SetUpTestSuite, before the first Login.
    static inline std::string op;
};

TEST_F(SrvGroupOps, SearchFindsWhatTheChosenObjectsHoldNarrowedByTheCriteria)
{
    auto db = Login();
    struct Case {
        const char *name;
        TSrvGroupParents parents;
        QList<qint64> ids;
        // Zero means no narrowing by client group: the cases with 0 return groups whatever group
        // their client is in.
        qint64 clientGroup;
        const char *serviceClass;
        // Ascending, because Ids sorts what it is compared with.
        QList<qint64> found;
    };
    // Two results are easy to misread. With 102 and 103 both chosen, 103 is found although it is a
    // chosen parent, because it lies below 102. With 106 chosen, the loop leads to 107 and back to
    // 106, so both are found once each. In the tree of client group 8100191, client 1 counts
    // directly and client 2 through sub-group 8100192, so both contracts pass, and class T then
    // drops only 104.
    const Case cases[] = {
        {"below a parent at any depth, the parent itself not", TSrvGroupParents::ServiceGroups, {8100101}, 0, "",
         {8100102, 8100103, 8100104}},
        {"a middle group and a leaf", TSrvGroupParents::ServiceGroups, {8100102, 8100103}, 0, "", {8100103}},
        {"a loop of parents ends", TSrvGroupParents::ServiceGroups, {8100106}, 0, "", {8100106, 8100107}},
        {"the groups of a contract", TSrvGroupParents::Contracts, {8100172}, 0, "", {8100105, 8100106, 8100107}},
        {"a class narrows", TSrvGroupParents::ServiceGroups, {8100101}, 0, "I", {8100104}},
        {"a quote is only a value", TSrvGroupParents::Contracts, {8100171}, 0, "'", {}},
        {"the client group's tree: an extra membership of a sub-group counts", TSrvGroupParents::Contracts,
         {8100171, 8100172}, 8100191, "T", {8100101, 8100102, 8100103, 8100105, 8100106, 8100107}},
        {"the sub-group alone: only the client that belongs to it", TSrvGroupParents::Contracts, {8100171, 8100172},
         8100192, "", {8100105, 8100106, 8100107}},
        {"nothing chosen: every group of the client group", TSrvGroupParents::Contracts, {}, 8100192, "",
         {8100105, 8100106, 8100107}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new search for each case, so no criterion carries over from the one before.
        TSrvGroupSearch s;
        s.Parents = c.parents;
        s.Ids = c.ids;
        s.ClientGroupId = c.clientGroup;
        s.ServiceClass = QString::fromUtf8(c.serviceClass);
        EXPECT_EQ(Ids(FindSrvGroups(db.get(), s)), c.found);
        db->Rollback();
    }
    TSrvGroupSearch s;
    s.Ids = {8100171};
    QVariantList binds;
    // The chosen id must not appear in the statement's text; values travel in binds, which is also
    // why a quote given as a class finds nothing instead of breaking the statement.
    EXPECT_FALSE(SrvGroupSearchSql(s, &binds).contains(QStringLiteral("8100171")));
}

// The search opens no transaction of its own: a change saved after it through the same
// connection is committed by the save's commit and seen by others.
TEST_F(SrvGroupOps, ASearchLeavesNoTransactionOpenAndASaveAfterItCommits)
{
    auto db = Login();
    TSrvGroupSearch s;
    s.Parents = TSrvGroupParents::ServiceGroups;
    s.Ids = {8100101};
    ASSERT_EQ(Ids(FindSrvGroups(db.get(), s)), (QList<qint64>{8100102, 8100103, 8100104}));
    EXPECT_FALSE(db->InTransaction());
    db->Execute(QStringLiteral("update service_groups set name = :1 where service_group_id = :2"),
                QVariantList{QStringLiteral("После поиска"), qint64(8100103)}, TbuDBQueryOptions());
    db->Commit();
    EXPECT_FALSE(db->InTransaction());
    // Read through another connection, so the new name shows up only if the commit reached the
    // database.
    EXPECT_EQ(Q("select name from service_groups where service_group_id = 8100103"), "После поиска");
}

// The ancestors the search reads are kept by every write of the parent key: a statement of
// several rows, a move that carries the sub-tree along, a loop written with the triggers off,
// a parent deleted under its child (a walk down from its key still finds the child) and a
// cleared parent.
TEST_F(SrvGroupOps, TheKeptAncestorsFollowInsertsMovesLoopsAndDeletes)
{
    // Writes each kept pair as ancestor>group with 8100100 taken off, ordered by group and then by
    // ancestor: 1>3 means that 8100101 is above 8100103. The filter takes a pair when either end
    // is in the range, so a pair whose ancestor or group no longer exists is still shown.
    auto tree = [] {
        return Q("select coalesce(string_agg(ancestor_id - 8100100 || '>' || service_group_id - 8100100, ' '"
                 " order by service_group_id, ancestor_id), '') from service_group_inner_tree"
                 " where service_group_id between 8100101 and 8100109 or ancestor_id between 8100101 and 8100109");
    };
    // Each step starts from the state the previous one left, so the order matters and a new step
    // changes the expected tree of those after it.
    struct Step {
        const char *name;
        const char *sql;
        const char *tree;
    };
    // The move puts 102 below 105: 1>2 and 1>3 become 5>2 and 5>3, while 2>3 stays. Deleting 109
    // under its child removes 2>9 and 5>9 and also 2>8 and 5>8, since the way up from 108 now ends
    // at the missing 109; 9>8 remains. Clearing the parent of 107 opens the loop and leaves 7>6
    // alone, as 106 still names 107 as its parent.
    const Step steps[] = {
        {"as made, the loop included", "", "1>2 1>3 2>3 1>4 6>6 7>6 6>7 7>7"},
        {"a move carries the sub-tree", "update service_groups set inner_par_service_group_id = 8100105 where service_group_id = 8100102",
         "5>2 2>3 5>3 1>4 6>6 7>6 6>7 7>7"},
        {"a child and its new parent in one statement",
         "insert into service_groups (service_group_id, contract_id, name, service_class, inner_par_service_group_id) values"
         " (8100108, 8100172, 'Новая-1', 'T', 8100109), (8100109, 8100172, 'Новая-2', 'T', 8100102)",
         "5>2 2>3 5>3 1>4 6>6 7>6 6>7 7>7 2>8 5>8 9>8 2>9 5>9"},
        {"a leaf deleted", "delete from service_groups where service_group_id = 8100103",
         "5>2 1>4 6>6 7>6 6>7 7>7 2>8 5>8 9>8 2>9 5>9"},
        {"a parent deleted under its child with the checks off",
         "set session_replication_role = replica; delete from service_groups where service_group_id = 8100109;"
         " set session_replication_role = origin",
         "5>2 1>4 6>6 7>6 6>7 7>7 9>8"},
        {"a parent cleared, a loop opened",
         "update service_groups set inner_par_service_group_id = null where service_group_id in (8100104, 8100107)",
         "5>2 7>6 9>8"},
        {"a change of other columns keeps it", "update service_groups set name = name || '.' where service_group_id between 8100101 and 8100109",
         "5>2 7>6 9>8"},
    };
    for (const Step &st : steps) {
        SCOPED_TRACE(st.name);
        // The first step has no statement and checks the tree as SetUp made it.
        if (*st.sql)
            Sql(st.sql);
        EXPECT_EQ(tree(), st.tree);
    }
    auto db = Login();
    TSrvGroupSearch s;
    s.Parents = TSrvGroupParents::ServiceGroups;
    // 8100109 no longer exists, yet its child 8100108 must be found by that key; 8100105 gives
    // 8100102, whose own child was deleted earlier.
    s.Ids = {8100105, 8100109};
    EXPECT_EQ(Ids(FindSrvGroups(db.get(), s)), (QList<qint64>{8100102, 8100108}));
    db->Rollback();
}

TEST_F(SrvGroupOps, RowsNameTheClientParentAndThePackageInForce)
{
    // None of the links has an end, so the packages begun in 2020 and 2024 are both in force and
    // the later begin must win. The third begins 30 days after the run, counted from the current
    // time so that it stays in the future whenever the test runs.
    Sql(R"(
      insert into tariff_packages (name) values ('ГУП-старый'), ('ГУП-новый'), ('ГУП-будущий');
      insert into service_group_packages (service_group_id, tariff_package_id, begin_dt, end_dt)
      select 8100102, tariff_package_id,
             case name when 'ГУП-старый' then timestamp '2020-01-01' when 'ГУП-новый' then timestamp '2024-01-01'
                       else localtimestamp(0) + interval '30 days' end, null
        from tariff_packages where name like 'ГУП-%';
      update service_groups set begin_dt = timestamp '2025-03-01 10:30', end_dt = null where service_group_id = 8100102;
    )");
    auto db = Login();
    TSrvGroupSearch s;
    s.Parents = TSrvGroupParents::ServiceGroups;
    s.Ids = {8100101};
    QList<TSrvGroupRow> rows = FindSrvGroups(db.get(), s);
    db->Rollback();
    auto mid = std::find_if(rows.begin(), rows.end(), [](const TSrvGroupRow &r) { return r.ServiceGroupId == 8100102; });
    // Stops the test when the group is missing, before the iterator is dereferenced below.
    ASSERT_NE(mid, rows.end());
    EXPECT_EQ(mid->ClientName, QStringLiteral("ГрУс-1"));
    EXPECT_EQ(mid->ContractName, QStringLiteral("ГУК-1"));
    EXPECT_EQ(mid->ClientGroupName, QStringLiteral("СГ-Верх"));
    EXPECT_EQ(mid->ParentName, QStringLiteral("Верх"));
    EXPECT_EQ(mid->PackageName, QStringLiteral("ГУП-новый")) << "the latest begun of those in force today";
    EXPECT_EQ(mid->BeginDt, QDate(2025, 3, 1)) << "the day of a begin with a time";
    // A null end in the database arrives as an invalid date.
    EXPECT_FALSE(mid->EndDt.isValid());
}

TEST_F(SrvGroupOps, DeleteTakesOnlyUnusedGroupsAndAListedSubGroupFirst)
{
    const std::string type = Q("select min(service_type_id) from service_types where service_class = 'T'");
    const std::string currency = Q("select min(currency) from currencies");
    // One service on 8100105 is enough to make that group used; its type and currency are picked
    // from whatever the database holds.
    Sql("insert into services (service_group_id, service_type_id, currency) values (8100105, " + type + ", '" + currency
        + "')");
    auto db = Login();
    // 103 goes before its parent 102, which then goes too; 101 keeps its unlisted sub-group 104;
    // 105 has a service.
    QList<TSrvGroupDeleteResult> res = DeleteSrvGroups(db.get(), {8100101, 8100102, 8100103, 8100105});
    db->Commit();
    ASSERT_EQ(res.size(), 4);
    // 103 is listed third but reported first, because it is processed before its parent. The other
    // results are matched by id below, so their order is left open.
    EXPECT_EQ(res[0].ServiceGroupId, 8100103);
    EXPECT_TRUE(res[0].Deleted);
    // A refusal comes back as a result with a message and does not stop the run, so the same call
    // deletes two groups and refuses two. The count for 8100101 is 1 and not 2: its sub-group 102
    // was already deleted when it was checked, and only 104 was left.
    for (const TSrvGroupDeleteResult &r : res) {
        SCOPED_TRACE(r.ServiceGroupId);
        if (r.ServiceGroupId == 8100101)
            EXPECT_TRUE(!r.Deleted && r.Message.contains(QStringLiteral("подгруппы (1)"))) << r.Message.toStdString();
        else if (r.ServiceGroupId == 8100105)
            EXPECT_TRUE(!r.Deleted && r.Message.contains(QStringLiteral("услуги (1)"))) << r.Message.toStdString();
        else
            EXPECT_TRUE(r.Deleted);
    }
    EXPECT_EQ(Q("select string_agg(service_group_id::text, ',' order by service_group_id) from service_groups "
                "where service_group_id between 8100101 and 8100105"),
              "8100101,8100104,8100105");
    EXPECT_EQ(Q("select count(*) from services where service_group_id = 8100105"), "1");
    // A rolled-back run leaves every group.
    res = DeleteSrvGroups(db.get(), {8100104});
    // value(0) gives a default row when the list is empty, where indexing would be out of range.
    ASSERT_TRUE(res.value(0).Deleted);
    db->Rollback();
    EXPECT_EQ(Q("select count(*) from service_groups where service_group_id = 8100104"), "1");
}

TEST_F(SrvGroupOps, BulkCreationMakesOneGroupPerContractOrUnderEachParent)
{
    Sql("insert into tariff_packages (name) values ('ГУП-создание')");
    const qint64 package = std::stoll(Q("select tariff_package_id from tariff_packages where name = 'ГУП-создание'"));
    auto db = Login();
    TSrvGroupCreate v;
    // The spaces around the name are there on purpose: the stored names expected below have none.
    v.Name = QStringLiteral("  ГУН-Телефон ");
    v.ServiceClass = QStringLiteral("T");
    v.AgentParentId = 8100105;
    v.TariffPackageId = package;
    v.BeginDt = QDateTime(QDate(2026, 2, 1), QTime(0, 0));
    // A contract chosen twice makes one group; an unknown one says so and makes none.
    v.Ids = {8100172, 8100171, 8100172, 8100179};
    QList<TSrvGroupCreateResult> res = CreateSrvGroups(db.get(), v);
    // Four ids give three results, since 8100172 is listed twice. The unknown contract still gets
    // a result, with no group id and a message, and the other two are created.
    ASSERT_EQ(res.size(), 3);
    for (const TSrvGroupCreateResult &r : res) {
        SCOPED_TRACE(r.ObjectId);
        EXPECT_EQ(r.ServiceGroupId > 0, r.ObjectId != 8100179) << r.Message.toStdString();
        if (r.ObjectId == 8100179) {
            EXPECT_EQ(r.Message, QStringLiteral("Договор не найден"));
        }
    }
    // Under parents: each sub-group takes its parent's contract.
    v.Objects = TSrvGroupParents::ServiceGroups;
    // The first parent belongs to contract 8100171 and the second to 8100172; the expected rows
    // show those contracts although none is passed. The name, class, begin and agent parent stay
    // as set for the first run.
    v.Ids = {8100103, 8100106};
    // Zero asks for no package, so this run adds no package link.
    v.TariffPackageId = 0;
    ASSERT_EQ(CreateSrvGroups(db.get(), v).size(), 2);
    db->Commit();
    // concat_ws skips nulls, so a group made per contract has one field fewer: in its row the
    // second value is the agent parent 8100105, while in a sub-group's row it is the inner parent
    // and the agent parent comes third. Nulls first puts the contract's own group ahead of the
    // sub-group.
    EXPECT_EQ(Q("select string_agg(concat_ws('/', contract_id, inner_par_service_group_id, par_service_group_id, name,"
                " service_class, to_char(begin_dt, 'YYYY-MM-DD')), ',' order by contract_id, inner_par_service_group_id nulls first)"
                " from service_groups where name like 'ГУН-%'"),
              "8100171/8100105/ГУН-Телефон/T/2026-02-01,8100171/8100103/8100105/ГУН-Телефон/T/2026-02-01,"
              "8100172/8100105/ГУН-Телефон/T/2026-02-01,8100172/8100106/8100105/ГУН-Телефон/T/2026-02-01");
    EXPECT_EQ(Q("select string_agg(g.contract_id || '@' || to_char(p.begin_dt, 'YYYY-MM-DD') || '-' || coalesce(p.end_dt::text, ''), ','"
                " order by g.contract_id) from service_group_packages p join service_groups g using (service_group_id)"
                " where g.name like 'ГУН-%'"),
              "8100171@2026-02-01-,8100172@2026-02-01-")
        << "only the contracts' run links the package, from the period's start";
}

TEST_F(SrvGroupOps, BulkCreationRefusesBadCommonValuesAndAMissingRight)
{
    // Compared with the count at the end, so a group left by any refused call would be noticed
    // whatever its name.
    const std::string before = Q("select count(*) from service_groups");
    auto db = Login();
    // Valid common values; each case spoils a copy, so the refusal can be put down to that one
    // change. No begin is set here, and the case of a package without a start depends on that.
    TSrvGroupCreate ok;
    ok.Name = QStringLiteral("ГУН-Проверка");
    ok.Ids = {8100171};
    struct Case {
        const char *what;
        std::function<void(TSrvGroupCreate &)> spoil;
        const char *message;
    };
    const Case cases[] = {
        {"no name", [](TSrvGroupCreate &v) { v.Name = QStringLiteral("  "); }, "Введите название группы услуг!"},
        {"no objects", [](TSrvGroupCreate &v) { v.Ids.clear(); }, "Выберите контракт(ы)"},
        {"unknown class", [](TSrvGroupCreate &v) { v.ServiceClass = QStringLiteral("~"); }, "Класс услуги не найден"},
        {"unknown zone scheme", [](TSrvGroupCreate &v) { v.ZoneGroupId = 8100199; }, "Схема зон не найдена"},
        {"end before begin",
         [](TSrvGroupCreate &v) {
             v.BeginDt = QDateTime(QDate(2026, 2, 1), QTime(0, 0));
             v.EndDt = QDateTime(QDate(2026, 1, 31), QTime(0, 0));
         },
         "Окончание группы услуг раньше ее начала"},
        {"package without a start", [](TSrvGroupCreate &v) { v.TariffPackageId = 8100199; },
         "Укажите дату начала периода действия тарификационного пакета!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TSrvGroupCreate v = ok;
        c.spoil(v);
        try {
            CreateSrvGroups(db.get(), v);
            // Reached only when nothing was thrown. It records a failure without throwing, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << e.Message().toStdString();
        }
        // After a failed statement PostgreSQL refuses further ones until the transaction is rolled
        // back, so without this the next case could report that error and not its own.
        db->Rollback();
    }
    // The database refuses a user without the right, whatever the program's buttons say.
    Sql("update app_sec s set permission = 0 from app_sec_objects o"
        " where o.obj_id = s.obj_id and o.obj_code = 'service_gr_group_operations' and s.verb = 'C'");
    // A new login after the right was taken away. It sends the unspoiled values, so the missing
    // right is what is left to refuse.
    auto denied = Login();
    try {
        CreateSrvGroups(denied.get(), ok);
        ADD_FAILURE() << "created without the right";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Недостаточно прав"))) << e.Message().toStdString();
    }
    denied->Rollback();
    EXPECT_EQ(Q("select count(*) from service_groups"), before);
}

} // namespace
