// The zone routines over the demo scheme, run by an operator's login through the product's
// connection: each write is its own committed unit with the re-rating marks it made (and says
// how many), a refused write leaves nothing and no open transaction, the reads give the tree
// and the links.
#include "zones/data/zone_routines.h"
#include "zones/data/zone_schemes.h"

#include "billing/data/rebill_routines.h"
#include "tariffs/data/zone_tariff_rows.h"

#include "base/db_connection.h"

#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>

namespace {

const char *kPass = "Zones-pass2";

std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

class ZoneRoutines : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto su = bvxtest::connectTestDb();
        role = bvxtest::roleName("zr_op");
        bvxtest::createRole(su.get(), role, kPass);
        bvxtest::addPerson(su.get(), role, "Маршрутов",
                           std::stoi(bvxtest::scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
        bvxtest::exec(su.get(), "insert into billing_calls (call_id, call_dt, service_id, call_type, phone, phone_code_id, zone_id) "
                                "values (45101, '2026-06-10 11:00', 51, 'M', '79161230000', 4505, 4504), "
                                "(45102, '2026-12-15 13:00', 51, 'M', '79164560000', 4505, 4504) on conflict do nothing");
    }
    void SetUp() override
    {
        // The count of the calls marked and the tariff rows' part, as the programs plug them in.
        PlugZoneRebillMarks();
        PlugZoneTariffRows();
        bvxtest::exec(bvxtest::connectTestDb().get(), "update billing_calls set need_rebill = 0");
        db = bvxtest::makeIdleConn();
        db->SetUser(QString::fromStdString(role));
        db->SetPassword(QString::fromLatin1(kPass));
        db->Connect();
    }
    static std::string role;
    std::unique_ptr<TbvxOraConnection> db;
};
std::string ZoneRoutines::role;

TEST_F(ZoneRoutines, ReadsGiveTheTreeParentsFirstAndTheLinks)
{
    const QList<TZoneRow> zones = TZoneRoutines::Zones(db.get(), 4201);
    ASSERT_EQ(zones.size(), 4);
    EXPECT_EQ(zones[0].Name, QStringLiteral("Россия"));
    EXPECT_EQ(zones[0].ParentId, 0);
    for (int i = 1; i < zones.size(); ++i)
        EXPECT_EQ(zones[i].ParentId, 4501) << zones[i].Name.toStdString();
    const QList<TZoneLink> links = TZoneRoutines::LinksOfZone(db.get(), 4502);
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].FullCode, QStringLiteral("7495"));
    EXPECT_EQ(links[0].Begin, QDate(2026, 1, 1));
    EXPECT_FALSE(links[0].End.isValid());
    // The grid's 7495 with its parent and child, and the agent scheme's 7495 of its own.
    const QList<TCodeRow> codes = TZoneRoutines::FindCodes(db.get(), QStringLiteral("7495\\"), true, true);
    QStringList got;
    for (const TCodeRow &c : codes)
        got << QStringLiteral("%1:%2:%3").arg(c.FullCode).arg(c.Id).arg(c.Flag);
    EXPECT_EQ(got, (QStringList{u"7:4501:-1"_qs, u"7495:4301:0"_qs, u"7495:4502:0"_qs, u"74957:4503:1"_qs}));
    EXPECT_FALSE(db->InTransaction());
}

TEST_F(ZoneRoutines, AMoveIsCommittedWithItsMarksAndCountsThem)
{
    // December's calls to 7916: the test's own and the demo's of 02.12.
    const qint64 marked = TZoneRoutines::MoveCode(db.get(), 4505, 4504, 4502, QDate(2026, 12, 1), false);
    EXPECT_EQ(marked, 2);
    EXPECT_FALSE(db->InTransaction());
    // Another session sees both: the change was committed with its marks.
    EXPECT_EQ(Q("select need_rebill from billing_calls where call_id = 45102"), "1");
    EXPECT_EQ(Q("select count(*) from zones_phone_codes where phone_code_id = 4505 and zone_id = 4502"), "1");
    // Back again, for the other tests.
    const QList<TZoneLink> links = TZoneRoutines::LinksOfCode(db.get(), 4505);
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].End, QDate(2026, 11, 30));
    TZoneRoutines::Unlink(db.get(), {links[1].Id});
    TZoneRoutines::SetLinkPeriod(db.get(), links[0].Id, QDate(2026, 1, 1), QDate(2026, 12, 31));
    EXPECT_EQ(Q("select count(*) from zones_phone_codes where phone_code_id = 4505"), "1");
}

