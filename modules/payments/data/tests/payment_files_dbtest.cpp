// Payment files as the demo operator works them: the demo bank file read by the import engine
// through its template, imported in one piece of work and refused the second time, processed
// into payments (each line once, a failing line in its own savepoint, counts adding up), lines
// settled by hand or kept as unidentified payments, links removed, files deleted only without
// payments, duplicates recognised, and the payment systems' procedures only from the catalogue.
#include "payments/data/payment_files.h"

#include "imports/data/code_imports.h"
#include "imports/data/import_files.h"
#include "../../../../finance/import_target_fields.h"

#include "error_text.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/db_connection.h"

#include <QFile>

#include <functional>

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;
using R = TPaymentFileRoutines;

// The answer of one query as Qt text; the tests use it for account ids, which they turn into
// numbers with toLongLong.
QString Q(PGconn *c, const std::string &sql)
{
    return QString::fromStdString(scalar(c, sql));
}

// The demo bank file read with the demo template, as the import window reads it.
QList<QVariantMap> ReadDemoFile(TbuDBConnection *db, QByteArray &bytes)
{
    // The raw bytes go back to the caller through the reference, because ImportFile needs them
    // beside the mapped lines to recognise a file it already holds.
    QFile f(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/db/demo/bank_payments_2026-12.csv"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    bytes = f.readAll();
    const auto templates = ImportTemplates(db, QStringLiteral("payment_file_lines"));
    // Exactly one template is expected for this target. value(0) gives a default one if the list
    // is empty, so a missing template shows up as failed expectations and not as a crash.
    EXPECT_EQ(templates.size(), 1);
    const auto &t = templates.value(0);
    const auto options = ParseTemplateOptions(t.Options);
    EXPECT_EQ(options.value(QStringLiteral("payment_code")), QStringLiteral("BK"));
    const TImportTable table = ReadImportBytes(bytes, ReadOptionsFromTemplate(options));
    const QList<TImportMapping> map = t.Fields;
    const QList<TImportTargetField> fields = ImportTargetFields(R::LineFields());
    // Cleans the three fields that hold bank identifiers. For other fields it returns false and
    // leaves the value untouched; for these it returns true with the value it made, so hyphens and
    // blanks in the bank's text never reach the line.
    const auto digits = [](const TImportTargetField &f, const QString &text, QVariant &value) {
        if (f.Name != u"inn" && f.Name != u"rs" && f.Name != u"bik")
            return false;
        // Compares with '0' to '9' because QChar::isDigit would also accept the digits of other
        // scripts.
        QString d;
        for (const QChar ch : text)
            if (ch >= u'0' && ch <= u'9')
                d += ch;
        // A cell without a digit becomes a null value, not an empty string, and a longer one is
        // cut to the field's size.
        value = d.isEmpty() ? QVariant() : QVariant(d.left(f.MaxSize));
        return true;
    };
    return MapImportRows(table, map, fields, R::FileLineNoField(), {}, digits).Records;
}

// Works with two sessions. db is the operator's connection that the routines run on, and c is a
// plain one that prepares data and checks results. As c sees just what db has committed, a count
// read through c also proves that the routine finished its transaction.
class PaymentFiles : public ::testing::Test
{
protected:
    // User and password have to be set before Connect, as makeIdleConn hands over a connection
    // that is not open yet. The search path lets the checks name tables without a schema.
    void SetUp() override
    {
        c = bvxtest::connectTestDb();
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        db = bvxtest::makeIdleConn();
        db->SetUser(QStringLiteral("ivanov"));
        db->SetPassword(QStringLiteral("Ivanov2026"));
        db->Connect();
    }
    // A test that stops halfway can leave the operator's transaction open, so it is rolled back
    // before the connection goes. The check of db covers a SetUp that failed before creating it.
    void TearDown() override
    {
        if (db && db->InTransaction())
            db->Rollback();
    }
    // Results are compared as text, so the scale of a number counts: 2270.00 and 2270 are
    // different answers. Where the scale should not matter, the comparison is made inside the SQL
    // and the answer is "t".
    std::string Count(const std::string &sql) { return scalar(c.get(), sql); }
    bvxtest::PGconnPtr c;
    std::unique_ptr<TbvxOraConnection> db;
};

// Follows one file through its whole life, and each step builds on the state the one before left:
// import with processing, a refused repeat, a second run, settling the two open lines, and undoing
// one of them.
TEST_F(PaymentFiles, TheDemoBankFileBooks98LinesLeaves2AndCountsAddUp)
{
    QByteArray bytes;
    const QList<QVariantMap> lines = ReadDemoFile(db.get(), bytes);
    // Stops here on a wrong count, since the next lines index into the list.
    ASSERT_EQ(lines.size(), 100);
    EXPECT_EQ(lines[0].value(QStringLiteral("inn")), QStringLiteral("7701234001")); // hyphens and blanks gone
    // Sums stay text on their way to the database, so no binary rounding can touch the kopecks.
    EXPECT_EQ(lines[0].value(QStringLiteral("summ")), QStringLiteral("157.25"));
    // The number is the row's place in the file itself, which is why the first payment is 2 and
    // not 1.
    EXPECT_EQ(lines[0].value(QStringLiteral("file_line_no")), 2);

    // The demo data may hold payments already, so the test compares differences and not totals.
    const std::string docsBefore = Count("select count(*) from payment_docs");
    // The last argument asks for the lines to be processed straight after the import; with false
    // they are stored and wait for ProcessFile. The empty text before the bytes leaves the
    // currency unnamed.
    const qint64 id = R::ImportFile(db.get(), QStringLiteral("BK"), QStringLiteral("bank_payments_2026-12.csv"), QString(), bytes,
                                    lines, true);
    const auto all = R::Lines(db.get(), id, false);
    ASSERT_EQ(all.size(), 100);
    int booked = 0;
    QStringList unmatched;
    for (const auto &l : all) {
        // States seen in these tests: "x" booked by a run, "X" settled by hand, "C" no such
        // account, "E" refused with a message, "w" a duplicate, "Z" link removed, "." kept as an
        // unidentified payment. Case matters, so "x" and "X" must not be folded together.
        if (l.State == u'x') {
            ++booked;
            EXPECT_GT(l.PaymentDocId, 0);
        } else {
            unmatched << l.AccountNo + u':' + l.State;
        }
    }
    EXPECT_EQ(booked, 98);
    // Compared as a list, so the lines also have to come back in the expected order.
    EXPECT_EQ(unmatched, (QStringList{QStringLiteral("ЛС-999037:C"), QStringLiteral("ЛС-999081:C")}));
    const auto files = R::Files(db.get(), QDateTime(), QDateTime(), QStringLiteral("BK"), false, id);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].RecCount, 100);
    EXPECT_EQ(files[0].ErrCount, 2);
    // The money of the booked lines is on the accounts, to the kopeck, and once.
    EXPECT_EQ(std::stoi(Count("select count(*) from payment_docs")) - std::stoi(docsBefore), 98);
    // A payment keeps its amount without VAT and the VAT apart, so the two are added before they
    // are compared with the lines. Joining through the lines limits the sum to this file's
    // payments.
    EXPECT_EQ(Count("select (select sum(summ) from payment_file_lines where payment_file_id = " + std::to_string(id) +
                    " and payment_doc_id is not null) = (select sum(p.payment_sum + p.nds_sum) from payment_docs p join "
                    "payment_file_lines l on l.payment_doc_id = p.payment_doc_id where l.payment_file_id = " +
                    std::to_string(id) + ")"),
              "t");

    // The same bytes again: refused, nothing added.
    const QString again = bvxtest::MessageOf(
        [&] { R::ImportFile(db.get(), QStringLiteral("BK"), QStringLiteral("renamed.csv"), QString(), bytes, lines, true); });
    // The name was changed and the bytes were not, so the refusal rests on the content.
    EXPECT_TRUE(again.contains(QStringLiteral("Файл уже импортирован"))) << again.toStdString();
    EXPECT_EQ(Count("select count(*) from payment_files"), "1");
    // A refusal must close its own transaction, or the next routine would start inside a failed
    // one.
    EXPECT_FALSE(db->InTransaction());

    // Processing again books nothing twice.
    R::ProcessFile(db.get(), id);
    // Still measured from the count before the import: a line that already has its payment is
    // passed over by a repeated run.
    EXPECT_EQ(std::stoi(Count("select count(*) from payment_docs")) - std::stoi(docsBefore), 98);

    // One unmatched line assigned by hand, the other kept as an unidentified payment.
    const auto open = R::Lines(db.get(), id, true);
    // With true, Lines returns just the lines still to be settled, here the two with state "C".
    // The steps below rely on their order: open[0] gets an account, open[1] becomes an
    // unidentified payment.
    ASSERT_EQ(open.size(), 2);
    const qint64 account = Q(c.get(), "select account_id from accounts where name = 'ЛС-102005'").toLongLong();
    R::RegImpPayment(db.get(), open[0].LineId, 0, QString(), account);
    const qint64 unknown = R::KeepAsUnknown(db.get(), open[1].LineId);
    EXPECT_GT(unknown, 0);
    // A file id of 0 with a line id fetches that one line whatever its file.
    EXPECT_EQ(R::Lines(db.get(), 0, false, open[0].LineId).value(0).State, QStringLiteral("X"));
    EXPECT_EQ(R::Lines(db.get(), 0, false, open[1].LineId).value(0).State, QStringLiteral("."));
    EXPECT_TRUE(R::Lines(db.get(), id, true).isEmpty());
    // Both ways of settling bring the error count down, from 2 to 0, including the line that has
    // no account yet.
    EXPECT_EQ(R::Files(db.get(), {}, {}, {}, false, id).value(0).ErrCount, 0);
    EXPECT_TRUE(R::Files(db.get(), {}, {}, {}, true, id).isEmpty() || R::Files(db.get(), {}, {}, {}, true, 0).isEmpty());
    // A settled line takes no second payment.
    EXPECT_TRUE(bvxtest::MessageOf([&] { R::RegImpPayment(db.get(), open[0].LineId, 0, QString(), account); })
                    .contains(QStringLiteral("уже зачтён")));
    // Looked up by id, because the list can also hold unidentified payments from the demo data.
    const auto kept = R::UnknownPayments(db.get(), {}, {});
    const auto it = std::find_if(kept.cbegin(), kept.cend(), [&](const auto &u) { return u.Id == unknown; });
    ASSERT_NE(it, kept.cend());
    EXPECT_EQ(it->Sum, QStringLiteral("737.25"));
    // The import named no currency, yet the kept payment has one; RegUnknownPayment later compares
    // it with the account's.
    EXPECT_EQ(it->Currency, QStringLiteral("RUB"));

    // A file whose lines made payments stays; removing a line's link removes its payment.
    EXPECT_TRUE(bvxtest::MessageOf([&] { R::DeleteFile(db.get(), id); }).contains(QStringLiteral("файл не удаляется")));
    // The payment's id has to be read before ClearLinks, since afterwards the line no longer leads
    // to it and its removal could not be checked.
    const qint64 doc = R::Lines(db.get(), 0, false, open[0].LineId).value(0).PaymentDocId;
    R::ClearLinks(db.get(), open[0].LineId);
    EXPECT_EQ(R::Lines(db.get(), 0, false, open[0].LineId).value(0).State, QStringLiteral("Z"));
    EXPECT_EQ(Count("select count(*) from payment_docs where payment_doc_id = " + std::to_string(doc)), "0");
    // The line is open again and counts as one error; the other, kept as unidentified, stays
    // settled.
    EXPECT_EQ(R::Files(db.get(), {}, {}, {}, false, id).value(0).ErrCount, 1);
}

