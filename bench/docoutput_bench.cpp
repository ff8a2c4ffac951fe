// The document outputs of bxBill against the database's own work on the same rows, at the sizes
// below (a tenth of them in the quick run), every reference writing its rows to a file too:
// - the differential subscriber file of 300,000 subscribers with 600,000 phones, 5 % of them
//   changed, both snapshots read, compared and written, against COPY of the SQL FULL JOIN of the
//   two snapshots to a file (goal 2x);
// - the accounting table of 100,000 documents with a line each, read, built and written as dBase,
//   against COPY of the same join to a file (goal 2x); the same table as the text file,
//   against COPY of that join to a file (goal 2x);
// - the exchange XML of the same documents in one file, against COPY of its reads to a file
//   (goal 2x).
// - the Sovintel partner files of the same 100,000 documents, read, checked and written, against
//   COPY of the same three selects to a file (goal 2x).
// - Komstar's volumes (1,000,000 calls behind the same documents), assignments and sales book,
//   against COPY of the same three selects to a file (goal 2x).
// The rows live in a database of their own (bvx_docoutput_bench, made from BROVIX_BENCH_DB).
#include <benchmark/benchmark.h>

#include "bench_goals.h"

#include "bench_libpq.h"
#include "bench_target.h"

#include "docoutput/data/c1_export.h"
#include "docoutput/data/cml_export.h"
#include "docoutput/data/partner_export.h"
#include "docoutput/data/rostele_export.h"

#include "base/db_records.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Prepare fills this database, and both Conn and the plain libpq connections open it by this name,
// so an export and its reference read the same rows.
const char *kBenchDb = "bvx_docoutput_bench";
// Sized takes the quick run's figure first and the full run's second. Prepare compares these
// numbers with the row counts it finds, so they decide both how much is generated and whether
// anything is generated.
const int kSubscribers = bvxbench::Sized(30000, 300000), kDocuments = bvxbench::Sized(10000, 100000);
// All these calls belong to one service, so their number does not grow with the documents: 100,000
// calls stand behind 10,000 documents in the quick run and 1,000,000 behind 100,000 in the full
// one.
const int kCalls = bvxbench::Sized(100000, 1000000);

using bvxbench::Exec;
using bvxbench::PGPtr;
using bvxbench::Scalar;

