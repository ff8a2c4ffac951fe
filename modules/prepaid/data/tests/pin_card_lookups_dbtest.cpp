// The PIN card information's look-ups over the demo database: a card by its number, and the
// card's values when it has no account, group or generation run.
#include "prepaid/data/pin_card_routines.h"

#include "test_connection.h"
#include "testdb.h"

#include "base/db_records.h"
#include "base/ora_connection.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using bvxtest::exec;
using bvxtest::scalar;

// The rows are prepared and their ids read through pg, while the routines under test run on db, so
// what pg writes must be visible to the other connection.
class PinCardLookups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pg = bvxtest::connectTestDb();
        db = bvxtest::makeConn();
    }
    bvxtest::PGconnPtr pg;
    std::unique_ptr<TbvxOraConnection> db;
};

TEST_F(PinCardLookups, APinCardValidAtTheWorkDateWinsOverClosedOnesOfItsNumber)
{
    // In "pin-ab1" the open card begins earlier than the closed one, so a look-up that simply took
    // the newest would fail. In "pin-cl" both are closed and the later start has to win.
    exec(pg.get(), "insert into client_wires (name, source_id, wire_type, state_id, begin_dt, end_dt, create_dt) values"
                   " ('pin-ab1', 201, 'K', 'A', '2024-01-01', null, '2024-01-01'),"
                   " ('pin-ab1', 201, 'K', 'A', '2025-01-01', '2025-12-31', '2025-01-01'),"
                   " ('pin-cl', 201, 'K', 'A', '2024-01-01', '2024-06-30', '2024-01-01'),"
                   " ('pin-cl', 201, 'K', 'A', '2025-01-01', '2025-06-30', '2025-01-01'),"
                   " ('pin-tel', 201, 'P', 'A', '2026-01-01', null, null)");
    // The condition must leave a single row for the name; without a row there is no number for
    // stoll to convert.
    auto id = [&](const char *name, const char *extra) {
        return std::stoll(scalar(pg.get(), std::string("select wire_id from client_wires where name = '") + name + "' " + extra));
    };
    struct Case
    {
        const char *key, *why;
        qint64 expected;
    };
    // An expected 0 means no card found. The key with the quote would match rows if it were
    // spliced into the statement instead of bound.
    const Case cases[] = {
        {"pin-ab1", "the open card, though an older one", id("pin-ab1", "and end_dt is null")},
        {"pin-cl", "only closed ones: the newest", id("pin-cl", "and begin_dt = '2025-01-01'")},
        {"PIN-AB1", "the number compares exactly", 0},
        {"pin-tel", "a telephone number is no PIN card", 0},
        {"pin-ab1' or '1' = '1", "a quote is part of the number", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TPinCardRoutines::FindCard(db.get(), QString::fromUtf8(c.key), false), c.expected) << c.why;

    // A free card: no account, no group, no run; the other values still come.
    const std::optional<TPinCardView> card = TPinCardRoutines::Card(db.get(), cases[0].expected);
    // Stops the test here when there is no card, since the lines below dereference it.
    ASSERT_TRUE(card);
    EXPECT_EQ(card->TypeName, u"PIN-карта"_qs);
    EXPECT_EQ(card->State, u"Активен"_qs);
    EXPECT_EQ(card->Activated, u"01.01.2024"_qs);
    // The open end arrives as an empty string.
    EXPECT_EQ(card->Ends, QString());
    EXPECT_FALSE(card->HasGroup);
    EXPECT_FALSE(card->HasRun);
    EXPECT_EQ(card->AccountId, 0);
    EXPECT_EQ(card->Balance, QString());
    // The id exists, but belongs to a telephone number: Card refuses other types just as FindCard
    // does.
    EXPECT_FALSE(TPinCardRoutines::Card(db.get(), id("pin-tel", "")));
}

} // namespace
