// Destination-code and tariff files as the demo operator imports and processes them: the demo
// agent file read through its template and processed into zones, codes and links of its scheme
// (the rated calls of those numbers marked for rating again, a second run changing nothing);
// replacement on and off; a failing import that leaves the current file whole; tariffs as
// exact decimals closing the earlier price; chosen lines only; the option flags.
#include "imports/data/code_imports.h"

#include "error_text.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/db_connection.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;
using R = TCodeImports;
using K = TCodeImportKind;

// Makes one record as the template reader would: field name to value. A field left out is absent
// from the map rather than null, and a name given twice keeps its last value, since QMap::insert
// overwrites. Names go through Latin-1, so they must be ASCII; values are QVariants, so text and
// QDate can stand side by side.
QVariantMap Line(std::initializer_list<std::pair<const char *, QVariant>> AValues)
{
    QVariantMap m;
    for (const auto &[k, v] : AValues)
        m.insert(QString::fromLatin1(k), v);
    return m;
}

// Works over two connections: `db` is the application's own and runs the code under test, `c` is a
// plain one that arranges data and looks at results. Because `c` is another session, Q() sees only
// what `db` has committed, which lets the checks tell a finished import from one still open.
class CodeImports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        c = bvxtest::connectTestDb();
        // With pg_catalog named last, names in brovix and oracle win over the built-in ones. That
        // is why the queries spell out pg_catalog.date where they need the plain date type.
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        // Gives each test no current file and no stored options. Schemes, codes and tariff plans
        // are not cleared here, so the checks on them are limited to the scheme or plan that the
        // test itself names.
        exec(c.get(), "delete from tariff_codes_files; delete from import_tariffs_codes_options");
        db = bvxtest::makeIdleConn();
        db->SetUser(QStringLiteral("ivanov"));
        db->SetPassword(QStringLiteral("Ivanov2026"));
        db->Connect();
    }
    void TearDown() override
    {
        // A test that stops halfway may leave a transaction open, with its locks. The pointer is
        // tested first because SetUp can fail before `db` is made.
        if (db && db->InTransaction())
            db->Rollback();
    }
    // Results come back as text, so numbers are compared as strings, such as "8", and several
    // values are usually joined in SQL into one string to be checked at once.
    std::string Q(const std::string &sql) { return scalar(c.get(), sql); }
    // Reads the demo file the way the screen does, through the template stored in the database for
    // the code lines table, so a change to that template or to the field list shows up here too.
    QList<QVariantMap> DemoCodeLines()
    {
        QFile f(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/db/demo/agent_codes_2026-12.csv"));
        // EXPECT and not ASSERT: the fatal form returns without a value and so compiles only in
        // functions that return void.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        const auto templates = ImportTemplates(db.get(), R::LinesTable(K::Codes));
        EXPECT_EQ(templates.size(), 1);
        // value(0) yields a default template when the list is empty, so a missing template ends in
        // failed checks instead of an index out of range.
        return ReadByTemplate(f.readAll(), templates.value(0), R::LineFields(K::Codes), QStringLiteral("file_line_no")).Records;
    }
    // The age given to the imported files. As it is the same throughout, files of one name count
    // as equally old, except where a test subtracts days to get an older one.
    const QDateTime age{QDate(2026, 12, 1), QTime(9, 30, 15)};
    bvxtest::PGconnPtr c;
    std::unique_ptr<TbvxOraConnection> db;
};

TEST_F(CodeImports, TheDemoFileBecomesZonesCodesAndLinksAndMarksItsCallsOnce)
{
    const QList<QVariantMap> lines = DemoCodeLines();
    // Fatal, because the next checks index into the list.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0].value(QStringLiteral("date_on")).toDate(), QDate(2026, 12, 1));
    // The template turns the date column into a date but leaves a range of codes as text.
    // Processing expands it later: 7910-7919 gives ten codes.
    EXPECT_EQ(lines[3].value(QStringLiteral("new_codes")), QStringLiteral("7910-7919"));

    // A rated call of a Moscow number in December, before the codes exist in the scheme.
    exec(c.get(), "insert into billing_calls (call_dt, service_id, phone, value) "
                  "select '2026-12-05 12:00', min(service_id), '74951234567', 60 from services");
    // The highest id picks the call just inserted, should the data already hold others to the same
    // number.
    const std::string callId = Q("select max(call_id) from billing_calls where phone = '74951234567'");

    // The scheme is passed by name, with 0 in the place before it; the tariff plan has neither,
    // since a file of codes alone needs none.
    const auto r = R::ImportFile(db.get(), K::Codes, QStringLiteral("agent_codes_2026-12.csv"), age, 0,
                                 QStringLiteral("Агент: импорт"), 0, QString(), lines);
    EXPECT_FALSE(r.Replaced);
    R::Process(db.get(), r.FileId);

    const std::string zg = Q("select zone_group_id from zone_groups where name = 'Агент: импорт'");
    EXPECT_EQ(Q("select count(*) from zones where zone_group_id = " + zg), "8");
    // 2 + 2 + 1 + 10 (a range) + 1 + 3 + 1 + 1 codes.
    EXPECT_EQ(Q("select count(*) from phone_codes where zone_group_id = " + zg), "21");
    EXPECT_EQ(Q("select string_agg(p.full_phone_code, ',' order by p.full_phone_code) from zones_phone_codes l "
                "join phone_codes p using (phone_code_id) join zones z using (zone_id) "
                "where z.zone_name = 'Германия моб.' and z.zone_group_id = " + zg),
              "4915,4916,4917");
    // The earliest link starts on the date of the file's first line, not on the day the test runs.
    EXPECT_EQ(Q("select min(begin_dt)::pg_catalog.date from zones_phone_codes where zone_group_id = " + zg), "2026-12-01");
    // The call is of 5 December and the links start on the 1st, so the new Moscow code covers it
    // and its price has to be worked out again.
    EXPECT_EQ(Q("select need_rebill from billing_calls where call_id = " + callId), "1");
    // The new codes' history, written for the whole file at once: one line per value of each
    // code, as for a code added by hand, under the user who processed the file.
    const std::string code = Q("select phone_code_id from phone_codes where full_phone_code = '4916' and zone_group_id = " + zg);
    // A null pre_value picks the lines written when the code was created. Seven columns had a
    // value and gave a line each; the order by makes the joined string stable.
    EXPECT_EQ(Q("select string_agg(table_field_name || '=' || new_value, ';' order by table_field_name) from lg_history "
                "where pre_value is null and pk_ids = '" + code + "'"),
              "PHONE_CODES.BEGIN_DT=2026-12-01 00:00:00;PHONE_CODES.CALL_TYPE=W;PHONE_CODES.CAN_CHANGE_CALL_TYPE=0;"
              "PHONE_CODES.FULL_PHONE_CODE=4916;PHONE_CODES.PHONE_CODE=4916;"
              "PHONE_CODES.PHONE_CODE_NAME=Германия мобильные;PHONE_CODES.ZONE_GROUP_ID=" + zg);
    // Three checks in one string: 21 history lines, one per code; a single user among them; and
    // that user is the one `db` logged in as. The login is looked up in upper case although SetUp
    // gives it in lower case.
    EXPECT_EQ(Q("select count(*) || '/' || count(distinct personal_id) || '/' || bool_and(personal_id = "
                "(select personal_id from personal where user_login = 'IVANOV')) from lg_history "
                "where table_field_name = 'PHONE_CODES.FULL_PHONE_CODE' and pk_ids in "
                "(select phone_code_id::text from phone_codes where zone_group_id = " + zg + ")"),
              "21/1/true");
    const auto files = R::Files(db.get(), false);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].ProcessType, 1);
    // OkCount counts lines of the file, not codes: 8 lines gave the 21 codes above.
    EXPECT_EQ(files[0].OkCount, 8);
    EXPECT_EQ(files[0].ZoneGroup, QStringLiteral("Агент: импорт"));

    // Again: nothing left to process, nothing changes, no call is marked anew.
    exec(c.get(), "update billing_calls set need_rebill = 0 where call_id = " + callId);
    // Count and highest id together also reveal a row deleted and written again, which the count
    // alone would miss.
    const std::string before = Q("select count(*) || '/' || max(zpc_id) from zones_phone_codes");
    R::Process(db.get(), r.FileId);
    // With 0 no particular file is named and the files still waiting are taken; here there are
    // none.
    R::Process(db.get(), 0);
    EXPECT_EQ(Q("select count(*) || '/' || max(zpc_id) from zones_phone_codes"), before);
    EXPECT_EQ(Q("select need_rebill from billing_calls where call_id = " + callId), "0");
}

