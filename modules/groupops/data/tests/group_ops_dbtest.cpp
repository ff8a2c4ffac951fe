// Group operations and the archive against the database, as a demo operator: the services
// search binds its criteria, a bulk change writes only the ticked fields and counts what it
// changed, creation answers per group, a used service is not deleted; the archive follows every
// foreign key whole (composite keys, self-references, loops), keeps numbers exact, respects
// the rights, and a restore brings back what it can and leaves the rest in the log.
#include "groupops/data/group_ops.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QMap>

#include <functional>

using namespace groupops;

namespace {

const char *kPass = "Groupops-pass3";

std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

std::unique_ptr<TbvxOraConnection> Login(const std::string &Role)
{
    auto db = bvxtest::makeIdleConn();
    db->SetUser(QString::fromStdString(Role));
    db->SetPassword(QString::fromLatin1(kPass));
    db->Connect();
    return db;
}

QString Refusal(const std::function<void()> &Call)
{
    try {
        Call();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

class GroupOps : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto su = bvxtest::connectTestDb();
        op = bvxtest::roleName("gops_op");
        outsider = bvxtest::roleName("gops_out");
        bvxtest::createRole(su.get(), op, kPass);
        bvxtest::createRole(su.get(), outsider, kPass);
        bvxtest::addPerson(su.get(), op, "Групповой",
                           std::stoi(bvxtest::scalar(su.get(), "select personal_group_id from personal_groups "
                                                               "where name = 'Операторы'")));
        bvxtest::addPerson(su.get(), outsider, "Посторонний");
        // Two clients with a contract each, groups of class T; client 2 has a sub-group. The
        // suites derived from this one make them too, in the same database when run in one process.
        bvxtest::exec(su.get(), R"(
          insert into clients (client_id, name) values (8100001, 'Групп-1'), (8100002, 'Групп-2') on conflict do nothing;
          insert into client_contracts (contract_id, client_id, ident) values (8100011, 8100001, 'Г-1'), (8100012, 8100002, 'Г-2')
            on conflict do nothing;
          insert into service_groups (service_group_id, contract_id, name, service_class)
          values (8100021, 8100011, 'ГУ-1', 'T'), (8100022, 8100012, 'ГУ-2', 'T') on conflict do nothing;
          insert into service_groups (service_group_id, contract_id, name, service_class, inner_par_service_group_id)
          values (8100023, 8100012, 'ГУ-2.1', 'T', 8100022) on conflict do nothing;
        )");
        typeT = bvxtest::scalar(su.get(), "select min(service_type_id) from service_types where service_class = 'T'");
        typeT2 = bvxtest::scalar(su.get(), "select max(service_type_id) from service_types where service_class = 'T'");
        typeI = bvxtest::scalar(su.get(), "select min(service_type_id) from service_types where service_class = 'I'");
        currency = bvxtest::scalar(su.get(), "select min(currency) from currencies");
        // typeT takes charge plans: a group of its class and a plan of it, a group of another class.
        chargeGroup = bvxtest::scalar(su.get(), "select min(charge_plan_group_id) from charge_plan_groups where service_class = 'T'");
        chargePlan = bvxtest::scalar(su.get(), "select min(charge_plan_id) from charge_plans where charge_plan_group_id = " + chargeGroup);
        chargeGroupI = bvxtest::scalar(su.get(), "select min(charge_plan_group_id) from charge_plan_groups where service_class = 'I'");
        tariffGroup = bvxtest::scalar(su.get(), "select min(tariff_plan_group_id) from tariff_plan_groups where service_class = 'T'");
    }

    // One service in each of the three groups, of type T; returns their ids "a,b,c".
    std::vector<qint64> ThreeServices()
    {
        std::vector<qint64> ids;
        for (const char *g : {"8100021", "8100022", "8100023"})
            ids.push_back(std::stoll(Q("insert into services (service_group_id, service_type_id, currency, table_id, qty) "
                                       "values (" + std::string(g) + ", " + typeT + ", '" + currency
                                       + "', 7, 1.5) returning service_id")));
        return ids;
    }
    void TearDown() override
    {
        Sql("delete from soper where service_id in (select service_id from services where service_group_id "
            "between 8100021 and 8100029); delete from services where service_group_id between 8100021 and 8100029");
    }

    static inline std::string op, outsider, typeT, typeT2, typeI, currency, chargeGroup, chargePlan, chargeGroupI, tariffGroup;
};

TEST_F(GroupOps, SearchBindsItsCriteriaAndReadsOnly)
{
    const std::vector<qint64> ids = ThreeServices();
    Sql("insert into services (service_group_id, service_type_id, currency) values (8100022, " + typeT2 + ", '"
        + currency + "')");
    auto db = Login(op);

    TServiceSearch s;
    s.ServiceGroupIds = {8100022, 8100023};
    QVariantList binds;
    const QString sql = ServiceSearchSql(s, &binds);
    EXPECT_FALSE(sql.contains(QStringLiteral("8100022")));
    EXPECT_EQ(binds.size(), 1);
    EXPECT_EQ(FindServices(db.get(), s).size(), 3);

    s.ServiceTypeId = std::stoll(typeT);
    const QList<TServiceRow> rows = FindServices(db.get(), s);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].ClientName, QStringLiteral("Групп-2"));
    EXPECT_EQ(rows[0].Qty, QStringLiteral("1.5"));
    // A class the services do not have finds none; a class with a quote in it is only a value.
    s.ServiceTypeId = -1;
    s.ServiceClass = QStringLiteral("I");
    EXPECT_TRUE(FindServices(db.get(), s).isEmpty());
    s.ServiceClass = QStringLiteral("'");
    EXPECT_TRUE(FindServices(db.get(), s).isEmpty());
    // No criteria: the services of every client, these among them.
    EXPECT_GE(FindServices(db.get(), TServiceSearch()).size(), 4);
    (void)ids;
}

