// Group operations on resources against the database, as a demo operator: the search over chosen
// service groups and bound criteria; bulk creation refuses a group whose class does not take the
// type and a name already in use (by the same run too); a change writes only the ticked fields
// and counts only what changed, refusing a state or period that does not fit; the lock request
// answers per resource.
#include "groupops/data/wire_group_ops.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace groupops;

namespace {

// SetUpTestSuite creates the role with this password and Login connects with it, so both must read
// the same constant.
const char *kPass = "Wireops-pass3";

// Reads through a connection of its own, not the operator's, so a test has to commit before Q can
// see what it wrote.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

// Takes several statements in one text, as SetUp and TearDown pass them, and runs them outside the
// operator's transaction.
void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

// The search has no order by, so the names are sorted before they are compared. QString orders by
// character code, which puts the Latin "res-login" before the Cyrillic "РЕС-7001"; expected lists
// must be written in that order.
QStringList Names(const QList<TWireRow> &ARows)
{
    QStringList out;
    for (const TWireRow &r : ARows)
        out << r.Name;
    std::sort(out.begin(), out.end());
    return out;
}

// The role is made once for the suite and the rows anew for each test, so a test may commit
// changes to the rows without affecting the next one.
class WireGroupOps : public ::testing::Test
{
protected:
    // Looks the operators' group up by name, so that group must already be in the test database;
    // stoi throws if the answer does not start with a number.
    static void SetUpTestSuite()
    {
        auto su = bvxtest::connectTestDb();
        op = bvxtest::roleName("wgo_op");
        bvxtest::createRole(su.get(), op, kPass);
        bvxtest::addPerson(su.get(), op, "Ресурсы", std::stoi(bvxtest::scalar(su.get(), "select personal_group_id from personal_groups "
                                                                                        "where name = 'Операторы'")));
    }
    // The zone scheme and state '8' are not removed by TearDown, hence their "on conflict do
    // nothing". State '8' has is_init 0, which the creation test needs for a state that a new
    // resource may not take.
    void SetUp() override
    {
        // Client 1: groups 401 (telephony, zone scheme 4201) and 402 (internet); client 2: 403
        // (telephony). One resource in each.
        Sql(R"(
          insert into zone_groups (zone_group_id, name) values (4201, 'Москва и область') on conflict do nothing;
          insert into clients (client_id, name) values (8100481, 'Рес-1'), (8100482, 'Рес-2');
          insert into client_contracts (contract_id, client_id, ident) values (8100471, 8100481, 'РК-1'), (8100472, 8100482, 'РК-2');
          insert into service_groups (service_group_id, contract_id, name, service_class, zone_group_id) values
            (8100401, 8100471, 'Телефон', 'T', 4201), (8100402, 8100471, 'Интернет', 'I', null),
            (8100403, 8100472, 'Телефон', 'T', null);
          insert into client_wires (service_group_id, name, source_id, wire_type, state_id, begin_dt) values
            (8100401, 'РЕС-7001', 201, 'P', 'A', timestamp '2026-01-01'),
            (8100402, 'res-login', 202, 'L', 'A', timestamp '2026-01-01'),
            (8100403, 'РЕС-7002', 201, 'P', 'A', timestamp '2026-01-01');
          insert into wire_type_states (state_id, name, is_init, wire_types) values ('8', 'Рес-закрыт', 0, null)
          on conflict do nothing;
        )");
    }
    // Locks go first because they are found through client_wires. Resources are deleted by group
    // and not by name, so those a test created and committed, such as РЕС-7100, go too and do not
    // block the next SetUp.
    void TearDown() override
    {
        Sql(R"(
          delete from locked_client_wires where wire_id in (select wire_id from client_wires
                                                             where service_group_id between 8100401 and 8100403);
          delete from client_wires where service_group_id between 8100401 and 8100403;
          delete from service_groups where service_group_id between 8100401 and 8100403;
          delete from client_contracts where contract_id in (8100471, 8100472);
          delete from clients where client_id in (8100481, 8100482);
        )");
    }
    // Connects as the suite's role, so the calls under test run with that role's rights. Each test
    // ends its own transactions on this connection.
    std::unique_ptr<TbvxOraConnection> Login()
    {
        auto db = bvxtest::makeIdleConn();
        db->SetUser(QString::fromStdString(op));
        db->SetPassword(QString::fromLatin1(kPass));
        db->Connect();
        return db;
    }
    // SetUp inserts the resources without ids, so tests find the assigned id by name.
    static qint64 WireId(const char *AName)
    {
        return std::stoll(Q(std::string("select wire_id from client_wires where name = '") + AName + "'"));
    }
    // Static because SetUpTestSuite, which fills it, is static; Login reads it afterwards in each
    // test.
    static inline std::string op;
};

TEST_F(WireGroupOps, SearchFindsTheResourcesOfTheChosenGroupsNarrowedByBoundCriteria)
{
    auto db = Login();
    // An empty text or a zero zone group leaves that criterion out of the search.
    struct Case {
        const char *name;
        QList<qint64> groups;
        const char *serviceClass, *wireType;
        qint64 zoneGroup;
        QStringList found;
    };
    const Case cases[] = {
        {"the chosen groups only", {8100401, 8100402}, "", "", 0, {"res-login", "РЕС-7001"}},
        {"a class", {8100401, 8100402, 8100403}, "T", "", 0, {"РЕС-7001", "РЕС-7002"}},
        {"a type", {8100401, 8100402, 8100403}, "", "L", 0, {"res-login"}},
        {"a zone scheme", {8100401, 8100402, 8100403}, "", "", 4201, {"РЕС-7001"}},
        {"a quote is only a value", {8100401, 8100402, 8100403}, "'", "", 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TWireSearch s;
        s.ServiceGroupIds = c.groups;
        s.ServiceClass = QString::fromUtf8(c.serviceClass);
        s.WireType = QString::fromUtf8(c.wireType);
        s.ZoneGroupId = c.zoneGroup;
        EXPECT_EQ(Names(FindWires(db.get(), s)), c.found);
        // Nothing was written; this ends the transaction so that the next case starts afresh.
        db->Rollback();
    }
    // A single known row checks that the joined names land in the right fields, since FindWires
    // reads its columns by number.
    TWireSearch s;
    s.ServiceGroupIds = {8100401};
    QList<TWireRow> rows = FindWires(db.get(), s);
    db->Rollback();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].ClientName, QStringLiteral("Рес-1"));
    EXPECT_EQ(rows[0].ContractName, QStringLiteral("РК-1"));
    EXPECT_EQ(rows[0].ZoneGroupName, QStringLiteral("Москва и область"));
    EXPECT_EQ(rows[0].SourceName, QStringLiteral("АТС Центральная"));
    // The group id has to travel in the binds, so the statement text must hold only its
    // placeholder.
    QVariantList binds;
    EXPECT_FALSE(WireSearchSql(s, &binds).contains(QStringLiteral("8100401")));
}

