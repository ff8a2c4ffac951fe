// The benchmarks' own main: Google Benchmark's console output, then each goal that ran with its
// ratio (our time over the reference's, real time) beside the goal, so that a reader sees met or
// missed without working the figures out.
#include "ground/time_zone.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>
#include <string>
#include <vector>

namespace {

struct Goal
{
    const char *What;
    const char *Ours;
    const char *Reference;
    double Within;
};

const Goal kGoals[] = {
    {"export of 1,000,000 records to CSV", "BM_RecordExport_CSV/1000000", "BM_PlainWrite_CSV/1000000", 2.0},
    {"export of 1,000,000 records to DBF", "BM_RecordExport_DBF/1000000", "BM_PlainWrite_DBF/1000000", 2.0},
    {"sorted add of 100,000 list items at once", "BM_ObjListSortedAddItems/100000", "BM_StdStableSort_ObjListItems/100000",
     2.0},
    {"container posting, 10,000 inserts", "BM_ContainerPostInserts", "BM_PlainLibpqPipelinedInserts", 1.3},
    {"container posting, 10,000 updates", "BM_ContainerPostUpdates", "BM_PlainLibpqPipelinedUpdates", 1.3},
    {"posting one by one, inserts", "BM_PostOneByOne_Container/updates:0", "BM_PostOneByOne_PlainLibpq/updates:0", 1.3},
    {"posting one by one, updates", "BM_PostOneByOne_Container/updates:1", "BM_PostOneByOne_PlainLibpq/updates:1", 1.3},
    {"client search, three letters", "BM_ClientSearchConnection/0", "BM_ClientSearchLibpq/0", 1.3},
    {"client search, phone tail", "BM_ClientSearchConnection/1", "BM_ClientSearchLibpq/1", 1.3},
    {"client search, exact code", "BM_ClientSearchConnection/2", "BM_ClientSearchLibpq/2", 1.3},
    {"tree grid sort, integer key", "BM_TreeGrid_SortByInteger", "BM_StdSort_Integers", 2.0},
    {"tree grid sort, Russian text", "BM_TreeGrid_SortByRussianText", "BM_StdSort_RussianTextPrecomputedKeys", 2.0},
    {"grid wrapper sort, text column", "BM_SortWrapper/1", "BM_SortBaseline_RecordSetSort/1", 1.5},
    {"notifications list, 100,000 rows", "BM_NotificationsList_ListSelect", "BM_NotificationsList_PlainJoin", 3.0},
    {"group edit of 1,000 notifications", "BM_NotificationGroupEdit_Savepoints", "BM_NotificationGroupEdit_SetBasedUpdate", 5.0},
    {"a service group's month of traffic", "BM_NotificationTraffic_Routine", "BM_NotificationTraffic_BareIndexedSum", 2.0},
    {"bills of a month, 200 groups x 3 types", "BM_BillsMaking_Routine", "BM_BillsMaking_SetBasedSql", 2.0},
    {"agency-fee count of 10,000 calls", "BM_AgentFeesCount10k", "BM_AgentFeesBareRating10k", 1.5},
    {"report single-pass query, 1,000,000 rows", "BM_SinglePassQuery", "BM_SinglePassPlainCursor", 1.5},
    {"cash desk accounts tab, 10M rows", "BM_PosAccountsTab_500AccountsOver10MRows", "BM_PosAccountsTab_WithoutBalanceFunctions",
     1.5},
    {"VoIP debtors' list, 100,000 subscribers", "BM_ZntrsSubscribers_Mode7_100k", "BM_ZntrsSubscribers_Mode2_100k", 3.0},
    {"cash desk tab vs sums by hand", "BM_PosAccountsTab_500AccountsOver10MRows", "BM_PosAccountsTab_GroupedSumsByHand", 1.5},
    {"payments tab, 20,000 payments", "BM_PaymentsTab_20000Payments", "BM_PaymentsTab_PlainSelect", 1.5},
    {"claims for 10,000 debtors", "BM_Claims_10000Clients", "BM_Claims_SetBasedInsert", 2.0},
    {"charges report, 200,000 rows", "BM_ChargesReport_200000Rows", "BM_ChargesReport_QueryAlone", 1.5},
    {"queue pull, 100,000 waiting, 4 workers", "BM_QueuePullTask", "BM_QueueBareSkipLocked", 1.5},
    {"address column, 100,000 rows", "BM_AddressColumnFormatted", "BM_AddressColumnSetSelect", 2.0},
    {"address tree search, 1,000,000 streets", "BM_AddressTreeSearch", "BM_AddressTreeIndexedStreets", 3.0},
    {"unrated list, 1M records by resource", "BM_UnknownList_GroupedMillion", "BM_UnknownList_PlainGroupBy", 1.5},
    {"document search, a month of 500,000", "BM_BillsSearch_MonthOf500kDocuments", "BM_BillsSearch_BareJoinOfTheSameIds", 1.5},
    {"interception export 2.0, 10,000 clients", "BM_SormExport_Format20Over10kClients",
     "BM_SormExport_BareJoinOfTheSameClients", 3.0},
    {"interception parameter lookups, 100,000 x 30", "BM_SormParams_Lookups100kClients30Codes",
     "BM_SormParams_PlainQHash", 2.0},
    {"call list, one day of 10M calls", "BM_TrafficCallList_OneDay", "BM_TrafficCallList_PlainPeriodSelect", 1.5},
    {"balances of 100,000 clients", "BM_PosReports_Balances100kClients", "BM_PosReports_BalancesGroupByHand", 1.5},
    {"payments of a month of 1,000,000", "BM_PosReports_PaymentsOfAMonth", "BM_PosReports_PaymentsPlainSelect", 1.5},
    {"totals and cube, 1M records", "BM_TrafficTotalsAndCube_1M", "BM_TrafficGroupByRollup_1M", 2.0},
    {"grouped statistics, a month of 10M calls by 3 fields", "BM_GroupedStats_Month3Fields", "BM_GroupedStats_HandGroupBy",
     1.1},
    {"period comparison, 2 x 100,000 groups", "BM_GroupedStats_Compare2x100k", "BM_GroupedStats_FullJoin2x100k", 2.0},
    {"periodic charges of a month, 100,000 services", "BM_PeriodicCharges_Routine",
     "BM_PeriodicCharges_HandWrittenInsert", 2.0},
    {"PIN card replace, 50,000 cards", "BM_PinReplace_50kCards", "BM_PlainUpdate_50kCards", 2.0},
    {"document save, 500 entries", "BM_BillSave_500Entries", "BM_BillSave_PlainArrayStatement", 2.0},
    {"document state on 5,000 documents", "BM_BillSetState_5000Documents", "BM_BillSetState_PlainArrayUpsert", 2.0},
    {"flow output, 10M lines split by the parser", "BM_FlowLines_ParserInPlace/10000000",
     "BM_FlowLines_BareSplit/10000000", 1.5},
    {"re-rating selection, a week of 20 resources in 10M calls", "BM_RebillSelection_Routine",
     "BM_RebillSelection_InsertSelectByHand", 1.5},
    {"event search, a day of 1,000,000 events", "BM_DbTools_EventSearchDayOf1M", "BM_DbTools_EventBareIndexedSelect", 1.5},
    {"change history, a week of 5,000,000 rows", "BM_DbTools_HistoryWeekOf5M", "BM_DbTools_HistoryBareIndexedSelect", 1.5},
    {"server log, last 20,000 lines of 1 GB", "BM_DbTools_LogTail20kOf1GB", "BM_DbTools_PlainTail20k", 1.5},
    {"services search, 100,000 of 250,000 groups", "BM_GroupOps_ServiceSearch100kGroupsOf1M",
     "BM_GroupOps_BareServicesOfGroups", 2.0},
    {"archive of a client with 100,000 rows", "BM_GroupOps_ArchiveClientWith100kRows",
     "BM_GroupOps_CascadedDeleteOfClient", 5.0},
    {"payment file, 50,000 lines imported and booked", "BM_PaymentFile_ImportAndProcess50k",
     "BM_PaymentFile_CopyAndSetBasedInsert50k", 3.0},
    {"registry 4.1 over 200,000 accounts", "BM_Reestr41_200kAccountsWritten", "BM_Reestr41_ItsQuery", 1.5},
    {"classifier import of a region against COPY", "BM_KladrImport_RegionFiles", "BM_KladrImport_CopyOfTheRows", 2.0},
    {"classifier transfer of a region", "BM_KladrTransfer_Region", "BM_KladrTransfer_BareInsertSelect", 3.0},
    {"federal search, 2.2M rows (LIKE scan / index: >= 10x)", "BM_FiasSearch_TrigramIndex", "BM_FiasSearch_LikeScan",
     0.1},
    {"differential subscriber file, 300,000 / 600,000", "BM_RosteleDiff_300kSubscribers600kPhones/iterations:3",
     "BM_RosteleDiff_SqlFullJoin/iterations:3", 2.0},
    {"accounting dBase of 100,000 documents vs COPY", "BM_C1Export_100kDocumentsToDbf/iterations:3",
     "BM_C1Export_CopyOfTheSameJoin/iterations:3", 2.0},
    {"accounting text file of 100,000 documents vs COPY", "BM_C1Export_100kDocumentsToCsv/iterations:3",
     "BM_C1Export_CopyOfTheSameJoinToFile/iterations:3", 2.0},
    {"exchange XML of 100,000 documents vs COPY", "BM_CmlExport_100kDocumentsOneFile/iterations:3",
     "BM_CmlExport_CopyOfItsReadsToFile/iterations:3", 2.0},
    {"debtor file, 100,000 lines imported", "BM_DebtorImport_100kLines", "BM_DebtorImport_Copy100kLines", 3.0},
    {"PIN card series, 100,000 cards generated", "BM_PinGeneration_100kCards", "BM_PinGeneration_PlainInsert100kCards", 3.0},
    {"journal of all clients, a month of 500,000 accounts", "BM_JournalAllClients_MonthOf500kAccounts",
     "BM_JournalAllClients_HandWrittenJoin", 1.5},
    {"accounts tab balances, 500 accounts over 1M rows", "BM_AccountBalances_TabQuery", "BM_AccountBalances_GroupedQuery",
     1.5},
    {"secondary documents, 1,000 through the operation", "BM_MakeRefBills_1000Documents", "BM_MakeRefBills_ServerLoop", 1.5},
    {"partner files of 100,000 documents vs COPY", "BM_PartnerFiles_100kDocuments",
     "BM_PartnerFiles_CopyOfTheSameSelects", 2.0},
    {"Komstar files of 100,000 documents vs COPY", "BM_KomstarFiles_100kDocuments",
     "BM_KomstarFiles_CopyOfTheSameSelects", 2.0},
    {"group edit of 1,000 notifications, one by one", "BM_NotificationGroupEdit_OneByOne",
     "BM_NotificationGroupEdit_SetBasedUpdate", 5.0},
};

// The run's name without the run settings: "BM_X/updates:0/iterations:3" is "BM_X/updates:0".
std::string Plain(std::string Name)
{
    static const char *const Settings[] = {"/iterations:", "/repeats:", "/min_time:", "/real_time", "/threads:",
                                           "/process_time", "/manual_time"};
    for (const char *S : Settings) {
        const size_t At = Name.find(S);
        if (At != std::string::npos)
            Name.erase(At);
    }
    return Name;
}

class TGoalReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &Reports) override
    {
        for (const Run &R : Reports)
            if (R.run_type == Run::RT_Aggregate && R.aggregate_name == "median" && !R.error_occurred)
                FMedians[Plain(R.run_name.str())] = R.GetAdjustedRealTime()
                                                    / benchmark::GetTimeUnitMultiplier(R.time_unit);
            else if (R.run_type == Run::RT_Iteration && !R.error_occurred && R.iterations > 0) {
                FSeconds[Plain(R.benchmark_name())].push_back(R.GetAdjustedRealTime()
                                                              / benchmark::GetTimeUnitMultiplier(R.time_unit));
                // A case that times both sides itself reports its ratio and goal as counters.
                const auto Ratio = R.counters.find("ratio"), Within = R.counters.find("goal");
                if (Ratio != R.counters.end() && Within != R.counters.end())
                    FOwnRatios[Plain(R.benchmark_name())].push_back({Ratio->second.value, Within->second.value});
            }
        ConsoleReporter::ReportRuns(Reports);
    }

    void PrintGoals() const
    {
        bool Header = false;
        for (const Goal &G : kGoals) {
            const double Ours = Seconds(G.Ours), Reference = Seconds(G.Reference);
            if (Ours < 0 || Reference <= 0)
                continue;
            if (!Header) {
                std::printf("\nGoals (our real time / the reference's; medians when repeated):\n");
                Header = true;
            }
            const double Ratio = Ours / Reference;
            std::printf("  %-34s %6.2fx  goal <= %.1fx  %s   (%s / %s)\n", G.What, Ratio, G.Within,
                        Ratio <= G.Within ? "met" : "MISSED", G.Ours, G.Reference);
        }
        for (const auto &[Name, Runs] : FOwnRatios) {
            if (!Header) {
                std::printf("\nGoals (our real time / the reference's; medians when repeated):\n");
                Header = true;
            }
            std::vector<double> Ratios;
            for (const auto &R : Runs)
                Ratios.push_back(R.first);
            const double Ratio = Median(Ratios), Within = Runs.front().second;
            std::printf("  %-34s %6.2fx  goal <= %.2fx  %s   (both sides timed in the case)\n", Name.c_str(), Ratio,
                        Within, Ratio <= Within ? "met" : "MISSED");
        }
        std::fflush(stdout);
    }

private:
    // With --benchmark_repetitions a loaded machine's outliers stay out of the ratio.
    static double Median(std::vector<double> V)
    {
        std::sort(V.begin(), V.end());
        const size_t N = V.size();
        return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
    }

    // The median of the repetitions, from the library's aggregate or from the runs; -1 if none ran.
    double Seconds(const std::string &Name) const
    {
        // Runs are kept under their plain names, whatever settings the table's name carries.
        const std::string Key = Plain(Name);
        if (const auto M = FMedians.find(Key); M != FMedians.end())
            return M->second;
        const auto S = FSeconds.find(Key);
        return S == FSeconds.end() ? -1 : Median(S->second);
    }

    std::map<std::string, std::vector<double>> FSeconds;
    // Per case: the ratio and the goal of each repetition.
    std::map<std::string, std::vector<std::pair<double, double>>> FOwnRatios;
    std::map<std::string, double> FMedians;
};

} // namespace

int main(int argc, char **argv)
{
    PinLocalTimeZone();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TGoalReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    Reporter.PrintGoals();
    benchmark::Shutdown();
    return 0;
}