// Fills Host and makes sure the generated rows are there; false tells the caller to skip its
// benchmark. Each data set is recognised by a row count: a count that matches the current size
// skips its generation. Every benchmark calls this before its timed loop, so the generation, which
// can be long, is in no measured time.
bool Prepare(QString &Host)
{
    // Kept over calls: 0 before the first attempt, -1 while one is running or after it did not
    // reach the end, 1 once the data is ready.
    static int state = 0;
    QString db;
    // Asked on every call, before the state is looked at, because each caller needs its own Host
    // filled even when the data was prepared long ago.
    if (!bvxbench::Target(Host, db))
        return false;
    // The counts are checked once per process; later benchmarks get the first attempt's outcome.
    if (state)
        return state > 0;
    // Set before the work starts, so an attempt that is left halfway counts as failed for the
    // benchmarks after it and is not tried again by each of them.
    state = -1;
    PGPtr c = bvxbench::BenchDatabase(Host, db, kBenchDb);
    // The phones are counted rather than the subscribers because their number is exact: two for
    // every g, 600,000 in the full run. The subscriber rows have gaps left on purpose, so their
    // count is not a round figure.
    if (Scalar(c.get(), "select count(*) from rostelecom_exp_wires where exp_id = 902") != std::to_string(2 * kSubscribers)) {
        std::fprintf(stderr, "docoutput_bench: generating two snapshots of %d subscribers...\n", kSubscribers);
        // One transaction for the whole set: an interrupted run leaves nothing of it behind, and
        // the next run finds the wrong count and generates again.
        Exec(c.get(), "begin");
        // Export 901 is the older snapshot, the baseline, and 902 the current one. Both are
        // rebuilt together, since the differences between them come from the same formulas.
        Exec(c.get(), "delete from rostelecom_exps where exp_id in (901, 902)");
        Exec(c.get(), "insert into rostelecom_exps (exp_id) values (901), (902)");
        // Each g becomes one subscriber in both snapshots, with three kinds of difference. Every
        // 20th has another billing street in 902 (subscriber 20: 'Улица 20' becomes 'Новая 20'),
        // which is the 5 % changed. Multiples of 97 are missing from 901 and so appear as new;
        // multiples of 89 are missing from 902 and so appear as gone. A multiple of both, first
        // 8633, is in neither.
        Exec(c.get(), "insert into rostelecom_exp_clients (exp_id, contract_id, subscriber_id, subscriber_name, legal_entity, "
                      "category, inn, kpp, contract_number, contract_date, bank_code, bank_name, settl_account, "
                      "legal_address_post_index, legal_address_city, legal_address_street, legal_address_house, "
                      "bill_address_city, bill_address_street) "
                      "select e, g, g, 'Абонент ' || g, g % 2, 1, lpad(g::text, 10, '7'), '770101001', 'Д-' || g, "
                      "date '2020-01-01' + g % 1000, 44525000 + g % 50, 'Банк ' || g % 50, '4070281' || lpad(g::text, 13, '0'), "
                      "'1' || lpad((g % 99999)::text, 5, '0'), 'Москва', 'Улица ' || g % 700, (g % 150)::text, 'Москва', "
                      "case when e = 902 and g % 20 = 0 then 'Новая ' || g % 700 else 'Улица ' || g % 700 end "
                      "from generate_series(1, " + std::to_string(kSubscribers) + ") g cross join (values (901), (902)) v(e) "
                      "where not (e = 901 and g % 97 = 0) and not (e = 902 and g % 89 = 0)");
        // Subscriber g gets the wires 2g and 2g + 1, so no two subscribers share an id or a
        // number: g = 1 gives wires 2 and 3 with the phones 4950000002 and 4950000003. The price
        // plan changes in 902 where g % 20 = 7, other subscribers than those with a changed
        // street, so a phone can differ while its subscriber's own row does not. The gaps of the
        // subscriber rows are not repeated here.
        Exec(c.get(), "insert into rostelecom_exp_wires (exp_id, wire_id, client_id, phone_number, device, price_plan, "
                      "ldservice, company_code, vat_free) select e, g * 2 + k, g, '495' || lpad((g * 2 + k)::text, 7, '0'), 1, "
                      "case when e = 902 and g % 20 = 7 then 2 else 1 end, 3, 'RT', 0 from generate_series(1, "
                      + std::to_string(kSubscribers) + ") g cross join generate_series(0, 1) k cross join (values (901), "
                      "(902)) v(e)");
        Exec(c.get(), "commit");
        // Fresh statistics let the planner see the new sizes; without them it could choose a plan
        // for the tables as they were and distort both sides of the comparison.
        Exec(c.get(), "analyze rostelecom_exp_clients");
        Exec(c.get(), "analyze rostelecom_exp_wires");
    }
    // The prefix BENCH- marks the generated documents, and every later query finds them by it, so
    // it must stay the same throughout the code and must not be used for other bills.
    if (Scalar(c.get(), "select count(*) from bills where bill_number like 'BENCH-%'") != std::to_string(kDocuments)) {
        std::fprintf(stderr, "docoutput_bench: generating %d documents...\n", kDocuments);
        Exec(c.get(), "begin");
        // The accounting export reads these codes of the document type, the line type and the
        // client. The dBase and text file benchmarks refuse a run that reports any error, so the
        // codes are filled in before the documents are made.
        Exec(c.get(), "update doc_types set export_code = 'СЧ' where doc_type_id = 201");
        Exec(c.get(), "update bill_entry_types set export_code = 'AP'");
        // A client that has a code keeps it; the others get one from their id, such as E-15 for
        // client 15.
        Exec(c.get(), "update clients set export_code = coalesce(export_code, 'E-' || client_id)");
        // Every document belongs to the one contract CNT-2001, so they share one client and one
        // service group. The lateral select gives at most one contract; if there is none, the
        // cross join gives no documents at all. The sums run from 100.25 to 1099.25: BENCH-1 has
        // 101.25, BENCH-999 has 1099.25 and BENCH-1000 is back at 100.25.
        Exec(c.get(), "insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
                      "bill_date, total_sum, nds_sum, currency, bill_number) select cc.client_id, cc.contract_id, "
                      "(select min(service_group_id) from service_groups sg where sg.contract_id = cc.contract_id), 201, "
                      "timestamp '2026-11-01', timestamp '2026-11-30', timestamp '2026-12-01', 100 + g % 1000 + 0.25, "
                      "16.71, 'RUB', 'BENCH-' || g from generate_series(1, " + std::to_string(kDocuments) + ") g "
                      "cross join lateral (select * from client_contracts where export_code = 'CNT-2001' limit 1) cc");
        // One line for each document, carrying its whole sum. The checks on the written files
        // count on exactly one: two dBase records for each document, and two text lines for each
        // document plus one.
        Exec(c.get(), "insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, "
                      "currency, entry_type_id, sort_order) select b.service_group_id, 201, timestamp '2026-11-01', "
                      "b.total_sum, 0, 'Абонентская плата', b.bill_id, 'RUB', (select min(bill_entry_type_id) from "
                      "bill_entry_types), 1 from bills b where b.bill_number like 'BENCH-%'");
        Exec(c.get(), "commit");
        // The whole database this time, since the updates above touched document types, line types
        // and clients besides the two tables that were filled.
        Exec(c.get(), "analyze");
    }
    // Komstar's volumes: a million calls of one service that every benchmark document's line bills.
    if (Scalar(c.get(), "select count(*) from billing_calls where wire = 'BENCH-K'") != std::to_string(kCalls)) {
        std::fprintf(stderr, "docoutput_bench: generating %d calls...\n", kCalls);
        Exec(c.get(), "begin");
        // Codes 990001 to 990050 with the numbers 7401 to 7450. They are the ones the calls below
        // refer to through 990001 + g % 50, so the two ranges have to be changed together.
        Exec(c.get(), "insert into phone_codes (phone_code_id, full_phone_code, phone_code_name) select 990000 + g, "
                      "'7' || (400 + g)::text, 'Направление ' || g from generate_series(1, 50) g on conflict do nothing");
        // A fifth of the calls below are in USD while the documents are in RUB, so a rate dated
        // before the calls is needed to bring them together.
        Exec(c.get(), "insert into currency_rates (currency_from, currency_to, rate_date, rate) values "
                      "('USD', 'RUB', date '2026-10-01', 90) on conflict do nothing");
        // The service goes into the service group of BENCH-1, which is the group of all the
        // documents because they share a contract. Its new id comes back as text and is pasted
        // into the two statements that follow.
        const std::string srv = Scalar(c.get(),
            "insert into services (service_id, service_group_id, service_type_id, currency) select "
            "(select max(service_id) + 1 from services), b.service_group_id, (select min(service_type_id) from service_types), "
            "'RUB' from bills b where b.bill_number = 'BENCH-1' returning service_id");
        // Every benchmark line now bills the same service, which puts all the calls behind each of
        // the documents without a set of calls for each.
        Exec(c.get(), "update doc_entries e set service_id = " + srv + " from bills b where b.bill_id = e.bill_id "
                      "and b.bill_number like 'BENCH-%'");
        // The calls are one second apart, wrapping after 2,592,000 seconds (30 days), so they stay
        // inside the November the documents bill; a million of them reach 12 November, 13:46:40.
        // Every third is of type W and the rest M, durations run from 30 to 629 and costs from
        // 0.00 to 9.99. The currency follows g % 5, which the code's g % 50 already settles, so
        // the calls of one phone code are all in one currency.
        Exec(c.get(), "insert into billing_calls (call_dt, service_id, wire, call_type, phone_code_id, value, cost, currency) "
                      "select timestamp '2026-11-01' + (g % 2592000) * interval '1 second', " + srv + ", 'BENCH-K', "
                      "case when g % 3 = 0 then 'W' else 'M' end, 990001 + g % 50, 30 + g % 600, (g % 1000) / 100.0, "
                      "case when g % 5 = 0 then 'USD' else 'RUB' end from generate_series(1, " + std::to_string(kCalls) + ") g");
        Exec(c.get(), "commit");
        Exec(c.get(), "analyze billing_calls");
        // Analyzed again because the update above gave the benchmark lines their service after the
        // earlier analyze.
        Exec(c.get(), "analyze doc_entries");
    }
    // The exchange XML's settings: its catalogue, the documents' type known to it, the own company's code.
    // Written only when missing, so that a later run leaves no change in the history behind.
    Exec(c.get(), "begin");
    // "is distinct from" also matches a null value, which a plain <> would leave in place.
    // Together with the insert below, a wrong value is replaced and a right one is not touched.
    Exec(c.get(), "delete from global_params where param_code = 'C1_BROVIX_CATALOG' and value is distinct from 'CAT-BENCH'");
    // Inserts nothing when the parameter is there, which after the delete above means that it
    // already has the wanted value.
    Exec(c.get(), "insert into global_params (param_code, value) select 'C1_BROVIX_CATALOG', 'CAT-BENCH' where not exists "
                  "(select 1 from global_params where param_code = 'C1_BROVIX_CATALOG')");
    // The condition keeps the statement from rewriting a row that is already right; an update
    // without it would count as a change on every run.
    Exec(c.get(), "update doc_types set code = 'BILL' where doc_type_id = 201 and code is distinct from 'BILL'");
    // A code the default company already has is left alone.
    Exec(c.get(), "update company_info set export_code = 'OWN' where is_default = 1 and export_code is null");
    Exec(c.get(), "commit");
    // Kept for the next run: it finds the data and skips generating.
    bvxbench::MarkGenerated(Host, kBenchDb);
    // Reached after all three sets and the settings are in place; from here on Prepare returns
    // true without opening a connection.
    state = 1;
    return true;
}

