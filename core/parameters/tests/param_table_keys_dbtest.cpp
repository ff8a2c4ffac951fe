// The parameters of a tariff package, notification, classifier, document template, advertising
// action or protocol, and the classifier links of packages, IP pools and payment plans, go with
// their entity, and a value or link for an entity that is not there is refused.
#include "testdb.h"

#include "parameters/custom_params.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

// Runs SQL against a test database and compares what comes back, as text, with literals or with a
// second way of computing it. Each test opens its own connection and stores its own rows, under
// ids or a table that the other tests don't use. The first two tests need only the schema's keys
// and triggers. The other three set the database's bvx_fmt functions, which give one shown value
// per call, against the SQL text that TCustomParamsHelper builds for whole lists, so a change to
// either side must keep both in step. The work date is set per session, so it must be set on the
// connection that reads.
TEST(ParamTableKeys, ValuesGoWithTheirEntityAndOnesOfAMissingEntityAreRefused)
{
    auto pg = bvxtest::connectTestDb();
    // min() takes a category type that is already stored, so the test doesn't depend on a
    // particular one. As an aggregate without group by it gives exactly one row, even over an
    // empty category_types, where category_type would be null.
    bvxtest::exec(pg.get(), "insert into parameter_categories (param_category_id, category_type, name) "
                            "select 970101, min(category_type), 'Ключи' from category_types");
    bvxtest::exec(pg.get(), "insert into parameter_types (param_code, param_category_id, name, value_type) "
                            "values ('T_KEYS', 970101, 'Ключ', 'C')");
    bvxtest::exec(pg.get(), "insert into tariff_packages (tariff_package_id, name) values (970102, 'Пакет с ключом')");
    bvxtest::exec(pg.get(), "insert into tariff_package_params (tariff_package_id, param_code, value) "
                            "values (970102, 'T_KEYS', 'да')");
    // Only the package is deleted here. The count of 0 below therefore shows that the database
    // itself removed the value; a key that merely blocked the delete would make this call throw
    // instead.
    bvxtest::exec(pg.get(), "delete from tariff_packages where tariff_package_id = 970102");
    EXPECT_EQ(bvxtest::scalar(pg.get(), "select count(*) from tariff_package_params where tariff_package_id = 970102"), "0");

    // Stored before the entity in one transaction: fine.
    bvxtest::exec(pg.get(), "begin");
    // Package 970103 doesn't exist yet, so this insert passes only if the key on the package is
    // checked at commit. A key checked at once would throw here, before the package could be
    // stored.
    bvxtest::exec(pg.get(), "insert into tariff_package_params (tariff_package_id, param_code, value) "
                            "values (970103, 'T_KEYS', 'да')");
    bvxtest::exec(pg.get(), "insert into tariff_packages (tariff_package_id, name) values (970103, 'Пакет позже')");
    // The postponed check runs at this commit, and by now the package is there.
    EXPECT_NO_THROW(bvxtest::exec(pg.get(), "commit"));

    // A package's classifier links go with the package.
    bvxtest::exec(pg.get(), "insert into classifiers (classifier_id, name) values (970104, 'Класс ключей')");
    // Classifier 970104 stays stored to the end of the test. The orphan links below use it too, so
    // what they lack is the package, pool name or plan, not the classifier.
    bvxtest::exec(pg.get(), "insert into tariff_package_classifiers (tariff_package_id, classifier_id) values (970103, 970104)");
    bvxtest::exec(pg.get(), "delete from tariff_packages where tariff_package_id = 970103");
    // Counted by the classifier, which still exists, so a link left behind by the deleted package
    // would be found.
    EXPECT_EQ(bvxtest::scalar(pg.get(), "select count(*) from tariff_package_classifiers where classifier_id = 970104"), "0");

    // The code T_KEYS and classifier 970104 are both stored, which leaves the entity as the
    // missing side of each row. Protocols are keyed by text, so their absent key is '~' rather
    // than a number.
    for (const char *Orphan : {"insert into tariff_package_params (tariff_package_id, param_code, value) values (970199, 'T_KEYS', 'x')",
                               "insert into notification_params (notification_id, param_code, value) values (970199, 'T_KEYS', 'x')",
                               "insert into classifier_params (classifier_id, param_code, value) values (970199, 'T_KEYS', 'x')",
                               "insert into doc_templ_params (doc_template_id, param_code, value) values (970199, 'T_KEYS', 'x')",
                               "insert into ads_action_params (ads_action_id, param_code, value) values (970199, 'T_KEYS', 'x')",
                               "insert into protocol_params (protocol, param_code, value) values ('~', 'T_KEYS', 'x')",
                               "insert into tariff_package_classifiers (tariff_package_id, classifier_id) values (970199, 970104)",
                               "insert into ip_pool_name_classifiers (ip_pool_name_id, classifier_id) values (970199, 970104)",
                               "insert into payment_plan_classifiers (payment_plan_id, classifier_id) values (970199, 970104)"}) {
        // All the statements fail or pass at the same EXPECT_THROW, so the trace is what tells
        // which one it was.
        SCOPED_TRACE(Orphan);
        // The explicit transaction puts the insert and the commit inside one expectation, so it
        // doesn't matter which of the two throws.
        bvxtest::exec(pg.get(), "begin");
        // Refused at once or at the commit, by the key each table has.
        EXPECT_THROW(
            {
                bvxtest::exec(pg.get(), Orphan);
                bvxtest::exec(pg.get(), "commit");
            },
            std::runtime_error);
        // An insert refused at once leaves the transaction aborted, and the next begin would be
        // refused in it. After a refused commit no transaction is open and the rollback only draws
        // a warning, so it fits both cases.
        bvxtest::exec(pg.get(), "rollback");
    }
}

