// The exchange XML over the demo database: two clients' documents in one file with the bank of
// the client that has one, exact sums, a line without quantity or unit; a file per document named
// by its number, the faulty one left out; the faults that block a file; no catalogue code.
#include "docoutput/data/cml_export.h"

#include "docoutput/data/c1_export.h"

#include "ground/codepage.h"
#include "ground/exceptions.h"
#include "added_rows.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

using namespace bvxtest;

namespace {

// Seeds the database with two clients, each with one contract, service group, bill and bill line,
// then checks the XML that BuildCml makes from what LoadCmlData reads. Rows are written and
// changed through su, while db is the connection handed to the loader, so a change has to be made
// through su before the load that should see it. The loaded data is a copy: after changing a row,
// a test has to load again and not just build again. bills holds the two ids in a fixed order,
// first the bill "A/1" of client "А--Б", then "B-1" of "Петров". The second bill starts with a
// document type the export does not know, so a test that needs both documents first sets that
// type's code to 'Act'.
class CmlExport : public ::testing::Test
{
protected:
    // Returns the single value of a statement as text, so that the id from an "insert ...
    // returning" can be spliced into the next statement.
    std::string Id(const std::string &ASql) { return scalar(su.get(), ASql); }
    void SetUp() override
    {
        su = connectTestDb();
        // The search path belongs to this session only; it lets the statements below name their
        // tables without a schema.
        exec(su.get(), "set search_path = brovix, oracle, pg_catalog");
        // Removing both parameters first gives every test the same start: the catalogue code is
        // inserted once below, and without LOCAL_CONTRACT_NAME the documents carry the smaller set
        // of extra requisites that the first test counts.
        exec(su.get(), "delete from global_params where param_code in ('C1_BROVIX_CATALOG', 'LOCAL_CONTRACT_NAME')");
        exec(su.get(), "insert into global_params (param_code, value) values ('C1_BROVIX_CATALOG', 'CAT-1')");
        // These values come back in the XML: 'OWN' identifies the first contractor and is also the
        // owner of the catalogue.
        exec(su.get(), "update company_info set export_code = 'OWN', name = 'ООО «Бровикс»', code = 'Бровикс' where is_default = 1");
        // A document type with the code 'bill' is written as the operation "PayableBill".
        exec(su.get(), "update doc_types set code = 'bill' where doc_type_id = 201");
        // 'XYZ' is a code the export does not know, so every document of type 202 is refused until
        // a test changes it.
        exec(su.get(), "update doc_types set code = 'XYZ' where doc_type_id = 202");
        // Parameter types that the database already has are left as they are by "on conflict do
        // nothing".
        exec(su.get(), "insert into parameter_types (param_code, param_category_id, name) select v.c, "
                       "(select param_category_id from parameter_categories where code = 'CLIENT_REQUISITES'), v.c "
                       "from (values ('BANK_NAME'), ('BANK_R_ACCOUNT'), ('BANK_BIK')) v(c) on conflict do nothing");
        // The name holds quotes and an ampersand, which must be escaped in an attribute, and the
        // code holds "--", which XML forbids inside a comment.
        const std::string a = Id("insert into clients (name, code, export_code, legal_address_str) values "
                                 "('ООО \"А&Б\"', 'А--Б', 'CL-A', 'Москва, 1') returning client_id");
        const std::string b = Id("insert into clients (name, code, export_code) values ('Петров', 'Петров', 'CL-B') returning client_id");
        // The first client has bank name, account and BIK; the second has only a bank name, the
        // case in which no bank may be written.
        exec(su.get(), "insert into client_params (client_id, param_code, value) values (" + a + ", 'BANK_NAME', 'Банк Т'), (" +
                           a + ", 'BANK_R_ACCOUNT', '40702810000000000001'), (" + a + ", 'BANK_BIK', '044525000'), (" + b +
                           ", 'BANK_NAME', 'Без счёта')");
        const std::string ca = Id("insert into client_contracts (client_id, ident, begin_dt) values (" + a +
                                  ", 'Д-А', timestamp '2024-03-05') returning contract_id");
        const std::string cb = Id("insert into client_contracts (client_id, ident, begin_dt) values (" + b +
                                  ", 'Д-Б', timestamp '2025-01-01') returning contract_id");
        // The group id is the highest one plus one, or 1 in an empty table. Each call is a
        // statement of its own, so the second sees the first one's row and gets the next id.
        auto group = [&](const std::string &AContract) {
            return Id("insert into service_groups (service_group_id, contract_id, name) values ((select coalesce(max("
                      "service_group_id), 0) + 1 from service_groups), " + AContract + ", 'г') returning service_group_id");
        };
        const std::string ga = group(ca), gb = group(cb);
        // Both bills share period, date, currency and a tax of 0.50. Ids and total go into the SQL
        // as bare numbers and only the bill number is quoted, so the total must be written as a
        // plain decimal.
        auto bill = [&](const std::string &AContract, const std::string &AGroup, const std::string &AClient,
                        const std::string &AType, const std::string &ANumber, const std::string &ATotal) {
            return Id("insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, bill_date, "
                      "total_sum, nds_sum, currency, bill_number) values (" + AClient + ", " + AContract + ", " + AGroup + ", " +
                      AType + ", timestamp '2026-11-01', timestamp '2026-11-30', timestamp '2026-12-01', " + ATotal +
                      ", 0.50, 'RUB', '" + ANumber + "') returning bill_id");
        };
        // The slash in the number cannot stay in a file name, which the tests with a file per
        // document rely on; the long total shows any loss of digits.
        const std::string ba = bill(ca, ga, a, "201", "A/1", "1234567890.12");
        const std::string bb = bill(cb, gb, b, "202", "B-1", "12.00");
        exec(su.get(), "update bill_entry_types set export_code = 'AP' where name = 'Абонентская плата'");
        // The first line has quantity 0 and a blank unit, and its amount includes the tax:
        // 1234567890.62 - 0.50 = 1234567890.12 is the sum exported. The second has no tax and
        // quantity 3, so its price is 12.00 / 3 = 4.
        exec(su.get(), "insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, "
                       "entry_type_id, sort_order, value_sum, value_name) select v.g::bigint, 201, timestamp '2026-11-01', "
                       "v.amount, v.nds, v.name, v.bill::bigint, (select bill_entry_type_id from bill_entry_types where "
                       "name = 'Абонентская плата'), v.n, v.qty, v.unit from (values "
                       "(" + ga + ", 1234567890.62, 0.50, 'абонплата', " + ba + ", 1, 0, ' '), "
                       "(" + gb + ", 12.00, 0, 'минуты', " + bb + ", 1, 3, 'мин')) v(g, amount, nds, name, bill, n, qty, unit)");
        bills = {std::stoll(ba), std::stoll(bb)};
        db = makeConn();
    }
    // The clients and documents of the test go, and the next test makes them again.
    void TearDown() override
    {
        // db is null when SetUp failed before connecting. A test that stopped between
        // StartTransaction and Commit leaves its transaction open, and it is ended here before the
        // rows are taken back.
        if (db && db->InTransaction())
            db->Rollback();
        // The extra statement removes the general VAT rate that EachLineSaysItsOwnVatRate inserts,
        // as global_params is not among the tables listed in added.
        added.takeBack({"delete from global_params where param_code = 'nds'"});
    }
    // Decodes the file from windows-1251, so that expectations can be written as ordinary Unicode
    // text. A character already replaced by "?" stays "?".
    static QString Text(const QByteArray &A) { return FromAnsi(A); }
    // Tables that refer to others come first: lines before bills, bills before groups and
    // contracts, clients last. The member is built with the fixture, so before SetUp inserts
    // anything.
    AddedRows added{{{"doc_entries", "doc_entry_id"}, {"bills", "bill_id"}, {"service_groups", "service_group_id"},
                     {"client_contracts", "contract_id"}, {"client_params", "client_id"}, {"clients", "client_id"}}};
    PGconnPtr su;
    std::unique_ptr<TbvxOraConnection> db;
    QList<qint64> bills;
};

TEST_F(CmlExport, OneFileOfTwoClientsWithTheBankOfOne)
{
    // The three options are, in order: a file per document, write the banks, write the extra
    // requisites.
    TCmlResult r = BuildCml(LoadCmlData(db.get(), bills), TCmlOptions{false, true, true});
    // An unknown type blocks the one file.
    EXPECT_EQ(r.Errors, QStringList{QStringLiteral("Не экспортируемый тип документа \"Акт\"")});
    EXPECT_TRUE(r.Files.isEmpty());

    exec(su.get(), "update doc_types set code = 'Act' where doc_type_id = 202");
    r = BuildCml(LoadCmlData(db.get(), bills), TCmlOptions{false, true, true});
    ASSERT_TRUE(r.Errors.isEmpty()) << r.Errors.join(u'\n').toStdString();
    ASSERT_EQ(r.Files.size(), 1);
    const QString x = Text(r.Files[0].Bytes);
    // The declared encoding matches the bytes, lines end in CR LF, and the own company comes
    // before the clients.
    EXPECT_TRUE(x.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>\r\n"
                                            "<КоммерческаяИнформация>\r\n  <!-- Наша фирма -->\r\n"
                                            "  <Контрагент Идентификатор=\"OWN\" Наименование=\"ООО «Бровикс»\" ОтображаемоеНаименование=\"Бровикс\"")))
        << x.toStdString();
    // The account refers to its bank by the identifier "Банк0001", which the bank element after
    // the contractors must repeat.
    EXPECT_TRUE(x.contains(QStringLiteral("<Контрагент Идентификатор=\"CL-A\" Наименование=\"ООО &quot;А&amp;Б&quot;\" "
                                          "ОтображаемоеНаименование=\"А--Б\" ЮридическийАдрес=\"Москва, 1\">\r\n"
                                          "    <РасчетныйСчет Банк=\"Банк0001\" НомерСчета=\"40702810000000000001\"/>\r\n")))
        << x.toStdString();
    // A client with a bank name but no account gets no bank; the bank follows the contractors.
    EXPECT_TRUE(x.contains(QStringLiteral("<Контрагент Идентификатор=\"CL-B\" Наименование=\"Петров\" ОтображаемоеНаименование=\"Петров\"/>\r\n"
                                          "  <Банк Идентификатор=\"Банк0001\" Наименование=\"Банк Т\" БИК=\"044525000\"/>\r\n"
                                          "  <Каталог Идентификатор=\"CAT-1\" Наименование=\"Статьи счетов BROVIX\" Владелец=\"OWN\">")))
        << x.toStdString();
    EXPECT_EQ(x.count(QStringLiteral("<Банк ")), 1);
    // Exact sums; a line without quantity counts one, its price is its sum, its unit "шт.".
    EXPECT_TRUE(x.contains(QStringLiteral("<Документ ХозОперация=\"PayableBill\" Номер=\"A/1\" Дата=\"2026-12-01\" "
                                          "Сумма=\"1234567890.12\" Валюта=\"RUB\">")))
        << x.toStdString();
    EXPECT_TRUE(x.contains(QStringLiteral("Единица=\"шт.\" Количество=\"1\" Цена=\"1234567890.12\" Сумма=\"1234567890.12\" "
                                          "Описание=\"абонплата\">")))
        << x.toStdString();
    // Trailing zeros are dropped: 12.00 is written as "12" and its price as "4".
    EXPECT_TRUE(x.contains(QStringLiteral("Единица=\"мин\" Количество=\"3\" Цена=\"4\" Сумма=\"12\"")));
    // The client code "А--Б" is split by a space, since "--" inside an XML comment would make the
    // file malformed.
    EXPECT_TRUE(x.contains(QStringLiteral("<!--А- -Б-->"))) << "a client code never ends the comment";
    // Eight requisites over both documents; LOCAL_CONTRACT_NAME below brings two more.
    EXPECT_EQ(x.count(QStringLiteral("<ДополнительныйРеквизит ")), 8);
    EXPECT_TRUE(x.contains(QStringLiteral("<ДополнительныйРеквизит Наименование=\"ДатаДоговора\" Значение=\"2024-03-05\"/>")));
    // The tax of 0.50 on 1234567890.12 is a rate that rounds to 0, yet its sum is still written.
    EXPECT_TRUE(x.contains(QStringLiteral("<СуммаНалога Налог=\"AVT\" Ставка=\"0\" Сумма=\"0.5\" ВключенВСумму=\"1\"/>")));

    exec(su.get(), "insert into global_params (param_code, value) values ('LOCAL_CONTRACT_NAME', '1')");
    r = BuildCml(LoadCmlData(db.get(), bills), TCmlOptions{false, false, true});
    // value(0) gives an empty file when there is none, so a failed build shows up as a wrong count
    // and not as an index out of range.
    EXPECT_EQ(Text(r.Files.value(0).Bytes).count(QStringLiteral("<ДополнительныйРеквизит ")), 10);
    EXPECT_FALSE(Text(r.Files.value(0).Bytes).contains(QStringLiteral("<Банк "))) << "banks switched off";
    r = BuildCml(LoadCmlData(db.get(), bills), TCmlOptions{false, false, false});
    EXPECT_FALSE(Text(r.Files.value(0).Bytes).contains(QStringLiteral("ДополнительныйРеквизит")));
}