// Runs one COPY ... TO STDOUT and keeps its bytes in memory as the references' "file", or appends
// them to AFile when given; false with the server's message when the statement is refused.
bool CopyOut(PGconn *C, const std::string &Sql, benchmark::State &State, QIODevice *AFile = nullptr)
{
    // For a COPY ... TO STDOUT, PQexec returns as soon as the server is ready to send; the rows
    // themselves are fetched below.
    PGresult *r = PQexec(C, Sql.c_str());
    if (PQresultStatus(r) != PGRES_COPY_OUT) {
        PQclear(r);
        // The message belongs to the connection and not to the result, so it can still be read
        // after the result was cleared.
        State.SkipWithError(PQerrorMessage(C));
        return false;
    }
    PQclear(r);
    QByteArray out;
    char *buf = nullptr;
    int n = 0;
    // With 0 as the last argument the call waits for data and hands over one row at a time, n
    // being its length in bytes. A value of 0 or less ends the loop.
    while ((n = PQgetCopyData(C, &buf, 0)) > 0) {
        if (AFile)
            AFile->write(buf, n);
        else
            out.append(buf, n);
        // libpq allocates a new buffer for each row and leaves it to the caller; without this a
        // run would hold the whole output in memory in pieces.
        PQfreemem(buf);
    }
    // The results have to be read up to the null pointer, which is libpq's sign that the command
    // is over and the connection can take the next one. Callers send several statements over the
    // same connection.
    while ((r = PQgetResult(C)) != nullptr)
        PQclear(r);
    // Keeps the compiler from dropping the collected bytes as unused when no file was given. With
    // a file, out stays empty.
    benchmark::DoNotOptimize(out.size());
    return true;
}

// The connection the exports are measured on; the references use plain libpq instead. The caller
// owns it and opens it before the timed loop, so connecting is not measured.
std::unique_ptr<TbvxOraConnection> Conn(const QString &AHost)
{
    bvxbench::App();
    auto db = std::make_unique<TbvxOraConnection>();
    // Host and database are given in one string, as in localhost/bvx_docoutput_bench.
    db->SetDatabase(AHost + u'/' + QString::fromLatin1(kBenchDb));
    // A benchmark runs unattended, so no login dialog may come up.
    db->SetLoginPrompt(lmNone);
    // Has to be set before Connect along with the other settings; the rows are then fetched 5000
    // at a time.
    db->SetParamValue(QStringLiteral("fetchrows"), QStringLiteral("5000"));
    db->Connect();
    return db;
}

// The measured side of the differential file: in each pass both snapshots are read from the
// database, compared in memory and saved. The export's own row and the settings are the same for
// every pass and are made once, outside the loop.
void BM_RosteleDiff_Subscribers(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Conn(host);
    QTemporaryDir dir;
    const TRosteleExport exp = RosteleExportRow(db.get(), 902);
    const TRosteleSettings s{QStringLiteral("RT"), QStringLiteral("KW"), QStringLiteral("7701")};
    // WriteExportFile's steps one by one, to tell where a run goes.
    double loadMs = 0, buildMs = 0, writeMs = 0;
    for (auto _ : State) {
        QElapsedTimer t;
        // One timer serves the three steps: restart sets it back to zero, so each reading covers
        // its own step and not the ones before. The nanoseconds are divided by a million to give
        // milliseconds.
        t.start();
        const TRosteleSnapshot current = LoadRosteleSnapshot(db.get(), exp.ExpId);
        // The current snapshot must be loaded first, because this call is given a pointer to it.
        const TRosteleSnapshot baseline = LoadRosteleSnapshot(db.get(), 901, &current);
        loadMs += double(t.nsecsElapsed()) / 1e6;
        t.restart();
        const TRosteleFile file = BuildRosteleFile(current, baseline, TRosteleHeader{exp.ExpId, s.Keyword, s.SendFrom, exp.ExpDt});
        buildMs += double(t.nsecsElapsed()) / 1e6;
        t.restart();
        // QSaveFile writes to a temporary file and puts it in place at commit, so each pass
        // replaces the file of the pass before as a whole. Opening, writing and committing all
        // count as the write step.
        QSaveFile out(dir.filePath(QStringLiteral("RT902.dat")));
        if (!out.open(QIODevice::WriteOnly) || out.write(file.Bytes) != file.Bytes.size() || !out.commit()) {
            State.SkipWithError("file");
            return;
        }
        writeMs += double(t.nsecsElapsed()) / 1e6;
        benchmark::DoNotOptimize(file.Messages.size());
        // Ends the reads' transaction, so that the next pass begins its own and none stays open
        // over the whole benchmark.
        db->Rollback();
        // The same data gives the same file: its sum and size show in the output.
        State.SetLabel(QStringLiteral("sum %1, file md5 %2, %3 bytes")
                           .arg(file.CheckSum,
                                QString::fromLatin1(QCryptographicHash::hash(file.Bytes, QCryptographicHash::Md5).toHex()))
                           .arg(file.Bytes.size())
                           .toStdString());
    }
    // The steps' times were summed over all passes; dividing by their number gives the mean for
    // one file. The label and the rollback are in none of the three, so their sum is a little
    // below the benchmark's own time.
    const double n = double(State.iterations());
    State.counters["load_ms"] = loadMs / n;
    State.counters["build_ms"] = buildMs / n;
    State.counters["write_ms"] = writeMs / n;
}

