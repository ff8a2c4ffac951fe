// The re-billing start's database side over the demo scheme, by an operator's login: the check
// lists what the open transaction marked, "do not set" takes back only those marks, a start
// schedules REBILL under a task reserved at once that the run then takes, and the monitor's
// view of a task waits, runs and stops by that task. Nothing here commits by itself.
#include "billing/data/rebill_routines.h"
#include "tariffs/data/zone_tariff_rows.h"
#include "zones/data/zone_routines.h"

#include "base/db_connection.h"

#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

const char *kPass = "Rebill-pass3";

std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

class RebillRoutines : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto su = bvxtest::connectTestDb();
        role = bvxtest::roleName("rb_op");
        bvxtest::createRole(su.get(), role, kPass);
        bvxtest::addPerson(su.get(), role, "Перетарифов",
                           std::stoi(bvxtest::scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
        // Calls to 7916 (linked to "Мобильные МТС" through 2026): two in December, one in June.
        bvxtest::exec(su.get(), "insert into billing_calls (call_id, call_dt, service_id, call_type, phone, phone_code_id, zone_id) "
                                "values (45201, '2026-06-10 11:00', 51, 'M', '79161230000', 4505, 4504), "
                                "(45202, '2026-12-15 13:00', 51, 'M', '79164560000', 4505, 4504), "
                                "(45203, '2026-12-16 09:00', 51, 'M', '79167890000', 4505, 4504) on conflict do nothing");
    }
    void SetUp() override
    {
        // The zones' changes count their marks as the programs plug it in.
        PlugZoneRebillMarks();
        PlugZoneTariffRows();
        auto su = bvxtest::connectTestDb();
        bvxtest::exec(su.get(), "update billing_calls set need_rebill = 0");
        bvxtest::exec(su.get(), "delete from jt_status where jt_code = 'REBILL'");
        db = bvxtest::makeIdleConn();
        db->SetUser(QString::fromStdString(role));
        db->SetPassword(QString::fromLatin1(kPass));
        db->Connect();
    }
    void TearDown() override
    {
        if (db && db->InTransaction())
            db->Rollback();
    }
    // 7916 leaves its zone from 01.12: December's calls are marked, in the open transaction.
    void MoveInTransaction()
    {
        db->StartTransaction();
        ASSERT_EQ(TZoneRoutines::MoveCode(db.get(), 4505, 4504, 4502, QDate(2026, 12, 1), false), 3)
            << "the two calls of the test and the demo's of 02.12";
    }
    static std::string role;
    std::unique_ptr<TbvxOraConnection> db;
};
std::string RebillRoutines::role;

TEST(RebillChoice, EachKindAndObjectHasItsCheckAndItsMarkBlock)
{
    struct Case
    {
        TRebillEntity Entity;
        qint64 Id;
        TRebillObj Obj;
        const char *Check, *Mark;
    };
    const Case cases[] = {
        {TRebillEntity::PhoneCode, 0, TRebillObj::Traffic, "auto_rebill.check_phone_codes", "auto_rebill.mark_cdrs"},
        {TRebillEntity::PhoneCode, 0, TRebillObj::RecountCharges, "", "auto_rebill.start_rperiodic_services"},
        {TRebillEntity::Wire, 0, TRebillObj::Traffic, "auto_rebill.check_wires", "auto_rebill.mark_cdrs"},
        {TRebillEntity::Wire, 7, TRebillObj::Traffic, "auto_rebill.check_wire", "auto_rebill.mark_cdrs"},
        {TRebillEntity::Wire, 7, TRebillObj::Unknowns, "auto_rebill.check_wire_in_unknowns", "auto_rebill.mark_unknowns"},
        {TRebillEntity::Service, 0, TRebillObj::RecountCharges, "auto_rebill.check_rperiodic_services",
         "auto_rebill.start_rperiodic_services"},
        {TRebillEntity::TariffPlan, 3, TRebillObj::RecountCharges, "", "auto_rebill.start_rperiodic_services"},
        {TRebillEntity::TariffPack, 3, TRebillObj::Any, "auto_rebill.check_tariff_package", "auto_rebill.mark_cdrs_and_unknowns"},
        {TRebillEntity::Any, 0, TRebillObj::Traffic, "", "auto_rebill.mark_cdrs_and_unknowns"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TRebillRoutines::CheckProcedure(c.Entity, c.Id, c.Obj), QString::fromLatin1(c.Check)) << c.Check;
        EXPECT_EQ(TRebillRoutines::MarkProcedure(c.Entity, c.Obj), QString::fromLatin1(c.Mark)) << c.Mark;
    }
}

