// The address classifier and the federal search against their bare references, in a database of
// their own (bvx_address_dirs_bench, made from BROVIX_BENCH_DB):
// - the import of one synthetic region (5,000 settlements, 60,000 streets, 300,000 house rows in
//   the three DBF files, a tenth of them quick; read, loaded and split) against COPY of the same
//   raw rows; goal 2x. The files are written under the run's temporary folder, removed at exit;
// - the transfer of that region's buffer into the directories against bare INSERT ... SELECT of
//   the same objects into cities, streets and houses; goal 3x;
// - the search "<street word> 10" over 200,000 streets and 2,000,000 houses (a tenth quick)
//   through the trigram index against the same LIKE conditions as a full scan; goal: at least
//   10x faster.
// Each timed step runs in a transaction that is rolled back, so every iteration starts alike.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "../modules/addressdirs/data/tests/kladr_fixture.h"
#include "addressdirs/data/fias_search.h"
#include "addressdirs/data/kladr_import.h"

#include "base/ora_connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <string>

namespace {

// Prepare readies this database, the DBF files and the COPY text once a process, and the six
// benchmarks below pair a product step with its bare reference over the same rows. The product
// steps go through Open and the application's connection, the references through plain libpq,
// except that both transfer runs first need LoadBufferOnce to leave region 98 committed in the
// buffer. Region 98 serves the classifier runs and region 97 the federal search, so the two sets
// of rows stay apart.
const char *kBenchDb = "bvx_address_dirs_bench";
// Both sizes keep the same ratios, 12 streets a settlement and 5 houses a street. MakeRegion deals
// rows out by division and remainder, so streets and houses should stay whole multiples of the
// level above, or some parents get one child more than others.
const int kSettlements = bvxbench::Sized(500, 5000), kStreets = bvxbench::Sized(6000, 60000),
          kHouses = bvxbench::Sized(30000, 300000);
// One iteration a repetition in the quick run: the region's steps take seconds each.
const int kSteps = bvxbench::Sized(1, 3);
const int kFiasStreets = bvxbench::Sized(20000, 200000), kFiasHouses = 10 * kFiasStreets;

using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

QString FilesDir()
{
    // The process's own folder under the run's temporary one: two runs never share the files.
    return QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("address_dirs_bench_%1").arg(QCoreApplication::applicationPid()));
}

// Takes no arguments because std::atexit wants a plain function. The path is worked out again from
// the process id, which gives the same folder as at writing time.
void RemoveFiles() { QDir(FilesDir()).removeRecursively(); }

// Region 98: settlements 98 000 SSS 000 00, streets of each, houses of each street.
struct TRegionRows
{
    // The field order differs by list. Objects: name, socr, code, ind, gninmb, uno, ocatd, status.
    // Streets: the same without status. Houses: name, korp, socr and then the rest, so their code
    // is field 3, not 2. CopyText relies on these positions.
    QList<QStringList> Objects, Streets, Houses;
};

// Pads with zeros on the left, N(12, 4) giving "0012". A longer number is not cut, so a value
// wider than W would shift the digits after it in a code.
QString N(int V, int W) { return QString::number(V).rightJustified(W, u'0'); }

// Builds the region from counters alone, so the same sizes give the same rows in any run. Streets
// must be filled before houses, which copy their codes from them.
TRegionRows MakeRegion()
{
    TRegionRows r;
    r.Objects << QStringList{"Бенчмарковская", "обл", "9800000000000", "", "9800", "", "98000000000", "0"};
    for (int s = 1; s <= kSettlements; ++s) {
        // The running number is split into two three-digit parts of the code: settlement 1234 gets
        // area 2 and city 234, hence 98 002 234 000 00.
        const int area = 1 + s / 1000, city = s % 1000;
        r.Objects << QStringList{QStringLiteral("Посёлок %1").arg(s), "п", "98" + N(area, 3) + N(city, 3) + "00000",
                                 "98" + N(s % 10000, 4), "9800", "", "98" + N(s, 9), "0"};
    }
    for (int i = 0; i < kStreets; ++i) {
        // Streets go round the settlements in turn, and the whole part of the division numbers
        // them within one. In the full run street 5003 falls to settlement 4 as its second: 98 001
        // 004 000 0002 00.
        const int s = 1 + i % kSettlements, area = 1 + s / 1000, city = s % 1000;
        r.Streets << QStringList{QStringLiteral("Улица %1").arg(i), "ул",
                                 "98" + N(area, 3) + N(city, 3) + "000" + N(i / kSettlements + 1, 4) + "00",
                                 "98" + N(s % 10000, 4), "9800", "", "98" + N(s, 9)};
    }
    for (int h = 0; h < kHouses; ++h) {
        const QStringList &st = r.Streets[h % kStreets];
        // A house code is the street's first 15 digits, without its last two, plus a four-digit
        // number. In the full run house 120007 is number 3 on street 7, so its code ends in 0003.
        // The index and ocatd come from the street too.
        r.Houses << QStringList{QString::number(h / kStreets + 1), QString(), "ДОМ",
                                st[2].left(15) + N(h / kStreets + 1, 4), st[3], "9800", "", st[6]};
    }
    return r;
}