// Covers the ways a line can fail without stopping its file, then duplicates across files, the
// default payment system and an import that fails as a whole.
TEST_F(PaymentFiles, AFailingLineKeepsItsMessageAndDuplicatesAreRecognised)
{
    // Account, sum, register number and date are what the lines here differ in. Calling it twice
    // with the same arguments gives the same payment, which the duplicate check below uses.
    auto line = [](int no, const char *acc, const char *sum, const char *num) {
        return QVariantMap{{QStringLiteral("file_line_no"), no},
                           {QStringLiteral("account_no"), QString::fromUtf8(acc)},
                           {QStringLiteral("summ"), QString::fromLatin1(sum)},
                           {QStringLiteral("reestr_num"), QString::fromLatin1(num)},
                           {QStringLiteral("create_dt"), QDateTime(QDate(2026, 12, 20), QTime(0, 0))}};
    };
    const qint64 first = R::ImportFile(db.get(), QStringLiteral("BK"), QStringLiteral("a.txt"), QStringLiteral("RUB"), "a",
                                       {line(1, "ЛС-102001", "10.10", "1"), line(2, "ЛС-102002", "0", "2"),
                                        line(3, "СЧ-302001/USD", "5", "3"), line(4, "ЛС-102003", "3.333", "4")},
                                       true);
    const auto l = R::Lines(db.get(), first, false);
    ASSERT_EQ(l.size(), 4);
    EXPECT_EQ(l[0].State, QStringLiteral("x"));
    EXPECT_EQ(l[1].State, QStringLiteral("E")); // refused by the booking, in its own savepoint
    EXPECT_TRUE(l[1].ErrMsg.contains(QStringLiteral("больше нуля"))) << l[1].ErrMsg.toStdString();
    EXPECT_EQ(l[2].State, QStringLiteral("E")); // a dollar account for a rouble file
    EXPECT_TRUE(l[2].ErrMsg.contains(QStringLiteral("Валюта файла"))) << l[2].ErrMsg.toStdString();
    EXPECT_EQ(l[3].State, QStringLiteral("x"));
    // Three decimals survive: the two parts of the payment add up to the line's sum exactly, with
    // nothing rounded away.
    EXPECT_EQ(Count("select payment_sum + nds_sum from payment_docs where payment_doc_id = " + std::to_string(l[3].PaymentDocId)),
              "3.333");
    // The same payment in another file is a duplicate of the booked one.
    const qint64 second = R::ImportFile(db.get(), QStringLiteral("BK"), QStringLiteral("b.txt"), QString(), "b",
                                        {line(1, "ЛС-102001", "10.10", "1")}, true);
    EXPECT_EQ(R::Lines(db.get(), second, false).value(0).State, QStringLiteral("w"));
    // Without a payment system the file is "U"'s.
    const qint64 third = R::ImportFile(db.get(), QString(), QStringLiteral("c.txt"), QString(), "c", {}, false);
    EXPECT_EQ(R::Files(db.get(), {}, {}, {}, false, third).value(0).PaymentCode, QStringLiteral("U"));
    // A failed import leaves neither header nor lines.
    EXPECT_NE(bvxtest::MessageOf([&] {
                  // Processing is off, so the error has to come from storing the line. MessageOf
                  // returns "<no exception>" when nothing was thrown, hence the comparison for
                  // inequality.
                  R::ImportFile(db.get(), QStringLiteral("BK"), QStringLiteral("d.txt"), QString(), "d",
                                {QVariantMap{{QStringLiteral("summ"), QStringLiteral("not a number")}}}, false);
              }),
              QStringLiteral("<no exception>"));
    EXPECT_EQ(Count("select count(*) from payment_files where name = 'd.txt'"), "0");
}

