// Document searches over a small fixture of documents of two demo clients: what each condition
// finds and what it leaves out, the states and flags loaded with the documents, the entries and
// related documents, and that a search leaves the connection as it found it, also when it fails.
// Numbering of a list of documents is one unit of work over exactly those documents.
#include "modules_session.h"

#include "bills/data/bill_documents.h"
#include "bills/data/bill_search.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

using P = TBillSearch::TParams;

// Each test gets a new fixture object with its own session, and SetUp builds the five documents
// anew. There is no TearDown: what a test leaves in the bills table under the base T73 is deleted
// by the next SetUp, so that base must stay reserved for these tests.
class BillSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Exec(QStringLiteral("delete from bills where bill_base = 'T73'"));
        // Q hands back a single value, so the three ids travel as one comma-separated text: a[0]
        // is the contract, a[1] the client, a[2] the service group.
        const QStringList a = Q(QStringLiteral("select cc.contract_id || ',' || cc.client_id || ',' || sg.service_group_id "
                                               "from client_contracts cc join service_groups sg on sg.contract_id = cc.contract_id "
                                               "where cc.export_code like 'CNT-2%' and cc.export_code <> 'CNT-2001' "
                                               "order by cc.client_id, sg.service_group_id limit 1"))
                                  .split(u',');
        // The same lookup with the first client shut out, so that a and b belong to two different
        // clients and a search by client can tell them apart.
        const QStringList b = Q(QStringLiteral("select cc.contract_id || ',' || cc.client_id || ',' || sg.service_group_id "
                                               "from client_contracts cc join service_groups sg on sg.contract_id = cc.contract_id "
                                               "where cc.export_code like 'CNT-2%' and cc.export_code <> 'CNT-2001' "
                                               "and cc.client_id <> %1 order by cc.client_id, sg.service_group_id limit 1")
                                    .arg(a.value(1)))
                                  .split(u',');
        // A fatal failure in SetUp keeps the test body from running, so a database without the
        // demo contracts fails here and not at an index out of range.
        ASSERT_EQ(a.size(), 3);
        ASSERT_EQ(b.size(), 3);
        clientA = a[1].toLongLong();
        clientB = b[1].toLongLong();
        // The operator and the group are not removed between tests, so a second insert has to pass
        // over the rows already there.
        Exec(QStringLiteral("insert into operators (oper_code, name) values ('T73', 'Оператор Т') on conflict do nothing"));
        Exec(QStringLiteral("insert into bill_groups (bill_group_id, name) values (73, 'Группа Т') on conflict do nothing"));
        // December of client A: its bill, one enclosing the month, November's, a paid act and
        // numbers that tell the pattern's characters apart; one document of client B.
        dec = Bill(a, 201, "2026-12-01", "2026-12-31", "2027-01-01", "1000.00", "T73-A_B", "180.00");
        // This number differs from T73-A_B only where that one has an underscore. A search that
        // let SQL treat the underscore as a wildcard would find both.
        around = Bill(a, 201, "2026-11-15", "2027-01-15", "2027-01-16", "300.00", "T73-AXB");
        nov = Bill(a, 201, "2026-11-01", "2026-11-30", "2026-12-01", "500.00", "T73-O'R", "90.00");
        paid = Bill(a, 202, "2026-12-01", "2026-12-31", "2027-01-02", "200.00", "T73-ACT1");
        other = Bill(b, 201, "2026-12-01", "2026-12-31", "2027-01-01", "750.00", "T73-B1");
        // Payment is set up through the sums alone: 200 of 200 makes this document fully paid, and
        // 100 of 1000 in the next statement makes December's bill partly paid. No payment state is
        // written to bill_states here.
        Exec(QStringLiteral("update bills set payed_sum = total_sum where bill_id = %1").arg(paid));
        Exec(QStringLiteral("update bills set payed_sum = 100, oper_code = 'T73', bill_group_id = 73 where bill_id = %1").arg(dec));
        Exec(QStringLiteral("insert into bill_states (bill_id, bill_state_type_id, create_dt) select %1, bill_state_type_id, "
                            "timestamp '2027-01-05' from bill_state_types where code in ('PRINTED', 'SENT')")
                 .arg(nov));
        Exec(QStringLiteral("insert into bill_states (bill_id, bill_state_type_id, create_dt) select %1, bill_state_type_id, "
                            "timestamp '2026-12-20' from bill_state_types where code = 'REGISTERED'")
                 .arg(dec));
        // The payment date lies in February 2027, apart from the periods, document dates and state
        // dates of the fixture, so a search by payment date cannot succeed through one of those.
        Exec(QStringLiteral("insert into joper (account_id, oper_dt, amount, bill_id, oper_type) select account_id, "
                            "timestamp '2027-02-03', 200, %1, 'I' from accounts limit 1")
                 .arg(paid));
        // Entries: a negative one on December's bill, a manual one on the other client's.
        Exec(QStringLiteral("insert into doc_entries (service_group_id, doc_type_id, entry_dt, amount, nds_sum, name, bill_id, "
                            "sort_order, is_manual) values "
                            "(%1, 201, timestamp '2026-12-01', 1100.00, 198.00, 'Абонентская плата', %2, 1, 0), "
                            "(%1, 201, timestamp '2026-12-01', -100.00, -18.00, 'Перерасчёт <старый>', %2, 2, 0), "
                            "(%3, 201, timestamp '2026-12-01', 750.00, 125.00, 'Разовая услуга', %4, 1, 1)")
                 .arg(a[2])
                 .arg(dec)
                 .arg(b[2])
                 .arg(other));
        // Committed, so that a test starts with no open transaction, a rollback inside a test does
        // not take the fixture away, and a second session can see it.
        s.DB()->Commit();
        state = [&](const char *code) {
            return Q(QStringLiteral("select bill_state_type_id from bill_state_types where code = '%1'")
                         .arg(QLatin1String(code)))
                .toLongLong();
        };
    }

    // AOwner holds contract, client, service group, while the insert names contract, service
    // group, client; hence the indexes 0, 2, 1. The number stands between $n$ marks, so one with
    // an apostrophe, such as T73-O'R, needs no escaping.
    qint64 Bill(const QStringList &AOwner, int ADocType, const char *ABegin, const char *AEnd, const char *ADate,
                const char *ATotal, const char *ANumber, const char *ANds = "0")
    {
        Exec(QStringLiteral("insert into bills (contract_id, service_group_id, client_id, doc_type_id, begin_date, "
                                "end_date, bill_date, total_sum, nds_sum, bill_number, bill_base, currency) values "
                                "(%1, %2, %3, %4, '%5', '%6', '%7', %8, %9, $n$%10$n$, 'T73', 'RUB')")
                     .arg(AOwner[0], AOwner[2], AOwner[1])
                     .arg(ADocType)
                     .arg(QLatin1String(ABegin), QLatin1String(AEnd), QLatin1String(ADate), QLatin1String(ATotal),
                          QLatin1String(ANds), QString::fromUtf8(ANumber)));
        // currval gives the value this session last drew from the sequence, so it must follow the
        // insert on the same connection; inserts by other sessions do not disturb it.
        return Q(QStringLiteral("select currval('bills_seq')")).toLongLong();
    }
    QString Q(const QString &ASql) { return s.DB()->Select(ASql, QVariantList{}).toString(); }
    void Exec(const QString &ASql) { s.DB()->Execute(ASql, QVariantList{}, {}); }

    // The ids of the fixture's documents a search finds.
    QSet<qint64> Found(const P &AParams)
    {
        // The demo clients may own other documents as well, so everything but the fixture's five
        // is dropped. Being a set, the result shows neither the order nor a document returned
        // twice.
        QSet<qint64> out;
        for (const TBillSearch::TBill &b : TBillSearch::Find(s.DB(), AParams))
            if (QSet<qint64>{dec, around, nov, paid, other}.contains(b.Id))
                out.insert(b.Id);
        return out;
    }
    // Everything except the clients keeps its default, so a test adds just the condition it is
    // about.
    P Clients(const QList<qint64> &AIds)
    {
        P p;
        p.Clients = AIds;
        return p;
    }

    TModulesSession s;
    qint64 clientA = 0, clientB = 0, dec = 0, around = 0, nov = 0, paid = 0, other = 0;
    std::function<qint64(const char *)> state;
};

} // namespace