// The raw rows in COPY's text form, as the reference loads them.
std::string CopyText(const TRegionRows &R)
{
    std::string out;
    // Puts the three field layouts into the one column order of the COPY statement. Houses are
    // reordered because korp sits second in them, and status is filled for level 0 alone.
    const auto Line = [&](const QStringList &F, int Lvl) {
        // name socr code ind gninmb uno ocatd korp status lvl
        const QStringList cols = Lvl == 2 ? QStringList{F[0], F[2], F[3], F[4], F[5], F[6], F[7], F[1], QString()}
                                          : QStringList{F[0], F[1], F[2], F[3], F[4], F[5], F[6], QString(),
                                                        Lvl == 0 ? F[7] : QString()};
        // An empty field goes out as \N, which COPY reads as null. Values are not escaped, so the
        // generated names must stay free of tabs, line breaks and backslashes.
        for (const QString &c : cols)
            out += (c.isEmpty() ? std::string("\\N") : c.toStdString()) + '\t';
        out += std::to_string(Lvl) + '\n';
    };
    for (const QStringList &f : R.Objects)
        Line(f, 0);
    for (const QStringList &f : R.Streets)
        Line(f, 1);
    for (const QStringList &f : R.Houses)
        Line(f, 2);
    return out;
}

// The COPY text, kept for the life of the process. It is empty until Prepare has run, so a reader
// must call Prepare first.
std::string &Copy()
{
    static std::string text;
    return text;
}

bool Prepare(QString &Host)
{
    // 0 is not tried, 1 is ready, -1 is started but not finished. A setup that stops halfway stays
    // at -1, and later calls return false instead of repeating it.
    static int state = 0;
    QString db;
    // Asked before the state is looked at, because each caller passes its own Host and needs it
    // filled even when the data is ready.
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    Exec(c.get(), "begin");
    Exec(c.get(), "set role brovix_owner");
    // The rows added here outlive the process while Prepare runs again in the next one, hence the
    // "not exists" and "on conflict" guards on these inserts.
    Exec(c.get(), "insert into personal_groups (name, access_level) select 'КЛАДР (bench)', 1 "
                  "where not exists (select 1 from personal_groups where name = 'КЛАДР (bench)')");
    // session_user remains the login the connection was opened with under "set role", where
    // current_user would name brovix_owner.
    Exec(c.get(), "insert into personal (last_name, user_login, user_active, personal_group_id) "
                  "select 'Классификаторов', upper(session_user), 1, personal_group_id from personal_groups "
                  "where name = 'КЛАДР (bench)' and not exists (select 1 from personal where user_login = upper(session_user))");
    Exec(c.get(), "insert into app_sec (application_id, personal_group_id, obj_id, verb, permission) "
                  "select null, g.personal_group_id, o.obj_id, 'C', 1 from app_sec_objects o, personal_groups g "
                  "where o.obj_code = 'kladr_import' and o.application_id is null and g.name = 'КЛАДР (bench)' "
                  "on conflict do nothing");
    Exec(c.get(), "reset role");
    Exec(c.get(), "commit");

    // Built even when the database is already filled: the DBF files and the COPY text belong to
    // this process and are made from these rows.
    const TRegionRows rows = MakeRegion();
    if (!QFileInfo::exists(QDir(FilesDir()).filePath("DOMA.DBF"))) {
        std::fprintf(stderr, "address_dirs_bench: writing the region's DBF files...\n");
        // The code page must agree with the one in Options, or the Cyrillic names would be read
        // back wrongly.
        kladrtest::WriteFiles(FilesDir(), rows.Objects, rows.Streets, rows.Houses, TCodePage::Cp866);
        std::atexit(RemoveFiles);
    }
    Copy() = CopyText(rows);

    const std::string fiasStreets = std::to_string(kFiasStreets);
    // A change between quick and full sizes alters the expected count, so region 97 is then
    // deleted and generated anew.
    if (Scalar(c.get(), "select count(*) from fias_search_rows where regioncode = '97'") != std::to_string(kFiasStreets + kFiasHouses)) {
        std::fprintf(stderr, "address_dirs_bench: generating %d FIAS streets and %d houses...\n", kFiasStreets, kFiasHouses);
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "delete from fias_house where aoguid like '97%'");
        Exec(c.get(), "delete from fias_addrobj where regioncode = '97'");
        Exec(c.get(), "insert into fias_addrobj (aoid, aoguid, parentguid, regioncode, postalcode, formalname, shortname, aolevel)"
                      " values ('97-root', '97-root', null, '97', null, 'Бенчмарск', 'г', 1)");
        Exec(c.get(), "insert into fias_addrobj (aoid, aoguid, parentguid, regioncode, postalcode, formalname, shortname, aolevel)"
                      " select '97-s' || g, '97-s' || g, '97-root', '97', lpad((100000 + g % 90000)::text, 6, '0'),"
                      " (array['Тверская','Садовая','Лесная','Полевая','Заречная','Луговая','Школьная','Новая'])[1 + g % 8]"
                      "  || '-' || md5(g::text), 'ул', 7 from generate_series(1, " + fiasStreets + ") g");
        // g starts at 0, so the remainder picks the street and the quotient the house number: with
        // 200,000 streets, g = 200000 is house 2 of street 1. The postcode repeats the street's
        // own formula, so both agree.
        Exec(c.get(), "insert into fias_house (houseid, houseguid, aoguid, housenum, postalcode)"
                      " select '97-h' || g, '97-h' || g, '97-s' || (1 + g % " + fiasStreets + "), (1 + g / " + fiasStreets + ")::text,"
                      " lpad((100000 + (1 + g % " + fiasStreets + ") % 90000)::text, 6, '0') from generate_series(0, "
                      + std::to_string(kFiasHouses - 1) + ") g");
        // Has to follow the inserts above: the count tested earlier and both searches read
        // fias_search_rows, not the two source tables.
        Exec(c.get(), "call bvx_fias.fias_rebuild_search()");
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
        // VACUUM cannot run inside a transaction block, so it waits for the commit.
        Exec(c.get(), "vacuum analyze fias_search_rows");
    }
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

