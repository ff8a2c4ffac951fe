// The partner files read from the demo database: a month's documents of two clients, one of them
// with nothing to pay, give the Sovintel clients, the grouped bills without VAT and the numbers
// with the local prefix; the summed bills with VAT; Arctel's fixed values; and the operator's
// document type with its three faults.
#include "docoutput/data/partner_export.h"

#include "ground/exceptions.h"
#include "added_rows.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

using namespace bvxtest;

namespace {

class PartnerExport : public ::testing::Test
{
protected:
    std::string Id(const std::string &ASql) { return scalar(su.get(), ASql); }

    void SetUp() override
    {
        su = connectTestDb();
        exec(su.get(), "set search_path = brovix, oracle, pg_catalog");
        exec(su.get(), "delete from global_params where param_code in ('LOCAL_PREFIX', 'SOVIN_DOC_TYPE_ID', "
                       "'arctel_oper_contract', 'arctel_okato_code')");
        exec(su.get(), "insert into global_params (param_code, value) values ('LOCAL_PREFIX', '8495'), "
                       "('arctel_okato_code', '45000'), ('arctel_oper_contract', 'ARC-FIX')");
        const std::string city = Id("insert into cities (name, okato_code) values ('Т-город', '45286') returning city_id");
        // The operator as a client with its contract in force since 2020.
        const std::string opClient = Id("insert into clients (name) values ('Совинтел-оператор') returning client_id");
        exec(su.get(), "insert into client_contracts (client_id, ident, begin_dt) values (" + opClient +
                           ", 'SOV-OP-1', timestamp '2020-01-01')");
        exec(su.get(), "insert into operators (oper_code, name, bill_prefix, export_doc_type_id, client_id) values "
                       "('SOVINTEL', 'Совинтел', 'SV', 201, " + opClient + "), ('ARCTEL', 'Арктел', null, 201, null) "
                       "on conflict (oper_code) do update set bill_prefix = excluded.bill_prefix, "
                       "export_doc_type_id = excluded.export_doc_type_id, client_id = excluded.client_id");
        const std::string a = Id("insert into clients (name, physical, legal_address_str, can_use_info) values "
                                 "('ООО «Альфа»', 0, 'Москва, ул. Т, 1', 1) returning client_id");
        const std::string b = Id("insert into clients (name, physical) values ('Петров П. П.', 1) returning client_id");
        exec(su.get(), "insert into client_params (client_id, param_code, value) values (" + a + ", 'C_INN', ' 7701234567 ')");
        const std::string ca = Id("insert into client_contracts (client_id, ident, begin_dt, city_id) values (" + a +
                                  ", 'Д-А', timestamp '2024-03-05', " + city + ") returning contract_id");
        const std::string cb = Id("insert into client_contracts (client_id, ident, begin_dt) values (" + b +
                                  ", 'Д-Б', timestamp '2025-01-01') returning contract_id");
        exec(su.get(), "insert into contract_params (contract_id, param_code, value) values (" + ca +
                           ", 'OPER_CONTRACT_NAME', 'SOV-A'), (" + ca + ", 'OPER_CONTRACT_DATE', '01.02.2024')");
        const std::string ga = Id("insert into service_groups (service_group_id, contract_id, name) values "
                                  "((select coalesce(max(service_group_id), 0) + 1 from service_groups), " + ca +
                                  ", 'А') returning service_group_id");
        const std::string gb = Id("insert into service_groups (service_group_id, contract_id, name) values "
                                  "((select coalesce(max(service_group_id), 0) + 1 from service_groups), " + cb +
                                  ", 'Б') returning service_group_id");
        exec(su.get(), "insert into client_wires (service_group_id, name, source_id, wire_type, begin_dt, state_id) values "
                       "(" + ga + ", '1234567', 201, 'P', timestamp '2024-03-05', 'A'), "
                       "(" + ga + ", '4957654321', 201, 'P', timestamp '2024-04-01', 'A'), "
                       "(" + gb + ", '7777777', 201, 'P', timestamp '2025-01-01', 'A')");
        auto bill = [&](const std::string &AContract, const std::string &AGroup, const std::string &AClient,
                        const std::string &ANumber, const std::string &ABegin) {
            return Id("insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
                      "bill_date, total_sum, currency, bill_number, oper_code) values (" + AClient + ", " + AContract +
                      ", " + AGroup + ", 201, timestamp '" + ABegin + "', timestamp '" + ABegin +
                      "' + interval '1 month' - interval '1 day', timestamp '2026-12-01', 0, 'RUB', '" + ANumber +
                      "', 'SOVINTEL') returning bill_id");
        };
        const std::string ba = bill(ca, ga, a, "PX-1", "2026-11-01");
        const std::string bb = bill(cb, gb, b, "PX-2", "2026-11-01");
        exec(su.get(), "insert into bill_entry_types (name, export_code) select v.n, v.c from (values "
                       "('Т-абонплата', 'AP'), ('Т-межгород', 'MG')) v(n, c) "
                       "where not exists (select 1 from bill_entry_types t where t.name = v.n)");
        // Two entries of one kind grouped into one line, one of another kind, a zero one left out.
        exec(su.get(), "insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, "
                       "entry_type_id, value_sum) select v.g::bigint, 201, timestamp '2026-11-01', v.amount, v.nds, v.name, "
                       "v.bill::bigint, (select bill_entry_type_id from bill_entry_types where name = v.t), v.secs "
                       "from (values (" + ga + ", 118.00, 18.00, 'абонплата', " + ba + ", 'Т-абонплата', 120), "
                       "(" + ga + ", 59.00, 9.00, 'абонплата доп.', " + ba + ", 'Т-абонплата', null), "
                       "(" + ga + ", 11.80, 1.80, 'межгород', " + ba + ", 'Т-межгород', 90), "
                       "(" + gb + ", 0, 0, 'ничего', " + bb + ", 'Т-абонплата', 60)) v(g, amount, nds, name, bill, t, secs)");
        bills = {std::stoll(ba), std::stoll(bb)};
        db = makeConn();
    }
    // The operator's clients, their documents and calls go, and the next test makes them again.
    void TearDown() override
    {
        if (db && db->InTransaction())
            db->Rollback();
        added.takeBack({"drop view if exists brovix.t_komstar_volumes",
                        "update operators set client_id = null where client_id > " + added.since("clients")});
    }
    AddedRows added{{{"billing_calls", "call_id"}, {"doc_entries", "doc_entry_id"}, {"bills", "bill_id"},
                     {"client_wires", "wire_id"}, {"services", "service_id"}, {"service_groups", "service_group_id"},
                     {"contract_params", "contract_id"}, {"client_contracts", "contract_id"},
                     {"client_params", "client_id"}, {"clients", "client_id"}, {"cities", "city_id"}}};
    PGconnPtr su;
    std::unique_ptr<TbvxOraConnection> db;
    QList<qint64> bills;
};

QString Lines(const TPartnerFile &AFile)
{
    QStringList out;
    for (const QStringList &r : AFile.Rows)
        out << r.join(u';');
    return out.join(u'\n');
}

TEST_F(PartnerExport, SovintelFilesOfAMonth)
{
    const QList<TPartnerFile> f =
        LoadPartnerFiles(db.get(), TPartnerKind::Sovintel, bills, QStringLiteral("SOVINTEL"), QString());
    ASSERT_EQ(f.size(), 3);
    EXPECT_EQ(f[0].Kind, QStringLiteral("CUS"));
    // The client with nothing to pay is listed all the same; a contract date kept as a day gets
    // its time; a private person has the status "1" and no city.
    EXPECT_EQ(Lines(f[0]), QStringLiteral("1;SOV-A;ООО «Альфа»;Москва, ул. Т, 1;7701234567;;2;2;1;643;01.02.2024 00:00;;;45286;1\n"
                                          "2;Д-Б;Петров П. П.;;;;2;1;1;643;01.01.2025 00:00;;;;0"));
    // Entries of one kind and VAT make one line, its price without VAT; minutes from seconds.
    EXPECT_EQ(Lines(f[1]), QStringLiteral("1;SOV-OP-1;SOV-A;PX-1;PX-1;30.11.2026 00:00;30.11.2026 00:00;0;2;AP;30.11.2026 00:00;150.00;2.00;45286;1\n"
                                          "2;SOV-OP-1;SOV-A;PX-1;PX-1;30.11.2026 00:00;30.11.2026 00:00;0;2;MG;30.11.2026 00:00;10.00;1.50;45286;1"));
    // A seven-digit number gets the local code; the zero document's numbers are not listed.
    EXPECT_EQ(Lines(f[2]), QStringLiteral("1;SOV-A;4951234567;05.03.2024 00:00;\n2;SOV-A;4957654321;01.04.2024 00:00;"));

    TPartnerFile bil = f[1];
    const QStringList errors = ValidatePartnerFile(bil, QStringLiteral("доп"), QString());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    EXPECT_EQ(PartnerFileBytes(bil, TPartnerFormat{}).split('\n').value(0),
              QByteArray("1;SOV-OP-1;SOV-A;PX-1;PX-1;30.11.2026 00:00;30.11.2026 00:00;0;2;AP;30.11.2026 00:00;150.00;2.00;45286;1;\xE4\xEE\xEF\r"));
    TPartnerFile cus = f[0];
    EXPECT_EQ(ValidatePartnerFile(cus, QString(), QString()),
              (QStringList{QStringLiteral("Клиенты: строка 1 - отсутствует <B>Тип договора</B>"),
                           QStringLiteral("Клиенты: строка 2 - отсутствует <B>Юр.адрес</B>, отсутствует <B>Тип договора</B>, "
                                          "отсутствует <B>Место заключения договора</B>")}));
}

// Two exports in one session: the second has only its own documents, and neither leaves work
// rows, locks or an open write on the session.
TEST_F(PartnerExport, ASecondExportOfTheSessionHasOnlyItsDocumentsAndNothingStaysPending)
{
    LoadPartnerFiles(db.get(), TPartnerKind::Sovintel, bills, QStringLiteral("SOVINTEL"), QString());
    EXPECT_FALSE(db->InWriteTransaction());
    const QList<TPartnerFile> f =
        LoadPartnerFiles(db.get(), TPartnerKind::Sovintel, {bills[1]}, QStringLiteral("SOVINTEL"), QString());
    EXPECT_EQ(Lines(f[0]), QStringLiteral("1;Д-Б;Петров П. П.;;;;2;1;1;643;01.01.2025 00:00;;;;0"));
    EXPECT_TRUE(f[1].Rows.isEmpty() && f[2].Rows.isEmpty()) << Lines(f[1]).toStdString();
    EXPECT_FALSE(db->InWriteTransaction());
    // Another session changes the documents at once: nothing of the exports holds them.
    exec(su.get(), "set lock_timeout = '2s'; update bills set remark = 'x' where bill_id in (" + std::to_string(bills[0]) +
                       ", " + std::to_string(bills[1]) + ")");
}

TEST_F(PartnerExport, SummedBillsCarryVatOnceOrPerExportCode)
{
    const QList<TPartnerFile> one =
        LoadPartnerFiles(db.get(), TPartnerKind::Sovintel, bills, QStringLiteral("SOVINTEL"), QStringLiteral("summary"));
    EXPECT_EQ(Lines(one[0]), QString()) << "one empty client line, filled from the asked values";
    EXPECT_EQ(one[0].Rows.size(), 1);
    EXPECT_EQ(Lines(one[1]), QStringLiteral("1;;;;;;;;;;;188.80;3.50;;"));
    const QList<TPartnerFile> by = LoadPartnerFiles(db.get(), TPartnerKind::Sovintel, bills, QStringLiteral("SOVINTEL"),
                                                    QStringLiteral("summary_by_export_code"));
    EXPECT_EQ(Lines(by[1]), QStringLiteral("1;;;;;;;;;AP;;177.00;2.00;;1\n2;;;;;;;;;MG;;11.80;1.50;;1"));

    TSovSummaryParams p;
    p.DogSovOper = QStringLiteral("ДОГ");
    p.GroupByExportCode = true;
    EXPECT_EQ(SovSummaryValue(p, QStringLiteral("sovintel_bills"), QStringLiteral("export_code"), by[1].Rows[1][9]),
              QStringLiteral("MG"));
    EXPECT_EQ(SovSummaryValue(p, QStringLiteral("sovintel_bills"), QStringLiteral("dog_sov_oper"), by[1].Rows[1][1]),
              QStringLiteral("ДОГ"));
}

TEST_F(PartnerExport, ArctelFixedValuesAndPricesWithVat)
{
    const QList<TPartnerFile> f =
        LoadPartnerFiles(db.get(), TPartnerKind::Arctel, bills, QStringLiteral("SOVINTEL"), QString());
    EXPECT_EQ(f[0].Rows.value(0).join(u';'),
              QStringLiteral("1;SOV-A;ООО «Альфа»;Москва, ул. Т, 1;7701234567;;2;2;1;643;05.03.2024 00:00;;6;45000;0"));
    EXPECT_EQ(Lines(f[1]), QStringLiteral("1;SOV-OP-1;SOV-A;PX-1;;30.11.2026 00:00;30.11.2026 00:00;0;2;AP;30.11.2026 00:00;177.00;2.00;45000;1\n"
                                          "2;SOV-OP-1;SOV-A;PX-1;;30.11.2026 00:00;30.11.2026 00:00;0;2;MG;30.11.2026 00:00;11.80;1.50;45000;1"));
    EXPECT_EQ(Lines(f[2]), QStringLiteral("1;SOV-A;495;1234567;05.03.2024 00:00;\n2;SOV-A;495;4957654321;01.04.2024 00:00;"));
    // Without the operator's own contract the installation's fixed number.
    exec(su.get(), "update operators set client_id = null where oper_code = 'SOVINTEL'");
    EXPECT_EQ(LoadPartnerFiles(db.get(), TPartnerKind::Arctel, bills, QStringLiteral("SOVINTEL"), QString())[1].Rows[0][1],
              QStringLiteral("ARC-FIX"));
}

// A client whose legal address is a row of the street directory (kept by the row's id, as the card
// keeps it) is written with the address's text in each kind of client file.
TEST_F(PartnerExport, ADirectoryAddressIsWrittenAsItsText)
{
    const std::string row = Id("insert into addresses (custom_address) values ('ул. Лесная, д. 7') returning address_id");
    exec(su.get(), "update clients set legal_address_str = '" + row + "' where name = 'ООО «Альфа»'");
    exec(su.get(), "insert into operators (oper_code, name, export_doc_type_id, client_id) values ('TTK', 'ТТК', 201, null) "
                   "on conflict (oper_code) do update set export_doc_type_id = excluded.export_doc_type_id");
    const struct
    {
        TPartnerKind Kind;
        const char *Operator;
        int Column;
    } kinds[] = {{TPartnerKind::Sovintel, "SOVINTEL", 3}, {TPartnerKind::Arctel, "SOVINTEL", 3}, {TPartnerKind::TTK, "TTK", 4}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.Operator + std::to_string(k.Column));
        const QList<TPartnerFile> f = LoadPartnerFiles(db.get(), k.Kind, bills, QString::fromLatin1(k.Operator), QString());
        ASSERT_FALSE(f.isEmpty());
        EXPECT_EQ(f[0].Rows.value(0).value(k.Column), QStringLiteral("ул. Лесная, д. 7")) << f[0].Rows.value(0).join(u';').toStdString();
    }
    exec(su.get(), "delete from addresses where address_id = " + row);
}

