// Debtors as the demo operator works them: the demo debtor file read by the import engine and
// imported in one piece of work, the same file again replacing its lines, processing into the
// debtor list, the options of the notification job checked by kind, manual history rows each
// changed alone, group changes, the dialling job against the telephony simulator, and the
// accounts of the journal of all clients.
#include "billing/data/debt_recalc_routines.h"
#include "payments/data/debtors.h"
#include "payments/data/debtors_notify.h"
#include "payments/data/journal_all_clients.h"
#include "payments/data/payment_files.h"

#include "imports/data/code_imports.h"
#include "imports/data/debtor_files.h"
#include "imports/data/import_files.h"
#include "../../../../finance/import_target_fields.h"

#include "error_text.h"
#include "telephony_sim.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/db_connection.h"

#include <QFile>

#include <algorithm>
#include <QTemporaryDir>

#include "ground/exceptions.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;
using R = TDebtorRoutines;

// The file is taken from the source tree. If it cannot be opened the bytes are empty, and the line
// counts in the tests fail as well.
QByteArray DemoBytes()
{
    QFile f(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/db/demo/debtors_2026-12.csv"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// Lines of a debtor file read with the demo template, as the import window reads them.
QList<QVariantMap> ReadLines(TbuDBConnection *db, const QByteArray &bytes)
{
    // Exactly one template is expected for the table. value(0) returns an empty one if there is
    // none, so the helper runs on to a failed check rather than reading past the list.
    const auto templates = ImportTemplates(db, R::LinesTable());
    EXPECT_EQ(templates.size(), 1);
    const auto &t = templates.value(0);
    // The way the bytes are split into a table comes from the template's stored options, so a
    // change of the demo template changes what every import test reads.
    const TImportTable table = ReadImportBytes(bytes, ReadOptionsFromTemplate(ParseTemplateOptions(t.Options)));
    const QList<TImportMapping> map = t.Fields;
    const QList<TImportTargetField> fields = ImportTargetFields(R::LineFields());
    // Each record is a map keyed by field name, which lets a test spoil one value, such as "debt",
    // before the import.
    return MapImportRows(table, map, fields, R::FileLineNoField()).Records;
}

// Like the other database tests it works over two sessions: c prepares and checks rows, db runs
// the routines as the operator. A result that c can see is therefore a committed one.
class Debtors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test books money, links and history over the same demo clients and bills.
        bvxtest::renewTestDatabase();
        // The list is recalculated by the billing module, as the programs register it.
        RegisterDebtRecalc();
        // Both sessions are opened only after the renewal, so that they work on the fresh
        // database.
        c = bvxtest::connectTestDb();
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        // Debtors, their history and the imported files are emptied, so the tests may count whole
        // tables without filters.
        exec(c.get(), "delete from client_debts_files; delete from jt_client_debts_history; delete from jt_client_debts");
        // The options are put to a known start: null call settings fall back to their defaults,
        // and calc_debt_options holds only bit 0, the one that is always set.
        exec(c.get(), "update jt_client_debts_options set files_path = null, call_limit = null, max_spooled_files = null,"
                      " channel = null, calc_debt_options = 1, debt_cons_mode = 0");
        db = bvxtest::makeIdleConn();
        db->SetUser(QStringLiteral("ivanov"));
        db->SetPassword(QStringLiteral("Ivanov2026"));
        db->Connect();
    }
    void TearDown() override
    {
        // A test stopped by an ASSERT may still hold a transaction; it is undone here so that its
        // locks and rows do not outlive it.
        if (db && db->InTransaction())
            db->Rollback();
    }
    std::string Q(const std::string &sql) { return scalar(c.get(), sql); }
    // The demo bills of client 7 as they were before a test paid them.
    void DemoBillsOf7()
    {
        // The copy is made only by the first call, since "if not exists" skips it later; further
        // calls just put the paid sums back. It must therefore run before a test pays a bill of
        // client 7, or the copy would hold the changed sums.
        exec(c.get(), "create table if not exists test_demo_bills_7 as select bill_id, payed_sum from bills where client_id = 7;"
                      "update bills b set payed_sum = t.payed_sum from test_demo_bills_7 t where t.bill_id = b.bill_id");
    }
    // The full path is passed as the import window would have it, but only the file name is
    // stored. The name, the age and the bytes together decide whether this is a known file or a
    // new one.
    qint64 ImportDemo(const QDateTime &age)
    {
        const QByteArray bytes = DemoBytes();
        return R::ImportFile(db.get(), QStringLiteral("/home/kassa/debtors_2026-12.csv"), age, bytes, ReadLines(db.get(), bytes));
    }
    bvxtest::PGconnPtr c;
    std::unique_ptr<TbvxOraConnection> db;
};

// One fixed file time, shared by the tests, so that importing twice with it counts as the same
// file untouched.
const QDateTime kAge(QDate(2026, 12, 1), QTime(10, 15, 30));

TEST_F(Debtors, TheSameFileAgainReplacesItsLinesATouchedOneIsNewAndAloneActual)
{
    const qint64 first = ImportDemo(kAge);
    auto lines = R::Lines(db.get(), first);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0].ClientName, QStringLiteral("Попов А.В."));
    EXPECT_EQ(lines[0].Debt, QStringLiteral("1250.50"));
    EXPECT_EQ(lines[0].DateOn, QDate(2026, 11, 30));
    // The id of the first line is kept because equal contents alone could not show whether the
    // lines were replaced or left.
    const qint64 oldLine = lines[0].LineId;

    // Same name, time and bytes: one file record, the lines of the second import.
    EXPECT_EQ(ImportDemo(kAge), first);
    // One file record with a count of 5 rather than 10: the second import replaced the lines and
    // did not add to them.
    EXPECT_EQ(Q("select count(*) from client_debts_files"), "1");
    EXPECT_EQ(Q("select rec_count from client_debts_files"), "5");
    lines = R::Lines(db.get(), first);
    ASSERT_EQ(lines.size(), 5);
    // The same five lines have new ids, so the old ones were deleted and inserted again.
    EXPECT_NE(lines[0].LineId, oldLine);
    EXPECT_EQ(R::Files(db.get(), false, {}, {}).value(0).Name, QStringLiteral("debtors_2026-12.csv"));

    // Touched: a new record, the old lines stay, only the new file is actual.
    const qint64 second = ImportDemo(kAge.addSecs(60));
    // A file time only a minute later is enough to make it another file, even with the same name
    // and bytes.
    EXPECT_NE(second, first);
    EXPECT_EQ(R::Lines(db.get(), first).size(), 5);
    // With false only actual files are listed, with true the superseded ones too. Empty dates put
    // no bound on the period.
    const auto actual = R::Files(db.get(), false, {}, {});
    ASSERT_EQ(actual.size(), 1);
    EXPECT_EQ(actual[0].FileId, second);
    EXPECT_EQ(R::Files(db.get(), true, {}, {}).size(), 2);
    EXPECT_TRUE(R::Files(db.get(), true, QDate(2000, 1, 1), QDate(2000, 1, 2)).isEmpty());
}

TEST_F(Debtors, NamesAreCutTo64AndOtherBytesUnderTheSameNameAndTimeAreAnotherFile)
{
    // The names differ only in their 71st character, beyond the cut. The letter takes two bytes in
    // UTF-8, so the check also shows that 64 counts characters and not bytes.
    const QString a = QString(70, u'д') + QStringLiteral("1.csv"), b = QString(70, u'д') + QStringLiteral("2.csv");
    // One record with nothing but a client name is enough for an import; the other fields may be
    // left out.
    const QList<QVariantMap> one{{{QStringLiteral("client_name"), QStringLiteral("Попов А.В.")}}};
    const qint64 id = R::ImportFile(db.get(), a, kAge, "x", one);
    EXPECT_EQ(R::Files(db.get(), false, {}, {}).value(0).Name, QString(64, u'д'));
    EXPECT_EQ(R::ImportFile(db.get(), b, kAge, "x", one), id); // the first 64 characters agree
    EXPECT_NE(R::ImportFile(db.get(), b, kAge, "y", one), id); // other bytes: another file
}

TEST_F(Debtors, AFailingReImportLeavesTheOldLinesWhole)
{
    // The good import comes first, so there are five committed lines that the failing one could
    // lose.
    const qint64 id = ImportDemo(kAge);
    const QByteArray bytes = DemoBytes();
    QList<QVariantMap> bad = ReadLines(db.get(), bytes);
    // The fourth line is spoiled, so the failure comes when the old lines may already be deleted
    // and three new ones inserted.
    bad[3].insert(QStringLiteral("debt"), QStringLiteral("не число"));
    // The name is given without its folder and still means the same file. MessageOf returns "<no
    // exception>" when nothing was thrown, so any other text proves a failure.
    EXPECT_NE(bvxtest::MessageOf([&] { R::ImportFile(db.get(), QStringLiteral("debtors_2026-12.csv"), kAge, bytes, bad); }),
              QStringLiteral("<no exception>"));
    // The import has to end its own transaction when it fails, otherwise the next call on this
    // connection would run inside the broken one.
    EXPECT_FALSE(db->InTransaction());
    // Five lines are the old ones: their deletion was undone together with the partial insert.
    EXPECT_EQ(Q("select count(*) from client_debts_file_lines where client_debts_file_id = " + std::to_string(id)), "5");
}