// The reference for the differential file: the database joins the two snapshots and sends both
// sides of each row. It does not pick out the differences, so unchanged rows are written too.
void BM_RosteleDiff_SqlFullJoin(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = bvxbench::Connect(host, kBenchDb);
    // PostgreSQL searches pg_catalog first unless the path names it. Named last, it gives way to
    // the names in brovix and oracle.
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
    // Every exported column of both sides, so that the database compares what the file compares.
    QStringList cc, cw;
    // The columns come from the field lists of the export itself, so a field added there is
    // compared here as well. A column named x adds "a.x::text, b.x::text", the current value and
    // the baseline's.
    for (const TRosteleField &f : RosteleSubscriberFields())
        cc << QStringLiteral("a.%1::text, b.%1::text").arg(f.Column);
    for (const TRosteleField &f : RostelePhoneFields())
        cw << QStringLiteral("a.%1::text, b.%1::text").arg(f.Column);
    // The export is chosen inside the two subselects and not in a where after the join: such a
    // condition on one side would drop the rows that exist on the other side alone. With the full
    // join subscriber 97, new in 902, comes with nulls for b, and subscriber 89, gone from 902,
    // with nulls for a.
    const std::string subs = QStringLiteral("copy (select a.subscriber_id, b.subscriber_id, %1 from "
                                            "(select * from rostelecom_exp_clients where exp_id = 902) a full join "
                                            "(select * from rostelecom_exp_clients where exp_id = 901) b using (subscriber_id)) "
                                            "to stdout")
                                 .arg(cc.join(QLatin1String(", ")))
                                 .toStdString();
    // The owner and the number are added by name from both sides, so a phone that moved to another
    // subscriber or changed its number can be seen in the output.
    const std::string wires = QStringLiteral("copy (select a.wire_id, b.wire_id, a.client_id, b.client_id, a.phone_number, "
                                             "b.phone_number, %1 from "
                                             "(select * from rostelecom_exp_wires where exp_id = 902) a full join "
                                             "(select * from rostelecom_exp_wires where exp_id = 901) b using (wire_id)) "
                                             "to stdout")
                                  .arg(cw.join(QLatin1String(", ")))
                                  .toStdString();
    QTemporaryDir dir;
    for (auto _ : State) {
        // Opening for writing alone empties an existing file, so each pass writes the full output
        // from the start and the file does not grow from pass to pass.
        QFile f(dir.filePath(QStringLiteral("diff.txt")));
        if (!f.open(QIODevice::WriteOnly))
            return;
        // The list holds pointers because a braced list of the strings themselves would copy both
        // statements. Both outputs go into the one open file, subscribers first.
        for (const std::string *q : {&subs, &wires})
            if (!CopyOut(c.get(), *q, State, &f))
                return;
        f.close();
    }
}

// The ids come in ascending order, the same order BenchIdsArray gives the references, so an export
// and its COPY handle the documents in one sequence.
QList<qint64> BenchBills(TbvxOraConnection &ADB)
{
    QList<qint64> ids;
    std::unique_ptr<TbuDBRecords> r =
        ADB.Select(QStringLiteral("select bill_id from bills where bill_number like 'BENCH-%' order by bill_id"),
                   TbuDBQueryOptions(), QVariantList{});
    for (; !r->Eof(); r->Next())
        ids << r->GetAsInteger(0);
    // Closes the transaction of this select before the measured reads start.
    ADB.Rollback();
    return ids;
}

// The written file's size and md5 as the benchmark's label, so that runs can be compared byte
// for byte; with ALines, also checks that the file has that many lines.
bool FileLabel(benchmark::State &State, const QString &AFile, qsizetype ALines = -1)
{
    QFile f(AFile);
    if (!f.open(QIODevice::ReadOnly)) {
        State.SkipWithError("file");
        return false;
    }
    const QByteArray bytes = f.readAll();
    // Line feeds are counted, so the last line counts only if it ends with one. A negative ALines
    // switches the check off.
    if (ALines >= 0 && bytes.count('\n') != ALines) {
        State.SkipWithError("rows");
        return false;
    }
    State.SetLabel(std::to_string(bytes.size()) + " bytes, md5 "
                   + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString());
    return true;
}

// The accounting export as the dialog runs it: the documents read, then written straight to the file
// by AWrite (false when the file is refused); each step's time kept apart to tell where a run goes.
template <typename Write>
void RunC1Export(benchmark::State &State, const QString &AName, qint64 ALines, Write AWrite)
{
    // AWrite gets the path and the documents and must leave a complete file there before it
    // returns, since the file is read back right after it.
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Conn(host);
    const QList<qint64> ids = BenchBills(*db);
    QTemporaryDir dir;
    const QString path = dir.filePath(AName);
    double loadMs = 0, writeMs = 0;
    for (auto _ : State) {
        QElapsedTimer t;
        t.start();
        // Loaded anew in every pass and dropped at its end, so each pass pays for its reads in
        // full.
        const QList<TC1Document> docs = LoadC1Documents(db.get(), ids);
        loadMs += double(t.nsecsElapsed()) / 1e6;
        t.restart();
        if (!AWrite(path, docs)) {
            State.SkipWithError("rows or file");
            return;
        }
        writeMs += double(t.nsecsElapsed()) / 1e6;
        // Reading the file back and computing its md5 is checking and not export work, so the
        // clock is stopped for it. The rollback falls in the same pause.
        State.PauseTiming();
        if (!FileLabel(State, path, ALines))
            return;
        db->Rollback();
        State.ResumeTiming();
    }
    const double n = double(State.iterations());
    State.counters["load_ms"] = loadMs / n;
    State.counters["write_ms"] = writeMs / n;
}