TEST_F(PartnerExport, DocumentTypeOfTheOperatorAndItsFaults)
{
    EXPECT_EQ(PartnerExportDocTypeId(db.get(), TPartnerKind::Sovintel, LoadPartnerOperator(db.get(), QStringLiteral("SOVINTEL"))), 201);
    const QList<TPartnerDocument> docs = LoadPartnerDocuments(db.get(), {bills[1], bills[0]});
    ASSERT_EQ(docs.size(), 2);
    EXPECT_EQ(docs[0].BillId, bills[1]);
    EXPECT_EQ(docs[0].BeginDate, QDate(2026, 11, 1));
    EXPECT_EQ(CheckPartnerDocuments(docs, 201, QStringLiteral("SOVINTEL"), false), QString());
    EXPECT_EQ(CheckPartnerDocuments(docs, 201, QStringLiteral("ARCTEL"), false),
              QStringLiteral("В выделенных счетах присутствуют счета с кодом оператора отличным от ARCTEL!"));

    exec(su.get(), "update operators set export_doc_type_id = null where oper_code in ('SOVINTEL', 'ARCTEL')");
    struct Case { TPartnerKind kind; const char *code, *param, *message; };
    for (const Case &k : {Case{TPartnerKind::Sovintel, "SOVINTEL", nullptr,
                               "Тип документов для экспорта в Совинтел не задан ни в глобальных параметрах, ни в параметрах оператора"},
                          Case{TPartnerKind::Sovintel, "SOVINTEL", "x1",
                               "Тип документов для экспорта в Совинтел в глобальных параметрах задан неверно"},
                          Case{TPartnerKind::Arctel, "ARCTEL", "202", "Не задан в параметрах оператора ARCTEL тип документов для экспорта"},
                          Case{TPartnerKind::Arctel, "NO-SUCH", "202", "Не задан в параметрах оператора NO-SUCH тип документов для экспорта"}}) {
        exec(su.get(), "delete from global_params where param_code = 'SOVIN_DOC_TYPE_ID'");
        if (k.param)
            exec(su.get(), std::string("insert into global_params (param_code, value) values ('SOVIN_DOC_TYPE_ID', '") + k.param + "')");
        try {
            PartnerExportDocTypeId(db.get(), k.kind, LoadPartnerOperator(db.get(), QString::fromLatin1(k.code)));
            ADD_FAILURE() << k.code << " " << (k.param ? k.param : "-");
        } catch (const EbvxException &e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(k.message));
        }
    }
    exec(su.get(), "insert into global_params (param_code, value) values ('SOVIN_DOC_TYPE_ID', ' 202 ') "
                   "on conflict do nothing");
    exec(su.get(), "update global_params set value = ' 202 ' where param_code = 'SOVIN_DOC_TYPE_ID'");
    EXPECT_EQ(PartnerExportDocTypeId(db.get(), TPartnerKind::Sovintel, LoadPartnerOperator(db.get(), QStringLiteral("SOVINTEL"))), 202);
}

} // namespace