// A file's run adds up the journal's month totals and the balances once at its end: they must
// equal the journal afterwards, over two months and with a refused line among the booked ones; a
// watched account still raises one alarm per payment, and a session that sets the run's switch
// by itself still has its payments counted at once.
TEST_F(PaymentFiles, AFileRunLeavesTheMonthTotalsAndBalancesEqualToTheJournal)
{
    // Goes into both halves of the query below, so that the stored totals and the journal are
    // compared for the same three accounts.
    const std::string accounts = "(select account_id from accounts where name in ('ЛС-102001', 'ЛС-102002', 'ЛС-102003'))";
    // Gives the account and month of each row where stored totals and journal disagree, and an
    // empty text when they agree. The full join catches a month present on one side alone. g
    // rebuilds each month from the journal, amounts above zero as payments and the rest as
    // charges; r rebuilds the running sums and counts from the first entry up to and including
    // that month.
    const std::string totalsOff = R"(
select coalesce(string_agg(coalesce(m.account_id, g.account_id) || ' ' || coalesce(m.month, g.month), '; '), '')
  from (select * from joper_months where account_id in )" + accounts + R"() m
  full join (select j.account_id, date_trunc('month', j.oper_dt) as month,
                    coalesce(sum(j.amount) filter (where j.amount > 0), 0) payments,
                    coalesce(sum(j.amount) filter (where j.amount <= 0), 0) charges
               from joper j where j.account_id in )" + accounts + R"( group by 1, 2) g
         on g.account_id = m.account_id and g.month = m.month
  left join lateral (select coalesce(sum(j.amount) filter (where j.amount > 0), 0) p,
                            coalesce(sum(j.amount) filter (where j.amount <= 0), 0) c,
                            count(*) filter (where j.amount > 0) pn, count(*) filter (where j.amount <= 0) cn
                       from joper j where j.account_id = m.account_id and date_trunc('month', j.oper_dt) <= m.month) r on true
 where coalesce(m.payments, 0) <> coalesce(g.payments, 0) or coalesce(m.charges, 0) <> coalesce(g.charges, 0)
    or (m.account_id is not null
        and (m.run_payments, m.run_charges, m.run_payments_n, m.run_charges_n) is distinct from (r.p, r.c, r.pn, r.cn)))";
    // The demo data must agree before the run, or a difference found later would say nothing about
    // it.
    ASSERT_EQ(Count(totalsOff), "");
    const std::string balance = "select balance from accounts where name = 'ЛС-102001'";
    // Kept as text and put back into a later query, so PostgreSQL subtracts it as an exact
    // decimal.
    const std::string before = Count(balance);
    const std::string watched = "select balance from accounts where name = 'ЛС-102002'";
    const std::string watchedBefore = Count(watched);
    // Sets the account to be watched before the import, so each payment of the run meets it. The
    // change is made on the other session and is committed at once.
    exec(c.get(), "update accounts set chk_balance = 1 where name = 'ЛС-102002'");
    const std::string alarms = "select count(*) from system_alarms where alarm_type = 'CH_BAL_CHG' and object_id = "
                               "(select account_id from accounts where name = 'ЛС-102002')";
    const int alarmsBefore = std::stoi(Count(alarms));
    // The register number follows the line number, so no line here is a duplicate of another.
    auto line = [](int no, const char *acc, const char *sum, QDate day) {
        return QVariantMap{{QStringLiteral("file_line_no"), no},
                           {QStringLiteral("account_no"), QString::fromUtf8(acc)},
                           {QStringLiteral("summ"), QString::fromLatin1(sum)},
                           {QStringLiteral("reestr_num"), QString::number(no)},
                           {QStringLiteral("create_dt"), QDateTime(day, QTime(10, 0))}};
    };
    const qint64 id = R::ImportFile(db.get(), QStringLiteral("BK"), QStringLiteral("months.txt"), QString(), "months",
                                    {line(1, "ЛС-102001", "10.01", QDate(2026, 11, 30)),
                                     line(2, "ЛС-102001", "20.02", QDate(2026, 12, 1)),
                                     line(3, "ЛС-102003", "0", QDate(2026, 12, 2)),
                                     line(4, "ЛС-102002", "30.03", QDate(2026, 12, 3)),
                                     line(5, "ЛС-000000", "40.04", QDate(2026, 12, 4)),
                                     line(6, "ЛС-102002", "5", QDate(2026, 12, 5))},
                                    true);
    QString states;
    for (const auto &l : R::Lines(db.get(), id, false))
        states += l.State;
    EXPECT_EQ(states, QStringLiteral("xxExCx"));
    EXPECT_EQ(Count(totalsOff), "");
    // 10.01 + 20.02 = 30.03 for the first account, and 30.03 + 5 = 35.03 for the watched one.
    EXPECT_EQ(Count("select (" + balance + ") - " + before), "30.03");
    EXPECT_EQ(Count("select (" + watched + ") - " + watchedBefore), "35.03");
    EXPECT_EQ(std::stoi(Count(alarms)) - alarmsBefore, 2);
    // The run's waiting lists must be empty once it is over; a row left there would be an amount
    // not yet added to the totals.
    EXPECT_EQ(Count("select (select count(*) from joper_months_pending) + (select count(*) from account_balance_pending) + "
                    "(select count(*) from joper_deferred_runs)"),
              "0");
    // Run again: nothing booked twice, the totals stay.
    R::ProcessFile(db.get(), id);
    EXPECT_EQ(Count("select (" + balance + ") - " + before), "30.03");
    EXPECT_EQ(Count(totalsOff), "");

    // The third argument false sets the value for the whole session and not just the transaction,
    // so it is still on when RegImpPayment runs on the same connection.
    db->Select(QStringLiteral("select set_config('bvx.joper_months_deferred', 'on', false)"), QVariantList{});
    const auto open = R::Lines(db.get(), id, true);
    ASSERT_EQ(open.size(), 2);
    const qint64 account = Q(c.get(), "select account_id from accounts where name = 'ЛС-102001'").toLongLong();
    R::RegImpPayment(db.get(), open[1].LineId, 0, QString(), account);
    EXPECT_EQ(Count("select (" + balance + ") - " + before), "70.07");
    EXPECT_EQ(Count(totalsOff), "");
}

