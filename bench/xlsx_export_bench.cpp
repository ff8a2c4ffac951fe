// The spreadsheet export of a grid and the search of the tools window at a million rows (50,000
// in the quick run).
//
// BM_XlsxExportGrid exports a grouped grid with totals and one conditional format, 10 columns;
// its counter PeakExtraMB is the growth of the process's peak resident size during the export
// (the peak is reset before it), which must stay flat from 100,000 to 1,000,000 rows ("large:0"
// and "large:1"; 5,000 and 50,000 in the quick run).
// BM_XlsxDirect writes the same cells with libxlsxwriter alone: the export's baseline.
// BM_FindNextNoMatch is "find next" of the search page with a text no cell holds.
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/tools_panel.h"
#include "ui/vst_wrapper.h"
#include "ui/xlsx_export.h"

#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <fstream>
#include <random>
#include <string>

namespace {

// Hands back the application object if the process has one, otherwise creates it. The new object
// is left for the life of the process, so no grid can outlive it. An existing application that
// isn't a QApplication gives null through the cast.
QApplication *App()
{
    if (QCoreApplication::instance())
        return qobject_cast<QApplication *>(QCoreApplication::instance());
    // Must be set before the QApplication is constructed, because Qt picks its platform plugin
    // there; offscreen lets the grids work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static because QApplication keeps a reference to argc and the argv pointer, so both have to
    // live as long as it does.
    static int argc = 1;
    static char name[] = "bvx_bench";
    static char *argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}
// Initialised before main runs, so the application already stands when a case builds its tree.
QApplication *const TheApp = App();

const int kSmall = bvxbench::Sized(5000, 100000);
const int kLarge = 10 * kSmall;

// Resident and peak resident size in kB, from /proc.
long StatusKB(const char *Key)
{
    // The key is matched at the start of a line and must include the colon. For "VmRSS:   51200
    // kB", stol skips the blanks, stops at the unit and returns 51200.
    std::ifstream F("/proc/self/status");
    std::string Line;
    while (std::getline(F, Line))
        if (Line.rfind(Key, 0) == 0)
            return std::stol(Line.substr(std::strlen(Key)));
    // A key that isn't found reads as 0, not as an error.
    return 0;
}

void ResetPeak()
{
    // Writing 5 here makes Linux set VmHWM back to the current resident size. The temporary stream
    // is flushed and closed at the end of the statement, so the reset is done before the caller
    // reads anything.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Calls of subscribers: 10 columns of text, money, counts and a date; 20 regions to group by.
struct Data
{
    // Declared first because the field initialisers below call it, and members are initialised in
    // declaration order.
    TbuDataContainer C{nullptr, QStringLiteral("calls")};
    TbuField *Name = C.CreateField("name", fkData, ftuString);
    TbuField *Region = C.CreateField("region", fkData, ftuString);
    TbuField *Tariff = C.CreateField("tariff", fkData, ftuString);
    TbuField *Amount = C.CreateField("amount", fkData, ftuCurrency);
    TbuField *Tax = C.CreateField("tax", fkData, ftuCurrency);
    TbuField *Calls = C.CreateField("calls", fkData, ftuInteger);
    TbuField *Minutes = C.CreateField("minutes", fkData, ftuInteger);
    TbuField *Rate = C.CreateField("rate", fkData, ftuFloat);
    TbuField *Day = C.CreateField("day", fkData, ftuDate);
    TbuField *Id = C.CreateField("id", fkData, ftuInt64);
    explicit Data(int N)
    {
        C.SetCaption(QStringLiteral("Звонки"));
        // The fixed seed gives the same rows on each run. BM_XlsxDirect uses the same seed and
        // draws in the same order, eight per row, so a draw added or moved here has to be repeated
        // there.
        std::mt19937 Rng(11);
        C.SetCapacity(quint32(N));
        C.BeginUpdate();
        for (int i = 0; i < N; ++i) {
            TbuRecord R = C.CreateRecord();
            Name->SetAsString(R, QStringLiteral("Абонент %1").arg(i));
            Region->SetAsString(R, QStringLiteral("Регион %1").arg(Rng() % 20));
            Tariff->SetAsString(R, QStringLiteral("Тариф %1").arg(Rng() % 7));
            Amount->SetAsCurrency(R, Currency::FromRaw(qint64(Rng() % 2000000)));
            Tax->SetAsCurrency(R, Currency::FromRaw(qint64(Rng() % 200000)));
            Calls->SetAsInteger(R, int(Rng() % 500));
            Minutes->SetAsInteger(R, int(Rng() % 5000));
            Rate->SetAsFloat(R, double(Rng() % 1000) / 7.0);
            Day->SetAsVariant(R, QDate(2026, 1, 1).addDays(int(Rng() % 365)));
            // Starts at ten billion, beyond 32 bits, hence the Int64 field.
            Id->SetAsInt64(R, 10000000000LL + i);
            C.AddRecord(R);
        }
        C.EndUpdate();
    }
};

struct Grid
{
    // The order matters: the wrapper points to the tree and shows the container's records, and
    // destruction runs in reverse, so the wrapper goes first and the data last.
    Data D;
    TVirtualStringTree T;
    TswVSTWrapper W{nullptr, &T};
    explicit Grid(int N) : D(N)
    {
        W.SetRecords(D.C.Records());
        W.AggrList()->BeginUpdate();
        W.AggrList()->AddItem()->SetAsString(QStringLiteral("1 1 amount"));
        W.AggrList()->SetEnabled(true);
        W.AggrList()->EndUpdate();
        TFormattingsList *F = W.Formattings();
        F->BeginUpdate();
        auto *Fm = static_cast<TFieldConditionalFormatting *>(F->AddItem());
        Fm->SetFieldName(QStringLiteral("calls"));
        Fm->SetOperation(coGt);
        // Calls run from 0 to 499, so 401 to 499 pass: 99 values of 500, about one row in five
        // gets the colour.
        Fm->SetValueA(QStringLiteral("400"));
        Fm->SetBkColor(0x80FFFF);
        Fm->SetEnabled(true);
        F->SetEnabled(true);
        F->EndUpdate();
        W.GroupByField(QStringLiteral("region"), false);
        // Comes after the grouping, since the region nodes have to exist before they can be
        // opened.
        T.FullExpand();
    }
};

void BM_XlsxExportGrid(benchmark::State &S)
{
    // Built outside the timed loop, so filling and grouping don't count as export time.
    Grid G(S.range(0) ? kLarge : kSmall);
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("grid.xlsx"));
    long Extra = 0, Peak = 0;
    for (auto _ : S) {
        ResetPeak();
        // Read after the reset, so the later peak minus this value is growth during the export,
        // without the grid's own memory.
        const long Before = StatusKB("VmRSS:");
        TExportWrapperToExcel E(&G.W);
        benchmark::DoNotOptimize(E.Excecute(File));
        Peak = StatusKB("VmHWM:");
        Extra = std::max(Extra, Peak - Before);
    }
    S.counters["PeakExtraMB"] = double(Extra) / 1024.0;
    S.counters["PeakRSSMB"] = double(Peak) / 1024.0;
    // The size has to be taken here, as the temporary directory is removed with its file on
    // return.
    S.counters["FileMB"] = double(QFile(File).size()) / 1048576.0;
}
BENCHMARK(BM_XlsxExportGrid)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond)->Iterations(1);