TEST_F(CodeImports, ReplacementKeepsOneRecordPerFileOrMakesTheLastCurrent)
{
    // Two code lines and one tariff line, so that the record counts below tell which kind of line
    // was kept: 2 + 1 = 3, and later 1 + 1 = 2.
    const QList<QVariantMap> codes{Line({{"zone", QStringLiteral("A")}, {"new_codes", QStringLiteral("111")}}),
                                   Line({{"zone", QStringLiteral("B")}, {"new_codes", QStringLiteral("222")}})};
    const QList<QVariantMap> tariffs{Line({{"zone", QStringLiteral("A")}, {"tariff", QStringLiteral("1.5")}})};
    const QString name = QStringLiteral("book.xlsx");
    struct Case
    {
        // Bit 0 turns replacement on. With it, a second import under the same name goes into the
        // existing record; without it, the import gets a record of its own.
        qint64 Options;
        int Records;
        bool SecondReplaced;
    };
    for (const Case k : {Case{1, 1, true}, Case{0, 2, false}}) {
        SCOPED_TRACE(k.Options);
        // Otherwise the second case would start with the first case's book.xlsx already there.
        exec(c.get(), "delete from tariff_codes_files");
        R::SetOptions(db.get(), k.Options);
        EXPECT_EQ(R::Options(db.get()), k.Options);
        const auto first = R::ImportFile(db.get(), K::Codes, name, age, 0, QStringLiteral("S"), 0, QStringLiteral("P"), codes);
        // The same file name but the other kind of lines. With replacement on, this adds the
        // tariffs to the record and leaves its code lines alone.
        const auto second = R::ImportFile(db.get(), K::Tariffs, name, age, 0, QStringLiteral("S"), 0, QStringLiteral("P"), tariffs);
        EXPECT_EQ(second.Replaced, k.SecondReplaced);
        EXPECT_EQ(Q("select count(*) from tariff_codes_files"), std::to_string(k.Records));
        // Holds in both modes: however many records there are, exactly one is current, and it is
        // the one imported last.
        EXPECT_EQ(Q("select count(*) from tariff_codes_files where actual = 1"), "1");
        EXPECT_EQ(Q("select tariff_codes_file_id from tariff_codes_files where actual = 1"), std::to_string(second.FileId));
        if (k.SecondReplaced) {
            EXPECT_EQ(second.FileId, first.FileId);
            EXPECT_EQ(Q("select rec_count from tariff_codes_files"), "3");
            // Re-importing the codes after processing: same record, only the codes renewed,
            // waiting for processing again.
            R::Process(db.get(), first.FileId);
            // Only the first code line goes in this time. The two old code lines are replaced by
            // one, and the tariff line stays.
            const auto third = R::ImportFile(db.get(), K::Codes, name, age, 0, QStringLiteral("S"), 0, QStringLiteral("P"),
                                             codes.mid(0, 1));
            EXPECT_EQ(third.FileId, first.FileId);
            // process_type goes back to null for the file as a whole, so the next processing takes
            // it up again, while the check below shows the tariff line still marked as processed.
            EXPECT_EQ(Q("select coalesce(process_type::text, 'null') || '/' || rec_count from tariff_codes_files"), "null/2");
            EXPECT_EQ(Q("select count(*) from tariffs_file_lines where process_type = 1"), "1");
        }
    }
    // A file of the same name older than the current one is imported and said to be stale.
    R::SetOptions(db.get(), 1);
    // Three days before `age`. Stale is a notice and not a refusal: the older file still becomes
    // the current one.
    const auto older = R::ImportFile(db.get(), K::Codes, name, age.addDays(-3), 0, QStringLiteral("S"), 0, QString(), codes);
    EXPECT_TRUE(older.Stale);
    EXPECT_EQ(Q("select actual from tariff_codes_files where tariff_codes_file_id = " + std::to_string(older.FileId)), "1");
}

