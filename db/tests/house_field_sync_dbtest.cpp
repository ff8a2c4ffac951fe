// The house text of an address made from its three parts the way the address form writes it,
// so that a program that stores only the parts gets the same text the form would have shown.
#include <gtest/gtest.h>

#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

class HouseFieldSync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = connectTestDb();
        exec(db.get(), "begin");
    }
    void TearDown() override
    {
        if (db)
            exec(db.get(), "rollback");
    }
    // Calls the procedure with these seven values and returns what it gave back.
    std::string Call(const std::string &args)
    {
        PGresultPtr r = exec(db.get(), "call bvx_address.sync_house_field(" + args + ")");
        std::string out;
        for (int i = 0; i < PQnfields(r.get()); ++i) {
            if (i)
                out += '|';
            out += PQgetisnull(r.get(), 0, i) ? "~" : PQgetvalue(r.get(), 0, i);
        }
        return out;
    }

    PGconnPtr db;
};

} // namespace

TEST_F(HouseFieldSync, TheHouseTextIsMadeFromItsPartsAsTheFormWritesIt)
{
    // Types 1 Дом and 2 Владение (houses), 3 Корпус (buildings), 5 Литер (letters).
    struct Case {
        const char *args;
        const char *result;
    } cases[] = {
        // All three parts, the old text replaced.
        {"'old', 1, '12', 3, '2', 5, 'А'", "Дом 12, Корпус 2, Литер А|1|12|3|2|5|А"},
        // A number without a type (null or 0) stands bare; blanks around numbers go.
        {"null, null, ' 7 ', 3, '1', null, null", "7, Корпус 1|~|7|3|1|~|~"},
        {"null, 0, '7', 0, '1', null, null", "7, 1|~|7|~|1|~|~"},
        // A type without a number is no part: it is dropped.
        {"null, 2, '3', 3, '', 5, null", "Владение 3|2|3|~|~|~|~"},
        // Only a later part.
        {"null, 1, null, null, null, 5, 'Б'", "Литер Б|~|~|~|~|5|Б"},
        // No part at all: the typed text is kept, an empty one is null.
        {"'12/3 стр. 1', 1, '', null, null, null, null", "12/3 стр. 1|~|~|~|~|~|~"},
        {"' ', null, null, null, null, null, null", "~|~|~|~|~|~|~"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Call(c.args), c.result) << c.args;
    // Calling again with what came back changes nothing.
    EXPECT_EQ(Call("'Дом 12, Корпус 2, Литер А', 1, '12', 3, '2', 5, 'А'"), "Дом 12, Корпус 2, Литер А|1|12|3|2|5|А");
}

TEST_F(HouseFieldSync, APartsTypeMustBeOfThatPartsGroup)
{
    // A building's type on the house number, and a type that does not exist.
    for (const char *args : {"null, 3, '12', null, null, null, null", "null, 1, '12', 999, '2', null, null"}) {
        exec(db.get(), "savepoint s");
        PGresultPtr r(PQexec(db.get(), ("call bvx_address.sync_house_field(" + std::string(args) + ")").c_str()));
        EXPECT_EQ(PQresultStatus(r.get()), PGRES_FATAL_ERROR) << args;
        EXPECT_NE(std::string(PQresultErrorMessage(r.get())).find("Тип части дома"), std::string::npos)
            << PQresultErrorMessage(r.get());
        exec(db.get(), "rollback to savepoint s");
    }
}