// A failure while the old lines go or while the files are made actual says which step it was,
// and the re-import leaves everything as it was. The failures are provoked by triggers.
TEST_F(Debtors, AFailingStepOfAReImportSaysWhichStepItWas)
{
    const QList<QVariantMap> one{{{QStringLiteral("client_name"), QStringLiteral("Попов А.В.")}}};
    const qint64 id = R::ImportFile(db.get(), QStringLiteral("steps.csv"), kAge, "s", one);
    // The trigger function refuses whatever fires it. It is made once, and a trigger on one table
    // at a time decides which step of the import fails.
    exec(c.get(), "create function refuse_step() returns trigger language plpgsql as "
                  "$$ begin raise exception 'отказано'; end $$");
    struct StepCase
    {
        const char *Table, *Event, *Suffix;
    };
    // The delete trigger stops the import while the old lines go. The other one fires only for an
    // update that sets the column actual, so it stops the later step and not other updates of the
    // file record.
    for (const StepCase &sc : {StepCase{"client_debts_file_lines", "delete", "при удалении устаревших данных по должникам"},
                               StepCase{"client_debts_files", "update of actual", "при актуализации данных по должникам"}}) {
        exec(c.get(), std::string("create trigger refuse_step before ") + sc.Event + " on " + sc.Table +
                          " for each row execute function refuse_step()");
        const QString m = bvxtest::MessageOf([&] { R::ImportFile(db.get(), QStringLiteral("steps.csv"), kAge, "s", one); });
        // The message has to carry both the database's own reason and the name of the step, so
        // neither may replace the other.
        EXPECT_TRUE(m.contains(QStringLiteral("отказано"))) << m.toStdString();
        EXPECT_TRUE(m.contains(QString::fromUtf8(sc.Suffix))) << m.toStdString();
        EXPECT_FALSE(db->InTransaction());
        // The trigger is dropped before the next round, so that each round fails in its own step
        // only.
        exec(c.get(), std::string("drop trigger refuse_step on ") + sc.Table);
        // There is still a single file and it is still actual, so the step that made files not
        // actual was undone too.
        EXPECT_EQ(Q("select count(*) || '|' || min(actual) from client_debts_files"), "1|1");
        EXPECT_EQ(Q("select count(*) from client_debts_file_lines where client_debts_file_id = " + std::to_string(id)), "1");
    }
    // PostgreSQL refuses to drop a function that a trigger still uses, so this comes after the
    // loop.
    exec(c.get(), "drop function refuse_step()");
}

TEST_F(Debtors, ProcessingCarriesKnownClientsIntoTheListAndKeepsTheErrorOfAnUnknownOne)
{
    const qint64 id = ImportDemo(kAge);
    // The number before the ids tells what they are: 0 for files, as here, and 1 for single lines,
    // as further down.
    TDebtorFiles::Process(db.get(), 0, {id});
    const auto lines = R::Lines(db.get(), id);
    QStringList states;
    for (const auto &l : lines)
        states << l.ProcessType + u':' + l.Error;
    // Four lines found their client; the fifth did not and keeps the reason in its own row,
    // without stopping the others.
    EXPECT_EQ(states, (QStringList{QStringLiteral("1:"), QStringLiteral("1:"), QStringLiteral("1:"), QStringLiteral("1:"),
                                   QStringLiteral("0:Клиент не найден")}));
    const auto f = R::Files(db.get(), false, {}, {}).value(0);
    // A line that failed still counts as processed, hence 5 processed and 4 successful. One failed
    // line is enough to leave the file's own ProcessType at 0.
    EXPECT_EQ(f.ProcessedCount, 5);
    EXPECT_EQ(f.OkCount, 4);
    EXPECT_EQ(f.ProcessType, QStringLiteral("0"));
    // The debtors are dated 30 November, the last day asked for, so the upper bound of the period
    // is inclusive.
    const auto debtors = R::Debtors(db.get(), QDate(2026, 11, 1), QDate(2026, 11, 30));
    ASSERT_EQ(debtors.size(), 4);
    EXPECT_EQ(Q("select sum(debt)::text from jt_client_debts"), "19431.25");
    // This client becomes a debtor of type 1, the kind that is notified by mail rather than by
    // phone.
    EXPECT_EQ(Q("select type from jt_client_debts d join clients c using (client_id) where c.code = 'Медиа-Групп'"), "1");
    // State 0 in the history stands for a debtor just created, one row for each of the four.
    EXPECT_EQ(Q("select count(*) from jt_client_debts_history where notification_state = 0"), "4");

    // The lines again: the same rows are updated, none is added.
    QList<qint64> ids;
    for (const auto &l : lines)
        ids << l.LineId;
    // Processing the lines again finds the debtors already there, so it writes history state 8, a
    // change, and no second row in the list.
    TDebtorFiles::Process(db.get(), 1, ids);
    EXPECT_EQ(Q("select count(*) from jt_client_debts"), "4");
    EXPECT_EQ(Q("select count(*) from jt_client_debts_history where notification_state = 8"), "4");
}

TEST_F(Debtors, OptionsAreCheckedByKindAndANullCallValueIsTheDefault)
{
    // The call settings end up in a text file read line by line, so a line break in a value is
    // refused. Call hours need hours and minutes on both sides and may end at 24:00 but not at
    // 25:00. The spool folder must be relative and must not climb up with "..". Retries may not be
    // negative and the spool needs at least one place. The last case is a debt mode beyond 0, 1
    // and 2.
    struct Case
    {
        const char *Name;
        QVariant Value;
        bool Ok;
    } cases[] = {
        {"channel", QStringLiteral("SIP/trunk\nChannel: Local/0"), false},
        {"callerid", QStringLiteral("8800 1"), false},
        {"call_limit", QStringLiteral("08:00-25:00"), false},
        {"call_limit", QStringLiteral("8-20"), false},
        {"call_limit", QStringLiteral("09:30-24:00"), true},
        {"files_path", QStringLiteral("../etc"), false},
        {"files_path", QStringLiteral("/var/spool"), false},
        {"files_path", QStringLiteral("asterisk/outgoing"), true},
        {"maxretries", QStringLiteral("-1"), false},
        {"max_spooled_files", QStringLiteral("0"), false},
        {"extension", QStringLiteral("s"), true},
        {"calc_debt_mode", qint64(3), false},
    };
    for (const auto &k : cases) {
        const QString name = QString::fromLatin1(k.Name);
        // Each case saves a single option, so a refusal can only come from that value.
        const QString msg = bvxtest::MessageOf([&] { R::SaveOptions(db.get(), {{name, k.Value}}); });
        EXPECT_EQ(msg == u"<no exception>", k.Ok) << k.Name << " " << k.Value.toString().toStdString() << " " << msg.toStdString();
        // CheckCallValue takes text, so the numeric case is left out. For the others it must agree
        // with SaveOptions, or a value could pass the one and be refused by the other.
        if (k.Value.metaType().id() == QMetaType::QString) {
            EXPECT_EQ(R::CheckCallValue(name, k.Value.toString()).isEmpty(), k.Ok) << k.Name;
        }
    }
    // Bit 0 is always set; a key left out keeps its value; null gives the default back.
    R::SaveOptions(db.get(), {{QStringLiteral("calc_debt_options"), qint64(4)}, {QStringLiteral("waittime"), QStringLiteral("35")}});
    // Saving 4 stores 5, since bit 0 is added to whatever is given: 4 + 1.
    EXPECT_EQ(Q("select calc_debt_options from jt_client_debts_options"), "5");
    R::SaveOptions(db.get(), {{QStringLiteral("calc_debt_mode"), QVariant()}, {QStringLiteral("priority"), QStringLiteral("3")}});
    auto o = R::Options(db.get());
    // The second save did not mention waittime, so the 35 from the first one is still there; a
    // null calc_debt_mode became 0.
    EXPECT_EQ(o.Values.value(QStringLiteral("waittime")).toInt(), 35);
    EXPECT_EQ(o.Values.value(QStringLiteral("calc_debt_mode")).toInt(), 0);
    R::SaveOptions(db.get(), {{QStringLiteral("waittime"), QVariant()}});
    o = R::Options(db.get());
    // The stored value really is null. The default of 20 is kept apart in Defaults, and the
    // calling job puts the two together.
    EXPECT_TRUE(o.Values.value(QStringLiteral("waittime")).isNull());
    EXPECT_EQ(o.Defaults.value(QStringLiteral("waittime")).toString(), QStringLiteral("20"));
    EXPECT_EQ(TDebtorNotifyJob::CallOptions(db.get()).value(QStringLiteral("waittime")).toString(), QStringLiteral("20"));
    // A changed global default reaches the job at once.
    exec(c.get(), "insert into parameter_types (param_code, param_category_id, name, def_value)"
                  " select 'debts_notify_wait_time', min(param_category_id), 'Время ожидания', '45' from parameter_categories"
                  " on conflict (param_code) do update set def_value = '45'");
    // The job asks for the default each time, so a new value in parameter_types counts from the
    // next call on, ahead of the built-in 20.
    EXPECT_EQ(TDebtorNotifyJob::CallOptions(db.get()).value(QStringLiteral("waittime")).toString(), QStringLiteral("45"));
    exec(c.get(), "delete from parameter_types where param_code = 'debts_notify_wait_time'");
}