TEST_F(BillSearch, PeriodConditionsByDateMode)
{
    P p = Clients({clientA});
    p.From = QDate(2026, 12, 1);
    p.To = QDate(2026, 12, 31);
    p.DateMode = TBillSearch::dmPeriod;
    // A document whose period encloses the month is found with those inside it.
    EXPECT_EQ(Found(p), (QSet<qint64>{dec, around, paid}));
    p.DateMode = TBillSearch::dmBillDate;
    // The period is still December, but now the document's own date counts: November's bill is
    // dated 1 December, while December's bill is dated 1 January and drops out.
    EXPECT_EQ(Found(p), (QSet<qint64>{nov}));
    p.From = QDate(2027, 1, 1);
    p.To = QDate(2027, 1, 2);
    // The two documents lie exactly on the ends of the period, 1 and 2 January, so both ends
    // belong to it.
    EXPECT_EQ(Found(p), (QSet<qint64>{dec, paid}));
    // The state date without a checked state: a state of any kind in the period.
    p.DateMode = TBillSearch::dmStateDate;
    p.From = QDate(2027, 1, 1);
    p.To = QDate(2027, 1, 31);
    // November's bill got its states on 5 January. December's bill got its own on 20 December,
    // outside this period.
    EXPECT_EQ(Found(p), (QSet<qint64>{nov}));
    // With a checked state only its date counts.
    p.CheckedStates = {state("REGISTERED")};
    // REGISTERED was set on 20 December and the period is still January, while the document that
    // has states in January lacks this one. Moving the start to 1 December below brings December's
    // bill in.
    EXPECT_TRUE(Found(p).isEmpty());
    p.From = QDate(2026, 12, 1);
    EXPECT_EQ(Found(p), (QSet<qint64>{dec}));
    p.CheckedStates.clear();
    p.DateMode = TBillSearch::dmPayDate;
    p.From = QDate(2027, 2, 1);
    p.To = QDate(2027, 2, 28);
    EXPECT_EQ(Found(p), (QSet<qint64>{paid}));
    // An open end.
    p = Clients({clientA});
    p.From = QDate(2026, 12, 2);
    // To is left unset and the date mode is the default. November's bill is out by its period,
    // ended 30 November, and by its date, 1 December; the other three reach past 2 December by
    // both.
    EXPECT_EQ(Found(p), (QSet<qint64>{dec, around, paid}));
}