TEST_F(GroupOps, ChangeWritesOnlyTickedFieldsAndCountsWhatChanged)
{
    const std::vector<qint64> ids = ThreeServices();
    Sql("update services set table_id = " + chargeGroup + ", subtable_id = " + chargePlan + " where service_id = "
        + std::to_string(ids[0]));
    auto db = Login(op);
    TServiceChange c;
    c.Fields = {QStringLiteral("plan"), QStringLiteral("qty")};
    c.TableId = std::stoll(chargeGroup);
    c.SubtableId = std::stoll(chargePlan);
    c.Currency = QString::fromStdString(currency);
    c.Qty = QStringLiteral("1.5");
    // The first service is on that plan already: two change, not three.
    EXPECT_EQ(ChangeServices(db.get(), {ids[0], ids[1], ids[2]}, c), 2);
    db->Commit();
    EXPECT_EQ(Q("select string_agg(table_id || '/' || subtable_id || '/' || qty || '/' || is_active, ',' order by service_id) "
                "from services where service_group_id between 8100021 and 8100023"),
              [&] {
                  const std::string one = chargeGroup + "/" + chargePlan + "/1.5/1";
                  return one + "," + one + "," + one;
              }());
    EXPECT_EQ(Q("select count(*) from services s join personal p on p.personal_id = s.changer "
                "where s.service_group_id between 8100021 and 8100023 and p.user_login = upper('" + op + "')"),
              "2");

    // Exact money: a quantity with more digits than a double holds.
    c.Fields = {QStringLiteral("qty")};
    c.Qty = QStringLiteral("0.1000000000000000000001");
    EXPECT_EQ(ChangeServices(db.get(), {ids[1]}, c), 1);
    db->Commit();
    EXPECT_EQ(Q("select qty from services where service_id = " + std::to_string(ids[1])), "0.1000000000000000000001");

    // An end before a service's begin refuses the whole change.
    c.Fields = {QStringLiteral("end_dt"), QStringLiteral("is_active")};
    c.EndDt = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    c.IsActive = 0;
    EXPECT_TRUE(Refusal([&] { ChangeServices(db.get(), {ids[0], ids[1]}, c); }).contains(QStringLiteral("раньше ее начала")));
    db->Rollback();
    EXPECT_EQ(Q("select count(*) from services where is_active = 0 and service_group_id between 8100021 and 8100023"), "0");

    // A field outside the list is refused, and so is a staff member without the right.
    c.Fields = {QStringLiteral("service_group_id")};
    EXPECT_FALSE(Refusal([&] { ChangeServices(db.get(), {ids[0]}, c); }).isEmpty());
    db->Rollback();
    auto out = Login(outsider);
    c.Fields = {QStringLiteral("qty")};
    EXPECT_FALSE(Refusal([&] { ChangeServices(out.get(), {ids[0]}, c); }).isEmpty());
}

TEST_F(GroupOps, CreationAnswersForEachGroupAndDeleteSparesUsedServices)
{
    Sql("insert into services (service_group_id, service_type_id, currency) values (8100021, " + typeT + ", '"
        + currency + "')");
    auto db = Login(op);
    TServiceChange v;
    v.TableId = std::stoll(chargeGroup);
    v.Currency = QString::fromStdString(currency);
    v.Qty = QStringLiteral("2.25");
    v.BeginDt = QDateTime(QDate::currentDate(), QTime(0, 0));
    const QList<TCreateResult> made =
        CreateServices(db.get(), {8100021, 8100022, 8100022, 8100029}, std::stoll(typeT), v);
    db->Commit();
    ASSERT_EQ(made.size(), 3);
    // 8100021 has one of that type already, 8100022 is listed twice and gets one, 8100029 does not exist.
    EXPECT_EQ(made[0].ServiceId, 0);
    EXPECT_FALSE(made[0].Message.isEmpty());
    EXPECT_GT(made[1].ServiceId, 0);
    EXPECT_EQ(made[2].Message, QStringLiteral("Группа услуг не найдена"));
    EXPECT_EQ(Q("select count(*) from services where service_group_id = 8100022"), "1");
    // A type of another class than the group's is refused for it.
    const QList<TCreateResult> other = CreateServices(db.get(), {8100023}, std::stoll(typeI), v);
    db->Rollback();
    ASSERT_EQ(other.size(), 1);
    EXPECT_EQ(other[0].ServiceId, 0);
    v.EndDt = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
    EXPECT_FALSE(Refusal([&] { CreateServices(db.get(), {8100023}, std::stoll(typeT), v); }).isEmpty());
    db->Rollback();

    // A charged service stays, and says by what; the other goes.
    const std::string used = Q("select service_id from services where service_group_id = 8100021");
    Sql("insert into soper (service_id, oper_dt, amount) values (" + used + ", localtimestamp(0), 10)");
    const QList<TDeleteResult> del = DeleteServices(db.get(), {std::stoll(used), made[1].ServiceId});
    db->Commit();
    ASSERT_EQ(del.size(), 2);
    EXPECT_FALSE(del[0].Deleted);
    EXPECT_TRUE(del[0].Message.startsWith(QStringLiteral("Услуга используется")));
    EXPECT_TRUE(del[1].Deleted);
    EXPECT_EQ(Q("select count(*) from services where service_group_id in (8100021, 8100022)"), "1");
}

TEST_F(GroupOps, APlanChangeOffersAndWritesOnlyPlansOfTheServicesKind)
{
    const std::vector<qint64> ids = ThreeServices();
    const QList<qint64> all{ids[0], ids[1], ids[2]};
    const std::string before = Q("select string_agg(table_id || '/' || coalesce(subtable_id::text, '-'), ',' order by service_id) "
                                 "from services where service_group_id between 8100021 and 8100023");
    auto db = Login(op);

    // Offered: the charge plan groups of class T or of none, as a periodic service's card lists them.
    QStringList offered;
    for (const TRef &r : PlanGroups(db.get(), all))
        offered << QString::number(r.Id);
    EXPECT_EQ(offered.join(u','),
              QString::fromStdString(Q("select string_agg(charge_plan_group_id::text, ',' order by name, charge_plan_group_id) "
                                       "from charge_plan_groups where service_class is null or service_class = 'T'")));
    EXPECT_EQ(PlanKindOf(db.get(), all), QStringLiteral("CHARGE_PLANS"));
    // With a call service among them the kinds differ: nothing is offered.
    const qint64 call = std::stoll(Q("insert into services (service_group_id, service_type_id, currency) values (8100021, "
                                     "(select min(st.service_type_id) from service_types st join accounting_types a "
                                     "using (accounting_type) where st.service_class = 'T' and a.table_name = 'TARIFF_PLANS'), '"
                                     + currency + "') returning service_id"));
    EXPECT_TRUE(PlanGroups(db.get(), {ids[0], call}).isEmpty());
    EXPECT_TRUE(PlanKindOf(db.get(), {ids[0], call}).isEmpty());
    db->Rollback();

    // A plan of the wrong kind, class or group is refused whole, whoever asks for it.
    const struct
    {
        const char *what;
        std::string group, plan, message;
    } wrong[] = {
        {"a call tariff table", tariffGroup, "", "Группа планов не того вида, что у услуги"},
        {"a charge group of class I", chargeGroupI, "", "Класс услуги в группе услуг и группе планов не совпадают"},
        {"another group's plan", chargeGroup,
         Q("select min(charge_plan_id) from charge_plans where charge_plan_group_id <> " + chargeGroup), "План не входит в группу планов"},
        {"no group at all", "99999999", "", "Группа планов не того вида, что у услуги"},
    };
    for (const auto &w : wrong) {
        TServiceChange c;
        c.Fields = {QStringLiteral("plan")};
        c.TableId = std::stoll(w.group);
        c.SubtableId = w.plan.empty() ? 0 : std::stoll(w.plan);
        c.Currency = QString::fromStdString(currency);
        const QString refusal = Refusal([&] { ChangeServices(db.get(), all, c); });
        db->Rollback();
        EXPECT_TRUE(refusal.contains(QString::fromStdString("Услуга " + std::to_string(ids[0]) + ": " + w.message)))
            << w.what << ": " << refusal.toStdString();
        EXPECT_EQ(Q("select string_agg(table_id || '/' || coalesce(subtable_id::text, '-'), ',' order by service_id) "
                    "from services where service_group_id between 8100021 and 8100023"),
                  before)
            << w.what;
        // Creation answers the same for the group it would have served.
        TServiceChange v = c;
        v.BeginDt = QDateTime(QDate(2030, 1, 1), QTime(0, 0));
        const QList<TCreateResult> made = CreateServices(db.get(), {8100022}, std::stoll(typeT), v);
        db->Rollback();
        ASSERT_EQ(made.size(), 1) << w.what;
        EXPECT_EQ(made[0].ServiceId, 0) << w.what;
        EXPECT_EQ(made[0].Message, QString::fromStdString(w.message)) << w.what;
    }
    EXPECT_EQ(Q("select count(*) from services where service_group_id = 8100022"), "1");
}