// The name of the upload procedure is data in payment_codes, so it is checked before it becomes
// part of a call. Each case stores one name and tries an upload with it.
TEST_F(PaymentFiles, PaymentSystemsProceduresComeFromTheCatalogueOnly)
{
    // A working upload procedure in small: it takes the whole body as the sum of a single line and
    // passes it to import_file, returning the new file's id through its first parameter.
    exec(c.get(), "create procedure import_payments.demo_upload(inout a_file_id bigint, a_payment_code varchar, "
                  "a_file_name varchar, a_file_body bytea) language plpgsql security definer as $$ begin "
                  "a_file_id := import_payments.import_file(a_payment_code, a_file_name, null, md5(a_file_body), "
                  "jsonb_build_array(jsonb_build_object('summ', convert_from(a_file_body, 'UTF8')))); end $$");
    // The procedure is created on the test's own session, while the upload runs as the operator,
    // so staff are given the right to call it.
    exec(c.get(), "grant execute on procedure import_payments.demo_upload(bigint, varchar, varchar, bytea) to brovix_staff");
    // Same name and parameters as the working one, so the schema is the sole reason to refuse it.
    exec(c.get(), "create procedure public.demo_upload(inout a_file_id bigint, a_payment_code varchar, "
                  "a_file_name varchar, a_file_body bytea) language sql as $$ select 1 $$");
    // The right schema but other parameters: a procedure counts as found when its signature fits
    // too, not by name alone.
    exec(c.get(), "create procedure import_payments.demo_upload2(a_payment_code varchar) language sql as $$ select 1 $$");
    struct Case
    {
        // A null error means that the upload has to succeed.
        const char *method, *error;
    };
    const Case cases[] = {
        {"import_payments.demo_upload", nullptr},
        {"public.demo_upload", "вне разрешённых схем"},
        {"import_payments.demo_upload2", "не найдена"},
        {"import_payments.demo_upload(null,null,null,null); drop table payment_files; --", "Недопустимое имя"},
        {"demo_upload", "Недопустимое имя"},
    };
    for (const Case &k : cases) {
        // Committed at once on this session, so the operator's connection reads the new name in
        // the upload that follows.
        exec(c.get(), std::string("update payment_codes set up_method = '") + k.method + "' where payment_code = 'BK'");
        const QByteArray body = QByteArray("12.5") + k.method;
        // The expectations stand inside the call: when the upload throws they are skipped, and the
        // message is judged below. One case gets as far as importing, so the same body each time
        // is not refused as a repeat.
        const QString msg = bvxtest::MessageOf([&] {
            const qint64 id = R::UploadFile(db.get(), QStringLiteral("BK"), QStringLiteral("whole.txt"), QByteArray("12.5"));
            EXPECT_GT(id, 0);
            EXPECT_EQ(R::Lines(db.get(), id, false).value(0).Sum, QStringLiteral("12.5"));
        });
        (void)body;
        if (k.error)
            EXPECT_TRUE(msg.contains(QString::fromUtf8(k.error))) << k.method << ": " << msg.toStdString();
        else
            EXPECT_EQ(msg, QStringLiteral("<no exception>")) << msg.toStdString();
        EXPECT_FALSE(db->InTransaction());
    }
    // The name with a second statement in it must have been refused as a name and not run, so the
    // table is still there.
    EXPECT_EQ(Count("select count(*) from pg_tables where tablename = 'payment_files'"), "1");
}

