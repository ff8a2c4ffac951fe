// The comparison with the CommuniGate Pro server: the codes and messages of 100,000 account rows,
// computed in memory as each reselect does (goal: under 100 ms), and of 100,000 trunk rows.
#include "voip/data/cgp_compare.h"

#include "bench_goals.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A tenth of the rows differ in mail, a tenth have only the server's side, a few are free.
std::vector<TCgpAccountRow> Accounts(int N)
{
    // Rows start default-constructed, so a field the loop does not set keeps its default for
    // Compute.
    std::vector<TCgpAccountRow> rows(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i) {
        TCgpAccountRow &r = rows[size_t(i)];
        // Padded to seven digits, so row 42 gets 74950000042 on both sides and the ids agree
        // unless the null case below clears one.
        r.CgpSipId = r.SipId = QStringLiteral("7495%1").arg(i, 7, 10, QLatin1Char('0'));
        r.CgpSipIdNull = false;
        // Remainder 3 here and remainder 5 for the mail never meet, so no row carries both
        // differences. The free rows go by 97 and can overlap either: row 485 is free and differs
        // in mail.
        r.SipIdNull = i % 10 == 3;
        if (r.SipIdNull)
            r.SipId.clear();
        r.CgpAlias = r.UserLogin = QStringLiteral("user%1").arg(i);
        r.CgpMail = QStringLiteral("user%1@example.com").arg(i);
        r.UserMail = i % 10 == 5 ? QStringLiteral("other@example.com") : r.CgpMail;
        // The shift keeps phones (1000000 and up) apart from the SIP ids (below 100000), so the
        // two numbers of a row are never equal.
        r.CgpPhone = r.PhoneName = QStringLiteral("7495%1").arg(i + 1000000, 7, 10, QLatin1Char('0'));
        r.CgpRsip = r.Rsip = r.RsipName = QStringLiteral("rsip%1").arg(i);
        r.CgpRsipAuthName = r.CgpRsipFromName = r.RsipLogin = r.UserLogin;
        r.CgpRsipPeriod = r.RsipPeriod = QStringLiteral("600");
        r.IsFree = i % 97 == 0;
    }
    return rows;
}

void BM_CgpCompare_100kAccounts(benchmark::State &State)
{
    std::vector<TCgpAccountRow> rows = Accounts(100000);
    for (auto _ : State) {
        int differing = 0;
        for (TCgpAccountRow &r : rows) {
            // The result is written into the row itself. The rows are not rebuilt between
            // iterations, so later passes compute over rows already filled.
            cgp::Compute(r);
            differing += r.ErrCode != 0;
        }
        benchmark::DoNotOptimize(differing);
    }
    State.counters["rows"] = double(rows.size());
}

void BM_CgpCompare_100kTrunks(benchmark::State &State)
{
    std::vector<TCgpTrunkRow> rows(100000);
    for (size_t i = 0; i < rows.size(); ++i) {
        TCgpTrunkRow &r = rows[i];
        r.TrunkWireId = qint64(i) + 1;
        // Tenths and sevenths overlap: row 21 has no server trunk and also a differing password.
        r.CgpTrunkNull = i % 10 == 1;
        r.TrRegEver = r.CgpPeriod = QStringLiteral("600");
        r.TrHost = r.CgpDomain = QStringLiteral("sip%1.example").arg(i);
        r.TrAccount = r.CgpFromName = QStringLiteral("acc%1").arg(i);
        r.PasswordDiffers = i % 7 == 0;
    }
    for (auto _ : State) {
        int differing = 0;
        for (TCgpTrunkRow &r : rows) {
            // The overload for trunk rows; as with the accounts, ErrCode is read back only after
            // this call.
            cgp::Compute(r);
            differing += r.ErrCode != 0;
        }
        benchmark::DoNotOptimize(differing);
    }
}

} // namespace

BENCHMARK(BM_CgpCompare_100kAccounts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CgpCompare_100kTrunks)->Unit(benchmark::kMillisecond)->UseRealTime();

// The benchmark is named by its string, so renaming the function means changing it here too.
BVX_BENCH_LIMIT("CommuniGate comparison, 100,000 account rows", "BM_CgpCompare_100kAccounts", "",
                "the codes and messages of every row computed in memory, in ms", AtMost, 100);
