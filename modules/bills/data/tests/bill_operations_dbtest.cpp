// The document operations over the demo database: secondary documents made only where the type
// allows and once, without the entries left out, their ids from the routine and not from what
// bills_tmp held; a cancel in the middle leaves nothing; copies of a chosen type; the correction
// document of an invoice made once; secondary documents numbered; storned documents replaced
// once; registries numbered by their counter with the registration in the same unit; returns
// found by bar code, id or number and registered once with the chosen date.
#include "modules_session.h"

#include "billing/data/bill_making_routines.h"
#include "bills/data/bill_edit.h"
#include "bills/data/bill_operations.h"
#include "bills/data/bill_registries.h"
#include "payments/data/returnable_documents.h"

#include "error_text.h"
#include "ground/exceptions.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::MessageOf;

// Runs the operations on whole documents against a real database session. Make saves source
// documents through TBillEdit, the tests pass their ids to TBillOperations, TBillRegistries or
// TReturnableDocuments, and the outcome is read back with plain SQL. SetUp removes earlier
// documents by the prefix of their base text and puts the shared settings back, because Exec
// commits and changes therefore outlive a test. Refusals are compared by their message, and a
// document count taken before the call shows that nothing was left behind.
class BillOperations : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The documents are made by the billing module, as the programs register it.
        RegisterBillMaking();
        // Charges and references are found through the documents and must go before them. The two
        // document types are added once and then kept. The flag use_bill_number is reset because
        // the numbering test switches it on and may have stopped before switching it off.
        Exec(QStringLiteral(
            "begin\n"
            "delete from joper where bill_id in (select bill_id from bills where bill_base like 'ОПЕР%');\n"
            "delete from bill_refs where ref_bill_id in (select bill_id from bills where bill_base like 'ОПЕР%');\n"
            "delete from bills where bill_base like 'ОПЕР%';\n"
            "insert into doc_types (doc_type_id, name, code) values (9841, 'Счёт-фактура', 'INVOICE'), "
            "(9842, 'Корректировка', 'BILL_CORR') on conflict do nothing;\n"
            "update doc_type_refs set use_bill_number = 0;\n"
            "end;"));
        contract = Q("select contract_id from client_contracts where export_code = 'CNT-2001'").toLongLong();
        client = Q(QStringLiteral("select client_id from client_contracts where contract_id = %1").arg(contract)).toLongLong();
        group = Q(QStringLiteral("select min(service_group_id) from service_groups where contract_id = %1").arg(contract))
                    .toLongLong();
        // A missing demo contract ends up as group 0 here and stops the test before its body runs.
        ASSERT_GT(group, 0);
    }
    QString Q(const QString &sql) { return s.DB()->Select(sql, QVariantList{}).toString(); }
    QString Q(const char *sql) { return Q(QString::fromUtf8(sql)); }
    // One statement, or several as a block.
    void Exec(const QString &sql)
    {
        // A text with a semicolon that does not start with "begin" is wrapped into a block. The
        // wrapper adds the last semicolon, so callers separate their statements but leave the end
        // bare. A semicolon inside a quoted value would also trigger the wrapping.
        s.DB()->Execute(sql.contains(u';') && !sql.startsWith(QStringLiteral("begin")) ? QStringLiteral("begin\n") + sql + QStringLiteral(";\nend;") : sql,
                        QVariantList{}, {});
        s.DB()->Commit();
    }
    // Saves a document whose entries all carry the given total, so the document's own total is
    // that sum times the number of entries: "100.00" with the default two gives 200.00. No account
    // is set; a test that looks at charges has to add one.
    qint64 Make(qint64 type, const char *total, const QDate &date = QDate(2026, 11, 20), int entries = 2)
    {
        TBillEdit::THeader h;
        h.ClientId = client;
        h.ContractId = contract;
        h.ServiceGroupId = group;
        h.DocTypeId = type;
        h.Currency = QStringLiteral("RUB");
        h.Base = QStringLiteral("ОПЕР документ");
        h.BillDate = date;
        h.BeginDate = QDate(date.year(), date.month(), 1);
        // The last day of the month is found by going one month on from its first day and one day
        // back, which works for any length of month.
        h.EndDate = h.BeginDate.addMonths(1).addDays(-1);
        QList<TBillEdit::TEntry> list;
        for (int i = 0; i < entries; ++i) {
            TBillEdit::TEntry e;
            e.Name = QStringLiteral("Статья %1").arg(i + 1);
            e.EntryTypeId = 1;
            e.Total = e.TotalC = QString::fromLatin1(total);
            e.Nds = e.NdsC = QStringLiteral("0");
            e.Currency = QStringLiteral("RUB");
            list << e;
        }
        return TBillEdit::Save(s.DB(), h, list);
    }
    // Lists the sources of a secondary document, separated by commas. Comparing the result with
    // one id thus also proves that there is no second source; no source at all gives an empty
    // string.
    QString Refs(qint64 child) { return Q(QStringLiteral("select string_agg(ref_bill_id::text, ',') from bill_refs where bill_id = %1").arg(child)); }
    int BillCount() { return Q("select count(*) from bills").toInt(); }

    TModulesSession s;
    qint64 client = 0, contract = 0, group = 0;
};

} // namespace

