// Operators' price files as the demo operator imports and processes them: the Rostelecom demo
// file read through its template, the missing call type or currency refused with nothing
// written, the processing by the file's options (prefixes, codes, zones, links, exact prices,
// a second run changing nothing), its undoing back to the rows it closed, the file operations
// in one piece of work, the line marks and the filters of the list.
#include "imports/data/code_imports.h"
#include "imports/data/price_imports.h"

#include "error_text.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/db_connection.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;
using R = TPriceImports;

// Rows are not cleared between tests, so a test finds its own by the returned file id or by names
// it alone uses, and compares whole-table counts with a snapshot taken just before. As db and c
// are separate sessions, c sees what db has committed.
class PriceImports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        c = bvxtest::connectTestDb();
        // With oracle ahead of pg_catalog, an unqualified name found in both resolves to the
        // oracle one. Queries that need the built-in type must name pg_catalog themselves.
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        db = bvxtest::makeIdleConn();
        db->SetUser(QStringLiteral("ivanov"));
        db->SetPassword(QStringLiteral("Ivanov2026"));
        db->Connect();
    }
    void TearDown() override
    {
        if (db && db->InTransaction())
            db->Rollback();
    }
    std::string Q(const std::string &sql) { return scalar(c.get(), sql); }
    // Reads a demo file the way the import does, through the template stored for the lines table.
    // The checks are EXPECT because ASSERT cannot be used in a function that returns a value;
    // value(0) then gives a default template if the list is empty, where an index would run past
    // the end.
    QList<QVariantMap> DemoLines(const char *AFile)
    {
        QFile f(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/db/demo/") + QString::fromLatin1(AFile));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const auto templates = ImportTemplates(db.get(), R::LinesTable());
        EXPECT_EQ(templates.size(), 1);
        return ReadByTemplate(f.readAll(), templates.value(0), R::LineFields(), QStringLiteral("file_line_no")).Records;
    }
    // The file's own name is used as the imported name, with call type W and roubles for each demo
    // file.
    qint64 Import(const char *AFile, const QString &AOper)
    {
        return R::ImportFile(db.get(), QString::fromLatin1(AFile), AOper, QStringLiteral("W"), QStringLiteral("RUB"), DemoLines(AFile));
    }
    // The options are sent as one whole record, so an argument left out goes in as an empty
    // string. The operator is MGRT in each call, whichever operator the file was imported with.
    void Options(qint64 AId, const QString &AScheme, const QString &APlan, const QString &AOptions, const QString &ADel = {},
                 const QString &AAdd = {})
    {
        R::TFileOptions o;
        o.OperCode = QStringLiteral("MGRT");
        o.CallType = QStringLiteral("W");
        o.Currency = QStringLiteral("RUB");
        o.ZoneGroupName = AScheme;
        o.TariffPlanName = APlan;
        o.ProcessOptions = AOptions;
        o.PcDelPrefix = ADel;
        o.PcPrefix = AAdd;
        R::SetFileOptions(db.get(), AId, o);
    }
    bvxtest::PGconnPtr c;
    std::unique_ptr<TbvxOraConnection> db;
};

TEST_F(PriceImports, TheDemoFileImportsWholeAndCallTypeAndCurrencyAreRequired)
{
    const QList<QVariantMap> lines = DemoLines("opc_prices_rostelecom_2026-12.csv");
    ASSERT_EQ(lines.size(), 5);
    // The price is still text at this point and keeps its four decimals, so nothing is rounded on
    // reading.
    EXPECT_EQ(lines[4].value(QStringLiteral("price")), QStringLiteral("4.3333"));
    // Taken before the refused imports and compared after them, to show that a refusal leaves no
    // file row behind.
    const std::string before = Q("select count(*) from opc_files");
    // Each case leaves one value empty and fills the other, so the message can be tied to the
    // missing one. The operator is empty in both and is not complained of.
    for (const auto &[callType, currency, message] :
         {std::tuple{"", "RUB", "Укажите тип направления"}, std::tuple{"W", "", "Укажите валюту"}}) {
        EXPECT_TRUE(bvxtest::MessageOf([&] {
                        R::ImportFile(db.get(), QStringLiteral("x.csv"), QString(), QString::fromLatin1(callType),
                                      QString::fromLatin1(currency), lines);
                    }).contains(QString::fromUtf8(message)));
    }
    EXPECT_EQ(Q("select count(*) from opc_files"), before);
    const qint64 id = R::ImportFile(db.get(), QStringLiteral("opc_prices_rostelecom_2026-12.csv"), QString(), QStringLiteral("W"),
                                    QStringLiteral("RUB"), lines);
    // The other filters are empty or zero, and the last argument picks the file by its id.
    const auto files = R::Files(db.get(), {}, {}, {}, 0, 0, id);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].Cnt, 5);
    EXPECT_EQ(files[0].State, u' ');
    EXPECT_TRUE(files[0].OperCode.isEmpty()); // the operator is not required
    const auto got = R::Lines(db.get(), id, false);
    ASSERT_EQ(got.size(), 5);
    // The range is stored as it was written. It is spread into single codes during processing, as
    // the next test shows with 104915, 104916 and 104917.
    EXPECT_EQ(got[1].Codes, QStringLiteral("4915-4917"));
    EXPECT_EQ(got[4].Price, QStringLiteral("4.3333"));
}