TEST_F(CodeImports, AFailingOrEmptyImportLeavesTheCurrentFileAsItWas)
{
    const QList<QVariantMap> codes{Line({{"zone", QStringLiteral("A")}, {"new_codes", QStringLiteral("111")}})};
    // No options are stored at this point, so the default of 1 applies and a second import of
    // f.csv replaces this one.
    const auto first = R::ImportFile(db.get(), K::Codes, QStringLiteral("f.csv"), age, 0, QStringLiteral("S"), 0, QString(), codes);
    // The replacement fails on its second line: the old lines and the record stay.
    QList<QVariantMap> bad = codes;
    // 31 February is no date. The bad record comes second, after a good one, so the failure must
    // also take back what was done for the first.
    bad << Line({{"zone", QStringLiteral("B")}, {"date_on", QStringLiteral("31.02.2026")}});
    EXPECT_THROW(R::ImportFile(db.get(), K::Codes, QStringLiteral("f.csv"), age, 0, QStringLiteral("S"), 0, QString(), bad),
                 std::exception);
    // ImportFile has to end its own transaction when it fails. Without this check the rollback in
    // TearDown would hide one left open.
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Q("select count(*) from tariff_codes_file_lines where tariff_codes_file_id = " + std::to_string(first.FileId)), "1");
    // No rows: refused, and the current file stays the current one.
    const QString msg = bvxtest::MessageOf([&] {
        R::ImportFile(db.get(), K::Codes, QStringLiteral("other.csv"), age, 0, QStringLiteral("S"), 0, QString(), {});
    });
    EXPECT_TRUE(msg.contains(QStringLiteral("Не импортировано ни одной записи"))) << msg.toStdString();
    // All current files are joined into one string, so a second current file would show as "id,id"
    // and fail, just as having none would.
    EXPECT_EQ(Q("select string_agg(tariff_codes_file_id::text, ',') from tariff_codes_files where actual = 1"),
              std::to_string(first.FileId));
    // A processed file is kept; an unprocessed one can go.
    R::Process(db.get(), first.FileId);
    // Once processed, the file's zones, codes and links are in use, so deleting its record is
    // refused with a message.
    EXPECT_TRUE(bvxtest::MessageOf([&] { R::DeleteFile(db.get(), first.FileId); }).contains(QStringLiteral("Обработанный файл")));
    const auto other = R::ImportFile(db.get(), K::Codes, QStringLiteral("o.csv"), age, 0, QStringLiteral("S"), 0, QString(), codes);
    R::DeleteFile(db.get(), other.FileId);
    EXPECT_EQ(Q("select count(*) from tariff_codes_file_lines where tariff_codes_file_id = " + std::to_string(other.FileId)), "0");
}

// A replaced file's old lines that cannot be deleted, or an actualisation that fails, say which
// step failed, and nothing of the import stays.
TEST_F(CodeImports, AFailedStepOfTheImportIsNamedAndUndoesTheWholeImport)
{
    const QList<QVariantMap> codes{Line({{"zone", QStringLiteral("A")}, {"new_codes", QStringLiteral("111")}})};
    const auto first = R::ImportFile(db.get(), K::Codes, QStringLiteral("f.csv"), age, 0, QStringLiteral("S"), 0, QString(), codes);
    // Created through `c` outside any transaction, so it is committed at once and the session of
    // `db` meets it. The exception text is what the checks later look for at the head of the
    // message.
    exec(c.get(), "create function brovix.bvx_test_refuse() returns trigger language plpgsql as "
                  "$$begin raise exception 'отказано'; end$$");
    // Row-level, so it fires only when there is a line to delete. The import of f.csv below
    // replaces a file that has one, so the delete step is the one that fails.
    exec(c.get(), "create trigger refuse_delete before delete on tariff_codes_file_lines "
                  "for each row execute function brovix.bvx_test_refuse()");
    QString msg = bvxtest::MessageOf([&] {
        R::ImportFile(db.get(), K::Codes, QStringLiteral("f.csv"), age, 0, QStringLiteral("S"), 0, QString(), codes);
    });
    // The message is the server's error, a line break, then the step that failed. The match ends
    // at the space after the step, so whatever follows is left open.
    EXPECT_TRUE(msg.contains(QStringLiteral("отказано\r\nпри удалении устаревших данных по кодам и тарифам ")))
        << msg.toStdString();
    // Dropped before the second half, so that only the next trigger can stop the import. No fatal
    // check stands between creating and dropping these objects, so they go even when a check
    // fails.
    exec(c.get(), "drop trigger refuse_delete on tariff_codes_file_lines");
    // "update of actual" fires only for updates that set that column, so the lines go in as usual
    // and the failure comes when the current file is switched.
    exec(c.get(), "create trigger refuse_actual before update of actual on tariff_codes_files "
                  "for each row execute function brovix.bvx_test_refuse()");
    msg = bvxtest::MessageOf([&] {
        // A new file name, so there are no old lines to delete and this import gets as far as the
        // switch.
        R::ImportFile(db.get(), K::Codes, QStringLiteral("g.csv"), age, 0, QStringLiteral("S"), 0, QString(), codes);
    });
    exec(c.get(), "drop trigger refuse_actual on tariff_codes_files; drop function brovix.bvx_test_refuse()");
    EXPECT_TRUE(msg.contains(QStringLiteral("отказано\r\nпри актуализации данных по кодам и тарифам "))) << msg.toStdString();
    EXPECT_FALSE(db->InTransaction());
    // The string covers the whole table: the first file is still current with its one line, and
    // g.csv has left no record.
    EXPECT_EQ(Q("select string_agg(tariff_codes_file_id::text || ':' || actual || ':' || rec_count, ',') from tariff_codes_files"),
              std::to_string(first.FileId) + ":1:1");
    EXPECT_EQ(Q("select count(*) from tariff_codes_file_lines"), "1");
}