TEST_F(BillSearch, StatesIncludingThePaymentState)
{
    P p = Clients({clientA, clientB});
    p.CheckedStates = {state("PAYED")};
    EXPECT_EQ(Found(p), (QSet<qint64>{paid}));
    p.CheckedStates = {state("SOMEPAYED")};
    EXPECT_EQ(Found(p), (QSet<qint64>{dec}));
    // Checked states are alternatives: nov is printed but unpaid, paid is paid but not printed,
    // and both are found. A demand for both states at once would find neither.
    p.CheckedStates = {state("PRINTED"), state("PAYED")};
    EXPECT_EQ(Found(p), (QSet<qint64>{nov, paid}));
    p.CheckedStates.clear();
    // One unchecked state is enough to drop a document: paid goes because of PAYED and nov because
    // of SENT.
    p.UncheckedStates = {state("PAYED"), state("SENT")};
    EXPECT_EQ(Found(p), (QSet<qint64>{dec, around, other}));
}

TEST_F(BillSearch, EntryFlagsNumbersAndLookups)
{
    P p = Clients({clientA, clientB});
    p.NegEntries = TBillSearch::tsWith;
    EXPECT_EQ(Found(p), (QSet<qint64>{dec}));
    p.NegEntries = TBillSearch::tsAny;
    p.ManualEntries = TBillSearch::tsWith;
    EXPECT_EQ(Found(p), (QSet<qint64>{other}));
    // The other three documents of client A have no entries at all in the fixture, and they count
    // as being without manual ones.
    p.ManualEntries = TBillSearch::tsWithout;
    EXPECT_EQ(Found(p), (QSet<qint64>{dec, around, nov, paid}));
    p.ManualEntries = TBillSearch::tsAny;

    // A question mark stands for one character and an asterisk for any run, while an underscore is
    // plain text. Case does not matter, and the pattern must cover the whole number: "T73-A" finds
    // nothing although three numbers begin with it.
    const struct
    {
        const char *Text;
        QSet<qint64> Found;
    } numbers[] = {
        {"t73-a_b", {dec}}, {"t73-a?b", {dec, around}}, {"T73-o'r", {nov}}, {"t73-*", {dec, around, nov, paid, other}},
        {"*act*", {paid}}, {"T73-A", {}},
    };
    for (const auto &n : numbers) {
        p.BillNumber = QString::fromUtf8(n.Text);
        EXPECT_EQ(Found(p), n.Found) << n.Text;
    }
    p.BillNumber.clear();

    p.DocTypes = {202};
    EXPECT_EQ(Found(p), (QSet<qint64>{paid}));
    p.DocTypes.clear();
    p.Operator = TBillSearch::ocCode;
    p.OperCode = QStringLiteral("T73");
    EXPECT_EQ(Found(p), (QSet<qint64>{dec}));
    p.Operator = TBillSearch::ocNone;
    // All but December's bill were inserted without an operator code, so ocNone means documents
    // with no operator, whereas ocAny below lifts the condition.
    EXPECT_EQ(Found(p), (QSet<qint64>{around, nov, paid, other}));
    p.Operator = TBillSearch::ocAny;
    p.BillGroupId = 73;
    EXPECT_EQ(Found(p), (QSet<qint64>{dec}));
    p.BillGroupId = 0;
    EXPECT_EQ(Found(Clients({clientB})), (QSet<qint64>{other}));
}