TEST_F(Debtors, AManualHistoryRowChangesAloneAndRowsOfTheJobsStayAsTheyAre)
{
    TDebtorFiles::Process(db.get(), 0, {ImportDemo(kAge)});
    const auto d = R::Debtors(db.get(), {}, {}).value(0);
    // A row added by hand is marked as manual, and only such rows can be edited or deleted later.
    const qint64 a = R::AddHistory(db.get(), d.Id, 5, QStringLiteral("Звонил сам"), QDateTime());
    const qint64 b = R::AddHistory(db.get(), d.Id, 5, QStringLiteral("Обещал оплатить"), QDateTime());
    // Both manual rows share the debtor and the state, so an edit that matched on those instead of
    // the row's id would change b as well.
    R::EditHistory(db.get(), a, 5, QStringLiteral("Звонил сам, 10:00"), QDateTime());
    const auto rows = R::History(db.get(), d.ClientId);
    ASSERT_EQ(rows.size(), 3); // the job's "Создано" and the two manual rows
    EXPECT_FALSE(rows[0].Manual);
    QMap<qint64, QString> text;
    // The texts are looked up by id, so the check does not depend on the order of the two manual
    // rows.
    for (const auto &r : rows)
        text.insert(r.Id, r.Description);
    EXPECT_EQ(text.value(a), QStringLiteral("Звонил сам, 10:00"));
    EXPECT_EQ(text.value(b), QStringLiteral("Обещал оплатить"));
    // The row names the operator who added it; the surname's six letters are enough to recognise
    // it.
    EXPECT_EQ(rows[1].ChangerName.left(6), QStringLiteral("Иванов"));
    // The first row was written by the processing job, so both the edit and the deletion must be
    // refused with a message of their own.
    const QString editMsg = bvxtest::MessageOf([&] { R::EditHistory(db.get(), rows[0].Id, 0, QStringLiteral("x"), QDateTime()); });
    EXPECT_TRUE(editMsg.contains(QStringLiteral("Изменять можно только записи истории, добавленные вручную"))) << editMsg.toStdString();
    const QString deleteMsg = bvxtest::MessageOf([&] { R::DeleteHistory(db.get(), rows[0].Id); });
    EXPECT_TRUE(deleteMsg.contains(QStringLiteral("Удалять можно только записи истории, добавленные вручную"))) << deleteMsg.toStdString();
    // The refused calls changed nothing: there are still the job's row and the two manual ones.
    EXPECT_EQ(R::History(db.get(), d.ClientId).size(), 3);
    R::DeleteHistory(db.get(), b);
    EXPECT_EQ(R::History(db.get(), d.ClientId).size(), 2);
}

TEST_F(Debtors, AGroupChangeTouchesTheChosenRowsAndOnlyTheTickedProperties)
{
    TDebtorFiles::Process(db.get(), 0, {ImportDemo(kAge)});
    const auto all = R::Debtors(db.get(), {}, {});
    ASSERT_EQ(all.size(), 4);
    R::TGroupChange ch;
    // A change with nothing ticked does nothing; Any lets a caller find that out before running
    // it.
    EXPECT_FALSE(ch.Any());
    ch.SetType = true;
    ch.Type = 1;
    ch.SetDisconnect = true;
    ch.DateDisconnect = QDate(2027, 1, 15);
    ch.DateOn = QDate(2030, 1, 1); // not ticked: not written
    // Only the first two of the four debtors are given, so the other two show whether the change
    // stays within its ids.
    R::GroupUpdate(db.get(), {all[0].Id, all[1].Id}, ch);
    const auto after = R::Debtors(db.get(), {}, {});
    // The rows are compared by position, so this relies on Debtors giving the same order before
    // and after the change.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(after[i].DateOn, QDate(2026, 11, 30));
        EXPECT_EQ(after[i].DateDisconnect.isValid(), i < 2);
        // The first two become type 1; the others keep the type they had.
        EXPECT_EQ(after[i].Type, i < 2 ? 1 : all[i].Type);
    }
    R::SetChecked(db.get(), {all[2].Id}, true);
    // Marking a debtor for notification sets state 3 along with the mark and adds one history row
    // with the same state.
    EXPECT_EQ(Q("select count(*) from jt_client_debts where checked = 1 and state = 3"), "1");
    EXPECT_EQ(Q("select count(*) from jt_client_debts_history where notification_state = 3"), "1");
}