// Needs no database, so it uses no fixture.
TEST(BillOperationsOrder, ReissueKeepsTheCallersOrderTheOthersGoFromTheHighestId)
{
    // One id lies far beyond 32 bits, so a comparison that cut ids down to int would put it in the
    // wrong place.
    const QList<qint64> ids{7, 5, 9, qint64(1) << 40};
    EXPECT_EQ(TBillOperations::Ordered(TBillOperations::okRemake, ids), ids);
    for (auto k : {TBillOperations::okMakeRef, TBillOperations::okNumerateRef, TBillOperations::okReplaceStorno})
        EXPECT_EQ(TBillOperations::Ordered(k, ids), (QList<qint64>{qint64(1) << 40, 9, 7, 5}));
}

TEST_F(BillOperations, SecondaryDocumentsAreMadeOnceWithoutTheEntriesLeftOutAndTheirIdsComeFromTheRoutine)
{
    // The order of creation matters: b is made later and has the higher id, and secondary
    // documents are made from the highest source down.
    const qint64 a = Make(201, "100.00"), b = Make(201, "50.00");
    // A stale list in bills_tmp must not count as made.
    Exec(QStringLiteral("insert into bills_tmp (bill_id) values (%1)").arg(a));
    // The same type given twice must still give its child type once.
    const QList<TBillEdit::TChoice> types = TBillOperations::CommonChildTypes(s.DB(), {201, 201});
    ASSERT_EQ(types.size(), 1);
    EXPECT_EQ(types[0].Id, 202);

    TBillOperations::TRefParams p;
    p.DocTypeId = 202;
    p.CreateDt = QDateTime(QDate(2026, 11, 30), QTime(0, 0));
    // Leaves out the first of the two entries of b, so its secondary document is expected to hold
    // one line of 50.00. value(0) yields a default entry on an empty list and does not crash.
    p.ExcludedEntries = {TBillOperations::EntriesOfBill(s.DB(), b).value(0).Id};
    const TBillOperations::TResult r = TBillOperations::Run(s.DB(), TBillOperations::okMakeRef, {a, b}, p, false);
    // Fatal, as both ids are used below.
    ASSERT_EQ(r.NewIds.size(), 2);
    EXPECT_FALSE(s.DB()->InTransaction());
    // Highest source first.
    EXPECT_EQ(Refs(r.NewIds[0]), QString::number(b));
    EXPECT_EQ(Refs(r.NewIds[1]), QString::number(a));
    // All the entries of a are copied, 2 x 100.00 = 200.00, and the document's date is the one
    // given in CreateDt, not that of the source.
    EXPECT_EQ(Q(QStringLiteral("select doc_type_id || '/' || total_sum || '/' || to_char(bill_date, 'dd.mm.yyyy') "
                               "from bills where bill_id = %1").arg(r.NewIds[1])),
              QStringLiteral("202/200.00/30.11.2026"));
    // The left-out entry of b stays out.
    EXPECT_EQ(Q(QStringLiteral("select count(*) || '/' || sum(amount) from doc_entries where bill_id = %1").arg(r.NewIds[0])),
              QStringLiteral("1/50.00"));
    EXPECT_EQ(r.Log.size(), 2);
    EXPECT_TRUE(r.Log[0].Description.contains(QStringLiteral("на основе документа")));

    // Again: nothing new, the protocol says why.
    const TBillOperations::TResult again = TBillOperations::Run(s.DB(), TBillOperations::okMakeRef, {a}, p, false);
    EXPECT_TRUE(again.NewIds.isEmpty());
    ASSERT_EQ(again.Log.size(), 1);
    // Level 1 marks a source that was passed over; a document that was made is logged with level
    // 0. A repeat is therefore no error and the call succeeds.
    EXPECT_EQ(again.Log[0].Level, QChar(u'1'));
}

