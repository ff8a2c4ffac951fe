// The subscriber-data export in format 2.0 over 10,000 clients with three resources each (a
// telephone number, an IP address and an e-mail address) and their parameters, all three files
// written, against the bare join of the same clients, contracts, resources and parameters read
// back row by row and written as delimited lines to a file per kind. The goal is 3x of the bare join at most. The rows live in a database of their own
// (bvx_sorm_export_bench, made from BROVIX_BENCH_DB). Also the export's parameter lookups
// against a plain QHash (2x at most), in memory.
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "interception/data/sorm_export.h"

#include "base/db_records.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

const char *kBenchDb = "bvx_sorm_export_bench";
// Client ids run from 930000001 to 930010000. The generator's SQL spells the same range as
// 930000000 + g for g from 1 to 10000, so a change here has to be made there too.
const qint64 kFirst = 930000001, kClients = 10000;

using bvxbench::Connect;
using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

// Fills Host and makes sure the bench rows exist. Target runs on every call, before the cached
// state is looked at, because each caller passes its own Host and needs it set; the generation
// itself is tried once per process.
bool Prepare(QString &Host)
{
    static int state = 0; // 0 not tried, 1 ready, -1 failed
    QString db;
    if (!bvxbench::Target(Host, db))
        return false;
    if (state)
        return state > 0;
    // Counts as failed until the last step is reached, so a call left early through an exception
    // is not tried again by the next case.
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    // 10,000 clients with three resources each make 30000, compared as text. Wire ids start at
    // 930000003, above the bound; any other count starts the generation.
    if (Scalar(c.get(), "select count(*) from client_wires where wire_id > 930000000") != "30000") {
        std::fprintf(stderr, "sorm_export_bench: generating 10,000 clients with 30,000 resources...\n");
        Exec(c.get(), "begin");
        Exec(c.get(), "set role brovix_owner");
        // The dictionary rows may already be in the database this one is made from, hence their
        // "on conflict do nothing". Client, contract and service group share one id, 930000000 +
        // g, so each client has exactly one of each and its resources are not multiplied in a
        // join. Optional columns are left partly empty on purpose of the data's shape: the postal
        // address is set for every third client and null for the others.
        Exec(c.get(), R"(
insert into wire_types (wire_type, name) values ('P', 'Телефон'), ('N', 'IP-адрес'), ('E', 'E-mail') on conflict do nothing;
insert into sorm_wire_kinds (wire_type, kind) values ('P', 'T'), ('N', 'I'), ('E', 'E') on conflict do nothing;
insert into wire_type_states (state_id, name, code) values ('A', 'Активен', 'ACTIVE') on conflict do nothing;
insert into service_classes (service_class, name) values ('T', 'Телефония'), ('I', 'Интернет') on conflict do nothing;
insert into contract_state_types (contract_state_id, name) values (6, 'Действует') on conflict do nothing;
insert into sources (source_id, name, service_class, protocol) values (930000001, 'Bench source', 'I', null)
  on conflict do nothing;
insert into parameter_types (param_code, param_category_id, name)
select c, (select param_category_id from parameter_categories where code = 'SYSTEM'), c
  from unnest(array['SORM_ABONENT', 'C_INN', 'WORK.PHONE', 'SORM_LOGIN']) c on conflict do nothing;
insert into clients (client_id, code, name, physical, legal_address_str, postal_address_str, remark)
select 930000000 + g, 'SORM-' || g, case when g % 2 = 0 then 'Абонентов Абонент ' || g else 'ООО «Бенч ' || g || '»' end,
       g % 2, 'г. Москва, ул. Тестовая, д. ' || g % 200, case when g % 3 = 0 then 'а/я ' || g end, 'клиент ' || g
  from generate_series(1, 10000) g;
insert into client_contracts (contract_id, client_id, ident, begin_dt)
select 930000000 + g, 930000000 + g, 'Д-' || g, '2022-01-01' from generate_series(1, 10000) g;
insert into service_groups (service_group_id, contract_id, name)
select 930000000 + g, 930000000 + g, 'Связь' from generate_series(1, 10000) g;
insert into client_params (client_id, param_code, value)
select 930000000 + g, p, p || ' ' || g from generate_series(1, 10000) g cross join unnest(array['C_INN', 'WORK.PHONE']) p;
)");
        // A role set with a plain "set role" outlives the commit, so it is put back before the
        // transaction ends.
        Exec(c.get(), "reset role");
        Exec(c.get(), "commit");
        // The name check locks each new resource's name: a thousand clients per transaction.
        for (int part = 0; part < 10; ++part) {
            // Part 0 covers clients 1 to 1000, part 9 covers 9001 to 10000; both ends are
            // inclusive in generate_series.
            const std::string from = std::to_string(part * 1000 + 1), to = std::to_string(part * 1000 + 1000);
            Exec(c.get(), "begin");
            Exec(c.get(), "set role brovix_owner");
            Exec(c.get(), "insert into client_wires (wire_id, service_group_id, name, source_id, wire_type, state_id, "
                          "begin_dt, remark) select 930000000 + g * 3 + k, 930000000 + g, case k when 0 then '49590' || "
                          "lpad(g::text, 5, '0') when 1 then '10.' || g / 256 % 256 || '.' || g % 256 || '.1' else 'user' "
                          "|| g || '@bench.ru' end, 930000001, case k when 0 then 'P' when 1 then 'N' else 'E' end, 'A', "
                          "'2023-01-01', 'ресурс ' || k from generate_series(" + from + ", " + to
                              + ") g cross join generate_series(0, 2) k");
            // The login belongs to the k = 1 wire, the IP address. This insert must follow the one
            // above, which creates the wires of the same part.
            Exec(c.get(), "insert into client_wire_params (wire_id, param_code, begin_date, value) select 930000000 + g * 3 "
                          "+ 1, 'SORM_LOGIN', '2023-01-01', 'login' || g from generate_series(" + from + ", " + to + ") g");
            Exec(c.get(), "reset role");
            Exec(c.get(), "commit");
        }
        // Gives the planner fresh statistics after the bulk load, before either side is timed.
        Exec(c.get(), "analyze");
        bvxbench::MarkGenerated(Host, kBenchDb);
    }
    state = 1;
    return true;
}