TEST_F(GroupOps, LocksAnswerPerServiceAndAFailedRunLocksNothing)
{
    const std::vector<qint64> ids = ThreeServices();
    Sql("delete from locked_services where service_id in (" + std::to_string(ids[0]) + ", " + std::to_string(ids[1]) + ", "
        + std::to_string(ids[2]) + ")");
    auto db = Login(op);
    const QDateTime from(QDate(2026, 5, 1), QTime(0, 0));
    // The first service is locked already in that period: it says so, the others are locked.
    LockServices(db.get(), {ids[0]}, 0, from, QDateTime(), QStringLiteral("первая"), false);
    db->Commit();
    const QList<TLockResult> r =
        LockServices(db.get(), {ids[0], ids[1], ids[2]}, 0, from, QDateTime(), QStringLiteral("вторая"), false);
    db->Commit();
    ASSERT_EQ(r.size(), 3);
    EXPECT_FALSE(r[0].Done);
    EXPECT_FALSE(r[0].Message.isEmpty());
    EXPECT_TRUE(r[1].Done && r[2].Done);
    EXPECT_EQ(Q("select count(*) from locked_services where remark = 'вторая'"), "2");
    // The session's list holds only the last run's services: ending the locks of one touches one.
    const QList<TLockResult> end =
        LockServices(db.get(), {ids[1]}, 2, QDateTime(), QDateTime(QDate(2026, 6, 1), QTime(0, 0)), QString(), false);
    db->Rollback();
    ASSERT_EQ(end.size(), 1);
    EXPECT_TRUE(end[0].Done);
    EXPECT_EQ(Q("select count(*) from locked_services where end_dt is not null and service_id = " + std::to_string(ids[1])),
              "0");
    // An end before the begin is refused whole.
    EXPECT_FALSE(Refusal([&] {
                     LockServices(db.get(), {ids[2]}, 0, from, QDateTime(QDate(2026, 1, 1), QTime(0, 0)), QString(), false);
                 }).isEmpty());
    db->Rollback();
    Sql("delete from locked_services where service_id in (" + std::to_string(ids[0]) + ", " + std::to_string(ids[1]) + ", "
        + std::to_string(ids[2]) + ")");
}

class ArchiveRun : public GroupOps
{
};

TEST_F(ArchiveRun, AClientWithItsContractsGroupsAndServicesComesBackExactly)
{
    const std::vector<qint64> ids = ThreeServices();
    Sql("update services set qty = 12345678901234.123456789012, begin_dt = '2026-03-05 10:11:12' where service_id = "
        + std::to_string(ids[2]));
    const std::string before =
        Q("select md5(string_agg(to_jsonb(s)::text, ',' order by service_id)) from services s "
          "where service_group_id between 8100022 and 8100023");
    auto db = Login(op);
    const QStringList key{KeyOf(QStringLiteral("client_id"), 8100002)};

    // The tree: the client, its contract, both groups (the sub-group by its inner parent), two services.
    const QList<TArcNode> tree = DependencyTree(db.get(), QStringLiteral("clients"), key);
    db->Rollback();
    QStringList tables;
    for (const TArcNode &n : tree)
        if (!tables.contains(n.TableName + QString::number(n.NodeId)))
            tables << n.TableName + QString::number(n.NodeId);
    EXPECT_EQ(tables.size(), 6) << tables.join(u' ').toStdString();
    EXPECT_EQ(tree[0].TableName, QStringLiteral("CLIENTS"));
    EXPECT_EQ(tree[0].Name, QStringLiteral("Групп-2"));

    const qint64 opId = Archive(db.get(), QStringLiteral("clients"), key, {}, QStringLiteral("Групп-2 уходит"));
    db->Commit();
    EXPECT_GT(opId, 0);
    EXPECT_EQ(Q("select count(*) from clients where client_id = 8100002"), "0");
    // Children before their parents: the sub-group's service first, the client last.
    EXPECT_EQ(Q("select string_agg(table_name, ',' order by arc_action_id) from arc_actions where arc_operation_id = "
                + std::to_string(opId)),
              "SERVICES,SERVICE_GROUPS,SERVICES,SERVICE_GROUPS,CLIENT_CONTRACTS,CLIENTS");
    EXPECT_EQ(Q("select val from arc_fields f join arc_actions a using (arc_action_id) where a.arc_operation_id = "
                + std::to_string(opId) + " and a.row_key = '{\"service_id\": " + std::to_string(ids[2])
                + "}' and f.field_name = 'qty'"),
              "12345678901234.123456789012");
    const QList<TArcOperation> ops = ArcOperations(db.get(), QStringLiteral("CLIENTS"));
    ASSERT_FALSE(ops.isEmpty());
    EXPECT_EQ(ops[0].Id, opId);
    EXPECT_EQ(ops[0].Remark, QStringLiteral("Групп-2 уходит"));
    EXPECT_EQ(ops[0].Actions, 6);
    EXPECT_TRUE(ArcOperations(db.get(), QStringLiteral("SERVICES")).isEmpty() ||
                ArcOperations(db.get(), QStringLiteral("SERVICES"))[0].Id != opId);
    EXPECT_FALSE(ArcOperations(db.get(), QStringLiteral("*")).isEmpty());

    // The preview restores nothing; the restore brings every row back as it was.
    const QList<TRestoreResult> preview = RestorePreview(db.get(), opId);
    ASSERT_EQ(preview.size(), 6);
    EXPECT_EQ(preview[0].TableName, QStringLiteral("CLIENTS"));
    EXPECT_EQ(Q("select count(*) from clients where client_id = 8100002"), "0");
    const QList<TRestoreResult> done = Restore(db.get(), opId, false);
    db->Commit();
    for (const TRestoreResult &r : done)
        EXPECT_EQ(r.State, QStringLiteral("restored")) << r.TableName.toStdString() << r.Message.toStdString();
    EXPECT_EQ(Q("select md5(string_agg(to_jsonb(s)::text, ',' order by service_id)) from services s "
                "where service_group_id between 8100022 and 8100023"),
              before);
    EXPECT_EQ(Q("select count(*) from arc_operations where arc_operation_id = " + std::to_string(opId)), "0");
}