// Many sources in one call: one made before, one whose entries were all left out and one given
// twice are not made again, the protocol keeps the sources' order, and the totals are the sums of
// the lines copied.
TEST_F(BillOperations, ManySourcesInOneCallSkipWhatCannotBeMadeAndAFaultyOneTakesBackAll)
{
    // The ids rise in the order of declaration, and the expected order of processing rests on
    // that. The totals are 2 x 12.34 = 24.68 for a and 3 x 0.01 = 0.03 for b, cents that must add
    // up exactly.
    const qint64 a = Make(201, "12.34"), b = Make(201, "0.01", QDate(2026, 11, 20), 3), c = Make(201, "7.00"),
                 done = Make(201, "5.00");
    TBillOperations::TRefParams p;
    p.DocTypeId = 202;
    p.CreateDt = QDateTime(QDate(2026, 11, 30), QTime(0, 0));
    // Makes the secondary document of this source beforehand, so that the call under test finds it
    // existing.
    ASSERT_EQ(TBillOperations::Run(s.DB(), TBillOperations::okMakeRef, {done}, p, false).NewIds.size(), 1);
    // Every entry of c is left out, so there is nothing to copy and no document may be made from
    // it.
    for (const TBillOperations::TEntryChoice &e : TBillOperations::EntriesOfBill(s.DB(), c))
        p.ExcludedEntries << e.Id;
    // Highest id first, so: done, c, b, a, and b again at its first place.
    const TBillOperations::TResult r = TBillOperations::Run(s.DB(), TBillOperations::okMakeRef, {a, b, c, done, b}, p, false);
    ASSERT_EQ(r.NewIds.size(), 2);
    EXPECT_EQ(Refs(r.NewIds[0]), QString::number(b));
    EXPECT_EQ(Refs(r.NewIds[1]), QString::number(a));
    // Puts the stored total beside the count and the sum of the lines, so a header that disagrees
    // with its entries shows at once.
    const auto sums = [&](qint64 id) {
        return Q(QStringLiteral("select b.total_sum || '/' || (select count(*) || '/' || sum(amount) from doc_entries "
                                "where bill_id = b.bill_id) from bills b where bill_id = %1").arg(id));
    };
    EXPECT_EQ(sums(r.NewIds[0]), QStringLiteral("0.03/3/0.03"));
    EXPECT_EQ(sums(r.NewIds[1]), QStringLiteral("24.68/2/24.68"));
    // Turns the protocol into short names that do not depend on ids. A row about a skipped source
    // carries the source's id, while a row about a made document carries the new one, hence the
    // two sets of names.
    QStringList log;
    for (const TBillEdit::TLogRow &l : r.Log)
        log << QStringLiteral("%1:%2:%3").arg(l.BillId == done ? QStringLiteral("done") : l.BillId == c ? QStringLiteral("c")
                                                 : l.BillId == b ? QStringLiteral("b") : l.BillId == r.NewIds[0] ? QStringLiteral("new b")
                                                 : l.BillId == r.NewIds[1] ? QStringLiteral("new a") : QString::number(l.BillId))
                       .arg(l.Level)
                       .arg(l.Description.contains(QStringLiteral("уже создан")) ? QStringLiteral("made before")
                            : l.Description.contains(QStringLiteral("нет статей")) ? QStringLiteral("no entries")
                            : l.Description.contains(QStringLiteral("на основе документа")) ? QStringLiteral("made")
                                                                                             : l.Description);
    // Five sources were given and five rows come back. The second b finds the document made a
    // moment earlier in the same call.
    EXPECT_EQ(log.join(u','), QStringLiteral("done:1:made before,c:1:no entries,new b:0:made,b:1:made before,new a:0:made"));

    // A source that may not be one refuses the call, the documents before it taken back too.
    const qint64 act = Make(202, "1.00"), e = Make(201, "3.00");
    // The exclusions from the first part would otherwise still apply.
    p.ExcludedEntries.clear();
    const int before = BillCount();
    const QString msg = MessageOf([&] { TBillOperations::Run(s.DB(), TBillOperations::okMakeRef, {act, e}, p, false); });
    EXPECT_TRUE(msg.contains(QStringLiteral("нельзя создать документ типа"))) << msg.toStdString();
    EXPECT_EQ(BillCount(), before);
}