TEST_F(PriceImports, ProcessingMakesTheSchemeAndPlanOnceAndCancelRestoresTheClosedRows)
{
    const qint64 first = Import("opc_prices_rostelecom_2026-12.csv", QStringLiteral("MGRT"));
    // The prefix "8" is cut and "10" put before every code.
    Options(first, QStringLiteral("РТ: тест"), QStringLiteral("РТ: цены"), QStringLiteral("PC,ZG,Z,ZPC,TP"), QStringLiteral("8"),
            QStringLiteral("10"));
    R::Process(db.get(), first);
    const std::string zg = Q("select zone_group_id from zone_groups where name = 'РТ: тест'");
    EXPECT_EQ(Q("select string_agg(full_phone_code, ',' order by full_phone_code) from phone_codes where zone_group_id = " + zg),
              "1033,10336,10337,1049,104915,104916,104917,1077");
    const std::string plan = Q("select tariff_plan_id from tariff_plans where name = 'РТ: цены'");
    // Five lines give five zones with one price row each, even where a line holds several codes.
    EXPECT_EQ(Q("select string_agg(z.zone_name || '=' || r.qty_units, ',' order by z.zone_name) from tariff_tables r "
                "join zones z using (zone_id) where r.tariff_plan_id = " + plan),
              "Германия=3.1000,Германия моб.=7.2500,Казахстан=4.3333,Франция=2.0500,Франция моб.=6.4000");
    auto f = R::Files(db.get(), {}, {}, {}, 0, 0, first).value(0);
    EXPECT_EQ(f.State, u'X');
    EXPECT_EQ(f.ZoneGroupName, QStringLiteral("РТ: тест"));
    // MayProcess answers no for this state, yet Process called directly below does not throw. It
    // runs and leaves the price rows as they were.
    EXPECT_FALSE(R::MayProcess(f.State));

    // Again: nothing changes.
    const std::string snapshot = Q("select count(*) || '/' || coalesce(max(tariff_table_id), 0) from tariff_tables");
    R::Process(db.get(), first);
    EXPECT_EQ(Q("select count(*) || '/' || coalesce(max(tariff_table_id), 0) from tariff_tables"), snapshot);

    // A second file into the same scheme and plan, a full update from January: Germany's price
    // changes, France is unchanged, the zones it leaves out close.
    const qint64 second = R::ImportFile(
        db.get(), QStringLiteral("jan.csv"), QStringLiteral("MGRT"), QStringLiteral("W"), QStringLiteral("RUB"),
        {QVariantMap{{QStringLiteral("zone_name"), QStringLiteral("Германия")}, {QStringLiteral("codes"), QStringLiteral("849")},
                     {QStringLiteral("price"), QStringLiteral("3.2")}, {QStringLiteral("begin_dt"), QDate(2027, 1, 1)}},
         QVariantMap{{QStringLiteral("zone_name"), QStringLiteral("Франция")}, {QStringLiteral("codes"), QStringLiteral("833")},
                     {QStringLiteral("price"), QStringLiteral("2.05")}, {QStringLiteral("begin_dt"), QDate(2027, 1, 1)}}});
    // The names of the scheme and the plan are those of the first file, so its prices are compared
    // with the rows already there. Cutting 8 and adding 10 turns 849 into 1049 and 833 into 1033,
    // codes the first file had made.
    Options(second, QStringLiteral("РТ: тест"), QStringLiteral("РТ: цены"), QStringLiteral("PC,Z,ZPC,TT"), QStringLiteral("8"),
            QStringLiteral("10"));
    R::Process(db.get(), second);
    // Kept as text because it runs once after processing and again after the undoing. An open row
    // prints nothing after the dots. The cast names pg_catalog.date so that the end prints as a
    // day, whatever the search path offers as date.
    const std::string rows = "select string_agg(z.zone_name || '=' || r.qty_units || ' ..' || coalesce(r.end_dt::pg_catalog.date::text, ''), "
                             "',' order by z.zone_name, r.start_dt) from tariff_tables r join zones z using (zone_id) "
                             "where r.tariff_plan_id = " + plan;
    // Germany's old row ends on the day the new price begins, so the two meet without a gap.
    // France came in as 2.05, equal to the stored 2.0500, and its row is left alone. The three
    // zones missing from the file end on that same day.
    EXPECT_EQ(Q(rows), "Германия=3.1000 ..2027-01-01,Германия=3.2 ..,Германия моб.=7.2500 ..2027-01-01,"
                       "Казахстан=4.3333 ..2027-01-01,Франция=2.0500 ..,Франция моб.=6.4000 ..2027-01-01");
    // Undone: the rows it closed are open again, the row it made is gone.
    R::FileOperation(db.get(), QStringLiteral("cancel_process_file"), {second});
    EXPECT_EQ(Q(rows), "Германия=3.1000 ..,Германия моб.=7.2500 ..,Казахстан=4.3333 ..,Франция=2.0500 ..,Франция моб.=6.4000 ..");
    f = R::Files(db.get(), {}, {}, {}, 0, 0, second).value(0);
    EXPECT_EQ(f.State, u' ');
    // The lines are reset together with the file, so none of them still looks processed.
    EXPECT_EQ(Q("select count(*) from opc_file_lines where process_state <> ' ' and opc_file_id = " + std::to_string(second)), "0");
}

