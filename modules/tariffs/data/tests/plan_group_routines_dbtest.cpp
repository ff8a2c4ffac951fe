// Tariff plan groups in the database: the plans of a group never overlap in time, the value
// ranges of a switchable group's plans in force together never overlap ([from, to), empty and
// the old markers open), a group keeps exactly the service types it counts, and the tariffing
// conditions of one level and call type never overlap in time. Every refusal says why.
#include "tariffs/data/plan_group_routines.h"
#include "tariffs/data/tests/routines_session.h"

#include "base/db_connection.h"
#include "staff_fixture.h"

#include <gtest/gtest.h>

#include <exception>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// Group 8101 counts call minutes (switchable), 8102 does not; plans 8101..8103 of telephony.
void Seed(PGconn *c)
{
    // The staff row for the session's own login and the statistics type are added only when
    // missing, since TearDown leaves them. The plans and groups have no such guard: they rely on
    // TearDown having removed the previous test's rows, and a leftover id would make the insert
    // fail.
    exec(c, R"(
insert into personal (last_name, user_login, personal_group_id)
select 'Тестов', upper(session_user::text), g.personal_group_id from personal_groups g
 where g.name = 'Администраторы' and not exists (select 1 from personal where user_login = upper(session_user::text));
insert into stat_types (stat_type, name, service_classes, value_types) values ('M', 'Минуты', 'T', 'D')
on conflict do nothing;
insert into tariff_plans (tariff_plan_id, name, currency, service_class) values
  (8101, 'Дневной', 'RUB', 'T'), (8102, 'Ночной', 'RUB', 'T'), (8103, 'Выходной', 'RUB', 'T');
insert into tariff_plan_groups (tariff_plan_group_id, name, currency, service_class, stat_type, period) values
  (8101, 'Переключаемая', 'RUB', 'T', 'M', 'M'), (8102, 'Обычная', 'RUB', 'T', null, null);
)");
}

// Two connections work side by side: the routines run on session.DB(), while su seeds, cleans up
// and checks. What su reads back is therefore what the routines have committed.
class PlanGroupRoutines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        su = bvxtest::connectTestDb();
        Seed(su.get());
    }
    void TearDown() override
    {
        // Rows that refer to groups and plans go before them. Tariffing conditions have no fixed
        // ids, so round_len 7 marks those written by these tests; a new test must use it too, and
        // keep its group ids within 8101 to 8109.
        exec(su.get(), R"(
delete from service_tariff_methods where round_len = 7;
delete from tariff_groups where tariff_plan_group_id between 8101 and 8109;
delete from tgroup_service_types where tariff_plan_group_id between 8101 and 8109;
delete from tariff_plan_groups where tariff_plan_group_id between 8101 and 8109;
delete from tariff_plans where tariff_plan_id between 8101 and 8103;
)");
    }
    std::string q(const std::string &Sql) { return scalar(su.get(), Sql); }
    // The message of a refused membership, empty when it was written.
    QString Put(qint64 Group, qint64 Plan, QDate Begin, QDate End, const QString &From, const QString &To)
    {
        TPlanMembership m;
        m.GroupId = Group;
        m.PlanId = Plan;
        m.Begin = Begin;
        m.End = End;
        m.ValueFrom = From;
        m.ValueTo = To;
        try {
            TPlanGroupRoutines::SaveMembership(session.DB(), m);
        } catch (const std::exception &e) {
            // Just the first line is kept, as a database error can carry further lines of context
            // after the message.
            return QString::fromUtf8(e.what()).section(QLatin1Char('\n'), 0, 0);
        }
        return QString();
    }
    TRoutinesSession session;
    bvxtest::PGconnPtr su;
};

// The cases count from these first days of months: Feb.addDays(-1) is 31 January, and a default
// QDate as the end leaves the period open.
const QDate Jan(2026, 1, 1), Feb(2026, 2, 1), Mar(2026, 3, 1), Jun(2026, 6, 1);

TEST_F(PlanGroupRoutines, APlanJoinsAGroupForPeriodsThatNeverOverlap)
{
    EXPECT_EQ(Put(8102, 8101, Jan, Feb.addDays(-1), {}, {}), QString());
    EXPECT_EQ(Put(8102, 8101, Feb, {}, {}, {}), QString()) << "the next period after the end day";
    // The second period began on 1 February without an end, so 1 June falls inside it.
    const QString refused = Put(8102, 8101, Jun, {}, {}, {});
    EXPECT_TRUE(refused.contains(QStringLiteral("Тарифный план \"Дневной\" уже входит в группу в пересекающийся период")))
        << refused.toStdString();
    // A single day, 31 January, meets the last day of the first period: end dates are inclusive,
    // unlike the value ranges.
    EXPECT_NE(Put(8102, 8101, Feb.addDays(-1), Feb.addDays(-1), {}, {}), QString()) << "the end day belongs to the period";
    // Two of the four attempts were accepted; the refused ones must leave no row behind.
    EXPECT_EQ(q("select count(*) from tariff_groups where tariff_plan_group_id = 8102"), "2");
    // Without statistics the plans of a group are not compared by values.
    EXPECT_EQ(Put(8102, 8102, Jan, {}, {}, {}), QString());
}

