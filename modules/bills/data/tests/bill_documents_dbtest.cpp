// The documents of a demo client made from its December charges through the routines the tab
// calls: a calculation keeps nothing, a run numbers and commits, a second run makes nothing, and
// re-issue and delete are one unit of work each, refused for a paid document.
#include "modules_session.h"

#include "billing/data/bill_making_routines.h"
#include "bills/data/bill_documents.h"

#include <gtest/gtest.h>

namespace {

class BillDocuments : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The documents are made by the billing module, as the programs register it.
        RegisterBillMaking();
        client = Q("select client_id from client_contracts where export_code = 'CNT-2001'").toLongLong();
        ASSERT_GT(client, 0);
        // Each test starts from the demo's charges, none billed.
        const QString clean = QStringLiteral(
            "begin\ndelete from payment_bill_links where bill_id in (select bill_id from bills where client_id = %1);\n"
            "delete from joper where bill_id in (select bill_id from bills where client_id = %1);\n"
            "update soper set bill_id = null, bill_entry_id = null where bill_id in (select bill_id from bills where client_id = %1);\n"
            "delete from bills where client_id = %1;\nupdate numerators set last_value = 0 where numerator_id in (201, 202);\nend;")
                                  .arg(client);
        s.DB()->Execute(clean, QVariantList{}, {});
        s.DB()->Commit();
        groups.clear();
        for (const TBillDocuments::TChoice &g : TBillDocuments::ServiceGroups(s.DB(), client))
            groups << g.Id;
        ASSERT_FALSE(groups.isEmpty());
    }
    QString Q(const QString &sql) { return s.DB()->Select(sql, QVariantList{}).toString(); }
    TBillDocuments::TMakeRequest December(bool calc)
    {
        TBillDocuments::TMakeRequest r;
        r.ClientId = client;
        r.DocTypes = {201, 202};
        r.ServiceGroups = groups;
        r.From = QDate(2026, 12, 1);
        r.To = QDate(2026, 12, 31);
        r.BillDate = QDateTime(QDate(2027, 1, 1), QTime(0, 0));
        r.Numerate = true;
        r.CalcMode = calc;
        return r;
    }
    QString ClientBills() { return Q(QStringLiteral("select count(*) from bills where client_id = %1").arg(client)); }

    TModulesSession s;
    qint64 client = 0;
    QList<qint64> groups;
};

} // namespace

TEST_F(BillDocuments, ACalculationShowsTheDocumentsAndKeepsNothing)
{
    const TBillDocuments::TMakeResult calc = TBillDocuments::Make(s.DB(), December(true));
    EXPECT_TRUE(calc.Ids.isEmpty());
    ASSERT_FALSE(calc.Bills.isEmpty());
    EXPECT_FALSE(calc.Entries.isEmpty());
    EXPECT_FALSE(calc.Log.isEmpty());
    for (const TBillDocuments::TBill &b : calc.Bills)
        EXPECT_TRUE(b.Number.isEmpty()) << "a calculation takes no number";
    EXPECT_EQ(ClientBills(), QStringLiteral("0"));
    EXPECT_EQ(Q("select sum(last_value) from numerators where numerator_id in (201, 202)"), QStringLiteral("0"));
    EXPECT_FALSE(s.DB()->InTransaction());

    // The real run makes the same documents, numbered without gaps from 1, and commits them.
    const TBillDocuments::TMakeResult made = TBillDocuments::Make(s.DB(), December(false));
    ASSERT_EQ(made.Ids.size(), calc.Bills.size());
    QStringList totals, calcTotals, numbers;
    for (int i = 0; i < made.Bills.size(); ++i) {
        totals << made.Bills[i].Total;
        calcTotals << calc.Bills[i].Total;
        numbers << made.Bills[i].Number;
    }
    EXPECT_EQ(totals, calcTotals);
    EXPECT_TRUE(numbers.contains(QStringLiteral("СЧ-1")) && numbers.contains(QStringLiteral("АК-1")))
        << numbers.join(u' ').toStdString();
    EXPECT_EQ(ClientBills(), QString::number(made.Ids.size()));
    // What the entries of the documents sum to is their total, to the kopeck.
    EXPECT_EQ(Q(QStringLiteral("select count(*) from bills b where b.client_id = %1 and b.total_sum <> "
                               "(select sum(e.amount) from doc_entries e where e.bill_id = b.bill_id)")
                    .arg(client)),
              QStringLiteral("0"));
    EXPECT_TRUE(TBillDocuments::Make(s.DB(), December(false)).Ids.isEmpty()) << "nothing is billed twice";
}

TEST_F(BillDocuments, ReissueKeepsTheNumberAndAFailureUndoesTheWholeRun)
{
    const TBillDocuments::TMakeResult made = TBillDocuments::Make(s.DB(), December(false));
    ASSERT_GE(made.Bills.size(), 2);
    const TBillDocuments::TBill bill = made.Bills[0];
    ASSERT_EQ(bill.DocType, QStringLiteral("Счёт"));
    s.DB()->Execute(QStringLiteral("update soper set amount = amount + 1 where bill_id = :1"), QVariantList{bill.Id}, {});
    s.DB()->Commit();
    const QList<qint64> again = TBillDocuments::Remake(s.DB(), {bill.Id}, false);
    ASSERT_EQ(again.size(), 1);
    const TBillDocuments::TBill remade = TBillDocuments::BillsByIds(s.DB(), again).value(0);
    EXPECT_EQ(remade.Number, bill.Number);
    EXPECT_NE(remade.Total, bill.Total);

    // A paid document in the list: nothing of the run stays, the first document included.
    const qint64 other = made.Bills[1].Id;
    s.DB()->Execute(QStringLiteral("update bills set payed_sum = 1 where bill_id = :1"), QVariantList{other}, {});
    s.DB()->Commit();
    EXPECT_ANY_THROW(TBillDocuments::Remake(s.DB(), {again[0], other}, false));
    EXPECT_FALSE(s.DB()->InTransaction());
    EXPECT_EQ(Q(QStringLiteral("select count(*) from bills where bill_id = %1").arg(again[0])), QStringLiteral("1"));
    EXPECT_ANY_THROW(TBillDocuments::Delete(s.DB(), {other}));
    // An unpaid one goes, and its charges are free for the next run.
    TBillDocuments::Delete(s.DB(), {again[0]});
    EXPECT_EQ(Q(QStringLiteral("select count(*) from soper where bill_id = %1").arg(again[0])), QStringLiteral("0"));
    EXPECT_EQ(TBillDocuments::Make(s.DB(), December(false)).Ids.size(), 1);
}

TEST_F(BillDocuments, TheCallersPendingWritesAreNeverCommittedOnItsBehalf)
{
    s.DB()->StartTransaction();
    s.DB()->Execute(QStringLiteral("update clients set remark = 'pending' where client_id = :1"), QVariantList{client}, {});
    EXPECT_ANY_THROW(TBillDocuments::Make(s.DB(), December(false)));
    EXPECT_TRUE(s.DB()->InTransaction());
    s.DB()->Rollback();
    EXPECT_EQ(ClientBills(), QStringLiteral("0"));
}
