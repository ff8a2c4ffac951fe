// The parameters of a tariff package, notification, classifier or document template go with
// their entity, and a value for an entity that is not there is refused.
#include "testdb.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ParamTableKeys, ValuesGoWithTheirEntityAndOnesOfAMissingEntityAreRefused)
{
    auto pg = bvxtest::connectTestDb();
    bvxtest::exec(pg.get(), "insert into parameter_categories (param_category_id, category_type, name) "
                            "select 970101, min(category_type), 'Ключи' from category_types");
    bvxtest::exec(pg.get(), "insert into parameter_types (param_code, param_category_id, name, value_type) "
                            "values ('T_KEYS', 970101, 'Ключ', 'C')");
    bvxtest::exec(pg.get(), "insert into tariff_packages (tariff_package_id, name) values (970102, 'Пакет с ключом')");
    bvxtest::exec(pg.get(), "insert into tariff_package_params (tariff_package_id, param_code, value) "
                            "values (970102, 'T_KEYS', 'да')");
    bvxtest::exec(pg.get(), "delete from tariff_packages where tariff_package_id = 970102");
    EXPECT_EQ(bvxtest::scalar(pg.get(), "select count(*) from tariff_package_params where tariff_package_id = 970102"), "0");

    // Stored before the entity in one transaction: fine.
    bvxtest::exec(pg.get(), "begin");
    bvxtest::exec(pg.get(), "insert into tariff_package_params (tariff_package_id, param_code, value) "
                            "values (970103, 'T_KEYS', 'да')");
    bvxtest::exec(pg.get(), "insert into tariff_packages (tariff_package_id, name) values (970103, 'Пакет позже')");
    EXPECT_NO_THROW(bvxtest::exec(pg.get(), "commit"));

    for (const char *Orphan : {"insert into tariff_package_params (tariff_package_id, param_code, value) values (970199, 'T_KEYS', 'x')",
                               "insert into notification_params (notification_id, param_code, value) values (970199, 'T_KEYS', 'x')",
                               "insert into classifier_params (classifier_id, param_code, value) values (970199, 'T_KEYS', 'x')",
                               "insert into doc_templ_params (doc_template_id, param_code, value) values (970199, 'T_KEYS', 'x')"}) {
        SCOPED_TRACE(Orphan);
        bvxtest::exec(pg.get(), "begin");
        // Refused at once or at the commit, by the key each table has.
        EXPECT_THROW(
            {
                bvxtest::exec(pg.get(), Orphan);
                bvxtest::exec(pg.get(), "commit");
            },
            std::runtime_error);
        bvxtest::exec(pg.get(), "rollback");
    }
}