TEST_F(RebillRoutines, TheCheckListsWhatThisChangeMarkedAndNothingElse)
{
    // Marked before by someone else: not this change's to list or to take back.
    bvxtest::exec(bvxtest::connectTestDb().get(), "update billing_calls set need_rebill = 1 where call_id = 45201");
    MoveInTransaction();
    EXPECT_TRUE(TRebillRoutines::RunCheck(db.get(), TRebillEntity::PhoneCode, 0, TRebillObj::Traffic, QDate(), false));
    const QList<TRebillRow> rows = TRebillRoutines::Affected(db.get());
    // Per code the calls were rated to: the tree's 7916 (the test's two) and the agent scheme's
    // (the demo's call of 02.12).
    ASSERT_EQ(rows.size(), 2);
    qint64 total = 0;
    const TRebillRow *own = nullptr;
    for (const TRebillRow &r : rows) {
        total += r.Qty;
        EXPECT_EQ(r.FullPhoneCode, u"7916"_qs);
        EXPECT_EQ(r.ObjName, u"Трафик"_qs);
        EXPECT_FALSE(r.ClientName.isEmpty());
        if (r.PhoneCodeNameHier == u"Россия / МТС Москва")
            own = &r;
    }
    EXPECT_EQ(total, 3);
    ASSERT_TRUE(own) << "the code's names from its root";
    EXPECT_EQ(own->Qty, 2);
    EXPECT_EQ(own->BegDt, QDateTime(QDate(2026, 12, 15), QTime(13, 0)));
    EXPECT_EQ(own->EndDt, QDateTime(QDate(2026, 12, 16), QTime(9, 0)));
    EXPECT_EQ(TRebillRoutines::RebillRecs(db.get()), 3);

    TRebillRoutines::Unmark(db.get());
    EXPECT_TRUE(db->InTransaction()) << "the caller commits";
    db->Commit();
    EXPECT_EQ(Q("select string_agg(call_id::text, ',' order by call_id) from billing_calls where need_rebill = 1"), "45201");
    EXPECT_EQ(Q("select count(*) from zones_phone_codes where phone_code_id = 4505 and zone_id = 4502"), "1")
        << "the move itself is kept";
    // Back again, for the other tests.
    const QList<TZoneLink> links = TZoneRoutines::LinksOfCode(db.get(), 4505);
    ASSERT_EQ(links.size(), 2);
    TZoneRoutines::Unlink(db.get(), {links[1].Id});
    TZoneRoutines::SetLinkPeriod(db.get(), links[0].Id, QDate(2026, 1, 1), QDate(2026, 12, 31));
}

TEST_F(RebillRoutines, ASilentOrAbsentCheckCollectsNothingAndFailsNothing)
{
    // A database without the plan's check and the unknowns' mark block (an older one), for this test.
    struct Renamed
    {
        Renamed() { Rename("check_tariff_plan(bigint, timestamp, timestamp, bigint)", "check_tariff_plan_gone",
                           "mark_unknowns(boolean)", "mark_unknowns_gone"); }
        ~Renamed() { Rename("check_tariff_plan_gone(bigint, timestamp, timestamp, bigint)", "check_tariff_plan",
                            "mark_unknowns_gone(boolean)", "mark_unknowns"); }
        static void Rename(const std::string &A, const std::string &AName, const std::string &B, const std::string &BName)
        {
            bvxtest::exec(bvxtest::connectTestDb().get(), "alter procedure auto_rebill." + A + " rename to " + AName
                                                              + "; alter procedure auto_rebill." + B + " rename to " + BName);
        }
    } renamed;
    db->StartTransaction();
    // Skipped, not an error; a kind without a check runs nothing.
    EXPECT_FALSE(TRebillRoutines::RunCheck(db.get(), TRebillEntity::TariffPlan, 1, TRebillObj::Traffic, QDate(), false));
    EXPECT_FALSE(TRebillRoutines::RunCheck(db.get(), TRebillEntity::PhoneCode, 0, TRebillObj::RecountCharges, QDate(), false));
    EXPECT_TRUE(TRebillRoutines::Affected(db.get()).isEmpty());
    // A mark block the database does not have is an error, never a quiet success.
    EXPECT_ANY_THROW(TRebillRoutines::Mark(db.get(), TRebillEntity::Wire, TRebillObj::Unknowns, false));
    db->Rollback();
}