enum TRead { trExport, trBareJoin };

// Runs either side under the same preparation: both connections, the folder and the id list are
// made before the timed loop whichever side is asked for. Each side leaves in rows the count of
// its last pass, which is checked once after the loop.
void Read(benchmark::State &State, TRead AWhat)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    bvxbench::App();
    TbvxOraConnection db;
    db.SetDatabase(host + u'/' + QString::fromLatin1(kBenchDb));
    db.SetLoginPrompt(lmNone);
    db.SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("1000"));
    db.Connect();
    bvxbench::PGPtr plain = Connect(host, kBenchDb);
    // The bare select names its tables without a schema, so this session has to find them through
    // the path.
    Exec(plain.get(), "set search_path = brovix, oracle, pg_catalog, public");
    // Removed with its files when the function returns; every pass writes into this same folder.
    QTemporaryDir dir;
    TSormExportParams p;
    p.Version = sv20;
    p.Folder = dir.path();
    // A fixed day keeps the result independent of the clock. It lies after the 2023-01-01 start of
    // the resources and must stay equal to the work date in the bare join.
    p.Today = p.WorkDate = QDate(2024, 3, 5);
    for (qint64 i = 0; i < kClients; ++i)
        p.ClientIds << kFirst + i;
    QStringList ids;
    for (qint64 id : p.ClientIds)
        ids << QString::number(id);
    // All ids travel as one array literal, "{930000001,930000002,...}", which the select casts to
    // bigint[].
    const QString idArray = u'{' + ids.join(u',') + u'}';
    qint64 rows = 0;
    for (auto _ : State) {
        if (AWhat == trExport) {
            TSormExport run(&db, p);
            rows = run.Run().Rows;
        } else {
            rows = 0;
            // The same rows with the parameters the files carry, in the files' order, written as
            // delimited lines to a file per resource kind, as the export writes its three.
            const std::string ids = idArray.toStdString(), work = "2024-03-05 00:00:00";
            // Holds bare pointers into the two strings above, which therefore have to live until
            // the query returns.
            const char *values[] = {ids.c_str(), work.c_str()};
            // The client parameters are folded into one string per client first; joined directly,
            // two parameters would double the 30,000 rows. The login is a left join because two of
            // three resources have none. Null types let the server infer them from the casts, and
            // the final 0 asks for text results.
            PGresult *r = PQexecParams(
                plain.get(),
                "select c.client_id, c.code, c.name, c.physical, c.remark, c.legal_address_str, c.postal_address_str, "
                "cc.contract_id, cc.ident, cc.begin_dt, w.wire_id, w.phone, w.kind, w.remark, w.begin_dt, w.end_dt, "
                "cp.params, wp.value from clients c "
                "join client_contracts cc on cc.client_id = c.client_id "
                "join sorm_client_phones w on w.contract_id = cc.contract_id "
                "left join (select p.client_id, string_agg(p.param_code || '=' || p.value, ',') params "
                "from client_params p where p.client_id = any(cast($1 as bigint[])) group by p.client_id) cp "
                "on cp.client_id = c.client_id "
                "left join client_wire_params wp on wp.wire_id = w.wire_id and wp.param_code = 'SORM_LOGIN' "
                "and wp.begin_date <= cast($2 as timestamp) and (wp.end_date is null or wp.end_date > cast($2 as timestamp)) "
                "where c.client_id = any(cast($1 as bigint[])) order by c.client_id, cc.contract_id, w.wire_id",
                2, nullptr, values, nullptr, nullptr, 0);
            if (PQresultStatus(r) != PGRES_TUPLES_OK) {
                State.SkipWithError(PQerrorMessage(plain.get()));
                PQclear(r);
                return;
            }
            // Column 12 is the resource kind; each kind's whole text is gathered in memory and
            // written out in one go.
            std::map<std::string, std::string> files;
            for (int row = 0, n = PQntuples(r); row < n; ++row) {
                std::string &out = files[PQgetvalue(r, row, 12)];
                // The 18 columns of the select in order; the indexes 10 and 12 used in this loop
                // also depend on that order. A null comes back from libpq as an empty string and
                // is written as "".
                for (int i = 0; i < 18; ++i) {
                    if (i)
                        out += ';';
                    out += '"';
                    out.append(PQgetvalue(r, row, i), size_t(PQgetlength(r, row, i)));
                    out += '"';
                }
                out += "\r\n";
                // Column 10 is the wire id, so each resource row counts once.
                rows += std::atoll(PQgetvalue(r, row, 10)) > 0 ? 1 : 0;
            }
            // The texts are copies by now, so the result can go before the files are written.
            PQclear(r);
            for (const auto &[kind, text] : files) {
                QFile f(dir.filePath(u"bare_"_qs + QString::fromStdString(kind) + u".txt"_qs));
                // Opening for writing only truncates the file, so a later pass replaces the
                // earlier one's text instead of appending. A short write counts as a failure too.
                if (!f.open(QIODevice::WriteOnly) || f.write(text.data(), qint64(text.size())) != qint64(text.size())) {
                    State.SkipWithError("the bare rows' file was not written");
                    return;
                }
            }
        }
    }
    // Three resources per client, 30000 rows, are expected from both sides; a side that read less
    // would otherwise show a flattering time.
    if (rows != 3 * kClients) {
        State.SkipWithError(("rows " + std::to_string(rows)).c_str());
        return;
    }
    State.counters["rows"] = double(rows);
}