TEST_F(PlanGroupRoutines, RangesOfASwitchableGroupAreHalfOpenAndOpenWhenEmpty)
{
    // The base of the cases below: plan 8101 holds [0, 100) from January with no end.
    ASSERT_EQ(Put(8101, 8101, Jan, {}, QStringLiteral("0"), QStringLiteral("100")), QString());
    struct Case
    {
        const char *What;
        qint64 Plan;
        QDate Begin, End;
        QString From, To;
        bool Refused;
    };
    // The order matters, because accepted rows stay for the cases after them. The first puts plan
    // 8102 at [100, 200), so the later ones meet [0, 100) and [100, 200) together. For example,
    // 199 with an open end is refused for the one unit below 200, while 200 with an open end fits.
    const Case cases[] = {
        {"touching at 100", 8102, Jan, {}, QStringLiteral("100"), QStringLiteral("200"), false},
        {"inside", 8103, Jan, {}, QStringLiteral("10"), QStringLiteral("20"), true},
        {"enclosing", 8103, Jan, {}, QStringLiteral("-5"), QStringLiteral("500"), true},
        {"open upper over both", 8103, Jan, {}, QStringLiteral("150"), {}, true},
        {"1.7e308 is open", 8103, Jan, {}, QStringLiteral("199"), QStringLiteral("1.7e308"), true},
        {"-1 is open", 8103, Jan, {}, QStringLiteral("199"), QStringLiteral("-1"), true},
        {"open lower", 8103, Jan, {}, {}, QStringLiteral("1"), true},
        {"after both", 8103, Jan, {}, QStringLiteral("200"), QStringLiteral("1,7E308"), false},
    };
    for (const Case &c : cases) {
        const QString error = Put(8101, c.Plan, c.Begin, c.End, c.From, c.To);
        EXPECT_EQ(!error.isEmpty(), c.Refused) << c.What << ": " << error.toStdString();
        if (c.Refused) {
            // A refusal for another reason, such as overlapping periods, would also give an error,
            // so the text is checked as well.
            EXPECT_TRUE(error.contains(QStringLiteral("Указаный диапазон пересекается с диапазоном тарифного плана")))
                << c.What;
        }
    }
    // The one accepted row of plan 8103 is the last case, whose marker was written with a comma
    // and a capital E; it is read back as null.
    EXPECT_EQ(q("select coalesce(value_to::text, 'open') from tariff_groups where tariff_plan_id = 8103"), "open")
        << "the old marker is stored as an open bound";
    // A plan in force at other times may take any range.
    exec(su.get(), "delete from tariff_groups where tariff_plan_id = 8103");
    // The range 10 to 20 lies inside [0, 100), but this period ends on 31 December 2025, one day
    // before that range comes into force.
    EXPECT_EQ(Put(8101, 8103, Jan.addYears(-1), Jan.addDays(-1), QStringLiteral("10"), QStringLiteral("20")), QString());
    // Other periods of one plan are not compared with each other by values.
    EXPECT_EQ(Put(8101, 8101, Jan.addYears(-2), Jan.addYears(-1).addDays(-1), QStringLiteral("0"), {}), QString());
    // This period also runs into plan 8102's own open one from the first case, yet the message
    // about reversed bounds is the one expected.
    EXPECT_TRUE(Put(8101, 8102, Jun.addYears(1), {}, QStringLiteral("300"), QStringLiteral("200"))
                    .contains(QStringLiteral("Значени в поле \"От\" должно быть меньше значения поля \"до\"")));
}