void BM_C1Export_DocumentsToDbf(benchmark::State &State)
{
    // A dBase file is binary and a line feed can turn up anywhere in it, so the line check is off
    // (-1) and the function below checks the record count instead.
    RunC1Export(State, QStringLiteral("bills.dbf"), -1, [](const QString &APath, const QList<TC1Document> &ADocs) {
        QFile f(APath);
        f.open(QIODevice::WriteOnly);
        // A fixed date in place of today's, so that whatever depends on it comes out the same on
        // any day and the md5 of two runs can be compared.
        const QStringList errors = WriteC1Dbf(f, ADocs, TC1Options(), TTableCodePage::Windows, QDate(2026, 12, 28));
        f.close();
        // The file is opened again to read its header from disk, which shows what was really
        // written.
        f.open(QIODevice::ReadOnly);
        const QByteArray head = f.read(8);
        // A dBase header keeps the number of records in bytes 4 to 7, lowest byte first. For
        // 200,000 (hex 30D40) they are 40, 0D, 03 and 00. The bytes go through quint8 first
        // because a plain char can be negative and would spread its sign over the higher bits. A
        // file shorter than 8 bytes gives 0 and so fails the check.
        const quint32 records = head.size() == 8 ? quint32(quint8(head[4])) | quint32(quint8(head[5])) << 8
                                                       | quint32(quint8(head[6])) << 16 | quint32(quint8(head[7])) << 24
                                                 : 0;
        // Two records for each document: 20,000 in the quick run and 200,000 in the full one. Any
        // message from the writer fails the pass as well.
        return errors.isEmpty() && records == quint32(2 * kDocuments);
    });
}

// The benchmark documents' ids as an array literal, in the order the exports are given them.
std::string BenchIdsArray(PGconn *C)
{
    // For the bills 11 and 12 the result is {11,12}, without quotes: whoever puts it into a
    // statement adds them.
    return Scalar(C, "select '{' || string_agg(bill_id::text, ',' order by bill_id) || '}' from bills "
                     "where bill_number like 'BENCH-%'");
}

// The accounting export's rows in one join: every column it reads (the contract parameters and
// the lines' own columns included), documents in the chosen order, lines in theirs.
std::string C1JoinCopy(const std::string &ids)
{
    // "with ordinality" numbers the ids in the order they stand in the array, and sorting by that
    // number u.n keeps the chosen order, which a join alone does not promise. The left joins keep
    // a document that has no currency row, company, contract parameter or line. contract_params is
    // joined twice, so the operator's contract name and date land in two columns of one row.
    // doc_entry_id at the end of the sort settles ties between lines of equal order and name.
    return "copy (select u.n, b.bill_id, dt.name, dt.export_code, cl.code, cl.export_code, b.bill_number, b.remark, cc.ident, "
           "b.oper_code, pn.value, pd.value, cur.export_code, b.currency, cc.export_code, ci.code, cl.inn, b.bill_date, "
           "b.begin_date, b.end_date, cc.begin_dt, b.total_sum, b.nds_sum, dt.nds_rate, e.name, et.name, et.export_code, "
           "e.begin_dt, e.end_dt, e.value_name, coalesce(e.total_sum_c, e.amount), coalesce(e.nds_sum_c, e.nds_sum), "
           "e.value_sum, et.bill_entry_type_id, et.export_value_sum "
           "from unnest('" + ids + "'::bigint[]) with ordinality u(bill_id, n) join bills b on b.bill_id = u.bill_id "
           "join doc_types dt on dt.doc_type_id = b.doc_type_id join client_contracts cc on cc.contract_id = b.contract_id "
           "join clients cl on cl.client_id = cc.client_id left join currencies cur on cur.currency = b.currency "
           "left join company_info ci on ci.company_info_id = cl.company_info_id "
           "left join contract_params pn on pn.contract_id = b.contract_id and pn.param_code = 'OPER_CONTRACT_NAME' "
           "left join contract_params pd on pd.contract_id = b.contract_id and pd.param_code = 'OPER_CONTRACT_DATE' "
           "left join doc_entries e on e.bill_id = b.bill_id left join bill_entry_types et on et.bill_entry_type_id = e.entry_type_id "
           "order by u.n, e.sort_order nulls last, e.name, e.doc_entry_id) to stdout (format csv)";
}

void BM_C1Export_CopyOfTheSameJoin(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = bvxbench::Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
    // Built once before the loop, so looking up the ids is not part of the measured time.
    const std::string sql = C1JoinCopy(BenchIdsArray(c.get()));
    QTemporaryDir dir;
    for (auto _ : State) {
        QFile f(dir.filePath(QStringLiteral("copy.txt")));
        if (!f.open(QIODevice::WriteOnly) || !CopyOut(c.get(), sql, State, &f))
            return;
        f.close();
    }
}

// COPY of the export's own two reads (its documents with their contract parameters, and their
// lines in order), to tell the export's work from that of the rows it needs.
void BM_C1Export_CopyOfItsOwnReads(benchmark::State &State)
{
    // No file is written here: the bytes stay in memory, so the figure shows reading and transfer
    // alone. No goal below refers to this benchmark; it helps to interpret the other two
    // accounting references.
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = bvxbench::Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
    const std::string ids = Scalar(c.get(), "select '{' || string_agg(bill_id::text, ',' order by bill_id) || '}' from bills "
                                            "where bill_number like 'BENCH-%'");
    // Dates are cast to pg_catalog.date by its full name, because with this search path a bare
    // "date" could mean a type of the same name in an earlier schema. The values are sent as text,
    // and u.n is sent along since this read is not sorted.
    const std::string docs =
        "copy (select u.n::text, b.bill_id::text, dt.name, dt.export_code, c.code, c.export_code, b.bill_number, b.remark,"
        " cc.ident, b.oper_code, pn.value, pd.value, cur.export_code, b.currency, cc.export_code, ci.code, c.inn,"
        " b.bill_date::pg_catalog.date::text, b.begin_date::pg_catalog.date::text, b.end_date::pg_catalog.date::text,"
        " cc.begin_dt::pg_catalog.date::text, b.total_sum::text, b.nds_sum::text, dt.nds_rate::text"
        " from unnest('" + ids + "'::bigint[]) with ordinality u(bill_id, n) join bills b on b.bill_id = u.bill_id"
        " join doc_types dt on dt.doc_type_id = b.doc_type_id join client_contracts cc on cc.contract_id = b.contract_id"
        " join clients c on c.client_id = cc.client_id left join currencies cur on cur.currency = b.currency"
        " left join company_info ci on ci.company_info_id = c.company_info_id"
        " left join contract_params pn on pn.contract_id = b.contract_id and pn.param_code = 'OPER_CONTRACT_NAME'"
        " left join contract_params pd on pd.contract_id = b.contract_id and pd.param_code = 'OPER_CONTRACT_DATE'"
        ") to stdout";
    // The ids are made distinct first, so a document chosen twice would still give its lines once.
    // The two case columns send '1' or null: the first says whether the line's type exists, the
    // second whether its quantity is to be exported.
    const std::string lines =
        "copy (select e.bill_id::text, e.name, et.name, et.export_code, e.begin_dt::pg_catalog.date::text,"
        " e.end_dt::pg_catalog.date::text, e.value_name, coalesce(e.total_sum_c, e.amount)::text,"
        " coalesce(e.nds_sum_c, e.nds_sum)::text, e.value_sum::text, case when et.bill_entry_type_id is not null then '1' end,"
        " case when coalesce(et.export_value_sum, 0) <> 0 then '1' end"
        " from (select distinct unnest('" + ids + "'::bigint[]) bill_id) u join doc_entries e on e.bill_id = u.bill_id"
        " left join bill_entry_types et on et.bill_entry_type_id = e.entry_type_id"
        " order by e.bill_id, e.sort_order nulls last, e.name, e.doc_entry_id) to stdout";
    for (auto _ : State) {
        for (const std::string *sql : {&docs, &lines}) {
            if (!CopyOut(c.get(), *sql, State))
                return;
        }
    }
}