// The server gives the documents in any order: they come in the order chosen, an id chosen again
// counts at its first place only, an unknown id leaves no gap, and each keeps its own lines.
TEST_F(CmlExport, TheChosenOrderHoldsForRepeatsAndUnknownIds)
{
    // The second bill is asked for first, then an id that does not exist, then the first bill,
    // then both again. The result must be just the second and the first bill, in that order.
    const TCmlData d = LoadCmlData(db.get(), {bills[1], -1, bills[0], bills[1], bills[0]});
    ASSERT_EQ(d.Documents.size(), 2);
    EXPECT_EQ(d.Documents[0].BillId, bills[1]);
    EXPECT_EQ(d.Documents[1].BillId, bills[0]);
    // Number, sum and lines are checked besides the id, as rows attached to the wrong document
    // would leave the ids correct.
    EXPECT_EQ(d.Documents[0].Number, QStringLiteral("B-1"));
    EXPECT_EQ(d.Documents[1].TotalSum, QStringLiteral("1234567890.12"));
    ASSERT_EQ(d.Documents[0].Lines.size(), 1);
    EXPECT_EQ(d.Documents[0].Lines[0].Name, QStringLiteral("минуты"));
    ASSERT_EQ(d.Documents[1].Lines.size(), 1);
    EXPECT_EQ(d.Documents[1].Lines[0].Name, QStringLiteral("абонплата"));
    // The clients follow the order of their documents, not that of their ids.
    ASSERT_EQ(d.ClientIds.size(), 2);
    EXPECT_EQ(d.ClientIds[0], d.Documents[0].ClientId);
    EXPECT_EQ(d.ClientIds[1], d.Documents[1].ClientId);
}