TEST_F(CodeImports, TariffsAreExactAndANewPriceClosesTheOldOne)
{
    const QList<QVariantMap> codes{Line({{"zone", QStringLiteral("Z1")}, {"new_codes", QStringLiteral("5551")}}),
                                   Line({{"zone", QStringLiteral("Z2")}, {"new_codes", QStringLiteral("5552")}})};
    // Tariffs go in as text and not as floating-point numbers, so no digit is lost before the
    // database reads them.
    const auto T = [](const char *Zone, const char *Tariff, QDate On) {
        return Line({{"zone", QString::fromUtf8(Zone)}, {"tariff", QString::fromLatin1(Tariff)}, {"date_on", On}});
    };
    const QDate d1(2026, 12, 1), d2(2027, 1, 1);
    R::ImportFile(db.get(), K::Codes, QStringLiteral("t.csv"), age, 0, QStringLiteral("Схема Т"), 0, QStringLiteral("План Т"), codes);
    // The long tariff has more digits than a double can carry; a round trip through one would
    // print as 0.1. The last two lines are wrong on purpose, with an unknown zone and a negative
    // price, to show that they do not hold up the good ones.
    R::ImportFile(db.get(), K::Tariffs, QStringLiteral("t.csv"), age, 0, QStringLiteral("Схема Т"), 0, QStringLiteral("План Т"),
                  {T("Z1", "0.1000000000000000055511151231257827", d1), T("Z2", "2.35", d1), T("Нет такой", "1", d1),
                   T("Z2", "-1", d1)});
    // The codes and the tariffs share the name t.csv, so one run handles both, and the zones made
    // from the codes are there for the tariffs to find.
    R::Process(db.get(), 0);
    const std::string plan = Q("select tariff_plan_id from tariff_plans where name = 'План Т'");
    EXPECT_EQ(Q("select string_agg(z.zone_name || '=' || r.qty_units, ',' order by z.zone_name) from tariff_tables r "
                "join zones z using (zone_id) where r.tariff_plan_id = " + plan),
              "Z1=0.1000000000000000055511151231257827,Z2=2.35");
    const auto lines = R::Lines(db.get(), K::Tariffs, R::Files(db.get(), false).value(0).Id);
    QStringList errors;
    for (const auto &l : lines)
        errors << l.Error;
    // One entry per line in file order, empty for a line that went through. QString() equals any
    // empty string here, null or not.
    EXPECT_EQ(errors, (QStringList{QString(), QString(), QStringLiteral("Зона не найдена"),
                                   QStringLiteral("Тариф не может быть меньше нуля")}));

    // A later file: the same price writes nothing, a new price from January closes December's.
    R::ImportFile(db.get(), K::Tariffs, QStringLiteral("t2.csv"), age, 0, QStringLiteral("Схема Т"), 0, QStringLiteral("План Т"),
                  {T("Z1", "0.1000000000000000055511151231257827", d1), T("Z2", "2.40", d2)});
    R::Process(db.get(), 0);
    // A closed price ends on the very date the next one starts, 2027-01-01 for both. Links of
    // codes to zones differ: their end shows as the day before the next start.
    EXPECT_EQ(Q("select string_agg(z.zone_name || '=' || r.qty_units || ' ' || r.start_dt::pg_catalog.date || '..' || "
                "coalesce(r.end_dt::pg_catalog.date::text, ''), ',' order by z.zone_name, r.start_dt) from tariff_tables r "
                "join zones z using (zone_id) where r.tariff_plan_id = " + plan),
              "Z1=0.1000000000000000055511151231257827 2026-12-01..,Z2=2.35 2026-12-01..2027-01-01,Z2=2.40 2027-01-01..");
    // Z1's price was repeated by the last file and stayed a single open row. It is that row which
    // the new price of January now closes.
    R::ImportFile(db.get(), K::Tariffs, QStringLiteral("t3.csv"), age, 0, QStringLiteral("Схема Т"), 0, QStringLiteral("План Т"),
                  {T("Z1", "0.5", d2)});
    R::Process(db.get(), 0);
    EXPECT_EQ(Q("select string_agg(r.qty_units || ' ' || r.start_dt::pg_catalog.date || '..' || coalesce(r.end_dt::pg_catalog.date::text, ''), ',' "
                "order by r.start_dt) from tariff_tables r join zones z using (zone_id) "
                "where z.zone_name = 'Z1' and r.tariff_plan_id = " + plan),
              "0.1000000000000000055511151231257827 2026-12-01..2027-01-01,0.5 2027-01-01..");
}

TEST_F(CodeImports, ChosenLinesOnlyAndOldCodesClosed)
{
    const QList<QVariantMap> codes{
        Line({{"zone", QStringLiteral("A")}, {"new_codes", QStringLiteral("3001")}, {"date_on", QDate(2026, 12, 1)}}),
        Line({{"zone", QStringLiteral("B")}, {"new_codes", QStringLiteral("3002")}, {"date_on", QDate(2026, 12, 1)}})};
    const auto f = R::ImportFile(db.get(), K::Codes, QStringLiteral("c.csv"), age, 0, QStringLiteral("Схема Л"), 0, QString(), codes);
    const auto lines = R::Lines(db.get(), K::Codes, f.FileId);
    ASSERT_EQ(lines.size(), 2);
    // Only the second line's id is passed, so code 3002 is made and 3001 is not.
    R::Process(db.get(), f.FileId, {lines[1].Id}, {});
    EXPECT_EQ(Q("select string_agg(full_phone_code, ',') from phone_codes p join zone_groups g using (zone_group_id) "
                "where g.name = 'Схема Л'"),
              "3002");
    // A line that was not chosen keeps a null process_type, which is different from a line that
    // was tried and got an error.
    EXPECT_EQ(Q("select coalesce(process_type::text, 'null') from tariff_codes_file_lines where line_id = " +
                std::to_string(lines[0].Id)),
              "null");
    // The code moves to another zone from January, and an old code's link ends.
    R::ImportFile(db.get(), K::Codes, QStringLiteral("c2.csv"), age, 0, QStringLiteral("Схема Л"), 0, QString(),
                  {Line({{"zone", QStringLiteral("A")}, {"new_codes", QStringLiteral("3002")}, {"date_on", QDate(2027, 1, 1)}}),
                   Line({{"zone", QStringLiteral("A")}, {"old_codes", QStringLiteral("3002")}, {"date_on", QDate(2027, 2, 1)}})});
    R::Process(db.get(), 0);
    // B's link ends on 2026-12-31, the day before A's begins, so no day has the code in two zones.
    // The condition on zone_group_id keeps to links made inside the code's own scheme.
    EXPECT_EQ(Q("select string_agg(z.zone_name || ' ' || l.begin_dt::pg_catalog.date || '..' || coalesce(l.end_dt::pg_catalog.date::text, ''), ',' "
                "order by l.begin_dt) from zones_phone_codes l join zones z using (zone_id) "
                "join phone_codes p using (phone_code_id) where p.full_phone_code = '3002' and z.zone_name in ('A', 'B') "
                "and l.zone_group_id = p.zone_group_id"),
              "B 2026-12-01..2026-12-31,A 2027-01-01..");
}

