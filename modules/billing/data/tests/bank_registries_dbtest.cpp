// Bank registries over a small fixture of accounts: registries 4.1 and 4.3 byte for byte against
// their golden files (code page, CR LF, separators, a ";" inside a name, amounts with one fixed
// decimal point), an empty selection, the proposed start after an export; registry 4.5 parsed
// line by line and imported in one piece of work, refused whole when its totals disagree or its
// number came before.
#include "billing/data/bank_registries.h"
#include "payments/data/payment_registries.h"

#include "error_text.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/db_connection.h"
#include "ground/codepage.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;
using B = TBankRegistries;
using P = TPaymentRegistries;

// Checks the bank registries from accounts to file bytes and, for registry 4.5, from file bytes
// back to bookings. The tests lay down accounts through c, a plain session, and run the code under
// test through db, so whatever c reads back has been committed by db. For the exported registries
// Select picks the rows and Format turns them into bytes, which are compared with golden files;
// 4.5 is parsed, imported and deleted, with balances and tables checked after each step.
QByteArray Golden(const char *AName)
{
    QFile f(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/modules/billing/data/tests/golden/") +
            QString::fromLatin1(AName));
    // An ASSERT cannot be used in a function that returns a value. A missing file is reported
    // here, and the empty result then fails the comparison as well.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << AName;
    return f.readAll();
}

class BankRegistries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test books, exports and imports over the same accounts and registry numbers.
        bvxtest::renewTestDatabase();
        // Opened only after the database has been renewed, so that the session belongs to the new
        // one.
        c = bvxtest::connectTestDb();
        // Lets the fixture name tables without a schema. With pg_catalog listed last, a function
        // of the oracle schema wins over a built-in one of the same signature.
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        db = bvxtest::makeIdleConn();
        db->SetUser(QStringLiteral("ivanov"));
        db->SetPassword(QStringLiteral("Ivanov2026"));
        db->Connect();
    }
    void TearDown() override
    {
        // A test that stopped halfway may leave a transaction open, with its locks. The pointer is
        // null when SetUp failed before the connection was made.
        if (db && db->InTransaction())
            db->Rollback();
    }
    std::string Client(const char *name)
    {
        return scalar(c.get(), std::string("insert into clients (name) values ('") + name + "') returning client_id");
    }
    // cat goes into the statement as it is, so a letter comes with its own quotes and a missing
    // category as the word null. The remark carries the account code that the registries print,
    // such as E0001; the name is the same code after REG-.
    std::string Account(const std::string &client, const char *cat, const char *remark, const char *created)
    {
        return scalar(c.get(), "insert into accounts (client_id, account_cat, name, remark, currency, create_dt) values (" + client +
                                   ", " + cat + ", 'REG-" + remark + "', '" + remark + "', 'RUB', timestamp '" + created +
                                   "') returning account_id");
    }
    // Positive sums are money received and negative ones are debts. They are passed as text so
    // that the decimals reach the database exactly as written.
    void Journal(const std::string &account, const char *dt, const char *sum)
    {
        exec(c.get(), "insert into joper (account_id, oper_type, ref_id, oper_dt, qty_sum, remark) values (" + account + ", 'I', 0, "
                      "timestamp '" + dt + "', " + sum + ", 'fixture')");
    }
    // A service of its own for an account, with an unbilled charge when given.
    void Service(const std::string &account, const char *chargeDt = nullptr, const char *amount = nullptr)
    {
        const std::string service = scalar(
            c.get(), "insert into services (service_group_id, service_type_id, currency) select min(service_group_id), 201, 'RUB' "
                     "from service_groups returning service_id");
        exec(c.get(), "insert into accounts_services (service_id, account_id) values (" + service + ", " + account + ")");
        // The amount must be given whenever the date is: it is joined to a string, and a null
        // pointer there is undefined behaviour.
        if (chargeDt)
            exec(c.get(), "insert into soper (service_id, oper_dt, amount) values (" + service + ", timestamp '" + chargeDt +
                          "', " + amount + ")");
    }
    // For a start of 1 December 2026 registry 4.1 takes two of the five accounts. E0001 has
    // 1500.50 less its unbilled charge of 100.25, that is 1400.25, and T0002 has -250, so the file
    // sum is 1150.25. The other three each miss one condition of the selection.
    void Fixture()
    {
        // The semicolon and the quotes in the name collide with the field separator of the file,
        // which the golden files cover.
        const std::string romashka = Client("ООО \"Ромашка; и К\"");
        exec(c.get(), "insert into client_params (client_id, param_code, value) values (" + romashka +
                      ", 'A_SERVICE', 'г. Москва, ул. Ленина, д. 5, кв. 7')");
        const std::string abramov = Client("Абрамов Пётр"), yakovleva = Client("Яковлева Анна");
        const std::string a1 = Account(romashka, "'S'", "E0001", "2026-11-01");
        Service(a1, "2026-12-05", "100.25");
        Journal(a1, "2026-12-10", "1500.50");
        // This account has no service at all and is still selected for 4.1.
        const std::string a2 = Account(abramov, "'W'", "T0002", "2026-11-01");
        Journal(a2, "2026-12-11", "-250");
        const std::string a3 = Account(romashka, "'S'", "X0003", "2026-12-01"); // not the bank's prefix
        Service(a3);
        const std::string a4 = Account(romashka, "null", "D0004", "2025-01-01"); // nothing since the start
        Service(a4);
        Journal(a4, "2025-02-01", "10");
        const std::string a5 = Account(yakovleva, "'S'", "М0005", "2026-12-20"); // Cyrillic М: 4.3 only
        Service(a5);
    }
    bvxtest::PGconnPtr c;
    std::unique_ptr<TbvxOraConnection> db;
};