TEST_F(BillSearch, DocumentsComeWithStatesFlagsAndLookups)
{
    QHash<qint64, TBillSearch::TBill> got;
    for (const TBillSearch::TBill &b : TBillSearch::Load(s.DB(), {dec, nov, paid, other}))
        got.insert(b.Id, b);
    ASSERT_EQ(got.size(), 4);
    const TBillSearch::TBill &d = got[dec];
    EXPECT_EQ(d.ClientId, clientA);
    EXPECT_FALSE(d.Client.isEmpty());
    EXPECT_EQ(d.Total, QStringLiteral("1000.00"));
    EXPECT_EQ(d.Payed, QStringLiteral("100.00"));
    EXPECT_EQ(d.BillGroup, QStringLiteral("Группа Т"));
    // The letters combine stored states with the payment state worked out from the sums: a small y
    // for the partly paid bill, a capital Y for the fully paid act below. A document with neither
    // has an empty text.
    EXPECT_EQ(d.States, QStringLiteral("-Ry"));
    EXPECT_EQ(got[nov].States, QStringLiteral("PS"));
    EXPECT_EQ(got[nov].SentDt, QStringLiteral("2027-01-05 00:00:00"));
    EXPECT_EQ(got[paid].States, QStringLiteral("Y"));
    // The payment state appears among the ids too, although SetUp stored no state row for this
    // document.
    EXPECT_EQ(got[paid].StateIds, (QList<qint64>{state("PAYED")}));
    EXPECT_EQ(got[other].States, QString());

    // The checks below go by index, so they rely on the order by document and then by sort_order.
    // The second entry is the recalculation: -100.00 less its tax of -18.00 gives the sum -82.00.
    // The currency comes from the document, as the inserted entries name none.
    const QList<TBillSearch::TEntry> entries = TBillSearch::Entries(s.DB(), {dec, other});
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].BillId, dec);
    EXPECT_EQ(entries[1].Total, QStringLiteral("-100.00"));
    EXPECT_EQ(entries[1].Sum, QStringLiteral("-82.00"));
    EXPECT_EQ(entries[1].Currency, QStringLiteral("RUB"));
    EXPECT_TRUE(entries[2].IsManual);
}