// Попов А.В. (client 7) owes 225.00 of the October bill and 450.00 of the November one;
// Новиков Д.С. (client 14) owes nothing.
TEST_F(Debtors, ARecalculationListsWhoOwesOnTheDateAndKeepsOrDropsWhoPaid)
{
    // The paid sums are put back first, because the expected debts are worked out from the demo
    // bills as they were.
    DemoBillsOf7();
    exec(c.get(), "update jt_client_debts_options set calc_debt_mode = 0");
    // "none" means that the client has no row, while "0.00" is a row with nothing owed. The test
    // needs to tell the two apart.
    const auto debtOf = [&](int client) {
        return Q("select coalesce(string_agg(debt::text, ','), 'none') from jt_client_debts where client_id = " + std::to_string(client));
    };
    struct Case
    {
        QDate On, From;
        std::string Debt;
    };
    // On 31 October only the October bill counts, 225.00. On 30 November both do, 225.00 + 450.00
    // = 675.00. A start of 1 November leaves October out, so 450.00 remains.
    for (const Case &k : {Case{QDate(2026, 10, 31), {}, "225.00"}, Case{QDate(2026, 11, 30), {}, "675.00"},
                          Case{QDate(2026, 11, 30), QDate(2026, 11, 1), "450.00"}}) {
        // The list is emptied before each case, so that a row of the previous one cannot pass for
        // a result.
        exec(c.get(), "delete from jt_client_debts_history; delete from jt_client_debts");
        R::Recreate(db.get(), k.On, k.From, {});
        EXPECT_EQ(debtOf(7), k.Debt) << k.On.toString(Qt::ISODate).toStdString();
        // Client 14 owes nothing and must not be listed at all, rather than listed with a zero.
        EXPECT_EQ(debtOf(14), "none");
    }
    // The row carries the client's contacts; the same recalculation again changes nothing.
    EXPECT_EQ(Q("select phones || ' ' || to_char(date_from, 'YYYY-MM-DD') from jt_client_debts where client_id = 7"), "+7 (495) 1055433 2026-11-01");
    // A client whose address is a row of the street directory is listed with its text, not the row's id.
    const std::string row = Q("select min(address_id)::text from addresses where city_id is not null");
    // The address field holds the row's number as text here, which is how a client refers to the
    // directory.
    exec(c.get(), "update clients set legal_address_str = '" + row + "' where client_id = 7; delete from jt_client_debts");
    R::Recreate(db.get(), QDate(2026, 11, 30), QDate(2026, 11, 1), {});
    const std::string listed = Q("select address from jt_client_debts where client_id = 7");
    EXPECT_EQ(listed, Q("select bvx_fmt.address('" + row + "', null, 0, 0, 0)"));
    // If the number were not resolved, the list would show the number itself; this check would
    // catch that.
    EXPECT_NE(listed, row);
    const std::string history = Q("select count(*) from jt_client_debts_history");
    R::Recreate(db.get(), QDate(2026, 11, 30), QDate(2026, 11, 1), {});
    // The second recalculation found the same debts, so it wrote no history; a row that does not
    // change leaves no trace.
    EXPECT_EQ(Q("select count(*) from jt_client_debts_history"), history);

    // Paid: the row stays with nothing owed, or goes when the options delete old rows.
    exec(c.get(), "update bills set payed_sum = total_sum where client_id = 7");
    R::Recreate(db.get(), QDate(2026, 11, 30), QDate(2026, 11, 1), {});
    // With only bit 0 set, a debtor who has paid stays in the list with 0.00, and the change is
    // recorded with state 8.
    EXPECT_EQ(debtOf(7), "0.00");
    EXPECT_EQ(Q("select count(*) from jt_client_debts_history where client_id = 7 and notification_state = 8"), "1");
    // 5 is the 1 that is always set plus 4, and the 4 makes the recalculation delete debtors who
    // owe nothing any more. Their history then gets state 2.
    exec(c.get(), "update jt_client_debts_options set calc_debt_options = 5");
    R::Recreate(db.get(), QDate(2026, 11, 30), QDate(2026, 11, 1), {});
    EXPECT_EQ(debtOf(7), "none");
    EXPECT_EQ(Q("select count(*) from jt_client_debts_history where client_id = 7 and notification_state = 2"), "1");

    // The filters narrow the clients: companies only leave the persons out.
    exec(c.get(), "delete from jt_client_debts");
    // Physical set to 0 takes companies only, and 1 takes persons only; a filter left alone takes
    // both.
    R::TClientFilter companies;
    companies.Physical = 0;
    R::Recreate(db.get(), QDate(2026, 11, 30), {}, companies);
    EXPECT_EQ(Q("select count(*) from jt_client_debts d join clients c using (client_id) where c.physical = 1"), "0");
    // The list must not be empty, otherwise the check above would hold for no reason.
    EXPECT_NE(Q("select count(*) from jt_client_debts"), "0");
    // Only companies were recalculated into an empty list, so filtering it by companies leaves out
    // nothing, and filtering it by persons leaves nothing.
    EXPECT_EQ(R::Debtors(db.get(), {}, {}, companies).size(), R::Debtors(db.get(), {}, {}).size());
    R::TClientFilter persons;
    persons.Physical = 1;
    EXPECT_TRUE(R::Debtors(db.get(), {}, {}, persons).isEmpty());

    // Branches: a branch without clients recalculates nobody and lists nobody; the clients' own
    // branch does. The choice does not outlive the recalculation: a reset of one debtor's debt
    // afterwards still finds it.
    exec(c.get(), "insert into company_info (company_info_id, company_id, code) values (9201, 201, 'Пустой филиал') "
                  "on conflict do nothing; delete from jt_client_debts");
    // Branch 9201 was added without clients. Named next to 201 it must not change the result,
    // named alone it must give an empty one.
    R::TClientFilter empty, own;
    empty.CompanyInfoIds = {9201};
    own.CompanyInfoIds = {9201, 201};
    R::Recreate(db.get(), QDate(2026, 11, 30), {}, empty);
    EXPECT_EQ(Q("select count(*) from jt_client_debts"), "0");
    R::Recreate(db.get(), QDate(2026, 11, 30), {}, own);
    EXPECT_NE(Q("select count(*) from jt_client_debts"), "0");
    // The same filter works for listing as for recalculating, so the branches are checked in both.
    EXPECT_TRUE(R::Debtors(db.get(), {}, {}, empty).isEmpty());
    EXPECT_EQ(R::Debtors(db.get(), {}, {}, own).size(), R::Debtors(db.get(), {}, {}).size());
    const auto branches = R::CompanyInfos(db.get());
    // The name is compared by its ending only, so whatever the list puts before the branch's code
    // does not matter.
    EXPECT_TRUE(std::any_of(branches.cbegin(), branches.cend(),
                            [](const auto &ci) { return ci.first == 9201 && ci.second.endsWith(QStringLiteral("Пустой филиал")); }));
    // The empty branch is used once more right before the reset. If its choice lasted on the
    // connection, the reset below would find no client and no debt. The rows of the other branches
    // must also survive this call.
    R::Recreate(db.get(), QDate(2026, 11, 30), {}, empty);
    const std::string id = Q("select min(jt_client_debts_id) from jt_client_debts");
    const std::string debt = Q("select debt from jt_client_debts where jt_client_debts_id = " + id);
    // One hundredth stands in for a wrong debt, so that getting the earlier value back shows that
    // it was computed again.
    exec(c.get(), "update jt_client_debts set debt = 0.01 where jt_client_debts_id = " + id);
    R::TGroupChange reset;
    reset.ResetDebt = true;
    R::GroupUpdate(db.get(), {std::stoll(id)}, reset);
    EXPECT_EQ(Q("select debt from jt_client_debts where jt_client_debts_id = " + id), debt);

    // A start after the debt date is refused.
    EXPECT_THROW(R::Recreate(db.get(), QDate(2026, 11, 1), QDate(2026, 11, 30), {}), std::exception);
}

// The detailed view: Попов А.В. owes the rests of two bills (225.00 of October, 450.00 of
// November) on account 7; with charges on the ledger the balance modes split by account.
TEST_F(Debtors, DetailsSplitTheDebtByBillOrAccountAndKeepTheirOwnMarks)
{
    DemoBillsOf7();
    // Rows put on the ledger by this test carry the remark 'test-details', and leftovers of it
    // would shift the balances, so they go first.
    exec(c.get(), "delete from joper where remark = 'test-details';"
                  "update jt_client_debts_options set calc_debt_mode = 0, calc_debt_options = 1");
    // Each detail is written as bill, account, currency and debt. "-" stands for a detail that
    // belongs to an account as a whole and has no bill, as in the balance modes.
    const auto details = [&](int client) {
        return Q("select coalesce(string_agg(coalesce(b.bill_number, '-') || ':' || x.account_id || ':' || x.currency || ':' || x.debt,"
                 " ' ' order by x.account_id, b.begin_date), 'none')"
                 "  from jt_client_debts_details x join jt_client_debts d using (jt_client_debts_id)"
                 "  left join bills b on b.bill_id = x.bill_id where d.client_id = " + std::to_string(client));
    };
    R::Recreate(db.get(), QDate(2026, 11, 30), {}, {});
    // The two rests add up to the debtor's 675.00, each with its own bill on the same account.
    EXPECT_EQ(details(7), "Б-000072:7:RUB:225.00 Б-000073:7:RUB:450.00");

    // Marks and states of details touch neither the debtor row nor its history.
    auto rows = R::Details(db.get(), QDate(2026, 11, 1), QDate(2026, 11, 30), {});
    QList<qint64> popov;
    for (const auto &d : rows)
        if (d.ClientId == 7) {
            // Each detail row repeats the debtor's whole debt of 675.00 next to its own part of
            // it.
            EXPECT_EQ(d.DebtorDebt, QStringLiteral("675.00"));
            EXPECT_EQ(d.AccountName, QStringLiteral("ЛС-102007"));
            // Only the first of this client's rows is checked in full; it has to be the older
            // bill.
            if (popov.isEmpty()) {
                EXPECT_EQ(d.BillName, QStringLiteral("Б-000072"));
                EXPECT_EQ(d.BillBegin, QDate(2026, 10, 1));
                EXPECT_EQ(d.BillDate, QDate(2026, 11, 1));
                EXPECT_EQ(d.Debt, QStringLiteral("225.00"));
            }
            popov << d.DetailId;
        }
    ASSERT_EQ(popov.size(), 2);
    const std::string history = Q("select count(*) from jt_client_debts_history");
    // Both details are marked, but only the first is also set as notified, so the two can be told
    // apart below.
    R::SetDetailsChecked(db.get(), popov, true);
    R::SetDetailsNotified(db.get(), {popov[0]}, true);
    // The debtor row keeps its mark and state at 0, and no history is written; the details keep
    // theirs on their own.
    EXPECT_EQ(Q("select checked || ':' || state from jt_client_debts where client_id = 7"), "0:0");
    EXPECT_EQ(Q("select count(*) from jt_client_debts_history"), history);
    // Written as mark and state: the first detail is "1:1", marked and notified, the second "1:0",
    // only marked.
    EXPECT_EQ(Q("select string_agg(checked || ':' || state, ' ' order by bill_id) from jt_client_debts_details"
                " where jt_client_debts_details_id in (" + std::to_string(popov[0]) + "," + std::to_string(popov[1]) + ")"),
              "1:1 1:0");

    // November paid: its detail goes, October's keeps its id and marks.
    exec(c.get(), "update bills set payed_sum = total_sum where client_id = 7 and begin_date = '2026-11-01'");
    R::Recreate(db.get(), QDate(2026, 11, 30), {}, {});
    EXPECT_EQ(details(7), "Б-000072:7:RUB:225.00");
    // The id is the same as before, so the recalculation updated the detail in place. Had it been
    // deleted and made again, the operator's marks would be lost.
    EXPECT_EQ(Q("select x.jt_client_debts_details_id || ':' || x.checked || ':' || x.state from jt_client_debts_details x"
                " join jt_client_debts d using (jt_client_debts_id) where d.client_id = 7"),
              std::to_string(popov[0]) + ":1:1");

    // A detail deleted alone leaves its debtor, which is then listed once without details.
    R::DeleteDetails(db.get(), {popov[0]});
    EXPECT_EQ(Q("select count(*) from jt_client_debts where client_id = 7"), "1");
    // A debtor without details must still appear in the detailed view, once, with a detail id of 0
    // and an empty debt.
    int shown = 0;
    for (const auto &d : R::Details(db.get(), {}, {}, {}))
        if (d.ClientId == 7) {
            ++shown;
            EXPECT_EQ(d.DetailId, 0);
            EXPECT_TRUE(d.Debt.isEmpty());
        }
    EXPECT_EQ(shown, 1);
    // Deleting the debtor takes its details along.
    R::Recreate(db.get(), QDate(2026, 11, 30), {}, {});
    R::DeleteDebtors(db.get(), {std::stoll(Q("select jt_client_debts_id from jt_client_debts where client_id = 7"))});
    EXPECT_EQ(details(7), "none");

    // The balance modes: account 7 at -625.00 and account 50 at +100.00 on the date. Mode 1 nets
    // them (rows add up to 525.00), mode 2 lists only the account below zero.
    exec(c.get(), "insert into joper (account_id, oper_dt, amount, remark) values"
                  " (7, '2026-11-15', -4000, 'test-details'), (50, '2026-11-15', 100, 'test-details')");
    struct Case
    {
        int Mode;
        std::string Debt, Details;
    };
    // Account 7 stood at 3375.00 before the -4000 was added, which gives -625.00. Mode 1 counts
    // both accounts, 625.00 - 100.00 = 525.00, and shows the credit as a negative detail. Mode 2
    // leaves out the account that is above zero, so the debt is 625.00.
    for (const Case &k : {Case{1, "525.00", "-:7:RUB:625.00 -:50:RUB:-100.00"}, Case{2, "625.00", "-:7:RUB:625.00"}}) {
        // The debtors of the previous mode are deleted so that the rows of each mode are made from
        // nothing.
        exec(c.get(), "delete from jt_client_debts; update jt_client_debts_options set calc_debt_mode = " + std::to_string(k.Mode));
        R::Recreate(db.get(), QDate(2026, 11, 30), {}, {});
        EXPECT_EQ(Q("select debt from jt_client_debts where client_id = 7"), k.Debt) << k.Mode;
        EXPECT_EQ(details(7), k.Details) << k.Mode;
    }
    // A row made by hand gets its details as well.
    exec(c.get(), "delete from jt_client_debts");
    R::TCreate make;
    // The date counts only together with its flag; a DateOn without SetDateOn would be passed
    // over.
    make.SetDateOn = true;
    make.DateOn = QDate(2026, 11, 30);
    // Starts at -1, a value that no count can have, so a call that failed to fill it would be
    // noticed.
    qint64 split = -1;
    EXPECT_EQ(R::CreateForClients(db.get(), {7}, make, &split), 1);
    // The mode is still 2 from the last round, so the row gets one detail, for account 7 alone.
    EXPECT_EQ(details(7), "-:7:RUB:625.00");
    EXPECT_EQ(split, 1);
    exec(c.get(), "delete from joper where remark = 'test-details'");
}

