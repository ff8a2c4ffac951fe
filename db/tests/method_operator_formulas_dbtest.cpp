// An operator of a value-calculation method is saved only with a formula the formula check
// accepts: the routine refuses the others with that check's own message and writes nothing, so
// that a caller skipping the editor cannot leave a method that fails at rating time.
#include <gtest/gtest.h>

#include "staff_fixture.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

class MethodOperatorFormulas : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = connectTestDb();
        exec(db.get(), "delete from discount_methods where discount_method_id in (96201, 96202)");
        // A method by value without parameters and a stepped one with one parameter.
        exec(db.get(), "insert into discount_methods (discount_method_id, name, discount_type) values "
                       "(96201, 'По значению', 'V'), (96202, 'Ступени', 'S');"
                       "insert into discount_ufunc_params (discount_method_id, param_no, param_name) values (96202, 1, 'Порог');"
                       "insert into discount_details (discount_detail_id, discount_method_id, discount_func, value_from, "
                       "value_to, b_value, expression) values (96211, 96201, 'P', 0, 100, 2, 'x * b')");
    }
    void TearDown() override
    {
        if (db)
            exec(db.get(), "delete from discount_methods where discount_method_id in (96201, 96202)");
    }
    std::string save(const std::string &id, const std::string &method, const std::string &b, const std::string &formula)
    {
        return "select bvx_tariff.save_method_detail(" + id + ", " + method + ", 'P', 0, 100, " + b + ", 0, "
               + lit(db.get(), formula) + ", 0, 0)";
    }
    std::string details()
    {
        return scalar(db.get(), "select string_agg(discount_method_id || ':' || coalesce(expression, '-'), ',' "
                                "order by discount_method_id, discount_detail_id) from discount_details "
                                "where discount_method_id in (96201, 96202)");
    }
    PGconnPtr db;
};

} // namespace

TEST_F(MethodOperatorFormulas, ABadFormulaIsRefusedWithTheCheckMessageOnInsertAndUpdate)
{
    struct Case
    {
        const char *id, *method, *b, *formula, *message;
    } refused[] = {
        {"null", "96201", "2", "x *", "формула \"x *\": формула не закончена"},
        {"null", "96201", "2", "exp(x)", "формула \"exp(x)\": неизвестное имя \"exp\""},
        {"null", "96201", "2", "x; delete from soper", "формула \"x; delete from soper\": недопустимый знак \";\""},
        {"null", "96201", "null", "x * b", "В формуле есть b, а \"Аргумент функции (B)\" не задан"},
        {"null", "96201", "2", "x * p1", "В формуле есть p1, а у метода \"По значению\" нет параметров"},
        {"null", "96202", "2", "x * p2", "В формуле есть p2, а у метода 1 параметров"},
        // A changed operator too: the old formula stays.
        {"96211", "96201", "2", "x +", "формула \"x +\": формула не закончена"},
    };
    const std::string before = details();
    ASSERT_EQ(before, "96201:x * b");
    for (const Case &c : refused) {
        const auto f = failure(db.get(), save(c.id, c.method, c.b, c.formula));
        EXPECT_EQ(f.second, c.message) << c.formula;
        EXPECT_EQ(details(), before) << c.formula;
    }

    // Good formulas are written, the same call twice writing the same row.
    const std::string id = scalar(db.get(), save("null", "96202", "2", "x * p1 + b"));
    exec(db.get(), save(id, "96202", "2", "x * p1 + b"));
    exec(db.get(), save("96211", "96201", "3", "x / b"));
    EXPECT_EQ(details(), "96201:x / b,96202:x * p1 + b");
    // No formula at all is the operator's function alone.
    exec(db.get(), save("96211", "96201", "3", ""));
    EXPECT_EQ(details(), "96201:-,96202:x * p1 + b");
}
