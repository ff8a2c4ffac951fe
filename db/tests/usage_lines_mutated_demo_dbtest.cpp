// The server's reading of usage-record lines over lines no protocol was written for: a few
// thousand demo lines mutated by a fixed seed (fields dropped, doubled and cut, numbers and times
// out of every range, quotes, backslashes, Cyrillic, long runs). The load never fails for a line:
// each one ends in exactly one state and the file's counts add up; the same file again is refused.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "mutated_text.h"
#include "testdb.h"
#include "usage_lines.h"

using namespace bvxtest;

namespace {

std::vector<std::string> mutatedLines(unsigned seed, int count)
{
    std::mt19937 rnd(seed);
    const auto pick = [&](int n) { return int(rnd() % unsigned(n)); };
    static const std::vector<std::string> pieces = {
        ";", ";;", " ", "-", ":", ".", ",", "T", "Z", "+03:00", "'", "\"", "\\", "%", "ё", "Ж", "\t", "0", "9",
        "99999999999999999999999999", "-2147483649", "9223372036854775808", "NaN", "Infinity", "1e400", "0x1F",
        "0000-00-00 00:00:00", "9999-12-31 23:59:60", "2026-13-01 10:00:00", "31.02.2026 25:61:00", "2026-12-07",
        "24:00:00", "", "L", "l", "LL", "null", "NULL", "select", "$1", "' or '1'='1", std::string(300, '7')};
    std::vector<std::string> lines{"wire;phone;call_dt;duration;type"};
    for (int i = 0; i < count; ++i) {
        const int day = 1 + pick(28), minute = pick(60);
        std::string line = "4957003002;7495100" + std::to_string(1000 + pick(9000)) + ";2026-12-"
                           + (day < 10 ? "0" : "") + std::to_string(day) + " 1" + std::to_string(pick(10)) + ":"
                           + (minute < 10 ? "0" : "") + std::to_string(minute) + ":00;" + std::to_string(pick(4000))
                           + ";L";
        for (int m = 1 + pick(4); m > 0 && !line.empty(); --m) {
            const size_t at = size_t(pick(int(line.size())));
            switch (pick(5)) {
            case 0: line.replace(at, 1, pieces[size_t(pick(int(pieces.size())))]); break;
            case 1: line.insert(at, pieces[size_t(pick(int(pieces.size())))]); break;
            case 2: line.erase(at, size_t(1 + pick(8))); break;
            case 3: line += ";" + line.substr(at); break;
            default: line = line.substr(0, at) + line.substr(at, size_t(pick(20))) + line.substr(at); break;
            }
        }
        line = validUtf8(line);
        // COPY takes a line per row, and an empty row is no line of the file.
        if (line.empty())
            line = ";";
        lines.push_back(line);
    }
    return lines;
}

TEST(UsageLinesMutated, EveryLineEndsInOneStateAndTheFileIsRefusedTwice)
{
    PGconnPtr db = connectTestDb();
    const std::vector<std::string> lines = mutatedLines(20270102u, 3000);
    const std::string load = copyUsageLines(db.get(), lines);
    std::string file;
    ASSERT_NO_THROW(file = scalar(db.get(), "select bvx_billing.load_lines(" + load + ", 201, 'mutated.cdr', 0, 1)"));
    EXPECT_EQ(scalar(db.get(), "select concat_ws('/', total_rec, staged_rec + rated_rec + unknown_rec + broken_rec) "
                               "from file_sources where file_id = " + file),
              std::to_string(lines.size() - 1) + "/" + std::to_string(lines.size() - 1));
    // Each line once, in one of the states.
    EXPECT_EQ(scalar(db.get(), "select count(*) from (select line_no from staged_calls where file_id = " + file
                                   + " union all select line_no from billing_calls where file_id = " + file
                                   + " union all select line_no from unknown_calls where file_id = " + file
                                   + " union all select line_no from broken_calls where file_id = " + file
                                   + ") x having count(distinct line_no) = count(*)"),
              std::to_string(lines.size() - 1));
    try {
        scalar(db.get(), "select bvx_billing.load_lines(" + copyUsageLines(db.get(), lines) + ", 201, 'again.cdr', 0, 1)");
        ADD_FAILURE() << "the same file was loaded twice";
    } catch (const std::exception &e) {
        EXPECT_NE(std::string(e.what()).find("уже загружен"), std::string::npos) << e.what();
    }
}

// Found by the test above: a phone of 33 to 64 characters was read, staged and rated, and then
// its rated call did not fit its column and the whole file's load failed. The reader now breaks
// such a line with its reason; a phone of the column's width is rated.
TEST(UsageLinesMutated, APhoneWiderThanTheRatedColumnIsBrokenNotTheFile)
{
    PGconnPtr db = connectTestDb();
    const std::string wide = "74951" + std::string(28, '0'), fits = "74951" + std::string(27, '1');
    const std::string load = copyUsageLines(db.get(), {"wire;phone;call_dt;duration;type",
                                                       "4957003002;" + wide + ";2026-12-07 10:00:00;61;L",
                                                       "4957003002;" + fits + ";2026-12-07 10:01:00;61;L"});
    std::string file;
    ASSERT_NO_THROW(file = scalar(db.get(), "select bvx_billing.load_lines(" + load + ", 201, 'wide.cdr', 0, 1)"));
    EXPECT_EQ(scalar(db.get(), "select string_agg(errmsg, ',') from broken_calls where file_id = " + file + " and line_no = 2"),
              "Слишком длинное поле");
    EXPECT_EQ(scalar(db.get(), "select count(*) from billing_calls where file_id = " + file + " and line_no = 3"), "1");
}

} // namespace