TEST_F(BankRegistries, Registries41And43MatchTheirGoldenFilesByteForByte)
{
    Fixture();
    // The note date is printed in the header of the file. It is fixed here, since the day of the
    // run would make the golden files fail tomorrow.
    const QDate from(2026, 12, 1), note(2026, 12, 28);
    // Select alone touches the database and Format works on its result, so the same selection can
    // be written for different recipients, as is done below with the comma.
    const QByteArray r41 = B::Format(B::TKind::Reestr41, B::Select(db.get(), B::TKind::Reestr41, from), note, B::Sberbank());
    EXPECT_EQ(r41, Golden("reestr_4_1.txt")) << FromAnsi(r41).toStdString();
    const QByteArray r43 = B::Format(B::TKind::Reestr43, B::Select(db.get(), B::TKind::Reestr43, from), note, B::Sberbank());
    EXPECT_EQ(r43, Golden("reestr_4_3.txt")) << FromAnsi(r43).toStdString();

    // A recipient of the decimal comma gets it in every amount, the file sum included.
    B::TRecipient comma;
    comma.DecimalSeparator = u',';
    const QString commaText = FromAnsi(B::Format(B::TKind::Reestr41, B::Select(db.get(), B::TKind::Reestr41, from), note, comma));
    EXPECT_TRUE(commaText.startsWith(QStringLiteral("#FILESUM 1150,25\r\n")));
    EXPECT_TRUE(commaText.contains(QStringLiteral("E0001;1400,25;")));

    // Nothing selected: the four header lines with a zero sum.
    EXPECT_EQ(B::Format(B::TKind::Reestr41, B::Select(db.get(), B::TKind::Reestr41, QDate(2030, 1, 1)), note, B::Sberbank()),
              QByteArray("#FILESUM 0\r\n#TYPE 1\r\n#SERVICE 1199100000\r\n#NOTE 28.12.2026\r\n"));
}

