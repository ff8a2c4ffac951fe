// The run of a benchmark program: Google Benchmark's console output, then each goal of its files
// with the figure of every repetition; with BROVIX_BENCH_RESULTS set, the goals are written there
// as well (one file a program) for `--bench-summary`, which merges the programs' into one table.
#include "bench_run.h"
#include "bench_goals.h"

#include "ground/time_zone.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace bvxbench {

namespace {

// The label of a repetition Wrong marked.
const char *const kWrongMark = "WRONG: ";

// The run's name without the run settings: "BM_X/updates:0/iterations:3" is "BM_X/updates:0".
std::string Plain(std::string Name)
{
    // Each setting found cuts the name from there to its end, so whatever follows goes with it.
    // "BM_BillSave_Entries/real_time" becomes "BM_BillSave_Entries", which is how a goal names its
    // case; an argument such as "/updates:0" stays because it tells cases apart.
    static const char *const Settings[] = {"/iterations:", "/repeats:", "/min_time:", "/real_time", "/threads:",
                                           "/process_time", "/manual_time", "/min_warmup_time:"};
    for (const char *S : Settings) {
        const size_t At = Name.find(S);
        if (At != std::string::npos)
            Name.erase(At);
    }
    return Name;
}

// Takes a copy because it sorts. An even count averages the two middle values: {9, 1, 4, 2} gives
// (2 + 4) / 2 = 3. The values must hold no NaN, which has no place in the sort order; RowOf
// filters them out first.
double Median(std::vector<double> V)
{
    if (V.empty())
        return NAN;
    std::sort(V.begin(), V.end());
    const size_t N = V.size();
    return N % 2 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// What the repetitions of one case left behind. Seconds and each list in Counters grow by one for
// a repetition that succeeded, while Error keeps only the latest failure, so a case can have both
// times and an error.
struct TCaseRuns
{
    std::vector<double> Seconds;
    std::map<std::string, std::vector<double>> Counters;
    std::string Error;
};

// Prints as the console reporter does and keeps the figures by plain case name, for Figures and
// GoalResults to read once the cases have run.
class TGoalReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &Reports) override
    {
        for (const Run &R : Reports) {
            // Mean, median and deviation rows arrive here beside the repetitions; counting them
            // would add figures that no repetition produced.
            if (R.run_type != Run::RT_Iteration)
                continue;
            // The entry is made before the error checks, so a case that only failed is still found
            // and its error, not "did not run", becomes the reason.
            TCaseRuns &C = FRuns[Plain(R.benchmark_name())];
            if (R.error_occurred) {
                C.Error = R.error_message;
                continue;
            }
            // rfind from position 0 tests for a prefix: only a label that begins with the mark
            // counts. Wrong's text after the mark is kept as the error, and the time of that
            // repetition is dropped.
            if (R.report_label.rfind(kWrongMark, 0) == 0) {
                C.Error = R.report_label.substr(std::strlen(kWrongMark));
                continue;
            }
            if (R.iterations <= 0)
                continue;
            // The adjusted time is per iteration and in the unit the case chose, so dividing by
            // the multiplier brings every case to seconds: 25 ms / 1000 = 0.025. Ratios between
            // cases with different units rely on this.
            C.Seconds.push_back(R.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(R.time_unit));
            for (const auto &[Name, Counter] : R.counters)
                C.Counters[Name].push_back(Counter.value);
        }
        ConsoleReporter::ReportRuns(Reports);
    }

    // Plain is applied to the name asked for as well, so a goal matches whether or not it spells
    // out run settings. Null means that no repetition of the case was reported.
    const TCaseRuns *Find(const std::string &Name) const
    {
        const auto It = FRuns.find(Plain(Name));
        return It == FRuns.end() ? nullptr : &It->second;
    }

    const std::map<std::string, TCaseRuns> &Runs() const { return FRuns; }

private:
    std::map<std::string, TCaseRuns> FRuns;
};

} // namespace