std::unique_ptr<TbvxOraConnection> Open(const QString &AHost)
{
    bvxbench::App();
    auto db = std::make_unique<TbvxOraConnection>();
    db->SetDatabase(AHost + u'/' + QString::fromLatin1(kBenchDb));
    db->SetLoginPrompt(lmNone);
    db->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    db->Connect();
    return db;
}

// Shared by the timed import and LoadBufferOnce, so the transfer works on the same region the
// import measures. "98" is the prefix MakeRegion gives its codes.
TKladrImportOptions Options()
{
    TKladrImportOptions o;
    o.Folder = FilesDir();
    o.CodePage = TCodePage::Cp866;
    o.Regions = {QStringLiteral("98")};
    o.ClearExistent = true;
    return o;
}

void BM_KladrImport_RegionFiles(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Open(host);
    qint64 rows = 0;
    for (auto _ : State) {
        // Overwritten in each iteration, so the counter shows the rows of one import, not a sum.
        rows = TKladrImport::Run(db.get(), Options()).Read;
        State.PauseTiming();
        // Undoes the import outside the timing; without it the next iteration would start with the
        // region already loaded.
        db->Rollback();
        State.ResumeTiming();
    }
    State.counters["rows"] = double(rows);
}

void BM_KladrImport_CopyOfTheRows(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = bvxbench::Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    for (auto _ : State) {
        Exec(c.get(), "begin");
        // The role is set inside the transaction, so the rollback takes it back along with the
        // rows.
        Exec(c.get(), "set role brovix_owner");
        Exec(c.get(), "delete from kladr where substr(code, 1, 2) = '98'");
        PGresult *r = PQexec(c.get(), "copy kladr (name, socr, code, ind, gninmb, uno, ocatd, korp, status, lvl) from stdin");
        PQclear(r);
        const std::string &t = Copy();
        // Sends the text in pieces of 1 MiB, the last one shorter: 2.5 MiB goes as 1, 1 and 0.5. A
        // piece may end in the middle of a row, which COPY allows.
        for (size_t at = 0; at < t.size(); at += 1 << 20)
            PQputCopyData(c.get(), t.data() + at, int(std::min<size_t>(1 << 20, t.size() - at)));
        PQputCopyEnd(c.get(), nullptr);
        // Reads results until null, which waits for the server to finish the load, so that work
        // falls within the measured time.
        while (PGresult *e = PQgetResult(c.get()))
            PQclear(e);
        State.PauseTiming();
        Exec(c.get(), "rollback");
        State.ResumeTiming();
    }
}

// The region's buffer, loaded and committed once for the transfer runs.
void LoadBufferOnce(TbvxOraConnection *ADB)
{
    // Whichever transfer benchmark runs first does the load, and the other finds it done, also
    // when a filter selects just one of them.
    static bool done = false;
    if (done)
        return;
    TKladrImport::Run(ADB, Options());
    // Without the commit the buffer would vanish with this transaction, and the libpq connection
    // of the bare reference would not see it.
    ADB->Commit();
    done = true;
}