TEST_F(BankRegistries, AnExportWritesTheFileLogsItAndProposesItsTimeNextTime)
{
    Fixture();
    EXPECT_EQ(B::DefaultStart(db.get(), B::TKind::Reestr41), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r4_1.txt"));
    // The result is the number of account rows, E0001 and T0002; the four header lines are not
    // counted.
    EXPECT_EQ(B::Export(db.get(), B::TKind::Reestr41, QDate(2026, 12, 1), path, B::Sberbank()), 2);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    // The day is asked of the database server, whose time zone may differ from that of the machine
    // running the test.
    const QDate today = QDate::fromString(QString::fromStdString(scalar(c.get(), "select to_char(current_date, 'YYYY-MM-DD')")),
                                          Qt::ISODate);
    // The header carries the day of the export, so the golden file cannot serve here. The expected
    // bytes are formatted anew with that day as the note.
    EXPECT_EQ(written, B::Format(B::TKind::Reestr41, B::Select(db.get(), B::TKind::Reestr41, QDate(2026, 12, 1)), today,
                                 B::Sberbank()));
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(scalar(c.get(), "select description from event_log where module_name = 'EXP_REESTR_4_1'"),
              "Реестр 4.1 экспортирован. Дата начала реестра 2026.12.01. Экспортировано 2 строк.");
    // Only the date is compared, because the exact time of the export is not known to the test.
    EXPECT_EQ(B::DefaultStart(db.get(), B::TKind::Reestr41).date(), today);
    // Each kind has its own proposed start, so exporting 4.1 leaves 4.3 at the initial 1 January
    // 2000.
    EXPECT_EQ(B::DefaultStart(db.get(), B::TKind::Reestr43), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
}

TEST_F(BankRegistries, Registry45IsParsedByItsRules)
{
    const P::TReestr45 r = P::ParseReestr45(Golden("reestr_4_5.txt"));
    EXPECT_EQ(r.Header[0], QStringLiteral("12345"));
    // Header values are kept as the file has them, decimal comma included, while the amounts of
    // the lines below come out with a point.
    EXPECT_EQ(r.Header[1], QStringLiteral("1550,75"));
    EXPECT_EQ(r.Header[11], QStringLiteral("первый; и второй")); // up to the last semicolon; the 13th is ignored
    ASSERT_EQ(r.Lines.size(), 3); // the blank line is skipped
    EXPECT_EQ(r.Lines[0].AccountId, QStringLiteral("AB0001")); // Cyrillic look-alikes as Latin
    EXPECT_EQ(r.Lines[0].Qty, QStringLiteral("1000.50"));
    EXPECT_EQ(r.Lines[1].Qty, QStringLiteral("500.25"));
    EXPECT_EQ(r.Lines[0].BeginDt, QDate(2026, 12, 1));
    EXPECT_EQ(r.Lines[1].DocUno, QStringLiteral("777002")); // extra values ignored
    EXPECT_FALSE(r.Lines[2].CreateDt.isValid());            // missing values stay empty
    struct Case
    {
        // The error is only a part of the expected message, so its remaining wording may change
        // freely.
        const char *text, *error;
    };
    // In order: a payment line before the registry number, a day of one digit where two are
    // needed, a thirteenth month, and a word in place of the amount.
    const Case bad[] = {
        {"Иванов;;A1;10\r\n#1\r\n", "до номера реестра"},
        {"#1\r\nИванов;;A1;10;1;1.12.2026\r\n", "не является датой"},
        {"#1\r\nИванов;;A1;10;1;01.13.2026\r\n", "не является датой"},
        {"#1\r\nИванов;;A1;десять\r\n", "не является числом"},
    };
    // The parser takes the bytes of a file, so the UTF-8 literals are first turned into the ANSI
    // code page.
    for (const Case &k : bad)
        EXPECT_TRUE(bvxtest::MessageOf([&] { P::ParseReestr45(ToAnsi(QString::fromUtf8(k.text))); })
                        .contains(QString::fromUtf8(k.error)))
            << k.text;
}

TEST_F(BankRegistries, Registry45BooksItsLinesOnceAndIsRefusedWholeOnBadTotals)
{
    const std::string client = Client("Иванов Иван");
    // The code is that of the first line in the golden file after its Cyrillic look-alikes have
    // been read as Latin, so exactly this line finds an account.
    const std::string acc = Account(client, "'S'", "AB0001", "2026-01-01");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r45.txt"));
    // The test works on a copy because it overwrites the file further down.
    QFile::copy(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/modules/billing/data/tests/golden/reestr_4_5.txt"),
                path);
    // The import returns the registry number from the header, which is also the key for reading
    // its lines back.
    EXPECT_EQ(P::ImportReestr45(db.get(), path), 12345);
    const auto lines = P::Reestr45Lines(db.get(), 12345);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_GT(lines[0].PaymentDocId, 0);
    EXPECT_EQ(lines[0].ErrMsg, QStringLiteral("Импортировано без ошибок"));
    EXPECT_EQ(lines[0].ClientFio, QStringLiteral("Иванов Иван"));
    // An unknown account does not refuse the registry. Its line is stored with the reason, and the
    // other lines are booked.
    EXPECT_TRUE(lines[1].ErrMsg.contains(QStringLiteral("не найден")));
    // Only the first line, 1000.50, reaches the account.
    EXPECT_EQ(scalar(c.get(), "select balance from accounts where account_id = " + acc), "1000.50");
    // The same number again: refused, nothing more booked.
    EXPECT_TRUE(bvxtest::MessageOf([&] { P::ImportReestr45(db.get(), path); }).contains(QStringLiteral("уже загружен")));
    EXPECT_EQ(scalar(c.get(), "select balance from accounts where account_id = " + acc), "1000.50");
    // Totals that disagree with the lines refuse the whole registry.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The header announces a sum of 999, but the only line pays 10. The account exists, so the
    // disagreement of the totals is the sole reason to refuse.
    f.write(ToAnsi(QStringLiteral("#777\r\n#999\r\n#0\r\n#0\r\n#0\r\n#1\r\nИванов;;AB0001;10\r\n")));
    // Closing flushes the buffered bytes to the disk; the import opens the file by its path and
    // could otherwise find it empty.
    f.close();
    EXPECT_TRUE(bvxtest::MessageOf([&] { P::ImportReestr45(db.get(), path); }).contains(QStringLiteral("не равна")));
    // The header of the refused registry must not stay behind, or its number would count as
    // already loaded when a corrected file comes.
    EXPECT_EQ(scalar(c.get(), "select count(*) from imp_r4_5_header where reestr_num = 777"), "0");
    EXPECT_FALSE(db->InTransaction());
}

TEST_F(BankRegistries, DeletingRegistry45TakesBackOnlyItsOwnPaymentsOrNothing)
{
    const std::string client = Client("Иванов Иван");
    const std::string acc = Account(client, "'S'", "AB0001", "2026-01-01");
    // A payment of the same account that the registry did not book.
    db->Execute(QStringLiteral("call reg_payment(:1, null, 20, 'RUB', '2', 'Касса')"), QVariantList{QString::fromStdString(acc).toLongLong()},
                TbuDBQueryOptions());
    // Committed before the import, so that the rollback of a refused deletion cannot take this
    // payment along.
    db->Commit();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r45.txt"));
    QFile::copy(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/modules/billing/data/tests/golden/reestr_4_5.txt"),
                path);
    ASSERT_EQ(P::ImportReestr45(db.get(), path), 12345);
    const std::string booked = std::to_string(P::Reestr45Lines(db.get(), 12345).at(0).PaymentDocId);
    // 20 from the separate payment and 1000.50 from the registry. The comparison is made in SQL,
    // where 1020.5 and 1020.50 are equal, and its true comes back as t.
    EXPECT_EQ(scalar(c.get(), "select balance = 1020.50 from accounts where account_id = " + acc), "t");
    const auto heads = P::Reestr45Headers(db.get());
    ASSERT_EQ(heads.size(), 1);
    EXPECT_EQ(heads[0].ReestrNum, 12345);
    EXPECT_EQ(heads[0].RecCount, QStringLiteral("3"));

    // A fiscalised payment cannot be taken back: nothing of the registry goes.
    exec(c.get(), "insert into fiscal_docs (payment_doc_id, status) values (" + booked + ", 'done')");
    EXPECT_TRUE(bvxtest::MessageOf([&] { P::DeleteReestr45(db.get(), 12345); }).contains(QStringLiteral("фискализирован")));
    // A refusal must also end the transaction it began, or the next operation on this connection
    // would run inside it.
    EXPECT_FALSE(db->InTransaction());
    // All three lines remain, including those without a payment that nothing would have prevented
    // from going.
    EXPECT_EQ(scalar(c.get(), "select count(*) from imp_r4_5_detail where reestr_num = 12345"), "3");
    EXPECT_EQ(scalar(c.get(), "select count(*) from payment_docs where payment_doc_id = " + booked), "1");
    EXPECT_EQ(scalar(c.get(), "select balance = 1020.50 from accounts where account_id = " + acc), "t");

    // Nor one that had a part moved away since.
    exec(c.get(), "delete from fiscal_docs where payment_doc_id = " + booked);
    // A child payment of 1 pointing to the booked one by parent_payment_doc_id stands for the
    // moved part. Taking the parent back would leave it without its source.
    const std::string part = scalar(c.get(), "insert into payment_docs (account_id, client_id, payment_dt, payment_sum, nds_sum, currency, "
                                                 "payment_type, parent_payment_doc_id) select account_id, client_id, payment_dt, 1, 0, "
                                                 "currency, payment_type, payment_doc_id from payment_docs where payment_doc_id = " +
                                                 booked + " returning payment_doc_id");
    EXPECT_TRUE(bvxtest::MessageOf([&] { P::DeleteReestr45(db.get(), 12345); }).contains(QStringLiteral("перенесена")));
    EXPECT_EQ(scalar(c.get(), "select count(*) from imp_r4_5_header where reestr_num = 12345"), "1");

    // Once free again: the registry, its lines, its payment and the payment's journal row go; the
    // other payment and its money stay.
    exec(c.get(), "delete from payment_docs where payment_doc_id = " + part);
    P::DeleteReestr45(db.get(), 12345);
    EXPECT_EQ(scalar(c.get(), "select count(*) from imp_r4_5_header where reestr_num = 12345"), "0");
    EXPECT_EQ(scalar(c.get(), "select count(*) from imp_r4_5_detail where reestr_num = 12345"), "0");
    EXPECT_EQ(scalar(c.get(), "select count(*) from payment_docs where payment_doc_id = " + booked), "0");
    // The journal row has to go with the payment, as it is what carries the money into the
    // balance.
    EXPECT_EQ(scalar(c.get(), "select count(*) from joper where payment_doc_id = " + booked), "0");
    EXPECT_EQ(scalar(c.get(), "select count(*) from payment_docs where account_id = " + acc), "1");
    // 1020.50 less the 1000.50 of the registry leaves the 20 of the other payment.
    EXPECT_EQ(scalar(c.get(), "select balance = 20 from accounts where account_id = " + acc), "t");
    // The registry can then be imported again; an unknown number is refused.
    EXPECT_EQ(P::ImportReestr45(db.get(), path), 12345);
    // An unknown number raises an error instead of passing as a deletion of nothing.
    EXPECT_TRUE(bvxtest::MessageOf([&] { P::DeleteReestr45(db.get(), 4242); }).contains(QStringLiteral("не найден")));
}

TEST_F(BankRegistries, Registries7And9MatchTheirGoldenFilesInTheirCodePages)
{
    const std::string agent = Client("Агентов А.А.");
    exec(c.get(), "update clients set postal_address_str = 'г. Москва, ул. Мира, д. 1' where client_id = " + agent);
    // A client of the test group stays out of the bank's registry.
    const std::string tester = Client("Тестовый");
    exec(c.get(), "insert into client_groups (client_group_id, name) values (990001, 'test')");
    // The group is found by its name, so the update still hits the right one should the fixed id
    // above change.
    exec(c.get(), "update clients set client_group_id = (select client_group_id from client_groups where name = 'test') "
                  "where client_id = " + tester);
    Account(tester, "'S'", "TST", "2030-01-01");
    // Both movements fall into January 2030 and leave 300.40 - 500 = -199.60, a debt made of a
    // payment and a charge.
    const std::string a1 = Account(agent, "'S'", "AG-1", "2030-01-01");
    Journal(a1, "2030-01-10", "300.40");
    Journal(a1, "2030-01-15", "-500");
    const std::string ac = Account(agent, "'S'", "AG-C", "2030-01-01");
    Journal(ac, "2030-01-20", "-75.5");
    const std::string am = Account(agent, "'S'", "AG-M", "2030-01-01");
    // Replaces the names with the REG- prefix that the helper gives by the bare codes, as the
    // golden files expect them.
    exec(c.get(), "update accounts set name = remark where account_id in (" + a1 + ", " + ac + ", " + am + ")");
    // The types may already be present in the renewed database; existing ones are left as they
    // are.
    exec(c.get(), "insert into account_types (account_type, name) values ('C', 'Связь'), ('M', 'Мобильная'), ('Z', 'Прочее') "
                  "on conflict do nothing");
    exec(c.get(), "update accounts set account_type = 'C' where account_id = " + ac);
    exec(c.get(), "update accounts set account_type = 'M' where account_id = " + am);
    exec(c.get(), "insert into wire_types (wire_type, name) values ('H', 'Лицевой номер агента') on conflict do nothing");
    // The contract ends on 31 January, the last day of the period, so it is the case that still
    // counts as closing in it.
    const std::string contract = scalar(c.get(), "insert into client_contracts (client_id, ident, begin_dt, end_dt) values (" + agent +
                                                     ", 'АГ-1', timestamp '2029-01-01', timestamp '2030-01-31') returning contract_id");
    const std::string group = scalar(c.get(), "insert into service_groups (contract_id, name, service_class, begin_dt) values (" +
                                                  contract + ", 'Агент', 'T', timestamp '2029-01-01') returning service_group_id");
    // Adds a resource to a service group. The lowest source id is taken so that the fixture does
    // not depend on a particular source.
    auto wire = [&](const std::string &sg, const char *name) {
        exec(c.get(), "insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id) select " + sg +
                      ", '" + name + "', min(source_id), 'H', timestamp '2029-01-01', 'A' from sources");
    };
    wire(group, "12345");
    // A contract ending the day after the period is not to close in it.
    const std::string later = scalar(c.get(), "insert into client_contracts (client_id, ident, begin_dt, end_dt) values (" + tester +
                                                  ", 'АГ-2', timestamp '2029-01-01', timestamp '2030-02-01') returning contract_id");
    // The end of 1 February is one day past the period. A bound that reached into the next day
    // would bring resource 777 into the output.
    wire(scalar(c.get(), "insert into service_groups (contract_id, name, service_class) values (" + later +
                             ", 'Агент', 'T') returning service_group_id"),
         "777");

    const QDate from(2030, 1, 1), to(2030, 1, 31);
    using K = B::TPeriodKind;
    // The service number 5512 is passed for the bank's registry only; the two Gorod registries
    // below get an empty one.
    EXPECT_EQ(B::Format(K::Sberbank7, B::Select(db.get(), K::Sberbank7, from, to), from, to, QStringLiteral("5512"), B::Sberbank()),
              Golden("sberbank_7.txt"));
    // These files are in the OEM code page, so the output is decoded from it to be readable when
    // the comparison fails.
    EXPECT_EQ(B::Format(K::Gorod7, B::Select(db.get(), K::Gorod7, from, to), from, to, {}, B::Gorod()), Golden("gorod_7.txt"))
        << FromOem(B::Format(K::Gorod7, B::Select(db.get(), K::Gorod7, from, to), from, to, {}, B::Gorod())).toStdString();
    EXPECT_EQ(B::Format(K::Gorod9, B::Select(db.get(), K::Gorod9, from, to), from, to, {}, B::Gorod()), Golden("gorod_9.txt"));
    // A comma recipient: every amount but registry 9's fixed sum line.
    const QString comma =
        FromOem(B::Format(K::Gorod7, B::Select(db.get(), K::Gorod7, from, to), from, to, {}, B::TRecipient{u',', true}));
    // The sum is the debt of AG-C, -75.5 with its sign turned and two decimals. The -199.60 of
    // AG-1 is not part of it.
    EXPECT_TRUE(comma.startsWith(QStringLiteral("#Filesum 75,50\r\n"))) << comma.toStdString();
    // An empty row list is enough here, since only the start of the header is looked at; the point
    // stays although the recipient asks for a comma.
    EXPECT_TRUE(FromOem(B::Format(K::Gorod9, {}, from, to, {}, B::TRecipient{u',', true})).startsWith(QStringLiteral("#Filesum 0.00")));

    // The bank's registry needs its service number; an empty period selects nothing.
    QTemporaryDir dir;
    // The call leaves out the service number, and the export stops with a message instead of
    // writing a file without it.
    EXPECT_TRUE(bvxtest::MessageOf([&] { B::Export(db.get(), K::Sberbank7, from, to, dir.filePath(QStringLiteral("s7.txt"))); })
                    .contains(QStringLiteral("Номер услуги экспорта не указан")));
    EXPECT_TRUE(bvxtest::MessageOf([&] {
                    B::Export(db.get(), K::Gorod7, QDate(2000, 1, 1), QDate(2000, 1, 2), dir.filePath(QStringLiteral("g7.txt")));
                }).contains(QStringLiteral("не выбрано ни одной записи")));
    // Before its first export this kind proposes no start at all, unlike 4.1 and 4.3, which begin
    // with 1 January 2000. Callers have to expect an invalid date.
    EXPECT_FALSE(B::DefaultStart(db.get(), K::Gorod9).isValid());
    EXPECT_EQ(B::Export(db.get(), K::Gorod9, to, from, dir.filePath(B::FileName(K::Gorod9, to))), 1); // reversed ends swap
    // The name comes from FileName with the end of the period in it, and the export writes to
    // exactly the path it is given.
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("REESTR9-2030-01-31.TXT"))));
    EXPECT_TRUE(B::DefaultStart(db.get(), K::Gorod9).isValid());
    // A resource the agent cannot read stops the registry with its name.
    wire(group, "A-17");
    // The resource is added last because it makes every selection of this registry for the period
    // fail; the earlier ones ran with the numeric 12345 only. The message has to name it so that
    // the user can find the entry.
    EXPECT_TRUE(bvxtest::MessageOf([&] { B::Select(db.get(), K::Gorod7, from, to); }).contains(QStringLiteral("A-17")));
}

} // namespace
