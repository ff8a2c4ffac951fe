// The method formulas' reader over formulas no one wrote: a few thousand mutations, by a fixed
// seed, of ordinary formulas (tokens inserted, cut and doubled, deep brackets, long numbers, SQL
// text). Each one gives a value or the reader's own data exception (22023) with its reason:
// nothing else reaches the caller, and nothing is ever run as SQL.
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <random>
#include <string>
#include <vector>

#include "mutated_text.h"
#include "testdb.h"

using namespace bvxtest;

namespace {

std::vector<std::string> mutatedFormulas(unsigned seed, int count)
{
    std::mt19937 rnd(seed);
    const auto pick = [&](int n) { return int(rnd() % unsigned(n)); };
    static const std::vector<std::string> seeds = {
        "x*0.1", "min(x, b)", "round(x*p1/100, 2)", "max(0, x - b) * (1 - p2/100)", "-x + -(-b)",
        "floor(x/3) + ceil(b)", "abs(x - 100)", "x / (b - b)", "round(x)", "p1", "(x)", "1.5"};
    static const std::vector<std::string> tokens = {
        "(", ")", ",", "+", "-", "*", "/", "x", "b", "p0", "p1", "p3", "p99999999999999999999", "1e5", "1.2.3", ".5",
        "99999999999999999999999999999999", "0.000000000000000000001", "round(", "min(", "max(", "floor(", "abs(",
        "sqrt(", ";", "'", "\"", "select 1", "--", "$$", "\\", " ", "ё", "0x10", ".", "p", "pp1", "xx", "X", "B",
        "P1", "pg_sleep(1)", "); drop table brovix.zones; --", "\t", "%", "E'\\\\x'", "::text", "1/0"};
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string f = seeds[size_t(pick(int(seeds.size())))];
        for (int m = 1 + pick(4); m > 0; --m) {
            const size_t at = f.empty() ? 0 : size_t(pick(int(f.size()) + 1));
            switch (pick(6)) {
            case 0: f.insert(at, tokens[size_t(pick(int(tokens.size())))]); break;
            case 1: if (!f.empty()) f.erase(at, size_t(1 + pick(4))); break;
            case 2: f += tokens[size_t(pick(int(tokens.size())))]; break;
            case 3: f = f.substr(0, at) + f + f.substr(at); break;
            case 4: f = "(" + f + ")" + tokens[size_t(pick(4))] + f; break;
            default: {
                const int depth = pick(3) == 0 ? 2000 : 1 + pick(60);
                f = std::string(size_t(depth), '(') + f + std::string(size_t(depth - pick(2)), ')');
            }
            }
        }
        out.push_back(validUtf8(f));
    }
    return out;
}

TEST(MethodFormulasMutated, EachGivesAValueOrItsReason)
{
    PGconnPtr db = connectTestDb();
    int values = 0, refused = 0;
    for (const std::string &f : mutatedFormulas(20270102u, 3000)) {
        const char *params[] = {f.c_str()};
        PGresultPtr r(PQexecParams(db.get(),
                                   "select bvx_periodic.eval_formula($1, 250.5, 100, array[10, 20, 30]::numeric[])",
                                   1, nullptr, params, nullptr, nullptr, 0));
        if (PQresultStatus(r.get()) == PGRES_TUPLES_OK) {
            ++values;
            continue;
        }
        const char *state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        EXPECT_STREQ(state ? state : "", "22023") << f << "\n" << PQresultErrorMessage(r.get());
        ++refused;
    }
    // The mutations keep some formulas whole and break most.
    EXPECT_GT(values, 100);
    EXPECT_GT(refused, 1000);
    // Nothing in them was run.
    EXPECT_EQ(scalar(db.get(), "select to_regclass('brovix.zones') is not null"), "t");
}

} // namespace
