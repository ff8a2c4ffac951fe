// The tariff plan group page over the demo database and a small fixture of two groups: one of
// plain plans and one of switchable plans, with a rate table, a zone and destination codes.
#include "tariffs/plan_group_page.h"

#include "client_search_fixture.h"

#include "shots.h"

#include <QApplication>
#include <QTextBrowser>

namespace {

// Renders the tariff plan group page as an HTML string and checks it by searching for exact
// fragments, so a change in markup, escaping or number format fails here as well as a change in
// data. SetUp seeds linked rows with fixed ids: group 9961 has a zone scheme and no value range,
// group 9962 has a period and the range 0 to 100, and both hold the same plan 9951. The tests pass
// only a group id to the page function and use the fixture's own connection to change rows between
// renderings.
class TariffGroupPage : public bvxtest::DemoDatabaseTest
{
protected:
    void SetUp() override
    {
        DemoDatabaseTest::SetUp();
        // A fatal assertion in the base SetUp ends only that function, so without this check the
        // seeding would go on against a database that failed to come up.
        if (HasFatalFailure())
            return;
        db = bvxtest::connectTestDb();
        // The order matters: later rows name the ids of earlier ones, such as table 9971, which
        // uses plan 9951, zone 9911 and day group 9941. Rows already present are skipped, so the
        // inserts can be repeated for each test. A skipped insert does not restore changed
        // columns, which is why the last statement sets stat_type of group 9962 back to null after
        // a test that filled it.
        for (const char *sql : {
                 "insert into zone_groups (zone_group_id, name) values (9901, 'Городская & межгород') on conflict do nothing",
                 "insert into stat_types (stat_type, name) values ('Q', 'По трафику') on conflict do nothing",
                 "insert into zones (zone_id, zone_group_id, zone_name) values (9911, 9901, 'Москва <центр>') on conflict do nothing",
                 "insert into phone_codes (phone_code_id, full_phone_code, phone_code_name) values "
                 "(9921, '7495', 'Москва'), (9922, '7499', 'Москва-2') on conflict do nothing",
                 "insert into discount_methods (discount_method_id, name) values (9931, 'Посекундно') on conflict do nothing",
                 "insert into day_groups (day_group_id, name) values (9941, 'Будни') on conflict do nothing",
                 "insert into tariff_plans (tariff_plan_id, name, currency, service_class, discount_method_id) values "
                 "(9951, 'Городской', 'RUB', 'T', 9931) on conflict do nothing",
                 "insert into tariff_plan_groups (tariff_plan_group_id, name, service_class, zone_group_id) values "
                 "(9961, 'Группа <простая>', 'T', 9901) on conflict do nothing",
                 "insert into tariff_plan_groups (tariff_plan_group_id, name, service_class, period) values "
                 "(9962, 'Переключаемая', 'T', 'M') on conflict do nothing",
                 "insert into tariff_groups (tariff_plan_group_id, tariff_plan_id, begin_dt, value_from, value_to) values "
                 "(9961, 9951, timestamp '2000-01-01', null, null), (9962, 9951, timestamp '2000-01-01', 0, 100) on conflict do nothing",
                 "insert into tariff_tables (tariff_table_id, tariff_plan_id, zone_id, day_group_id, time_start, time_end, "
                 "qty_units, round_len) values (9971, 9951, 9911, 9941, '08:00', '20:00', 1234.25, 60) on conflict do nothing",
                 "insert into tariff_tables_phone_codes (tariff_table_id, phone_code_id) values (9971, 9921), (9971, 9922) on conflict do nothing",
                 "update tariff_plan_groups set stat_type = null where tariff_plan_group_id = 9962",
             })
            bvxtest::exec(db.get(), sql);
    }
    void TearDown() override
    {
        // The fixture's connection is released before the base class tears down its part.
        db.reset();
        DemoDatabaseTest::TearDown();
    }
    bvxtest::PGconnPtr db;
};

TEST_F(TariffGroupPage, APlainGroupListsItsRatesWithoutTheSwitchColumn)
{
    const QString page = TariffGroupInfoHTML(0, 0, 9961);
    EXPECT_TRUE(page.contains(QStringLiteral("<title>Группа планов &quot;Группа &lt;простая&gt;&quot;</title>"))) << qPrintable(page.left(600));
    EXPECT_TRUE(page.contains(QStringLiteral("<li>Класс услуг</td><td bgcolor=#FFFFF0><b>Телефония</b>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<li>Схема тарифных зон</td><td bgcolor=#FFFFF0><b>Городская &amp; межгород</b>")));
    // Membership of 9961 has null value_from and value_to, so neither the switch column nor the
    // switchable line may appear.
    EXPECT_FALSE(page.contains(QStringLiteral("Период переключения")));
    EXPECT_FALSE(page.contains(QStringLiteral("Группа переключаемых тарифных планов")));
    // One row per destination code of the table, the zone escaped, the rate bold with a
    // decimal comma.
    EXPECT_EQ(page.count(QStringLiteral("<tr bgcolor=#FFFFF0>")), 2);
    EXPECT_TRUE(page.contains(QStringLiteral("Москва &lt;центр&gt;")));
    // The seeded 1234.25 comes out with a no-break space between thousands, a decimal comma and
    // four decimals; an ordinary space in the expected text would not match.
    EXPECT_TRUE(page.contains(QStringLiteral("<td align=right><b>1\u00A0234,2500</b></td>"))) << qPrintable(page);
    EXPECT_TRUE(page.contains(QStringLiteral("<td>08:00-20:00</td>")));
    // The name comes from the plan's discount method 9931, and the 60 from round_len of the rate
    // table.
    EXPECT_TRUE(page.contains(QStringLiteral("Посекундно (округление 60)")));
    EXPECT_TRUE(page.contains(QStringLiteral("<td>Будни</td>")));
}

TEST_F(TariffGroupPage, ASwitchableGroupShowsItsLineAndOnlyTheNamedDetails)
{
    QString page = TariffGroupInfoHTML(0, 0, 9962);
    EXPECT_TRUE(page.contains(QStringLiteral("<tr><td colspan=2>Группа переключаемых тарифных планов</td></tr>")));
    // Relies on SetUp having cleared stat_type, whatever ran before.
    EXPECT_FALSE(page.contains(QStringLiteral("Тип статистики"))) << "no statistics type named";
    EXPECT_TRUE(page.contains(QStringLiteral("<li>Период сбора</td><td bgcolor=#FFFFF0><b>Месяц</b>")));
    EXPECT_TRUE(page.contains(QStringLiteral("Период переключения")));
    // The bounds are value_from and value_to of the membership row in tariff_groups.
    EXPECT_TRUE(page.contains(QStringLiteral(" c 0 по 100")));
    EXPECT_TRUE(page.contains(QStringLiteral("(основная)"))) << "a group without a scheme";

    // Only the statistics type changes, and the page is rendered again because the earlier string
    // is a finished copy.
    bvxtest::exec(db.get(), "update tariff_plan_groups set stat_type = 'Q' where tariff_plan_group_id = 9962");
    page = TariffGroupInfoHTML(0, 0, 9962);
    EXPECT_TRUE(page.contains(QStringLiteral("<li>Тип статистики</td><td bgcolor=#FFFFF0><b>По трафику</b>")));
}

TEST_F(TariffGroupPage, AMissingGroupGivesTheRedLine)
{
    // Compares the whole result, so any header or table put out before the red line would fail the
    // test.
    EXPECT_EQ(TariffGroupInfoHTML(0, 0, 987654),
              QStringLiteral("<font color=red>Группа планов #987654 не найдена</font></body></html>"));
}

TEST_F(TariffGroupPage, TariffGroupPageShot)
{
    QTextBrowser view;
    view.resize(1200, 320);
    view.setHtml(TariffGroupInfoHTML(0, 0, 9962));
    view.show();
    // Lets the pending show and paint events run before the widget is captured.
    QApplication::processEvents();
    bvxtest::SaveShot(&view, QStringLiteral("clients_tariff_group_page"));
}

} // namespace
