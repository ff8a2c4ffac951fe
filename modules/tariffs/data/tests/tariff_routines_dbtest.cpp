// The small routines of the tariff screens over the demo data: a statistics row is found by
// the days of its making and period start and by its resource (none counted as 0), and a
// service group's label.
#include "tariffs/data/tariff_routines.h"
#include "tariffs/data/tests/routines_session.h"

#include "base/db_connection.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Opens a new connection for every query, so it sees committed data only. That is why the test
// commits the session before it looks at the rows.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), Sql);
}

TEST(TariffRoutines, DeletingAStatisticsRowMatchesDaysAndTheMissingResource)
{
    TRoutinesSession session;
    // The ids come from the demo data instead of being fixed here. The resource is picked from
    // those of the chosen service group, so the rows inserted below are consistent.
    const std::string tpg = Q("select min(tariff_plan_group_id) from tariff_plan_groups");
    const std::string sg = Q("select min(service_group_id) from client_wires where service_group_id is not null");
    const std::string wire = Q("select min(wire_id) from client_wires where service_group_id = " + sg);
    auto c = bvxtest::connectTestDb();
    // Clears the rows the group already has, so that the remaining list shows the three inserted
    // ones only.
    exec(c.get(), "delete from tgroup_stats where service_group_id = " + sg);
    // The first row differs from the second by the day of making and from the third by the
    // resource, so each key part is needed to single out one row.
    exec(c.get(), "insert into tgroup_stats (tariff_plan_group_id, service_group_id, create_dt, from_dt, wire_id) values "
                  "(" + tpg + ", " + sg + ", '2026-03-01 10:00', '2026-03-01', null), "
                  "(" + tpg + ", " + sg + ", '2026-03-02 10:00', '2026-03-01', null), "
                  "(" + tpg + ", " + sg + ", '2026-03-01 11:00', '2026-03-01', " + wire + ")");
    // Day and hour are enough to identify a row: "01 11" is the one made on 1 March at 11:00.
    auto left = [&] {
        return Q("select string_agg(to_char(create_dt, 'DD HH24'), ',' order by create_dt) from tgroup_stats "
                 "where service_group_id = " + sg);
    };
    const auto id = [](const std::string &S) { return QString::fromStdString(S).toLongLong(); };
    // Other times of the same days find the row without a resource only.
    TPlanGroupStatRoutines::Delete(session.DB(), QDateTime(QDate(2026, 3, 1), QTime(9, 0)),
                                   QDateTime(QDate(2026, 3, 1), QTime(12, 0)), id(tpg), id(sg), 0);
    // The test commits itself, so that the separate connection can see the delete.
    session.DB()->Commit();
    // Asking with 09:00 and no resource removed the row made at 10:00. The row of 11:00 has a
    // resource and the other was made a day later, so both remain.
    EXPECT_EQ(left(), "01 11,02 10");
    TPlanGroupStatRoutines::Delete(session.DB(), QDateTime(QDate(2026, 3, 1), QTime(0, 0)),
                                   QDateTime(QDate(2026, 3, 1), QTime(0, 0)), id(tpg), id(sg), id(wire));
    session.DB()->Commit();
    // With the resource given, midnight finds the row made at 11:00, again by day alone.
    EXPECT_EQ(left(), "02 10");
}

TEST(TariffRoutines, AServiceGroupIsLabelledByClientContractAndName)
{
    TRoutinesSession session;
    const std::string sg = Q("select min(service_group_id) from service_groups");
    TServiceGroupLabel label;
    // The fields of the label are meaningful only after a true result, so the test stops here
    // otherwise.
    ASSERT_TRUE(TFreePhoneRoutines::ServiceGroupLabel(session.DB(), QString::fromStdString(sg).toLongLong(), label));
    // The expected code is read by a query of its own, going from the service group over its
    // contract to the client.
    EXPECT_EQ(label.ClientCode.toStdString(),
              Q("select c.code from service_groups sg join client_contracts cc on cc.contract_id = sg.contract_id "
                "join clients c on c.client_id = cc.client_id where sg.service_group_id = " + sg));
    EXPECT_EQ(label.Name.toStdString(), Q("select name from service_groups where service_group_id = " + sg));
    // An unknown id is reported by the return value, not by an exception; the phone code look-up
    // below answers with an empty string.
    EXPECT_FALSE(TFreePhoneRoutines::ServiceGroupLabel(session.DB(), -1, label));
    EXPECT_EQ(TPhoneCodeRoutines::FullPhoneCode(session.DB(), -1), QString());
}

} // namespace