TEST_F(PartnerExport, EkvantTtkAndBylainFilesOfAMonth)
{
    exec(su.get(), "insert into operators (oper_code, name, export_doc_type_id, client_id) select v.c, v.n, v.t, "
                   "(select client_id from clients where name = 'Совинтел-оператор') from (values ('EKVANT', 'Эквант', 201), "
                   "('TTK', 'ТТК', 201), ('BYLAIN', 'Билайн', null::bigint)) v(c, n, t) "
                   "on conflict (oper_code) do update set export_doc_type_id = excluded.export_doc_type_id, "
                   "client_id = excluded.client_id");
    // Ekvant: two files; the contract type is checked but not written (14 columns); its bills
    // carry the VAT apart, dates of payment and service as days, and the payment order "0".
    const QList<TPartnerFile> e = LoadPartnerFiles(db.get(), TPartnerKind::Ekvant, bills, QStringLiteral("EKVANT"), QString());
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[1].Label, QStringLiteral("Договоры"));
    EXPECT_EQ(PartnerFileBytes(e[0], TPartnerFormat{}).split('\n').value(1),
              QByteArray("2;\xC4-\xC1;\xCF\xE5\xF2\xF0\xEE\xE2 \xCF. \xCF.;;;;2;1;1;643;01.01.2025 00:00;;;0\r"));
    EXPECT_EQ(Lines(e[1]), QStringLiteral("1;SOV-OP-1;SOV-A;PX-1;PX-1;30.11.2026 00:00;30.11.2026;0;0;2;AP;30.11.2026;2.00;45286;177.00;27.00\n"
                                          "2;SOV-OP-1;SOV-A;PX-1;PX-1;30.11.2026 00:00;30.11.2026;0;0;2;MG;30.11.2026;1.50;45286;11.80;1.80"));
    TPartnerFile ecus = e[0];
    EXPECT_EQ(ValidatePartnerFile(ecus, QString(), QString()).value(0),
              QStringLiteral("Клиенты: строка 1 - отсутствует <B>Тип договора</B>"));

    // TTK: the contract type 1, the client's own residence, no consent; the price without VAT and
    // the total with it, the currency's number, VAT code 18; the numbers with the local code apart.
    const QList<TPartnerFile> t = LoadPartnerFiles(db.get(), TPartnerKind::TTK, bills, QStringLiteral("TTK"), QString());
    ASSERT_EQ(t.size(), 3);
    EXPECT_EQ(Lines(t[0]), QStringLiteral("1;SOV-A;1;ООО «Альфа»;Москва, ул. Т, 1;7701234567;;2;2;1;643;01.02.2024 00:00;;;45286;0\n"
                                          "2;Д-Б;1;Петров П. П.;;;;2;1;1;643;01.01.2025 00:00;;;;0"));
    const QString rub = QString::fromStdString(Id("select coalesce(num_code, '') from currencies where currency = 'RUB'"));
    EXPECT_EQ(Lines(t[1]), QStringLiteral("1;SOV-OP-1;-;SOV-A;PX-1;PX-1;30.11.2026 00:00;30.11.2026 00:00;SOV-A;%1;18;AP;30.11.2026 00:00;150.00;2.00;45286;177.00\n"
                                          "2;SOV-OP-1;-;SOV-A;PX-1;PX-1;30.11.2026 00:00;30.11.2026 00:00;SOV-A;%1;18;MG;30.11.2026 00:00;10.00;1.50;45286;11.80")
                               .arg(rub));
    EXPECT_EQ(Lines(t[2]), QStringLiteral("1;SOV-A;-;495;1234567;05.03.2024 00:00;\n2;SOV-A;-;495;4957654321;01.04.2024 00:00;"));
    EXPECT_EQ(PartnerColumns(TPartnerKind::TTK, QStringLiteral("BIL")).size(), 17);

    // Bylain: Sovintel's clients and bills, and the numbers as actions to take.
    const QList<TPartnerFile> y = LoadPartnerFiles(db.get(), TPartnerKind::Bylain, bills, QStringLiteral("BYLAIN"), QString());
    ASSERT_EQ(y.size(), 3);
    EXPECT_EQ(y[2].Kind, QStringLiteral("OAN"));
    EXPECT_EQ(Lines(y[2]), QStringLiteral("1;SOV-OP-1;4951234567;05.03.2024 00:00;1\n2;SOV-OP-1;4957654321;01.04.2024 00:00;1"));
    EXPECT_EQ(Lines(y[1]).section(u'\n', 0, 0),
              QStringLiteral("1;SOV-OP-1;SOV-A;PX-1;PX-1;30.11.2026 00:00;30.11.2026 00:00;0;2;AP;30.11.2026 00:00;150.00;2.00;45286;1"));
    // Bylain's type is the installation's Sovintel type; without one, the operator's message.
    const TPartnerOperator by = LoadPartnerOperator(db.get(), QStringLiteral("BYLAIN"));
    try {
        PartnerExportDocTypeId(db.get(), TPartnerKind::Bylain, by);
        ADD_FAILURE() << "no type was refused";
    } catch (const EbvxException &ex) {
        EXPECT_EQ(ex.Message(), QStringLiteral("Не задан в параметрах оператора BYLAIN тип документов для экспорта"));
    }
    exec(su.get(), "insert into global_params (param_code, value) values ('SOVIN_DOC_TYPE_ID', '201')");
    EXPECT_EQ(PartnerExportDocTypeId(db.get(), TPartnerKind::Bylain, by), 201);
    // An operator without its row has no type for Ekvant.
    EXPECT_THROW(PartnerExportDocTypeId(db.get(), TPartnerKind::Ekvant, LoadPartnerOperator(db.get(), QStringLiteral("NOPE"))),
                 EbvxException);
}