TEST_F(PriceImports, LinesFailWithAMessageAndMarksApplyOnlyToLinesThatQualify)
{
    // A is a good line, B has a letter in its code, C has no price key at all, and D is good but
    // gets marked before the run.
    const qint64 id = R::ImportFile(
        db.get(), QStringLiteral("m.csv"), QString(), QStringLiteral("W"), QStringLiteral("RUB"),
        {QVariantMap{{QStringLiteral("zone_name"), QStringLiteral("A")}, {QStringLiteral("codes"), QStringLiteral("71")},
                     {QStringLiteral("price"), QStringLiteral("1")}},
         QVariantMap{{QStringLiteral("zone_name"), QStringLiteral("B")}, {QStringLiteral("codes"), QStringLiteral("7x")},
                     {QStringLiteral("price"), QStringLiteral("1")}},
         QVariantMap{{QStringLiteral("zone_name"), QStringLiteral("C")}, {QStringLiteral("codes"), QStringLiteral("73")}},
         QVariantMap{{QStringLiteral("zone_name"), QStringLiteral("D")}, {QStringLiteral("codes"), QStringLiteral("74")},
                     {QStringLiteral("price"), QStringLiteral("1")}}});
    auto lines = R::Lines(db.get(), id, false);
    // The import returns just the file's id, so the ids of the lines have to be read back. The
    // mark must be set before Process, or D would be processed with A.
    R::LineOperation(db.get(), QStringLiteral("line_mark_to_skip"), {lines[3].Id});
    // No tariff plan is named and TP is not among the options, yet C still fails for its missing
    // price.
    Options(id, QStringLiteral("Схема М"), QString(), QStringLiteral("PC,ZG,Z,ZPC"));
    R::Process(db.get(), id);
    lines = R::Lines(db.get(), id, false);
    // State and message are joined for each line, so one comparison covers the four lines and a
    // failure prints them together.
    QStringList states;
    for (const auto &l : lines)
        states << QString(l.State) + u':' + l.ProcessMsg;
    EXPECT_EQ(states, (QStringList{QStringLiteral("P:"), QStringLiteral("E:Неверный код направления: 7x"),
                                   QStringLiteral("E:Не указана стоимость"), QStringLiteral(".:")}));
    auto f = R::Files(db.get(), {}, {}, {}, 0, 0, id).value(0);
    // The two failures, B and C, decide the file's state, while A keeps its P. The marked line D
    // is the one counted as skipped.
    EXPECT_EQ(f.State, u'E');
    EXPECT_EQ(f.ErrCnt, 2);
    EXPECT_EQ(f.SkpCnt, 1);
    // A file with errors still lets its options be edited, unlike one in state X, whose options
    // are refused in a later test.
    EXPECT_TRUE(R::MayEditOptions(f.State));
    // "Скрыть успешные": the failed lines stay; processed and marked ones need nothing.
    EXPECT_EQ(R::Lines(db.get(), id, true).size(), 2);
    // Marking a processed line changes nothing; the marked one can be taken back.
    R::LineOperation(db.get(), QStringLiteral("line_mark_to_skip"), {lines[0].Id, lines[1].Id});
    // The list mixes the marked D with the processed A. A is passed over without an error, so a
    // selection need not be sorted out beforehand.
    R::LineOperation(db.get(), QStringLiteral("line_unmark_to_skip"), {lines[3].Id, lines[0].Id});
    lines = R::Lines(db.get(), id, false);
    // Read in order: A is still processed, the failed B took the mark, and D is back to blank.
    // Line C is left out because neither operation named it.
    EXPECT_EQ(QString(lines[0].State) + lines[1].State + lines[3].State, QStringLiteral("P. "));
    EXPECT_FALSE(R::MayMark(lines[0].State));
    EXPECT_TRUE(R::MayUnmark(lines[1].State));
    EXPECT_EQ(R::LineStateText(lines[0].State), QStringLiteral("Обработаны"));
}