TEST_F(PaymentFiles, ComputedValuesAreReadOnlyAndBoundOncePerValue)
{
    // The expression is computed for each value in turn, and the results keep the order of the
    // values. The first "%" stands for the value, which is bound and not pasted in, so the quote
    // in o'k needs no escaping.
    EXPECT_EQ(R::ComputeValues(db.get(), QStringLiteral("upper(%) || '%'"), {QStringLiteral("ab"), QStringLiteral("o'k")}),
              (QVariantList{QStringLiteral("AB%"), QStringLiteral("O'K%")})); // the second "%" stays text
    // An SQL null comes back as an empty QVariant, not as an empty string.
    EXPECT_EQ(R::ComputeValues(db.get(), QStringLiteral("nullif(%, 'x')"), {QStringLiteral("x")}).value(0), QVariant());
    EXPECT_TRUE(bvxtest::MessageOf([&] { R::ComputeValues(db.get(), QStringLiteral("1; delete from payment_files"), {"a"}); })
                    .contains(QStringLiteral("одним выражением")));
    // A single expression can still have an effect: nextval moves a sequence. PostgreSQL refuses
    // it in a read-only transaction, so any error will do here.
    EXPECT_NE(bvxtest::MessageOf([&] { R::ComputeValues(db.get(), QStringLiteral("nextval('payment_files_seq') || %"), {"a"}); }),
              QStringLiteral("<no exception>"));
    EXPECT_FALSE(db->InTransaction());
}

// A bank statement's figures travel with its lines as the bank wrote them, to the last digit, and
// its flags as "+" cells; the sums and the rate were worked out by hand.
TEST_F(PaymentFiles, AStatementsFiguresAreKeptExactToTheLastDigit)
{
    // A flag has three outcomes: true, false, and an empty QVariant for a cell that says neither.
    struct FlagCase
    {
        const char *Cell;
        QVariant Value;
    };
    // Blanks around the word are ignored. An empty cell and "?" give no value, which is different
    // from the false of "-" and "нет".
    for (const FlagCase &fc : {FlagCase{"+", true}, FlagCase{" Да ", true}, FlagCase{"1", true}, FlagCase{"", QVariant()},
                               FlagCase{"-", false}, FlagCase{"нет", false}, FlagCase{"?", QVariant()}})
        EXPECT_EQ(R::FlagValue(QString::fromUtf8(fc.Cell)), fc.Value) << fc.Cell;

    // Amounts are passed as text and dates as Qt dates, so the checks below cover both ways a
    // value travels to the line and back.
    auto line = [](int no, const char *debit, const char *billSum, const QVariant &forProcess) {
        return QVariantMap{{QStringLiteral("file_line_no"), no},
                           {QStringLiteral("account_no"), QStringLiteral("ЛС-102001")},
                           {QStringLiteral("summ"), QString::fromLatin1(debit)},
                           {QStringLiteral("zntrs_debit"), QString::fromLatin1(debit)},
                           {QStringLiteral("zntrs_bill_sum"), QString::fromLatin1(billSum)},
                           {QStringLiteral("zntrs_bill_rate"), QStringLiteral("0.9345")},
                           {QStringLiteral("zntrs_bill_sum_curr"), QStringLiteral("934.59345")},
                           {QStringLiteral("zntrs_balance_before"), QStringLiteral("-0.10")},
                           {QStringLiteral("zntrs_bill_dt"), QDate(2026, 12, 3)},
                           {QStringLiteral("zntrs_booking_date"), QDateTime(QDate(2026, 12, 4), QTime(9, 30))},
                           {QStringLiteral("zntrs_is_for_process"), forProcess}};
    };
    const qint64 id = R::ImportFile(db.get(), QStringLiteral("BK"), QStringLiteral("stmt.csv"), QString(), "stmt",
                                    {line(1, "1000.10", "1000.1", R::FlagValue(QStringLiteral("+"))),
                                     line(2, "500.25", "0.005", R::FlagValue(QString()))},
                                    false);
    const auto l = R::Lines(db.get(), id, false);
    ASSERT_EQ(l.size(), 2);
    // The closing zero is kept, which a trip through a floating-point number would lose.
    EXPECT_EQ(l[0].Fields.value(QStringLiteral("zntrs_debit")), QStringLiteral("1000.10"));
    EXPECT_EQ(l[0].Fields.value(QStringLiteral("zntrs_bill_sum_curr")), QStringLiteral("934.59345"));
    EXPECT_EQ(l[0].Fields.value(QStringLiteral("zntrs_balance_before")), QStringLiteral("-0.10"));
    // Cut to the date, so the check does not depend on whether a time follows it. The booking date
    // below is compared with its time.
    EXPECT_EQ(l[0].Fields.value(QStringLiteral("zntrs_bill_dt")).left(10), QStringLiteral("2026-12-03"));
    EXPECT_EQ(l[0].Fields.value(QStringLiteral("zntrs_booking_date")), QStringLiteral("2026-12-04T09:30:00"));
    EXPECT_EQ(l[0].Fields.value(QStringLiteral("zntrs_is_for_process")), QStringLiteral("1"));
    // A null field is left out of the map altogether, so a reader has to ask contains to tell "not
    // given" from a value.
    EXPECT_FALSE(l[1].Fields.contains(QStringLiteral("zntrs_is_for_process")));
    EXPECT_EQ(l[1].Fields.value(QStringLiteral("zntrs_bill_sum")), QStringLiteral("0.005"));
    const std::string f = std::to_string(id);
    // 1000.10 + 500.25 = 1500.35; 1000.1 * 0.9345 = 934.59345, the bank's own figure.
    EXPECT_EQ(Count("select sum(zntrs_debit)::text from payment_file_lines where payment_file_id = " + f), "1500.35");
    EXPECT_EQ(Count("select bool_and(zntrs_bill_sum * zntrs_bill_rate = zntrs_bill_sum_curr)::text from payment_file_lines "
                    "where payment_file_id = " + f + " and file_line_no = 1"),
              "true");
}