// The history key of a row keyed by an id, a date and a date-time: the id and the two in
// fourteen digits, as the history frame builds the key of the record it shows.
TEST(HistoryKeys, DateAndDateTimeKeyColumnsAreLoggedAsFourteenDigits)
{
    auto pg = bvxtest::connectTestDb();
    // The trigger's arguments are the key columns in the order in which the logged key lists them.
    // The row in lg_table_fields registers the NAME column, under upper-case names, before the
    // first write.
    bvxtest::exec(pg.get(), "create table t_lg_dates (id bigint, day date, at timestamp(0), name text, "
                            "primary key (id, day, at));"
                            "insert into lg_table_fields (table_name, column_name) values ('T_LG_DATES', 'NAME');"
                            "create trigger t_lg_dates_lg after insert or update or delete on t_lg_dates "
                            "for each row execute function bvx_lg_track('id', 'day', 'at')");
    // Both columns hold the same day, but only the second has a time, so the two formatted parts
    // must differ in their last six digits.
    bvxtest::exec(pg.get(), "insert into t_lg_dates values (7, '2026-03-04', '2026-03-04 05:06:07', 'a')");
    bvxtest::exec(pg.get(), "update t_lg_dates set name = 'b'");
    // The distinct keys are joined by commas, so two writes logged under different keys would show
    // as a longer string. For id 7 the date gives 20260304 with 000000 for the missing time, and
    // 05:06:07 gives 050607; '|' separates the three parts.
    EXPECT_EQ(bvxtest::scalar(pg.get(), "select string_agg(distinct pk_ids, ',') from lg_history "
                                        "where table_field_name = 'T_LG_DATES.NAME'"),
              "7|20260304000000|20260304050607");
}