TEST_F(Debtors, RowsMadeByHandMarkedDeletedAndClearedLeaveTheirHistory)
{
    DemoBillsOf7();
    // The default kind of notification is set to 0, so that a row made without a type can be told
    // from one made with type 1.
    exec(c.get(), "update jt_client_debts_options set calc_debt_mode = 0, def_notific_type = 0");
    R::TCreate make;
    make.SetType = true;
    make.Type = 1;
    make.SetDateOn = true;
    make.DateOn = QDate(2026, 11, 30);
    // Client 14 owes nothing and still gets a row: made by hand, a debtor does not need a debt,
    // unlike in a recalculation.
    EXPECT_EQ(R::CreateForClients(db.get(), {7, 14}, make), 2);
    // A client who has a row keeps it: only the new one is made.
    EXPECT_EQ(R::CreateForClients(db.get(), {7, 14, 3}, R::TCreate()), 1);
    // Both rows took the type and the date that were ticked, and each debt was computed for that
    // date, 675.00 and 0.00.
    EXPECT_EQ(Q("select string_agg(client_id || ':' || type || ':' || debt || ':' || to_char(date_on, 'YYYY-MM-DD'), ' ' order by client_id)"
                " from jt_client_debts where client_id in (7, 14)"),
              "7:1:675.00:2026-11-30 14:1:0.00:2026-11-30");
    // No type was ticked for client 3, so the default from the options applies.
    EXPECT_EQ(Q("select type from jt_client_debts where client_id = 3"), "0");

    const auto all = R::Debtors(db.get(), {}, {});
    ASSERT_EQ(all.size(), 3);
    // Setting debtors as notified writes state 1 and a history row saying that a user did it.
    R::SetNotified(db.get(), {all[0].Id, all[1].Id}, true);
    EXPECT_EQ(Q("select count(*) from jt_client_debts where state = 1"), "2");
    EXPECT_EQ(Q("select count(*) from jt_client_debts_history where notification_state = 1"
                " and description = 'Изменено пользователем'"),
              "2");
    // Taking the state back from one debtor leaves the other one notified.
    R::SetNotified(db.get(), {all[0].Id}, false);
    EXPECT_EQ(Q("select count(*) from jt_client_debts where state = 1"), "1");

    // The debt of a row computed again after a payment, by the group change.
    exec(c.get(), "update bills set payed_sum = total_sum where client_id = 7 and begin_date = '2026-11-01'");
    R::TGroupChange reset;
    // Asking for the debt to be computed again is a change in itself, even with no other property
    // ticked.
    reset.ResetDebt = true;
    ASSERT_TRUE(reset.Any());
    const qint64 popov = std::stoll(Q("select jt_client_debts_id from jt_client_debts where client_id = 7"));
    R::GroupUpdate(db.get(), {popov}, reset);
    // The November bill of 450.00 is paid, so 675.00 comes down to the 225.00 of October.
    EXPECT_EQ(Q("select debt from jt_client_debts where client_id = 7"), "225.00");

    R::DeleteDebtors(db.get(), {popov});
    EXPECT_EQ(Q("select count(*) from jt_client_debts where client_id = 7"), "0");
    // The history outlives the debtor: it carries the client's id, so the deletion can still be
    // found after the row is gone.
    EXPECT_EQ(Q("select description from jt_client_debts_history where client_id = 7 and notification_state = 2"),
              "Удалено пользователем");
    exec(c.get(), "update jt_client_debts set date_on = '2026-10-31' where client_id = 14");
    // Only the row dated 31 October lies before 1 November. Client 3's row stays, so the call
    // reports 1.
    EXPECT_EQ(R::ClearBefore(db.get(), QDateTime(QDate(2026, 11, 1), QTime(0, 0))), 1);
    EXPECT_EQ(Q("select string_agg(client_id::text, ',') from jt_client_debts"), "3");
}

// Made client by client for the progress window: each step is told, and a stop halfway leaves
// none of the rows made before it, nor their history.
TEST_F(Debtors, RowsMadeStepByStepAllGoOrNoneWhenStopped)
{
    DemoBillsOf7();
    exec(c.get(), "update jt_client_debts_options set calc_debt_mode = 0");
    // The history is counted before and after for the three clients, because a stop must leave no
    // trace there either.
    const std::string history = "select count(*) from jt_client_debts_history where client_id in (7, 14, 3)";
    const std::string historyBefore = Q(history);
    QList<int> steps;
    // The callback gets the number of clients done so far, and false from it stops the work by
    // throwing EAbort. Here it answers false at 2.
    EXPECT_THROW(R::CreateForClients(db.get(), {7, 14, 3}, R::TCreate(), nullptr,
                                     [&](int ADone) {
                                         steps << ADone;
                                         return ADone < 2;
                                     }),
                 EAbort);
    // The steps end at 2, so the third client was never started.
    EXPECT_EQ(steps, (QList<int>{1, 2}));
    // The first row had been made before the stop, so a count of zero shows that all rows belong
    // to one transaction.
    EXPECT_EQ(Q("select count(*) from jt_client_debts where client_id in (7, 14, 3)"), "0");
    EXPECT_EQ(Q(history), historyBefore);

    steps.clear();
    qint64 split = -1;
    // With the callback answering true throughout, the same call makes all three rows and tells
    // each step once.
    EXPECT_EQ(R::CreateForClients(db.get(), {7, 14, 3}, R::TCreate(), &split,
                                  [&](int ADone) {
                                      steps << ADone;
                                      return true;
                                  }),
              3);
    EXPECT_EQ(steps, (QList<int>{1, 2, 3}));
    // The count given back in split must match the details that were really written for these
    // clients.
    EXPECT_EQ(split, std::stoll(Q("select count(*) from jt_client_debts_details x join jt_client_debts d "
                                  "using (jt_client_debts_id) where d.client_id in (7, 14, 3)")));
    // The same amounts as made in one go.
    EXPECT_EQ(Q("select string_agg(client_id || ':' || debt, ' ' order by client_id) from jt_client_debts "
                "where client_id in (7, 14)"),
              "7:675.00 14:0.00");
}