// The parameter lookups of the export: 100,000 clients with 10 of 30 codes each (1,000,000
// rows, a third of the codes with a type default), every client asked for all 30 codes in a
// row as the builders ask, against a plain QHash keyed by client and code. Both give the same
// values; the figure is the time of the 3,000,000 lookups.
const int kLookupClients = 100000, kCodes = 30, kCodesEach = 10;

// Gives SORM_CODE_00 to SORM_CODE_29, zero-padded to two digits.
QStringList LookupCodes()
{
    QStringList codes;
    for (int i = 0; i < kCodes; ++i)
        codes << QStringLiteral("SORM_CODE_%1").arg(i, 2, 10, QLatin1Char('0'));
    return codes;
}

// Calls Row for every client and code, the same rows in the same order for both lookup cases. The
// step of 3 over 30 codes gives ten different codes per client: client 0 gets 0, 3, ... 27, client
// 1 gets 7, 10, ... 28, 1, 4. Defaults sit on the multiples of 3, so every third client holds
// values for exactly those codes, while the others fall back to a default for ten codes and find
// nothing for ten more.
template <typename F>
void EachRow(F &&Row)
{
    const QStringList codes = LookupCodes();
    for (qint64 c = 0; c < kLookupClients; ++c)
        for (int k = 0; k < kCodesEach; ++k)
            Row(kFirst + c, codes.at(int((c * 7 + k * 3) % kCodes)), QStringLiteral("значение %1").arg(c * 10 + k));
}