TEST_F(ZoneRoutines, ARefusedWriteLeavesNothing)
{
    EXPECT_ANY_THROW(TZoneRoutines::LinkCode(db.get(), 4505, 4502, QDate(2026, 6, 1), QDate()));
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Q("select count(*) from zones_phone_codes where phone_code_id = 4505"), "1");
    EXPECT_EQ(Q("select count(*) from billing_calls where need_rebill = 1"), "0");
    EXPECT_ANY_THROW(TZoneRoutines::DeleteZones(db.get(), {4301}));
    EXPECT_EQ(Q("select count(*) from zones where zone_id = 4301"), "1");
    // A code's subtree is counted before it is deleted.
    EXPECT_EQ(TZoneRoutines::CodeSubtreeCount(db.get(), {4501}), 5);
}

// Without the tariff rows' part (a program that plugs none) a code is not moved, and says so,
// rather than reporting a move it did not make; no plans are listed.
TEST_F(ZoneRoutines, WithoutTheTariffRowsACodeMoveIsRefused)
{
    TZoneRoutines::TariffRowHooks() = {};
    EXPECT_THROW(TZoneRoutines::MoveCode(db.get(), 4505, 4504, 4502, QDate(2026, 12, 1), false), std::exception);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Q("select count(*) from zones_phone_codes where phone_code_id = 4505"), "1");
    EXPECT_TRUE(TZoneRoutines::PlansUsingZones(db.get(), {4301}, 11).isEmpty());
}

// A deleted zone or code takes its links; the calls rated to it lose it and are marked, also when
// the rows go by a plain delete rather than the routine, and the count says so. Tariff rows using
// a zone or code refuse its delete, with the plans named.
TEST_F(ZoneRoutines, ADeletedZoneOrCodeLeavesItsCallsMarkedAndOneInTariffRowsStays)
{
    auto su = bvxtest::connectTestDb();
    bvxtest::exec(su.get(), R"(
insert into zones (zone_id, zone_group_id, zone_name, zone_num, service_class, call_type, source_id, par_zone_id)
values (45901, 4201, 'Удаляемая', '9', 'T', 'M', 201, 4501), (45902, 4201, 'Дочерняя', '91', 'T', 'M', 201, 45901),
       (45903, 4201, 'Без процедуры', '92', 'T', 'M', 201, 4501);
insert into phone_codes (phone_code_id, par_phone_code_id, phone_code, full_phone_code, phone_code_name,
                         phone_code_group_id, service_class, call_type, source_id)
values (45901, 4501, '999', '7999', 'Удаляемый', 4501, 'T', 'M', 201);
insert into zones_phone_codes (phone_code_id, zone_id, begin_dt) values (45901, 45902, '2026-01-01');
insert into billing_calls (call_id, call_dt, service_id, call_type, phone, phone_code_id, zone_id) values
  (45901, '2026-06-11 10:00', 51, 'M', '79990000001', 45901, 45902),
  (45902, '2026-06-12 10:00', 51, 'M', '79990000002', 4505, 45903);
)");
    const auto call = [&](const char *Id) {
        return Q(std::string("select coalesce(zone_id::text, '-') || '/' || coalesce(phone_code_id::text, '-') || '/' "
                             "|| need_rebill from billing_calls where call_id = ") + Id);
    };
    // The code first: its call loses the code (and is marked); the zone link goes with it.
    EXPECT_GE(TZoneRoutines::DeleteCodes(db.get(), {45901}), 1);
    EXPECT_EQ(call("45901"), "45902/-/1");
    EXPECT_EQ(Q("select count(*) from zones_phone_codes where phone_code_id = 45901"), "0");
    bvxtest::exec(su.get(), "update billing_calls set need_rebill = 0 where call_id = 45901");
    // The parent zone takes its child; the child's call loses the zone and is marked.
    EXPECT_EQ(TZoneRoutines::DeleteZones(db.get(), {45901}), 1);
    EXPECT_EQ(call("45901"), "-/-/1");
    EXPECT_EQ(Q("select count(*) from zones where zone_id in (45901, 45902)"), "0");
    // A plain delete keeps the calls' rule too.
    bvxtest::exec(su.get(), "delete from zones where zone_id = 45903");
    EXPECT_EQ(call("45902"), "-/4505/1");
    bvxtest::exec(su.get(), "delete from billing_calls where call_id in (45901, 45902)");

    // Zone 4301 and code 4301 of the agents' scheme are in the demo plan's rows.
    struct Refusal
    {
        const char *what;
        std::function<void()> run;
        const char *message;
    } refusals[] = {
        {"a zone", [&] { TZoneRoutines::DeleteZones(db.get(), {4301}); }, "Зона используется в тарифных планах: "},
        {"a code", [&] { TZoneRoutines::DeleteCodes(db.get(), {4301}); },
         "Код направления используется в тарифных планах: "},
    };
    const std::string plan = Q("select name from tariff_plans where tariff_plan_id = 4301");
    for (const Refusal &r : refusals) {
        try {
            r.run();
            ADD_FAILURE() << r.what << " in tariff rows went";
        } catch (const std::exception &e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(r.message), std::string::npos) << m;
            EXPECT_NE(m.find(plan), std::string::npos) << "the plan is named: " << m;
        }
        EXPECT_FALSE(db->InTransaction());
    }
    EXPECT_EQ(Q("select count(*) from zones where zone_id = 4301"), "1");
    EXPECT_EQ(Q("select count(*) from phone_codes where phone_code_id = 4301"), "1");
}