TEST_F(CodeImports, OptionFlagsRoundTripAndADisabledBoxKeepsItsStoredBit)
{
    // SetUp removed the stored row, so this is the value used when nothing has been saved:
    // replacement on, the rest off.
    EXPECT_EQ(R::Options(db.get()), 1);
    // 0x3FFF sets bits 0 to 13. The next bit, 0x4000, lies outside the set and is refused below.
    R::SetOptions(db.get(), 0x3FFF);
    EXPECT_EQ(R::Options(db.get()), 0x3FFF);
    EXPECT_TRUE(bvxtest::MessageOf([&] { R::SetOptions(db.get(), 0x4000); }).contains(QStringLiteral("Неверный набор")));
    QList<bool> checked(R::OptionCount, false), enabled(R::OptionCount, true);
    checked[0] = true;
    enabled[R::ioCodeNameIsZoneName] = false;
    // The box is unchecked but disabled, so its bit comes from the stored value: stored on, it
    // stays on and joins bit 0 of the checked box. In the next call nothing is stored, and the
    // same boxes give just 1.
    EXPECT_EQ(R::OptionsFromBoxes(1 << R::ioCodeNameIsZoneName, checked, enabled), 1 | (1 << R::ioCodeNameIsZoneName));
    EXPECT_EQ(R::OptionsFromBoxes(0, checked, enabled), 1);
}

// The parent code of a line holds its codes in the tree; the country code comes from the call
// type's code only with its option, and never twice.
TEST_F(CodeImports, ALinesParentCodeHoldsItsCodesAndTheCallTypeGivesTheCountryCode)
{
    // The order matters: the code looks up its scheme by name, and the call type looks up the
    // code. The result is a call type Y that points to code 49, the country code the lines below
    // may receive.
    exec(c.get(), "insert into zone_groups (zone_group_id, name, service_class) values (nextval('zone_groups_seq'), 'Страны', 'T');"
                  "insert into phone_codes (phone_code_id, full_phone_code, phone_code, zone_group_id, service_class) "
                  "select nextval('phone_codes_seq'), '49', '49', zone_group_id, 'T' from zone_groups where name = 'Страны';"
                  "insert into call_types (service_class, call_type, name, phone_code_id) "
                  "select 'T', 'Y', 'Германия (тест)', phone_code_id from phone_codes where full_phone_code = '49' "
                  "and zone_group_id = (select zone_group_id from zone_groups where name = 'Страны')");
    const auto Codes = [](const char *Zone, const char *New, const char *Parent) {
        // A parent of nullptr becomes a null value, as for an empty cell; the parent's name and
        // the call type are filled in for every line.
        return Line({{"zone", QString::fromUtf8(Zone)}, {"new_codes", QString::fromLatin1(New)},
                     {"par_phone_code", Parent ? QVariant(QString::fromLatin1(Parent)) : QVariant()},
                     {"par_phone_code_name", QStringLiteral("Германия гео")}, {"call_type", QStringLiteral("Y")}});
    };
    struct Case
    {
        qint64 Options;
        const char *Scheme, *Tree;
    };
    // The tree as "parent>code(own part)" of the scheme's codes.
    for (const Case k : {Case{1 | (1 << R::ioCountryCodeFromCallType), "С1", ">493(493),493>4930(0),493>4931(1),>4955(4955)"},
                         Case{1, "С2", ">3(3),3>30(0),3>31(1),>4955(4955)"}}) {
        SCOPED_TRACE(k.Scheme);
        R::SetOptions(db.get(), k.Options);
        // The scheme's name serves as the file name too, so the second case neither replaces the
        // first one's file nor adds to its tree.
        const auto f = R::ImportFile(db.get(), K::Codes, QString::fromUtf8(k.Scheme), age, 0, QString::fromUtf8(k.Scheme), 0,
                                     QString(), {Codes("DE", "30-31", "3"), Codes("DE2", "4955", nullptr), Codes("DE3", "60", "5")});
        R::Process(db.get(), f.FileId);
        const std::string zg = Q("select zone_group_id from zone_groups where name = '" + std::string(k.Scheme) + "'");
        EXPECT_EQ(Q("select string_agg(coalesce(par.full_phone_code, '') || '>' || p.full_phone_code || '(' || p.phone_code || ')', ',' "
                    "order by p.full_phone_code) from phone_codes p left join phone_codes par on par.phone_code_id = p.par_phone_code_id "
                    "where p.zone_group_id = " + zg),
                  k.Tree);
        // The first root by code is the line's parent, 493 or 3, since 4955 sorts after both. It
        // takes the name from the line's parent name field.
        EXPECT_EQ(Q("select phone_code_name from phone_codes where par_phone_code_id is null and zone_group_id = " + zg +
                    " order by full_phone_code limit 1"),
                  "Германия гео");
        const auto lines = R::Lines(db.get(), K::Codes, f.FileId);
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[2].Error, QStringLiteral("Код направления не входит в родительский код"));
        // The parent itself is no zone's code: only the line's codes are linked.
        EXPECT_EQ(Q("select count(*) from zones_phone_codes where zone_group_id = " + zg), "3");
    }
}