TEST_F(BillSearch, RelatedDocumentsBothWaysAndOnce)
{
    // around was made from dec, and nov from around; paid cancels dec as its storno; a link back
    // from dec to nov closes a loop that the walk must stop at.
    Exec(QStringLiteral("insert into bill_refs (bill_id, ref_bill_id) values (%1, %2), (%3, %1), (%2, %3)")
             .arg(around)
             .arg(dec)
             .arg(nov));
    // The link sits on paid and points to dec, so the search has to find it from the far end; it
    // is reported with direction 1.
    Exec(QStringLiteral("update bills set storno_bill_id = %1 where bill_id = %2").arg(dec).arg(paid));
    s.DB()->Commit();
    QHash<qint64, TBillSearch::TRelated> got;
    for (const TBillSearch::TRelated &r : TBillSearch::Related(s.DB(), dec))
        got.insert(r.Bill.Id, r);
    // The starting document must not appear, though the loop leads back to it. The depth of nov is
    // not checked: it can be reached in two steps through around or in one by the closing link.
    EXPECT_EQ(QSet<qint64>(got.keyBegin(), got.keyEnd()), (QSet<qint64>{around, nov, paid}));
    EXPECT_EQ(got[paid].Direction, 1);
    EXPECT_EQ(got[paid].Depth, 1);
    EXPECT_EQ(got[around].Depth, 1);
    EXPECT_TRUE(TBillSearch::Related(s.DB(), other).isEmpty());
    EXPECT_FALSE(s.DB()->InTransaction());
}

TEST_F(BillSearch, ASearchLeavesTheConnectionAsItFoundIt)
{
    // No transaction before: none after.
    TBillSearch::Find(s.DB(), Clients({clientA}));
    EXPECT_FALSE(s.DB()->InTransaction());

    // The caller's unsaved work stays unsaved and in place.
    s.DB()->StartTransaction();
    // This row is the witness: it must still be visible after the search and be gone after the
    // rollback. Had the search committed, the second count would be 1.
    Exec(QStringLiteral("insert into bill_groups (bill_group_id, name) values (74, 'Несохранённая')"));
    TBillSearch::Find(s.DB(), Clients({clientA}));
    EXPECT_TRUE(s.DB()->InTransaction());
    EXPECT_EQ(Q(QStringLiteral("select count(*) from bill_groups where bill_group_id = 74")), QStringLiteral("1"));
    s.DB()->Rollback();
    EXPECT_EQ(Q(QStringLiteral("select count(*) from bill_groups where bill_group_id = 74")), QStringLiteral("0"));
    // The counting query may itself have opened a transaction, and the next part needs to start
    // with none.
    if (s.DB()->InTransaction())
        s.DB()->Rollback();

    // A failing search (the documents locked away by another session) leaves no transaction open.
    TModulesSession other;
    // Here the name stands for a second session and hides the fixture's document id. The lock
    // lasts only as long as its transaction, so that stays open until the rollback below.
    other.DB()->StartTransaction();
    other.DB()->Execute(QStringLiteral("lock table bills in access exclusive mode"), QVariantList{}, {});
    // An access exclusive lock blocks even plain reads, and it is released further down in this
    // same thread. Without the timeout the search would wait for ever.
    Exec(QStringLiteral("set lock_timeout = '100ms'"));
    // A SET is undone when its transaction rolls back, so it is committed before the search that
    // is meant to fail.
    if (s.DB()->InTransaction())
        s.DB()->Commit();
    EXPECT_ANY_THROW(TBillSearch::Find(s.DB(), Clients({clientA})));
    EXPECT_FALSE(s.DB()->InTransaction());
    other.DB()->Rollback();
    Exec(QStringLiteral("set lock_timeout = 0"));
    if (s.DB()->InTransaction())
        s.DB()->Commit();
    // The connection still works after the failure: all four documents of client A are found
    // again.
    EXPECT_EQ(Found(Clients({clientA})).size(), 4);
}