// Komstar: the calls behind a document's services converted at the rate of the call's day, the
// assignments and the sales book with the private persons in one row; split by the documents'
// kind of calls; the volumes from an installation's view.
class KomstarExport : public PartnerExport
{
protected:
    void SetUp() override
    {
        PartnerExport::SetUp();
        const std::string ga = Id("select service_group_id from bills where bill_id = " + std::to_string(bills[0]));
        const std::string srv = Id("insert into services (service_id, service_group_id, service_type_id, currency) values "
                                   "((select coalesce(max(service_id), 0) + 1 from services), " + ga +
                                   ", (select min(service_type_id) from service_types), 'RUB') returning service_id");
        // The long distance line bills the service; a periodic charge of another service of the
        // month leads to it too.
        exec(su.get(), "update doc_entries set service_id = " + srv + " where bill_id = " + std::to_string(bills[0]) +
                           " and name = 'межгород'");
        exec(su.get(), "insert into phone_codes (phone_code_id, full_phone_code, phone_code_name) values "
                       "(9901, '7495', 'Т-Москва'), (9902, '4420', 'Т-Лондон') on conflict do nothing");
        exec(su.get(), "delete from currency_rates where currency_from in ('USD', 'EUR') or currency_to in ('USD', 'EUR')");
        // A dollar costs 90 from November on, 80 before; no euro rate is known.
        exec(su.get(), "insert into currency_rates (currency_from, currency_to, rate_date, rate) values "
                       "('USD', 'RUB', date '2026-10-01', 80), ('USD', 'RUB', date '2026-11-01', 90)");
        exec(su.get(), "insert into billing_calls (call_dt, service_id, call_type, phone_code_id, value, cost, currency) values "
                       "(timestamp '2026-11-03 10:00', " + srv + ", 'M', 9901, 90, 10.00, 'RUB'), "
                       "(timestamp '2026-11-30 23:59', " + srv + ", 'M', 9901, 150, 1.50, 'USD'), "
                       "(timestamp '2026-11-04 12:00', " + srv + ", 'W', 9902, 61, 2.00, 'EUR'), "
                       "(timestamp '2026-12-01 00:00', " + srv + ", 'M', 9901, 600, 99.00, 'RUB')");
    }
};