// The bulk reads plan for all their rows through a setting of the session: it is given back as
// it was found, outside a transaction and in the caller's own, so that later reads of the program
// are planned as before.
TEST_F(CmlExport, TheReadsGiveThePlannersSettingBack)
{
    // Reads the setting through db itself, because another connection would show its own session's
    // value.
    const auto fraction = [&] {
        return db->Select(QStringLiteral("select current_setting('cursor_tuple_fraction')"), QVariantList{}).toString();
    };
    // The last argument false makes the value hold for the session and not just for this
    // statement's transaction. 0.3 differs from PostgreSQL's default of 0.1, so a reader that
    // merely reset the setting would be noticed.
    db->Select(QStringLiteral("select set_config('cursor_tuple_fraction', '0.3', false)"), QVariantList{});
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "outside a transaction");
        if (inTransaction)
            db->StartTransaction();
        // Inside the transaction the value is checked before Commit, where a change local to the
        // transaction would still be in force.
        EXPECT_EQ(LoadCmlData(db.get(), bills).Documents.size(), 2);
        EXPECT_EQ(fraction(), QStringLiteral("0.3"));
        EXPECT_EQ(LoadC1Documents(db.get(), bills).size(), 2);
        EXPECT_EQ(fraction(), QStringLiteral("0.3"));
        if (inTransaction)
            db->Commit();
    }
    // Checked once more after the commit, in case a value set inside the transaction outlives it.
    EXPECT_EQ(fraction(), QStringLiteral("0.3"));
}