// The same cells, typed as the export types them, written by the library alone.
void BM_XlsxDirect(benchmark::State &S)
{
    const int N = kLarge;
    QTemporaryDir Dir;
    const QByteArray File = Dir.filePath(QStringLiteral("direct.xlsx")).toLocal8Bit();
    std::mt19937 Rng(11);
    for (auto _ : S) {
        lxw_workbook_options O{};
        // In this mode the library writes out each row once the next begins, keeping memory flat;
        // rows must therefore be written in ascending order, as the loop does.
        O.constant_memory = LXW_TRUE;
        O.use_zip64 = LXW_TRUE;
        lxw_workbook *WB = workbook_new_opt(File.constData(), &O);
        lxw_worksheet *WS = workbook_add_worksheet(WB, nullptr);
        lxw_format *Money = workbook_add_format(WB);
        format_set_num_format(Money, "###,###,###,###,###,##0.00");
        lxw_format *Date = workbook_add_format(WB);
        format_set_num_format(Date, "dd.mm.yyyy");
        for (int r = 0; r < N; ++r) {
            const QByteArray Name = QStringLiteral("Абонент %1").arg(r).toUtf8();
            const QByteArray Region = QStringLiteral("Регион %1").arg(Rng() % 20).toUtf8();
            const QByteArray Tariff = QStringLiteral("Тариф %1").arg(Rng() % 7).toUtf8();
            // Rows count from zero, so the first record lands on the sheet's third row.
            const lxw_row_t R = lxw_row_t(r + 2);
            worksheet_write_string(WS, R, 0, Name.constData(), nullptr);
            worksheet_write_string(WS, R, 1, Region.constData(), nullptr);
            worksheet_write_string(WS, R, 2, Tariff.constData(), nullptr);
            // Raw currency units are ten-thousandths: a draw of 1234567 becomes 123.4567.
            worksheet_write_number(WS, R, 3, double(Rng() % 2000000) / 10000.0, Money);
            worksheet_write_number(WS, R, 4, double(Rng() % 200000) / 10000.0, Money);
            worksheet_write_number(WS, R, 5, double(Rng() % 500), nullptr);
            worksheet_write_number(WS, R, 6, double(Rng() % 5000), nullptr);
            worksheet_write_number(WS, R, 7, double(Rng() % 1000) / 7.0, nullptr);
            // One draw, as for the grid's date, keeps the two random sequences in step; the range
            // 1 to 28 is valid in January.
            lxw_datetime D{2026, 1, 1 + int(Rng() % 28), 0, 0, 0};
            worksheet_write_datetime(WS, R, 8, &D, Date);
            worksheet_write_number(WS, R, 9, double(10000000000LL + r), nullptr);
        }
        // Part of the measured time: closing assembles and compresses the file, and also frees the
        // workbook with its sheet and formats.
        workbook_close(WB);
    }
}
BENCHMARK(BM_XlsxDirect)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FindNextNoMatch(benchmark::State &S)
{
    Grid G(kLarge);
    G.T.SetFocusedNode(G.T.GetFirstNoInit());
    const TToolsTextMatcher M(QStringLiteral("нет такого текста"), 0);
    // With no match there is nothing to stop the search early, so the time is that of a full pass.
    for (auto _ : S)
        benchmark::DoNotOptimize(ToolsFindNode(&G.T, M, NoColumn, true));
}
BENCHMARK(BM_FindNextNoMatch)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