TEST_F(KomstarExport, FilesOfAMonthWithRatesOfTheCallDayAndPrivatePersonsInOneRow)
{
    const QList<TPartnerFile> f = LoadKomstarFiles(db.get(), bills, TKomstarSettings{}, QStringLiteral("2026_11"));
    ASSERT_EQ(f.size(), 3);
    EXPECT_EQ(f[0].FileName, QStringLiteral("Объем оказанных услуг по направлениям_2026_11.csv"));
    EXPECT_EQ(f[2].Label, QStringLiteral("Книга продаж"));
    // 240 s are 4 minutes; 10 RUB and 1.50 USD at 90 with 20 % VAT; the December call is outside
    // the period; the euro call has no rate, so its amounts stay empty and the check names them.
    EXPECT_EQ(Lines(f[0]), QStringLiteral("2026;11;МГ;Т-Москва;7495;4;145.00;29.00\n2026;11;МН;Т-Лондон;4420;1;;"));
    TPartnerFile vol = f[0];
    EXPECT_EQ(ValidatePartnerFile(vol, QString(), QString()),
              QStringList{QStringLiteral("Объем оказанных услуг по направлениям: строка 2 - отсутствует <B>Стоимость без НДС</B>, "
                                         "отсутствует <B>НДС</B>")});
    EXPECT_EQ(Lines(f[1]), QStringLiteral("2026;11;ООО «Альфа»;SOV-A;01.02.2024;188.80\n2026;11;Физические лица;---;01.01.1900;0.00"));
    EXPECT_EQ(Lines(f[2]), QStringLiteral("2026;11;01.12.2026;PX-1;ООО «Альфа»;7701234567;000000000;30.11.2026;188.80;160.00;28.80;0;0;0.00;0\n"
                                          "2026;11;01.12.2026;;Физические лица;000000000000;000000000;30.11.2026;0.00;0.00;0.00;0;0;0.00;0"));
    // Every value quoted, amounts with the decimal comma.
    TPartnerFormat fmt;
    fmt.QuoteAll = true;
    fmt.DecimalPoint = QLatin1Char(',');
    EXPECT_EQ(PartnerFileBytes(f[2], fmt).split('\n').value(0),
              QByteArray("\"2026\";\"11\";\"01.12.2026\";\"PX-1\";\"\xCE\xCE\xCE \xAB\xC0\xEB\xFC\xF4\xE0\xBB\";\"7701234567\";"
                         "\"000000000\";\"30.11.2026\";\"188,80\";\"160,00\";\"28,80\";\"0,00\";\"0,00\";\"0,00\";\"0\"\r"));

    // VAT 10 splits the total; a diplomat's total goes to the zero rate and is marked free.
    exec(su.get(), "insert into nds_rates (currency, begin_date, nds_rate) values ('RUB', timestamp '2026-12-01', 10)");
    exec(su.get(), "insert into client_params (client_id, param_code, value) select client_id, 'C_DIPLOMAT', '1' "
                   "from bills where bill_id = " + std::to_string(bills[0]));
    const QStringList sale = Lines(LoadKomstarFiles(db.get(), bills, TKomstarSettings{}, QStringLiteral("2026_11"))[2]).split(u'\n');
    EXPECT_EQ(sale.value(0).section(u';', 11), QStringLiteral("171.64;17.16;188.80;1"));
}