// A client whose addresses are a row of the street directory (kept by the row's id, as the card
// keeps it) is exported with the address's text.
TEST_F(CmlExport, ADirectoryAddressIsExportedAsItsText)
{
    // The client's address fields get the id of this row as text, and the export has to put the
    // row's address in its place.
    const std::string row = Id("insert into addresses (custom_address) values ('ул. Лесная, д. 7') returning address_id");
    exec(su.get(), "update clients set legal_address_str = '" + row + "', postal_address_str = '" + row
                       + "' where export_code = 'CL-B'");
    exec(su.get(), "update doc_types set code = 'Act' where doc_type_id = 202");
    const TCmlResult r = BuildCml(LoadCmlData(db.get(), bills), TCmlOptions{false, false, false});
    // The address row is deleted before the assertions: a failing ASSERT leaves the test at once,
    // and addresses is not among the tables in added.
    exec(su.get(), "delete from addresses where address_id = " + row);
    ASSERT_EQ(r.Files.size(), 1) << r.Errors.join(u'\n').toStdString();
    EXPECT_TRUE(Text(r.Files[0].Bytes).contains(QStringLiteral("<Контрагент Идентификатор=\"CL-B\" Наименование=\"Петров\" "
                                                               "ОтображаемоеНаименование=\"Петров\" Адрес=\"ул. Лесная, д. 7\" "
                                                               "ЮридическийАдрес=\"ул. Лесная, д. 7\"/>")))
        << Text(r.Files[0].Bytes).toStdString();
}