TEST_F(Debtors, ALetterOfAMailingDebtorGetsItsResultFromTheMailSender)
{
    R::TCreate make;
    make.SetType = true;
    make.Type = 1;
    ASSERT_EQ(R::CreateForClients(db.get(), {7, 14}, make), 2);
    // The case has no else, so client 14 gets a null address. Both debts are set to 10, which the
    // letter's text must then name.
    exec(c.get(), "update jt_client_debts set mails = case client_id when 7 then 'popov@example.org' end, debt = 10");
    const auto all = R::Debtors(db.get(), {}, {});
    // Both debtors are marked, so only the missing address can keep one of them from getting a
    // letter.
    R::SetChecked(db.get(), {all[0].Id, all[1].Id}, true);
    // No address, no letter; a queued letter is not queued again.
    EXPECT_EQ(R::QueueMails(db.get()), 1);
    // The first letter is still waiting in the queue, and its debtor must not be sent a second one
    // meanwhile.
    EXPECT_EQ(R::QueueMails(db.get()), 0);
    // The letter is found through mail_queue_id in the history, the link by which its result later
    // finds its way back to the debtor.
    EXPECT_EQ(Q("select mail_list || '|' || subject || '|' || (message like '%10.00%')::text from mail_queue q"
                " join jt_client_debts_history h using (mail_queue_id)"),
              "popov@example.org|Уведомление о задолженности|true");
    struct Case
    {
        const char *State, *Expect;
    };
    // A failed hand-over keeps the debtor marked; the next run queues a new letter that succeeds.
    for (const Case &k : {Case{"error", "1|no route|1|3"}, Case{"sent", "2||0|1"}}) {
        // The failed letter is finished, so the debtor, still marked, gets a new one for the
        // successful round.
        if (std::string(k.State) == "sent") {
            ASSERT_EQ(R::QueueMails(db.get()), 1);
        }
        // The test plays the mail sender by writing the state itself. Only letters not yet
        // finished are touched, so the failed one of the first round keeps its result.
        exec(c.get(), std::string("update mail_queue set process_state = '") + k.State
                          + "', process_msg = 'no route' where process_state <> 'sent' and process_state <> 'error'");
        // Written as result, error, mark and state. A failure gives 1 with its reason and leaves
        // the debtor marked in state 3. Delivery gives 2 with no error, takes the mark off and
        // sets state 1. No routine runs between the two statements: the update of the queue is
        // enough.
        EXPECT_EQ(Q("select h.notify_result || '|' || coalesce(h.notify_error, '') || '|' || d.checked || '|' || d.state"
                    " from jt_client_debts_history h join jt_client_debts d using (jt_client_debts_id)"
                    " where h.mail_queue_id is not null order by h.history_id desc limit 1"),
                  k.Expect)
            << k.State;
    }
}

// A mailing debtor with marked details is told of each marked detail in its text (its own, or
// the one of the calculation mode); an unmarked detail stays out of the letter.
TEST_F(Debtors, ALetterTellsOfTheMarkedDetailsInTheirTexts)
{
    DemoBillsOf7();
    exec(c.get(), "delete from joper where remark = 'test-details';"
                  "update jt_client_debts_options set calc_debt_mode = 0, calc_debt_options = 1");
    // Both open bills come in as details, so there is one to mark and one to leave out.
    R::Recreate(db.get(), QDate(2026, 11, 30), {}, {});
    // Only client 7 is marked, so QueueMails has exactly one letter to queue.
    exec(c.get(), "update jt_client_debts set type = 1, mails = 'popov@example.org', checked = 1 where client_id = 7;"
                  "update jt_client_debts set checked = 0 where client_id <> 7");
    QList<qint64> details;
    for (const auto &d : R::Details(db.get(), QDate(2026, 11, 1), QDate(2026, 11, 30), {}))
        if (d.ClientId == 7)
            details << d.DetailId;
    ASSERT_EQ(details.size(), 2);
    // The newest history row is taken, because the second letter is queued while the first is
    // still on record.
    const auto letter = [&] {
        return Q("select q.message from mail_queue q join jt_client_debts_history h using (mail_queue_id)"
                 " join jt_client_debts d using (jt_client_debts_id) where d.client_id = 7 order by h.history_id desc limit 1");
    };
    // One detail marked, with the mode's text.
    R::SetDetailsChecked(db.get(), {details[0]}, true);
    ASSERT_EQ(R::QueueMails(db.get()), 1);
    std::string text = letter();
    // This detail has no text of its own, so the letter uses the one of the bill mode, with the
    // bill, the date and the sum filled in.
    EXPECT_NE(text.find("По счёту Б-000072 на 30.11.2026 за Вами числится задолженность 225.00 RUB"), std::string::npos) << text;
    EXPECT_EQ(text.find("Б-000073"), std::string::npos) << text;
    // Both marked, the second with a text of its own; the letter gets both, in their order.
    exec(c.get(), "update mail_queue set process_state = 'error', process_msg = 'x' where process_state not in ('sent', 'error')");
    // The account, bill and debt are passed unchanged, and only the text is new; the edit writes
    // all of them together.
    R::EditDetail(db.get(), details[1], 7, std::stoll(Q("select bill_id from bills where bill_number = 'Б-000073'")), "450",
                  QStringLiteral("Счёт Б-000073 оплатите до 10.12.2026"));
    // Both are marked again, since the letter tells only of the details marked at the moment it is
    // queued.
    R::SetDetailsChecked(db.get(), details, true);
    ASSERT_EQ(R::QueueMails(db.get()), 1);
    text = letter();
    const auto first = text.find("Б-000072"), second = text.find("Счёт Б-000073 оплатите до 10.12.2026");
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_NE(second, std::string::npos) << text;
    // The details stand in the letter in the order of the list, the older bill first.
    EXPECT_LT(first, second);
}

// A debtor called with marked details is told the debt of those details, not the whole debt.
TEST_F(Debtors, ACallTellsTheDebtOfTheMarkedDetails)
{
    DemoBillsOf7();
    exec(c.get(), "delete from joper where remark = 'test-details';"
                  "update jt_client_debts_options set calc_debt_mode = 0, calc_debt_options = 1");
    // Hours from 00:00 to 24:00 let the job call at whatever time the test runs.
    R::SaveOptions(db.get(), {{QStringLiteral("files_path"), QStringLiteral("outgoing")},
                              {QStringLiteral("call_limit"), QStringLiteral("00:00-24:00")}});
    R::Recreate(db.get(), QDate(2026, 11, 30), {}, {});
    // Every debtor becomes one to be called, but only client 7 is marked, so one call is expected.
    exec(c.get(), "update jt_client_debts set type = 0, phones = '+79161234567', checked = case client_id when 7 then 1 else 0 end");
    QList<qint64> details;
    for (const auto &d : R::Details(db.get(), QDate(2026, 11, 1), QDate(2026, 11, 30), {}))
        if (d.ClientId == 7)
            details << d.DetailId;
    ASSERT_EQ(details.size(), 2);
    // Only the November detail is marked, so the sum told must differ from the debtor's whole
    // 675.00.
    R::SetDetailsChecked(db.get(), {details[1]}, true);
    QTemporaryDir root;
    // The simulator watches the folder that files_path names below the root, so the two must
    // agree.
    bvxtest::TTelephonySim sim(root.filePath(QStringLiteral("outgoing")));
    EXPECT_EQ(TDebtorNotifyJob::PlaceCalls(db.get(), root.path()).Placed, 1);
    ASSERT_EQ(sim.Pending().size(), 1);
    const QString text = sim.Text(sim.Pending().value(0));
    // The line breaks on both sides make sure that DEBT is a whole line with 450.00 in it and not
    // part of another value.
    EXPECT_TRUE(text.contains(QStringLiteral("\nSet: DEBT=450.00\n"))) << text.toStdString();
}