TEST_F(BillSearch, NumberingTakesExactlyTheListedDocuments)
{
    Exec(QStringLiteral("update bills set bill_number = null where bill_id in (%1, %2)").arg(around).arg(nov));
    // With its sum at zero, nov becomes the document that the last flag of Numerate leaves out or
    // lets in.
    Exec(QStringLiteral("update bills set total_sum = 0 where bill_id = %1").arg(nov));
    // What the table held before is not numbered.
    Exec(QStringLiteral("call bvx_create_temp_tables()"));
    // A leftover row for a document outside the list. If Numerate did not empty the table first,
    // this document would be numbered along with the listed ones.
    Exec(QStringLiteral("insert into bills_tmp (bill_id) values (%1)").arg(other));
    s.DB()->Commit();
    const QString otherNumber = Q(QStringLiteral("select bill_number from bills where bill_id = %1").arg(other));

    // Renumber, but not the zero-sum one: dec gets a new number, around its first, nov none.
    TBillDocuments::Numerate(s.DB(), {dec, around, nov}, true, false);
    EXPECT_FALSE(s.DB()->InTransaction());
    // The ids are compared in ascending order; dec, around and nov were created in that order from
    // one sequence. The leftover row must be gone.
    EXPECT_EQ(Q(QStringLiteral("select string_agg(bill_id::text, ',' order by bill_id) from bills_tmp")),
              QStringLiteral("%1,%2,%3").arg(dec).arg(around).arg(nov));
    // Only the prefix is compared, as the rest depends on the state of the counter. The fixture's
    // own numbers start with T73-, so СЧ- proves that a new number was given.
    EXPECT_EQ(Q(QStringLiteral("select bill_number from bills where bill_id = %1").arg(dec)).left(3), QStringLiteral("СЧ-"));
    EXPECT_EQ(Q(QStringLiteral("select bill_number from bills where bill_id = %1").arg(around)).left(3), QStringLiteral("СЧ-"));
    EXPECT_EQ(Q(QStringLiteral("select coalesce(bill_number, '-') from bills where bill_id = %1").arg(nov)), QStringLiteral("-"));
    EXPECT_EQ(Q(QStringLiteral("select bill_number from bills where bill_id = %1").arg(other)), otherNumber);

    // Keep numbers, also zero-sum: only nov is numbered now.
    const QString decNumber = Q(QStringLiteral("select bill_number from bills where bill_id = %1").arg(dec));
    TBillDocuments::Numerate(s.DB(), {dec, nov}, false, true);
    EXPECT_EQ(Q(QStringLiteral("select bill_number from bills where bill_id = %1").arg(dec)), decNumber);
    EXPECT_EQ(Q(QStringLiteral("select coalesce(bill_number, '-') from bills where bill_id = %1").arg(nov)).left(3),
              QStringLiteral("СЧ-"));

    // A failure (no numerator for the act) takes everything back and leaves no transaction.
    Exec(QStringLiteral("update bills set bill_number = null where bill_id = %1").arg(paid));
    // The act is of type 202 and around of type 201, so the list below mixes a document that can
    // be numbered with one that cannot, and the call has to fail as a whole.
    Exec(QStringLiteral("delete from numerators where numerator_id = 202"));
    s.DB()->Commit();
    EXPECT_ANY_THROW(TBillDocuments::Numerate(s.DB(), {around, paid}, true, true));
    EXPECT_FALSE(s.DB()->InTransaction());
    // The table still holds the list of the previous successful call, so the filling of the table
    // was rolled back together with the numbers.
    EXPECT_EQ(Q(QStringLiteral("select string_agg(bill_id::text, ',' order by bill_id) from bills_tmp")),
              QStringLiteral("%1,%2").arg(dec).arg(nov));
}