// Each line carries its own VAT rate, whatever the installation's general rate says: a line
// without VAT says 0, a line at the reduced rate says that rate, sums stay exact.
TEST_F(CmlExport, EachLineSaysItsOwnVatRate)
{
    exec(su.get(), "update doc_types set code = 'Act' where doc_type_id = 202");
    exec(su.get(), "delete from global_params where param_code = 'nds'");
    // A general rate of 18 that matches none of the lines, so its appearance anywhere would show
    // that it was used.
    exec(su.get(), "insert into global_params (param_code, value) values ('nds', '18')");
    const std::string a = std::to_string(bills[0]);
    // Group and document type are taken from the bill itself, and the new lines follow the seeded
    // one as numbers 2 to 4.
    exec(su.get(), "insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, sort_order) "
                   "select service_group_id, doc_type_id, timestamp '2026-11-01', v.amount, v.nds, v.name, bill_id, v.n from bills, "
                   "(values (120.00, 20.00, 'полная', 2), (110.55, 10.05, 'льготная', 3), (33.33, 5.56, 'округлённая', 4)) "
                   "v(amount, nds, name, n) where bill_id = " + a);
    const TCmlResult r = BuildCml(LoadCmlData(db.get(), bills), TCmlOptions{false, false, false});
    ASSERT_TRUE(r.Errors.isEmpty()) << r.Errors.join(u'\n').toStdString();
    const QString x = Text(r.Files.value(0).Bytes);
    // The sum is the amount less its tax, and the rate is the tax over that sum: 120.00 - 20.00 =
    // 100 gives 20; 110.55 - 10.05 = 100.5 gives 10; 33.33 - 5.56 = 27.77 gives 20.02, written as
    // 20. The last case is the seeded line without tax.
    struct
    {
        const char *Line, *Tax;
    } cases[] = {
        {"Цена=\"100\" Сумма=\"100\" Описание=\"полная\"", "Ставка=\"20\" Сумма=\"20\""},
        {"Цена=\"100.5\" Сумма=\"100.5\" Описание=\"льготная\"", "Ставка=\"10\" Сумма=\"10.05\""},
        {"Цена=\"27.77\" Сумма=\"27.77\" Описание=\"округлённая\"", "Ставка=\"20\" Сумма=\"5.56\""},
        {"Цена=\"4\" Сумма=\"12\" Описание=\"минуты\"", "Ставка=\"0\" Сумма=\"0\""},
    };
    for (const auto &c : cases) {
        const qsizetype at = x.indexOf(QString::fromUtf8(c.Line));
        ASSERT_GE(at, 0) << c.Line << "\n" << x.toStdString();
        // The tax element follows its line's attributes, so the first one after the match belongs
        // to that line. The text is cut at its closing bracket, so that a later line's tax cannot
        // satisfy the check.
        const qsizetype tax = x.indexOf(QStringLiteral("<СуммаНалога "), at);
        EXPECT_EQ(x.mid(tax, x.indexOf(u'>', tax) - tax).contains(QString::fromUtf8(c.Tax)), true)
            << c.Line << ": " << x.mid(tax, 120).toStdString();
    }
    EXPECT_FALSE(x.contains(QStringLiteral("Ставка=\"18\""))) << "the general rate is no line's rate";
}