// The value of an extra list column: the values in force on the work date, in order, joined by
// ", ", yes/no in words and a password masked; nothing for an entity without a value.
TEST(ExtraColumnValues, TheKindsFunctionsShowTheValuesInForceAsTheListShowsThem)
{
    auto pg = bvxtest::connectTestDb();
    // T_XC_C has four values for one client: one without dates, one begun five days ago, one ended
    // yesterday and one starting tomorrow. The dates are counted from current_date, so the first
    // two are in force whatever day the test runs.
    bvxtest::exec(pg.get(), "insert into parameter_categories (param_category_id, category_type, name) "
                            "select 970201, min(category_type), 'Колонки' from category_types;"
                            "insert into parameter_types (param_code, param_category_id, name, value_type, is_not_unique) values "
                            "('T_XC_C', 970201, 'Текст', 'C', 1), ('T_XC_B', 970201, 'Да/нет', 'B', 0), "
                            "('T_XC_P', 970201, 'Пароль', '*', 0);"
                            "insert into clients (client_id, name) values (970202, 'С колонками'), (970203, 'Без значений');"
                            "insert into client_params (client_id, param_code, value, begin_date, end_date) values "
                            "(970202, 'T_XC_C', 'бэ', null, null), (970202, 'T_XC_C', 'а', current_date - 5, null), "
                            "(970202, 'T_XC_C', 'прошлое', null, current_date - 1), (970202, 'T_XC_C', 'будущее', current_date + 1, null), "
                            "(970202, 'T_XC_B', '1', null, null), (970202, 'T_XC_P', 'тайна', null, null);"
                            "insert into client_groups (client_group_id, name) values (970204, 'Группа с колонкой');"
                            "insert into client_group_params (client_group_id, param_code, value) values (970204, 'T_XC_B', '0')");
    // 'бэ' is stored before 'а' yet shown after it, so the order is by the text and not by
    // insertion. The five letters of the password become eight stars, so the mask doesn't give
    // away the length.
    const struct
    {
        const char *Call, *Shown;
    } cases[] = {
        {"bvx_fmt.client_param(970202, 'T_XC_C')", "а, бэ"},
        {"bvx_fmt.client_param(970202, 'T_XC_B')", "Да"},
        {"bvx_fmt.client_param(970202, 'T_XC_P')", "********"},
        {"bvx_fmt.client_param(970203, 'T_XC_C')", "<null>"},
        {"bvx_fmt.client_group_param(970204, 'T_XC_B')", "Нет"},
    };
    // Null is turned into the visible mark '<null>', which keeps it apart from an empty string in
    // the comparison.
    for (const auto &c : cases)
        EXPECT_EQ(bvxtest::scalar(pg.get(), std::string("select coalesce(") + c.Call + ", '<null>')"), c.Shown) << c.Call;
}

