// Custom parameters on a generated database (bvx_params_bench, made from BROVIX_BENCH_DB):
// - the client list of 100,000 clients (10,000 quick) with 8 extra parameter columns (goal 3):
//   the clients container with the list's own columns, filled by its select as the list loads
//   it; the extra columns are the chooser's fields (their per-cell expressions) with the one join
//   that reads them after the list's table (the clients' row of shown values). The reference is a
//   hand-written select of the same rows and columns, the parameters pivoted from their table,
//   every value read. The same columns cell by cell, and the list without the parameter columns,
//   are printed beside it;
// - one client's change history among 10,000,000 history rows (500,000 quick), as the history
//   frame selects it (the tables' logged columns read once, the client and description
//   functions), against a hand-written select of the same rows and columns by the history index
//   (goal 2).
// Both sides run through the program's connection, read to their last row. Generation runs once
// with the triggers off; the database is kept for later runs.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "base/ora_connection.h"
#include "containers/container_database.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "parameters/custom_params.h"

#include <QHash>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace {

const char *kBenchDb = "bvx_params_bench";
const qint64 kBase = 950000000;
const int kClients = bvxbench::Sized(10000, 100000);
const long kHistoryRows = bvxbench::Sized(500000L, 10000000L);
const qint64 kHistoryClient = kBase + 4321;

using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