void BM_KladrTransfer_Region(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Open(host);
    LoadBufferOnce(db.get());
    for (auto _ : State) {
        TKladrImport::Transfer(db.get(), {QStringLiteral("98")});
        State.PauseTiming();
        db->Rollback();
        State.ResumeTiming();
    }
}

void BM_KladrTransfer_BareInsertSelect(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    {
        // The block closes this connection once the buffer is committed; the timed statements use
        // the libpq one.
        auto db = Open(host);
        LoadBufferOnce(db.get());
    }
    PGPtr c = bvxbench::Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    for (auto _ : State) {
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        // The levels of kladr_objects are shared out over three tables: up to 4 to cities, 5 to
        // streets, 6 to houses. Streets and houses all take city_id 260, so the reference spends
        // no time finding parents.
        Exec(c.get(), "insert into cities (name, kladr_code, okato_code, zip_code) select name, code, ocatd, ind"
                      " from kladr_objects where rgn = '98' and level <= 4");
        Exec(c.get(), "insert into streets (name, city_id, kladr_code, okato_code, zip_code) select name, 260, code, ocatd, ind"
                      " from kladr_objects where rgn = '98' and level = 5");
        Exec(c.get(), "insert into houses (name, city_id, kladr_code, okato_code, zip_code) select left(name, 128), 260,"
                      " code, ocatd, ind from kladr_objects where rgn = '98' and level = 6");
        State.PauseTiming();
        Exec(c.get(), "rollback");
        State.ResumeTiming();
    }
}

void BM_FiasSearch_TrigramIndex(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Open(host);
    TFiasSearchQuery q;
    // Street 1 is "Садовая-" || md5('1'); its houses are numbered 1 to 10.
    q.SearchStr = QStringLiteral("садовая-c4ca 10");
    qsizetype rows = 0;
    for (auto _ : State)
        rows = TFiasSearch::Find(db.get(), q).size();
    State.counters["rows"] = double(rows);
}

void BM_FiasSearch_LikeScan(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = bvxbench::Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    // These settings hold for this session alone, so the indexed search on its own connection
    // keeps its plans.
    Exec(c.get(), "set enable_bitmapscan = off");
    Exec(c.get(), "set enable_indexscan = off");
    // The third condition wants 10 at the start of a word: "110" passes '%10%' but not '% 10%',
    // and the space put in front lets a name that begins with 10 match. The outer count sends back
    // a single value, leaving the transfer of rows out of the scan's time.
    for (auto _ : State)
        Scalar(c.get(), "select count(*) from (select display_name from fias_search_rows r"
                        " where r.search_name like '%САДОВАЯ-C4CA%' and r.search_name like '%10%'"
                        " and (' ' || r.search_name) like '% 10%'"
                        " order by r.city_name, r.street_name, r.house_no limit 500) x");
}

} // namespace

// Real time is used because much of the work is done in the server's process, which the client's
// CPU time would not show.
BENCHMARK(BM_KladrImport_RegionFiles)->Unit(benchmark::kMillisecond)->Iterations(kSteps)->UseRealTime();
BENCHMARK(BM_KladrImport_CopyOfTheRows)->Unit(benchmark::kMillisecond)->Iterations(kSteps)->UseRealTime();
BENCHMARK(BM_KladrTransfer_Region)->Unit(benchmark::kMillisecond)->Iterations(kSteps)->UseRealTime();
BENCHMARK(BM_KladrTransfer_BareInsertSelect)->Unit(benchmark::kMillisecond)->Iterations(kSteps)->UseRealTime();
BENCHMARK(BM_FiasSearch_TrigramIndex)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_FiasSearch_LikeScan)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BVX_BENCH_GOAL("classifier import of a region against COPY", "BM_KladrImport_RegionFiles", "BM_KladrImport_CopyOfTheRows",
               "COPY ... FROM STDIN of the same raw rows into the classifier's table, rolled back", 2.0);
BVX_BENCH_GOAL("classifier transfer of a region", "BM_KladrTransfer_Region", "BM_KladrTransfer_BareInsertSelect",
               "bare INSERT ... SELECT of the same objects into cities, streets and houses, rolled back", 3.0);
// The limit is a ratio of index time to scan time, so 0.1 means at least ten times faster: against
// a scan of 500 ms the search may take 50 ms.
BVX_BENCH_GOAL("federal search, 2.2M rows; 220,000 quick (LIKE scan / index: >= 10x)", "BM_FiasSearch_TrigramIndex",
               "BM_FiasSearch_LikeScan", "the same LIKE conditions over the search rows as a full scan, indexes off", 0.1);