TEST_F(BillSearch, AnOlderSchemaNumbersThroughItsFormerProcedureWithTheSameFlags)
{
    // A schema of before the numbering package: its former procedure notes what it was given.
    Exec(QStringLiteral("call bvx_create_temp_tables()"));
    Exec(QStringLiteral("create table t73_numbered (renumerate bigint, num_if_empty bigint, ids text)"));
    // The replacement has to carry the schema, name and two bigint parameters that Numerate calls.
    // It numbers nothing; it records both flags and the ids it finds in bills_tmp.
    Exec(QStringLiteral("create procedure bvx_bill.numerate_bills(a_renumerate bigint, a_num_if_empty bigint) "
                        "language plpgsql as $$ begin insert into t73_numbered select a_renumerate, a_num_if_empty, "
                        "(select string_agg(bill_id::text, ',' order by bill_id) from bills_tmp); end $$"));
    // Renamed and not dropped, so that it can be put back. While it is missing under its own name,
    // Numerate has to turn to the former procedure.
    Exec(QStringLiteral("alter procedure bvx_numerate.numerate_objects(bigint, bigint, bigint) rename to numerate_objects_t73"));
    s.DB()->Commit();
    const auto restore = [&] {
        // After a failed statement PostgreSQL refuses everything until the transaction ends, so an
        // open one is rolled back before the schema is repaired.
        if (s.DB()->InTransaction())
            s.DB()->Rollback();
        Exec(QStringLiteral("alter procedure bvx_numerate.numerate_objects_t73(bigint, bigint, bigint) rename to numerate_objects"));
        Exec(QStringLiteral("drop procedure bvx_bill.numerate_bills(bigint, bigint)"));
        Exec(QStringLiteral("drop table t73_numbered"));
        s.DB()->Commit();
    };
    try {
        TBillDocuments::Numerate(s.DB(), {nov, dec, around}, true, false);
    } catch (...) {
        // The renaming is already committed and would break the numbering for other tests, so the
        // schema is restored before the exception goes on to fail this test.
        restore();
        throw;
    }
    EXPECT_FALSE(s.DB()->InTransaction());
    // Read before restore, which drops the table. The flags true and false arrive as 1 and 0, and
    // the ids are sorted by the query, so the order passed to Numerate does not matter.
    const QString noted = Q(QStringLiteral("select renumerate || '/' || num_if_empty || '/' || ids from t73_numbered"));
    restore();
    EXPECT_EQ(noted, QStringLiteral("1/0/%1,%2,%3").arg(dec).arg(around).arg(nov));
}

TEST_F(BillSearch, ABalanceDocumentIsNeitherOfferedNorFound)
{
    // The type may already exist under this id; then only its code is changed, since the code is
    // what marks a balance document.
    Exec(QStringLiteral("insert into doc_types (doc_type_id, name, code) values (9773, 'Сальдо Т', 'B_BALANCE') "
                        "on conflict (doc_type_id) do update set code = 'B_BALANCE'"));
    Exec(QStringLiteral("update bills set doc_type_id = 9773 where bill_id = %1").arg(other));
    s.DB()->Commit();
    for (const TBillSearch::TChoice &t : TBillSearch::DocTypes(s.DB()))
        EXPECT_NE(t.Id, 9773);
    // Not even when its type is asked for by id.
    P p = Clients({clientB});
    EXPECT_FALSE(Found(p).contains(other));
    p.DocTypes = {9773};
    EXPECT_TRUE(Found(p).isEmpty());
    // The document goes before its type, because it refers to it. The next SetUp creates it again.
    Exec(QStringLiteral("delete from bills where bill_id = %1").arg(other));
    Exec(QStringLiteral("delete from doc_types where doc_type_id = 9773"));
    s.DB()->Commit();
}