// A delivered letter notifies the details it told of and takes their marks off, as its
// debtor's; a failed one leaves them as they were, and a detail marked after the letter went
// out waits for the next one.
TEST_F(Debtors, ADeliveredLetterNotifiesTheDetailsItToldOf)
{
    DemoBillsOf7();
    exec(c.get(), "delete from joper where remark = 'test-details';"
                  "update jt_client_debts_options set calc_debt_mode = 0, calc_debt_options = 1");
    R::Recreate(db.get(), QDate(2026, 11, 30), {}, {});
    // The debtor itself must be marked too: the marks of its details only choose what the letter
    // tells.
    exec(c.get(), "update jt_client_debts set type = 1, mails = 'popov@example.org', checked = 1 where client_id = 7;"
                  "update jt_client_debts set checked = 0 where client_id <> 7");
    QList<qint64> details;
    for (const auto &d : R::Details(db.get(), QDate(2026, 11, 1), QDate(2026, 11, 30), {}))
        if (d.ClientId == 7)
            details << d.DetailId;
    ASSERT_EQ(details.size(), 2);
    // state/checked of both details, then of the debtor.
    const auto states = [&] {
        // Each detail is written as state and mark. Ordering by whether the id is that of
        // details[1] puts false before true, so details[0] comes first; the debtor follows after
        // the space.
        return Q("select string_agg(x.state || '/' || x.checked, ',' order by x.jt_client_debts_details_id = "
                 + std::to_string(details[1]) + ") || ' ' || min(d.state) || '/' || min(d.checked)"
                 " from jt_client_debts_details x join jt_client_debts d using (jt_client_debts_id) where d.client_id = 7");
    };
    // Writes the outcome for the waiting letters only, so a letter that has already failed is not
    // turned into a sent one later.
    const auto mailSender = [&](const char *AState) {
        exec(c.get(), std::string("update mail_queue set process_state = '") + AState
                          + "', process_msg = 'no route' where process_state not in ('sent', 'error')");
    };
    R::SetDetailsChecked(db.get(), {details[0]}, true);
    ASSERT_EQ(R::QueueMails(db.get()), 1);
    mailSender("error");
    // After the failure the told detail is still unnotified and marked, and so is the debtor, so
    // the next run will take them again.
    EXPECT_EQ(states(), "0/1,0/0 0/1");

    ASSERT_EQ(R::QueueMails(db.get()), 1);
    // The second detail is marked when the letter is already queued without it, so the delivery
    // must not count for it.
    R::SetDetailsChecked(db.get(), {details[1]}, true);
    mailSender("sent");
    // The first detail is notified and loses its mark, while the second stays marked for the next
    // letter. The debtor is notified and unmarked as well.
    EXPECT_EQ(states(), "1/0,0/1 1/0");
}

// A call answered as completed notifies the details whose debt it told; an unreached call
// leaves them marked, and a detail marked while the call waits is not taken as told.
TEST_F(Debtors, AnAnsweredCallNotifiesTheDetailsItToldOf)
{
    DemoBillsOf7();
    exec(c.get(), "delete from joper where remark = 'test-details';"
                  "update jt_client_debts_options set calc_debt_mode = 0, calc_debt_options = 1");
    R::SaveOptions(db.get(), {{QStringLiteral("files_path"), QStringLiteral("outgoing")},
                              {QStringLiteral("call_limit"), QStringLiteral("00:00-24:00")}});
    R::Recreate(db.get(), QDate(2026, 11, 30), {}, {});
    exec(c.get(), "update jt_client_debts set type = 0, phones = '+79161234567', checked = case client_id when 7 then 1 else 0 end");
    QList<qint64> details;
    for (const auto &d : R::Details(db.get(), QDate(2026, 11, 1), QDate(2026, 11, 30), {}))
        if (d.ClientId == 7)
            details << d.DetailId;
    ASSERT_EQ(details.size(), 2);
    // The same text as for letters: state and mark of details[0], then of details[1], then of the
    // debtor.
    const auto states = [&] {
        return Q("select string_agg(x.state || '/' || x.checked, ',' order by x.jt_client_debts_details_id = "
                 + std::to_string(details[1]) + ") || ' ' || min(d.state) || '/' || min(d.checked)"
                 " from jt_client_debts_details x join jt_client_debts d using (jt_client_debts_id) where d.client_id = 7");
    };
    QTemporaryDir root;
    bvxtest::TTelephonySim sim(root.filePath(QStringLiteral("outgoing")));
    R::SetDetailsChecked(db.get(), {details[1]}, true);
    // The first attempt ends as "Expired", a call that nobody answered.
    sim.SetAnswer(QStringLiteral("+79161234567"), QStringLiteral("Expired"));
    ASSERT_EQ(TDebtorNotifyJob::PlaceCalls(db.get(), root.path()).Placed, 1);
    sim.AnswerAll();
    ASSERT_EQ(TDebtorNotifyJob::ReadAnswers(db.get(), root.path()), 1);
    // An unanswered call changes neither the detail nor the debtor, so both can be called again.
    EXPECT_EQ(states(), "0/0,0/1 0/1");

    sim.SetAnswer(QStringLiteral("+79161234567"), QStringLiteral("Completed"), 20);
    ASSERT_EQ(TDebtorNotifyJob::PlaceCalls(db.get(), root.path()).Placed, 1);
    // This detail is marked between the placing of the call and its answer, so its debt was not
    // among those told.
    R::SetDetailsChecked(db.get(), {details[0]}, true);
    sim.AnswerAll();
    ASSERT_EQ(TDebtorNotifyJob::ReadAnswers(db.get(), root.path()), 1);
    // Only the detail that the call told of is notified; the one marked meanwhile keeps its mark,
    // although the debtor's own is taken off.
    EXPECT_EQ(states(), "0/1,1/0 1/0");
}

TEST_F(Debtors, TheDiallingJobSpoolsCheckedCallsAndReadsTheServersAnswersIntoTheHistory)
{
    TDebtorFiles::Process(db.get(), 0, {ImportDemo(kAge)});
    // Room for two files in the spool while three debtors are to be called, so one has to wait.
    R::SaveOptions(db.get(), {{QStringLiteral("files_path"), QStringLiteral("outgoing")},
                              {QStringLiteral("call_limit"), QStringLiteral("00:00-24:00")},
                              {QStringLiteral("max_spooled_files"), QStringLiteral("2")}});
    QList<qint64> ids;
    for (const auto &d : R::Debtors(db.get(), {}, {}))
        ids << d.Id;
    R::SetChecked(db.get(), ids, true);
    QTemporaryDir root;
    bvxtest::TTelephonySim sim(root.filePath(QStringLiteral("outgoing")));
    // The third number is given no answer here; the simulator completes such a call with 30
    // seconds, which the results below show.
    sim.SetAnswer(QStringLiteral("+79161234567"), QStringLiteral("Completed"), 42);
    sim.SetAnswer(QStringLiteral("79035556677"), QStringLiteral("Expired"));

    // Three debtors to call (the fourth is mailed), two places in the spool.
    auto r = TDebtorNotifyJob::PlaceCalls(db.get(), root.path());
    // The calls that found no place are counted as deferred, not as failed, and come up again in a
    // later run.
    EXPECT_EQ(r.Placed, 2);
    EXPECT_EQ(r.Deferred, 1);
    ASSERT_EQ(sim.Pending().size(), 2);
    const QString text = sim.Text(sim.Pending().value(0));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Channel: SIP/trunk/"))) << text.toStdString();
    // The extension and priority were not set by the test, so these lines show the defaults.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExtension: s\nPriority: 1\n"))) << text.toStdString();
    // Calls waiting for their answers are not placed again.
    EXPECT_EQ(TDebtorNotifyJob::PlaceCalls(db.get(), root.path()).Placed, 0);
    QStringList dialled = sim.AnswerAll();
    EXPECT_EQ(TDebtorNotifyJob::ReadAnswers(db.get(), root.path()), 2);
    // Reading the two answers freed their places in the spool, so the deferred call can go out
    // now.
    r = TDebtorNotifyJob::PlaceCalls(db.get(), root.path());
    EXPECT_EQ(r.Placed, 1);
    dialled += sim.AnswerAll();
    EXPECT_EQ(TDebtorNotifyJob::ReadAnswers(db.get(), root.path()), 1);
    // Sorted because the order in which the debtors are called is not what is checked here, only
    // that each number was dialled once.
    dialled.sort();
    EXPECT_EQ(dialled, (QStringList{QStringLiteral("+79161234567"), QStringLiteral("79035556677"), QStringLiteral("79161112233")}));
    // Written as number, result and seconds: 2 is a completed call with its length, 0 the one that
    // was not reached.
    EXPECT_EQ(Q("select string_agg(h.notify_number || '=' || h.notify_result || '/' || coalesce(h.notify_length::text, '-'), ','"
                " order by h.notify_number) from jt_client_debts_history h where h.notification_state = 5"),
              "+79161234567=2/42,79035556677=0/0,79161112233=2/30");
    // A successful call notifies the debtor and takes its mark off; the unreached one stays marked.
    EXPECT_EQ(Q("select count(*) from jt_client_debts where state = 1 and checked = 0"), "2");
    // The debtor to be notified by mail is still marked too, so the count is limited to type 0,
    // the ones to be called.
    EXPECT_EQ(Q("select count(*) from jt_client_debts where checked = 1 and type = 0"), "1");
    // Every history row has a key of its own.
    EXPECT_EQ(Q("select count(distinct history_id) = count(*) from jt_client_debts_history"), "t");
    // The job removes each answer file once it has read it; one left behind would be read again as
    // a new answer.
    EXPECT_TRUE(QDir(root.filePath(QStringLiteral("outgoing/done"))).isEmpty());
}