// A parent written as a hierarchy through "\" makes its levels from the root, each under the one
// before it and named by the names counted from the end; a level that is not longer than the one
// before it is refused.
TEST_F(CodeImports, AParentHierarchyMakesItsLevelsUnderEachOther)
{
    // The doubled backslash in the calls is C++ escaping; the field itself holds 7\495.
    const auto Codes = [](const char *Zone, const char *New, const char *Parent, const char *Names) {
        return Line({{"zone", QString::fromUtf8(Zone)}, {"new_codes", QString::fromLatin1(New)},
                     {"par_phone_code", QString::fromLatin1(Parent)}, {"par_phone_code_name", QString::fromUtf8(Names)}});
    };
    R::SetOptions(db.get(), 1);
    // A level may be written as its own part or in full: 7\495 gives 7 and 7495, 7\7812 gives 7
    // and 7812. Names are matched from the end, so the single name of the second line goes to
    // 7812, and 7 keeps the name from the first. In the third line the second 7 adds no digit to
    // the first.
    const auto f = R::ImportFile(db.get(), K::Codes, QStringLiteral("h.csv"), age, 0, QStringLiteral("Иерархия"), 0, QString(),
                                 {Codes("Москва", "74951-74952", "7\\495", "Россия\\Москва"),
                                  Codes("Петербург", "78121", "7\\7812", "Санкт-Петербург"),
                                  Codes("Ошибка", "79", "7\\7", "Россия\\Россия")});
    R::Process(db.get(), f.FileId);
    const std::string zg = Q("select zone_group_id from zone_groups where name = 'Иерархия'");
    EXPECT_EQ(Q("select string_agg(coalesce(par.full_phone_code, '') || '>' || p.full_phone_code || '(' || p.phone_code || ')'"
                " || coalesce(p.phone_code_name, '-'), ',' order by p.full_phone_code) from phone_codes p"
                " left join phone_codes par on par.phone_code_id = p.par_phone_code_id where p.zone_group_id = " + zg),
              ">7(7)Россия,7>7495(495)Москва,7495>74951(1)-,7495>74952(2)-,7>7812(812)Санкт-Петербург,7812>78121(1)-");
    const auto lines = R::Lines(db.get(), K::Codes, f.FileId);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[2].Error, QStringLiteral("Неверный родительский код"));
    // A second run changes nothing.
    R::Process(db.get(), f.FileId);
    // 7, 7495, 74951, 74952, 7812 and 78121: level 7 is shared by both cities and stored once, and
    // the refused line left nothing.
    EXPECT_EQ(Q("select count(*) from phone_codes where zone_group_id = " + zg), "6");
}

// Zones found by code, codes inside existing ones, and longer codes a new one covers.
TEST_F(CodeImports, ZonesByCodeCodesInsideExistingOnesAndCoveredCodesClosed)
{
    const auto Codes = [](const char *Zone, const char *New, QDate On) {
        return Line({{"zone", QString::fromUtf8(Zone)}, {"new_codes", QString::fromLatin1(New)}, {"date_on", On}});
    };
    const QDate dec(2026, 12, 1), jan(2027, 1, 1);
    const QString scheme = QStringLiteral("Схема О");
    // Runs before the options are changed, so the starting codes 7495, 79161 and 79162 are made
    // under the default rules.
    R::Process(db.get(), R::ImportFile(db.get(), K::Codes, QStringLiteral("o1.csv"), age, 0, scheme, 0, QString(),
                                       {Codes("Москва", "7495", dec), Codes("Моб", "79161,79162", dec)}).FileId);
    // Bit 0 is set again because SetOptions stores the whole set; leaving it out would turn
    // replacement off.
    R::SetOptions(db.get(), 1 | (1 << R::ioZoneInexact) | (1 << R::ioSearchCodeInRange) | (1 << R::ioCloseCodesInRange));
    // One line for each rule: a zone known under another name but the same code; a code already
    // covered by its own zone's 7495; a code inside 7495 but of another zone; and a shorter code
    // that covers 79161 and 79162.
    const auto f = R::ImportFile(db.get(), K::Codes, QStringLiteral("o2.csv"), age, 0, scheme, 0, QString(),
                                 {Codes("Москва (г.)", "7495", jan), Codes("Москва", "74951", jan), Codes("Спец", "74952", jan),
                                  Codes("Моб2", "7916", jan)});
    R::Process(db.get(), f.FileId);
    // A line counts as processed even when it adds nothing, as 74951 does, so every line has to
    // come out as 1 with no error.
    for (const auto &l : R::Lines(db.get(), K::Codes, f.FileId))
        EXPECT_EQ(l.ProcessType, 1) << l.Error.toStdString();
    const std::string zg = Q("select zone_group_id from zone_groups where name = 'Схема О'");
    // "Москва (г.)" is Moscow by its code; "Спец" and "Моб2" are new.
    EXPECT_EQ(Q("select string_agg(zone_name, ',' order by zone_name) from zones where zone_group_id = " + zg),
              "Моб,Моб2,Москва,Спец");
    // 74951 is Moscow's already; 74952 of another zone hangs under 7495.
    EXPECT_EQ(Q("select string_agg(coalesce(par.full_phone_code, '') || '>' || p.full_phone_code, ',' order by p.full_phone_code) "
                "from phone_codes p left join phone_codes par on par.phone_code_id = p.par_phone_code_id "
                "where p.zone_group_id = " + zg),
              ">7495,7495>74952,>7916,>79161,>79162");
    // The mobile codes inside 7916 end with their links on the last day of December.
    EXPECT_EQ(Q("select string_agg(p.full_phone_code || ' ' || coalesce(p.end_dt::pg_catalog.date::text, '') || ' ' || z.zone_name || ' ' || "
                "coalesce(l.end_dt::pg_catalog.date::text, ''), ',' order by p.full_phone_code) "
                "from phone_codes p join zones_phone_codes l using (phone_code_id) join zones z using (zone_id) "
                "where p.zone_group_id = " + zg),
              "7495  Москва ,74952  Спец ,7916  Моб2 ,79161 2026-12-31 Моб 2026-12-31,79162 2026-12-31 Моб 2026-12-31");
    // A second run changes nothing.
    const std::string before = Q("select count(*) || '/' || max(zpc_id) from zones_phone_codes");
    // Closed codes and links must not be closed again or opened anew when nothing is waiting.
    R::Process(db.get(), 0);
    EXPECT_EQ(Q("select count(*) || '/' || max(zpc_id) from zones_phone_codes"), before);
}