TEST_F(WireGroupOps, CreationMakesOneResourcePerGroupAndRefusesWhatWouldClash)
{
    auto db = Login();
    // A valid set of values that the later cases spoil one at a time. EndDt stays unset and is
    // sent as null.
    TWireValues v;
    v.Name = QStringLiteral("РЕС-7100");
    v.WireType = QStringLiteral("P");
    v.SourceId = 201;
    v.StateId = QStringLiteral("A");
    v.BeginDt = QDateTime(QDate(2026, 2, 1), QTime(0, 0));
    v.WireQty = QStringLiteral("2.5");
    // 401 takes it; 403 would carry the same name in the same period; internet does not take
    // phone numbers.
    QList<TWireCreateResult> res = CreateWires(db.get(), {8100401, 8100403, 8100402}, v);
    db->Commit();
    ASSERT_EQ(res.size(), 3);
    // The expectation is picked by group id, so the order of the answers does not matter. A
    // refused group still gets a row, with a zero WireId and the reason in Message.
    for (const TWireCreateResult &r : res) {
        SCOPED_TRACE(r.ServiceGroupId);
        if (r.ServiceGroupId == 8100401)
            EXPECT_GT(r.WireId, 0);
        else if (r.ServiceGroupId == 8100403)
            EXPECT_TRUE(r.WireId == 0 && r.Message.contains(QStringLiteral("уже есть"))) << r.Message.toStdString();
        else
            EXPECT_TRUE(r.WireId == 0 && r.Message.contains(QStringLiteral("не допускает"))) << r.Message.toStdString();
    }
    EXPECT_EQ(Q("select service_group_id || ':' || wire_qty || ':' || state_id from client_wires where name = 'РЕС-7100'"),
              "8100401:2.5:A");
    // An existing name clashes too; a later period does not.
    v.Name = QStringLiteral("РЕС-7002");
    // РЕС-7002 belongs to a group of the other client, so this shows that the name check reaches
    // beyond the group and the client being filled.
    EXPECT_EQ(CreateWires(db.get(), {8100401}, v).value(0).WireId, 0);
    db->Rollback();

    // The change spoils a copy of the valid values; message is a fragment the error text must
    // contain.
    struct Bad {
        const char *name;
        std::function<void(TWireValues &)> change;
        const char *message;
    };
    const Bad bad[] = {
        {"no source", [](TWireValues &x) { x.SourceId = 0; }, "Выберите источник"},
        {"no state", [](TWireValues &x) { x.StateId.clear(); }, "Выберите состояние ресурса"},
        {"a state a new resource cannot have", [](TWireValues &x) { x.StateId = QStringLiteral("8"); },
         "Выберите состояние ресурса"},
        {"a state of another type", [](TWireValues &x) { x.StateId = QStringLiteral("F"); }, "не относится"},
        {"an empty name", [](TWireValues &x) { x.Name = QStringLiteral("  "); }, "Укажите название"},
        {"an end before the begin", [](TWireValues &x) { x.EndDt = QDateTime(QDate(2026, 1, 1), QTime(0, 0)); },
         "раньше"},
    };
    // Unfit values raise an exception for the whole call, unlike a refused group, which is
    // reported in its own row. The catch is written out because the text is checked as well.
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        TWireValues x = v;
        // An unused name, so a name clash cannot be the cause of the refusal. It is set before the
        // change runs, which lets the empty name case overwrite it.
        x.Name = QStringLiteral("РЕС-7200");
        b.change(x);
        try {
            CreateWires(db.get(), {8100401}, x);
            ADD_FAILURE() << "accepted";
        } catch (const Exception &e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(b.message))) << e.Message().toStdString();
        }
        // After a failed statement PostgreSQL rejects further commands until the transaction is
        // rolled back, so the next case depends on this.
        db->Rollback();
    }
    EXPECT_EQ(Q("select count(*) from client_wires where name = 'РЕС-7200'"), "0");
}