TEST_F(Debtors, OutsideTheCallHoursNothingIsSpooled)
{
    TDebtorFiles::Process(db.get(), 0, {ImportDemo(kAge)});
    // The time is taken from the database server, so the hours are built on its clock and not on
    // that of the test machine.
    const QTime now = QTime::fromString(QString::fromStdString(Q("select to_char(localtime, 'HH24:MI')")), QStringLiteral("HH:mm"));
    // The hours open two hours from now and close an hour later, so now lies outside them. addSecs
    // wraps at midnight: at 22:30 the hours become 00:30-01:30.
    const QString closed = QStringLiteral("%1-%2").arg(now.addSecs(2 * 3600).toString(QStringLiteral("HH:mm")),
                                                     now.addSecs(3 * 3600).toString(QStringLiteral("HH:mm")));
    R::SaveOptions(db.get(), {{QStringLiteral("call_limit"), closed}});
    QList<qint64> ids;
    for (const auto &d : R::Debtors(db.get(), {}, {}))
        ids << d.Id;
    // The debtors are marked, so there are calls to make and only the hours can hold them back.
    R::SetChecked(db.get(), ids, true);
    QTemporaryDir root;
    const auto r = TDebtorNotifyJob::PlaceCalls(db.get(), root.path());
    EXPECT_TRUE(r.OutsideHours);
    EXPECT_EQ(r.Placed, 0);
    // No call was recorded either, so the same debtors can still be called once the hours open.
    EXPECT_EQ(Q("select count(*) from jt_client_debts_history where notification_state = 5"), "0");
}

TEST_F(Debtors, TheJournalOfAllClientsListsTheAccountsOfItsFilters)
{
    using J = TJournalAllClients;
    // The accounts the journal lists over the whole journal, against those the filter names by hand.
    const auto listed = [&](const J::TFilter &F) {
        // Rows gives one row for each operation, so an account is taken once, however many
        // operations it has.
        QStringList ids;
        for (const auto &r : J::Rows(db.get(), F, {}, {}))
            if (!ids.contains(QString::number(r.AccountId)))
                ids << QString::number(r.AccountId);
        // Sorted as text, to match the order by account_id::text of the query it is compared with;
        // by number, 10 would come after 9.
        ids.sort();
        return ids.join(u',').toStdString();
    };
    // Builds the expected list with SQL of its own. An account has to have at least one operation
    // and a category that is not hidden, because the journal lists operations and not accounts.
    const auto expected = [&](const std::string &ACond) {
        return Q("select coalesce(string_agg(account_id::text, ',' order by account_id::text), '') from accounts a"
                 " join account_cats ac using (account_cat) where ac.is_hidden = 0"
                 " and exists (select 1 from joper j where j.account_id = a.account_id) and " + ACond);
    };
    // A subgroup of group 203 and a client that belongs to it only as an additional group.
    exec(c.get(), "insert into client_groups (client_group_id, name, par_group_id) values (90203, 'Подгруппа', 203)");
    // The client must be outside group 203 at first, otherwise the membership added below would
    // prove nothing.
    const std::string extra = Q("select min(a.client_id) from accounts a join joper j using (account_id)"
                                " where is_client_in_group(a.client_id, 203) = 0");
    exec(c.get(), "insert into clients_groups_belongs (client_id, client_group_id) values (" + extra + ", 90203)");
    // The client was put only into subgroup 90203, so this shows that belonging reaches from a
    // subgroup up to its parent.
    EXPECT_EQ(Q("select is_client_in_group(" + extra + ", 203)"), "1");
    exec(c.get(), "insert into account_types (account_type, name) values ('Ё', 'Тестовый') on conflict do nothing");
    const std::string typed = Q("select min(account_id) from joper");
    // The old type is kept so that it can be put back; a missing one is kept as empty text.
    const std::string oldType = Q("select coalesce(account_type, '') from accounts where account_id = " + typed);
    exec(c.get(), "update accounts set account_type = 'Ё' where account_id = " + typed);
    const std::string type = "Ё";
    struct TCase
    {
        const char *Name;
        J::TFilter Filter;
        std::string Cond;
    };
    // The filter's values are the group, the category, the way the type is tested and the type
    // itself. A group of 0 and an empty category put no limit.
    const TCase cases[] = {
        {"all", {}, "true"},
        {"category D", {0, QStringLiteral("D"), J::tmAny, {}}, "a.account_cat = 'D'"},
        {"no type", {0, {}, J::tmNotSet, {}}, "a.account_type is null"},
        {"a type", {0, {}, J::tmType, QString::fromStdString(type)}, "a.account_type = '" + type + "'"},
        {"group 203 with subgroups", {203, {}, J::tmAny, {}}, "is_client_in_group(a.client_id, 203) = 1"},
    };
    for (const auto &t : cases) {
        const std::string want = expected(t.Cond);
        EXPECT_EQ(listed(t.Filter), want) << t.Name;
        // Two empty lists would agree, so each case must also find at least one account.
        EXPECT_FALSE(want.empty()) << t.Name;
    }
    EXPECT_NE(listed({203, {}, J::tmAny, {}}).find(Q("select min(account_id)::text from accounts a join joper j using (account_id)"
                                                     " where a.client_id = " + extra)),
              std::string::npos);
    // A hidden category is never listed.
    exec(c.get(), "update account_cats set is_hidden = 1 where account_cat = 'D'");
    // Both lists are read while the category is hidden and compared after it is shown again, so
    // the demo data is restored before any check.
    const std::string visible = listed({});
    const std::string hiddenToo = listed({0, QStringLiteral("D"), J::tmAny, {}});
    exec(c.get(), "update account_cats set is_hidden = 0 where account_cat = 'D'");
    EXPECT_EQ(visible, expected("a.account_cat <> 'D'"));
    // Asking for the hidden category by name does not bring it back either.
    EXPECT_EQ(hiddenToo, "");
    // nullif turns the empty text back into null. The account lets go of the test type first, and
    // only then is the type deleted.
    exec(c.get(), "update accounts set account_type = nullif('" + oldType + "', '') where account_id = " + typed +
                      "; delete from account_types where account_type = 'Ё'");
    exec(c.get(), "delete from clients_groups_belongs where client_group_id = 90203; delete from client_groups where client_group_id = 90203");
    // Operations on the month's bounds: the first instant is in, the next month's is out.
    exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, amount, remark) values (" + typed +
                      ", 'P', '2026-11-01 00:00:00', 1.25, 'test-bounds'), (" + typed + ", 'P', '2026-12-01 00:00:00', 2.50, 'test-bounds')");
    // The rows of a month: those of the listed accounts within it, on its bounds too, by date.
    const auto rows = J::Rows(db.get(), {}, QDateTime(QDate(2026, 11, 1), QTime()), QDateTime(QDate(2026, 12, 1), QTime()));
    // The period includes its start and leaves out its end, so operations at midnight of 1
    // December belong to the next month.
    EXPECT_EQ(qint64(rows.size()), std::stoll(Q("select count(*) from joper j join accounts a using (account_id)"
                                                " where a.account_cat is not null and j.oper_dt >= '2026-11-01' and j.oper_dt < '2026-12-01'")));
    // Each row keeps the wall-clock time of its operation, as the same local time.
    for (const auto &r : rows) {
        // The time is read from the database as text and parsed as local time, so a shift by a
        // time zone on the way through Rows would show.
        const QDateTime local = QDateTime::fromString(
            QString::fromStdString(Q("select to_char(oper_dt, 'YYYY-MM-DD HH24:MI:SS') from joper where joper_id = " + std::to_string(r.JoperId))),
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        EXPECT_EQ(r.OperDt, local) << r.JoperId;
        EXPECT_NE(r.OperDt, QDateTime(QDate(2026, 12, 1), QTime(0, 0)));
        EXPECT_EQ(r.OperDt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), local.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    }
    QStringList bounds;
    for (const auto &r : rows)
        if (r.Remark == QStringLiteral("test-bounds"))
            bounds << r.OperDt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + u' ' + r.Sum;
    // Of the two operations put on the bounds only the 1.25 at the first instant is listed; the
    // 2.50 at the start of December is not.
    EXPECT_EQ(bounds, QStringList{QStringLiteral("01.11.2026 00:00:00 1.25")});
    // Rows are ordered by time, and by joper_id where the times are equal. The comparison is
    // strict, so a row listed twice would fail as well.
    for (qsizetype i = 1; i < rows.size(); ++i)
        EXPECT_TRUE(rows[i - 1].OperDt < rows[i].OperDt || (rows[i - 1].OperDt == rows[i].OperDt && rows[i - 1].JoperId < rows[i].JoperId)) << i;
    exec(c.get(), "delete from joper where remark = 'test-bounds'");
    // The journal was only read on this connection; the rollback ends the transaction that the
    // reading may have opened.
    db->Rollback();
}

} // namespace