TEST_F(BillOperations, TypesWithoutACommonChildAndAChildTheTypeDoesNotAllowAreRefused)
{
    // Type 201 has 202 as its child, but the two types share none, so the choice is refused before
    // any document is touched.
    EXPECT_EQ(MessageOf([&] { TBillOperations::CommonChildTypes(s.DB(), {201, 202}); }),
              QStringLiteral("Выбранные документы не имеют общих дочерних типов документов"));
    const qint64 act = Make(202, "10.00");
    TBillOperations::TRefParams p;
    p.DocTypeId = 202;
    const int before = BillCount();
    const QString msg = MessageOf([&] { TBillOperations::Run(s.DB(), TBillOperations::okMakeRef, {act}, p, false); });
    // The reason stands between a heading for the operation and a closing sentence saying that
    // nothing was saved, so only the two ends are checked.
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Ошибка при создании вторичных документов:\r\n"))) << msg.toStdString();
    EXPECT_TRUE(msg.endsWith(QStringLiteral("\r\nИзменения не сохранены!")));
    EXPECT_EQ(BillCount(), before);
}

TEST_F(BillOperations, ACancelAfterTwoOfFiveDocumentsLeavesNothing)
{
    QList<qint64> ids;
    for (int i = 0; i < 5; ++i)
        ids << Make(201, "10.00");
    const int before = BillCount();
    TBillOperations::TRefParams p;
    p.DocTypeId = 202;
    int seen = 0;
    const QString msg = MessageOf([&] {
        // The callback gets the position of the current document and returns whether to go on. It
        // is true for 0 and false for 1, so the run stops at the second call and seen stays 1.
        TBillOperations::Run(s.DB(), TBillOperations::okMakeRef, ids, p, false, [&](int i) {
            seen = i;
            return i < 1;
        });
    });
    EXPECT_TRUE(msg.contains(QStringLiteral("Прервано пользователем")));
    EXPECT_EQ(seen, 1);
    // The whole run is one transaction: what was made before the cancel goes too.
    EXPECT_EQ(BillCount(), before);
    EXPECT_FALSE(s.DB()->InTransaction());
}

TEST_F(BillOperations, CopiesKeepTheirTypeOrAllBecomeBills)
{
    const qint64 bill = Make(201, "10.00"), act = Make(202, "20.00"), inv = Make(9841, "30.00");
    // Mode 1 keeps the type of each source, mode 2 turns every copy into type 201. The totals are
    // copied either way: 2 x 10.00, 2 x 20.00 and 2 x 30.00.
    const QList<qint64> kept = TBillOperations::Copy(s.DB(), {bill, act, inv}, 1);
    ASSERT_EQ(kept.size(), 3);
    const QList<qint64> bills = TBillOperations::Copy(s.DB(), {bill, act, inv}, 2);
    ASSERT_EQ(bills.size(), 3);
    // Lists type and total in the order the ids were returned. Without array_position the database
    // could give the rows in any order, and the comparison would not tie a copy to its source.
    const auto types = [&](const QList<qint64> &ids) {
        return Q(QStringLiteral("select string_agg(doc_type_id || ':' || total_sum, ',' order by array_position('{%1,%2,%3}'::bigint[], bill_id)) "
                                "from bills where bill_id in (%1, %2, %3)").arg(ids[0]).arg(ids[1]).arg(ids[2]));
    };
    EXPECT_EQ(types(kept), QStringLiteral("201:20.00,202:40.00,9841:60.00"));
    EXPECT_EQ(types(bills), QStringLiteral("201:20.00,201:40.00,201:60.00"));
    // A copy that fails takes back those made before it.
    const int before = BillCount();
    // The valid document comes first, so a copy of it has been made when the unknown id fails. The
    // compared text is what MessageOf gives when nothing was thrown.
    EXPECT_NE(MessageOf([&] { TBillOperations::Copy(s.DB(), {bill, -5}, 1); }), QStringLiteral("<no exception>"));
    EXPECT_EQ(BillCount(), before);
}

