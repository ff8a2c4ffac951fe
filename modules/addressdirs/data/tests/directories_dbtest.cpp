// The directories of cities and streets as staff edit them: a parent that would put a city
// inside itself is refused however long the loop, other moves pass, and a city or street that
// something uses is not deleted, with the users named; an unused one goes.
#include "staff_fixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

std::string Refusal(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::failure(c.get(), "begin; " + Sql + "; rollback").second;
}

TEST(AddressDirectories, AParentNeverClosesALoop)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), "insert into cities (city_id, name, parent_city_id) values"
                           " (9120001, 'Верхний', null), (9120002, 'Средний', 9120001), (9120003, 'Нижний', 9120002)"
                           " on conflict do nothing");
    struct TCase
    {
        const char *What, *Sql;
        bool Refused;
    };
    for (const TCase &t : {
             TCase{"itself", "update cities set parent_city_id = 9120001 where city_id = 9120001", true},
             TCase{"its child", "update cities set parent_city_id = 9120002 where city_id = 9120001", true},
             TCase{"its grandchild", "update cities set parent_city_id = 9120003 where city_id = 9120001", true},
             TCase{"a sibling move", "update cities set parent_city_id = 9120001 where city_id = 9120003", false},
             TCase{"to the top", "update cities set parent_city_id = null where city_id = 9120002", false},
             TCase{"a new child", "insert into cities (name, parent_city_id) values ('Новый', 9120003)", false},
         }) {
        const std::string err = Refusal(t.Sql);
        EXPECT_EQ(err.find("не может лежать внутри самого себя") != std::string::npos, t.Refused) << t.What << ": " << err;
    }
}

TEST(AddressDirectories, WhatIsUsedIsNotDeleted)
{
    // Demo Moscow: a nested city, streets and an address; Tverskaya: houses and an address.
    std::string err = Refusal("delete from cities where city_id = 260");
    EXPECT_NE(err.find("Город \"Москва\" используется (вложенных городов: 1, улиц: 2, адресов: 1)"), std::string::npos)
        << err;
    err = Refusal("delete from streets where street_id = 4351");
    EXPECT_NE(err.find("Улица \"Тверская\" используется (домов: "), std::string::npos) << err;
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), "insert into cities (city_id, name) values (9120010, 'Пустой') on conflict do nothing");
    bvxtest::exec(c.get(), "insert into streets (street_id, name, city_id) values (9120010, 'Пустая', 9120010)"
                           " on conflict do nothing");
    EXPECT_NE(Refusal("delete from cities where city_id = 9120010").find("улиц: 1"), std::string::npos);
    bvxtest::exec(c.get(), "delete from streets where street_id = 9120010");
    bvxtest::exec(c.get(), "delete from cities where city_id = 9120010");
    EXPECT_EQ(bvxtest::scalar(c.get(), "select count(*) from cities where city_id = 9120010"), "0");
}

} // namespace