TEST_F(ArchiveRun, KeptAndUnlinkedRowsStayAndTheRightsDecide)
{
    const std::vector<qint64> ids = ThreeServices();
    auto db = Login(op);
    const QStringList key{KeyOf(QStringLiteral("client_id"), 8100002)};
    const QString sub = KeyOf(QStringLiteral("service_group_id"), 8100023);
    const QString svc = KeyOf(QStringLiteral("service_id"), ids[2]);

    // Keeping the sub-group's service keeps the sub-group and, up the links, the client.
    const qint64 kept = Archive(db.get(), QStringLiteral("clients"), key,
                                {{QStringLiteral("SERVICES"), svc, TArcState::Keep}}, QString());
    db->Commit();
    EXPECT_EQ(Q("select count(*) from clients where client_id = 8100002"), "1");
    EXPECT_EQ(Q("select count(*) from services where service_id = " + std::to_string(ids[1])), "0");
    EXPECT_EQ(Q("select count(*) from services where service_id = " + std::to_string(ids[2])), "1");
    EXPECT_EQ(Q("select remark is null from arc_operations where arc_operation_id = " + std::to_string(kept)), "t");
    // What the archive took comes back; the log of that operation is gone.
    Restore(db.get(), kept, false);
    db->Commit();
    EXPECT_EQ(Q("select count(*) from services where service_group_id between 8100021 and 8100023"), "3");

    // A link that may be cut: the sub-group stays, cut loose from its inner parent.
    const qint64 cut = Archive(db.get(), QStringLiteral("service_groups"), {KeyOf(QStringLiteral("service_group_id"), 8100022)},
                               {{QStringLiteral("SERVICE_GROUPS"), sub, TArcState::Unlink}}, QString());
    db->Commit();
    EXPECT_EQ(Q("select coalesce(inner_par_service_group_id::text, 'null') from service_groups where service_group_id = 8100023"),
              "null");
    // A change after the archive is reported, not overwritten; asked to, the restore overwrites it.
    Sql("update service_groups set remark = 'позже' where service_group_id = 8100023");
    QList<TRestoreResult> r = Restore(db.get(), cut, false);
    db->Commit();
    QStringList states;
    for (const TRestoreResult &x : r)
        states << x.TableName + u':' + x.State;
    EXPECT_EQ(states.join(u','),
              QStringLiteral("SERVICE_GROUPS:restored,SERVICES:restored,SERVICES:restored,SERVICE_GROUPS:conflict"));
    EXPECT_EQ(Q("select count(*) from arc_actions where arc_operation_id = " + std::to_string(cut)), "1");
    r = Restore(db.get(), cut, true);
    db->Commit();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].State, QStringLiteral("restored"));
    EXPECT_EQ(Q("select inner_par_service_group_id || remark from service_groups where service_group_id = 8100023"),
              "8100022позже");
    EXPECT_EQ(Q("select count(*) from arc_operations where arc_operation_id = " + std::to_string(cut)), "0");

    // The root cannot be cut loose, a not-null link cannot be cut, and without the right nothing moves.
    EXPECT_TRUE(Refusal([&] {
                    Archive(db.get(), QStringLiteral("service_groups"), {KeyOf(QStringLiteral("service_group_id"), 8100023)},
                            {{QStringLiteral("SERVICES"), svc, TArcState::Unlink}}, QString());
                }).contains(QStringLiteral("нельзя разорвать")));
    db->Rollback();
    auto out = Login(outsider);
    EXPECT_FALSE(Refusal([&] { Archive(out.get(), QStringLiteral("clients"), key, {}, QString()); }).isEmpty());
    out->Rollback();
    // A bill is never archived: it stays, and so do its contract and client; the groups and
    // services below them still go.
    Sql("insert into bills (bill_id, contract_id, doc_type_id, begin_date, end_date, bill_date) "
        "select 8100041, 8100012, (select min(doc_type_id) from doc_types), current_date, current_date, current_date");
    EXPECT_GT(Archive(db.get(), QStringLiteral("clients"), key, {}, QString()), 0);
    EXPECT_EQ(db->Select(QStringLiteral("select (select count(*) from bills where bill_id = 8100041) || '/' ||"
                                        " (select count(*) from client_contracts where contract_id = 8100012) || '/' ||"
                                        " (select count(*) from services where service_group_id between 8100022 and 8100023)"),
                         QVariantList{})
                  .toString(),
              QStringLiteral("1/1/0"));
    db->Rollback();
    Sql("delete from bills where bill_id = 8100041");
    EXPECT_EQ(Q("select count(*) from services where service_group_id between 8100021 and 8100023"), "3");
}