TEST_F(CmlExport, AFilePerDocumentNamedByItsNumber)
{
    // With a file per document the unknown type of the second bill costs only that bill its file;
    // in the single-file mode the same fault leaves no file at all.
    const TCmlResult r = BuildCml(LoadCmlData(db.get(), bills), TCmlOptions{true, true, false});
    EXPECT_EQ(r.Errors, QStringList{QStringLiteral("Не экспортируемый тип документа \"Акт\"")});
    ASSERT_EQ(r.Files.size(), 1);
    // The slash of "A/1" becomes "~" in the file name, while the number inside the XML keeps it.
    EXPECT_EQ(r.Files[0].Name, QStringLiteral("A~1.xml"));
    const QString x = Text(r.Files[0].Bytes);
    EXPECT_EQ(x.count(QStringLiteral("<Документ ")), 1);
    // A file of one document names only that document's client.
    EXPECT_FALSE(x.contains(QStringLiteral("Петров")));
}

// Two numbers that give one file name: the second document is refused instead of overwriting the
// first one's file.
TEST_F(CmlExport, ADocumentWhoseFileNameIsTakenIsRefused)
{
    exec(su.get(), "update doc_types set code = 'Act' where doc_type_id = 202");
    // Both ":" and "/" are replaced by "~", so "A:1" and "A/1" lead to the same name.
    exec(su.get(), "update bills set bill_number = 'A:1' where bill_id = " + std::to_string(bills[1]));
    const TCmlResult r = BuildCml(LoadCmlData(db.get(), bills), TCmlOptions{true, false, false});
    EXPECT_EQ(r.Errors, QStringList{QStringLiteral("Файл \"A~1.xml\" уже записан для другого документа")});
    ASSERT_EQ(r.Files.size(), 1);
    EXPECT_EQ(r.Files[0].Name, QStringLiteral("A~1.xml"));
    EXPECT_TRUE(Text(r.Files[0].Bytes).contains(QStringLiteral("Номер=\"A/1\""))) << "the first document keeps its file";
}

