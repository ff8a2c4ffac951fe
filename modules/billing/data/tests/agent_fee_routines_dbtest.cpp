// Agent fees in the database over the demo data: the counted rows of a group as the tariff or
// the traffic side, their clearing by side and period, and the job rows of the billing count.
#include "billing/data/agent_fee_routines.h"
#include "modules_session.h"

#include "base/db_connection.h"
#include "base/db_records.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Runs the agent fee routines over three known fees and looks at the outcome from outside. The
// routines work through the connection of session, while Q opens a connection of its own for each
// statement and therefore sees only what has been committed. SetUp empties both fee tables and
// writes the same three rows before each test, with the groups a and b on opposite sides.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), Sql);
}

// The group ids are kept as text because they are pasted into SQL; the routines get them converted
// to numbers.
class AgentFeeRoutines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two telephony groups with a service each; a has counted a traffic twice (March and
        // April), b has counted a traffic once (March).
        a = Q("select min(sg.service_group_id) from service_groups sg where sg.service_class = 'T' "
              "and exists (select 1 from services s where s.service_group_id = sg.service_group_id)");
        b = Q("select max(sg.service_group_id) from service_groups sg where sg.service_class = 'T' "
              "and exists (select 1 from services s where s.service_group_id = sg.service_group_id)");
        // The lowest and the highest id are the same when only one telephony group has services.
        // Both sides of a fee would then be one group and the tests could not tell them apart, so
        // the test stops here.
        ASSERT_NE(a, b);
        const std::string sa = Q("select min(service_id) from services where service_group_id = " + a);
        const std::string sb = Q("select min(service_id) from services where service_group_id = " + b);
        auto c = bvxtest::connectTestDb();
        exec(c.get(), "delete from agency_fees; delete from jt_agency_fees");
        // The phone serves as the name of the row: in a-b-march the group a stands on the tariff
        // side (service_id, sg_id) and b on the traffic side (tr_service_id, tr_sg_id).
        exec(c.get(), "insert into agency_fees (call_dt, service_id, sg_id, tr_service_id, tr_sg_id, phone) values "
                      "('2026-03-01 10:00', " + sa + ", " + a + ", " + sb + ", " + b + ", 'a-b-march'), "
                      "('2026-04-01 10:00', " + sa + ", " + a + ", " + sb + ", " + b + ", 'a-b-april'), "
                      "('2026-03-02 10:00', " + sb + ", " + b + ", " + sa + ", " + a + ", 'b-a-march')");
    }
    // The phones of the rows the list of group Id shows.
    QStringList Listed(bool OfTariffGroup, const QString &Period, const std::string &Id)
    {
        QStringList out;
        // FeesQuery gives the SQL text with the period condition already in it, written against
        // the alias f; the group id is its one bound value. The phone is read at index 7, so this
        // helper depends on the column order of that query.
        auto rows = session.DB()->Select(TAgentFeeRoutines::FeesQuery(OfTariffGroup, Period), {},
                                         QVariantList{QString::fromStdString(Id).toLongLong()});
        for (; !rows->Eof(); rows->Next())
            out << rows->GetAsString(7);
        return out;
    }
    // Ordered by time, so the untouched fixture reads a-b-march, b-a-march, a-b-april, and a
    // shorter list shows which row went.
    std::string Left() { return Q("select string_agg(phone, ',' order by call_dt) from agency_fees"); }
    TModulesSession session;
    std::string a, b;
};

TEST_F(AgentFeeRoutines, TheListShowsTheGroupsSideNarrowedByThePeriod)
{
    EXPECT_EQ(Listed(true, {}, a), (QStringList{u"a-b-march"_qs, u"a-b-april"_qs}));
    // The group a is on the traffic side of the b-a-march row only.
    EXPECT_EQ(Listed(false, {}, a), (QStringList{u"b-a-march"_qs}));
    EXPECT_EQ(Listed(true, u"f.call_dt >= '2026-04-01'"_qs, a), (QStringList{u"a-b-april"_qs}));
    // The single fee of April has a on its tariff side, so nothing is left for the traffic side.
    EXPECT_EQ(Listed(false, u"f.call_dt >= '2026-04-01'"_qs, a), QStringList{});
}

TEST_F(AgentFeeRoutines, ClearingTakesTheGroupsSideOfWholeDaysAndCommits)
{
    const qint64 id = QString::fromStdString(a).toLongLong();
    // Only a-b-march at 10:00 on 1 March fits. The April fee has the same side but another day,
    // and b-a-march fails on both the day and the side.
    TAgentFeeRoutines::ClearFees(session.DB(), id, QDateTime(QDate(2026, 3, 1), QTime(0, 0)),
                                 QDateTime(QDate(2026, 3, 1), QTime(23, 59, 59)), true);
    EXPECT_EQ(Left(), "b-a-march,a-b-april") << "seen by another session: committed";
    // The whole year is given, yet a-b-april stays because a is on its tariff side and the traffic
    // side is being cleared: the side limits the deletion as much as the period does.
    TAgentFeeRoutines::ClearFees(session.DB(), id, QDateTime(QDate(2026, 1, 1), QTime(0, 0)),
                                 QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), false);
    EXPECT_EQ(Left(), "a-b-april");
    EXPECT_FALSE(session.DB()->InTransaction());
}