TEST_F(ArchiveRun, CompositeKeysAreFollowedWholeLoopsEndAndMissingParentsAreReported)
{
    Sql(R"(
      create table if not exists brovix.t_arc_p (k1 bigint, k2 bigint, primary key (k1, k2));
      create table if not exists brovix.t_arc_c (id bigint primary key, k1 bigint, k2 bigint,
                                                 foreign key (k1, k2) references brovix.t_arc_p);
      create table if not exists brovix.t_arc_a (id bigint primary key, b_id bigint);
      create table if not exists brovix.t_arc_b (id bigint primary key, a_id bigint references brovix.t_arc_a);
      alter table brovix.t_arc_a drop constraint if exists t_arc_a_b_fk;
      alter table brovix.t_arc_a add constraint t_arc_a_b_fk foreign key (b_id) references brovix.t_arc_b;
      alter table brovix.t_arc_p owner to brovix_owner;
      alter table brovix.t_arc_c owner to brovix_owner;
      alter table brovix.t_arc_a owner to brovix_owner;
      alter table brovix.t_arc_b owner to brovix_owner;
      grant select, insert, update, delete on brovix.t_arc_p, brovix.t_arc_c, brovix.t_arc_a, brovix.t_arc_b to brovix_staff;
      insert into brovix.t_arc_p values (1, 1), (1, 2);
      insert into brovix.t_arc_c values (10, 1, 1), (11, 1, 2);
      insert into brovix.t_arc_a values (1, null);
      insert into brovix.t_arc_b values (2, 1);
      update brovix.t_arc_a set b_id = 2 where id = 1;
    )");
    auto db = Login(op);
    // Only the child of (1, 1) depends on it, not every child whose first column is 1.
    const QList<TArcNode> comp = DependencyTree(db.get(), QStringLiteral("t_arc_p"), {QStringLiteral("{\"k1\": 1, \"k2\": 1}")});
    db->Rollback();
    ASSERT_EQ(comp.size(), 2);
    EXPECT_EQ(comp[1].Key, QStringLiteral("{\"id\": 10}"));

    // a -> b -> a: each row once, and the walk ends.
    const QList<TArcNode> loop = DependencyTree(db.get(), QStringLiteral("t_arc_a"), {KeyOf(QStringLiteral("id"), 1)});
    db->Rollback();
    QSet<qint64> nodes;
    for (const TArcNode &n : loop)
        nodes.insert(n.NodeId);
    EXPECT_EQ(nodes.size(), 2);
    // Cutting b loose lets a go; the restore puts a back and relinks b.
    const qint64 opId = Archive(db.get(), QStringLiteral("t_arc_a"), {KeyOf(QStringLiteral("id"), 1)},
                                {{QStringLiteral("T_ARC_B"), KeyOf(QStringLiteral("id"), 2), TArcState::Unlink}}, QString());
    db->Commit();
    EXPECT_EQ(Q("select count(*) || coalesce(max(a_id)::text, '-') from brovix.t_arc_b b left join brovix.t_arc_a a on true"),
              "1-");

    // A row whose parent went after the archive is reported and stays in the log.
    const qint64 childOp = Archive(db.get(), QStringLiteral("t_arc_c"), {KeyOf(QStringLiteral("id"), 11)}, {}, QString());
    db->Commit();
    Sql("delete from brovix.t_arc_p where k2 = 2");
    const QList<TRestoreResult> broken = Restore(db.get(), childOp, false);
    db->Commit();
    ASSERT_EQ(broken.size(), 1);
    EXPECT_EQ(broken[0].State, QStringLiteral("broken"));
    EXPECT_EQ(broken[0].Message, QStringLiteral("Нарушена связь с T_ARC_P"));
    EXPECT_EQ(Q("select count(*) from arc_actions where arc_operation_id = " + std::to_string(childOp)), "1");

    const QList<TRestoreResult> back = Restore(db.get(), opId, false);
    db->Commit();
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].State, QStringLiteral("restored"));
    EXPECT_EQ(back[1].State, QStringLiteral("restored"));
    EXPECT_EQ(Q("select a.b_id || '/' || b.a_id from brovix.t_arc_a a, brovix.t_arc_b b"), "2/1");
}

