// Repeats among the records waiting for the rating: a file's record that another file of the
// source already staged is broken as a repeat, whichever file brought it and however its lines
// came back; the loader reads only the files whose time span meets the new file's, so every
// staged record must lie within its file's span.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testdb.h"
#include "usage_lines.h"

using namespace bvxtest;

namespace {

// A file of source 201 (one heading line), left staged.
std::string loadStaged(PGconn *c, const std::string &name, const std::vector<std::string> &lines)
{
    std::vector<std::string> all{"wire;phone;call_dt;duration;type"};
    all.insert(all.end(), lines.begin(), lines.end());
    const std::string id = copyUsageLines(c, all);
    return scalar(c, "select bvx_billing.load_lines(" + id + ", 201, '" + name + "', 0, 0)");
}

// Where line n (the heading is line 1) of a file ended.
std::string stateOf(PGconn *c, const std::string &file, int n)
{
    const std::string at = " where file_id = " + file + " and line_no = " + std::to_string(n);
    return scalar(c, "select coalesce((select 'staged' from staged_calls" + at + "), (select 'broken|' || errmsg "
                     "from broken_calls" + at + "), 'none')");
}

// Records of the source waiting more than once; file rows whose staged records lie outside their span.
std::string keyedTwice(PGconn *c)
{
    return scalar(c, "select count(*) from (select 1 from staged_calls where source_id = 201 group by wire, call_dt, "
                     "value, coalesce(phone, '') having count(*) > 1) x");
}
std::string outsideSpans(PGconn *c)
{
    return scalar(c, "select count(*) from staged_calls s join file_sources f using (file_id) "
                     "where f.beg_dt is null or s.call_dt not between f.beg_dt and f.end_dt");
}

struct StagedRepeats : ::testing::Test {
    PGconnPtr db = connectTestDb();
    void TearDown() override
    {
        EXPECT_EQ(keyedTwice(db.get()), "0");
        EXPECT_EQ(outsideSpans(db.get()), "0");
    }
};

// The first file's span is 20.12 10:00 - 22.12 18:00; the second's covers it, the last two meet it
// only at one of its ends.
TEST_F(StagedRepeats, ARecordStagedByAnEarlierFileIsARepeat)
{
    const std::string first = loadStaged(db.get(), "first.cdr",
                                         {"4957003002;74951000201;2026-12-20 10:00:00;60;L",
                                          "4957003002;;2026-12-21 10:00:00;30;L",
                                          "4957003003;74951000202;2026-12-22 18:00:00;45;L"});
    // A record staged with no file of its own is held as well.
    exec(db.get(), "insert into staged_calls (source_id, service_class, wire, phone, call_dt, value) "
                   "values (201, 'T', '4957003003', '74951000203', '2026-12-23 09:00:00', 15)");
    struct Case {
        const char *line, *expected;
    };
    const Case cases[] = {
        {"4957003002;74951000201;2026-12-20 10:00:00;60;L", "broken|Повтор записи"}, // the first file's first second
        {"4957003003;74951000202;2026-12-22 18:00:00;45.0;L", "broken|Повтор записи"}, // its last, the value as a number
        {"4957003002;;2026-12-21 10:00:00;30;L", "broken|Повтор записи"},             // no phone either time
        {"4957003003;74951000203;2026-12-23 09:00:00;15;L", "broken|Повтор записи"},  // the record without a file
        {"4957003002;74951000201;2026-12-20 10:00:00;61;L", "staged"},                // another value
        {"4957003002;74951000299;2026-12-20 10:00:00;60;L", "staged"},                // another phone
        {"4957003002;74951000201;2026-12-20 10:00:01;60;L", "staged"},                // another second
        {"4957003002;74951000201;2026-12-21 10:00:00;30;L", "staged"},                // a phone where there was none
        {"4957003001;74951000202;2026-12-22 18:00:00;45;L", "staged"},                // another number
        {"4957003002;74951000201;2026-12-19 09:00:00;60;L", "staged"},                // before the first file's span
    };
    std::vector<std::string> lines;
    for (const Case &k : cases)
        lines.push_back(k.line);
    const std::string second = loadStaged(db.get(), "second.cdr", lines);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(stateOf(db.get(), second, static_cast<int>(i) + 2), cases[i].expected) << cases[i].line;
    EXPECT_EQ(scalar(db.get(), "select concat_ws('/', total_rec, staged_rec, broken_rec) from file_sources "
                               "where file_id = " + first),
              "3/3/0");
    EXPECT_EQ(scalar(db.get(), "select concat_ws('/', total_rec, staged_rec, broken_rec) from file_sources "
                               "where file_id = " + second),
              "10/6/4");
    const std::string third = loadStaged(db.get(), "third.cdr",
                                         {"4957003003;74951000202;2026-12-22 18:00:00;45;L",
                                          "4957003003;74951000202;2026-12-24 18:00:00;45;L"});
    EXPECT_EQ(stateOf(db.get(), third, 2) + " " + stateOf(db.get(), third, 3), "broken|Повтор записи staged");
    const std::string fourth = loadStaged(db.get(), "fourth.cdr",
                                          {"4957003002;74951000201;2026-12-18 10:00:00;60;L",
                                           "4957003002;74951000201;2026-12-20 10:00:00;60;L"});
    EXPECT_EQ(stateOf(db.get(), fourth, 2) + " " + stateOf(db.get(), fourth, 3), "staged broken|Повтор записи");
    // The same text again is refused as before; its records are not staged twice.
    try {
        loadStaged(db.get(), "second-again.cdr", lines);
        ADD_FAILURE() << "a second load of the same text was taken";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find("уже загружен"), std::string::npos) << e.what();
    }
    EXPECT_EQ(scalar(db.get(), "select count(*) from staged_calls where source_id = 201 and call_dt >= '2026-12-18'"),
              "12");
}

// A repeat broken when its original was staged, read again once the original was undone, stays
// staged with a time outside the span its file had: a later file must still find it.
TEST_F(StagedRepeats, ALineReadAgainIsFoundByTheFilesAfterIt)
{
    const std::string original = loadStaged(db.get(), "original.cdr", {"4957003002;74951000211;2026-12-25 10:00:00;60;L"});
    const std::string file = loadStaged(db.get(), "later.cdr",
                                        {"4957003002;74951000212;2026-12-20 10:00:00;60;L",
                                         "4957003002;74951000211;2026-12-25 10:00:00;60;L"});
    EXPECT_EQ(stateOf(db.get(), file, 3), "broken|Повтор записи");
    exec(db.get(), "call bvx_billing.undo_file(" + original + ")");
    exec(db.get(), "call bvx_billing.return_broken('"
                       + scalar(db.get(), "select array(select broken_id from broken_calls where file_id = " + file
                                              + ")::text")
                       + "')");
    EXPECT_EQ(stateOf(db.get(), file, 3), "staged");
    EXPECT_EQ(scalar(db.get(), "select concat_ws(' - ', beg_dt, end_dt) from file_sources where file_id = " + file),
              "2026-12-20 10:00:00 - 2026-12-25 10:00:00");
    const std::string next = loadStaged(db.get(), "next.cdr", {"4957003002;74951000211;2026-12-25 10:00:00;60;L"});
    EXPECT_EQ(stateOf(db.get(), next, 2), "broken|Повтор записи");
}

} // namespace
