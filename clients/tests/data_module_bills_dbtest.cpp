// Bills made through the clients program's data module over the test database, reselected into the
// caller's containers, and the numbering of contracts.
#include "clients_dm_fixture.h"

namespace {

// The three runs share one database, so their order matters: the March run makes two bills, its
// repeat finds nothing left to bill, and the April calculation must leave the count at 2. The
// results are read over a second connection, which sees just what was committed.
TEST_F(ClientsDM, BillsForTwoContractsOnceAndNumbered)
{
    // QDateTime turns a null QTime beside a valid date into midnight, so the period runs from
    // 2026-03-01 00:00 to 2026-03-31 00:00.
    const TDateTime from = QDateTimeToDateTime(QDateTime(QDate(2026, 3, 1), QTime()));
    const TDateTime to = QDateTimeToDateTime(QDateTime(QDate(2026, 3, 31), QTime()));
    TPKIntArray ids;
    {
        bvxtest::SinkGuard boxes(IDOK);
        ASSERT_TRUE(dm->MakeBills(ids, from, to, to, {1, 2}, {1, 3}, false, QStringLiteral("all"), nullptr, nullptr,
                                  nullptr, true, QString(), 0));
        EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
    }
    ASSERT_EQ(ids.size(), 2);
    auto c = bvxtest::connectTestDb();
    // '1:150.10:Б-1' reads contract 1, sum 150.10, number Б-1. A bill with a null in one of the
    // parts would vanish from the text, because || gives null then and string_agg skips nulls.
    EXPECT_EQ(scalar(c.get(), "select string_agg(contract_id || ':' || total_sum || ':' || bill_number, ' ' order by bill_id)"
                              " from bills"),
              "1:150.10:Б-1 3:7.00:Б-2");
    EXPECT_EQ(scalar(c.get(), "select count(*) from soper where bill_entry_id is null"), "1") << "April stays";
    // A second run for the same period makes nothing new.
    TPKIntArray again{99};
    {
        bvxtest::SinkGuard boxes(IDOK);
        ASSERT_TRUE(dm->MakeBills(again, from, to, to, {1}, {1, 3}, false, QStringLiteral("all"), nullptr, nullptr,
                                  nullptr, true, QString(), 0));
    }
    // The list went in holding 99, so an empty list shows that MakeBills clears what the caller
    // passes instead of adding to it. Finding nothing to bill is still a success.
    EXPECT_TRUE(again.isEmpty());
    EXPECT_EQ(scalar(c.get(), "select count(*) from bills"), "2");
    // Calculation mode keeps nothing.
    const TDateTime aprFrom = QDateTimeToDateTime(QDateTime(QDate(2026, 4, 1), QTime()));
    const TDateTime aprTo = QDateTimeToDateTime(QDateTime(QDate(2026, 4, 30), QTime()));
    {
        bvxtest::SinkGuard boxes(IDOK);
        ASSERT_TRUE(dm->MakeBills(again, aprFrom, aprTo, aprTo, {1}, {3}, true, QStringLiteral("all"), nullptr, nullptr,
                                  nullptr, false, QString(), 0));
    }
    // A calculation reports the id of the bill it made although the bill is gone afterwards, so
    // such an id finds no row in bills.
    EXPECT_EQ(again.size(), 1);
    EXPECT_EQ(scalar(c.get(), "select count(*) from bills"), "2");
}

// MakeBills refuses to run while the connection has an open transaction: it returns false after
// one box and neither commits nor rolls back. The pending remark of client 2 is the witness.
TEST_F(ClientsDM, BillMakingLeavesTheCallersWorkAlone)
{
    TbuDBConnection *db = dm->DBConnection();
    db->StartTransaction();
    bvxtest::execute(*db, QStringLiteral("update clients set remark = 'pending' where client_id = 2"));
    TPKIntArray ids;
    bvxtest::SinkGuard boxes(IDOK);
    // The zero dates draw no complaint of their own: the single box is about the open transaction.
    EXPECT_FALSE(dm->MakeBills(ids, 0, 0, 0, {1}, {3}, false, QStringLiteral("all"), nullptr, nullptr, nullptr, false,
                               QString(), 0));
    ASSERT_EQ(bvxtest::Boxes::seen.size(), 1);
    EXPECT_TRUE(bvxtest::Boxes::seen[0].Text.contains(QStringLiteral("незавершённая транзакция")));
    EXPECT_TRUE(db->InTransaction()) << "the caller's transaction is still open";
    db->Rollback();
    auto c = bvxtest::connectTestDb();
    // Read over another connection after the rollback. Had MakeBills committed on its way out,
    // 'pending' would have survived the rollback and would show here.
    EXPECT_EQ(scalar(c.get(), "select coalesce(remark, '') from clients where client_id = 2"), "");
}

// Each step starts from the numbers the step before left: Cancel gives none, OK gives К-101 to
// contract 2 and К-102 to contract 3, and a refusal by the callback must leave those two as they
// are.
TEST_F(ClientsDM, NumberingContracts)
{
    Ttbclient_contracts *cc = dm->Bindings()->client_contracts();
    cc->__Container()->SQLCheckUp(true, true);
    QList<TbuRecord> list;
    for (int id : {2, 3}) {
        TbuRecord r = nullptr;
        ASSERT_TRUE(cc->__Container()->Locate(QStringLiteral("contract_id"), std::initializer_list<QVariant>{id}, r));
        list << r;
    }
    {
        bvxtest::SinkGuard boxes(IDCANCEL);
        EXPECT_FALSE(NumerateContracts(dm.get(), list, dm->ShowNumerationProblems));
    }
    auto c = bvxtest::connectTestDb();
    // count(contract_no) skips nulls, so 0 means that not one contract in the table got a number.
    EXPECT_EQ(scalar(c.get(), "select count(contract_no) from client_contracts"), "0");
    {
        bvxtest::SinkGuard boxes(IDOK);
        EXPECT_TRUE(NumerateContracts(dm.get(), list, dm->ShowNumerationProblems));
    }
    EXPECT_EQ(scalar(c.get(), "select string_agg(contract_no, ' ' order by contract_id) from client_contracts"),
              "К-101 К-102");
    // The marked-contracts check declines: nothing stays.
    dm->ShowNumerationProblems = [] { return false; };
    {
        bvxtest::SinkGuard boxes(IDOK);
        // The boxes are answered with OK here, so the refusal can come just from the callback's
        // false.
        EXPECT_FALSE(NumerateContracts(dm.get(), list, dm->ShowNumerationProblems));
    }
    EXPECT_EQ(scalar(c.get(), "select string_agg(contract_no, ' ' order by contract_id) from client_contracts"),
              "К-101 К-102");
    // Cleared so that the callback cannot be the reason why the next numbering fails.
    dm->ShowNumerationProblems = nullptr;
    // Without a numerator the error names the contract.
    Sql("delete from numerators where obj_type = 1;");
    {
        bvxtest::SinkGuard boxes(IDOK);
        EXPECT_FALSE(NumerateContracts(dm.get(), list, dm->ShowNumerationProblems));
        // Must hold before last() is called, which is not allowed on an empty list.
        ASSERT_FALSE(bvxtest::Boxes::seen.isEmpty());
        EXPECT_TRUE(bvxtest::Boxes::seen.last().Text.contains(QStringLiteral("при нумерации договоров Д-2")))
            << bvxtest::Boxes::seen.last().Text.toStdString();
    }
    // Puts a numerator for contracts back; its last_value of 102 agrees with К-102, the last
    // number given above.
    Sql("insert into numerators (numerator_id, obj_type, prefix, last_value) values (2, 1, 'К-', 102);");
}

TEST_F(ClientsDM, MadeBillsAreReselectedIntoTheCallersContainers)
{
    // The entries container carries its own query, limited to the bills listed in bills_tmp, so
    // its rows can be read just while that list is filled. The check at the end of the loop finds
    // the list empty again after the call.
    const auto doc = ParseXMLText(R"~(<?xml version="1.0" encoding="UTF-8"?>
        <database-definition version="1.0"><scheme>
        <container name="t_new_bills" refname="bills" alias="b">
          <field name="bill_id" type="integer" options="primarykey"/>
          <field name="service_group_id" type="integer"/>
          <field name="bill_number" type="string"/>
        </container>
        <container name="t_new_entries" refname="doc_entries" alias="e">
          <field name="doc_entry_id" type="integer" options="primarykey"/>
          <field name="bill_id" type="integer"/>
          <field name="amount" type="string"/>
          <sql:select><![CDATA[select %select-fields% from doc_entries e
 where e.bill_id in (select bill_id from bills_tmp) %and-where%]]></sql:select>
        </container>
        </scheme></database-definition>)~", false);
    // Built on the data module's connection, so its containers read in the same session and can
    // see bills that are not committed.
    TbuDatabase own(dm->DBConnection());
    LoadSchemeDefinition(doc.get(), &own, true, false, QString());
    TbuDataContainer *bills = own.GetContainer(QStringLiteral("t_new_bills"));
    TbuDataContainer *entries = own.GetContainer(QStringLiteral("t_new_entries"));
    const TDateTime aprFrom = QDateTimeToDateTime(QDateTime(QDate(2026, 4, 1), QTime()));
    const TDateTime aprTo = QDateTimeToDateTime(QDateTime(QDate(2026, 4, 30), QTime()));
    auto c = bvxtest::connectTestDb();
    // The count is taken here and compared later, so the test does not depend on how many bills
    // the table already holds.
    const std::string before = scalar(c.get(), "select count(*) from bills");
    for (const bool numerate : {false, true}) {
        SCOPED_TRACE(numerate ? "numbered" : "not numbered");
        // Without clearing, the second pass would start with the two bills of the first and end
        // with four instead of two.
        bills->Clear();
        entries->Clear();
        // What the caller showed before stays: the bills made are appended.
        bills->AddRecord({999, 1, QStringLiteral("прежний")});
        TPKIntArray ids;
        {
            bvxtest::SinkGuard boxes(IDOK);
            ASSERT_TRUE(dm->MakeBills(ids, aprFrom, aprTo, aprTo, {1}, {3}, true, QStringLiteral("all"), bills, entries,
                                      nullptr, numerate, QString(), 0));
            EXPECT_TRUE(bvxtest::Boxes::seen.isEmpty()) << bvxtest::Boxes::seen.value(0).Text.toStdString();
        }
        ASSERT_EQ(ids.size(), 1);
        ASSERT_EQ(bills->Records()->Count(), 2);
        // Record 0 is the caller's own row 999 and record 1 the bill just made; the count asserted
        // above makes this index valid.
        const TbuRecord made = (*bills->Records())[1];
        EXPECT_EQ(bills->FieldByName(u"bill_id")->GetAsInteger(made), ids[0]);
        EXPECT_EQ(bills->FieldByName(u"service_group_id")->GetAsInteger(made), 3);
        EXPECT_TRUE(bills->FieldByName(u"bill_number")->IsNull(made)) << "a calculation takes no number";
        ASSERT_EQ(entries->Records()->Count(), 1);
        EXPECT_EQ(entries->FieldByName(u"amount")->GetAsString((*entries->Records())[0]), QStringLiteral("9"));
        // A calculation keeps nothing in the database, the list of shown bills included.
        EXPECT_EQ(scalar(c.get(), "select count(*) from bills"), before);
        // Asked on the data module's connection, since rows left there uncommitted would not show
        // on the second one.
        EXPECT_EQ(dm->DBConnection()->Select(QStringLiteral("select count(*) from bills_tmp"), QVariantList{}).toInt(), 0);
    }
}

} // namespace