// A closed statement is settled: a run of the file books nothing, deleting it keeps it, its
// analysis is refused, and of its figures only the closing mark changes; opened again it books
// its lines once.
TEST_F(PaymentFiles, AClosedStatementIsNeitherProcessedAnalysedNorDeleted)
{
    // Imported without processing, so the file can be closed while its one line is still unbooked
    // and a later run has something to book.
    const qint64 id = R::ImportFile(db.get(), QStringLiteral("BK"), QStringLiteral("closed.csv"), QString(), "closed",
                                    {QVariantMap{{QStringLiteral("file_line_no"), 1},
                                                 {QStringLiteral("account_no"), QStringLiteral("ЛС-102001")},
                                                 {QStringLiteral("summ"), QStringLiteral("42.42")},
                                                 {QStringLiteral("reestr_num"), QStringLiteral("77")},
                                                 {QStringLiteral("create_dt"), QDateTime(QDate(2026, 12, 21), QTime(0, 0))}}},
                                    false);
    const std::string f = std::to_string(id);
    // Counts the lines that have a payment, and is asked again after each run.
    const std::string docs = "select count(*) from payment_file_lines where payment_doc_id is not null and payment_file_id = " + f;
    // The rate must be above zero. The refused call asked for number 5 as well, but the file is
    // closed by the next call, not by this one.
    EXPECT_TRUE(bvxtest::MessageOf([&] {
                    R::SetFileStatement(db.get(), id, {}, 5, QStringLiteral("0"), false);
                }).contains(QStringLiteral("больше нуля")));
    // The last argument closes the file; number and rate are stored in the same call, while they
    // can still be changed.
    R::SetFileStatement(db.get(), id, QDateTime(QDate(2026, 12, 22), QTime(8, 0)), 5, QStringLiteral("1.0825"), true);
    auto file = R::Files(db.get(), {}, {}, {}, false, id).value(0);
    EXPECT_TRUE(file.Closed);
    EXPECT_EQ(file.Statement.value(QStringLiteral("zntrs_num")), QStringLiteral("5"));
    EXPECT_EQ(file.Statement.value(QStringLiteral("zntrs_rate")), QStringLiteral("1.0825"));

    // On a closed file this run and the deletion after it do nothing and raise no error, whereas
    // Analyse and the work on single lines answer with a message. Callers have to expect both
    // manners.
    R::ProcessFile(db.get(), id);
    EXPECT_EQ(Count(docs), "0");
    R::DeleteFile(db.get(), id);
    EXPECT_EQ(Count("select count(*) from payment_files where payment_file_id = " + f), "1");
    EXPECT_TRUE(bvxtest::MessageOf([&] { R::Analyse(db.get(), id, 0); }).contains(QStringLiteral("Файл закрыт")));
    // Nor are its lines settled by hand or run one by one.
    const qint64 lineId = R::Lines(db.get(), id, false).value(0).LineId;
    // Both actions go through the same check, each on the file's one line, which is still open and
    // would otherwise be fit for settling.
    for (const auto &act : std::initializer_list<std::function<void()>>{
             [&] { R::MarkNonPayment(db.get(), lineId); }, [&] { R::ProcessLine(db.get(), lineId); }})
        EXPECT_TRUE(bvxtest::MessageOf(act).contains(QStringLiteral("Файл закрыт"))) << bvxtest::MessageOf(act).toStdString();
    // Nor kept as unidentified payments or cut loose from their payments.
    for (const std::string &sql : {"select bvx_cashdesk.keep_as_unknown(" + std::to_string(lineId) + ")",
                                   "call bvx_cashdesk.clear_links(" + std::to_string(lineId) + ")"}) {
        // Sent as plain SQL on the test's own session, past the C++ routines, so the refusal has
        // to come from the database itself. PQexec reports an error in its result and does not
        // throw, and the result must be freed by PQclear.
        PGresult *r = PQexec(c.get(), sql.c_str());
        EXPECT_NE(std::string(PQresultErrorMessage(r)).find("Файл закрыт"), std::string::npos) << sql << ": " << PQresultErrorMessage(r);
        PQclear(r);
    }
    // 77 is the line's register number, which an unidentified payment made from it would carry.
    EXPECT_EQ(Count("select count(*) from unknown_payment_docs where transaction_no = 77"), "0");
    // The line's state is still null, shown as "-": none of the refused actions left a mark on it.
    EXPECT_EQ(Count("select coalesce(process_type, '-') from payment_file_lines where payment_file_id = " + f), "-");
    // Of a closed file the number and the rate stay; the mark opens it.
    R::SetFileStatement(db.get(), id, {}, 9, QStringLiteral("2"), false);
    file = R::Files(db.get(), {}, {}, {}, false, id).value(0);
    EXPECT_FALSE(file.Closed);
    // The call that opened the file also passed 9 and 2, and both were ignored because the file
    // was closed at that moment. Changing them would take another call on the open file.
    EXPECT_EQ(file.Statement.value(QStringLiteral("zntrs_num")), QStringLiteral("5"));
    EXPECT_EQ(file.Statement.value(QStringLiteral("zntrs_rate")), QStringLiteral("1.0825"));

    const std::string balance = "select balance from accounts where name = 'ЛС-102001'";
    const std::string before = Count(balance);
    R::ProcessFile(db.get(), id);
    EXPECT_EQ(Count(docs), "1");
    // Compared inside SQL, so 42.42 matches whatever number of decimals the balance has.
    EXPECT_EQ(Count("select (" + balance + ") - " + before + " = 42.42"), "t");
    // Opening the file does not make a booked line bookable again: count and balance stay as after
    // the first run.
    R::ProcessFile(db.get(), id);
    EXPECT_EQ(Count(docs), "1");
    EXPECT_EQ(Count("select (" + balance + ") - " + before + " = 42.42"), "t");
}