bool Prepare(QString &Host)
{
    static int state = 0;
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    // The values and the shown values their triggers keep (a database made before those is made again).
    const std::string clients = std::to_string(kClients);
    if (Scalar(c.get(), "select count(*) from client_params where client_id > 950000000") != std::to_string(8 * kClients)
        || Scalar(c.get(), "select count(*) from client_params_shown where pv_key > 950000000") != clients) {
        std::fprintf(stderr, "custom_params_bench: generating %d clients with 8 parameters each...\n", kClients);
        Exec(c.get(), "begin");
        Exec(c.get(), "set local session_replication_role = replica");
        Exec(c.get(), "delete from client_params where client_id > 950000000");
        Exec(c.get(), "delete from clients where client_id > 950000000");
        Exec(c.get(), std::string(R"(
insert into category_types (category_type, name) values ('Q', 'Бенч') on conflict do nothing;
insert into category_type_tables (category_type, table_name) values ('Q', 'client_params') on conflict do nothing;
insert into parameter_categories (param_category_id, category_type, name, code)
  values (950000001, 'Q', 'Бенч', 'BENCH') on conflict do nothing;
insert into parameter_types (param_code, param_category_id, name, value_type, position)
select 'BP_' || g, 950000001, 'Параметр ' || g, 'C', g from generate_series(1, 8) g on conflict do nothing;
insert into clients (client_id, code, name)
select 950000000 + g, 'PRM-' || g, 'Клиент ' || g from generate_series(1, )") + clients + R"() g;
insert into client_params (client_id, param_code, value)
select 950000000 + g, 'BP_' || p, 'Значение ' || g || '/' || p
  from generate_series(1, )" + clients + R"() g, generate_series(1, 8) p;
)");
        Exec(c.get(), "commit");
        Exec(c.get(), "vacuum analyze clients");
        Exec(c.get(), "vacuum analyze client_params");
        Exec(c.get(), "vacuum analyze client_params_shown");
    }
    if (Scalar(c.get(), "select count(*) >= " + std::to_string(kHistoryRows) + " from lg_history") != "t") {
        std::fprintf(stderr, "custom_params_bench: generating %ld history rows...\n", kHistoryRows);
        Exec(c.get(), "begin");
        Exec(c.get(), "set local session_replication_role = replica");
        Exec(c.get(), "drop index if exists lg_history_key_ix");
        Exec(c.get(), "drop index if exists lg_history_date_ix");
        // A tenth as many keys of clients, their parameters and contracts, ten changes each.
        Exec(c.get(), std::string(R"(
insert into lg_history (pk_ids, table_field_name, date_change, pre_value, new_value, session_id, personal_id)
select case g % 3 when 0 then (950000000 + g / 10 % )") + clients + R"()::text
                  when 1 then (950000000 + g / 10 % )" + clients + R"()::text || '|BP_' || (g % 8 + 1)
                  else (960000000 + g / 10)::text end,
       case g % 3 when 0 then case when g % 2 = 0 then 'CLIENTS.NAME' else 'CLIENTS.STATE_ID' end
                  when 1 then 'CLIENT_PARAMS.VALUE'
                  else 'CLIENT_CONTRACTS.CONTRACT_STATE_ID' end,
       timestamp '2020-01-01' + (g % 2000000) * interval '1 minute',
       'было ' || g, 'стало ' || g, g % 5000, null
  from generate_series(1, )" + std::to_string(kHistoryRows) + R"() g;
)");
        Exec(c.get(), "create index lg_history_key_ix on lg_history (table_field_name, pk_ids)");
        Exec(c.get(), "create index lg_history_date_ix on lg_history (date_change)");
        Exec(c.get(), "commit");
        Exec(c.get(), "vacuum analyze lg_history");
    }
    bvxbench::MarkGenerated(Host, kBenchDb);
    state = 1;
    return true;
}

using Clock = std::chrono::steady_clock;

template <typename F>
double Seconds(F &&Run)
{
    const auto t0 = Clock::now();
    Run();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::unique_ptr<TbvxOraConnection> Ours(const QString &Host)
{
    bvxbench::App();
    auto c = std::make_unique<TbvxOraConnection>();
    c->SetDatabase(Host + QLatin1Char('/') + QString::fromLatin1(kBenchDb));
    c->SetLoginPrompt(lmNone);
    c->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    c->Connect();
    return c;
}

// Every value of every row, as a list holding the rows reads them.
long ReadAllValues(TbvxOraConnection *C, const QString &Sql)
{
    auto r = C->Select(Sql, TbuDBQueryOptions(), QVariantList{});
    long rows = 0;
    const int n = r->FieldCount();
    for (; !r->Eof(); r->Next()) {
        for (int i = 0; i < n; ++i)
            benchmark::DoNotOptimize(r->GetAsVariant(i));
        ++rows;
    }
    return rows;
}

long ReadAll(TbvxOraConnection *C, const QString &Sql, const QVariantList &Binds)
{
    auto r = C->Select(Sql, TbuDBQueryOptions(), Binds);
    long rows = 0;
    while (!r->Eof()) {
        ++rows;
        r->Next();
    }
    return rows;
}

void Report(benchmark::State &state, const char *What, double Ours, double Ref, long N, long Rows, double Goal)
{
    const double ratio = Ref > 0 ? Ours / Ref : 0;
    state.counters["rows"] = double(Rows);
    state.counters["ours_ms"] = 1000 * Ours / double(N);
    state.counters["ref_ms"] = 1000 * Ref / double(N);
    state.counters["ratio"] = ratio;
    state.counters["goal"] = Goal;
    std::fprintf(stderr, "%s: %.2f ms against %.2f ms, ratio %.2f (goal %.1f)%s\n", What, 1000 * Ours / double(N),
                 1000 * Ref / double(N), ratio, Goal, ratio <= Goal ? "" : " -- over the goal");
}

// The data columns of the client list (the clients container of the core's metadata).
void AddListColumns(TbuDataContainer *C)
{
    const struct
    {
        const char *Name;
        TbuDataType Type;
    } kColumns[] = {
        {"client_id", ftuInteger}, {"code", ftuString}, {"name", ftuString}, {"known_building_id", ftuInteger},
        {"export_code", ftuString}, {"physical", ftuBoolean}, {"state_id", ftuInteger}, {"private", ftuBoolean},
        {"activity_id", ftuInteger}, {"client_group_id", ftuInteger}, {"legal_address_str", ftuString},
        {"legal_address_fmt", ftuString}, {"postal_address_str", ftuString}, {"postal_address_fmt", ftuString},
        {"delivery_address_str", ftuString}, {"delivery_address_fmt", ftuString}, {"remark", ftuString},
        {"app", ftuString}, {"resident", ftuBoolean}, {"can_use_info", ftuBoolean}, {"country_id", ftuInteger},
        {"payment_scheme", ftuInteger}, {"manager_id", ftuInteger}, {"client_type_id", ftuInteger},
        {"prev_client_id", ftuInteger}, {"begin_dt", ftuDate}, {"end_dt", ftuDate}, {"inn", ftuString},
        {"client_form_id", ftuInteger}, {"company_id", ftuInteger}, {"company_info_id", ftuInteger},
        {"create_dt", ftuDateTime}, {"owner", ftuInteger}, {"changed", ftuDateTime}, {"changer", ftuInteger},
    };
    for (const auto &F : kColumns)
        C->CreateField(QLatin1String(F.Name), fkData, F.Type,
                       qstrcmp(F.Name, "client_id") == 0 ? TbuFieldOptions(ffuPrimaryKey) : TbuFieldOptions(),
                       QLatin1String(F.Name));
}

void BM_ClientListWithEightParameterColumns(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto c = Ours(host);
    TbuDatabase database(c.get());
    TbuDataContainer *plain = database.CreateContainer(QStringLiteral("clients"), QStringLiteral("clients"));
    TbuDataContainer *list = database.CreateContainer(QStringLiteral("clients_xc"), QStringLiteral("clients"));
    AddListColumns(plain);
    AddListColumns(list);
    // As the chooser makes them: a string field whose reference is the cell's expression, the
    // code a literal; the list's select takes them from one join on the key column.
    QStringList codes, names;
    QHash<QString, QString> joined;
    for (int i = 1; i <= 8; ++i) {
        const QString code = QStringLiteral("'BP_%1'").arg(i), name = QStringLiteral("__cpBENCH%1").arg(i);
        list->CreateField(name, fkData, ftuString, TbuFieldOptions(ffuSQLSkipInsert) | ffuSQLSkipUpdate,
                          TCustomParamsHelper::ValueExpression(QStringLiteral("bvx_fmt.client_param"), QStringLiteral("client_id"), code));
        codes << code;
        names << name;
        joined.insert(name, QStringLiteral("bvx_xc0.v%1").arg(i - 1));
    }
    const QString join = TCustomParamsHelper::ValuesJoin(QStringLiteral("bvx_fmt.client_param"), QStringLiteral("client_id"),
                                                         codes, QStringLiteral("bvx_xc0"));
    const QString where = QStringLiteral("client_id > 950000000");
    long rows = 0;
    auto load = [&](TbuDataContainer *C) {
        C->SQLCheckUp(false, true, where, {}, QString(), QString());
        rows = long(C->Records()->RecordCount());
    };
    auto runOurs = [&] {
        list->SetSQLSelectJoins(join, joined);
        load(list);
    };
    auto runPlain = [&] { load(plain); };
    auto runCells = [&] {
        list->SetSQLSelectJoins(QString(), {});
        load(list);
    };
    // The same rows and columns by hand: the list's columns, the eight values pivoted from the
    // parameters' table, every value read.
    QStringList columns, pivot;
    for (TbuField *fd : plain->DataFields())
        columns << QStringLiteral("c.") + fd->RefName();
    for (int i = 1; i <= 8; ++i) {
        columns << QStringLiteral("p.v%1").arg(i);
        pivot << QStringLiteral("max(value) filter (where param_code = 'BP_%1') as v%1").arg(i);
    }
    const QString bare = QStringLiteral("select ") + columns.join(u", ") + QStringLiteral(" from clients c left join (select client_id, ")
                         + pivot.join(u", ")
                         + QStringLiteral(" from client_params where client_id > 950000000 group by client_id) p"
                                          " on p.client_id = c.client_id where c.client_id > 950000000");
    long bareRows = 0;
    auto runBare = [&] { bareRows = ReadAllValues(c.get(), bare); };
    runOurs();
    // Both ways show the same values.
    {
        TbuDataContainer *cells = database.CreateContainer(QStringLiteral("clients_cells"), QStringLiteral("clients"));
        AddListColumns(cells);
        for (int i = 0; i < 8; ++i)
            cells->CreateField(names[i], fkData, ftuString, TbuFieldOptions(ffuSQLSkipInsert) | ffuSQLSkipUpdate,
                               list->FieldByName(names[i])->RefName());
        cells->SQLCheckUp(false, true, where, {}, QString(), QString());
        long differ = 0;
        QHash<qint64, TbuRecord> byId;
        for (TbuRecord r : *cells->Records())
            byId.insert(cells->FieldByName(u"client_id")->AsInt64(r), r);
        for (TbuRecord r : *list->Records()) {
            TbuRecord o = byId.value(list->FieldByName(u"client_id")->AsInt64(r));
            for (const QString &n : names)
                differ += !o || list->FieldByName(n)->AsString(r) != cells->FieldByName(n)->AsString(o);
        }
        if (differ) {
            state.SkipWithError("the joined columns differ from the cells' expressions");
            return;
        }
    }
    runPlain();
    runBare();
    if (bareRows != rows) {
        state.SkipWithError("the hand-written select reads other rows than the list");
        return;
    }
    double o = 0, p = 0, cl = 0, b = 0;
    long n = 0;
    for (auto _ : state) {
        o += Seconds(runOurs);
        p += Seconds(runPlain);
        cl += Seconds(runCells);
        b += Seconds(runBare);
        ++n;
    }
    state.counters["cells_ms"] = 1000 * cl / double(n);
    state.counters["plain_ms"] = 1000 * p / double(n);
    std::fprintf(stderr, "client list: the same columns cell by cell %.2f ms (ratio %.2f); the list without the parameter "
                         "columns %.2f ms (the joined list's ratio to it %.2f)\n",
                 1000 * cl / double(n), b > 0 ? cl / b : 0, 1000 * p / double(n), p > 0 ? o / p : 0);
    Report(state, "client list with 8 parameter columns", o, b, n, rows, 3.0);
}

void BM_OneClientsHistory(benchmark::State &state)
{
    QString host;
    if (!Prepare(host)) {
        state.SkipWithError("BROVIX_BENCH_PGHOST is not set: no cluster to measure against");
        return;
    }
    auto c = Ours(host);
    // The history frame's record-mode select for the client's key: the tables' logged columns
    // are read once per frame, each refresh binds them.
    QStringList fields, tables, columns, types;
    {
        auto r = c->Select(QStringLiteral("select table_field_name, table_name, column_name, data_type "
                                          "from bvx_lg_columns(:1, :2, :3)"),
                           TbuDBQueryOptions(),
                           QVariantList{QStringLiteral("BROVIX"), QStringLiteral("CLIENTS"), QStringLiteral("CLIENTS_TBL")});
        for (; !r->Eof(); r->Next()) {
            fields << r->GetAsString(0);
            tables << r->GetAsString(1);
            columns << r->GetAsString(2);
            types << r->GetAsString(3);
        }
    }
    const QString frame = QStringLiteral(
        "SELECT h.pk_ids, h.table_field_name, h.date_change, h.pre_value, h.new_value, h.session_id,\n"
        "       h.personal_id, h.client, h.table_name, h.field_name, h.data_type, h.remark\n"
        "  FROM bvx_lg_record_history(:1, :2, :3, :4, :5) h\n"
        " WHERE true\n");
    const QVariantList binds{fields.join(u','), tables.join(u','), columns.join(u','), types.join(u','),
                             QString::number(kHistoryClient)};
    // The same rows and columns by hand: the client's name, each logged column's table, name and
    // type from the same list, and no description, which the clients' own columns have none of.
    QStringList logged;
    for (qsizetype i = 0; i < fields.size(); ++i)
        logged << QStringLiteral("('%1', '%2', '%3', '%4')").arg(fields[i], tables[i], columns[i], types[i]);
    const QString bare = QStringLiteral("select h.pk_ids, h.table_field_name, h.date_change, h.pre_value, h.new_value, "
                                        "h.session_id, h.personal_id, (select n.name from clients n where n.client_id = "
                                        "cast(:2 as bigint)), c.t, c.c, c.d, null::varchar from lg_history h join (values ")
                         + logged.join(u", ")
                         + QStringLiteral(") c(f, t, c, d) on c.f = h.table_field_name where h.pk_ids = :1");
    long rows = 0, bareRows = 0;
    auto runOurs = [&] { rows = ReadAll(c.get(), frame, binds); };
    auto runBare = [&] { bareRows = ReadAll(c.get(), bare, {QString::number(kHistoryClient), kHistoryClient}); };
    runOurs();
    runBare();
    if (rows != bareRows || rows == 0) {
        state.SkipWithError("the history and the hand-written select read different rows");
        return;
    }
    double o = 0, b = 0;
    long n = 0;
    for (auto _ : state) {
        o += Seconds(runOurs);
        b += Seconds(runBare);
        ++n;
    }
    state.counters["bare_rows"] = double(bareRows);
    Report(state, "one client's history", o, b, n, rows, 2.0);
}

} // namespace

BENCHMARK(BM_ClientListWithEightParameterColumns)->Unit(benchmark::kMillisecond)->Iterations(bvxbench::Sized(1, 3));
BENCHMARK(BM_OneClientsHistory)->Unit(benchmark::kMillisecond)->Iterations(20);

BVX_BENCH_OWN_GOAL("client list with 8 parameter columns (100,000 clients; 10,000 quick)",
                   "BM_ClientListWithEightParameterColumns",
                   "hand-written select of the same rows and columns, the parameters pivoted from their table, every "
                   "value read through the same connection", 3.0);
BVX_BENCH_OWN_GOAL("one client's change history (10,000,000 rows; 500,000 quick)",
                   "BM_OneClientsHistory",
                   "hand-written select of the same history rows and columns by the history index, read through the "
                   "same connection", 2.0);