// A client with two contracts, three groups, five services (one of them charged), three
// resources and two accounts (one holding 150.25 by its journal), for the archive of each list.
// A client with 30 groups and 2,970 services, the archive's work tables recorded as holding none
// of its transaction's rows:
// the tree and the archive find each row's node by its key and join the work tables as sets,
// reading no work table for each row (the links were once a loop of every row against every
// row: 4.6 million rows read here, minutes at 100,000), and the log and the restore are as before.
TEST_F(ArchiveRun, AClientOfThousandsOfRowsIsNotReadWholeForEachRow)
{
    Sql("insert into clients (client_id, name) values (8170001, 'Большой');"
        "insert into client_contracts (contract_id, client_id, ident) values (8170001, 8170001, 'Б-1');"
        "insert into service_groups (service_group_id, contract_id, name) select 8170000 + g, 8170001, 'Б ' || g "
        "  from generate_series(1, 30) g;"
        "insert into services (service_id, service_group_id, service_type_id, currency, qty) select 8171000 + n, "
        "  8170000 + (n - 1) / 99 + 1, " + typeT + ", '" + currency + "', n / 8.0 from generate_series(1, 2970) n");
    // The work tables' statistics as a finished run leaves them: its rows, of another transaction,
    // recorded and then cleared, so none of this transaction's rows are believed to be there.
    Sql("vacuum analyze archiver.arc_step_work");
    Sql("insert into archiver.arc_row_work (xact, node_id, tbl, key, row, depth) select '5'::xid8, n, 0, "
        "  jsonb_build_object('n', n), '{}', n % 4 from generate_series(1, 20000) n;"
        "insert into archiver.arc_link_work (xact, child, parent, con) select '5'::xid8, n, n - 1, 0 "
        "  from generate_series(1, 20000) n;"
        "analyze archiver.arc_row_work; analyze archiver.arc_link_work;"
        "delete from archiver.arc_row_work where xact = '5'; delete from archiver.arc_link_work where xact = '5'");
    const std::string rows = "select md5(string_agg(to_jsonb(s)::text, ',' order by service_id)) || '/' || count(*) "
                             "from services s where service_id between 8171001 and 8173970";
    const std::string before = Q(rows);
    {
        // Rows of the work tables read, by whole-table scans or through an index, counted inside
        // one transaction (the counts reach the shared statistics only between transactions): a
        // pass for each foreign key followed is fine (about 30 times the 3,002 rows here), one for
        // each row is not.
        auto su = bvxtest::connectTestDb();
        auto whole = [&] {
            return std::stoll(bvxtest::scalar(su.get(), "select coalesce(sum(seq_tup_read + coalesce(idx_tup_fetch, 0)), 0) "
                                                        "from pg_stat_xact_all_tables where schemaname = 'archiver'"));
        };
        const long long bound = 100 * 3002;
        bvxtest::exec(su.get(), "begin");
        const long long start = whole();
        EXPECT_EQ(bvxtest::scalar(su.get(), "select count(*) from archiver.dependency_tree('clients', "
                                            "'[{\"client_id\": 8170001}]')"),
                  "3002");
        const long long afterTree = whole();
        EXPECT_LT(afterTree - start, bound) << "the tree read the work tables for each row";
        EXPECT_NE(bvxtest::scalar(su.get(), "select archiver.archive('clients', '[{\"client_id\": 8170001}]', null, null, null)"),
                  "");
        EXPECT_LT(whole() - afterTree, bound) << "the archive read the work tables for each row";
        bvxtest::exec(su.get(), "rollback");
    }
    auto db = Login(op);
    const QStringList key{KeyOf(QStringLiteral("client_id"), 8170001)};

    const QList<TArcNode> tree = DependencyTree(db.get(), QStringLiteral("clients"), key);
    db->Rollback();
    // Every service once, under its own group's node.
    QMap<qint64, TArcNode> nodes;
    for (const TArcNode &n : tree)
        nodes.insert(n.NodeId, n);
    ASSERT_EQ(tree.size(), 3002);
    ASSERT_EQ(nodes.size(), 3002);
    int misplaced = 0;
    for (const TArcNode &n : tree)
        if (n.TableName == QStringLiteral("SERVICES")) {
            const qint64 id = n.Key.section(u':', 1).remove(u'}').trimmed().toLongLong();
            const TArcNode &g = nodes.value(n.ParentNodeId);
            if (g.TableName != QStringLiteral("SERVICE_GROUPS") || g.Depth != 2
                || g.Key != QStringLiteral("{\"service_group_id\": %1}").arg(8170000 + (id - 8171001) / 99 + 1))
                ++misplaced;
        }
    EXPECT_EQ(misplaced, 0);

    const qint64 opId = Archive(db.get(), QStringLiteral("clients"), key, {}, QString());
    db->Commit();
    // The services first, then their groups, the contract and the client.
    EXPECT_EQ(Q("select string_agg(t || ' ' || n, ',' order by f) from (select table_name t, count(*) n, min(arc_action_id) f "
                "from arc_actions where arc_operation_id = " + std::to_string(opId) + " group by table_name) x"),
              "SERVICES 2970,SERVICE_GROUPS 30,CLIENT_CONTRACTS 1,CLIENTS 1");
    EXPECT_EQ(Q("select count(*) from services where service_id between 8171001 and 8173970"), "0");
    EXPECT_EQ(Q("select sum((row_data->>'qty')::numeric)::numeric(20, 3) from arc_actions where table_name = 'SERVICES' "
                "and arc_operation_id = " + std::to_string(opId)),
              "551491.875") << "n / 8 over n = 1..2970: 2970 * 2971 / 16";

    int restored = 0;
    for (const TRestoreResult &r : Restore(db.get(), opId, false))
        restored += r.State == QStringLiteral("restored");
    db->Commit();
    EXPECT_EQ(restored, 3002);
    EXPECT_EQ(Q(rows), before);
    EXPECT_EQ(Q("select count(*) from arc_operations where arc_operation_id = " + std::to_string(opId)), "0");
    Sql("delete from services where service_id between 8171001 and 8173970;"
        "delete from service_groups where contract_id = 8170001; delete from client_contracts where client_id = 8170001;"
        "delete from clients where client_id = 8170001");
}

class ArchiveLists : public GroupOps
{
protected:
    void SetUp() override
    {
        Sql(R"(
          delete from bill_files where bill_id = 8100161;
          delete from bills where bill_id = 8100161;
          delete from joper where account_id in (8100151, 8100152);
          delete from soper where service_id between 8100131 and 8100139;
          delete from accounts where account_id in (8100151, 8100152);
          delete from client_wires where wire_id between 8100141 and 8100149;
          delete from services where service_id between 8100131 and 8100139;
          delete from service_groups where service_group_id between 8100121 and 8100129;
          delete from client_contracts where contract_id between 8100111 and 8100119;
          delete from clients where client_id = 8100101;
          delete from arc_operations where remark like 'Архив-лист%';
          insert into clients (client_id, name) values (8100101, 'Архив-1');
          insert into client_contracts (contract_id, client_id, ident) values (8100111, 8100101, 'А-1'), (8100112, 8100101, 'А-2');
          insert into service_groups (service_group_id, contract_id, name, service_class) values
            (8100121, 8100111, 'АГ-1', 'T'), (8100122, 8100111, 'АГ-2', 'T'), (8100123, 8100112, 'АГ-3', 'T');
          insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id)
          select w, g, 'А' || w, (select min(source_id) from sources), (select min(wire_type) from wire_types),
                 (select min(state_id) from wire_type_states)
            from (values (8100141, 8100122), (8100142, 8100122), (8100143, 8100121)) x(w, g);
          insert into accounts (account_id, client_id, contract_id, currency, name)
          select a, 8100101, 8100111, (select min(currency) from currencies), 'Счёт ' || a
            from (values (8100151), (8100152)) x(a);
          insert into joper (account_id, oper_dt, amount, oper_type) values
            (8100151, '2026-02-01', 100.00, 'P'), (8100151, '2026-02-15', 50.25, 'P');
        )");
        for (auto [id, group] : {std::pair{8100131, 8100121}, {8100132, 8100121}, {8100133, 8100122}, {8100134, 8100122},
                                 {8100135, 8100123}})
            Sql("insert into services (service_id, service_group_id, service_type_id, currency, qty) values ("
                + std::to_string(id) + ", " + std::to_string(group) + ", " + typeT + ", '" + currency + "', 2.5)");
        Sql("insert into soper (service_id, oper_dt, amount, date_from, date_to) values "
            "(8100131, '2026-02-01', 100.10, '2026-02-01', '2026-02-28'), "
            "(8100131, '2026-03-01', 23.35, '2026-03-01', '2026-03-31')");
    }
    // Every row of the client's objects and money, as one digest.
    static std::string Rows()
    {
        return Q("select md5(concat_ws('|',"
                 " (select string_agg(to_jsonb(x)::text, ',' order by client_id) from clients x where client_id = 8100101),"
                 " (select string_agg(to_jsonb(x)::text, ',' order by contract_id) from client_contracts x where client_id = 8100101),"
                 " (select string_agg(to_jsonb(x)::text, ',' order by service_group_id) from service_groups x"
                 "   where service_group_id between 8100121 and 8100129),"
                 " (select string_agg(to_jsonb(x)::text, ',' order by service_id) from services x"
                 "   where service_id between 8100131 and 8100139),"
                 " (select string_agg(to_jsonb(x)::text, ',' order by wire_id) from client_wires x"
                 "   where wire_id between 8100141 and 8100149),"
                 " (select string_agg(to_jsonb(x)::text, ',' order by account_id) from accounts x where client_id = 8100101),"
                 " (select string_agg(to_jsonb(x)::text, ',' order by soper_id) from soper x where service_id = 8100131),"
                 " (select string_agg(to_jsonb(x)::text, ',' order by joper_id) from joper x where account_id = 8100151)))");
    }
    // The money of the client: charges, journal, balance and the journal's month totals, as
    // written by hand above.
    static std::string Money()
    {
        return Q("select (select sum(amount) from soper where service_id = 8100131) || '/' ||"
                 " (select sum(amount) from joper where account_id = 8100151) || '/' ||"
                 " (select balance from accounts where account_id = 8100151) || '/' ||"
                 " (select sum(payments) || '+' || sum(charges) from joper_months where account_id = 8100151)");
    }
};