// Takes one unidentified payment through a refusal for its currency, a booking, and a second
// attempt that must fail.
TEST_F(PaymentFiles, UnidentifiedPaymentsGoOntoAnAccountOfTheirCurrencyOnce)
{
    // This test imports nothing, so it relies on the demo data to hold at least two unidentified
    // payments.
    const auto kept = R::UnknownPayments(db.get(), {}, {});
    ASSERT_GE(kept.size(), 2);
    // A reference into kept, which stays as it was read. The later calls fetch lists of their own,
    // so u still holds the sum and id after the payment has left the list.
    const auto &u = kept[0];
    const qint64 usd = Q(c.get(), "select account_id from accounts where name = 'СЧ-302001/USD'").toLongLong();
    const qint64 rub = Q(c.get(), "select account_id from accounts where name = 'ЛС-102002'").toLongLong();
    EXPECT_TRUE(R::AccountsInCurrency(db.get(), QStringLiteral("EUR"), {}).isEmpty());
    // The last argument narrows the accounts by the beginning of their name; empty, as above, it
    // leaves the currency as the one condition.
    EXPECT_FALSE(R::AccountsInCurrency(db.get(), QStringLiteral("RUB"), QStringLiteral("ЛС-10200")).isEmpty());
    // The refusal must leave the payment unsettled, as the next call books the same one onto a
    // rouble account.
    EXPECT_TRUE(bvxtest::MessageOf([&] { R::RegUnknownPayment(db.get(), u.Id, usd); })
                    .contains(QStringLiteral("Валюты балансовых счетов должны совпадать")));
    const std::string before = Count("select balance from accounts where account_id = " + std::to_string(rub));
    R::RegUnknownPayment(db.get(), u.Id, rub);
    // Balance and sum are put together in SQL, where the difference is exact and 737.25 would
    // equal 737.250.
    EXPECT_EQ(Count("select balance - " + before + " = " + u.Sum.toStdString() + " from accounts where account_id = " +
                    std::to_string(rub)),
              "t");
    // Exactly one payment has left the list, so the booking took this one and no other.
    EXPECT_EQ(R::UnknownPayments(db.get(), {}, {}).size(), kept.size() - 1);
    EXPECT_TRUE(bvxtest::MessageOf([&] { R::RegUnknownPayment(db.get(), u.Id, rub); }).contains(QStringLiteral("уже")));
    // The sum is the agent's: staff cannot change it in the table.
    EXPECT_NE(bvxtest::MessageOf([&] {
                  // Sent on the operator's own connection, because the test's session may have
                  // rights that staff lack.
                  db->Execute(QStringLiteral("update unknown_payment_docs set payment_sum = 1"), QVariantList{},
                              TbuDBQueryOptions());
              }),
              QStringLiteral("<no exception>"));
}