TEST_F(BillSearch, ExtraColumnsHangOnTheDocumentsClientContractAndServiceGroup)
{
    Exec(QStringLiteral("insert into category_types (category_type, name) values ('X', 'Проверочные')"));
    Exec(QStringLiteral("insert into parameter_categories (category_type, name, code) values ('X', 'Т', 'XT73')"));
    Exec(QStringLiteral("insert into parameter_types (param_code, param_category_id, name, value_type, position)"
                        " select 'X_T73', param_category_id, 'Т', 'C', 1 from parameter_categories where code = 'XT73'"));
    // The same parameter code gets three different values, one each on the client, the contract
    // and the service group, so the value returned tells which owner a column was read from.
    Exec(QStringLiteral("insert into client_params (client_id, param_code, value) values (%1, 'X_T73', 'клиентский')")
             .arg(clientA));
    Exec(QStringLiteral("insert into contract_params (contract_id, param_code, value)"
                        " select contract_id, 'X_T73', 'договорной' from bills where bill_id = %1")
             .arg(dec));
    Exec(QStringLiteral("insert into service_group_params (service_group_id, param_code, value)"
                        " select service_group_id, 'X_T73', 'групповой' from bills where bill_id = %1")
             .arg(dec));
    s.DB()->Commit();
    // The keys as the list names them; the code always a bind, also one that reads as SQL.
    const auto column = [](const char *AFunc, const char *AKey, int ANo, const QString &ACode) {
        // The number makes the bind name unique, xc0 to xc3, since all the columns go into one
        // query and must not share a value.
        const QString bind = QStringLiteral("xc%1").arg(ANo);
        return TBillSearch::TExtraColumn{
            QStringLiteral("%1(%2, cast(:%3 as varchar))")
                .arg(QLatin1String(AFunc), TBillSearch::ExtraKeyExpression(QLatin1String(AKey)), bind),
            {qMakePair(bind, QVariant(ACode))}};
    };
    const QList<TBillSearch::TExtraColumn> extra{
        column("bvx_fmt.client_param", "client_id", 0, QStringLiteral("X_T73")),
        column("bvx_client_fmt.contract_param", "contract_id", 1, QStringLiteral("X_T73")),
        column("bvx_bill_fmt.bill_sg_params", "bill_id", 2, QStringLiteral("X_T73")),
        column("bvx_bill_fmt.bill_sg_params", "bill_id", 3, QStringLiteral("X_T73' or '1' = '1"))};
    // A key the list does not offer gives an empty expression. Service group parameters are
    // therefore reached through the document, as the columns with bill_id do.
    EXPECT_TRUE(TBillSearch::ExtraKeyExpression(QStringLiteral("service_group_id")).isEmpty());
    QHash<qint64, QStringList> values;
    for (const TBillSearch::TBill &b : TBillSearch::Find(s.DB(), Clients({clientA, clientB}), extra))
        values.insert(b.Id, b.Extra);
    // Values stand in the order of the requested columns, and one without a value keeps its place
    // as an empty string. The last code, taken as plain text, names no parameter, so it yields
    // nothing.
    EXPECT_EQ(values.value(dec), (QStringList{QStringLiteral("клиентский"), QStringLiteral("договорной"),
                                              QStringLiteral("групповой"), QString()}));
    // Another document of the same client shares only what hangs on the client.
    EXPECT_EQ(values.value(nov).value(0), QStringLiteral("клиентский"));
    EXPECT_EQ(values.value(other), (QStringList{QString(), QString(), QString(), QString()}));
    // Loading by id must give the same extra values as searching, and without requested columns
    // the list stays empty.
    EXPECT_EQ(TBillSearch::Load(s.DB(), {dec}, extra).value(0).Extra, values.value(dec));
    EXPECT_TRUE(TBillSearch::Load(s.DB(), {dec}).value(0).Extra.isEmpty());
    EXPECT_FALSE(s.DB()->InTransaction());
}