TEST_F(BillOperations, AnInvoiceGetsOneZeroCorrectionDocumentAndAnUnnumberedOneIsReported)
{
    const qint64 inv = Make(9841, "30.00");
    // The correction type has no numerator at this point, so the document is made all the same but
    // without a number, and Warning says so.
    const TBillOperations::TCorr c = TBillOperations::MakeCorr(s.DB(), inv);
    ASSERT_GT(c.Id, 0);
    EXPECT_TRUE(c.IsNew);
    EXPECT_FALSE(c.Warning.isEmpty());
    EXPECT_EQ(Refs(c.Id), QString::number(inv));
    // The lines of the invoice are taken over with zero amounts, so both the total and the sum of
    // the lines are 0. The dash stands for the missing number.
    EXPECT_EQ(Q(QStringLiteral("select doc_type_id || '/' || total_sum || '/' || (select sum(amount) from doc_entries "
                               "where bill_id = b.bill_id) || '/' || coalesce(bill_number, '-') from bills b where bill_id = %1").arg(c.Id)),
              QStringLiteral("9842/0/0/-"));
    // A second call finds the existing document and returns its id. IsNew tells the caller whether
    // there is something to drop on a cancel.
    const TBillOperations::TCorr again = TBillOperations::MakeCorr(s.DB(), inv);
    EXPECT_EQ(again.Id, c.Id);
    EXPECT_FALSE(again.IsNew);

    // With a numerator the document is numbered and nothing is reported; a cancelled one goes.
    Exec(QStringLiteral("insert into numerators (numerator_id, obj_type, doc_type_id, prefix, last_value) "
                        "values (9842, 2, 9842, 'КР-', 0) on conflict do nothing"));
    // The unnumbered document has to go first, or MakeCorr would hand it back and the numerator
    // would never be used.
    TBillOperations::DropNewCorr(s.DB(), c.Id);
    EXPECT_EQ(Q(QStringLiteral("select count(*) from bills where bill_id = %1").arg(c.Id)), QStringLiteral("0"));
    const TBillOperations::TCorr numbered = TBillOperations::MakeCorr(s.DB(), inv);
    EXPECT_TRUE(numbered.Warning.isEmpty());
    EXPECT_TRUE(Q(QStringLiteral("select bill_number from bills where bill_id = %1").arg(numbered.Id)).startsWith(QStringLiteral("КР-")));
    // The numerator is removed with the document, because the first half of this test needs the
    // type to have none.
    Exec(QStringLiteral("delete from bills where bill_id = %1; delete from numerators where numerator_id = 9842").arg(numbered.Id));
}

TEST_F(BillOperations, SecondaryDocumentsAreNumberedByTheirNumeratorOrCarryTheSourcesNumber)
{
    const qint64 a = Make(201, "10.00");
    Exec(QStringLiteral("update bills set bill_number = 'ОП-1' where bill_id = %1").arg(a));
    TBillOperations::TRefParams p;
    p.DocTypeId = 202;
    // value(0) gives 0 when nothing was made, which the next line turns into a clear failure.
    const qint64 child = TBillOperations::Run(s.DB(), TBillOperations::okMakeRef, {a}, p, false).NewIds.value(0);
    ASSERT_GT(child, 0);
    EXPECT_EQ(Q(QStringLiteral("select coalesce(bill_number, '-') from bills where bill_id = %1").arg(child)), QStringLiteral("-"));
    // Numbering is asked for with the id of the source; the operation finds the secondary document
    // from it.
    TBillOperations::Run(s.DB(), TBillOperations::okNumerateRef, {a}, p, false);
    const QString first = Q(QStringLiteral("select coalesce(bill_number, '-') from bills where bill_id = %1").arg(child));
    EXPECT_NE(first, QStringLiteral("-"));
    Exec(QStringLiteral("update doc_type_refs set use_bill_number = 1 where doc_type_id = 202 and ref_doc_type_id = 201"));
    // The secondary document already has a number from its numerator, and this run replaces it
    // with the source's number, so the flag works on numbered documents too.
    TBillOperations::Run(s.DB(), TBillOperations::okNumerateRef, {a}, p, false);
    EXPECT_EQ(Q(QStringLiteral("select bill_number from bills where bill_id = %1").arg(child)), QStringLiteral("ОП-1"));
    Exec(QStringLiteral("update doc_type_refs set use_bill_number = 0"));
}