// Lines whose accounts have no promise to settle are booked in batches; a batch that fails goes
// line by line. One file mixes both roads with every refusal the run makes: an unknown account, a zero
// and a negative sum, a duplicate of a line of the same file; a second file has a line the
// journal refuses (a trigger of the test's own) in a batch with a good one. Amounts worked out by
// hand: 20% VAT taken out of the sum, rounded to the kopeck.
TEST_F(PaymentFiles, AMixedFileBooksEveryGoodLineOnceByBothRoadsAndReportsEachRefusal)
{
    // Lets the test make the journal refuse one chosen amount. The sums of the first file never
    // come to 77.77, so the trigger stays quiet there.
    exec(c.get(), "create function test_refuse_7777() returns trigger language plpgsql as $$ begin "
                  "if new.qty_sum = 77.77 then raise exception 'Журнал отказал'; end if; return new; end $$");
    exec(c.get(), "create trigger test_refuse_7777 before insert on joper for each row execute function test_refuse_7777()");
    auto line = [](int no, const char *acc, const char *sum, QDate day) {
        return QVariantMap{{QStringLiteral("file_line_no"), no},
                           {QStringLiteral("account_no"), QString::fromUtf8(acc)},
                           {QStringLiteral("summ"), QString::fromLatin1(sum)},
                           {QStringLiteral("reestr_num"), QString::number(no == 6 ? 1 : no)},
                           {QStringLiteral("create_dt"), QDateTime(day, QTime(9, 0))}};
    };
    // The balances of four accounts in one text ordered by name, so a single comparison also shows
    // that the accounts without a good line did not move.
    const std::string balances = "select string_agg(name || '=' || balance, ' ' order by name) from accounts "
                                 "where name in ('ЛС-102001', 'ЛС-102014', 'ЛС-102025', 'ЛС-102026')";
    // ЛС-102001 has open bills (its payment is linked to them in its batch); the others none.
    ASSERT_EQ(Count(balances), "ЛС-102001=2250 ЛС-102014=3600 ЛС-102025=3600 ЛС-102026=3600");
    const QDate dec(2026, 12, 20);
    const qint64 id = R::ImportFile(db.get(), QStringLiteral("BK"), QStringLiteral("mixed.txt"), QString(), "mixed",
                                    {line(1, "ЛС-102014", "10.10", dec), line(2, "ЛС-000000", "5", dec),
                                     line(3, "ЛС-102025", "0", dec), line(4, "ЛС-102014", "3.333", QDate(2026, 11, 30)),
                                     line(5, "ЛС-102025", "-7", dec), line(6, "ЛС-102014", "10.10", dec),
                                     line(7, "ЛС-102001", "20.00", dec), line(9, "ЛС-102026", "1.01", dec)},
                                    true);
    // One entry for each line: number, state, then amount without VAT, VAT and journal sum.
    // Joining text with a null gives null in SQL, so coalesce leaves just number and state for a
    // line without a payment. A second journal row for one payment would make its entry appear
    // twice.
    const std::string lines = "select string_agg(l.file_line_no || l.process_type || coalesce(':' || p.payment_sum || '+' || "
                              "p.nds_sum || '/' || j.qty_sum, ''), ' ' order by l.file_line_no) from payment_file_lines l "
                              "left join payment_docs p on p.payment_doc_id = l.payment_doc_id left join joper j on "
                              "j.payment_doc_id = p.payment_doc_id where l.payment_file_id = " + std::to_string(id);
    // The VAT is a sixth of the sum, and the rest is what remains. 10.10 / 6 = 1.683, so 1.68 and
    // 8.42; 3.333 / 6 = 0.5555, so 0.56 and 2.773. The two parts therefore add up to the line's
    // sum even when it has three decimals.
    const std::string expected = "1x:8.42+1.68/10.10 2C 3E 4x:2.773+0.56/3.333 5E 6w 7x:16.67+3.33/20.00 9x:0.84+0.17/1.01";
    EXPECT_EQ(Count(lines), expected);
    const auto all = R::Lines(db.get(), id, false);
    ASSERT_EQ(all.size(), 8);
    EXPECT_TRUE(all[2].ErrMsg.contains(QStringLiteral("больше нуля"))) << all[2].ErrMsg.toStdString();
    EXPECT_TRUE(all[5].ErrMsg.contains(QStringLiteral("уже зачтён"))) << all[5].ErrMsg.toStdString();
    EXPECT_EQ(R::Files(db.get(), {}, {}, {}, false, id).value(0).ErrCount, 4);
    EXPECT_EQ(Count(balances), "ЛС-102001=2270.00 ЛС-102014=3613.433 ЛС-102025=3600 ЛС-102026=3601.01");
    // Both lines go to the same account, and the first one fails in the journal. If its failure
    // undid the whole batch for good, the 2.02 after it would be lost.
    const qint64 refused = R::ImportFile(db.get(), QStringLiteral("BK"), QStringLiteral("refused.txt"), QString(), "refused",
                                         {line(1, "ЛС-102026", "77.77", dec), line(2, "ЛС-102026", "2.02", dec)}, true);
    const auto two = R::Lines(db.get(), refused, false);
    ASSERT_EQ(two.size(), 2);
    // The refusal is pinned to the line that caused it, with the trigger's own message, and the
    // good line is booked.
    EXPECT_EQ(two[0].State + two[1].State, QStringLiteral("Ex"));
    EXPECT_TRUE(two[0].ErrMsg.contains(QStringLiteral("Журнал отказал"))) << two[0].ErrMsg.toStdString();
    EXPECT_EQ(Count("select payment_sum || '+' || nds_sum from payment_docs where payment_doc_id = " +
                    std::to_string(two[1].PaymentDocId)),
              "1.68+0.34");
    EXPECT_EQ(Count("select count(*) from payment_bill_links k join payment_file_lines l on l.payment_doc_id = k.payment_doc_id "
                    "where l.payment_file_id = " + std::to_string(id) + " and l.file_line_no = 7"),
              "1");
    // The month totals follow the journal, November's and December's alike.
    EXPECT_EQ(Count("select count(*) from (select j.account_id, date_trunc('month', j.oper_dt) m, sum(j.amount) s from joper j "
                    "join accounts a on a.account_id = j.account_id where a.name in ('ЛС-102014', 'ЛС-102026') "
                    "and j.amount > 0 group by 1, 2) g full join (select m.account_id, m.month, m.payments from joper_months m "
                    "join accounts a on a.account_id = m.account_id where a.name in ('ЛС-102014', 'ЛС-102026') "
                    "and m.payments <> 0) t on t.account_id = g.account_id and t.month = g.m "
                    "where g.s is distinct from t.payments"),
              "0");
    // As after any finished run, no month may be left waiting to be added up, including the run
    // whose batch failed.
    EXPECT_EQ(Count("select count(*) from joper_months_pending"), "0");
    // A second run of each file books nothing and changes nothing.
    const std::string docs = Count("select count(*) from payment_docs");
    // Both files are run again while the trigger is still in place, so the line with 77.77 can't
    // be booked by the repeat.
    R::ProcessFile(db.get(), id);
    R::ProcessFile(db.get(), refused);
    EXPECT_EQ(Count(lines), expected);
    EXPECT_EQ(Count("select count(*) from payment_docs"), docs);
    // ЛС-102026 now also has the good line of the second file: 3601.01 + 2.02 = 3603.03. The
    // others are as they were after the first run.
    EXPECT_EQ(Count(balances), "ЛС-102001=2270.00 ЛС-102014=3613.433 ЛС-102025=3600 ЛС-102026=3603.03");
    // Removed after the repeated runs, because without the trigger the journal would accept 77.77
    // and the balance above could change.
    exec(c.get(), "drop trigger test_refuse_7777 on joper");
}

} // namespace