// The fees keep no keys of their own to the groups: a deleted group takes them through its
// services, on the tariff side and on the traffic side alike.
TEST_F(AgentFeeRoutines, ADeletedGroupTakesItsFeesOnEitherSide)
{
    auto c = bvxtest::connectTestDb();
    const std::string sa = scalar(c.get(), "select min(service_id) from services where service_group_id = " + a);
    // The new group takes one side and the lasting group a the other. A deletion that followed
    // only one of the two service columns would fail in one of the passes.
    for (const bool tariffSide : {true, false}) {
        // Both passes work inside a transaction that is rolled back, so the second pass starts
        // with the three fixture fees again and the demo groups stay as they were. The checks must
        // use this same connection, since Q would not see the uncommitted rows.
        exec(c.get(), "begin");
        const std::string g = scalar(c.get(), "insert into service_groups (contract_id, name, service_class) select contract_id, "
                                              "'Удаляемая', 'T' from service_groups where service_group_id = " + a
                                              + " returning service_group_id");
        const std::string s = scalar(c.get(), "insert into services (service_group_id, service_type_id, currency) select " + g
                                              + ", service_type_id, currency from services where service_id = " + sa
                                              + " returning service_id");
        // The columns are service, group, traffic service, traffic group, so the condition swaps
        // the two pairs: s, g, sa, a for the tariff side and sa, a, s, g for the traffic side.
        exec(c.get(), "insert into agency_fees (call_dt, service_id, sg_id, tr_service_id, tr_sg_id, phone) values "
                      "('2026-05-01 10:00', " + (tariffSide ? s + ", " + g + ", " + sa + ", " + a : sa + ", " + a + ", " + s + ", " + g)
                          + ", 'gone')");
        exec(c.get(), "delete from service_groups where service_group_id = " + g);
        EXPECT_EQ(scalar(c.get(), "select count(*) from agency_fees where phone = 'gone'"), "0") << tariffSide;
        EXPECT_EQ(scalar(c.get(), "select count(*) from agency_fees"), "3") << "the other groups' fees stay";
        exec(c.get(), "rollback");
    }
}

TEST_F(AgentFeeRoutines, BillingJobRowsAreWrittenTogetherAndTheGroupsAreTelephonyOnes)
{
    const QList<TAgentFeeGroup> groups = TAgentFeeRoutines::TelephonyGroups(session.DB());
    QList<qint64> ids;
    for (const TAgentFeeGroup &g : groups)
        ids << g.ServiceGroupId;
    EXPECT_TRUE(ids.contains(QString::fromStdString(a).toLongLong()));
    EXPECT_TRUE(ids.contains(QString::fromStdString(b).toLongLong()));
    // Together with the two checks before it, the equal count shows that the list is not cut to
    // the groups that have services.
    EXPECT_EQ(Q("select count(*) from service_groups where service_class = 'T'"), std::to_string(ids.size()));

    const QList<TAgentFeeChoice> currencies = TAgentFeeRoutines::Currencies(session.DB());
    ASSERT_FALSE(currencies.isEmpty());
    // The list holds at least a and b, so its first and last entries are two different groups and
    // two job rows are due.
    const QList<qint64> both{ids.first(), ids.last()};
    TAgentFeeRoutines::QueueBillingCount(session.DB(), both, QDateTime(QDate(2026, 3, 1), QTime(0, 0)),
                                         QDateTime(QDate(2026, 3, 31), QTime(0, 0)), currencies[0].Code.toString(),
                                         QVariant(qint64(0)));
    // The row count, the earliest end date and the lowest currency are compared as one string. The
    // end stays 31 March as given and is not moved to the next day.
    EXPECT_EQ(Q("select count(*) || ':' || min(to_char(to_dt, 'YYYY-MM-DD')) || ':' || min(currency) from jt_agency_fees"),
              "2:2026-03-31:" + currencies[0].Code.toString().toStdString());

    // An unknown group refuses the whole batch: the first row goes as well.
    EXPECT_ANY_THROW(TAgentFeeRoutines::QueueBillingCount(session.DB(), {ids.first(), -1},
                                                          QDateTime(QDate(2026, 4, 1), QTime(0, 0)),
                                                          QDateTime(QDate(2026, 4, 30), QTime(0, 0)),
                                                          currencies[0].Code.toString(), QVariant(qint64(0))));
    // The two rows are those of the March batch; 3 would mean that the row of the valid group had
    // outlived the failure of the other.
    EXPECT_EQ(Q("select count(*) from jt_agency_fees"), "2");
    TAgentFeeJobStatus status;
    // An id without a job is reported by the return value, not by an exception.
    EXPECT_FALSE(TAgentFeeRoutines::JobStatus(session.DB(), -1, status));
}

} // namespace