// The accounting export's text file, written straight from the documents as the dialog writes it.
void BM_C1Export_DocumentsToCsv(benchmark::State &State)
{
    // The expected count is one line more than two for each document: 200,001 in the full run.
    RunC1Export(State, QStringLiteral("bills.csv"), 2 * kDocuments + 1,
                [](const QString &APath, const QList<TC1Document> &ADocs) {
                    QSaveFile out(APath);
                    // The steps are chained so that commit is reached after a write without
                    // messages. If anything fails before it, the temporary file is dropped and
                    // nothing appears under the path.
                    return out.open(QIODevice::WriteOnly)
                           && WriteC1Csv(out, ADocs, TC1Options(), TTableCodePage::Windows).isEmpty() && out.commit();
                });
}

// The same join as the dBase file's reference, written to a file as the text file is.
void BM_C1Export_CopyOfTheSameJoinToFile(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = bvxbench::Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
    // The statement is the one the dBase reference runs; it is a benchmark of its own so that each
    // of the two exports is compared with its own measurement.
    const std::string sql = C1JoinCopy(BenchIdsArray(c.get()));
    QTemporaryDir dir;
    for (auto _ : State) {
        QFile f(dir.filePath(QStringLiteral("copy.csv")));
        if (!f.open(QIODevice::WriteOnly) || !CopyOut(c.get(), sql, State, &f))
            return;
        f.close();
    }
}

// The exchange XML of the 100,000 documents in one file, with the banks and the additional
// details, as the dialog writes it.
void BM_CmlExport_DocumentsOneFile(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Conn(host);
    const QList<qint64> ids = BenchBills(*db);
    QTemporaryDir dir;
    double loadMs = 0, buildMs = 0, writeMs = 0;
    for (auto _ : State) {
        QElapsedTimer t;
        t.start();
        const TCmlData data = LoadCmlData(db.get(), ids);
        loadMs += double(t.nsecsElapsed()) / 1e6;
        t.restart();
        const TCmlResult r = BuildCml(data, TCmlOptions{false, true, true});
        buildMs += double(t.nsecsElapsed()) / 1e6;
        t.restart();
        // A pass counts only if no error was reported, one file came out and every generated
        // document was loaded. Otherwise a run that exported less would look faster than it is.
        if (!r.Errors.isEmpty() || r.Files.size() != 1 || data.Documents.size() != kDocuments) {
            State.SkipWithError(r.Errors.isEmpty() ? "documents" : r.Errors.first().toStdString().c_str());
            return;
        }
        QSaveFile out(dir.filePath(QStringLiteral("bills.xml")));
        // A reference to the bytes inside r, which lives to the end of the pass; a large file is
        // not copied for writing.
        const QByteArray &bytes = r.Files.first().Bytes;
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            State.SkipWithError("file");
            return;
        }
        writeMs += double(t.nsecsElapsed()) / 1e6;
        State.SetLabel(std::to_string(bytes.size()) + " bytes, md5 "
                       + QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString());
        db->Rollback();
    }
    const double n = double(State.iterations());
    State.counters["load_ms"] = loadMs / n;
    State.counters["build_ms"] = buildMs / n;
    State.counters["write_ms"] = writeMs / n;
}

