// A house of the address register keeps its kinds of parts: each of the three parts of an address
// holds a type of its own group (house, building, letter), as the address editor shows them, so
// that "д. 7 стр. 1" stays a structure and never reads as a letter.
#include <gtest/gtest.h>

#include "testdb.h"

#include <fstream>
#include <sstream>
#include <string>

using namespace bvxtest;

namespace {

class FiasHouseParts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = connectTestDb();
        exec(db.get(), "begin");
        exec(db.get(), R"(
          insert into fias_addrobj (aoid, aoguid, parentguid, regioncode, postalcode, formalname, shortname, aolevel)
          values ('f0000001-0000-0000-0000-000000000001', 'f1000001-0000-0000-0000-000000000001', null, '77', '125009',
                  'Москва', 'г', 1),
                 ('f0000001-0000-0000-0000-000000000002', 'f1000001-0000-0000-0000-000000000002',
                  'f1000001-0000-0000-0000-000000000001', '77', '125009', 'Тверская', 'ул', 7);
          insert into fias_house (houseid, houseguid, aoguid, housenum, buildnum, strucnum, postalcode) values
            ('f2000001-0000-0000-0000-000000000001', 'f3000001-0000-0000-0000-000000000001',
             'f1000001-0000-0000-0000-000000000002', '7', null, '1', '125009'),
            ('f2000001-0000-0000-0000-000000000002', 'f3000001-0000-0000-0000-000000000002',
             'f1000001-0000-0000-0000-000000000002', '5', '2', null, '125009'),
            ('f2000001-0000-0000-0000-000000000003', 'f3000001-0000-0000-0000-000000000003',
             'f1000001-0000-0000-0000-000000000002', '9', '2', '3', '125009'),
            ('f2000001-0000-0000-0000-000000000004', 'f3000001-0000-0000-0000-000000000004',
             'f1000001-0000-0000-0000-000000000002', '11', null, null, '125009');
        )");
        exec(db.get(), "call bvx_fias.fias_rebuild_search()");
    }
    void TearDown() override
    {
        if (db)
            exec(db.get(), "rollback");
    }
    // The three parts as "type name number" joined by " | ", empty parts left out.
    std::string Parts(const std::string &ATable, const std::string &AWhere, const char *APrefix)
    {
        const std::string p = APrefix;
        return scalar(db.get(),
                      "select concat_ws(' | ', t1.name || ' ' || x." + p + "hn1, t2.name || ' ' || x." + p
                          + "hn2, t3.name || ' ' || x." + p + "hn3) || "
                            "case when coalesce(t1.group_id, 1) = 1 and coalesce(t2.group_id, 2) = 2 "
                            "and coalesce(t3.group_id, 3) = 3 then '' else ' (a part of another group)' end from "
                          + ATable + " x left join house_types t1 on t1.house_type_id = x." + p
                          + "ht1 left join house_types t2 on t2.house_type_id = x." + p
                          + "ht2 left join house_types t3 on t3.house_type_id = x." + p + "ht3 where " + AWhere);
    }

    PGconnPtr db;
};

} // namespace

TEST_F(FiasHouseParts, EachPartOfARegisterHouseHoldsATypeOfItsOwnGroup)
{
    const struct
    {
        const char *house, *parts;
    } cases[] = {
        {"д. 7 стр. 1", "Дом 7 | Строение 1"},
        {"д. 5 корп. 2", "Дом 5 | Корпус 2"},
        {"д. 9 корп. 2 стр. 3", "Дом 9 | Корпус 2 | Строение 3"},
        {"д. 11", "Дом 11"},
    };
    for (const auto &c : cases) {
        // The search row the address dialog takes its parts from.
        EXPECT_EQ(Parts("fias_search_rows", "x.house_name = '" + std::string(c.house) + "'", ""), c.parts) << c.house;
        // The address made from it keeps the register's parts as they are.
        const std::string guid =
            scalar(db.get(), "select houseguid from fias_search_rows where house_name = '" + std::string(c.house) + "'");
        const std::string id = scalar(db.get(),
                                      "call bvx_fias.get_address_id_fias(null, 'f1000001-0000-0000-0000-000000000002', null, '"
                                          + guid + "', null, null, null, null, null, null, null, null, null, null, null, null)");
        EXPECT_EQ(Parts("addresses", "x.address_id = " + id, "fias_"), c.parts) << c.house;
        EXPECT_EQ(scalar(db.get(), "select fias_house from addresses where address_id = " + id), c.house);
    }
}

TEST_F(FiasHouseParts, RowsBuiltWithAStructureInTheLetterPartAreMovedOnReload)
{
    // As the earlier build left them: the lone structure in the third part.
    exec(db.get(), "update fias_search_rows set ht2 = null, hn2 = null, ht3 = 4, hn3 = '1' where house_name = 'д. 7 стр. 1'");
    exec(db.get(), "update fias_search_rows set ht3 = 4 where house_name = 'д. 9 корп. 2 стр. 3'");
    // The file is loaded again over the database, as every load does.
    std::ifstream in(sourceDir() + "/db/addressdirs/0040_addressdirs_fias.sql");
    std::stringstream file;
    file << in.rdbuf();
    ASSERT_FALSE(file.str().empty());
    exec(db.get(), "set local role brovix_owner");
    exec(db.get(), file.str());
    exec(db.get(), "reset role");
    EXPECT_EQ(Parts("fias_search_rows", "x.house_name = 'д. 7 стр. 1'", ""), "Дом 7 | Строение 1");
    EXPECT_EQ(Parts("fias_search_rows", "x.house_name = 'д. 9 корп. 2 стр. 3'", ""), "Дом 9 | Корпус 2 | Строение 3");
}