// Each list archives its marked rows with what depends on them and the restore gives back the
// very rows; a second restore of the same operation changes nothing.
TEST_F(ArchiveLists, EachListsRowsGoAndComeBackExactly)
{
    struct Case
    {
        const char *table, *key;
        std::vector<qint64> ids;
        const char *gone; // rows that must be missing after the archive
    };
    const Case cases[] = {
        {"client_contracts", "contract_id", {8100112},
         "(select count(*) from client_contracts where contract_id = 8100112)"
         " + (select count(*) from service_groups where service_group_id = 8100123)"
         " + (select count(*) from services where service_id = 8100135)"},
        {"service_groups", "service_group_id", {8100122, 8100123},
         "(select count(*) from service_groups where service_group_id in (8100122, 8100123))"
         " + (select count(*) from services where service_id in (8100133, 8100134, 8100135))"
         " + (select count(*) from client_wires where wire_id in (8100141, 8100142))"},
        {"services", "service_id", {8100132, 8100134}, "(select count(*) from services where service_id in (8100132, 8100134))"},
        {"client_wires", "wire_id", {8100141, 8100143}, "(select count(*) from client_wires where wire_id in (8100141, 8100143))"},
    };
    auto db = Login(op);
    const std::string before = Rows();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        QStringList keys;
        for (qint64 id : c.ids)
            keys << KeyOf(QString::fromLatin1(c.key), id);
        const QString remark = QStringLiteral("Архив-лист ") + QString::fromLatin1(c.table);
        const qint64 opId = Archive(db.get(), QString::fromLatin1(c.table), keys, {}, remark);
        db->Commit();
        EXPECT_EQ(Q(std::string("select ") + c.gone), "0");
        EXPECT_EQ(Money(), "123.45/150.25/150.25/150.25+0");
        // The list's restore finds the operation under its table's name.
        const QList<TArcOperation> ops = ArcOperations(db.get(), QString::fromLatin1(c.table).toUpper());
        db->Rollback();
        ASSERT_FALSE(ops.isEmpty());
        EXPECT_EQ(ops[0].Id, opId);
        EXPECT_EQ(ops[0].Remark, remark);
        for (const TRestoreResult &r : Restore(db.get(), opId, false))
            EXPECT_EQ(r.State, QStringLiteral("restored")) << r.TableName.toStdString() << r.Message.toStdString();
        db->Commit();
        EXPECT_EQ(Rows(), before);
        EXPECT_TRUE(Refusal([&] { Restore(db.get(), opId, false); }).contains(QStringLiteral("не найдена")));
        db->Rollback();
        EXPECT_EQ(Rows(), before);
    }
}

// Nothing billed is lost: charges, the journal and an account holding money never go, nor the
// rows they refer to; the archive takes the rest and the money stays as it was, to the kopeck.
TEST_F(ArchiveLists, ChargedRowsAndAccountsWithMoneyStayAndTheMoneyDoesNotMove)
{
    // A bill of the second contract with its printed file.
    Sql("insert into bills (bill_id, contract_id, doc_type_id, begin_date, end_date, bill_date) "
        "select 8100161, 8100112, (select min(doc_type_id) from doc_types), '2026-02-01', '2026-02-28', '2026-03-01';"
        "insert into bill_files (bill_id, bill_file_type_id, name, data) "
        "select 8100161, (select min(bill_file_type_id) from bill_file_types), 'счёт.pdf', '\\x25504446'");
    const std::string bill = "(select md5(string_agg(to_jsonb(x)::text, ',')) from bills x where bill_id = 8100161) || "
                             "(select md5(string_agg(to_jsonb(x)::text, ',')) from bill_files x where bill_id = 8100161)";
    const std::string before = Rows(), billBefore = Q("select " + bill);
    auto db = Login(op);
    const QStringList key{KeyOf(QStringLiteral("client_id"), 8100101)};
    const QList<TArcNode> tree = DependencyTree(db.get(), QStringLiteral("clients"), key);
    db->Rollback();
    QMap<QString, QString> stays;
    for (const TArcNode &n : tree)
        if (!n.Stay.isEmpty())
            stays.insert(n.TableName + u' ' + n.KeyText, n.Stay);
    EXPECT_EQ(stays.value(QStringLiteral("SOPER soper_id: ") + QString::fromStdString(
                              Q("select min(soper_id) from soper where service_id = 8100131"))),
              QStringLiteral("Деньги: записи таблицы SOPER не архивируются"));
    EXPECT_EQ(stays.value(QStringLiteral("ACCOUNTS account_id: 8100151")), QStringLiteral("Остаток на счёте не равен нулю"));
    EXPECT_FALSE(stays.contains(QStringLiteral("ACCOUNTS account_id: 8100152")));
    EXPECT_FALSE(stays.contains(QStringLiteral("SERVICES service_id: 8100132")));
    EXPECT_EQ(stays.value(QStringLiteral("BILL_FILES bill_file_id: ")
                          + QString::fromStdString(Q("select bill_file_id from bill_files where bill_id = 8100161"))),
              QStringLiteral("Принадлежит записи таблицы BILLS, которая остаётся"));

    const qint64 opId = Archive(db.get(), QStringLiteral("clients"), key, {}, QStringLiteral("Архив-лист клиент"));
    db->Commit();
    // What the charge, the bill and the money refer to stays: the client, both contracts, the
    // charged service's group and the account with the journal; the bill keeps its file.
    EXPECT_EQ(Q("select (select count(*) from clients where client_id = 8100101) || '/' ||"
                " (select string_agg(contract_id::text, ',') from client_contracts where client_id = 8100101) || '/' ||"
                " (select string_agg(service_group_id::text, ',') from service_groups where service_group_id between 8100121 and 8100129) || '/' ||"
                " (select string_agg(service_id::text, ',') from services where service_id between 8100131 and 8100139) || '/' ||"
                " coalesce((select string_agg(wire_id::text, ',') from client_wires where wire_id between 8100141 and 8100149), '-') || '/' ||"
                " (select string_agg(account_id::text, ',') from accounts where client_id = 8100101)"),
              "1/8100111,8100112/8100121/8100131/-/8100151");
    EXPECT_EQ(Money(), "123.45/150.25/150.25/150.25+0");
    EXPECT_EQ(Q("select " + bill), billBefore);
    EXPECT_EQ(Q("select count(*) from arc_actions where arc_operation_id = " + std::to_string(opId)
                + " and table_name in ('SOPER', 'JOPER')"),
              "0");
    for (const TRestoreResult &r : Restore(db.get(), opId, false))
        EXPECT_EQ(r.State, QStringLiteral("restored")) << r.TableName.toStdString() << r.Message.toStdString();
    db->Commit();
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(Money(), "123.45/150.25/150.25/150.25+0");

    // A charged service on its own: nothing can go, the archive says why and writes nothing.
    const std::string ops = Q("select count(*) from arc_operations");
    EXPECT_TRUE(Refusal([&] {
                    Archive(db.get(), QStringLiteral("services"), {KeyOf(QStringLiteral("service_id"), 8100131)}, {}, QString());
                }).startsWith(QStringLiteral("Архивировать нечего: Деньги: записи таблицы SOPER не архивируются")));
    db->Rollback();
    EXPECT_EQ(Q("select count(*) from arc_operations"), ops);
    EXPECT_EQ(Rows(), before);
    // Not even the schema's owner archives money.
    auto su = bvxtest::connectTestDb();
    std::string refusal;
    try {
        bvxtest::exec(su.get(), "select archiver.archive('services', '[{\"service_id\": 8100131}]', '[]', '[]', '')");
    } catch (const std::runtime_error &e) {
        refusal = e.what();
    }
    EXPECT_NE(refusal.find("Архивировать нечего"), std::string::npos) << refusal;
    EXPECT_EQ(Rows(), before);
}

