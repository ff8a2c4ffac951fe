// The accounting export over the demo database: documents and lines read in the chosen order
// with exact sums, the quantity rule of the line types, and an installation's view that sees only
// the chosen documents, refused by name when it is no view of the schema, and leaving nothing
// pending or committed.
#include "docoutput/data/c1_export.h"

#include "ground/exceptions.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

using namespace bvxtest;

namespace {

// The tests read two bills, made by su in SetUp, through the operator's connection db.
// LoadC1Documents gives them with their lines, BuildC1Table turns them into a flat table or a list
// of errors, and CsvBytes and DbfBytes write that table out. LoadC1ViewTable is the other way to a
// table: its columns and rows come from a database view. Sums stay decimal texts on the whole
// path, so the tests compare them digit by digit.
class C1Export : public ::testing::Test
{
protected:
    void SetUp() override
    {
        su = connectTestDb();
        exec(su.get(), "set search_path = brovix, oracle, pg_catalog");
        // Without export codes BuildC1Table gives errors and no rows. Setting this one in every
        // SetUp also repairs it after the test that replaces it with "-".
        exec(su.get(), "update doc_types set export_code = 'СЧЕТ' where doc_type_id = 201");
        exec(su.get(), "update bill_entry_types set export_code = 'AP', export_value_sum = 1 where name = 'Абонентская плата'");
        // k numbers the two bills: dated 2 and 3 December 2026, with totals of 1234567890.1234 and
        // 2469135780.2468. The transaction id in the bill number keeps numbers of separate runs
        // apart.
        const std::string ids = scalar(su.get(),
            "with b as (insert into bills (client_id, contract_id, service_group_id, doc_type_id, begin_date, end_date, "
            "bill_date, total_sum, nds_sum, currency, bill_number) select cc.client_id, cc.contract_id, "
            "(select min(service_group_id) from service_groups sg where sg.contract_id = cc.contract_id), 201, "
            "timestamp '2026-11-01', timestamp '2026-11-30', timestamp '2026-12-01' + k * interval '1 day', "
            "1234567890.1234 * k, 0.33, 'RUB', 'C1-' || k || '-' || txid_current() from client_contracts cc cross join generate_series(1, 2) k "
            "where cc.export_code = 'CNT-2001' returning bill_id, service_group_id, total_sum) "
            "select string_agg(bill_id::text, ',' order by bill_id) from b");
        for (const QString &s : QString::fromStdString(ids).split(u','))
            bills << s.toLongLong();
        // Fails if the contract is not there or matches more than once. A fatal failure here
        // leaves SetUp before db is set and skips the test body, so TearDown has to cope with a
        // null db.
        ASSERT_EQ(bills.size(), 2);
        const std::string first = std::to_string(bills[0]);
        // Only the first bill gets lines, and the one with sort_order 2 is listed first, so an
        // export that ignored the order would show it. The amounts 1234567890.0234 + 0.1 make up
        // the bill's total of 1234567890.1234.
        exec(su.get(), "insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, name, bill_id, currency, "
                       "entry_type_id, sort_order, value_sum, begin_dt, end_dt) select b.service_group_id, 201, "
                       "timestamp '2026-11-01', v.amount, v.name, b.bill_id, 'RUB', "
                       "(select bill_entry_type_id from bill_entry_types where name = 'Абонентская плата'), v.n, v.qty, "
                       "timestamp '2026-11-01', timestamp '2026-11-30' from bills b cross join (values "
                       "(2, 'вторая', 0.1, 2.5), (1, 'первая', 1234567890.0234, 3)) v(n, name, amount, qty) "
                       "where b.bill_id = " + first);
        db = makeConn();
    }
    void TearDown() override
    {
        if (db && db->InTransaction())
            db->Rollback();
    }
    PGconnPtr su;
    std::unique_ptr<TbvxOraConnection> db;
    QList<qint64> bills;
};

TEST_F(C1Export, DocumentsInTheChosenOrderWithExactSums)
{
    // Asked for in the reverse of their id order, so a result sorted by id would fail.
    const QList<TC1Document> docs = LoadC1Documents(db.get(), {bills[1], bills[0]});
    ASSERT_EQ(docs.size(), 2);
    EXPECT_EQ(docs[0].BillId, bills[1]);
    EXPECT_EQ(docs[1].TotalSum, QStringLiteral("1234567890.1234"));
    ASSERT_EQ(docs[1].Lines.size(), 2);
    EXPECT_EQ(docs[1].Lines[0].Name, QStringLiteral("первая"));
    EXPECT_EQ(docs[1].Lines[0].Period, QStringLiteral("01.11.2026 - 30.11.2026"));

    const TC1Result r = BuildC1Table(docs, C1Options(db.get(), false, false, false));
    ASSERT_TRUE(r.Errors.isEmpty()) << r.Errors.join(u'\n').toStdString();
    // Two documents and the two lines of one of them: 2 + 2 = 4 rows.
    ASSERT_EQ(r.Table.Rows.size(), 4);
    const QByteArray csv = CsvBytes(r.Table, TTableCodePage::Windows);
    // The table's numbers get their column's four decimals only when written: the amount 0.1
    // becomes 0.1000, and the quantities 3 and 2.5, the entries' value_sum, become 3.0000 and
    // 2.5000.
    EXPECT_TRUE(csv.contains(",\"1234567890.0234\",\"0.0000\",\"20.0000\",\"3.0000\",")) << csv.constData();
    EXPECT_TRUE(csv.contains(",\"0.1000\",\"0.0000\",\"20.0000\",\"2.5000\",")) << csv.constData();
    const QByteArray dbf = DbfBytes(r.Table, TTableCodePage::Windows, QDate(2026, 12, 28));
    // The second bill's total, 2 * 1234567890.1234, right-aligned with blanks before it.
    EXPECT_TRUE(dbf.contains("      2469135780.2468")) << "exact to the last digit";
    EXPECT_FALSE(db->InTransaction());
}

// The documents are read in no order and put back in the chosen one: a document chosen twice
// comes twice with its lines, an id that names no document is left out.
TEST_F(C1Export, TheChosenOrderHoldsForRepeatsAndUnknownIds)
{
    const QList<TC1Document> docs = LoadC1Documents(db.get(), {bills[0], -1, bills[1], bills[0]});
    // Four ids are given and -1 drops out without an error, so the repeat of bills[0] moves up to
    // index 2.
    ASSERT_EQ(docs.size(), 3);
    EXPECT_EQ(docs[0].BillId, bills[0]);
    EXPECT_EQ(docs[1].BillId, bills[1]);
    EXPECT_EQ(docs[2].BillId, bills[0]);
    for (int i : {0, 2}) {
        ASSERT_EQ(docs[i].Lines.size(), 2) << i;
        EXPECT_EQ(docs[i].Lines[0].Name, QStringLiteral("первая"));
        // Still the plain text "0.1": loading does not pad the decimals.
        EXPECT_EQ(docs[i].Lines[1].TotalSum, QStringLiteral("0.1"));
        EXPECT_EQ(docs[i].BillDate, QDate(2026, 12, 2));
    }
    // A document without lines is still returned, with an empty list.
    EXPECT_TRUE(docs[1].Lines.isEmpty());
    EXPECT_EQ(docs[1].EndDate, QDate(2026, 11, 30));
}

TEST_F(C1Export, ACodeMissingBlocksTheFile)
{
    // A lone "-" counts as no code. Both bills are of this type, hence one error for each, and the
    // table stays empty rather than holding part of the documents.
    exec(su.get(), "update doc_types set export_code = '-' where doc_type_id = 201");
    const TC1Result r = BuildC1Table(LoadC1Documents(db.get(), bills), C1Options(db.get(), false, false, false));
    EXPECT_EQ(r.Errors.size(), 2);
    EXPECT_TRUE(r.Table.Rows.isEmpty());
}

TEST_F(C1Export, AViewSeesOnlyTheChosenDocumentsAndLeavesNothingBehind)
{
    const TTable t = LoadC1ViewTable(db.get(), QStringLiteral("C1_EXPORT_DEMO"), {bills[0]}, QDate(2026, 11, 1),
                                     QDate(2026, 11, 30), QDate(2026, 12, 28));
    // SetUp made two bills, so a single row shows that the view was limited to the id passed in.
    ASSERT_EQ(t.Rows.size(), 1);
    QStringList names;
    for (const TTableColumn &c : t.Columns)
        names << c.Name;
    EXPECT_EQ(names.join(u','), QStringLiteral("DOC_NUM,BILL_DATE,TOTAL_SUM,CLIENT_CODE,EXP_DATE,EXP_BEG_DT,EXP_END_DT"));
    EXPECT_EQ(t.Columns[1].Kind, TTableColumn::Date) << "date-times all at midnight";
    EXPECT_EQ(t.Rows[0][1].toDate(), QDate(2026, 12, 2));
    EXPECT_EQ(t.Rows[0][2].toString(), QStringLiteral("1234567890.1234"));
    EXPECT_EQ(t.Columns[2].Kind, TTableColumn::Number);
    // The scale follows the value: 1234567890.1234 has four decimals.
    EXPECT_EQ(t.Columns[2].Decimals, 4);
    // The three dates passed in differ, so a mix-up would show: column 5 holds the start of the
    // period, column 4 the last argument.
    EXPECT_EQ(t.Rows[0][5].toDate(), QDate(2026, 11, 1));
    EXPECT_EQ(t.Rows[0][4].toDate(), QDate(2026, 12, 28));
    // Asked on db and not on su, so that rows left uncommitted or visible only to this session
    // would be counted too.
    EXPECT_EQ(db->Select(QStringLiteral("select count(*) from bills_tmp"), QVariantList{}).toInt(), 0);

    // Each name fails differently: text that is no name, a relation of the system catalog, a table
    // where a view is needed, and a name that does not exist.
    for (const char *name : {"bills; drop table bills", "pg_class", "bills", "nope"}) {
        EXPECT_THROW(LoadC1ViewTable(db.get(), QString::fromLatin1(name), bills, {}, {}, {}), Exception) << name;
    }
    // Both bills are still there after the refused calls, the first of which carried a drop
    // statement in its name.
    EXPECT_EQ(scalar(su.get(), "select count(*) from bills where bill_id in (" + std::to_string(bills[0]) + ", "
                                   + std::to_string(bills[1]) + ")"),
              "2");
}

} // namespace
