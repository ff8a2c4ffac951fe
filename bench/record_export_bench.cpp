// Export of a record set to CSV and DBF through the export writers and a 64 KB buffered stream,
// against writing the same values with plain formatting and a buffered FILE (goal 2x). The
// memory an export takes beyond the rows it reads (the peak over the resident size before it)
// stays flat: 1,000,000 rows within 1.3x of 100,000. The quick run exports 200,000 and 20,000.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "base/dbf_writer.h"
#include "base/io_buffer.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/record_export.h"
#include "containers/record_sets.h"
#include "ground/codepage.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <algorithm>
#include <map>

namespace {

// The two sizes of every case: "large:0" the small one, "large:1" ten times as many rows.
const int kSmall = bvxbench::Sized(20000, 100000);
// With the quick sizes this is 200,000 rows against 20,000, otherwise 1,000,000 against 100,000.
const int kLarge = 10 * kSmall;

// The benchmark argument is a flag, not a row count: 0 picks the small set and any other value the
// large one.
int RowsOf(const benchmark::State &AState)
{
    return AState.range(0) ? kLarge : kSmall;
}

// One generated record set with the fields needed to read it back. The pointers come from db and
// are not deleted here, so they must not be used after the struct is gone.
struct ExportData
{
    TbuDatabase db;
    TbuDataContainer *c = nullptr;
    TbuField *id, *name, *amount, *born;
    explicit ExportData(int ACount)
    {
        c = db.CreateContainer(QStringLiteral("bench_people"), QStringLiteral("t_bench_people"));
        id = c->CreateField(QStringLiteral("id"), fkData, ftuInteger, ffuPrimaryKey);
        name = c->CreateField(QStringLiteral("name"), fkData, ftuString);
        // The plain DBF writer reserves 24 bytes for this field, so the two sizes have to change
        // together.
        name->SetMaxSize(24);
        amount = c->CreateField(QStringLiteral("amount"), fkData, ftuCurrency);
        born = c->CreateField(QStringLiteral("born"), fkData, ftuDate);
        for (int i = 0; i < ACount; ++i) {
            TbuRecord r = c->CreateRecord();
            id->SetAsInteger(r, i + 1);
            name->SetAsString(r, QStringLiteral("Абонент %1").arg(i % 9973));
            // The index is widened before multiplying: 999,999 * 12345 is about 12.3 billion,
            // beyond a 32-bit int. The remainder keeps raw values under 100,000,000, so i = 10000
            // gives 123,450,000 and is stored as 23,450,000.
            amount->SetAsCurrency(r, Currency::FromRaw(qint64(i) * 12345 % 100000000));
            // Day numbers run from 30000 to 39999 and then repeat; they are whole, so no time of
            // day is involved.
            born->SetAsDateTime(r, 30000 + i % 10000);
            c->AddRecord(r);
        }
    }
};

// Builds a set on the first request for its size and keeps it until the program ends, so the
// formats share the same rows. Callers fetch it before their timed loop, which keeps generation
// out of the measured time.
ExportData &Data(int ACount)
{
    static std::map<int, std::unique_ptr<ExportData>> sets;
    // A size not seen before gets an empty pointer inserted here, which the check below then
    // fills.
    auto &d = sets[ACount];
    if (!d)
        d = std::make_unique<ExportData>(ACount);
    return *d;
}

// The directory lasts as long as the process and is removed with its files at exit. A given name
// maps to the same path on every call, so repeated iterations overwrite one file.
QString OutFile(const char *AName)
{
    static QTemporaryDir dir;
    return dir.filePath(QString::fromLatin1(AName));
}

// A value of /proc/self/status in KB ("VmRSS", "VmHWM"), 0 when unknown.
long StatusKb(const char *AKey)
{
    FILE *f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    const size_t n = std::strlen(AKey);
    // The colon check stops a key from matching a longer one that begins with it. The number is
    // read past the leading blanks and up to the unit, so "VmRSS:   5120 kB" gives 5120.
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, AKey, n) == 0 && line[n] == ':')
            kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb;
}