TEST_F(PriceImports, FileOperationsRunAsOneAndTheListFiltersByBinds)
{
    const qint64 a = Import("opc_prices_rostelecom_2026-12.csv", QStringLiteral("MGRT"));
    const qint64 b = Import("opc_prices_ttk_2026-12.csv", QStringLiteral("MGTT"));
    // A grid filter keeps files without a grid.
    const QList<qint64> ids = [&] {
        QList<qint64> r;
        // The first file drops out by its operator, MGRT. The second passes although the grid 4501
        // is asked for and it has none.
        for (const auto &f : R::Files(db.get(), {}, {}, QStringLiteral("MGTT"), 4501, 0))
            r << f.Id;
        return r;
    }();
    EXPECT_TRUE(ids.contains(b));
    EXPECT_FALSE(ids.contains(a));
    // The quotes are part of the value looked for. No operator has such a code, so the list is
    // empty; read as SQL, the condition would have held for every row.
    EXPECT_TRUE(R::Files(db.get(), {}, {}, QStringLiteral("x' or '1'='1"), 0, 0).isEmpty());
    // One file that cannot be deleted by the operator's rights would stop all: here both go.
    R::FileOperation(db.get(), QStringLiteral("clear_links_and_delete_file"), {a, b});
    EXPECT_EQ(Q("select count(*) from opc_files where opc_file_id in (" + std::to_string(a) + "," + std::to_string(b) + ")"), "0");
    // An operation name that is not known raises an error and is not quietly ignored.
    EXPECT_THROW(R::FileOperation(db.get(), QStringLiteral("drop_everything"), {a}), std::exception);
}

TEST_F(PriceImports, OptionsOfAProcessedFileCannotChange)
{
    const qint64 id = Import("opc_prices_ttk_2026-12.csv", QStringLiteral("MGTT"));
    // Codes and zones are processed without a tariff plan, which is enough to bring the file to
    // the state that locks its options.
    Options(id, QStringLiteral("ТТК: тест"), QString(), QStringLiteral("PC,ZG,Z,ZPC"));
    R::Process(db.get(), id);
    // The whole option set is refused, not just the new scheme name, and the stored name checked
    // below is still the old one.
    EXPECT_TRUE(bvxtest::MessageOf([&] { Options(id, QStringLiteral("Другая"), QString(), QString()); })
                    .contains(QStringLiteral("Параметры обработанного файла менять нельзя")));
    EXPECT_EQ(Q("select zone_group_name from opc_files where opc_file_id = " + std::to_string(id)), "ТТК: тест");
}