// The lists read the values of the kinds' tables with their own select instead of a routine call
// per cell: over values around the work date's edges, several values, yes/no and passwords, list
// keys, a code of another entity and none at all, the list's column shows what the function shows.
TEST(ExtraColumnValues, TheListsOwnSelectShowsWhatTheKindsFunctionsShow)
{
    auto pg = bvxtest::connectTestDb();
    bvxtest::exec(pg.get(), R"(
insert into parameter_categories (param_category_id, category_type, name) select 970301, min(category_type), 'Столбцы' from category_types;
insert into parameter_types (param_code, param_category_id, name, value_type, is_not_unique) values
  ('T_XV_C', 970301, 'Текст', 'C', 1), ('T_XV_B', 970301, 'Да/нет', 'B', 0), ('T_XV_P', 970301, 'Пароль', '*', 1),
  ('T_XV_L', 970301, 'Список', 'L', 0), ('T_XV_I', 970301, 'Число', 'I', 0);
insert into clients (client_id, name) values (970302, 'Края'), (970303, 'Другой'), (970304, 'Пустой');
insert into client_params (client_id, param_code, value, begin_date, end_date) values
  (970302, 'T_XV_C', 'бэ', null, null),
  (970302, 'T_XV_C', 'а', timestamp '2024-03-15 10:00:00', null),
  (970302, 'T_XV_C', 'вэ', null, timestamp '2024-03-15 10:00:00'),
  (970302, 'T_XV_C', 'прошлое', null, timestamp '2024-03-15 09:59:59'),
  (970302, 'T_XV_C', 'будущее', timestamp '2024-03-15 10:00:01', null),
  (970302, 'T_XV_B', '1', null, null), (970303, 'T_XV_B', '2', null, null), (970304, 'T_XV_B', '0', null, timestamp '2024-01-01'),
  (970302, 'T_XV_P', 'тайна', null, null), (970302, 'T_XV_P', 'ещё', null, null),
  (970302, 'T_XV_L', 'KEY_7', null, null), (970303, 'T_XV_I', '42', null, null);
insert into client_groups (client_group_id, name) values (970305, 'Группа');
insert into client_group_params (client_group_id, param_code, value) values (970305, 'T_XV_B', '0'), (970305, 'T_XV_C', 'г');
call bvx_session.set_work_date(timestamp '2024-03-15 10:00:00');
)");
    // The other kinds' values without their entities' chains: only the reading is compared here.
    bvxtest::exec(pg.get(), R"(
begin;
set local session_replication_role = replica;
insert into service_group_params (service_group_id, param_code, value) values (970306, 'T_XV_B', '1'), (970306, 'T_XV_C', 'сг');
insert into service_params (service_id, param_code, value) values (970307, 'T_XV_P', 'сек'), (970307, 'T_XV_C', 'у');
insert into client_wire_params (wire_id, param_code, value, begin_date, end_date) values (970308, 'T_XV_C', 'линия', timestamp '2020-01-01 00:00:01', null), (970308, 'T_XV_C', 'старая', timestamp '2019-01-01', timestamp '2020-01-01');
commit;
)");
    // The work date is 2024-03-15 10:00:00 and both bounds count as in force: 'а' begins and 'вэ'
    // ends at that very second and are shown, while 'прошлое' ended a second earlier and 'будущее'
    // begins a second later and are not. A yes/no value other than 0 or 1 is shown as stored,
    // hence "2", and two passwords give two masks.
    const struct
    {
        // Table is where the row carrying the key is read from. For service groups, services and
        // wires it is the values table itself, because no entity rows were stored for their ids.
        const char *Func, *Table, *Key;
        long long Id;
        const char *Code, *Shown;
    } cases[] = {
        {"bvx_fmt.client_param", "clients", "client_id", 970302, "T_XV_C", "а, бэ, вэ"},
        {"bvx_fmt.client_param", "clients", "client_id", 970302, "T_XV_B", "Да"},
        {"bvx_fmt.client_param", "clients", "client_id", 970303, "T_XV_B", "2"},
        {"bvx_fmt.client_param", "clients", "client_id", 970304, "T_XV_B", "<null>"},
        {"bvx_fmt.client_param", "clients", "client_id", 970302, "T_XV_P", "********, ********"},
        {"bvx_fmt.client_param", "clients", "client_id", 970302, "T_XV_L", "KEY_7"},
        {"bvx_fmt.client_param", "clients", "client_id", 970303, "T_XV_I", "42"},
        {"bvx_fmt.client_param", "clients", "client_id", 970303, "T_XV_C", "<null>"},
        {"bvx_fmt.client_param", "clients", "client_id", 970302, "T_XV_NONE", "<null>"},
        {"bvx_fmt.client_group_param", "client_groups", "client_group_id", 970305, "T_XV_B", "Нет"},
        {"bvx_fmt.client_group_param", "client_groups", "client_group_id", 970305, "T_XV_C", "г"},
        {"bvx_fmt.service_group_param", "service_group_params", "service_group_id", 970306, "T_XV_B", "Да"},
        {"bvx_fmt.service_param", "service_params", "service_id", 970307, "T_XV_P", "********"},
        {"bvx_fmt.service_param", "service_params", "service_id", 970307, "T_XV_C", "у"},
        {"bvx_fmt.wire_param", "client_wire_params", "wire_id", 970308, "T_XV_C", "линия"},
    };
    for (const auto &c : cases) {
        // The code goes in as an SQL expression, not as a bare name: cast('T_XV_C' as varchar).
        // The same text is given to the helper and to the function call, so both read the same
        // code.
        const QString code = QStringLiteral("cast('%1' as varchar)").arg(QLatin1String(c.Code));
        const QString key = QStringLiteral("e.%1").arg(QLatin1String(c.Key));
        const QString column = TCustomParamsHelper::ValueExpression(QLatin1String(c.Func), key, code);
        // Had the helper fallen back to the routine call, the comparison further down would set
        // the function against itself and pass without proving anything, so the test stops here.
        ASSERT_FALSE(column.startsWith(QLatin1String(c.Func))) << "the list's column still calls " << c.Func;
        // distinct is needed where Table is a values table: service 970307 has two rows there and
        // would otherwise come back twice. The two-string arg() fills %1 and %2, which leaves %3
        // for the id.
        const std::string from = QStringLiteral(" from (select distinct %1 from %2) e where e.%1 = %3")
                                     .arg(QLatin1String(c.Key), QLatin1String(c.Table))
                                     .arg(c.Id)
                                     .toStdString();
        const std::string shown = bvxtest::scalar(pg.get(), "select coalesce(" + column.toStdString() + ", '<null>')" + from);
        // The literal comes first because the comparison after it would also pass if the
        // expression and the function were wrong in the same way.
        EXPECT_EQ(shown, c.Shown) << c.Func << " " << c.Id << " " << c.Code;
        EXPECT_EQ(shown, bvxtest::scalar(pg.get(), std::string("select coalesce(") + c.Func + "(e." + c.Key + ", "
                                                       + code.toStdString() + "), '<null>')" + from))
            << c.Func << " " << c.Id << " " << c.Code;
    }
    // A routine the list knows no table of is still called.
    EXPECT_EQ(TCustomParamsHelper::ValueExpression(QStringLiteral("bvx_client_fmt.contract_param"), QStringLiteral("cc.contract_id"), QStringLiteral("'X'")),
              QStringLiteral("bvx_client_fmt.contract_param(cc.contract_id, 'X')"));

    // One select over a list of entities, its key named without the list's alias as some lists
    // do: every row as the function shows it, on another work date too.
    const std::string list =
        "select count(*) filter (where coalesce(v, '-') is distinct from coalesce(f, '-')) || '/' || count(*) from (select "
        + TCustomParamsHelper::ValueExpression(QStringLiteral("bvx_fmt.client_param"), QStringLiteral("client_id"), QStringLiteral("p.code")).toStdString()
        + " v, bvx_fmt.client_param(c.client_id, p.code) f from clients c, "
          "(values ('T_XV_C'::varchar), ('T_XV_B'), ('T_XV_P'), ('T_XV_L'), ('T_XV_I')) p(code) "
          "where c.client_id between 970302 and 970304) x";
    // Three clients times five codes make 15 rows, and 0 of them differ. The total matters as much
    // as the zero, since a select that found no rows would also count no differences. The key is
    // the bare client_id, which has to keep meaning the outer client inside the built expression.
    EXPECT_EQ(bvxtest::scalar(pg.get(), list), "0/15");
    // The same SQL text is run again after only the session's work date has changed, so the date
    // must be read when the query runs and not when the text is built.
    bvxtest::exec(pg.get(), "call bvx_session.set_work_date(timestamp '2023-12-31 00:00:00')");
    EXPECT_EQ(bvxtest::scalar(pg.get(), list), "0/15");
    // A literal works as the key, without any from clause. The '0' of client 970304 ended on
    // 2024-01-01, so it showed as null on the first work date and shows as "Нет" on this one.
    EXPECT_EQ(bvxtest::scalar(pg.get(), "select " + TCustomParamsHelper::ValueExpression(QStringLiteral("bvx_fmt.client_param"),
                                                                                          QStringLiteral("970304"), QStringLiteral("'T_XV_B'"))
                                            .toStdString()),
              "Нет");

    // All the columns of a kind read by one join after the list's table: each row and code as
    // the function shows it, on both work dates; the clients' key unqualified.
    const QStringList codes{u"'T_XV_C'"_qs, u"'T_XV_B'"_qs, u"'T_XV_P'"_qs, u"'T_XV_L'"_qs, u"'T_XV_I'"_qs, u"'T_XV_NONE'"_qs};
    const struct
    {
        const char *Func, *Table, *Key, *Ids;
    } kinds[] = {
        {"bvx_fmt.client_param", "clients", "client_id", "970302, 970303, 970304"},
        {"bvx_fmt.client_group_param", "client_groups", "client_group_id", "970305"},
        {"bvx_fmt.service_group_param", "service_group_params", "service_group_id", "970306"},
        {"bvx_fmt.service_param", "service_params", "service_id", "970307"},
        {"bvx_fmt.wire_param", "client_wire_params", "wire_id", "970308"},
    };
    // Renders a whole kind as one string, "key:cell|cell;key:cell|cell", ordered by key so that
    // two renderings can be compared directly. Cell(i) supplies the SQL for code i. concat_ws
    // skips nulls, so without the coalesce to '-' an absent value would vanish and the cells after
    // it would move one place left.
    const auto rows = [&](const auto &k, const QString &Join, const std::function<QString(int)> &Cell) {
        QStringList cells;
        for (int i = 0; i < codes.size(); ++i)
            cells << QStringLiteral("coalesce(%1, '-')").arg(Cell(i));
        // Join is put straight after the alias e, so it has to bring its own leading space; an
        // empty one leaves a plain select. All five places are filled in one arg() call, so text
        // inserted for one is not searched for the markers of another.
        return bvxtest::scalar(pg.get(), QStringLiteral("select string_agg(e.%1 || ':' || concat_ws('|', %2), ';' order by e.%1) "
                                                        "from (select distinct %1 from %3 where %1 in (%4)) e%5")
                                             .arg(QLatin1String(k.Key), cells.join(QLatin1String(", ")),
                                                  QLatin1String(k.Table), QLatin1String(k.Ids), Join)
                                             .toStdString());
    };
    for (const char *day : {"2024-03-15 10:00:00", "2023-12-31 00:00:00"}) {
        bvxtest::exec(pg.get(), std::string("call bvx_session.set_work_date(timestamp '") + day + "')");
        for (const auto &k : kinds) {
            const QString key = QLatin1String(k.Key);
            // The last argument names the joined set, whose columns are v0, v1 and so on in the
            // order of codes. That order is what ties bvx_xc0.v1 to T_XV_B below.
            const QString join = TCustomParamsHelper::ValuesJoin(QLatin1String(k.Func), key, codes, u"bvx_xc0"_qs);
            ASSERT_FALSE(join.isEmpty()) << k.Func;
            const std::string joined = rows(k, join, [](int i) { return QStringLiteral("bvx_xc0.v%1").arg(i); });
            // The second rendering has no join and calls the function for every cell, over the
            // same keys and on the same work date.
            EXPECT_EQ(joined, rows(k, QString(), [&](int i) {
                          return QStringLiteral("%1(e.%2, cast(%3 as varchar))").arg(QLatin1String(k.Func), key, codes[i]);
                      }))
                << k.Func << " " << day;
            // One kind on one date is also held to a literal, so that the join and the function
            // can't agree on a wrong text. Client 970303 has just a yes/no '2' and the number 42,
            // which gives "-|2|-|-|42|-"; the last cell is the code that doesn't exist.
            if (qstrcmp(k.Func, "bvx_fmt.client_param") == 0 && qstrcmp(day, "2024-03-15 10:00:00") == 0) {
                EXPECT_EQ(joined, "970302:а, бэ, вэ|Да|********, ********|KEY_7|-|-;970303:-|2|-|-|42|-;970304:-|-|-|-|-|-");
            }
        }
    }
    // For a routine without a known table the join is an empty string, and a caller has to test
    // for that before naming the v columns.
    EXPECT_TRUE(TCustomParamsHelper::ValuesJoin(u"bvx_client_fmt.contract_param"_qs, u"contract_id"_qs, codes, u"x"_qs).isEmpty());
}