// COPY of the exchange XML's own reads, in its order and with its ids, to one file: the
// settings, the own company, the documents, their lines with their rates, the line types, the
// clients and their bank parameters.
void BM_CmlExport_CopyOfItsReadsToFile(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = bvxbench::Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
    // Here the quotes are part of the string, unlike in C1JoinCopy, which adds them itself. The
    // selects below therefore append nothing but the cast.
    const std::string ids = "'" + BenchIdsArray(c.get()) + "'";
    // The distinct clients of the documents. As all of them hang on one contract, the array has a
    // single id, and the two client selects at the end read one client.
    const std::string clients =
        "'" + Scalar(c.get(), "select '{' || string_agg(distinct client_id::text, ',') || '}' from bills where bill_number like 'BENCH-%'")
        + "'";
    // The distinct line types, again a single one here, for the select of the line types.
    const std::string types =
        "'" + Scalar(c.get(), "select '{' || string_agg(distinct e.entry_type_id::text, ',') || '}' from doc_entries e join bills b "
                              "on b.bill_id = e.bill_id where b.bill_number like 'BENCH-%'")
        + "'";
    // The lines' rate is worked out in steps: no tax gives 0, no net sum gives the document type's
    // rate, then the type's or the dated rate is taken if it explains the tax within the
    // tolerance, else it is computed. With net 100 the tolerance is 0.5: tax 20 fits a type rate
    // of 20; tax 18 misses it by 2, and unless the dated rate fits, 18 * 100 / 100 gives 18. A
    // quantity of 0 or null becomes 1, so the price never divides by zero. In 'BANK\\_%' the
    // escaped underscore stands for itself.
    const std::vector<std::string> sqls = {
        "select coalesce(trim(get_global_param('C1_BROVIX_CATALOG')), ''),"
        " exists (select 1 from global_params where param_code = 'LOCAL_CONTRACT_NAME')",
        "select export_code, code, name, address_postal_str, address_str, remark from company_info"
        " where is_default = 1 order by company_info_id limit 1",
        "select b.bill_id::text, cc.client_id::text, coalesce(dt.code, ''), dt.name, c.code, b.remark, b.currency,"
        " cur.export_code, trim_scale(b.total_sum)::text, trim_scale(b.nds_sum)::text, b.bill_number,"
        " b.nds_usage::text, b.bill_date::pg_catalog.date::text, b.begin_date::pg_catalog.date::text,"
        " b.end_date::pg_catalog.date::text, cc.ident, cc.begin_dt::pg_catalog.date::text,"
        " case when coalesce(b.oper_code, '') <> '' then pn.value end,"
        " case when coalesce(b.oper_code, '') <> '' then pd.value end, pl.value"
        " from unnest(" + ids + "::bigint[]) with ordinality u(bill_id, n) join bills b on b.bill_id = u.bill_id"
        " join doc_types dt on dt.doc_type_id = b.doc_type_id"
        " join client_contracts cc on cc.contract_id = b.contract_id join clients c on c.client_id = cc.client_id"
        " left join currencies cur on cur.currency = b.currency"
        " left join contract_params pn on pn.contract_id = b.contract_id and pn.param_code = 'OPER_CONTRACT_NAME'"
        " left join contract_params pd on pd.contract_id = b.contract_id and pd.param_code = 'OPER_CONTRACT_DATE'"
        " left join contract_params pl on pl.contract_id = b.contract_id and pl.param_code = 'LOCAL_CONTRACT_NAME'"
        " order by u.n",
        "with e as (select e.bill_id, e.entry_type_id, e.name, e.value_name, e.sort_order,"
        " coalesce(e.total_sum_c, e.amount) - coalesce(e.nds_sum_c, e.nds_sum, 0) net,"
        " coalesce(e.nds_sum_c, e.nds_sum, 0) nds,"
        " case when coalesce(e.value_sum, 0) = 0 then 1 else e.value_sum end qty, e.doc_entry_id,"
        " dt.nds_rate type_rate, bvx_bill.get_nds(b.bill_date, b.currency) dated_rate"
        " from doc_entries e join bills b on b.bill_id = e.bill_id"
        " join doc_types dt on dt.doc_type_id = b.doc_type_id where e.bill_id = any(" + ids + "::bigint[])),"
        " r as (select e.*, greatest(0.01, abs(net) * 0.005) tol from e)"
        " select bill_id::text, entry_type_id::text, name, value_name, trim_scale(qty)::text,"
        " trim_scale(net)::text, trim_scale(nds)::text, trim_scale(round(net / qty, 4))::text,"
        " trim_scale(case when nds = 0 then 0"
        " when net = 0 then type_rate"
        " when abs(net * type_rate / 100 - nds) <= tol then type_rate"
        " when dated_rate is not null and abs(net * dated_rate / 100 - nds) <= tol then dated_rate"
        " else round(nds * 100 / net, 2) end)::text from r"
        " order by bill_id, sort_order nulls last, name, doc_entry_id",
        "select bill_entry_type_id, export_code, name, value_name from bill_entry_types"
        " where bill_entry_type_id = any(" + types + "::bigint[])",
        "select client_id, export_code, code, name, postal_address_str, legal_address_str, remark"
        " from clients where client_id = any(" + clients + "::bigint[])",
        "select client_id, param_code, value from client_params"
        " where client_id = any(" + clients + "::bigint[]) and param_code like 'BANK\\_%'"};
    QTemporaryDir dir;
    for (auto _ : State) {
        QFile f(dir.filePath(QStringLiteral("copy.csv")));
        if (!f.open(QIODevice::WriteOnly))
            return;
        // Each select is wrapped in its own COPY and sent in turn; the outputs follow one another
        // in the same file.
        for (const std::string &sql : sqls)
            if (!CopyOut(c.get(), "copy (" + sql + ") to stdout (format csv)", State, &f))
                return;
        f.close();
    }
}

// The measured side of the partner files: one load returns all three, and each is then checked,
// turned into bytes and written. The whole pass is timed as one, without separate counters for the
// steps.
void BM_PartnerFiles_Documents(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Conn(host);
    const QList<qint64> ids = BenchBills(*db);
    QTemporaryDir dir;
    for (auto _ : State) {
        QList<TPartnerFile> files = LoadPartnerFiles(db.get(), TPartnerKind::Sovintel, ids, QStringLiteral("SOVINTEL"), QString());
        QList<QPair<QString, QByteArray>> out;
        QStringList errors;
        for (TPartnerFile &f : files) {
            // The messages are collected but do not stop the run: the checking belongs to the
            // measured work, its outcome does not. The checks for success are the file and row
            // counts below.
            errors << ValidatePartnerFile(f, QString(), QString());
            out << qMakePair(PartnerFileName(QStringLiteral("SV"), f.Kind, QStringLiteral("2026_11")),
                             PartnerFileBytes(f, TPartnerFormat{}));
        }
        QString error;
        // Three files must have been written, and the second must have one row for each document.
        // The names are the same in every pass.
        if (WritePartnerFiles(dir.path(), out, &error).size() != 3 || files[1].Rows.size() != kDocuments) {
            State.SkipWithError("files");
            return;
        }
        benchmark::DoNotOptimize(errors.size());
        db->Rollback();
    }
}

void BM_PartnerFiles_CopyOfTheSameSelects(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = bvxbench::Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
    // The ids are put together without a set order here, unlike in BenchIdsArray.
    const QString ids = QString::fromStdString(Scalar(c.get(), "select '{' || string_agg(bill_id::text, ',') || '}' from bills "
                                                               "where bill_number like 'BENCH-%'"));
    QList<std::string> sqls;
    // COPY takes no bound parameters, so the placeholders of the export's own query are replaced
    // in its text: :1 by the quoted id array, :2 by the partner's code. The array consists of
    // digits, commas and braces, so the second replacement finds nothing to change in it. Taking
    // the query from the export keeps the reference in step with it.
    for (const char *kind : {"CUS", "BIL", "ANI"})
        sqls << ("copy (" + PartnerFileQuery(TPartnerKind::Sovintel, QString::fromLatin1(kind), QString())
                                .replace(QLatin1String(":1"), u'\'' + ids + u'\'')
                                .replace(QLatin1String(":2"), QStringLiteral("'SOVINTEL'"))
                                .toStdString() +
                 ") to stdout (format csv)");
    QTemporaryDir dir;
    for (auto _ : State) {
        QFile f(dir.filePath(QStringLiteral("copy.csv")));
        if (!f.open(QIODevice::WriteOnly))
            return;
        for (const std::string &sql : sqls) {
            if (!CopyOut(c.get(), sql, State, &f))
                return;
        }
        f.close();
    }
}