// Charges and the journal name a resource by its id without a foreign key: a resource they name
// stays however it is reached, its group goes without it, and on its own nothing is archived.
TEST_F(ArchiveLists, AResourceNamedByMoneyStays)
{
    struct Case
    {
        const char *table, *insert, *remove;
    };
    const Case cases[] = {
        {"SOPER",
         "insert into soper (service_id, oper_dt, amount, date_from, date_to, wire_id) values "
         "(8100133, '2026-02-01', 12.34, '2026-02-01', '2026-02-28', 8100142)",
         "delete from soper where wire_id = 8100142"},
        {"JOPER",
         "insert into joper (account_id, oper_dt, amount, oper_type, wire_id) values "
         "(8100152, '2026-02-03', 0.01, 'P', 8100142)",
         "delete from joper where wire_id = 8100142"},
    };
    auto db = Login(op);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.table);
        Sql(c.insert);
        const std::string before = Rows();
        const QString why = QStringLiteral("Деньги: на запись ссылаются записи таблицы ") + QString::fromLatin1(c.table);
        const QStringList wire{KeyOf(QStringLiteral("wire_id"), 8100142)};
        EXPECT_TRUE(Refusal([&] { Archive(db.get(), QStringLiteral("client_wires"), wire, {}, QString()); })
                        .startsWith(QStringLiteral("Архивировать нечего: ") + why));
        db->Rollback();
        EXPECT_EQ(Rows(), before);
        // Reached from its group it stays, and the group with it; the other resource goes.
        QMap<QString, QString> stays;
        for (const TArcNode &n : DependencyTree(db.get(), QStringLiteral("service_groups"),
                                                {KeyOf(QStringLiteral("service_group_id"), 8100122)}))
            if (!n.Stay.isEmpty())
                stays.insert(n.TableName + u' ' + n.KeyText, n.Stay);
        db->Rollback();
        EXPECT_EQ(stays.value(QStringLiteral("CLIENT_WIRES wire_id: 8100142")), why);
        EXPECT_FALSE(stays.contains(QStringLiteral("CLIENT_WIRES wire_id: 8100141")));
        const qint64 opId = Archive(db.get(), QStringLiteral("service_groups"),
                                    {KeyOf(QStringLiteral("service_group_id"), 8100122)}, {}, QStringLiteral("Архив-лист деньги"));
        db->Commit();
        EXPECT_EQ(Q("select (select count(*) from client_wires where wire_id = 8100142) || '/' ||"
                    " (select count(*) from client_wires where wire_id = 8100141) || '/' ||"
                    " (select count(*) from service_groups where service_group_id = 8100122)"),
                  "1/0/1");
        for (const TRestoreResult &r : Restore(db.get(), opId, false))
            EXPECT_EQ(r.State, QStringLiteral("restored")) << r.TableName.toStdString() << r.Message.toStdString();
        db->Commit();
        EXPECT_EQ(Rows(), before);
        Sql(c.remove);
    }
}

// Without the right to archive nothing moves and the refusal is in the event log; without the
// right to restore the operation stays in the log and its rows stay away.
TEST_F(ArchiveLists, ARefusedRightWritesNothing)
{
    const std::string before = Rows();
    const std::string ops = Q("select count(*) from arc_operations");
    auto out = Login(outsider);
    const QStringList key{KeyOf(QStringLiteral("contract_id"), 8100112)};
    EXPECT_TRUE(Refusal([&] { Archive(out.get(), QStringLiteral("client_contracts"), key, {}, QString()); })
                    .contains(QStringLiteral("Недостаточно прав: archive")));
    out->Rollback();
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(Q("select count(*) from arc_operations"), ops);
    EXPECT_EQ(Q("select count(*) > 0 from event_log where event_code = 'RIGHT_REFUSED' and user_login = upper('" + outsider
                + "') and description like '%archive%'"),
              "t");

    auto db = Login(op);
    const qint64 opId = Archive(db.get(), QStringLiteral("client_contracts"), key, {}, QStringLiteral("Архив-лист отказ"));
    db->Commit();
    const std::string archived = Rows();
    EXPECT_TRUE(Refusal([&] { Restore(out.get(), opId, false); }).contains(QStringLiteral("Недостаточно прав: archive")));
    out->Rollback();
    EXPECT_EQ(Rows(), archived);
    EXPECT_EQ(Q("select count(*) from arc_actions where arc_operation_id = " + std::to_string(opId)), "3");
    Restore(db.get(), opId, false);
    db->Commit();
    EXPECT_EQ(Rows(), before);
}

} // namespace