// Characters windows-1251 lacks are written as "?" and reported, one line per element that has
// them (a contractor, a bank, a line type, a document), without blocking the file; with a file
// per document a line shared by several files comes once.
TEST_F(CmlExport, CharactersOutsideTheCodePageAreReportedPerElement)
{
    exec(su.get(), "update doc_types set code = 'Act' where doc_type_id = 202");
    // One character that windows-1251 lacks goes into each kind of element: the client's name
    // here, then the bank, the line type and the bill's remark.
    exec(su.get(), "update clients set name = 'ООО ✓' where code = 'А--Б'");
    exec(su.get(), "update client_params set value = 'Банк 中' where param_code = 'BANK_NAME' and value = 'Банк Т'");
    exec(su.get(), "update bill_entry_types set name = 'Абонентская плата ✓' where name = 'Абонентская плата'");
    exec(su.get(), "update bills set remark = 'Оплата 🙂' where bill_id = " + std::to_string(bills[0]));
    // Both names are passed to one arg call, so a "%1" or "%2" inside a name would not be filled
    // in again.
    auto line = [](const char *AKind, const char *AName) {
        return QStringLiteral("%1 \"%2\": символы, которых нет в кодировке windows-1251, заменены на \"?\"")
            .arg(QString::fromUtf8(AKind), QString::fromUtf8(AName));
    };
    TCmlResult r = BuildCml(LoadCmlData(db.get(), bills), TCmlOptions{false, true, true});
    ASSERT_TRUE(r.Errors.isEmpty()) << r.Errors.join(u'\n').toStdString();
    ASSERT_EQ(r.Files.size(), 1);
    // The messages follow the order of the elements in the file. A contractor is named by its
    // code, so the message shows "А--Б" although the fault is in the name. The line type is used
    // by both documents but reported once.
    EXPECT_EQ(r.Messages, (QStringList{line("Контрагент", "А--Б"), line("Банк", "Банк 中"),
                                       line("Статья счета", "Абонентская плата ✓"), line("Документ", "A/1")}));
    const QString x = Text(r.Files[0].Bytes);
    EXPECT_TRUE(x.contains(QStringLiteral("Наименование=\"ООО ?\""))) << x.toStdString();
    EXPECT_TRUE(x.contains(QStringLiteral("Комментарий=\"Оплата ?\""))) << "a character outside the basic plane is one \"?\"";

    r = BuildCml(LoadCmlData(db.get(), bills), TCmlOptions{true, false, true});
    ASSERT_TRUE(r.Errors.isEmpty()) << r.Errors.join(u'\n').toStdString();
    EXPECT_EQ(r.Files.size(), 2);
    // The banks are switched off here, so the bank's message is gone; the line type now appears in
    // two files and still gives a single message.
    EXPECT_EQ(r.Messages, (QStringList{line("Контрагент", "А--Б"), line("Статья счета", "Абонентская плата ✓"),
                                       line("Документ", "A/1")}));

    // Plain texts give no line.
    exec(su.get(), "update clients set name = 'ООО' where code = 'А--Б'");
    // This is also the name by which SetUp finds the line type.
    exec(su.get(), "update bill_entry_types set name = 'Абонентская плата' where name = 'Абонентская плата ✓'");
    exec(su.get(), "update bills set remark = null where bill_id = " + std::to_string(bills[0]));
    // The bank's name still has its foreign character, but with the banks off it is not written
    // and so gives no message.
    EXPECT_TRUE(BuildCml(LoadCmlData(db.get(), bills), TCmlOptions{false, false, true}).Messages.isEmpty());
}

TEST_F(CmlExport, FaultsThatBlockTheFile)
{
    // One fault of each kind is set up, and all of them must come back from a single build.
    exec(su.get(), "update company_info set is_default = 0");
    exec(su.get(), "update clients set export_code = null where code = 'Петров'");
    exec(su.get(), "update bills set bill_number = null where bill_id = " + std::to_string(bills[1]));
    exec(su.get(), "update bill_entry_types set export_code = null where name = 'Абонентская плата'");
    const TCmlResult r = BuildCml(LoadCmlData(db.get(), bills), TCmlOptions{false, false, false});
    // The order is own company, clients, line types, then the documents. The line type used by
    // both bills is listed once, and the document of an unknown type still has its missing number
    // reported.
    EXPECT_EQ(r.Errors, (QStringList{QStringLiteral("Не найдена собственная компания по умолчанию"),
                                     QStringLiteral("Не указан Код экспорта для клиента \"Петров\""),
                                     QStringLiteral("Не указан Код экспорта для статьи счета \"Абонентская плата\""),
                                     QStringLiteral("Не экспортируемый тип документа \"Акт\""),
                                     QStringLiteral("Не указан номер документа \"Акт\" для \"Петров\"")}));
    EXPECT_TRUE(r.Files.isEmpty());
    // The page lists the faults as text: a client's name or code is never markup.
    EXPECT_TRUE(CmlErrorsPage({QStringLiteral("Клиент \"<b>&\"")}).contains(QStringLiteral("<li> Клиент &quot;&lt;b&gt;&amp;&quot;")));

    // A missing catalogue code is not collected in Errors like the faults above: the load itself
    // throws, before anything can be built.
    exec(su.get(), "delete from global_params where param_code = 'C1_BROVIX_CATALOG'");
    EXPECT_THROW(LoadCmlData(db.get(), bills), EbvxException);
}

} // namespace