// The links' list keeps to the master's search over the linked row. Москва is made a mobile
// zone here, so its codes (local ones) and it part under a call-type filter.
TEST_F(ZoneRoutines, TheLinksKeepToTheSearchFiltersOverTheLinkedRow)
{
    auto su = bvxtest::connectTestDb();
    bvxtest::exec(su.get(), "update zones set call_type = 'M' where zone_id = 4502");
    const auto codes = [&](const TLinkFilter &F) {
        QStringList out;
        for (const TZoneLink &l : TZoneRoutines::LinksOfZone(db.get(), 4502, QDate(), F))
            out << l.FullCode;
        return out.join(u',');
    };
    const auto zones = [&](const TLinkFilter &F) {
        QStringList out;
        for (const TZoneLink &l : TZoneRoutines::LinksOfCode(db.get(), 4502, QDate(), F))
            out << l.ZoneName;
        return out.join(u',');
    };
    const QString both = u"7495,74957"_qs, moscow = u"Москва"_qs;
    struct Case
    {
        const char *what;
        TLinkFilter filter;
        QString codes, zones;
    } cases[] = {
        {"no filter", {}, both, moscow},
        {"the codes' call type", {{}, 0, 0, {}, {u"L"_qs}}, both, {}},
        {"the zone's call type", {{}, 0, 0, {}, {u"M"_qs}}, {}, moscow},
        {"typeless rows only", {{}, 0, 0, {}, {QString()}}, {}, {}},
        {"a class of their own", {u"T"_qs, 0, 0, {}, {}}, both, moscow},
        {"another class", {u"I"_qs, 0, 0, {}, {}}, {}, {}},
        {"the grid", {{}, 4501, 0, {}, {}}, both, moscow},
        {"no grid", {{}, TZoneRoutines::kNotSet, 0, {}, {}}, {}, {}},
        {"the source", {{}, 0, 201, {}, {}}, both, moscow},
        {"no source", {{}, 0, TZoneRoutines::kNotSet, {}, {}}, {}, {}},
        // The operator is the zone's scheme's (the demo scheme has none); codes have none to keep to.
        {"schemes of no operator", {{}, 0, 0, QVariant(QMetaType::fromType<QString>()), {}}, both, moscow},
        {"an operator", {{}, 0, 0, QVariant(u"MTS"_qs), {}}, both, {}},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(codes(k.filter), k.codes) << k.what;
        EXPECT_EQ(zones(k.filter), k.zones) << k.what;
    }
    bvxtest::exec(su.get(), "update zones set call_type = 'L' where zone_id = 4502");
}