void BM_KomstarFiles_Documents(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    auto db = Conn(host);
    const QList<qint64> ids = BenchBills(*db);
    QTemporaryDir dir;
    // Made once for all passes: this partner's files have every value in quotes and a comma as the
    // decimal sign, where the Sovintel run uses the default format.
    TPartnerFormat format;
    format.QuoteAll = true;
    format.DecimalPoint = QLatin1Char(',');
    for (auto _ : State) {
        QList<TPartnerFile> files = LoadKomstarFiles(db.get(), ids, TKomstarSettings{}, QStringLiteral("2026_11"));
        QList<QPair<QString, QByteArray>> out;
        QStringList errors;
        for (TPartnerFile &f : files) {
            errors << ValidatePartnerFile(f, QString(), QString());
            // The files bring their own names, made when they were loaded with the period 2026_11;
            // in the Sovintel run the name is put together at this point.
            out << qMakePair(f.FileName, PartnerFileBytes(f, format));
        }
        QString error;
        // The first file must have 100 rows, however many calls there are: the generated calls
        // have 50 phone codes and 2 call types, and the currency adds no further combination
        // because it is fixed by the code. Changing the generator's formulas changes this number.
        if (WritePartnerFiles(dir.path(), out, &error).size() != 3 || files[0].Rows.size() != 100) {
            State.SkipWithError("files");
            return;
        }
        benchmark::DoNotOptimize(errors.size());
        db->Rollback();
    }
}

void BM_KomstarFiles_CopyOfTheSameSelects(benchmark::State &State)
{
    QString host;
    if (!Prepare(host)) {
        State.SkipWithError("BROVIX_BENCH_PGHOST is not set");
        return;
    }
    PGPtr c = bvxbench::Connect(host, kBenchDb);
    Exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
    const QString ids = QString::fromStdString(Scalar(c.get(), "select '{' || string_agg(bill_id::text, ',') || '}' from bills "
                                                               "where bill_number like 'BENCH-%'"));
    QList<std::string> sqls;
    // As with the Sovintel files, the id array goes into the text of the export's own query. It is
    // the one placeholder filled in here.
    for (const char *kind : {"VOL", "DET", "SAL"})
        sqls << ("copy (" + KomstarFileQuery(QString::fromLatin1(kind), false).replace(QLatin1String(":1"), u'\'' + ids + u'\'')
                                .toStdString() +
                 ") to stdout (format csv)");
    QTemporaryDir dir;
    for (auto _ : State) {
        QFile f(dir.filePath(QStringLiteral("copy.csv")));
        if (!f.open(QIODevice::WriteOnly))
            return;
        for (const std::string &sql : sqls) {
            if (!CopyOut(c.get(), sql, State, &f))
                return;
        }
        f.close();
    }
}

} // namespace

// The three passes are fixed; left to itself the library would repeat a benchmark until it had run
// long enough. Milliseconds match the unit of the load, build and write counters. The first
// benchmark to run also does the generating, before its timed loop.
BENCHMARK(BM_RosteleDiff_Subscribers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RosteleDiff_SqlFullJoin)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_C1Export_DocumentsToDbf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_C1Export_CopyOfTheSameJoin)->Unit(benchmark::kMillisecond)->Iterations(3);
// Registered for comparison alone, without a goal.
BENCHMARK(BM_C1Export_CopyOfItsOwnReads)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_C1Export_DocumentsToCsv)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_C1Export_CopyOfTheSameJoinToFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CmlExport_DocumentsOneFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CmlExport_CopyOfItsReadsToFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PartnerFiles_Documents)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PartnerFiles_CopyOfTheSameSelects)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KomstarFiles_Documents)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KomstarFiles_CopyOfTheSameSelects)->Unit(benchmark::kMillisecond)->Iterations(3);

// A goal pairs an export with its reference by their names as strings. The compiler does not check
// these, so a renamed benchmark has to be renamed here as well. The last figure is the 2x named at
// the top.
BVX_BENCH_GOAL("differential subscriber file, 300,000 / 600,000 (a tenth quick)", "BM_RosteleDiff_Subscribers",
               "BM_RosteleDiff_SqlFullJoin", "plain libpq: COPY of the full join of both snapshots' columns to a file", 2.0);
// The dBase file and its reference are both written to disk, but the sizes differ: the export
// makes two records for each document, the COPY one wide row for each line.
BVX_BENCH_GOAL("accounting dBase of 100,000 documents (10,000 quick) vs COPY", "BM_C1Export_DocumentsToDbf",
               "BM_C1Export_CopyOfTheSameJoin", "plain libpq: COPY of the same documents-and-lines join to a file", 2.0);
BVX_BENCH_GOAL("accounting text file of 100,000 documents (10,000 quick) vs COPY", "BM_C1Export_DocumentsToCsv",
               "BM_C1Export_CopyOfTheSameJoinToFile", "plain libpq: COPY of the same join to a file as CSV", 2.0);
BVX_BENCH_GOAL("exchange XML of 100,000 documents (10,000 quick) vs COPY", "BM_CmlExport_DocumentsOneFile",
               "BM_CmlExport_CopyOfItsReadsToFile", "plain libpq: COPY of the same reads, in order, to one file", 2.0);
BVX_BENCH_GOAL("partner files of 100,000 documents (10,000 quick) vs COPY", "BM_PartnerFiles_Documents",
               "BM_PartnerFiles_CopyOfTheSameSelects", "plain libpq: COPY of the same three selects to a file", 2.0);
// The documents are not the whole load of this pair: the reads also go through the calls, 100,000
// of them in the quick run and 1,000,000 in the full one.
BVX_BENCH_GOAL("Komstar files of 100,000 documents (10,000 quick) vs COPY", "BM_KomstarFiles_Documents",
               "BM_KomstarFiles_CopyOfTheSameSelects", "plain libpq: COPY of the same three selects to a file", 2.0);