TEST_F(BillOperations, AStornedDocumentIsReplacedOnceAndTheReplacementChargesItsAccount)
{
    const qint64 a = Make(201, "10.00");
    // Make leaves the account empty, so it is set here to give the replacement something to
    // charge. The storned mark is written straight into the table.
    Exec(QStringLiteral("update bills set account_id = (select min(account_id) from accounts where client_id = %1 and "
                        "currency = 'RUB') where bill_id = %2; insert into bill_states (bill_id, bill_state_type_id) "
                        "select %2, bill_state_type_id from bill_state_types where code = 'STORNED'").arg(client).arg(a));
    // A storned document is no source of secondary documents.
    TBillOperations::TRefParams ref;
    ref.DocTypeId = 202;
    const int before = BillCount();
    const QString refused = MessageOf([&] { TBillOperations::Run(s.DB(), TBillOperations::okMakeRef, {a}, ref, false); });
    // Messages name a document by its number, or by "#" and its id when it has none. The same
    // expression is used here because Make gives no number.
    const QString num = Q(QStringLiteral("select coalesce(bill_number, '#' || bill_id) from bills where bill_id = %1").arg(a));
    EXPECT_TRUE(refused.contains(QStringLiteral("Документ %1 сторнирован").arg(num))) << refused.toStdString();
    EXPECT_EQ(BillCount(), before);
    // The replacement takes no parameters, so an empty set is passed.
    const TBillOperations::TResult r = TBillOperations::Run(s.DB(), TBillOperations::okReplaceStorno, {a}, {}, false);
    ASSERT_EQ(r.NewIds.size(), 1);
    EXPECT_EQ(Refs(r.NewIds[0]), QString::number(a));
    // The new document carries the charge of its own total, 2 x 10.00, with a minus.
    EXPECT_EQ(Q(QStringLiteral("select sum(qty_sum)::numeric(14, 2)::text from joper where bill_id = %1").arg(r.NewIds[0])), QStringLiteral("-20.00"));
    EXPECT_TRUE(MessageOf([&] { TBillOperations::Run(s.DB(), TBillOperations::okReplaceStorno, {a}, {}, false); })
                    .contains(QStringLiteral("уже заменен")));
    // A document that is not storned has nothing to replace.
    const qint64 b = Make(201, "10.00");
    EXPECT_TRUE(MessageOf([&] { TBillOperations::Run(s.DB(), TBillOperations::okReplaceStorno, {b}, {}, false); })
                    .contains(QStringLiteral("не сторнирован")));
    Exec(QStringLiteral("delete from joper where bill_id = %1").arg(r.NewIds[0]));
}