// A scheme is written by the server's routine with the operator's rights: a name is needed, a
// change keeps the id, a scheme with zones stays, an empty one goes.
TEST_F(ZoneRoutines, SchemesAreSavedByTheServerAndGoOnlyWhenEmpty)
{
    TZoneScheme s;
    s.Name = u"  "_qs;
    EXPECT_ANY_THROW(TZoneSchemes::Save(db.get(), s));
    EXPECT_FALSE(db->InTransaction());
    s.Name = u" Регионы "_qs;
    s.GridId = 4501;
    s.Id = TZoneSchemes::Save(db.get(), s);
    ASSERT_GT(s.Id, 0);
    const std::string id = std::to_string(s.Id);
    EXPECT_EQ(Q("select name || '/' || coalesce(phone_code_group_id, 0) || '/' || coalesce(service_class, '-') "
                "from zone_groups where zone_group_id = " + id),
              "Регионы/4501/-");
    s.Name = u"Регионы РФ"_qs;
    s.GridId = 0;
    s.ServiceClass = u"T"_qs;
    EXPECT_EQ(TZoneSchemes::Save(db.get(), s), s.Id);
    EXPECT_EQ(Q("select name || '/' || coalesce(phone_code_group_id, 0) || '/' || coalesce(service_class, '-') "
                "from zone_groups where zone_group_id = " + id),
              "Регионы РФ/0/T");
    EXPECT_ANY_THROW(TZoneSchemes::Delete(db.get(), 4201));
    EXPECT_EQ(Q("select count(*) from zones where zone_group_id = 4201"), "4");
    TZoneSchemes::Delete(db.get(), s.Id);
    EXPECT_EQ(Q("select count(*) from zone_groups where zone_group_id = " + id), "0");
    EXPECT_FALSE(db->InTransaction());
}


// A staff login at psql writes no scheme by itself, whatever rights he holds: the rows change only
// through the zones routines, which ask for the right on zones.
TEST_F(ZoneRoutines, SchemesAreWrittenOnlyThroughTheRoutines)
{
    auto op = bvxtest::loginAs(role, kPass);
    ASSERT_TRUE(op);
    const std::string direct[] = {
        "insert into zone_groups (zone_group_id, name) values (45190, 'Своя схема')",
        "update zone_groups set name = 'Переименована' where zone_group_id = 4201",
        "delete from zone_groups where zone_group_id = 4201",
    };
    for (const std::string &sql : direct)
        EXPECT_EQ(bvxtest::failure(op.get(), sql).first, "42501") << sql;
    EXPECT_EQ(Q("select count(*) from zone_groups where zone_group_id = 45190"), "0");
    EXPECT_EQ(Q("select name from zone_groups where zone_group_id = 4201"), "Москва и область");

    const std::string id = bvxtest::scalar(op.get(), "select bvx_zpc.save_zone_group(null, 'Через сервер', null, null, 'T')");
    EXPECT_EQ(Q("select name || '/' || service_class from zone_groups where zone_group_id = " + id), "Через сервер/T");
    bvxtest::exec(op.get(), "select bvx_zpc.save_zone_group(" + id + ", 'Через сервер 2', null, null, null)");
    EXPECT_EQ(Q("select name from zone_groups where zone_group_id = " + id), "Через сервер 2");
    bvxtest::exec(op.get(), "call delete_zone_group(" + id + ")");
    EXPECT_EQ(Q("select count(*) from zone_groups where zone_group_id = " + id), "0");

    // A staff member whose rights leave zones unset (so allowed) is refused the direct write alike.
    auto su = bvxtest::connectTestDb();
    const std::string plain = bvxtest::roleName("zr_plain");
    bvxtest::createRole(su.get(), plain, kPass);
    bvxtest::addPerson(su.get(), plain, "Безгруппов");
    auto other = bvxtest::loginAs(plain, kPass);
    ASSERT_TRUE(other);
    EXPECT_EQ(bvxtest::failure(other.get(), "delete from zone_groups where zone_group_id = 4201").first, "42501");
    EXPECT_EQ(bvxtest::failure(other.get(), "truncate zone_groups cascade").first, "42501");
    EXPECT_EQ(Q("select count(*) from zone_groups where zone_group_id = 4201"), "1");
}

} // namespace