TEST_F(RebillRoutines, AStartReservesItsTaskAndTheMonitorFollowsThatRun)
{
    MoveInTransaction();
    ASSERT_TRUE(TRebillRoutines::RunCheck(db.get(), TRebillEntity::PhoneCode, 0, TRebillObj::Traffic, QDate(), false));
    TRebillRoutines::Mark(db.get(), TRebillEntity::PhoneCode, TRebillObj::Traffic, true);
    const qint64 task = TRebillRoutines::CurrentTaskId(db.get());
    EXPECT_GT(task, 0);
    EXPECT_TRUE(TRebillRoutines::Affected(db.get()).isEmpty()) << "settled";
    // Nobody else sees the job before the commit.
    EXPECT_EQ(Q("select count(*) from jt_status where jt_code = 'REBILL'"), "0");
    EXPECT_EQ(TRebillRoutines::TaskState(db.get(), u"REBILL"_qs, task).State, u"waiting"_qs);
    db->Commit();
    EXPECT_EQ(Q("select state || ':' || next_task_id from jt_status where jt_code = 'REBILL'"), "scheduled:" + std::to_string(task));
    EXPECT_EQ(Q("select count(*) from billing_calls where need_rebill = 1"), "3") << "the marks were kept";

    // The run takes the reserved task, and the monitor sees it stop with its figures.
    bvxtest::exec(bvxtest::connectTestDb().get(), "call bvx_jobs.run('REBILL', 0, null, false)");
    EXPECT_EQ(Q("select task_id from jt_status where jt_code = 'REBILL'"), std::to_string(task));
    TRebillTaskState s = TRebillRoutines::TaskState(db.get(), u"REBILL"_qs, task);
    EXPECT_EQ(s.State, u"stopped"_qs);
    EXPECT_TRUE(s.StartDt.isValid());
    EXPECT_TRUE(s.StopDt.isValid());
    EXPECT_GE(s.TotalRec, 0);
    // A later run: this task is over, its figures are no longer the row's.
    bvxtest::exec(bvxtest::connectTestDb().get(), "call bvx_jobs.run('REBILL', 0, null, false)");
    s = TRebillRoutines::TaskState(db.get(), u"REBILL"_qs, task);
    EXPECT_EQ(s.State, u"stopped"_qs);
    EXPECT_FALSE(s.StartDt.isValid());
    // A task not run yet waits.
    EXPECT_EQ(TRebillRoutines::TaskState(db.get(), u"REBILL"_qs, task + 100).State, u"waiting"_qs);

    bvxtest::exec(bvxtest::connectTestDb().get(), "update billing_calls set need_rebill = 0");
    const QList<TZoneLink> links = TZoneRoutines::LinksOfCode(db.get(), 4505);
    ASSERT_EQ(links.size(), 2);
    TZoneRoutines::Unlink(db.get(), {links[1].Id});
    TZoneRoutines::SetLinkPeriod(db.get(), links[0].Id, QDate(2026, 1, 1), QDate(2026, 12, 31));
}

TEST_F(RebillRoutines, StartingTheJobIsTheRightToRateCallsAgain)
{
    auto su = bvxtest::connectTestDb();
    const std::string group = "(select personal_group_id from personal_groups where name = 'Операторы')";
    const std::string obj = "(select obj_id from app_sec_objects where application_id is null and obj_code = 'billing_calls')";
    bvxtest::exec(su.get(), "update app_sec set permission = 0 where personal_group_id = " + group + " and obj_id = " + obj +
                                " and verb = 'E'");
    MoveInTransaction();
    EXPECT_ANY_THROW(TRebillRoutines::Mark(db.get(), TRebillEntity::PhoneCode, TRebillObj::Traffic, true));
    db->Rollback();
    bvxtest::exec(su.get(), "update app_sec set permission = 1 where personal_group_id = " + group + " and obj_id = " + obj +
                                " and verb = 'E'");
    EXPECT_EQ(Q("select count(*) from billing_calls where need_rebill = 1"), "0");
    EXPECT_EQ(Q("select count(*) from zones_phone_codes where phone_code_id = 4505"), "1");
}

} // namespace