// The joined columns read a table of shown values that the values table's own writes keep: after
// each kind of write, and after two sessions writing one client at once, the join shows what the
// function shows, and a password is never copied there in clear.
TEST(ExtraColumnValues, TheJoinedColumnsFollowEveryWriteOfTheValues)
{
    auto pg = bvxtest::connectTestDb();
    bvxtest::exec(pg.get(), R"(
insert into parameter_categories (param_category_id, category_type, name) select 970401, min(category_type), 'Следом' from category_types;
insert into parameter_types (param_code, param_category_id, name, value_type, is_not_unique) values
  ('T_XW_C', 970401, 'Текст', 'C', 1), ('T_XW_P', 970401, 'Пароль', '*', 0);
insert into clients (client_id, name) values (970402, 'Первый'), (970403, 'Второй');
call bvx_session.set_work_date(timestamp '2024-03-15 10:00:00');
)");
    const QStringList codes{u"'T_XW_C'"_qs, u"'T_XW_P'"_qs};
    // Built once and reused after every write below, so whatever changes in the results comes from
    // the tables and not from new SQL text.
    const QString join = TCustomParamsHelper::ValuesJoin(u"bvx_fmt.client_param"_qs, u"client_id"_qs, codes, u"bvx_xc0"_qs);
    // Reads both clients through the given connection, either from the join or by calling the
    // function, in one format. A deleted client simply drops out of the string.
    const auto rows = [&](PGconn *C, bool Joined) {
        QStringList cells;
        for (int i = 0; i < codes.size(); ++i)
            cells << (Joined ? QStringLiteral("coalesce(bvx_xc0.v%1, '-')").arg(i)
                             : QStringLiteral("coalesce(bvx_fmt.client_param(client_id, %1), '-')").arg(codes[i]));
        // client_id stands unqualified beside the join, so the join must not expose a column of
        // that name, or the query would be refused as ambiguous.
        return bvxtest::scalar(C, QStringLiteral("select string_agg(client_id || ':' || concat_ws('|', %1), ';' order by client_id) "
                                                 "from (select client_id from clients where client_id in (970402, 970403)) e%2")
                                      .arg(cells.join(QLatin1String(", ")), Joined ? join : QString())
                                      .toStdString());
    };
    // The steps build on each other: each Shown is the state after its own write and all the
    // earlier ones, so they can't be reordered or removed singly. Moving 'бэ' from 970402 to
    // 970403 has to refresh both clients, the one losing the value and the one gaining it.
    const struct
    {
        // 'позже' begins the day after the work date and stays hidden, while 'уже' began an hour
        // before it and shows. In the last step the replica role keeps ordinary triggers from
        // firing, yet the new value must still reach the joined columns; the role is then set back
        // to origin for later writes on this connection.
        const char *Write, *Shown;
    } steps[] = {
        {"insert into client_params (client_id, param_code, value) values (970402, 'T_XW_C', 'бэ'), (970402, 'T_XW_C', 'а'), "
         "(970403, 'T_XW_C', 'икс')",
         "970402:а, бэ|-;970403:икс|-"},
        {"update client_params set value = 'вэ' where client_id = 970402 and value = 'а'", "970402:бэ, вэ|-;970403:икс|-"},
        {"update client_params set client_id = 970403 where client_id = 970402 and value = 'бэ'", "970402:вэ|-;970403:бэ, икс|-"},
        {"insert into client_params (client_id, param_code, value, begin_date) values (970402, 'T_XW_C', 'позже', timestamp '2024-03-16 00:00:00'), "
         "(970402, 'T_XW_C', 'уже', timestamp '2024-03-15 09:00:00')",
         "970402:вэ, уже|-;970403:бэ, икс|-"},
        {"delete from client_params where client_id = 970402 and begin_date is not null", "970402:вэ|-;970403:бэ, икс|-"},
        {"insert into client_params (client_id, param_code, value) values (970402, 'T_XW_P', 'тайна')",
         "970402:вэ|********;970403:бэ, икс|-"},
        {"delete from clients where client_id = 970403", "970402:вэ|********"},
        {"set session_replication_role = replica; insert into client_params (client_id, param_code, value) values "
         "(970402, 'T_XW_C', 'загрузка'); set session_replication_role = origin",
         "970402:вэ, загрузка|********"},
    };
    for (const auto &s : steps) {
        bvxtest::exec(pg.get(), s.Write);
        EXPECT_EQ(rows(pg.get(), true), s.Shown) << s.Write;
        EXPECT_EQ(rows(pg.get(), true), rows(pg.get(), false)) << s.Write;
    }
    // The stored values are searched as text, so the password would be found in clear wherever it
    // stood in them. The other half of the condition checks that the deleted client 970403 left no
    // row behind.
    EXPECT_EQ(bvxtest::scalar(pg.get(), "select count(*) from client_params_shown where pv_values::text like '%тайна%' or pv_key = 970403"), "0");

    // Two sessions adding a value of one client: the second waits for the first and reads its value.
    auto first = bvxtest::connectTestDb(), second = bvxtest::connectTestDb();
    // The transaction is left open on purpose, so that the second session meets an uncommitted
    // write for the same client.
    bvxtest::exec(first.get(), "begin; insert into client_params (client_id, param_code, value) values (970402, 'T_XW_C', 'один')");
    // PQsendQuery returns without waiting for the result. A blocking call would hang the test
    // here, because the commit that releases the second session comes later in this same thread.
    ASSERT_EQ(PQsendQuery(second.get(), "insert into client_params (client_id, param_code, value) values (970402, 'T_XW_C', 'два')"), 1);
    const std::string pid = std::to_string(PQbackendPID(second.get()));
    std::string waiting;
    // Polls from a third connection, up to 200 times at 25 ms, so about five seconds at most.
    // bool_or over no rows is null, which the coalesce turns into false, and the loop goes on.
    for (int i = 0; i < 200 && waiting != "t"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        waiting = bvxtest::scalar(pg.get(), "select coalesce(bool_or(wait_event_type = 'Lock'), false) from pg_stat_activity where pid = " + pid);
    }
    // Without a proven wait the two writes may simply have run one after the other, and the final
    // check would say nothing about concurrent sessions.
    ASSERT_EQ(waiting, "t");
    bvxtest::exec(first.get(), "commit");
    // PQgetResult blocks until the second insert is done, which the commit above makes possible.
    // It has to be called until it returns null before the connection can take another command,
    // and each result must be cleared.
    while (PGresult *r = PQgetResult(second.get())) {
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
        PQclear(r);
    }
    // 'один' and 'два' must both be there. Had the second session worked from what it saw before
    // the first one committed, 'один' would be lost from the joined columns. The read goes through
    // pg, the connection whose work date was set; the two writers never set one.
    EXPECT_EQ(rows(pg.get(), true), "970402:вэ, два, загрузка, один|********");
}
