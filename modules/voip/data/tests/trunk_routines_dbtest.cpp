// The partner trunks through the module's routines, as an operator of the demo data: the wizard's
// operator and trunk with its settings as one unit (a failing trunk leaves no operator), the card's
// save with its codec order, a refused delete turned into a close, and no secret read back.
#include "voip/data/trunk_routines.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

// Both createRole and SetPassword take this value, so the role can log in only while the two share
// it.
const char *kPass = "Trunks-pass6";

// Reads over a connection other than the fixture's db, so it sees only what the routines have
// committed. A change still held open by db would not show up in these checks.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

// Runs a set-up statement outside the session of db, so the rows it adds belong to no transaction
// of the routines under test.
void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

// Returns the message of the Exception that Call throws, or an empty string when none is thrown.
// An exception of another type is not caught here and fails the test.
QString Refusal(const std::function<void()> &Call)
{
    try {
        Call();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

// Fills only the code and the value, which are the two fields SaveParams sends. The name and the
// two flags matter only for settings read back by TrunkParams.
TTrunkParam Param(const char *Code, const QString &Value)
{
    TTrunkParam p;
    p.Code = QString::fromLatin1(Code);
    p.Value = Value;
    return p;
}

// One database role serves the whole suite, while each test gets a connection of its own. Neither
// set-up step renews the database, so rows saved by one test are still there for the next; new
// trunks and operators therefore need names that no other test uses.
class TrunkRoutines : public ::testing::Test
{
protected:
    // Runs once, before the first SetUp, which needs the role to exist in order to connect as it.
    static void SetUpTestSuite()
    {
        auto su = bvxtest::connectTestDb();
        role = bvxtest::roleName("trunks_op");
        bvxtest::createRole(su.get(), role, kPass);
        bvxtest::addPerson(su.get(), role, "Транков",
                           std::stoi(bvxtest::scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
    }
    // A fresh connection per test keeps a transaction left open by a failed test from reaching the
    // next one.
    void SetUp() override
    {
        db = bvxtest::makeIdleConn();
        db->SetUser(QString::fromStdString(role));
        db->SetPassword(QString::fromLatin1(kPass));
        db->Connect();
    }
    std::unique_ptr<TbuDBConnection> db;
    // Static because SetUpTestSuite is static and has no test object to store the name in.
    static inline std::string role;
};

TEST_F(TrunkRoutines, TheWizardMakesOperatorAndTrunkAsOneUnit)
{
    // A trunk name that is taken fails the trunk: the new operator goes with it.
    const std::string operators = Q("select count(*) from operators");
    // Both counts are taken before the failing call, since creating an operator also creates its
    // client.
    const std::string clients = Q("select count(*) from clients");
    qint64 client = 0;
    const TNewOperator op{QStringLiteral("VOXLINK"), QStringLiteral("ООО \"ВоксЛинк\""), QDate(2026, 12, 1)};
    // The trunk name passed here is a null QString. CreateTrunk makes the operator first and the
    // trunk second, so by the time the name is refused the operator's rows exist inside the open
    // unit, and the unchanged counts below show that they were rolled back.
    const QString taken = Refusal([&] {
        TTrunkRoutines::CreateTrunk(db.get(), op, client, QString(), QDate(2026, 12, 1), {});
    });
    EXPECT_TRUE(taken.contains(QStringLiteral("Укажите имя транка"))) << taken.toStdString();
    // The caller's variable is assigned only after the unit has succeeded, so it must not hold the
    // id of a client that was rolled back.
    EXPECT_EQ(client, 0);
    EXPECT_EQ(Q("select count(*) from operators"), operators);
    EXPECT_EQ(Q("select count(*) from clients"), clients);
    EXPECT_FALSE(db->InTransaction());

    // Done again: operator, trunk and settings together; the password is stored encrypted.
    const qint64 wire = TTrunkRoutines::CreateTrunk(
        db.get(), op, client, QStringLiteral("TR_VOXLINK"), QDate(2026, 12, 1),
        {Param("TR_HOST", QStringLiteral("sip.voxlink.example")), Param("TR_PASSWORD", QStringLiteral("s3cret"))});
    // Fatal checks, because the queries below are built from these two ids.
    ASSERT_GT(wire, 0);
    ASSERT_GT(client, 0);
    const std::string c = std::to_string(client), w = std::to_string(wire);
    // The join goes through the service group, so a row comes back only if the new trunk hangs on
    // the very group recorded for the operator.
    EXPECT_EQ(Q("select o.oper_code || '|' || o.name || '|' || cl.client_group_id || '|' || cw.wire_type || '|' || cw.name "
                "from operators o join clients cl on cl.client_id = o.client_id "
                "join client_wires cw on cw.service_group_id = o.service_group_id where o.client_id = " + c),
              "VOXLINK|ООО \"ВоксЛинк\"|97201|T|TR_VOXLINK");
    EXPECT_EQ(Q("select value from client_wire_params where wire_id = " + w + " and param_code = 'TR_HOST'"),
              "sip.voxlink.example");
    // Only the five-character marker is compared; it shows that the value was not stored as the
    // plain text given above.
    EXPECT_EQ(Q("select left(value, 5) from client_wire_params where wire_id = " + w + " and param_code = 'TR_PASSWORD'"),
              "{enc}");
    // Read back: the secret is known to exist but its text stays in the database.
    for (const TTrunkParam &p : TTrunkRoutines::TrunkParams(db.get(), wire))
        if (p.Code == QLatin1String("TR_PASSWORD")) {
            EXPECT_TRUE(p.IsSecret);
            // HasValue is worked out in the query from the stored value, so it can be true while
            // Value comes back empty.
            EXPECT_TRUE(p.HasValue);
            EXPECT_TRUE(p.Value.isEmpty());
        }

    // An existing operator gets a second trunk; an operator code taken refuses a new operator.
    qint64 same = client;
    // Without a new operator the client id passed in is the one used, and it must come back
    // unchanged. The invalid date is sent as null, and the empty list of settings writes nothing.
    const qint64 second = TTrunkRoutines::CreateTrunk(db.get(), std::nullopt, same, QStringLiteral("TR_VOXLINK_2"),
                                                      QDate(), {});
    EXPECT_GT(second, wire);
    EXPECT_EQ(same, client);
    qint64 again = 0;
    EXPECT_TRUE(Refusal([&] { TTrunkRoutines::CreateTrunk(db.get(), op, again, QStringLiteral("TR_X"), QDate(), {}); })
                    .contains(QStringLiteral("уже есть")));
    EXPECT_EQ(again, 0);
    // A client that is no operator has nowhere to put a trunk.
    qint64 plain = std::stoll(Q("select min(client_id) from clients c where not exists "
                                "(select 1 from operators o where o.client_id = c.client_id)"));
    EXPECT_TRUE(Refusal([&] { TTrunkRoutines::CreateTrunk(db.get(), std::nullopt, plain, QStringLiteral("TR_Y"), QDate(), {}); })
                    .contains(QStringLiteral("не является оператором")));
}

TEST_F(TrunkRoutines, TheCardSavesOperatorSettingsAndCodecOrderOrNothing)
{
    const auto row = TTrunkRoutines::Trunk(db.get(), 97201);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->OperCode, QStringLiteral("SIPNET"));
    EXPECT_TRUE(row->IsActive);
    // The list is compared in order, because WireCodecs returns the codecs by priority.
    EXPECT_EQ(TTrunkRoutines::WireCodecs(db.get(), 97201), (QList<qint64>{97201, 97203}));

    TTrunkCardInput in;
    in.OperCodeOld = in.OperCode = QStringLiteral("SIPNET");
    in.OperName = QStringLiteral("СипНет (основной)");
    in.ClientId = 97201;
    in.ServiceGroupId = 97201;
    in.WireId = 97201;
    // The empty TR_ACCOUNT is there to clear the setting: after the save no row for it may remain.
    in.Params = {Param("TR_REG_EVER", QStringLiteral("300")), Param("TR_ACCOUNT", QString())};
    // Codec 97205 is new to this trunk and goes first, so the save has to add a codec and also
    // renumber the two already there.
    in.CodecIds = {97205, 97201, 97203};
    // A codec twice refuses the whole save: the operator's name stays as it was.
    TTrunkCardInput twice = in;
    // SaveCard writes the codecs last, after the operator and the settings. The old name and the
    // old value 600 below therefore prove that the earlier steps were undone too.
    twice.CodecIds = {97201, 97201};
    EXPECT_TRUE(Refusal([&] { TTrunkRoutines::SaveCard(db.get(), twice); }).contains(QStringLiteral("дважды")));
    EXPECT_EQ(Q("select name from operators where oper_code = 'SIPNET'"), "СипНет");
    EXPECT_EQ(Q("select value from client_wire_params where wire_id = 97201 and param_code = 'TR_REG_EVER'"), "600");

    EXPECT_EQ(TTrunkRoutines::SaveCard(db.get(), in), 97201);
    EXPECT_EQ(Q("select name from operators where oper_code = 'SIPNET'"), "СипНет (основной)");
    EXPECT_EQ(Q("select value from client_wire_params where wire_id = 97201 and param_code = 'TR_REG_EVER'"), "300");
    EXPECT_EQ(Q("select count(*) from client_wire_params where wire_id = 97201 and param_code = 'TR_ACCOUNT'"), "0");
    // The password was not among the given settings: it stays.
    EXPECT_EQ(Q("select count(*) from client_wire_params where wire_id = 97201 and param_code = 'TR_PASSWORD'"), "1");
    // Priorities follow the position in the list, counted from 1: {97205, 97201, 97203} becomes
    // 97205:1, 97201:2, 97203:3.
    EXPECT_EQ(Q("select string_agg(codec_id || ':' || priority, ',' order by priority) from wire_codecs where wire_id = 97201"),
              "97205:1,97201:2,97203:3");

    // A service group of another client is refused.
    TTrunkCardInput foreign = in;
    foreign.ServiceGroupId = std::stoll(Q("select min(service_group_id) from service_groups where service_group_id <> 97201"));
    EXPECT_TRUE(Refusal([&] { TTrunkRoutines::SaveCard(db.get(), foreign); }).contains(QStringLiteral("не принадлежит")));
}

TEST_F(TrunkRoutines, AnOperatorWithoutTrunkIsListedAndItsCardMakesOne)
{
    // The demo's operators without a client or trunk still show, once each, as active rows.
    const auto rows = TTrunkRoutines::Trunks(db.get(), true);
    // Rows are counted, not just found, so that a listing that repeats the operator fails as well.
    int mgrt = 0;
    for (const TTrunkRow &r : rows)
        if (r.OperCode == QLatin1String("MGRT")) {
            ++mgrt;
            // A null wire id is read as 0, which marks a row that has an operator but no trunk.
            EXPECT_EQ(r.WireId, 0);
            EXPECT_FALSE(r.CanDelete);
        }
    EXPECT_EQ(mgrt, 1);
    // The closed demo trunk is listed only with "all".
    auto has = [](const QList<TTrunkRow> &L, qint64 Id) {
        return std::any_of(L.begin(), L.end(), [Id](const TTrunkRow &R) { return R.WireId == Id; });
    };
    EXPECT_FALSE(has(rows, 97202));
    EXPECT_TRUE(has(TTrunkRoutines::Trunks(db.get(), false), 97202));

    // Each row refers to the ones before it: contract to client, service group to contract,
    // operator to client. All three ids are 97290, so the order of the inserts matters, not the
    // numbers.
    Sql("insert into clients (client_id, name) values (97290, 'Оператор без транка')");
    Sql("insert into client_contracts (contract_id, client_id, ident) values (97290, 97290, 'NT-1')");
    Sql("insert into service_groups (service_group_id, contract_id, name) values (97290, 97290, 'Транки')");
    Sql("insert into operators (oper_code, name, client_id) values ('NOTRUNK', 'Без транка', 97290)");
    TTrunkCardInput in;
    in.OperCodeOld = in.OperCode = QStringLiteral("NOTRUNK");
    in.OperName = QStringLiteral("Без транка");
    in.ClientId = 97290;
    // WireId is left unset and a name is given, which asks SaveCard to create a trunk instead of
    // changing one.
    in.WireName = QStringLiteral("TR_NOTRUNK");
    // No service group yet: nowhere for the trunk.
    EXPECT_TRUE(Refusal([&] { TTrunkRoutines::SaveCard(db.get(), in); }).contains(QStringLiteral("группу услуг")));
    // The same input is used again with only the group and the codecs added, so the missing group
    // alone explains the refusal above.
    in.ServiceGroupId = 97290;
    in.CodecIds = {97202};
    const qint64 wire = TTrunkRoutines::SaveCard(db.get(), in);
    ASSERT_GT(wire, 0);
    EXPECT_EQ(Q("select name || '|' || service_group_id from client_wires where wire_id = " + std::to_string(wire)),
              "TR_NOTRUNK|97290");
    EXPECT_EQ(TTrunkRoutines::WireCodecs(db.get(), wire), (QList<qint64>{97202}));
}

TEST_F(TrunkRoutines, ATrunkWithCallsIsRefusedDeletionAndClosed)
{
    // A variable is needed because CreateTrunk takes the client id by reference and writes it
    // back.
    qint64 client = 97201;
    const qint64 used = TTrunkRoutines::CreateTrunk(db.get(), std::nullopt, client, QStringLiteral("TR_SIPNET_USED"),
                                                    QDate(2026, 1, 1), {});
    const qint64 unused = TTrunkRoutines::CreateTrunk(db.get(), std::nullopt, client, QStringLiteral("TR_SIPNET_NEW"),
                                                      QDate(2026, 1, 1), {Param("TR_HOST", QStringLiteral("h"))});
    // One call record on the trunk is enough to make it undeletable; which service it belongs to
    // does not matter, so the lowest id is taken.
    Sql("insert into billing_stat (service_id, call_dt, wire_id) select min(service_id), localtimestamp(0), " +
        std::to_string(used) + " from services");
    EXPECT_FALSE(TTrunkRoutines::Trunk(db.get(), used)->CanDelete);
    EXPECT_TRUE(TTrunkRoutines::Trunk(db.get(), unused)->CanDelete);

    EXPECT_TRUE(Refusal([&] { TTrunkRoutines::DeleteTrunk(db.get(), used); }).contains(QStringLiteral("звонки")));
    // The refused delete must leave the row in place, since closing the trunk is the next step.
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = " + std::to_string(used)), "1");
    TTrunkRoutines::CloseTrunk(db.get(), used);
    EXPECT_FALSE(TTrunkRoutines::Trunk(db.get(), used)->IsActive);

    TTrunkRoutines::DeleteTrunk(db.get(), unused);
    EXPECT_EQ(Q("select count(*) from client_wires where wire_id = " + std::to_string(unused)), "0");

    // The push queues the active trunks only.
    TTrunkRoutines::PushTrunks(db.get());
    // Takes the newest outbox row, as earlier pushes may have left others. Trunk 97201 is active
    // and must be in it, while the trunk closed above and the closed demo trunk 97202 must not.
    const std::string ids = Q("select wire_ids::text from zntrs_trunks_outbox order by outbox_id desc limit 1");
    EXPECT_NE(ids.find("97201"), std::string::npos);
    EXPECT_EQ(ids.find(std::to_string(used)), std::string::npos);
    EXPECT_EQ(ids.find("97202"), std::string::npos);
}

} // namespace