// Tariffs for codes: a code range with its option, a code inside a longer-known one, the common
// row of a zone whose codes all got their own; the last row closed again at the new date.
TEST_F(CodeImports, TariffsForCodesAndTheLastRowClosedAgain)
{
    const QDate dec(2026, 12, 1), jan(2027, 1, 1);
    // Zone and code may each be null: a line without a code prices the whole zone, and a line
    // without a zone leaves the zone to be found from the code.
    const auto T = [](const char *Zone, const char *Code, const char *Tariff, QDate On) {
        return Line({{"zone", Zone ? QVariant(QString::fromUtf8(Zone)) : QVariant()},
                     {"phone_code", Code ? QVariant(QString::fromLatin1(Code)) : QVariant()},
                     {"tariff", QString::fromLatin1(Tariff)}, {"date_on", On}});
    };
    // Writes a plan's rows as "zone:code=price start..end", with no code part for the zone's
    // common row. The left join keeps that common row and "nulls first" puts it ahead of the rows
    // for single codes.
    const auto Rows = [&](const std::string &APlan) {
        return Q("select string_agg(z.zone_name || coalesce(':' || p.full_phone_code, '') || '=' || r.qty_units || ' ' || "
                 "r.start_dt::pg_catalog.date || '..' || coalesce(r.end_dt::pg_catalog.date::text, ''), ',' "
                 "order by z.zone_name, p.full_phone_code nulls first, r.start_dt) from tariff_tables r join zones z using (zone_id) "
                 "left join phone_codes p on p.phone_code_id = r.phone_code_id "
                 "join tariff_plans tp using (tariff_plan_id) where tp.name = '" + APlan + "'");
    };
    struct Case
    {
        const char *Plan;
        qint64 Options;
        const char *Code;
        const char *Error, *Rows;
    };
    const qint64 b5 = 1 << R::ioSearchCodeInTariffRange, b10 = 1 << R::ioSearchTariffCodeInRange,
                 b11 = 1 << R::ioCloseCommonTariff;
    // П1 and П2 differ in whether a range is split into its codes. In П3 both codes of Z get their
    // own price, so the common row ends on 1 January; in П4 only 5550 does, and 5551 still needs
    // that row, so it stays open. 55501 is unknown: П5 refuses it, while П6 puts the price on
    // 5550, the code it starts with.
    for (const Case k : {
             Case{"П1", 1, "5550-5551", "Код направления не найден", "Z=1.00 2026-12-01.."},
             Case{"П2", 1 | b5, "5550-5551", "",
                  "Z=1.00 2026-12-01..,Z:5550=0.80 2027-01-01..,Z:5551=0.80 2027-01-01.."},
             Case{"П3", 1 | b5 | b11, "5550-5551", "",
                  "Z=1.00 2026-12-01..2027-01-01,Z:5550=0.80 2027-01-01..,Z:5551=0.80 2027-01-01.."},
             Case{"П4", 1 | b11, "5550", "", "Z=1.00 2026-12-01..,Z:5550=0.80 2027-01-01.."},
             Case{"П5", 1, "55501", "Код направления не найден", "Z=1.00 2026-12-01.."},
             Case{"П6", 1 | b10, "55501", "", "Z=1.00 2026-12-01..,Z:5550=0.80 2027-01-01.."}}) {
        SCOPED_TRACE(k.Plan);
        // Leaves Process(0) with only this case's files to take up.
        exec(c.get(), "delete from tariff_codes_files");
        // The starting rows are made under plain options in every case; the case's own options are
        // set just before its second file.
        R::SetOptions(db.get(), 1);
        const QString scheme = QStringLiteral("Схема Т2");
        R::ImportFile(db.get(), K::Codes, QString::fromUtf8(k.Plan), age, 0, scheme, 0, QString::fromUtf8(k.Plan),
                      {Line({{"zone", QStringLiteral("Z")}, {"new_codes", QStringLiteral("5550,5551")}, {"date_on", dec}})});
        // Same name as the codes file, so both go into one record and are processed together: zone
        // Z with two codes and one common price of 1.00.
        R::ImportFile(db.get(), K::Tariffs, QString::fromUtf8(k.Plan), age, 0, scheme, 0, QString::fromUtf8(k.Plan),
                      {T("Z", nullptr, "1.00", dec)});
        R::Process(db.get(), 0);
        R::SetOptions(db.get(), k.Options);
        // The price comes without a zone, so the row under Z in the expected text shows that the
        // zone was found through the code.
        const auto f = R::ImportFile(db.get(), K::Tariffs, QString::fromUtf8(k.Plan) + QStringLiteral("-2"), age, 0, scheme, 0,
                                     QString::fromUtf8(k.Plan), {T(nullptr, k.Code, "0.80", jan)});
        R::Process(db.get(), f.FileId);
        EXPECT_EQ(R::Lines(db.get(), K::Tariffs, f.FileId).value(0).Error, QString::fromUtf8(k.Error));
        EXPECT_EQ(Rows(k.Plan), k.Rows);
    }

    // The December row ended on the 15th; January's price comes.
    struct Reclose
    {
        const char *Plan;
        qint64 Options;
        const char *Rows;
    };
    // The new price starts on 1 January, but the old row already ended on 15 December. П7 leaves
    // the gap. П8 moves the old end to 1 January and adds the new row. П9 only moves the end, and
    // the 2.00 row is not written.
    for (const Reclose k : {Reclose{"П7", 1, "Z=1.00 2026-12-01..2026-12-15,Z=2.00 2027-01-01.."},
                            Reclose{"П8", 1 | (1 << R::ioReCloseLastTariff), "Z=1.00 2026-12-01..2027-01-01,Z=2.00 2027-01-01.."},
                            Reclose{"П9", 1 | (1 << R::ioOnlyReCloseLastTariff), "Z=1.00 2026-12-01..2027-01-01"}}) {
        SCOPED_TRACE(k.Plan);
        R::SetOptions(db.get(), 1);
        // No codes are imported here: zone Z of this scheme comes from the loop above, so the two
        // loops cannot change places.
        R::ImportFile(db.get(), K::Tariffs, QString::fromUtf8(k.Plan), age, 0, QStringLiteral("Схема Т2"), 0,
                      QString::fromUtf8(k.Plan), {T("Z", nullptr, "1.00", dec)});
        R::Process(db.get(), 0);
        // Done through `c` and committed at once, so that the second file finds a last row that
        // has already ended.
        exec(c.get(), "update tariff_tables set end_dt = '2026-12-15' where tariff_plan_id = "
                      "(select tariff_plan_id from tariff_plans where name = '" + std::string(k.Plan) + "')");
        R::SetOptions(db.get(), k.Options);
        R::ImportFile(db.get(), K::Tariffs, QString::fromUtf8(k.Plan) + QStringLiteral("-2"), age, 0, QStringLiteral("Схема Т2"), 0,
                      QString::fromUtf8(k.Plan), {T("Z", nullptr, "2.00", jan)});
        R::Process(db.get(), 0);
        EXPECT_EQ(Rows(k.Plan), k.Rows);
        // Nothing moves on a second run.
        R::Process(db.get(), 0);
        EXPECT_EQ(Rows(k.Plan), k.Rows);
    }
}