TEST_F(KomstarExport, SplitByTheDocumentsKindOfCalls)
{
    exec(su.get(), "update bills set doc_no = 1 where bill_id = " + std::to_string(bills[1]));
    EXPECT_TRUE(LoadKomstarSettings(db.get()).VolumesView.isEmpty());
    EXPECT_FALSE(LoadKomstarSettings(db.get()).Split);
    exec(su.get(), "delete from global_params where param_code = 'komstar_div_by_call_type'");
    exec(su.get(), "insert into global_params (param_code, value) values ('komstar_div_by_call_type', ' 1 ')");
    const TKomstarSettings s = LoadKomstarSettings(db.get());
    ASSERT_TRUE(s.Split);
    const QList<TPartnerFile> f = LoadKomstarFiles(db.get(), bills, s, QStringLiteral("2026_11"));
    ASSERT_EQ(f.size(), 6);
    EXPECT_EQ(f[0].FileName, QStringLiteral("Объем оказанных услуг по направлениям_2026_11_ВЗ.csv"));
    EXPECT_EQ(f[5].FileName, QStringLiteral("Книга продаж_2026_11_МГМН.csv"));
    EXPECT_EQ(f[4].Label, QStringLiteral("Детализация уступки требований МГМН"));
    // The document without a kind is in the first pass, the private person's in the second.
    EXPECT_EQ(Lines(f[1]), QStringLiteral("2026;11;ООО «Альфа»;SOV-A;01.02.2024;188.80"));
    EXPECT_EQ(Lines(f[0]).count(u'\n'), 1);
    EXPECT_TRUE(f[3].Rows.isEmpty());
    EXPECT_EQ(Lines(f[4]), QStringLiteral("2026;11;Физические лица;---;01.01.1900;0.00"));
    EXPECT_EQ(Lines(f[5]).section(u';', 4, 4), QStringLiteral("Физические лица"));
    // Any other value than 1 gives the three files.
    exec(su.get(), "update global_params set value = 'да' where param_code = 'komstar_div_by_call_type'");
    EXPECT_FALSE(LoadKomstarSettings(db.get()).Split);
}