// Marks the repetition as one whose result was incorrect, without stopping it. The label is the
// only thing that carries the mark to ReportRuns, so a SetLabel after this call would lose it.
void Wrong(benchmark::State &State, const std::string &Why)
{
    // Its figures would be the aggregates' too.
    State.counters.clear();
    State.SetLabel(kWrongMark + Why);
}

namespace {

// These words are stored in the result files and read back by KindOf; the two functions must
// change together, or a stored goal is judged as another kind.
const char *KindName(TGoalKind K)
{
    switch (K) {
    case TGoalKind::Ratio: return "ratio";
    case TGoalKind::OwnRatio: return "own_ratio";
    case TGoalKind::AtMost: return "at_most";
    case TGoalKind::AtLeast: return "at_least";
    }
    return "ratio";
}

// A missing or unknown word falls back to Ratio, which is judged as "at most", like every kind but
// AtLeast.
TGoalKind KindOf(const QString &S)
{
    if (S == QLatin1String("own_ratio"))
        return TGoalKind::OwnRatio;
    if (S == QLatin1String("at_most"))
        return TGoalKind::AtMost;
    if (S == QLatin1String("at_least"))
        return TGoalKind::AtLeast;
    return TGoalKind::Ratio;
}

QString Measure(const TGoal &G)
{
    switch (G.Kind) {
    case TGoalKind::Ratio: return QStringLiteral("real time / reference's");
    case TGoalKind::OwnRatio: return QStringLiteral("time / reference's, timed in the case");
    case TGoalKind::AtMost:
    case TGoalKind::AtLeast:
        return G.Counter.empty() ? QStringLiteral("ms") : QString::fromStdString(G.Counter);
    }
    return {};
}

// The figure of each repetition of a goal; empty with a reason when its cases did not run.
std::vector<double> Figures(const TGoal &G, const TGoalReporter &R, std::string &Why)
{
    std::vector<double> out;
    const TCaseRuns *Ours = R.Find(G.Ours);
    if (!Ours) {
        Why = "did not run";
        return out;
    }
    // An error is the answer only if no repetition gave a time. When some did, the goal is figured
    // from those.
    if (!Ours->Error.empty() && Ours->Seconds.empty()) {
        Why = Ours->Error;
        return out;
    }
    switch (G.Kind) {
    case TGoalKind::Ratio: {
        const TCaseRuns *Ref = R.Find(G.Reference);
        // A reference without times leaves nothing to divide by. The reason says whether it
        // failed, with its own error after "reference: ", or was not run, for instance because the
        // command line selected only our case.
        if (!Ref || Ref->Seconds.empty()) {
            Why = Ref && !Ref->Error.empty() ? "reference: " + Ref->Error : "reference did not run";
            return out;
        }
        // Repetitions are paired by position, and those beyond the shorter list are left out:
        // 0.030 s against 0.020 s gives 1.5. A reference time of zero gives NaN, which keeps its
        // place in the list but meets no goal.
        const size_t N = std::min(Ours->Seconds.size(), Ref->Seconds.size());
        for (size_t i = 0; i < N; ++i)
            out.push_back(Ref->Seconds[i] > 0 ? Ours->Seconds[i] / Ref->Seconds[i] : NAN);
        break;
    }
    case TGoalKind::OwnRatio: {
        // Such a case times both sides itself and reports the quotient in the counter "ratio", so
        // no other case has to run.
        const auto It = Ours->Counters.find("ratio");
        if (It != Ours->Counters.end())
            out = It->second;
        break;
    }
    case TGoalKind::AtMost:
    case TGoalKind::AtLeast:
        // A goal that names no counter is about the time of the case, in milliseconds to match the
        // "ms" that Measure shows: 0.025 s becomes 25.
        if (G.Counter.empty()) {
            for (double S : Ours->Seconds)
                out.push_back(S * 1000);
        } else if (const auto It = Ours->Counters.find(G.Counter); It != Ours->Counters.end())
            out = It->second;
        break;
    }
    if (out.empty())
        Why = "no figure reported";
    return out;
}

// The bound itself meets the goal: 2.0 is within a goal of 2. NaN is tested first and counts as
// missed for both directions.
bool Within(TGoalKind K, double V, double Goal)
{
    if (std::isnan(V))
        return false;
    return K == TGoalKind::AtLeast ? V >= Goal : V <= Goal;
}

// Builds the objects that WriteResults stores and RowOf reads, so the key names here and there
// form one format. A goal without figures is listed too, with empty values and its reason.
QJsonArray GoalResults(const TGoalReporter &R)
{
    QJsonArray out;
    for (const TGoal &G : Goals()) {
        std::string why;
        const std::vector<double> v = Figures(G, R, why);
        QJsonArray values;
        // JSON has no NaN, so it is stored as null, and RowOf turns null back into NaN. The count
        // of repetitions is preserved that way.
        for (double x : v)
            values.append(std::isnan(x) ? QJsonValue() : QJsonValue(x));
        // The reference's name and what it does are joined with ": "; a goal with no reference
        // case shows the description alone.
        QString reference = QString::fromStdString(G.Reference);
        if (!G.Does.empty())
            reference += (reference.isEmpty() ? QString() : QStringLiteral(": ")) + QString::fromStdString(G.Does);
        out.append(QJsonObject{{QStringLiteral("file"), QString::fromStdString(G.File)},
                               {QStringLiteral("case"), QString::fromStdString(G.What)},
                               {QStringLiteral("ours"), QString::fromStdString(G.Ours)},
                               {QStringLiteral("measure"), Measure(G)},
                               {QStringLiteral("reference"), reference},
                               {QStringLiteral("kind"), QString::fromLatin1(KindName(G.Kind))},
                               {QStringLiteral("goal"), G.Within},
                               {QStringLiteral("values"), values},
                               {QStringLiteral("why"), QString::fromStdString(why)}});
    }
    // A case that reports a ratio without declaring its goal is shown, so that it is not lost.
    for (const auto &[Name, Runs] : R.Runs()) {
        const auto It = Runs.Counters.find("ratio");
        if (It == Runs.Counters.end())
            continue;
        // Both sides are compared as plain names: the keys of Runs() have already lost their run
        // settings, while a goal's name may still carry them.
        const bool Declared = std::any_of(Goals().begin(), Goals().end(),
                                          [&](const TGoal &G) { return Plain(G.Ours) == Name; });
        if (Declared)
            continue;
        QJsonArray values;
        for (double x : It->second)
            values.append(x);
        // The goal is taken from the first repetition's "goal" counter, if the case reports one.
        // Without it the goal is 0, which a positive ratio does not meet, so the row shows as
        // missed.
        const auto GoalIt = Runs.Counters.find("goal");
        out.append(QJsonObject{{QStringLiteral("file"), QStringLiteral("?")},
                               {QStringLiteral("case"), QString::fromStdString(Name)},
                               {QStringLiteral("ours"), QString::fromStdString(Name)},
                               {QStringLiteral("measure"), QStringLiteral("time / reference's, timed in the case")},
                               {QStringLiteral("reference"), QStringLiteral("(no goal declared)")},
                               {QStringLiteral("kind"), QStringLiteral("own_ratio")},
                               {QStringLiteral("goal"), GoalIt == Runs.Counters.end() ? 0.0 : GoalIt->second.front()},
                               {QStringLiteral("values"), values},
                               {QStringLiteral("why"), QString()}});
    }
    return out;
}

// One goal as judged and shown. Min and Med begin as NaN, so a goal without figures comes out as
// not met and as missed in every run.
struct TRow
{
    QString File, Case, Measure, Reference, Why;
    TGoalKind Kind = TGoalKind::Ratio;
    double Goal = 0, Min = NAN, Med = NAN;
    int Runs = 0;
    bool Met = false, MissedEvery = false;
};

TRow RowOf(const QJsonObject &O)
{
    TRow r;
    r.File = O.value(QStringLiteral("file")).toString();
    r.Case = O.value(QStringLiteral("case")).toString();
    r.Measure = O.value(QStringLiteral("measure")).toString();
    r.Reference = O.value(QStringLiteral("reference")).toString();
    r.Why = O.value(QStringLiteral("why")).toString();
    r.Kind = KindOf(O.value(QStringLiteral("kind")).toString());
    r.Goal = O.value(QStringLiteral("goal")).toDouble();
    std::vector<double> v;
    for (const QJsonValue &x : O.value(QStringLiteral("values")).toArray())
        v.push_back(x.isDouble() ? x.toDouble() : NAN);
    // Counts the NaN figures too: a case that ran but gave no usable number is shown as missed,
    // not as "NOT RUN".
    r.Runs = int(v.size());
    if (!v.empty()) {
        const bool Higher = r.Kind == TGoalKind::AtLeast;
        std::vector<double> Finite;
        for (double x : v)
            if (!std::isnan(x))
                Finite.push_back(x);
        if (!Finite.empty()) {
            // "min" is the best repetition: the lowest, or the highest of a goal that asks at least.
            r.Min = Higher ? *std::max_element(Finite.begin(), Finite.end())
                           : *std::min_element(Finite.begin(), Finite.end());
            r.Med = Median(Finite);
        }
    }
    r.Met = Within(r.Kind, r.Med, r.Goal);
    // When even the best repetition is outside the goal, all of them are, so testing Min is
    // enough.
    r.MissedEvery = !Within(r.Kind, r.Min, r.Goal);
    return r;
}

// Fewer decimals for larger figures: 1.234 shows as 1.23, 12.34 as 12.3 and 123.4 as 123. NaN
// shows as a dash.
QString Figure(double V)
{
    if (std::isnan(V))
        return QStringLiteral("-");
    return QString::number(V, 'f', std::fabs(V) >= 100 ? 0 : std::fabs(V) >= 10 ? 1 : 2);
}

QString GoalText(const TRow &R)
{
    return (R.Kind == TGoalKind::AtLeast ? QStringLiteral(">= ") : QStringLiteral("<= ")) + QString::number(R.Goal);
}

// The test for no runs comes first, because such a row has MissedEvery set as well and would
// otherwise read as a miss.
QString Verdict(const TRow &R)
{
    if (R.Runs == 0)
        return QStringLiteral("NOT RUN") + (R.Why.isEmpty() ? QString() : QStringLiteral(" (") + R.Why + QLatin1Char(')'));
    if (R.Met)
        return QStringLiteral("met");
    return R.MissedEvery ? QStringLiteral("MISSED in every run") : QStringLiteral("MISSED (median)");
}

// A bare "|" would start a new column and a line break would end the table row, and a case's error
// text may contain either.
QString Cell(QString S)
{
    return S.replace(QLatin1Char('|'), QStringLiteral("\\|")).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

} // namespace

namespace {

// This program's goals, for the summary; false when they cannot be written.
bool WriteResults(const QJsonArray &Results, const char *Program)
{
    // Without the variable, or with an empty one, there is nothing to write and that counts as
    // success.
    const char *Dir = std::getenv("BROVIX_BENCH_RESULTS");
    if (!Dir || !*Dir)
        return true;
    QDir().mkpath(QString::fromUtf8(Dir));
    // The file is named after the program, so programs do not overwrite each other's goals, while
    // a second run of the same one replaces its file. QSaveFile puts the new content in place only
    // on commit, so a failed write leaves the earlier file as it was.
    QSaveFile F(QDir(QString::fromUtf8(Dir)).filePath(QFileInfo(QString::fromLocal8Bit(Program)).fileName()
                                                      + QStringLiteral(".json")));
    if (!F.open(QIODevice::WriteOnly) || F.write(QJsonDocument(Results).toJson()) < 0 || !F.commit()) {
        std::fprintf(stderr, "bench: cannot write the goals to %s\n", Dir);
        return false;
    }
    return true;
}

// The terminate handler must be a plain function, so its lambda can capture nothing; it gets the
// reporter and the program's name from these two.
const TGoalReporter *GReporter = nullptr;
const char *GProgram = "bvx_bench";
} // namespace

// Returns 1 for an argument nobody recognizes or for goals that could not be written. Missed goals
// do not change the result here; Summary is where they do.
int RunBenchmarks(int argc, char **argv)
{
    PinLocalTimeZone();
    // Initialize takes the library's own flags out of argv, so what the next check finds is truly
    // unknown.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TGoalReporter Reporter;
    GReporter = &Reporter;
    GProgram = argv[0];
    // A case that throws (a generator whose statement fails) ends the program: the goals of the
    // cases that ran are kept for the summary, the rest are shown as not run.
    std::set_terminate([] {
        std::string What = "unknown";
        // There is no current exception when the program ends for another reason, and the text
        // then stays "unknown". Rethrowing is the way to get at what() from the pointer.
        if (const std::exception_ptr E = std::current_exception()) {
            try {
                std::rethrow_exception(E);
            } catch (const std::exception &X) {
                What = X.what();
            } catch (...) {
            }
        }
        std::fprintf(stderr, "\nbench: a case failed and ended the program: %s\n", What.c_str());
        if (GReporter)
            WriteResults(GoalResults(*GReporter), GProgram);
        // A terminate handler must not return, so the program ends here, after the goals so far
        // are written.
        std::abort();
    });
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    const QJsonArray Results = GoalResults(Reporter);
    // This program's goals, as the summary shows them, after its own output.
    std::printf("\nGoals:\n");
    for (const QJsonValue &V : Results) {
        const TRow R = RowOf(V.toObject());
        // A case left out by the command line is not worth a line on the console, but it stays in
        // Results and so in the written file.
        if (R.Runs == 0 && R.Why == QLatin1String("did not run"))
            continue;
        std::printf("  %-55s %8s / %8s  goal %s  %s\n", qPrintable(R.Case), qPrintable(Figure(R.Min)),
                    qPrintable(Figure(R.Med)), qPrintable(GoalText(R)), qPrintable(Verdict(R)));
    }
    std::fflush(stdout);
    const bool Written = WriteResults(Results, argv[0]);
    benchmark::Shutdown();
    return Written ? 0 : 1;
}

// Returns 2 when files cannot be read or written or hold no goals, 1 when some goal is missed in
// every run or has no figures, otherwise 0. A goal missed only by its median still gives 0.
int Summary(const QString &ResultsDir, const QString &OutDir)
{
    std::vector<TRow> Rows;
    // Sorted by name, so that the order of rows, and which of two duplicates comes first, does not
    // depend on the file system.
    const QStringList Parts = QDir(ResultsDir).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    for (const QString &Name : Parts) {
        QFile F(QDir(ResultsDir).filePath(Name));
        if (!F.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench summary: cannot read %s\n", qPrintable(F.fileName()));
            return 2;
        }
        QJsonParseError Err;
        const QJsonDocument D = QJsonDocument::fromJson(F.readAll(), &Err);
        if (Err.error != QJsonParseError::NoError || !D.isArray()) {
            std::fprintf(stderr, "bench summary: %s is not a list of goals\n", qPrintable(F.fileName()));
            return 2;
        }
        for (const QJsonValue &V : D.array())
            Rows.push_back(RowOf(V.toObject()));
    }
    // A program run in two passes lists every goal of it twice: each is taken from the pass that ran it.
    {
        // The first row of a file and case stays unless it has no runs and a later one has. With
        // runs 0, 3 and 5, the second replaces the first in its place and the third is dropped.
        std::vector<TRow> Kept;
        for (const TRow &R : Rows) {
            const auto Same = std::find_if(Kept.begin(), Kept.end(),
                                           [&](const TRow &K) { return K.File == R.File && K.Case == R.Case; });
            if (Same == Kept.end())
                Kept.push_back(R);
            else if (Same->Runs == 0 && R.Runs > 0)
                *Same = R;
        }
        Rows = std::move(Kept);
    }
    if (Rows.empty()) {
        std::fprintf(stderr, "bench summary: no goals in %s\n", qPrintable(ResultsDir));
        return 2;
    }
    // Stable, so within a file the goals keep the order in which they were read.
    std::stable_sort(Rows.begin(), Rows.end(), [](const TRow &A, const TRow &B) { return A.File < B.File; });

    QString Md = QStringLiteral("| file | case | measure | reference and what it does | min / median of the runs | goal | met |\n"
                                "|---|---|---|---|---|---|---|\n");
    QJsonArray Json;
    int Missed = 0, MissedEvery = 0;
    for (const TRow &R : Rows) {
        // The first call fills %1 to %6 together; each later one fills the lowest placeholders
        // left, %7 and then %8 and %9, so the order of the calls matters.
        Md += QStringLiteral("| %1 | %2 | %3 | %4 | %5 / %6 (%7 runs) | %8 | %9 |\n")
                  .arg(Cell(R.File), Cell(R.Case), Cell(R.Measure), Cell(R.Reference), Figure(R.Min), Figure(R.Med))
                  .arg(R.Runs)
                  .arg(GoalText(R), Cell(Verdict(R)));
        // "ratio" and "ratio_min" hold the median and the best figure of any kind of goal, so for
        // an at-most or at-least goal they are milliseconds or a counter's value; "measure" tells
        // which.
        Json.append(QJsonObject{{QStringLiteral("file"), R.File},
                                {QStringLiteral("case"), R.Case},
                                {QStringLiteral("measure"), R.Measure},
                                {QStringLiteral("reference"), R.Reference},
                                {QStringLiteral("ratio"), std::isnan(R.Med) ? QJsonValue() : QJsonValue(R.Med)},
                                {QStringLiteral("ratio_min"), std::isnan(R.Min) ? QJsonValue() : QJsonValue(R.Min)},
                                {QStringLiteral("runs"), R.Runs},
                                {QStringLiteral("goal"), GoalText(R)},
                                {QStringLiteral("met"), R.Met}});
        // A goal missed in every run is also missed by its median, so MissedEvery is a part of
        // Missed: of 10 goals, "3 missed (1 in every run)" leaves 7 met.
        Missed += !R.Met;
        MissedEvery += R.MissedEvery;
    }
    Md += QStringLiteral("\n%1 goals, %2 met, %3 missed (%4 in every run).\n")
              .arg(Rows.size())
              .arg(int(Rows.size()) - Missed)
              .arg(Missed)
              .arg(MissedEvery);
    // What a case wrote for the run's reader beside its goals (the month of an operator's wall
    // time and steps), after the table.
    for (const QString &Name : QDir(ResultsDir).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile F(QDir(ResultsDir).filePath(Name));
        // These notes are optional: one that cannot be opened is passed over, whereas an
        // unreadable goals file ends the summary.
        if (F.open(QIODevice::ReadOnly))
            Md += QLatin1Char('\n') + QString::fromUtf8(F.readAll());
    }
    // Printed before anything is written, so the table is seen even if OutDir cannot take the
    // files.
    std::printf("\n%s", Md.toUtf8().constData());
    std::fflush(stdout);
    QDir().mkpath(OutDir);
    QSaveFile M(QDir(OutDir).filePath(QStringLiteral("summary.md")));
    QSaveFile J(QDir(OutDir).filePath(QStringLiteral("summary.json")));
    // The steps run in order and stop at the first failure, so summary.json is written only once
    // summary.md is in place.
    if (!M.open(QIODevice::WriteOnly) || M.write(Md.toUtf8()) < 0 || !M.commit() || !J.open(QIODevice::WriteOnly)
        || J.write(QJsonDocument(Json).toJson()) < 0 || !J.commit()) {
        std::fprintf(stderr, "bench summary: cannot write into %s\n", qPrintable(OutDir));
        return 2;
    }
    return MissedEvery ? 1 : 0;
}

} // namespace bvxbench