// A file larger than the codes the statistics know of (as autovacuum left them): the routine's
// later joins are planned on the rows it wrote, and the results are those of any file.
TEST_F(CodeImports, AFileLargerThanTheKnownCodesIsProcessedWholeOnFreshStatistics)
{
    // The scheme, the file and its lines are written straight into the tables under a fixed id,
    // without ImportFile, since only the database routine is under test here.
    exec(c.get(), "insert into zone_groups (zone_group_id, name, service_class) values (990001, 'Схема агента', 'T')");
    exec(c.get(), "insert into tariff_codes_files (tariff_codes_file_id, name, zone_group_id, actual) "
                  "values (990001, 'big.csv', 990001, 0)");
    // Codes 8000001 to 8002000. The remainder of the line number by 20 picks the zone, so there
    // are zones 0 to 19 with 100 codes in each, and the right zone can be worked out again from
    // the code.
    exec(c.get(), "insert into tariff_codes_file_lines (tariff_codes_file_id, file_line_no, date_on, new_codes, phone_code, zone) "
                  "select 990001, g, date '2026-12-01', (8000000 + g)::text, 'Направление ' || g, 'Зона ' || (g % 20) "
                  "from generate_series(1, 2000) g");
    // Must come before "begin": vacuum cannot run inside a transaction block. It sets the row
    // estimates to the tables as they are before the 2000 codes arrive.
    exec(c.get(), "vacuum analyze phone_codes, zones_phone_codes, zones, bvx_imp.imp_cl_work, bvx_imp.imp_cc_work, "
                  "bvx_imp.imp_cz_work");
    const std::string known = Q("select reltuples::bigint from pg_class where oid = 'brovix.phone_codes'::regclass");
    // Fatal, because the comparison after the call means something only if the estimate matched
    // the table beforehand.
    ASSERT_EQ(known, Q("select count(*) from phone_codes"));

    // One transaction around both calls: the counters used below are kept per transaction, and the
    // rollback at the end removes what the routine wrote.
    exec(c.get(), "begin");
    exec(c.get(), "call bvx_imp.imp_tariffs_f(990001)");
    // The estimates must already include the rows the routine has just added. Those rows are not
    // committed yet, so no background analyze could have counted them, only one run within the
    // call itself.
    for (const char *table : {"phone_codes", "zones_phone_codes"})
        EXPECT_EQ(Q(std::string("select reltuples::bigint from pg_class where oid = 'brovix.") + table + "'::regclass"),
                  Q(std::string("select count(*) from ") + table))
            << table;
    // 2000 codes in 20 zones of 100, each code linked to the zone of its line from the file's date.
    EXPECT_EQ(Q("select count(*) from zones where zone_group_id = 990001"), "20");
    // Three numbers that must agree: the links, the different codes among them, and the links
    // whose zone, start date and open end are right. The zone is worked out from the code itself,
    // for example 8000021 belongs to zone 1.
    EXPECT_EQ(Q("select count(*) || '/' || count(distinct p.full_phone_code) || '/' || "
                "count(*) filter (where z.zone_name = 'Зона ' || ((p.full_phone_code::int - 8000000) % 20) "
                "and l.begin_dt = '2026-12-01' and l.end_dt is null) "
                "from zones_phone_codes l join phone_codes p using (phone_code_id) join zones z using (zone_id) "
                "where p.zone_group_id = 990001"),
              "2000/2000/2000");
    EXPECT_EQ(Q("select process_type || '/' || ok_count from tariff_codes_files where tariff_codes_file_id = 990001"), "1/2000");

    // Adds up the rows inserted, updated and deleted in this transaction. Unlike comparing
    // contents, it also catches an update that writes the same value again.
    const std::string counters =
        "select sum(n_tup_ins + n_tup_upd + n_tup_del) from pg_stat_xact_user_tables where relname in "
        "('zones', 'phone_codes', 'zones_phone_codes', 'tariff_tables', 'tariff_codes_file_lines', 'tariff_codes_files', "
        "'lg_history', 'billing_calls')";
    const std::string before = Q(counters);
    // The second call finds all 2000 lines done, so it must not write a single row, not even to
    // the history or to the file's own record.
    exec(c.get(), "call bvx_imp.imp_tariffs_f(990001)");
    EXPECT_EQ(Q(counters), before);
    exec(c.get(), "rollback");
}

} // namespace