void BM_SormParams_Lookups100kClients30Codes(benchmark::State &State)
{
    const QStringList codes = LookupCodes();
    TSormParams::TDefaults defaults;
    for (int i = 0; i < kCodes; i += 3)
        defaults.Add(codes.at(i), QStringLiteral("по умолчанию"));
    // Takes the defaults by address; they are declared first and so are destroyed after it.
    TSormParams params(&defaults);
    EachRow([&](qint64 Id, const QString &Code, const QString &Value) { params.Add(Id, Code, Value); });
    qint64 sum = 0;
    for (auto _ : State) {
        // Reset on each pass, so the chars counter is the total of one pass whatever the number of
        // iterations.
        sum = 0;
        for (qint64 c = 0; c < kLookupClients; ++c)
            for (const QString &code : codes)
                sum += params.Value(kFirst + c, code).size();
        benchmark::DoNotOptimize(sum);
    }
    State.counters["chars"] = double(sum);
}

// The same rows, defaults and order of questions as the case above, with the filling likewise
// outside the timed loop. Equal chars counters are the sign that both answered alike; no code
// compares them.
void BM_SormParams_PlainQHash(benchmark::State &State)
{
    const QStringList codes = LookupCodes();
    QHash<QString, QString> defaults;
    for (int i = 0; i < kCodes; i += 3)
        defaults.insert(codes.at(i), QStringLiteral("по умолчанию"));
    QHash<QPair<qint64, QString>, QString> params;
    params.reserve(kLookupClients * kCodesEach);
    EachRow([&](qint64 Id, const QString &Code, const QString &Value) { params.insert({Id, Code}, Value); });
    qint64 sum = 0;
    for (auto _ : State) {
        sum = 0;
        for (qint64 c = 0; c < kLookupClients; ++c)
            for (const QString &code : codes) {
                // The key is a pair built for each lookup; copying the QString into it shares the
                // text rather than duplicating it.
                const auto it = params.constFind({kFirst + c, code});
                // The second hash is asked only on a miss, and a code without a default yields an
                // empty string, adding 0.
                sum += (it != params.constEnd() ? *it : defaults.value(code)).size();
            }
        benchmark::DoNotOptimize(sum);
    }
    State.counters["chars"] = double(sum);
}

void BM_SormExport_Format20Over10kClients(benchmark::State &S) { Read(S, trExport); }
void BM_SormExport_BareJoinOfTheSameClients(benchmark::State &S) { Read(S, trBareJoin); }

} // namespace

// Wall time is measured because much of the work happens in the server's process, which this
// process's CPU time would not show. The two in-memory cases below keep the default CPU time.
BENCHMARK(BM_SormExport_Format20Over10kClients)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SormExport_BareJoinOfTheSameClients)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SormParams_Lookups100kClients30Codes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SormParams_PlainQHash)->Unit(benchmark::kMillisecond);

// The cases are named here by strings, so renaming a benchmark function means changing its name
// here as well.
BVX_BENCH_GOAL("interception export 2.0, 10,000 clients", "BM_SormExport_Format20Over10kClients",
               "BM_SormExport_BareJoinOfTheSameClients",
               "plain libpq: one join of the same clients, contracts, resources and parameters, written as delimited lines to a file per kind",
               3.0);
BVX_BENCH_GOAL("interception parameter lookups, 100,000 x 30", "BM_SormParams_Lookups100kClients30Codes", "BM_SormParams_PlainQHash",
               "a plain QHash keyed by client and code, with the type defaults in a second QHash", 2.0);