TEST_F(BillOperations, RegistriesAreNumberedByTheirCounterAndRegisterTheirDocumentsInOneUnit)
{
    // The percent sign in the group's code is deliberate: in a LIKE pattern it would match any
    // text and could mix this prefix with others. Clearing the counters makes the numbering start
    // from 01.
    Exec(QStringLiteral("insert into bill_groups (bill_group_id, name, code) values (9840, 'Почта', 'П%') "
                        "on conflict (bill_group_id) do update set code = 'П%'; delete from bill_registry_counters"));
    const qint64 a = Make(201, "10.00", QDate(2026, 5, 10)), b = Make(201, "10.00", QDate(2026, 5, 20));
    // The first day of the next month, to test the edge of the period.
    const qint64 june = Make(201, "10.00", QDate(2026, 6, 1));
    Exec(QStringLiteral("update bills set bill_group_id = 9840 where bill_id in (%1, %2, %3)").arg(a).arg(b).arg(june));
    // Asking for a name uses up no number: the registration below receives this very name.
    const QString proposed = TBillRegistries::ProposedName(s.DB(), QStringLiteral("202605"), 9840);
    EXPECT_TRUE(proposed.startsWith(QStringLiteral("П%"))) << proposed.toStdString();
    EXPECT_TRUE(proposed.endsWith(QStringLiteral("202605/01"))) << proposed.toStdString();

    const TBillRegistries::TRegistered r1 = TBillRegistries::RegisterInNew(s.DB(), {a}, QStringLiteral("202605"), 9840, QString());
    EXPECT_EQ(r1.Name, proposed);
    EXPECT_EQ(r1.Ids, QList<qint64>{a});
    EXPECT_EQ(Q(QStringLiteral("select registry_id from bills where bill_id = %1").arg(a)), QString::number(r1.RegistryId));
    // A "%" in the group's code widens nothing: the next number of this prefix only.
    const TBillRegistries::TRegistered r2 = TBillRegistries::RegisterInNew(s.DB(), {a, b}, QStringLiteral("202605"), 9840,
                                                                           QStringLiteral("вторая"));
    EXPECT_TRUE(r2.Name.endsWith(QStringLiteral("/02")));
    // The first document is registered already and is skipped, so the second registry takes in
    // just the other one.
    EXPECT_EQ(r2.Ids, QList<qint64>{b});
    // The hundredth registry of a prefix does not wrap to "00".
    Exec(QStringLiteral("update bill_registry_counters set last_value = 99"));
    // The number has at least two digits and grows when it needs more: a counter at 99 gives
    // "/100".
    EXPECT_TRUE(TBillRegistries::ProposedName(s.DB(), QStringLiteral("202605"), 9840).endsWith(QStringLiteral("/100")));

    // A document of another month refuses the whole registration, the registry with it.
    const QString registries = Q("select count(*) from bill_registries");
    EXPECT_TRUE(MessageOf([&] { TBillRegistries::RegisterInNew(s.DB(), {june}, QStringLiteral("202605"), 9840, QString()); })
                    .contains(QStringLiteral("Выбраны счета из разных месяцев!")));
    EXPECT_EQ(Q("select count(*) from bill_registries"), registries);
    EXPECT_EQ(Q(QStringLiteral("select count(*) from bill_states s join bill_state_types t using (bill_state_type_id) "
                               "where s.bill_id = %1 and t.code = 'REGISTERED'").arg(june)),
              QStringLiteral("0"));
    // The documents let go of their registries before those are deleted, because registry_id still
    // points to them.
    Exec(QStringLiteral("update bills set registry_id = null where bill_id in (%1, %2); delete from bill_registries where "
                        "registry_id in (%3, %4); delete from bill_registry_counters").arg(a).arg(b).arg(r1.RegistryId).arg(r2.RegistryId));
}

TEST_F(BillOperations, ReturnsAreFoundByBarCodeIdOrNumberAndRegisteredOnceOnTheChosenDate)
{
    const qint64 act = Make(202, "10.00"), bill = Make(201, "10.00");
    // The id inside the number makes it unique, so a search by number can meet just one document.
    Exec(QStringLiteral("update bills set bill_number = 'ВОЗ-' || bill_id where bill_id in (%1, %2)").arg(act).arg(bill));
    const QString barcode = Q(QStringLiteral("select bill_barcode(%1)").arg(act));
    EXPECT_EQ(TReturnableDocuments::Find(s.DB(), barcode, QString()).BillId, act);
    // The code argument takes either a bar code or a plain document id.
    EXPECT_EQ(TReturnableDocuments::Find(s.DB(), QString::number(act), QString()).BillId, act);
    const TReturnableDocuments::TDoc d =
        TReturnableDocuments::Find(s.DB(), QString(), QStringLiteral("ВОЗ-%1").arg(act));
    EXPECT_EQ(d.BillId, act);
    EXPECT_EQ(d.ClientId, client);
    EXPECT_FALSE(d.ReturnedDt.isValid());
    EXPECT_EQ(d.Total, QStringLiteral("20.00"));
    // Only acts.
    EXPECT_EQ(MessageOf([&] { TReturnableDocuments::Find(s.DB(), QString(), QStringLiteral("ВОЗ-%1").arg(bill)); }),
              QStringLiteral("Документ не найден"));
    EXPECT_EQ(MessageOf([&] { TReturnableDocuments::Find(s.DB(), QString(), QString()); }),
              QStringLiteral("Введите штрих-код или номер документа."));

    // The chosen day is stored at midnight, and the result is the stored moment.
    EXPECT_EQ(TBillRegistries::RegisterReturn(s.DB(), act, QDate(2026, 12, 3)), QDateTime(QDate(2026, 12, 3), QTime(0, 0)));
    EXPECT_EQ(TReturnableDocuments::Find(s.DB(), barcode, QString()).ReturnedDt.date(), QDate(2026, 12, 3));
    // A second clerk gets a refusal, the first return stays.
    EXPECT_TRUE(MessageOf([&] { TBillRegistries::RegisterReturn(s.DB(), act, QDate(2026, 12, 9)); })
                    .contains(QStringLiteral("Документ уже возвращен 03.12.2026")));
    // Count and date together show that the refused attempt neither added a row nor moved the
    // first date.
    EXPECT_EQ(Q(QStringLiteral("select count(*) || ' ' || to_char(max(create_dt), 'dd.mm.yyyy') from bill_states s join "
                               "bill_state_types t using (bill_state_type_id) where bill_id = %1 and t.code = 'RETURNED'").arg(act)),
              QStringLiteral("1 03.12.2026"));
}