TEST_F(KomstarExport, VolumesFromAViewOfThisSchemaOnly)
{
    // The view sees the chosen documents and the pass; it lacks the direction's code.
    exec(su.get(), "create view brovix.t_komstar_volumes as select '2026'::text service_year, "
                   "bvx_c1.chosen_pass()::text service_month, 'ВЗ'::text service_type, "
                   "'Т'::text phone_code_name, (select count(*) from bvx_c1.chosen_bills())::int minutes, "
                   "1.5::numeric cost, 0.3::numeric nds");
    exec(su.get(), "grant select on brovix.t_komstar_volumes to brovix_staff");
    TKomstarSettings s;
    s.Split = true;
    s.VolumesView = QStringLiteral(" T_Komstar_Volumes ");
    if (db->InTransaction())
        db->Rollback();
    const QList<TPartnerFile> f = LoadKomstarFiles(db.get(), bills, s, QStringLiteral("2026_11"));
    EXPECT_EQ(Lines(f[0]), QStringLiteral("2026;0;ВЗ;Т;;2;1.5;0.3"));
    EXPECT_EQ(Lines(f[3]), QStringLiteral("2026;1;ВЗ;Т;;2;1.5;0.3"));
    // The work rows are taken back, and with them the transaction begun for them; work of an
    // open transaction stays.
    EXPECT_FALSE(db->InTransaction());
    db->Execute(QStringLiteral("insert into params_tmp (id, code) values (7, 'z')"), QVariantList{}, TbuDBQueryOptions());
    ASSERT_TRUE(db->InTransaction());
    LoadKomstarFiles(db.get(), bills, s, QStringLiteral("2026_11"));
    EXPECT_TRUE(db->InTransaction());
    EXPECT_EQ(db->Select(QStringLiteral("select count(*) from params_tmp where code = 'z'"), QVariantList{}).toInt(), 1);
    db->Rollback();
    EXPECT_EQ(db->Select(QStringLiteral("select (select count(*) from params_tmp) + (select count(*) from bills_tmp)"),
                         QVariantList{}).toInt(), 0);
    // A name that is no view of this schema is refused, whatever it holds.
    for (const char *name : {"no_such_view", "bills", "t_komstar_volumes; drop table bills", "pg_catalog.pg_class"}) {
        s.VolumesView = QString::fromUtf8(name);
        EXPECT_THROW(LoadKomstarFiles(db.get(), bills, s, QStringLiteral("2026_11")), EbvxException) << name;
    }
    EXPECT_EQ(scalar(su.get(), "select count(*) from bills where bill_id = " + std::to_string(bills[0])), "1");
}