// A file larger than the codes the statistics know of (as autovacuum left them): the later joins
// are planned on the rows written, and the results are those of any file, to the kopeck.
TEST_F(PriceImports, AFileLargerThanTheKnownCodesIsProcessedWholeOnFreshStatistics)
{
    // These rows go in through c, each statement committing by itself, because the VACUUM below
    // cannot run inside a transaction block.
    exec(c.get(), "insert into zone_groups (zone_group_id, name, service_class) values (990002, 'Схема оператора', 'T')");
    exec(c.get(), "insert into tariff_plans (tariff_plan_id, name, zone_group_id, service_class) "
                  "values (990002, 'План оператора', 990002, 'T')");
    exec(c.get(), "insert into opc_files (opc_file_id, file_name, call_type, currency, zone_group_id, tariff_plan_id, "
                  "process_options) values (990001, 'big.csv', 'W', 'RUB', 990002, 990002, 'PC,Z,ZPC,TP')");
    // Line g: codes 9g0 and 9g1, zone g % 50, the zone's price its number in kopecks.
    exec(c.get(), "insert into opc_file_lines (opc_file_id, file_line_no, zone_name, area_name, codes, price, begin_dt) "
                  "select 990001, g, 'Зона ' || (g % 50), 'Направление ' || g, "
                  "(9000000 + g) * 10 || ',' || (9000000 + g) * 10 + 1, (g % 50) / 100.0, date '2026-12-01' "
                  "from generate_series(1, 1000) g");
    // Brings the planner's row counts up to date before the large file adds its codes. The work
    // tables are included, so their figures date from before this run as well.
    exec(c.get(), "vacuum analyze phone_codes, zones_phone_codes, zones, tariff_tables, bvx_import_opc.opc_l_work, "
                  "bvx_import_opc.opc_c_work, bvx_import_opc.opc_cz_work, bvx_import_opc.opc_t_work");
    // This must hold first: the known count is that of the table without the 2000 new codes.
    // Otherwise the comparison after processing could pass without the statistics having been
    // refreshed.
    ASSERT_EQ(Q("select reltuples::bigint from pg_class where oid = 'brovix.phone_codes'::regclass"),
              Q("select count(*) from phone_codes"));

    // The transaction stays open until the rollback at the end. The checks must go through c, the
    // one session that sees the uncommitted rows, and the change counters further down count
    // within a single transaction.
    exec(c.get(), "begin");
    exec(c.get(), "call bvx_import_opc.process_file(990001)");
    // The figures match again although nothing outside the procedure has analyzed the tables, so
    // the refresh happens during processing, after the codes and links are written.
    for (const char *table : {"phone_codes", "zones_phone_codes"})
        EXPECT_EQ(Q(std::string("select reltuples::bigint from pg_class where oid = 'brovix.") + table + "'::regclass"),
                  Q(std::string("select count(*) from ") + table))
            << table;
    // The zone is worked back from the code: 90000010 / 10 - 9000000 = 1, and 1 % 50 gives zone 1.
    // A thousand lines of two codes make 2000 links, and the second figure counts those with the
    // right zone, begin date and open end.
    EXPECT_EQ(Q("select count(*) || '/' || count(*) filter (where z.zone_name = 'Зона ' || "
                "((p.full_phone_code::bigint / 10 - 9000000) % 50) and l.begin_dt = '2026-12-01' and l.end_dt is null) "
                "from zones_phone_codes l join phone_codes p using (phone_code_id) join zones z using (zone_id) "
                "where p.zone_group_id = 990002"),
              "2000/2000");
    // One row a zone: 0.00 + 0.01 + ... + 0.49 = 12.25.
    EXPECT_EQ(Q("select count(*) || '/' || (sum(qty_units) = 12.25) || '/' || count(*) filter (where r.qty_units * 100 = "
                "substr(z.zone_name, 6)::int) from tariff_tables r join zones z using (zone_id) "
                "where r.tariff_plan_id = 990002"),
              "50/true/50");

    // This view counts the row changes of the current transaction so far, updates that write the
    // same value included. An unchanged sum therefore means the second run wrote to none of the
    // listed tables, which is stricter than comparing their contents.
    const std::string counters =
        "select sum(n_tup_ins + n_tup_upd + n_tup_del) from pg_stat_xact_user_tables where relname in "
        "('zones', 'phone_codes', 'zones_phone_codes', 'tariff_tables', 'opc_files', 'opc_file_lines', "
        "'opc_file_objects', 'billing_calls')";
    const std::string before = Q(counters);
    exec(c.get(), "call bvx_import_opc.process_file(990001)");
    EXPECT_EQ(Q(counters), before);
    // Removes the codes, links, zones and prices made by the procedure, so they do not reach the
    // other tests.
    exec(c.get(), "rollback");
}

} // namespace