TEST_F(WireGroupOps, AChangeWritesTheTickedFieldsCountsWhatChangedAndRefusesWhatDoesNotFit)
{
    auto db = Login();
    // Both resources have type P, state A and a begin of 2026-01-01, so one change fits or fails
    // for both alike.
    const QList<qint64> ids{WireId("РЕС-7001"), WireId("РЕС-7002")};
    TWireValues same;
    same.Fields = {QStringLiteral("state_id")};
    same.StateId = QStringLiteral("A");
    EXPECT_EQ(ChangeWires(db.get(), ids, same), 0) << "nothing differs";
    TWireValues c;
    c.Fields = {QStringLiteral("end_dt"), QStringLiteral("wire_qty")};
    c.EndDt = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
    c.WireQty = QStringLiteral("3");
    c.StateId = QStringLiteral("8"); // not ticked: stays
    // The result counts resources, not fields: two fields written on two resources give 2.
    EXPECT_EQ(ChangeWires(db.get(), ids, c), 2);
    db->Commit();
    EXPECT_EQ(Q("select string_agg(to_char(end_dt, 'YYYY-MM-DD') || '/' || wire_qty || '/' || state_id, ',' order by name) "
                "from client_wires where name like 'РЕС-700%'"),
              "2026-12-31/3/A,2026-12-31/3/A");

    struct Bad {
        const char *name;
        TWireValues change;
    };
    // The end of 2025-01-01 lies a year before the begin the resources already have, so the check
    // must use the stored begin, which is not among the ticked fields.
    TWireValues early;
    early.Fields = {QStringLiteral("end_dt")};
    early.EndDt = QDateTime(QDate(2025, 1, 1), QTime(0, 0));
    TWireValues otherType;
    otherType.Fields = {QStringLiteral("state_id")};
    otherType.StateId = QStringLiteral("F");
    TWireValues unknown;
    unknown.Fields = {QStringLiteral("name")};
    for (const Bad &b : {Bad{"an end before the begin", early}, Bad{"a state of another type", otherType},
                         Bad{"a field the operation does not change", unknown}}) {
        SCOPED_TRACE(b.name);
        EXPECT_THROW(ChangeWires(db.get(), ids, b.change), Exception);
        db->Rollback();
    }
    // Counts 2 only if both rows still carry the committed end and state, so no refused change
    // left a trace.
    EXPECT_EQ(Q("select count(*) from client_wires where name like 'РЕС-700%' and state_id = 'A' "
                "and end_dt = timestamp '2026-12-31'"),
              "2");
}

TEST_F(WireGroupOps, TheLockRequestLocksTheListedResourcesOnlyAndEachAnswers)
{
    auto db = Login();
    // The two resources differ in type and service group, so one request covers a mixed list.
    const qint64 a = WireId("РЕС-7001"), b = WireId("res-login");
    // The invalid end date is sent as null, which makes a lock without an end.
    QList<TWireLockResult> res =
        LockWires(db.get(), {a, b}, 0, QDateTime(QDate(2026, 3, 1), QTime(0, 0)), QDateTime(), QStringLiteral("долг"), false);
    db->Commit();
    ASSERT_EQ(res.size(), 2);
    for (const TWireLockResult &r : res)
        EXPECT_TRUE(r.Done) << r.WireId << ": " << r.Message.toStdString();
    // РЕС-7002 lies within the group range but was not listed; its absence from the text shows it
    // was left alone.
    EXPECT_EQ(Q("select string_agg(w.name || '/' || coalesce(l.remark, ''), ',' order by w.name) from locked_client_wires l "
                "join client_wires w using (wire_id) where w.service_group_id between 8100401 and 8100403"),
              "res-login/долг,РЕС-7001/долг");
}

// Needs no database, so it stands outside the fixture. The second check has no common code and
// expects an empty text.
TEST(WireGroupOpsText, KeepCharsKeepsTheCodesOfBothInTheFirstsOrder)
{
    EXPECT_EQ(KeepChars(QStringLiteral("LNP"), QStringLiteral("PN")), QStringLiteral("NP"));
    EXPECT_EQ(KeepChars(QStringLiteral("LN"), QStringLiteral("K")), QString());
}

} // namespace
