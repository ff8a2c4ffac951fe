// Addresses on a generated database (bvx_address_bench, made from BROVIX_BENCH_DB): a grid of
// 100,000 rows (30,000 quick) with an address id each, its query joining the server's texts in,
// formatted cell by cell as a grid does (TbvxAddress::FormatInColumn; beside it the same column
// without the join, whose first cell brings in the texts by array selects), against plain libpq
// reading the same join's ids and texts; and the address-tree search over 50,000 nested cities
// and 1,000,000 streets (10,000 and 200,000 quick) against the indexed select of the same streets
// without the walk up the cities; and a search result of 20,000 rows shown as the tree.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"

#include "bench_target.h"
#include "addresses/address.h"
#include "ui/cities_streets_data.h"
#include "ui/cities_streets_select.h"

#include "base/db_records.h"
#include "base/ora_connection.h"

#include <QApplication>
#include <QHash>
#include <QSet>
#include <QTreeWidget>

#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <memory>

namespace {

const char *kBenchDb = "bvx_address_bench";
constexpr qint64 kFirstAddress = 700000000;
const int kAddresses = bvxbench::Sized(30000, 100000);
const int kCities = bvxbench::Sized(10000, 50000);
const int kStreets = bvxbench::Sized(200000, 1000000);

std::unique_ptr<TbvxOraConnection> Connect(const QString &Host, const QString &Db)
{
    bvxbench::App();
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(Host + u'/' + Db);
    c->SetLoginPrompt(lmNone);
    c->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    c->Connect();
    return c;
}

qint64 Count(TbvxOraConnection &C, const char *Sql)
{
    return C.CallFunctionI(QString::fromUtf8(Sql), 0);
}

// The benchmark's database with its generated rows, made once.
bool Prepare(QString &Host)
{
    static int state = 0;
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    bvxbench::BenchDatabase(Host, db, kBenchDb);
    auto c = Connect(Host, QString::fromLatin1(kBenchDb));
    if (Count(*c, "(select count(*) from addresses where address_id > 700000000)") != kAddresses) {
        std::fprintf(stderr, "address_bench: generating %d addresses, %d cities, %d streets...\n", kAddresses, kCities,
                     kStreets);
        const std::string addresses = std::to_string(kAddresses), cities = std::to_string(kCities),
                          streets = std::to_string(kStreets);
        bvxbench::Run(*c, (R"(
insert into addresses (address_id, zip_code, city_id, street_id, house, office, display_name, city_street_name)
select 700000000 + g, '125009', 260, 4351, 'Дом ' || g, (g % 300)::text,
       '125009, г. Москва, ул. Тверская, Дом ' || g || ', ' || g % 300, 'г. Москва, ул. Тверская'
  from generate_series(1, )" + addresses + ") g").c_str());
        // Four levels of cities under fifty top ones, and twenty streets a city.
        bvxbench::Run(*c, (R"(
insert into cities (city_id, name, country_id, city_type_id, parent_city_id)
select 700000000 + g, (array['Берёзовка','Сосновка','Липки','Ольховка','Дубки'])[1 + g % 5] || ' ' || g, 643, 1,
       case when g <= 50 then null else 700000000 + g / 12 end
  from generate_series(1, )" + cities + ") g").c_str());
        bvxbench::Run(*c, (R"(
insert into streets (street_id, name, city_id, zip_code, street_type_id)
select 700000000 + g, (array['Садовая','Лесная','Полевая','Школьная','Заречная','Луговая','Новая','Мира'])[1 + g % 8]
       || ' ' || g, 700000001 + g % )" + cities + R"(, lpad((g % 999999)::text, 6, '0'), 1
  from generate_series(1, )" + streets + ") g").c_str());
        bvxbench::Run(*c, "analyze");
    }
    // The grid: rows that keep an address id each, as a client list keeps its addresses.
    if (Count(*c, "(select count(*) from pg_tables where tablename = 'address_bench_grid')") == 0) {
        const std::string n = std::to_string(kAddresses);
        bvxbench::Run(*c, ("create table address_bench_grid as select g::bigint as row_id, 700000000 + (g * 7919) % " + n
                           + " + 1 as address_id, 'Строка ' || g as name from generate_series(1, " + n + ") g").c_str());
        bvxbench::Run(*c, "alter table address_bench_grid add primary key (row_id)");
        bvxbench::Run(*c, "analyze address_bench_grid");
    }
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

// The session's cache of addresses rows, filled by set selects as the session's container is.
class TBenchAddressData : public IAddressData
{
public:
    explicit TBenchAddressData(TbvxOraConnection &C) : FConn(C) {}
    std::optional<TAddressRow> FindRecord(const QString &, const QString &, qint64 key) override
    {
        if (auto it = FRows.constFind(key); it != FRows.cend())
            return *it;
        FindRecords({}, {}, {key});
        if (auto it = FRows.constFind(key); it != FRows.cend())
            return *it;
        return std::nullopt;
    }
    void FindRecords(const QString &, const QString &, const QList<qint64> &keys) override
    {
        QStringList missing;
        for (qint64 k : keys)
            if (!FRows.contains(k))
                missing << QString::number(k);
        for (qsizetype i = 0; i < missing.size(); i += 20000) {
            auto r = FConn.Select(QStringLiteral("select address_id, display_name from addresses "
                                                 "where address_id = any('{%1}'::bigint[])")
                                      .arg(missing.mid(i, 20000).join(u',')),
                                  TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
            for (; !r->Eof(); r->Next())
                FRows.insert(r->GetAsInteger(0), TAddressRow{{QStringLiteral("address_id"), r->GetAsInteger(0)},
                                                             {QStringLiteral("display_name"), r->GetAsString(1)}});
        }
    }
    // As the session does: the texts of a column apart from the rows, by set selects.
    void FindDisplayNames(const QList<qint64> &ids) override
    {
        ++FByKey;
        std::vector<qint64> wanted;
        wanted.reserve(size_t(ids.size()));
        for (qint64 id : ids)
            if (!FNames.contains(id) && !FMissing.contains(id))
                wanted.push_back(id);
        if (wanted.empty())
            return;
        std::sort(wanted.begin(), wanted.end());
        wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
        FNames.reserve(FNames.size() + qsizetype(wanted.size()));
        QString list;
        list.reserve(qsizetype(wanted.size()) * 12);
        for (qint64 id : wanted) {
            if (!list.isEmpty())
                list += u',';
            list += QString::number(id);
        }
        auto r = FConn.Select(QStringLiteral("select address_id, display_name from addresses "
                                             "where address_id = any('{%1}'::bigint[])")
                                  .arg(list),
                              TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
        for (; !r->Eof(); r->Next())
            FNames.insert(r->GetAsInteger(0), r->GetAsString(1));
        for (qint64 id : wanted)
            if (!FNames.contains(id))
                FMissing.insert(id);
    }
    TNameState CachedDisplayName(qint64 id, QString &Text) override
    {
        if (auto it = FNames.constFind(id); it != FNames.cend()) {
            Text = *it;
            return TNameState::Found;
        }
        return FMissing.contains(id) ? TNameState::Missing : TNameState::Unknown;
    }
    void CheckUp(const QString &) override {}
    std::optional<TAddressRow> Locate(const QString &, const QString &, qint64 key) override
    {
        if (auto it = FRows.constFind(key); it != FRows.cend())
            return *it;
        return std::nullopt;
    }
    void AddRecord(const QString &, const TAddressRow &) override {}
    qint64 ChangeMark(const QString &) override { return 0; }
    QVariant ExecuteProcedure(const QString &, const QVariantMap &, const QString &) override { return {}; }
    QVariant ExecuteBlock(const QString &, const QVariantMap &, const QString &) override { return {}; }
    int FetchedByKey() const { return FByKey; }
    void Clear()
    {
        FByKey = 0;
        FRows.clear();
        FNames.clear();
        FMissing.clear();
    }

private:
    TbvxOraConnection &FConn;
    QHash<qint64, TAddressRow> FRows;
    QHash<qint64, QString> FNames;
    QSet<qint64> FMissing;
    int FByKey = 0;
};

class TBenchSchema : public IAddressSchema
{
public:
    bool IsProcedureExists(const QString &p) override { return p == u"get_address_id"; }
    bool IsContainerExists(const QString &) override { return true; }
    bool IsFieldExists(const QString &, const QString &) override { return true; }
    bool GlobalParamBoolean(const QString &, bool d) override { return d; }
};

// The grid's own query reads the server's text beside each id (a join on addresses, the "_fmt"
// field of an address column); each cell then prints it, as a grid paints the column.
void BM_AddressColumnFormatted(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto c = Connect(host, QString::fromLatin1(kBenchDb));
    TBenchSchema schema;
    TBenchAddressData data(*c);
    TbvxAddressServices s;
    s.Schema = &schema;
    s.Data = &data;
    TbvxAddressServicesScope scope(s);
    QStringList ids, texts;
    for (auto _ : state) {
        data.Clear();
        ids.clear();
        texts.clear();
        auto r = c->Select(QStringLiteral("select g.address_id, a.display_name as address_fmt "
                                          "from address_bench_grid g left join addresses a on a.address_id = g.address_id"),
                           TbuDBQueryOptions(), static_cast<TbuBindVariables *>(nullptr));
        for (; !r->Eof(); r->Next()) {
            ids << r->GetAsString(0);
            texts << r->GetAsString(1);
        }
        for (qsizetype i = 0; i < ids.size(); ++i)
            benchmark::DoNotOptimize(TbvxAddress::FormatInColumn(ids[i], [&] { return ids; }, &texts[i]));
    }
    if (data.FetchedByKey())
        state.SkipWithError("the column looked texts up by key");
    state.counters["rows"] = kAddresses;
}

// A column whose query carries only the ids: the first cell brings in the texts of the column by
// array selects (what a grid without the join pays).
void BM_AddressColumnLookedUpByKey(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto c = Connect(host, QString::fromLatin1(kBenchDb));
    TBenchSchema schema;
    TBenchAddressData data(*c);
    TbvxAddressServices s;
    s.Schema = &schema;
    s.Data = &data;
    TbvxAddressServicesScope scope(s);
    QStringList column;
    for (int i = 1; i <= kAddresses; ++i)
        column << QString::number(kFirstAddress + i);
    // As a grid paints the column: the first cell brings in the texts of all of it.
    for (auto _ : state) {
        data.Clear();
        for (const QString &id : column)
            benchmark::DoNotOptimize(TbvxAddress::FormatInColumn(id, [&] { return column; }));
    }
    state.counters["rows"] = kAddresses;
}

// The same ids and texts of the grid's rows by the same join, through plain libpq, every value
// read as text.
void BM_AddressColumnSetSelect(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    bvxbench::PGPtr c = bvxbench::Connect(host, kBenchDb);
    bvxbench::Exec(c.get(), "set search_path = brovix, oracle, pg_catalog, public");
    int rows = 0;
    for (auto _ : state) {
        PGresult *r = PQexec(c.get(), "select g.address_id, a.display_name from address_bench_grid g "
                                      "left join addresses a on a.address_id = g.address_id");
        rows = PQntuples(r);
        for (int i = 0; i < rows; ++i) {
            benchmark::DoNotOptimize(QString::fromUtf8(PQgetvalue(r, i, 0), PQgetlength(r, i, 0)));
            benchmark::DoNotOptimize(QString::fromUtf8(PQgetvalue(r, i, 1), PQgetlength(r, i, 1)));
        }
        PQclear(r);
    }
    if (rows != kAddresses)
        state.SkipWithError("the grid's rows were not all read");
    state.counters["rows"] = kAddresses;
}

TCitiesStreetsQuery TreeQuery()
{
    TCitiesStreetsQuery q;
    q.Street = QStringLiteral("Садовая 1234");
    return q;
}

void BM_AddressTreeSearch(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto c = Connect(host, QString::fromLatin1(kBenchDb));
    qint64 rows = 0;
    for (auto _ : state)
        rows += CitiesStreetsData::Select(c.get(), TreeQuery()).size();
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}

// The same streets by the same indexed condition, without the cities above them.
void BM_AddressTreeIndexedStreets(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto c = Connect(host, QString::fromLatin1(kBenchDb));
    TbuBindVariables b;
    b.Add(QStringLiteral("a_street"), TreeQuery().Street.toUpper());
    qint64 rows = 0;
    for (auto _ : state) {
        auto r = c->Select(QStringLiteral("select s.street_id, s.city_id, s.name, s.zip_code from streets s "
                                          "where upper(s.name) like :a_street || '%' or upper(s.name) like '% ' || :a_street || '%'"),
                           TbuDBQueryOptions(), &b);
        for (; !r->Eof(); r->Next()) {
            benchmark::DoNotOptimize(r->GetAsString(2));
            ++rows;
        }
    }
    state.counters["rows"] = benchmark::Counter(double(rows), benchmark::Counter::kAvgIterations);
}

// A search result of 20,000 rows shown as the tree: 1,000 cities nested four deep, 19,000 streets
// under them, a tenth of them marked as found (their cities opened).
void BM_AddressTree20kRowsShown(benchmark::State &state)
{
    QList<TCitiesStreetsRow> rows;
    constexpr int kCities = 1000, kRows = 20000;
    for (int i = 1; i <= kCities; ++i) {
        TCitiesStreetsRow r;
        r.TreeId = u'C' + QString::number(i);
        r.TreePid = i <= 10 ? QStringLiteral("C") : u'C' + QString::number(i / 10);
        r.Id = i;
        r.Name = QStringLiteral("Сосновка %1").arg(i);
        r.FullName = QStringLiteral("с. ") + r.Name;
        r.ObjType = QStringLiteral("село");
        rows << r;
    }
    for (int i = 1; i <= kRows - kCities; ++i) {
        TCitiesStreetsRow r;
        r.Level = 1;
        r.TreeId = u'S' + QString::number(i);
        r.TreePid = u'C' + QString::number(1 + i % kCities);
        r.Id = i;
        r.Name = QStringLiteral("Садовая %1").arg(i);
        r.FullName = QStringLiteral("ул. ") + r.Name;
        r.ObjType = QStringLiteral("улица");
        r.ZipCode = QStringLiteral("%1").arg(100000 + i);
        r.Found = i % 10 == 0;
        rows << r;
    }
    QTreeWidget tree;
    tree.setHeaderLabels({QStringLiteral("Наименование"), QStringLiteral("Тип"), QStringLiteral("Индекс")});
    tree.resize(660, 560);
    tree.show();
    for (auto _ : state) {
        FillCitiesStreetsTree(&tree, rows, false);
        QApplication::processEvents();
    }
    state.counters["rows"] = kRows;
}

} // namespace

BENCHMARK(BM_AddressTree20kRowsShown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddressColumnFormatted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddressColumnLookedUpByKey)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddressColumnSetSelect)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddressTreeSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AddressTreeIndexedStreets)->Unit(benchmark::kMillisecond)->UseRealTime();

BVX_BENCH_GOAL("address column, 100,000 rows (30,000 quick)", "BM_AddressColumnFormatted", "BM_AddressColumnSetSelect",
               "plain libpq: the same join of the grid's ids and their texts, every value read as text", 2.0);
BVX_BENCH_GOAL("address tree search, 1,000,000 streets (200,000 quick)", "BM_AddressTreeSearch", "BM_AddressTreeIndexedStreets",
               "the same streets by the same indexed condition, without the walk up their cities, every row read", 3.0);