TEST_F(BillOperations, AMailedDocumentGoesToTheQueueWithItsFileAndIsMarkedSentAnAddresslessOneIsRefused)
{
    const qint64 a = Make(201, "10.00");
    const QString email = Q(QStringLiteral("select coalesce(bvx_bill.bill_email(%1), '')").arg(a));
    // The test needs a client with an address; without one the mailing below would be refused for
    // another reason.
    ASSERT_FALSE(email.isEmpty());
    // No address is passed, so the one on record for the document is used, as the comparison with
    // email below shows.
    const QDateTime sent = TBillRegistries::MailBill(s.DB(), a, QString(), QStringLiteral("doc.pdf"), QByteArray("%PDF-1.4 x"));
    EXPECT_TRUE(sent.isValid());
    // The newest row is taken to be the one just queued, so nobody else may be queueing mail
    // meanwhile. The length 10 is that of the bytes passed in, which shows that the file was
    // stored whole.
    EXPECT_EQ(Q(QStringLiteral("select q.mail_list || '|' || q.process_state || '|' || f.file_name || '|' || length(f.body) "
                               "from brovix.mail_queue q join brovix.mail_queue_files f using (mail_queue_id) "
                               "order by q.mail_queue_id desc limit 1")),
              email + QStringLiteral("|queued|doc.pdf|10"));
    EXPECT_EQ(Q(QStringLiteral("select count(*) from bill_states s join bill_state_types t using (bill_state_type_id) "
                               "where s.bill_id = %1 and t.code = 'SENT'").arg(a)),
              QStringLiteral("1"));
    // Sent once, it is not mailed again: the words of the mailing's log, nothing queued.
    const QString queued = Q("select count(*) from brovix.mail_queue");
    // The refusal comes from the mark left by the first mailing, not from the contents, which
    // differ here.
    EXPECT_TRUE(MessageOf([&] { TBillRegistries::MailBill(s.DB(), a, QString(), QStringLiteral("doc.pdf"), QByteArray("x")); })
                    .contains(QStringLiteral("не отправлен (уже отправлен ранее)")));
    EXPECT_EQ(Q("select count(*) from brovix.mail_queue"), queued);

    // Without an address nothing is queued and nothing is marked.
    Exec(QStringLiteral("delete from client_contacts where client_id = %1 and param_code = 'EMAIL'").arg(client));
    const qint64 b = Make(201, "10.00");
    const QString mails = Q("select count(*) from brovix.mail_queue");
    EXPECT_TRUE(MessageOf([&] { TBillRegistries::MailBill(s.DB(), b, QString(), QStringLiteral("b.pdf"), QByteArray("x")); })
                    .contains(QStringLiteral("нет адреса электронной почты")));
    EXPECT_EQ(Q("select count(*) from brovix.mail_queue"), mails);
    // Looks for marks of any kind and not just the sent one, as a refused mailing must leave no
    // trace on the document.
    EXPECT_EQ(Q(QStringLiteral("select count(*) from bill_states where bill_id = %1").arg(b)), QStringLiteral("0"));
}