// The peak resident size starts again from the present one.
void ResetPeak()
{
    // On Linux, writing 5 here sets VmHWM back to the current resident size. If the file cannot be
    // opened the peak stays as it was, and later readings still include earlier highs.
    if (FILE *f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// The export's own memory per format and row count; the larger run prints its ratio to the smaller.
void ReportExtraMemory(benchmark::State &AState, const char *AFormat, long AExtraKb)
{
    // Kept between calls because the small and large cases run as separate calls of the benchmark
    // function. The large case finds its partner here only if the small one ran earlier in the
    // same process; otherwise no ratio is set.
    static std::map<std::pair<std::string, long>, long> extra;
    AState.counters["extra_kb"] = double(AExtraKb);
    const long rows = RowsOf(AState);
    extra[{AFormat, rows}] = AExtraKb;
    const auto small = extra.find({AFormat, long(kSmall)});
    if (rows == kLarge && small != extra.end()) {
        // Below the stream's own 64 KB buffer a growth is the pages the allocator happened to touch.
        const double ratio = double(std::max(AExtraKb, 64L)) / double(std::max(small->second, 64L));
        AState.counters["memory_ratio"] = ratio;
        std::fprintf(stderr, "export memory beyond the rows, %s: %ld rows %ld KB, %ld rows %ld KB, ratio %.2fx "
                             "(goal <= 1.3x) %s\n",
                     AFormat, rows, AExtraKb, long(kSmall), small->second, ratio, ratio <= 1.3 ? "met" : "MISSED");
    }
}

// The stream takes over the file object, so the caller holds just one pointer. Truncating makes
// every iteration start from an empty file.
std::unique_ptr<TbuBufferedStream> Open(const QString &AName)
{
    auto f = std::make_unique<QFile>(AName);
    f->open(QIODevice::WriteOnly | QIODevice::Truncate);
    return std::make_unique<TbuBufferedStream>(std::move(f), 0, 65536);
}

void BM_RecordExport_CSV(benchmark::State &state)
{
    // The rows and column descriptions are made before the baseline is read, so their memory does
    // not count as the export's. The owned columns must stay in scope through the loop, since cols
    // holds plain pointers.
    ExportData &d = Data(RowsOf(state));
    TExportColumns owned;
    BuildExportColumns(d.c->Records(), owned);
    const QList<TFieldData *> cols = ColumnRefs(owned);
    ResetPeak();
    const long before = StatusKb("VmRSS");
    for (auto _ : state) {
        auto s = Open(OutFile("export.csv"));
        // Comma, quotes and a title row match what the plain writer below produces by hand.
        ExportRecordSetToText(d.c->Records(), cols, s.get(), {}, QString(), 0, u',', etfQuoted | etfTitles);
        // Closing inside the loop makes its cost part of the measured time, as fclose is on the
        // plain side.
        s->close();
    }
    // The peak covers both iterations together, so memory kept from one iteration to the next
    // would show up here.
    ReportExtraMemory(state, "CSV", StatusKb("VmHWM") - before);
    state.SetItemsProcessed(state.iterations() * RowsOf(state));
}
// The small case is registered first because the memory ratio of the large one needs its result.
BENCHMARK(BM_RecordExport_CSV)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PlainWrite_CSV(benchmark::State &state)
{
    ExportData &d = Data(RowsOf(state));
    for (auto _ : state) {
        FILE *f = std::fopen(OutFile("plain.csv").toLocal8Bit().constData(), "wb");
        // The buffer has to be set before the first write to the file; its size equals the export
        // stream's.
        std::setvbuf(f, nullptr, _IOFBF, 65536);
        std::fputs("\"id\",\"name\",\"amount\",\"born\"\r\n", f);
        QByteArray line;
        for (TbuRecord r : *d.c->Records()) {
            line.clear();
            // The separators carry the closing quote of one value and the opening quote of the
            // next, so the first row begins "1","Абонент 0". Quotes inside values are not doubled;
            // the generated names contain none.
            line += '"' + QByteArray::number(d.id->AsInteger(r)) + "\",\"";
            line += ToAnsi(d.name->AsString(r)) + "\",\"";
            line += ToAnsi(d.amount->AsString(r)) + "\",\"";
            line += ToAnsi(d.born->AsString(r)) + "\"\r\n";
            std::fwrite(line.constData(), 1, size_t(line.size()), f);
        }
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * RowsOf(state));
}
BENCHMARK(BM_PlainWrite_CSV)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RecordExport_DBF(benchmark::State &state)
{
    // Same order as in the CSV case: data and columns first, then the peak reset, then the
    // baseline.
    ExportData &d = Data(RowsOf(state));
    TExportColumns owned;
    BuildExportColumns(d.c->Records(), owned);
    const QList<TFieldData *> cols = ColumnRefs(owned);
    ResetPeak();
    const long before = StatusKb("VmRSS");
    for (auto _ : state) {
        auto s = Open(OutFile("export.dbf"));
        ExportRecordSetToDBF(d.c->Records(), cols, s.get(), {}, false, false, false);
        s->close();
    }
    ReportExtraMemory(state, "DBF", StatusKb("VmHWM") - before);
    state.SetItemsProcessed(state.iterations() * RowsOf(state));
}
BENCHMARK(BM_RecordExport_DBF)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond)->Iterations(2);

// The same table: fixed-width fields filled with plain formatting, written through a FILE.
void BM_PlainWrite_DBF(benchmark::State &state)
{
    ExportData &d = Data(RowsOf(state));
    for (auto _ : state) {
        FILE *f = std::fopen(OutFile("plain.dbf").toLocal8Bit().constData(), "wb");
        std::setvbuf(f, nullptr, _IOFBF, 65536);
        // Room for a 32-byte file header, four 32-byte field descriptors and one terminator, 161
        // bytes in all. They stay zero, since here just the amount written matters.
        QByteArray header(32 + 4 * 32 + 1, '\0');
        std::fwrite(header.constData(), 1, size_t(header.size()), f);
        // One flag byte, then id, name, amount and date at offsets 1, 21, 45 and 65: 73 bytes per
        // record.
        QByteArray rec(1 + 20 + 24 + 20 + 8, ' ');
        for (TbuRecord r : *d.c->Records()) {
            // The buffer is reused, so without this a short value would leave the previous row's
            // characters beside it.
            rec.fill(' ');
            const QByteArray idText = QByteArray::number(d.id->AsInt64(r));
            // Numbers are right-aligned: a three-digit id starts at 1 + 20 - 3 = 18 and ends at
            // byte 20, just before the name.
            memcpy(rec.data() + 1 + 20 - idText.size(), idText.constData(), size_t(idText.size()));
            // Cutting to 24 bytes keeps a long name from running into the amount at offset 45.
            const QByteArray nameText = ToAnsi(d.name->AsString(r)).left(24);
            memcpy(rec.data() + 21, nameText.constData(), size_t(nameText.size()));
            const QByteArray amountText = DbfCurrencyText(d.amount->AsCurrency(r), 4);
            memcpy(rec.data() + 45 + 20 - amountText.size(), amountText.constData(), size_t(amountText.size()));
            const QByteArray date = DateTimeToQDateTime(d.born->AsDatetime(r)).date().toString(u"yyyyMMdd").toLatin1();
            // Exactly eight bytes are copied, which relies on the date being valid; the generated
            // day numbers all are.
            memcpy(rec.data() + 65, date.constData(), 8);
            std::fwrite(rec.constData(), 1, size_t(rec.size()), f);
        }
        // 0x1A is the end-of-file mark of the DBF format.
        std::fputc(0x1A, f);
        std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations() * RowsOf(state));
}
BENCHMARK(BM_PlainWrite_DBF)->Arg(0)->Arg(1)->ArgName("large")->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

BVX_BENCH_GOAL("export of 1,000,000 records to CSV (200,000 quick)", "BM_RecordExport_CSV/large:1", "BM_PlainWrite_CSV/large:1",
               "the same values formatted by hand, quoted, to CP1251, through a 64 KB buffered FILE", 2.0);
BVX_BENCH_GOAL("export of 1,000,000 records to DBF (200,000 quick)", "BM_RecordExport_DBF/large:1", "BM_PlainWrite_DBF/large:1",
               "the same fixed-width fields filled by hand, through a 64 KB buffered FILE", 2.0);
// The counter checked here exists only after the small CSV case has run in the same process.
BVX_BENCH_LIMIT("CSV export memory beyond the rows, ten times the rows", "BM_RecordExport_CSV/large:1", "memory_ratio",
                "peak resident growth of the large export over the small one's", AtMost, 1.3);
BVX_BENCH_LIMIT("DBF export memory beyond the rows, ten times the rows", "BM_RecordExport_DBF/large:1", "memory_ratio",
                "peak resident growth of the large export over the small one's", AtMost, 1.3);