TEST_F(PlanGroupRoutines, AGroupKeepsExactlyTheServiceTypesItCounts)
{
    // The id is chosen by the test and has no row yet, so the first successful save has to create
    // the group under it.
    TPlanGroupData g;
    g.Id = 8103;
    g.Name = QStringLiteral("Новая");
    g.Currency = QStringLiteral("RUB");
    g.StatType = QStringLiteral("M");
    g.Period = QStringLiteral("M");
    auto refused = [&](const TPlanGroupData &G) {
        try {
            TPlanGroupRoutines::Save(session.DB(), G);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what()).section(QLatin1Char('\n'), 0, 0);
        }
        return QString();
    };
    EXPECT_TRUE(refused(g).contains(QStringLiteral("Необходимо указать хотя бы один тип услуг для сбора статистики")));
    // The refused save must not leave a group without its service types.
    EXPECT_EQ(q("select count(*) from tariff_plan_groups where tariff_plan_group_id = 8103"), "0");
    g.ServiceTypes = {201, 202};
    ASSERT_EQ(refused(g), QString());
    TPlanGroupData read;
    ASSERT_TRUE(TPlanGroupRoutines::Load(session.DB(), 8103, read));
    EXPECT_EQ(read.ServiceTypes, (QList<qint64>{201, 202}));
    EXPECT_EQ(read.GroupFunc, QStringLiteral("S")) << "sum by default";
    // Saving replaces the whole set: 201 is missing from the new list, so its link has to
    // disappear while 202 stays.
    read.ServiceTypes = {202};
    ASSERT_EQ(refused(read), QString());
    EXPECT_EQ(q("select string_agg(service_type_id::text, ',') from tgroup_service_types where tariff_plan_group_id = 8103"),
              "202");
    // Without a statistics type the group would turn from switchable to ordinary; the refusal has
    // to leave the stored 'M' untouched.
    read.StatType.clear();
    EXPECT_TRUE(refused(read).contains(QStringLiteral("Переключаемую группу нельзя сделать обычной")));
    EXPECT_EQ(q("select stat_type from tariff_plan_groups where tariff_plan_group_id = 8103"), "M");
    // A group that collects nothing keeps no types.
    TPlanGroupData plain;
    // Group 8102 was seeded without a statistics type. The service type given to it is dropped
    // without an error, so the save succeeds and stores no link.
    ASSERT_TRUE(TPlanGroupRoutines::Load(session.DB(), 8102, plain));
    plain.ServiceTypes = {202};
    ASSERT_EQ(refused(plain), QString());
    EXPECT_EQ(q("select count(*) from tgroup_service_types where tariff_plan_group_id = 8102"), "0");
}

TEST_F(PlanGroupRoutines, ABandwidthGroupCountsByTheMonthEachValueOrTheMaximum)
{
    // TearDown does not remove this statistics type, hence the tolerance for a row that is already
    // there.
    exec(su.get(), "insert into stat_types (stat_type, name, service_classes) values ('t', 'Полоса', 'I') "
                   "on conflict do nothing");
    TPlanGroupData g;
    g.Id = 8104;
    g.Name = QStringLiteral("Полоса");
    g.ServiceClass = QStringLiteral("I");
    g.PlanType = QStringLiteral("B");
    g.StatType = QStringLiteral("M"); // whatever the caller says, bandwidth by the month
    g.Period = QStringLiteral("D");
    g.ServiceTypes = {202};
    auto refused = [&](const TPlanGroupData &G) {
        try {
            TPlanGroupRoutines::Save(session.DB(), G);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what()).section(QLatin1Char('\n'), 0, 0);
        }
        return QString();
    };
    // Neither an empty method nor 'S', the default of an ordinary switchable group, is accepted
    // for bandwidth, so the caller has to choose one explicitly.
    for (const char *func : {"", "S"}) {
        g.GroupFunc = QString::fromLatin1(func);
        EXPECT_TRUE(refused(g).contains(QStringLiteral("Необходимо указать способ расчёта"))) << func;
    }
    g.GroupFunc = QStringLiteral("X");
    ASSERT_EQ(refused(g), QString());
    // Traced from the input: type 'M' became 't', period 'D' became 'M', 'X' was kept and service
    // type 202 was dropped. concat_ws skips nulls, so a column left empty would shorten the text
    // and fail the comparison.
    EXPECT_EQ(q("select concat_ws(' ', stat_type, period, group_func, (select count(*) from tgroup_service_types t "
                "where t.tariff_plan_group_id = g.tariff_plan_group_id)) from tariff_plan_groups g "
                "where tariff_plan_group_id = 8104"),
              "t M X 0");
    // Bandwidth statistics belong to bandwidth groups only.
    TPlanGroupData plain;
    ASSERT_TRUE(TPlanGroupRoutines::Load(session.DB(), 8102, plain));
    plain.StatType = QStringLiteral("t");
    plain.Period = QStringLiteral("M");
    // Group 8102 is of telephony and not a bandwidth group, so 't' is refused and its statistics
    // type stays null, read here as a dash.
    EXPECT_FALSE(refused(plain).isEmpty());
    EXPECT_EQ(q("select coalesce(stat_type, '-') from tariff_plan_groups where tariff_plan_group_id = 8102"), "-");
}