// PCRM folds full runs of ten codes into the shorter code; two destinations of one zone at
// different prices price their own codes, or fail when the file is processed by zones only.
TEST_F(PriceImports, RangesFoldIntoShortCodesAndAZonesAreasPriceTheirOwnCodes)
{
    // Zone and area hold Cyrillic and are read as UTF-8; codes and prices are plain digits and
    // marks, for which Latin-1 is enough. The lines share one begin date.
    const auto L = [](const char *Zone, const char *Area, const char *Codes, const char *Price) {
        return QVariantMap{{QStringLiteral("zone_name"), QString::fromUtf8(Zone)}, {QStringLiteral("area_name"), QString::fromUtf8(Area)},
                           {QStringLiteral("codes"), QString::fromLatin1(Codes)}, {QStringLiteral("price"), QString::fromLatin1(Price)},
                           {QStringLiteral("begin_dt"), QDate(2026, 12, 1)}};
    };
    // An empty Codes skips the check of the codes, while an empty Error means that the third line
    // must carry no message.
    struct Case
    {
        const char *Scheme, *Options, *Codes, *Rows, *Error;
    };
    // Folding repeats: 79100-79109 becomes 7910, and the ten results 7910 to 7919 become 791.
    // 7920-7928 has nine codes, one short of a run. In the second case Москва has two prices, 2.5
    // and 3, and NOTTPC rules out pricing by code, so it gets no price row and just Моб is left.
    for (const Case k : {
             // 79100-79199 is 791; 7920-7928 misses a code and stays as it is.
             Case{"Схема R1", "PCRM,PC,ZG,Z,ZPC,TP", "791,7920,7921,7922,7923,7924,7925,7926,7927,7928",
                  "Моб=1.5,Москва:7495=2.5,Москва:7499=3", ""},
             Case{"Схема R2", "PC,ZG,Z,ZPC,TP,NOTTPC", "", "Моб=1.5", "Стоимость зоны указана по-разному"}}) {
        // Adds the scheme's name to a failure message, which tells the two cases apart.
        SCOPED_TRACE(k.Scheme);
        // The scheme's name is also the file name and the start of the plan name, so the two cases
        // share no rows. The last two lines have one zone but different areas and prices.
        const qint64 id = R::ImportFile(db.get(), QString::fromUtf8(k.Scheme), QString(), QStringLiteral("W"), QStringLiteral("RUB"),
                                        {L("Моб", "Мобильные", "79100-79199,7920-7928", "1.5"), L("Москва", "Центр", "7495", "2.5"),
                                         L("Москва", "Окраины", "7499", "3")});
        Options(id, QString::fromUtf8(k.Scheme), QString::fromUtf8(k.Scheme) + QStringLiteral(" цены"), QString::fromLatin1(k.Options));
        R::Process(db.get(), id);
        const std::string zg = Q("select zone_group_id from zone_groups where name = '" + std::string(k.Scheme) + "'");
        if (*k.Codes) {
            EXPECT_EQ(Q("select string_agg(p.full_phone_code, ',' order by p.full_phone_code) from phone_codes p "
                        "join zones_phone_codes l using (phone_code_id) join zones z using (zone_id) "
                        "where z.zone_name = 'Моб' and p.zone_group_id = " + zg),
                      k.Codes);
        }
        // A price for the whole zone has no phone code. Joining ':' to null gives null, which
        // coalesce turns into nothing, so it prints as Моб=1.5, while a price for one code prints
        // as Москва:7495=2.5.
        const std::string rows = "select string_agg(z.zone_name || coalesce(':' || p.full_phone_code, '') || '=' || r.qty_units, ',' "
                                 "order by z.zone_name, p.full_phone_code nulls first) from tariff_tables r join zones z using (zone_id) "
                                 "left join phone_codes p on p.phone_code_id = r.phone_code_id join tariff_plans tp using (tariff_plan_id) "
                                 "where tp.name = '" + std::string(k.Scheme) + " цены'";
        EXPECT_EQ(Q(rows), k.Rows);
        const auto lines = R::Lines(db.get(), id, false);
        ASSERT_EQ(lines.size(), 3);
        // The third line brings the second price of Москва, so the message is looked for there.
        EXPECT_EQ(lines[2].ProcessMsg, QString::fromUtf8(k.Error));
        // A second run writes nothing.
        const std::string snapshot = Q("select count(*) || '/' || coalesce(max(tariff_table_id), 0) from tariff_tables");
        // The second case repeats its run with a failed line in the file, and that adds no price
        // row either.
        R::Process(db.get(), id);
        EXPECT_EQ(Q("select count(*) || '/' || coalesce(max(tariff_table_id), 0) from tariff_tables"), snapshot);
    }
}
