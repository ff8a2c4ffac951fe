// The queue of the periodic charges' recalculation: what one request queues, and that an equal
// request queues nothing again, empty ids included; the job's routine run again, or in two
// sessions at once, leaves one charge per service and month.
#include "billing/data/recalc_charges_routines.h"

#include "contracts_data_fixture.h"

#include <QDateTime>

#include <functional>

#include <libpq-fe.h>

namespace {

using namespace contracts_test;

class RecalcCharges : public ContractsData
{
protected:
    QString Queue() const
    {
        // One text for the whole queue, so a single comparison shows missing, extra and repeated
        // rows together. A null id is written as "-": a request for everything reads "-/-/C", one
        // for a whole group "9201/-/C". The sort makes the text independent of insertion order.
        // The period is not part of it.
        return Value(u"select string_agg(coalesce(service_group_id::text, '-') || '/' || coalesce(service_id::text, '-') "
                     "|| '/' || oper_type, ',' order by service_group_id nulls first, service_id nulls first, oper_type) "
                     "from jt_rperiodic_services"_qs);
    }
};

TEST_F(RecalcCharges, EachRequestIsQueuedOnce)
{
    const TRecalcChargesRoutines r(db.get());
    const QDateTime from(QDate(2026, 3, 1), QTime(0, 0)), to(QDate(2026, 3, 31), QTime(0, 0));
    // In the last request both services come out under group 9201 and none under 9202, so the two
    // lists are not paired by position: a pairing would have given 9202/9202/D.
    const struct
    {
        const char *What;
        QList<qint64> Groups, Services;
        QString Type;
    } requests[] = {
        {"all groups", {}, {}, u"C"_qs},
        {"two groups", {9201, 9202}, {}, u"C"_qs},
        {"services of the first group", {9201, 9202}, {9201, 9202}, u"D"_qs},
    };
    // The whole list is queued twice, not each request twice in a row, so a repeat is also
    // recognised with other requests in between. Six calls leave 1 + 2 + 2 = 5 rows.
    for (int pass = 0; pass < 2; ++pass)
        for (const auto &q : requests)
            r.Queue(from, to, q.Type, q.Groups, q.Services);
    EXPECT_EQ(Queue(), u"-/-/C,9201/-/C,9201/9201/D,9201/9202/D,9202/-/C"_qs);
    // Another period is another request.
    r.Queue(from, to.addDays(1), u"C"_qs, {}, {});
    // Counted apart because Queue() leaves the dates out: the two rows differ only in their end,
    // 31 March and 1 April.
    EXPECT_EQ(Value(u"select count(*) from jt_rperiodic_services where service_group_id is null"_qs), u"2"_qs);
}

// Services 9201 and 9203 charged 300 a month by one plan, 9202 by none (no price, no charge).
class RecalcRuns : public RecalcCharges
{
protected:
    void SetUp() override
    {
        // The base goes first: the update below changes service rows that this method does not
        // insert, and an update that matches no row raises no error.
        RecalcCharges::SetUp();
        Exec(u"insert into charge_plan_groups (charge_plan_group_id, name, currency) values (9291, 'Абонентская', 'RUB')"_qs);
        Exec(u"insert into charge_plans (charge_plan_id, charge_plan_group_id, begin_dt, qty_sum, currency) "
             "values (9291, 9291, '2020-01-01', 300, 'RUB')"_qs);
        // 9202 keeps no plan, yet Charges() asks for it too, so a charge made for it by mistake
        // would show up.
        Exec(u"update services set table_id = 9291, subtable_id = 9291 where service_id in (9201, 9203)"_qs);
    }
    void Exec(const QString &Sql) const { db->Execute(Sql, QVariantList{}, TbuDBQueryOptions()); }
    void Run() const { Exec(u"call bvx_periodic.recalc_services(0, null)"_qs); }
    // The periodic charges of the contract's services: service, month and amount of each.
    QString Charges() const
    {
        // Rows are listed, not summed, so a double charge is visible as "9201@11=300.00
        // 9201@11=300.00". With no charges string_agg yields null, which the deletion case
        // compares with an empty QString.
        return Value(u"select string_agg(service_id || '@' || to_char(date_from, 'MM') || '=' || amount, ' ' "
                     "order by service_id, date_from, soper_id) from soper "
                     "where oper_kind = 'P' and service_id in (9201, 9202, 9203)"_qs);
    }
};

TEST_F(RecalcRuns, RunningAgainChargesOnce)
{
    const QDateTime nov(QDate(2026, 11, 1), QTime(0, 0)), novEnd(QDate(2026, 11, 30), QTime(0, 0)),
        decEnd(QDate(2026, 12, 31), QTime(0, 0));
    const TRecalcChargesRoutines r(db.get());
    const QString once = u"9201@11=300.00 9203@11=300.00"_qs;
    const struct
    {
        const char *What;
        std::function<void()> Steps;
        QString Expected;
    } cases[] = {
        {"create, run, create again, run", [&] { r.Queue(nov, novEnd, u"C"_qs, {}, {}); Run();
                                                 r.Queue(nov, novEnd, u"C"_qs, {}, {}); Run(); }, once},
        {"all, a group and a service in one run", [&] { r.Queue(nov, novEnd, u"C"_qs, {}, {});
                                                        // Service 9201 is now covered by three different
                                                        // queue rows and 9203 by the first alone; both must
                                                        // still end with one charge.
                                                        r.Queue(nov, novEnd, u"C"_qs, {9201}, {});
                                                        r.Queue(nov, novEnd, u"C"_qs, {9201}, {9201}); Run(); }, once},
        {"re-issue twice", [&] { r.Queue(nov, novEnd, u"C"_qs, {}, {}); Run();
                                 r.Queue(nov, novEnd, u"R"_qs, {}, {}); Run();
                                 r.Queue(nov, novEnd, u"R"_qs, {}, {}); Run(); }, once},
        {"a longer period over a charged month", [&] { r.Queue(nov, novEnd, u"C"_qs, {9201}, {}); Run();
                                                       // November is already charged when the request for
                                                       // November and December runs, so only December is
                                                       // added. Both requests name group 9201 alone, hence
                                                       // no 9203 in the expected text.
                                                       r.Queue(nov, decEnd, u"C"_qs, {9201}, {}); Run(); },
         u"9201@11=300.00 9201@12=300.00"_qs},
        {"delete twice", [&] { r.Queue(nov, novEnd, u"C"_qs, {}, {}); Run();
                               r.Queue(nov, novEnd, u"D"_qs, {}, {}); Run();
                               // The second deletion finds no charges left and must still run
                               // through and empty the queue.
                               r.Queue(nov, novEnd, u"D"_qs, {}, {}); Run(); }, QString()},
    };
    for (const auto &c : cases) {
        // Each case starts from the plan of SetUp with no charges: rolling back to the savepoint
        // undoes both the queue rows and the charges of the case before.
        Exec(u"savepoint one_case"_qs);
        c.Steps();
        EXPECT_EQ(Charges(), c.Expected) << c.What;
        EXPECT_EQ(Value(u"select count(*) from jt_rperiodic_services"_qs), u"0"_qs) << c.What << ": the queue is worked";
        Exec(u"rollback to savepoint one_case"_qs);
    }
}

// Two sessions each queue the same month and run the job before either commits: the second
// waits for the first and makes no second charge.
TEST_F(RecalcRuns, TwoSessionsAtOnceChargeOnce)
{
    db->Commit(); // the plan, for both sessions
    auto a = bvxtest::connectTestDb(), b = bvxtest::connectTestDb();
    // The row is inserted directly because these are plain libpq connections, not the fixture's
    // one. It names a service and no group.
    const std::string queue = "insert into jt_rperiodic_services (date_from, date_to, service_id, oper_type) "
                              "values ('2026-11-01', '2026-11-30', 9203, 'C')";
    bvxtest::exec(a.get(), "begin");
    bvxtest::exec(a.get(), queue);
    bvxtest::exec(a.get(), "call bvx_periodic.recalc_services(0, null)");
    bvxtest::exec(b.get(), "begin");
    bvxtest::exec(b.get(), queue);
    // Sent without waiting for the result. A blocking call would hang here, since the commit that
    // lets it go on is issued by this same thread on the next line.
    ASSERT_EQ(PQsendQuery(b.get(), "call bvx_periodic.recalc_services(0, null)"), 1);
    bvxtest::exec(a.get(), "commit");
    bool bOk = true;
    // libpq accepts no new command on a connection until PQgetResult has returned null, so the
    // loop reads to the end even after a failure.
    while (PGresult *res = PQgetResult(b.get())) {
        bOk = bOk && PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
    }
    // Session b has to end its transaction before the cleanup, or the deletes in session a could
    // wait on its locks.
    bvxtest::exec(b.get(), bOk ? "commit" : "rollback");
    EXPECT_TRUE(bOk) << "the second run goes through";
    // Read before the cleanup removes the rows and compared after it. A second charge would make
    // the text "11=300.00 11=300.00".
    const std::string charges = bvxtest::scalar(
        a.get(), "select string_agg(to_char(date_from, 'MM') || '=' || amount, ' ') from soper "
                 "where oper_kind = 'P' and service_id = 9203");
    // What this test committed goes, so that the other tests find the seed as it was.
    bvxtest::exec(a.get(), "delete from soper where service_id in (9201, 9202, 9203);"
                           "delete from jt_rperiodic_services;"
                           "update services set table_id = null, subtable_id = null where service_id in (9201, 9203);"
                           "delete from charge_plans where charge_plan_id = 9291;"
                           "delete from charge_plan_groups where charge_plan_group_id = 9291");
    EXPECT_EQ(charges, "11=300.00");
}

} // namespace