TEST_F(PlanGroupRoutines, TariffingConditionsOfOneLevelAndCallTypeNeverOverlap)
{
    // A service group with no conditions yet, so that rows already in the database cannot collide
    // with the periods tried below.
    const std::string sg = q("select min(service_group_id) from service_groups g where not exists (select 1 from "
                             "service_tariff_methods m where m.service_group_id = g.service_group_id)");
    // The insert goes straight to the table and not through the routines, so the rules tested here
    // are the database's own. The result pairs the SQLSTATE, empty on success, with the message.
    auto put = [&](const std::string &Values) {
        return bvxtest::failure(su.get(), "insert into service_tariff_methods (service_class, service_group_id, "
                                          "call_type, begin_dt, end_dt, discount_method_id, round_len) values " + Values);
    };
    // Class left null and the group given: the rows built on this prefix are conditions at the
    // level of one service group.
    const std::string g = "null, " + sg;
    EXPECT_EQ(put("(" + g + ", null, '2030-01-01', '2030-01-31', 1, 7)").first, "");
    EXPECT_EQ(put("(" + g + ", null, '2030-02-01', null, 1, 7)").first, "") << "the next day";
    // 15 January lies inside the first period, but a row for call type 'L' and a row with none are
    // compared separately.
    EXPECT_EQ(put("(" + g + ", 'L', '2030-01-15', null, 1, 7)").first, "") << "another call type";
    // With no group or service the row is a default of class 'T', a level of its own, and there it
    // meets a condition that already exists.
    EXPECT_EQ(put("('T', null, null, '2030-01-15', null, 2, 7)").first, "BX810")
        << "the default of telephony from 2026 is in force";
    // The end day belongs to the period here too: the single day of 31 January hits the first
    // condition, and the message names that condition's dates.
    const auto refused = put("(" + g + ", null, '2030-01-31', '2030-01-31', 1, 7)");
    EXPECT_EQ(refused.first, "BX810");
    EXPECT_NE(refused.second.find("Период условия тарификации пересекается с условием с 01.01.2030 по 31.01.2030"),
              std::string::npos)
        << refused.second;
    // Without a class of its own a group's row takes the group's, a service's row its type's.
    EXPECT_EQ(q("select string_agg(distinct coalesce(m.service_class, '-') || '=' || coalesce(g.service_class, '-'), ',') "
                "from service_tariff_methods m join service_groups g using (service_group_id) "
                "where m.round_len = 7 and m.service_group_id = " + sg),
              q("select coalesce(service_class, '-') || '=' || coalesce(service_class, '-') from service_groups "
                "where service_group_id = " + sg));
    const std::string srv = q("select min(s.service_id) from services s");
    ASSERT_FALSE(srv.empty());
    // 23514 is PostgreSQL's check violation: a row with no class, group or service has no level to
    // belong to.
    EXPECT_EQ(put("(null, null, null, '2031-01-01', null, 1, 7)").first, "23514") << "a default names its class";
    exec(su.get(), "insert into service_tariff_methods (service_id, begin_dt, discount_method_id, round_len) values ("
                       + srv + ", '2031-01-01', 1, 7)");
    // The row named just a service; its class is expected to come through the service's type.
    EXPECT_EQ(q("select m.service_class from service_tariff_methods m where m.round_len = 7 and m.service_id = " + srv),
              q("select t.service_class from services s join service_types t using (service_type_id) "
                "where s.service_id = " + srv));
}

// A plain test without the fixture: the function works on strings alone and needs no database.
TEST(PlanGroupUnits, TheValueTypeOfAStatisticsTypeFollowsTheGroupsClass)
{
    struct Case
    {
        const char *Classes, *Values, *Class;
        QChar Unit;
    };
    const Case cases[] = {
        {"", "D", "T", QLatin1Char('D')}, {"", "", "T", QChar()},         {"T/I", "D/K", "I", QLatin1Char('K')},
        {"'T'/'I'", "'D'/'$'", "I", QLatin1Char('$')}, {"T/I", "D", "I", QChar()}, {"T", "D", "I", QChar()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TPlanGroupRoutines::StatValueType(QString::fromLatin1(c.Classes), QString::fromLatin1(c.Values),
                                                    QString::fromLatin1(c.Class)),
                  c.Unit)
            << c.Classes << " " << c.Values << " " << c.Class;
}

} // namespace
