// Service-group templates over the demo data: what counts as a template that makes
// something, the classes of its lines in their order, and its first group's package period.
#include "packages/data/srv_template_edit_routines.h"
#include "packages/data/srv_template_routines.h"
#include "tariffs/data/tests/routines_session.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return scalar(c.get(), Sql);
}

class SrvTemplateRoutines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        t1 = Q("select min(service_type_id) from service_types where service_class = (select min(service_class) from service_types)");
        t2 = Q("select min(service_type_id) from service_types where service_class = (select max(service_class) from service_types)");
        ASSERT_NE(t1, t2);
        const std::string pkg = Q("insert into tariff_packages (name) values ('Шаблонный') returning tariff_package_id");
        auto c = bvxtest::connectTestDb();
        // 3391: lines of two classes in two groups; 3392: a package on its first group only;
        // 3393: a nested group only; 3394: one empty group; 3395: lines on a nested group only.
        exec(c.get(), "delete from tmpl_headers where tmpl_header_id between 3390 and 3399;"
                      "insert into tmpl_headers (tmpl_header_id, name) values (3391, 'a'), (3392, 'b'), (3393, 'c'), "
                      "(3394, 'd'), (3395, 'e');"
                      "insert into tmpl_sg_names (tmpl_sg_name_id, tmpl_header_id, par_tmpl_sg_name_id, name, tariff_package_id, "
                      "tp_begin_dt, tp_end_dt) values "
                      "(33911, 3391, null, 'g1', null, null, null), (33912, 3391, null, 'g2', null, null, null), "
                      "(33921, 3392, null, 'g', " + pkg + ", '2026-02-01', null), "
                      "(33922, 3392, null, 'later', null, '2027-01-01', '2027-12-31'), "
                      "(33931, 3393, null, 'top', null, null, null), (33932, 3393, 33931, 'nested', null, null, null), "
                      "(33941, 3394, null, 'empty', null, null, null), "
                      "(33951, 3395, null, 'top', null, null, null), (33952, 3395, 33951, 'nested', null, null, null);"
                      "insert into tmpl_details (tmpl_detail_id, tmpl_sg_name_id, service_type_id) values "
                      "(33913, 33912, " + t1 + "), (33911, 33911, " + t2 + "), (33912, 33911, " + t1 + "), "
                      "(33953, 33952, " + t1 + ")");
    }
    TRoutinesSession session;
    std::string t1, t2;
};

TEST_F(SrvTemplateRoutines, ATemplateMakesLinesAPackageOrANestedGroup)
{
    const struct
    {
        qint64 id;
        bool makes;
    } cases[] = {{3391, true}, {3392, true}, {3393, true}, {3394, false}, {3395, true}, {3399, false}};
    for (const auto &k : cases)
        EXPECT_EQ(TSrvTemplateRoutines::TemplateMakesSomething(k.id), k.makes) << k.id;
}

TEST_F(SrvTemplateRoutines, LineClassesFollowTheGroupsAndLinesOrder)
{
    const QString c1 = QString::fromStdString(Q("select service_class from service_types where service_type_id = " + t1));
    const QString c2 = QString::fromStdString(Q("select service_class from service_types where service_type_id = " + t2));
    QStringList got;
    for (const TSrvTemplateClass &c : TSrvTemplateRoutines::LineClasses(3391))
        got << QString(c.ServiceClass);
    // Group 33911's lines by id (t2 then t1), then group 33912's.
    EXPECT_EQ(got, (QStringList{c2, c1, c1}));
    EXPECT_TRUE(TSrvTemplateRoutines::LineClasses(3394).isEmpty());

    QString classes;
    for (const TSrvTemplateRow &r : TSrvTemplateRoutines::Templates())
        if (r.TemplateId == 3391)
            classes = r.ServiceClasses;
    EXPECT_EQ(classes, std::min(c1, c2) + std::max(c1, c2)) << "each class once, sorted";
}

TEST_F(SrvTemplateRoutines, ThePeriodIsTheFirstGroupsOne)
{
    QVariant b, e;
    ASSERT_TRUE(TSrvTemplateRoutines::TemplatePeriod(3392, b, e));
    EXPECT_EQ(b.toDateTime().date(), QDate(2026, 2, 1));
    EXPECT_TRUE(e.isNull());
    EXPECT_FALSE(TSrvTemplateRoutines::TemplatePeriod(3399, b, e));
    const std::string group = Q("select min(service_group_id) from services");
    EXPECT_EQ(std::to_string(TSrvTemplateRoutines::ServiceCount(QString::fromStdString(group).toLongLong())),
              Q("select count(*) from services where service_group_id = " + group));
}

} // namespace

// A line's method becomes a tariffing condition of the service made: the list offers the
// value-rounding methods of the class (and of no class) only, none of the demo's others either.
TEST(SrvTemplateEditRoutines, TheLinesMethodListOffersTheMethodsOfItsClassOfEveryKind)
{
    TRoutinesSession session;
    auto c = bvxtest::connectTestDb();
    exec(c.get(), "insert into discount_methods (discount_method_id, name, discount_type, service_class) values "
                  "(33901, 'Шаблон: по значению', 'V', 'T'), (33902, 'Шаблон: по статистике', 'S', 'T'), "
                  "(33903, 'Шаблон: по стоимости', 'Q', null), (33904, 'Шаблон: другой класс', 'V', 'I') "
                  "on conflict do nothing");
    QStringList names;
    for (const TTmplRef &m : TSrvTemplateEditRoutines::DiscountMethods(QLatin1Char('T')))
        if (m.Name.startsWith(QStringLiteral("Шаблон: ")))
            names << m.Name;
    names.sort();
    EXPECT_EQ(names.join(QLatin1Char(';')).toStdString(), "Шаблон: по значению;Шаблон: по статистике;Шаблон: по стоимости");
}
