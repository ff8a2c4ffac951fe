// Bank registries over a small fixture of accounts: registries 4.1 and 4.3 byte for byte against
// their golden files (code page, CR LF, separators, a ";" inside a name, amounts with one fixed
// decimal point), an empty selection, the proposed start after an export; registry 4.5 parsed
// line by line and imported in one piece of work, refused whole when its totals disagree or its
// number came before.
#include "payments/data/bank_registries.h"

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

// Returns the raw bytes of an expected file, found from the source directory so that the working
// directory does not matter. EXPECT is used because gtest's ASSERT macros need a void function; a
// file that cannot be opened is therefore reported and the test runs on with empty bytes.
QByteArray Golden(const char *AName)
{
    QFile f(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/modules/payments/data/tests/golden/") +
            QString::fromLatin1(AName));
    // Opened without QIODevice::Text, so CR LF pairs reach the byte comparison unchanged.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << AName;
    return f.readAll();
}

// Works over two connections: c writes the fixture rows and checks the tables directly, while db,
// logged in as an ordinary user, is the one handed to the registry code. What a test reads through
// c is therefore what the registry code has really committed, not what its own session still holds
// open.
class BankRegistries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        c = bvxtest::connectTestDb();
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        db = bvxtest::makeIdleConn();
        db->SetUser(QStringLiteral("ivanov"));
        db->SetPassword(QStringLiteral("Ivanov2026"));
        db->Connect();
    }
    // A test that fails midway may leave a transaction open on db, so it is rolled back here. The
    // null check covers a SetUp that threw before db was made; gtest skips TearDown then, but a
    // derived or changed setup stays covered.
    void TearDown() override
    {
        if (db && db->InTransaction())
            db->Rollback();
    }
    std::string Client(const char *name)
    {
        return scalar(c.get(), std::string("insert into clients (name) values ('") + name + "') returning client_id");
    }
    // cat is pasted in as an SQL expression and brings its own quotes, so a caller can pass 'S' in
    // quotes or a bare null. remark holds the account number that the registries print and that an
    // import looks up; name only gets it with a prefix.
    std::string Account(const std::string &client, const char *cat, const char *remark, const char *created)
    {
        return scalar(c.get(), "insert into accounts (client_id, account_cat, name, remark, currency, create_dt) values (" + client +
                                   ", " + cat + ", 'REG-" + remark + "', '" + remark + "', 'RUB', timestamp '" + created +
                                   "') returning account_id");
    }
    void Journal(const std::string &account, const char *dt, const char *sum)
    {
        exec(c.get(), "insert into joper (account_id, oper_type, ref_id, oper_dt, qty_sum, remark) values (" + account + ", 'I', 0, "
                      "timestamp '" + dt + "', " + sum + ", 'fixture')");
    }
    // A service of its own for an account, with an unbilled charge when given.
    void Service(const std::string &account, const char *chargeDt = nullptr, const char *amount = nullptr)
    {
        // min() without a group by yields exactly one row, so one service is inserted however many
        // groups there are.
        const std::string service = scalar(
            c.get(), "insert into services (service_group_id, service_type_id, currency) select min(service_group_id), 201, 'RUB' "
                     "from service_groups returning service_id");
        exec(c.get(), "insert into accounts_services (service_id, account_id) values (" + service + ", " + account + ")");
        // amount must be given whenever chargeDt is, since it is joined into the statement as it
        // stands.
        if (chargeDt)
            exec(c.get(), "insert into soper (service_id, oper_dt, amount) values (" + service + ", timestamp '" + chargeDt +
                          "', " + amount + ")");
    }
    // Five accounts, each there for one selection rule. For 4.1 from 1 December 2026 only a1 and
    // a2 qualify: a1 counts as 1500.50 - 100.25 = 1400.25, its unbilled charge taken off, and a2
    // as -250 without having any service. Changing an amount, name or date here means changing the
    // golden files and the figures in the tests too.
    void Fixture()
    {
        // The semicolon is also the registries' field separator, and the quotes are part of the
        // name, so this client exercises both inside one field.
        const std::string romashka = Client("ООО \"Ромашка; и К\"");
        exec(c.get(), "insert into client_params (client_id, param_code, value) values (" + romashka +
                      ", 'A_SERVICE', 'г. Москва, ул. Ленина, д. 5, кв. 7')");
        const std::string abramov = Client("Абрамов Пётр"), yakovleva = Client("Яковлева Анна");
        const std::string a1 = Account(romashka, "'S'", "E0001", "2026-11-01");
        Service(a1, "2026-12-05", "100.25");
        Journal(a1, "2026-12-10", "1500.50");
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

// Select and Format are called directly with a fixed note date, so the bytes do not depend on the
// day the test runs. On a mismatch the message shows the text decoded from the code page.
TEST_F(BankRegistries, Registries41And43MatchTheirGoldenFilesByteForByte)
{
    Fixture();
    const QDate from(2026, 12, 1), note(2026, 12, 28);
    const QByteArray r41 = B::Format(B::TKind::Reestr41, B::Select(db.get(), B::TKind::Reestr41, from), note, B::Sberbank());
    EXPECT_EQ(r41, Golden("reestr_4_1.txt")) << FromAnsi(r41).toStdString();
    const QByteArray r43 = B::Format(B::TKind::Reestr43, B::Select(db.get(), B::TKind::Reestr43, from), note, B::Sberbank());
    EXPECT_EQ(r43, Golden("reestr_4_3.txt")) << FromAnsi(r43).toStdString();

    // A recipient of the decimal comma gets it in every amount, the file sum included.
    B::TRecipient comma;
    comma.DecimalSeparator = u',';
    const QString commaText = FromAnsi(B::Format(B::TKind::Reestr41, B::Select(db.get(), B::TKind::Reestr41, from), note, comma));
    // The file sum is 1400.25 - 250 = 1150.25, so a negative balance lowers it.
    EXPECT_TRUE(commaText.startsWith(QStringLiteral("#FILESUM 1150,25\r\n")));
    EXPECT_TRUE(commaText.contains(QStringLiteral("E0001;1400,25;")));

    // Nothing selected: the four header lines with a zero sum.
    EXPECT_EQ(B::Format(B::TKind::Reestr41, B::Select(db.get(), B::TKind::Reestr41, QDate(2030, 1, 1)), note, B::Sberbank()),
              QByteArray("#FILESUM 0\r\n#TYPE 1\r\n#SERVICE 1199100000\r\n#NOTE 28.12.2026\r\n"));
}

// Covers the whole export path: the row count returned, the file, the log entry and the start
// proposed next. Before an export the proposal is the beginning of 2000.
TEST_F(BankRegistries, AnExportWritesTheFileLogsItAndProposesItsTimeNextTime)
{
    Fixture();
    EXPECT_EQ(B::DefaultStart(db.get(), B::TKind::Reestr41), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r4_1.txt"));
    EXPECT_EQ(B::Export(db.get(), B::TKind::Reestr41, QDate(2026, 12, 1), path, B::Sberbank()), 2);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    // Today is asked of the server, not of the test machine, because the exported note and the
    // proposed start are compared with it.
    const QDate today = QDate::fromString(QString::fromStdString(scalar(c.get(), "select to_char(current_date, 'YYYY-MM-DD')")),
                                          Qt::ISODate);
    EXPECT_EQ(written, B::Format(B::TKind::Reestr41, B::Select(db.get(), B::TKind::Reestr41, QDate(2026, 12, 1)), today,
                                 B::Sberbank()));
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(scalar(c.get(), "select description from event_log where module_name = 'EXP_REESTR_4_1'"),
              "Реестр 4.1 экспортирован. Дата начала реестра 2026.12.01. Экспортировано 2 строк.");
    EXPECT_EQ(B::DefaultStart(db.get(), B::TKind::Reestr41).date(), today);
    // The proposal is kept per kind: exporting 4.1 leaves 4.3 at its initial start.
    EXPECT_EQ(B::DefaultStart(db.get(), B::TKind::Reestr43), QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
}

// Parsing needs no database, so the golden bytes go straight in. Header values stay as written,
// with the decimal comma in 1550,75, while line amounts come out with a point, as 1000.50.
TEST_F(BankRegistries, Registry45IsParsedByItsRules)
{
    const B::TReestr45 r = B::ParseReestr45(Golden("reestr_4_5.txt"));
    EXPECT_EQ(r.Header[0], QStringLiteral("12345"));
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
        const char *text, *error;
    };
    // In order: a payment line before the registry number, a day of one digit, a month 13, and an
    // amount in words. Each text is converted to the code page first, since the parser takes the
    // file's bytes.
    const Case bad[] = {
        {"Иванов;;A1;10\r\n#1\r\n", "до номера реестра"},
        {"#1\r\nИванов;;A1;10;1;1.12.2026\r\n", "не является датой"},
        {"#1\r\nИванов;;A1;10;1;01.13.2026\r\n", "не является датой"},
        {"#1\r\nИванов;;A1;десять\r\n", "не является числом"},
    };
    for (const Case &k : bad)
        EXPECT_TRUE(bvxtest::MessageOf([&] { B::ParseReestr45(ToAnsi(QString::fromUtf8(k.text))); })
                        .contains(QString::fromUtf8(k.error)))
            << k.text;
}

// Three imports run in sequence on one path: a good file, the same file again, and one with a
// wrong total. The golden file is copied to a temporary directory because the last step overwrites
// it.
TEST_F(BankRegistries, Registry45BooksItsLinesOnceAndIsRefusedWholeOnBadTotals)
{
    const std::string client = Client("Иванов Иван");
    const std::string acc = Account(client, "'S'", "AB0001", "2026-01-01");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r45.txt"));
    QFile::copy(QString::fromStdString(bvxtest::sourceDir()) + QStringLiteral("/modules/payments/data/tests/golden/reestr_4_5.txt"),
                path);
    // The import returns the registry's number, which is also the key for reading its lines back.
    EXPECT_EQ(B::ImportReestr45(db.get(), path), 12345);
    const auto lines = B::Reestr45Lines(db.get(), 12345);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_GT(lines[0].PaymentDocId, 0);
    EXPECT_EQ(lines[0].ErrMsg, QStringLiteral("Импортировано без ошибок"));
    EXPECT_EQ(lines[0].ClientFio, QStringLiteral("Иванов Иван"));
    // A line whose account is unknown is kept with its message and does not refuse the registry;
    // the first line is booked all the same.
    EXPECT_TRUE(lines[1].ErrMsg.contains(QStringLiteral("не найден")));
    EXPECT_EQ(scalar(c.get(), "select balance from accounts where account_id = " + acc), "1000.50");
    // The same number again: refused, nothing more booked.
    EXPECT_TRUE(bvxtest::MessageOf([&] { B::ImportReestr45(db.get(), path); }).contains(QStringLiteral("уже загружен")));
    // A second booking would have made the balance 2001.00.
    EXPECT_EQ(scalar(c.get(), "select balance from accounts where account_id = " + acc), "1000.50");
    // Totals that disagree with the lines refuse the whole registry.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The number 777 is new, so the duplicate check cannot be what refuses it: the header
    // announces 999 and the single line carries 10.
    f.write(ToAnsi(QStringLiteral("#777\r\n#999\r\n#0\r\n#0\r\n#0\r\n#1\r\nИванов;;AB0001;10\r\n")));
    // Closing flushes the text to disk before the import opens the same path.
    f.close();
    EXPECT_TRUE(bvxtest::MessageOf([&] { B::ImportReestr45(db.get(), path); }).contains(QStringLiteral("не равна")));
    // No header row remains, and the check below shows that the refused import also ended its
    // transaction.
    EXPECT_EQ(scalar(c.get(), "select count(*) from imp_r4_5_header where reestr_num = 777"), "0");
    EXPECT_FALSE(db->InTransaction());
}

} // namespace
