// A manual document saved with its entries, its totals and its charge on the account in one
// unit; a failure in the middle leaves nothing; a billed document keeps its sums; state marks
// are one row per document and state whoever sets them; registration skips what is registered;
// a document with a secondary document is deleted only with it.
#include "modules_session.h"

#include "billing/data/bill_making_routines.h"
#include "bills/data/bill_edit.h"

#include "ground/exceptions.h"

#include <gtest/gtest.h>

namespace {

// Drives the document editing routines through a real database session. SetUp clears leftovers and
// looks up the ids of one client, contract, service group and account; Header and Entry turn them
// into valid input; the tests save through TBillEdit and then read the result back with Load,
// Entries or plain SQL. Direct SQL changes go through Exec, which commits, so the code under test
// starts with no transaction open. Rows are not removed when a test ends: they stay until the next
// SetUp finds them by the prefix of their base text, so every document made here must keep that
// prefix.
class BillEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The documents are made by the billing module, as the programs register it.
        RegisterBillMaking();
        // The charges go first because they are found through the documents they belong to. With
        // the documents already deleted the subselect would be empty and the charges would stay
        // behind.
        Exec(QStringLiteral("begin\ndelete from joper where bill_id in (select bill_id from bills where bill_base like 'T74%');\n"
                            "delete from bills where bill_base like 'T74%';\nend;"));
        // One contract of the demo data anchors everything else: the client, the service group and
        // the account are all reached from its export code.
        client = Q("select client_id from client_contracts where export_code = 'CNT-2001'").toLongLong();
        contract = Q("select contract_id from client_contracts where export_code = 'CNT-2001'").toLongLong();
        group = Q(QStringLiteral("select min(service_group_id) from service_groups where contract_id = %1").arg(contract))
                    .toLongLong();
        account = Q(QStringLiteral("select min(account_id) from accounts where client_id = %1 and currency = 'RUB'").arg(client))
                      .toLongLong();
        // An aggregate over no rows gives a null, which becomes an empty string and then 0. A
        // fatal failure here keeps the test body from running, so a missing demo contract shows up
        // as this assertion and not as puzzling refusals from Save.
        ASSERT_GT(group, 0);
        ASSERT_GT(account, 0);
    }
    // Reads one value as text. Keeping it text lets a test compare the scale as well as the
    // amount, so "195.50" and "195.5" differ. Values are pasted into the SQL with arg, which suits
    // the numeric ids used here.
    QString Q(const QString &sql) { return s.DB()->Select(sql, QVariantList{}).toString(); }
    QString Q(const char *sql) { return Q(QString::fromUtf8(sql)); }
    // Commits at once. Several tests assert that no transaction is open after a call to TBillEdit,
    // which would mean nothing if this helper left one behind.
    void Exec(const QString &sql)
    {
        s.DB()->Execute(sql, QVariantList{}, {});
        s.DB()->Commit();
    }
    // Builds a complete header for a new document. The id is left at its default, and that makes
    // Save insert; to change a document, the tests take the header from Load instead, which
    // carries the id. Each call returns a fresh copy, so a test can spoil one field without
    // touching the others.
    TBillEdit::THeader Header()
    {
        TBillEdit::THeader h;
        h.ClientId = client;
        h.ContractId = contract;
        h.ServiceGroupId = group;
        h.DocTypeId = 201;
        h.Currency = QStringLiteral("RUB");
        h.AccountId = account;
        h.Base = QStringLiteral("T74 ручной");
        h.BillDate = QDate(2026, 12, 20);
        h.BeginDate = QDate(2026, 12, 1);
        h.EndDate = QDate(2026, 12, 31);
        h.NdsIncluded = false;
        return h;
    }
    // Fills the plain and the C variant of each sum with the same text, and a test that changes a
    // sum has to change both as well. Sums are passed as text so that no binary rounding comes in.
    // The entry type is 1 unless the caller wants the save to fail.
    static TBillEdit::TEntry Entry(const char *name, const char *total, const char *nds, qint64 type = 1)
    {
        TBillEdit::TEntry e;
        e.Name = QString::fromUtf8(name);
        e.EntryTypeId = type;
        e.Total = e.TotalC = QString::fromLatin1(total);
        e.Nds = e.NdsC = QString::fromLatin1(nds);
        e.Currency = QStringLiteral("RUB");
        return e;
    }
    QString Balance() { return Q(QStringLiteral("select balance from accounts where account_id = %1").arg(account)); }
    // Adds up the 'O' rows of the document, so it shows the net charge however many rows stand
    // behind it. No rows give "0.00", and the cast fixes two decimals so that the text can be
    // compared. A charge is negative because it lowers the balance.
    QString Charge(qint64 bill)
    {
        return Q(QStringLiteral("select coalesce(sum(qty_sum), 0)::numeric(14, 2)::text from joper where bill_id = %1 and oper_type = 'O'").arg(bill));
    }

    // The test framework builds a new fixture object for every test, so each test has its own
    // session and looks its ids up anew.
    TModulesSession s;
    qint64 client = 0, contract = 0, group = 0, account = 0;
};

} // namespace

TEST_F(BillEdit, AManualDocumentWithThreeEntriesIsSavedWithItsTotalsAndItsCharge)
{
    // The account has a history of its own, so the balance is checked against its value before the
    // save and not against a fixed amount.
    const double before = Balance().toDouble();
    const QList<TBillEdit::TEntry> entries{Entry("Монтаж", "120.00", "20.00"), Entry("Выезд", "60.00", "10.00"),
                                           Entry("Справка без НДС", "15.50", "0")};
    // The total is the sum of the entry totals, with the tax already inside them: 120.00 + 60.00 +
    // 15.50 = 195.50. The tax adds up on its own to 20.00 + 10.00 + 0 = 30.00.
    const qint64 id = TBillEdit::Save(s.DB(), Header(), entries);
    ASSERT_GT(id, 0);
    // Save ends its own transaction; the caller has nothing left to commit.
    EXPECT_FALSE(s.DB()->InTransaction());
    const TBillEdit::THeader h = TBillEdit::Load(s.DB(), id);
    EXPECT_TRUE(h.IsManual);
    // 195.5 has an exact binary form, so plain equality works here. The balance below is a
    // difference of doubles and needs a tolerance.
    EXPECT_EQ(h.Total.toDouble(), 195.5);
    EXPECT_EQ(Q(QStringLiteral("select total_sum || '/' || nds_sum from bills where bill_id = %1").arg(id)),
              QStringLiteral("195.50/30.00"));
    EXPECT_EQ(Charge(id), QStringLiteral("-195.50"));
    EXPECT_NEAR(Balance().toDouble(), before - 195.5, 1e-9);

    // Changing: one entry gone, one changed, one new; the totals and the charge follow.
    QList<TBillEdit::TEntry> now = TBillEdit::Entries(s.DB(), id);
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(now.size(), 3);
    // Relies on Entries giving the rows in the order they were saved: this drops the 60.00 row and
    // leaves those of 120.00 and 15.50. With the first raised to 240.00 and a new one of 1.00, the
    // total becomes 240.00 + 15.50 + 1.00 = 256.50 and the tax 40.00.
    now.removeAt(1);
    now[0].Total = now[0].TotalC = QStringLiteral("240.00");
    now[0].Nds = now[0].NdsC = QStringLiteral("40.00");
    now << Entry("Новая", "1.00", "0");
    // The header comes from Load so that it carries the id. Header() would give a second document
    // instead of changing this one.
    TBillEdit::THeader edit = TBillEdit::Load(s.DB(), id);
    edit.Remark = QStringLiteral("изменён");
    EXPECT_EQ(TBillEdit::Save(s.DB(), edit, now), id);
    EXPECT_EQ(Q(QStringLiteral("select total_sum || '/' || nds_sum || '/' || remark from bills where bill_id = %1").arg(id)),
              QStringLiteral("256.50/40.00/изменён"));
    // One row left and one came, so the count is three again. Four would mean that the removed
    // entry was dropped from the totals but kept in the table.
    EXPECT_EQ(Q(QStringLiteral("select count(*) from doc_entries where bill_id = %1").arg(id)), QStringLiteral("3"));
    // The charge must follow the new total and not be added to the old one: two charges side by
    // side would sum to -452.00.
    EXPECT_EQ(Charge(id), QStringLiteral("-256.50"));
    EXPECT_NEAR(Balance().toDouble(), before - 256.5, 1e-9);
}

// The grouping index is kept with the document, and a manual document takes the plan of its
// index: a plan of the index before one of none, none of another index.
TEST_F(BillEdit, TheGroupingIndexIsKeptAndChoosesThePlan)
{
    // The three plans differ only in name and srv_doc_no, so the index alone can decide between
    // them. Leftover plans are deleted first, as SetUp does not touch this table and duplicates
    // would compete. arg fills the lowest placeholder first, so %1 is the group and %2 the
    // contract, although %2 stands earlier in the text.
    Exec(QStringLiteral("begin\ndelete from payment_plans where name like 'T74%';\n"
                        "insert into payment_plans (name, doc_type_id, contract_id, service_group_id, currency, period, "
                        "srv_doc_no) values ('T74 без индекса', 201, %2, %1, 'RUB', 'MM', null), "
                        "('T74 индекс 3', 201, %2, %1, 'RUB', 'MM', 3), ('T74 индекс 4', 201, %2, %1, 'RUB', 'MM', 4);\nend;")
             .arg(group)
             .arg(contract));
    // Shows the stored index and the name of the chosen plan as "index:plan", with a dash for
    // null. The left join keeps the row when the document has no plan, so that case reads "3:-"
    // and not as an empty string.
    const auto plan = [&](qint64 id) {
        return Q(QStringLiteral("select coalesce(b.doc_no::text, '-') || ':' || coalesce(p.name, '-') from bills b "
                                "left join payment_plans p on p.payment_plan_id = b.payment_plan_id where b.bill_id = %1")
                     .arg(id));
    };
    TBillEdit::THeader h = Header();
    h.DocNo = 3;
    const qint64 id = TBillEdit::Save(s.DB(), h, {Entry("Монтаж", "10.00", "0")});
    EXPECT_EQ(plan(id), QStringLiteral("3:T74 индекс 3"));
    TBillEdit::THeader edit = TBillEdit::Load(s.DB(), id);
    EXPECT_EQ(edit.DocNo, 3);
    // The same document is saved three times, which shows that the plan is chosen again on every
    // save and not just at creation. Index 0 is stored as null and takes the plan without an
    // index; 7 has no plan of its own and falls back to that same one; 4 finds its own.
    for (const auto &[no, expected] : {std::pair{qint64(0), "-:T74 без индекса"}, std::pair{qint64(7), "7:T74 без индекса"},
                                       std::pair{qint64(4), "4:T74 индекс 4"}}) {
        edit.DocNo = no;
        EXPECT_EQ(TBillEdit::Save(s.DB(), edit, TBillEdit::Entries(s.DB(), id)), id);
        EXPECT_EQ(plan(id), QString::fromUtf8(expected)) << no;
    }
    edit.DocNo = -1;
    EXPECT_THROW(TBillEdit::Save(s.DB(), edit, TBillEdit::Entries(s.DB(), id)), std::exception);
    EXPECT_EQ(plan(id), QStringLiteral("4:T74 индекс 4")) << "a refused save leaves the document as it was";
    // The plans belong to the shared demo group, so they are taken away for the sake of the other
    // tests. The document goes before them because it refers to one of them.
    Exec(QStringLiteral("begin\ndelete from joper where bill_id = %1;\ndelete from bills where bill_id = %1;\n"
                        "delete from payment_plans where name like 'T74%';\nend;").arg(id));
}

// Counts whole tables and not just the rows of this test, so that a stray row of any kind is
// noticed. This needs a database that nobody else is writing to meanwhile.
TEST_F(BillEdit, AFailureInTheMiddleOfASaveLeavesNothing)
{
    const QString bills = Q("select count(*) from bills");
    const QString entries = Q("select count(*) from doc_entries");
    const QString balance = Balance();
    // The second entry names an entry type that does not exist: the document, the first entry
    // and the charge written before it go too.
    EXPECT_THROW(TBillEdit::Save(s.DB(), Header(), {Entry("Первая", "10", "0"), Entry("Вторая", "5", "0", 999999)}),
                 std::exception);
    // Checked before the counts: inside a transaction left open, the reads below would not show
    // what was really stored.
    EXPECT_FALSE(s.DB()->InTransaction());
    EXPECT_EQ(Q("select count(*) from bills"), bills);
    EXPECT_EQ(Q("select count(*) from doc_entries"), entries);
    EXPECT_EQ(Balance(), balance);

    // An existing document keeps its header and entries when its save fails.
    const qint64 id = TBillEdit::Save(s.DB(), Header(), {Entry("Первая", "10", "0")});
    TBillEdit::THeader h = TBillEdit::Load(s.DB(), id);
    h.Remark = QStringLiteral("не сохранится");
    // The first entry is valid and the second has an empty name, which is refused. Had the save
    // gone through in part, the total would be 1 or 2 and the remark filled; the stored row still
    // shows no remark and the old 10.
    EXPECT_THROW(TBillEdit::Save(s.DB(), h, {Entry("Пустая", "1", "0"), Entry("", "1", "0")}), std::exception);
    EXPECT_EQ(Q(QStringLiteral("select coalesce(remark, '-') || '/' || total_sum from bills where bill_id = %1").arg(id)),
              QStringLiteral("-/10"));
}

TEST_F(BillEdit, ANewDocumentNeedsItsPartiesAndAPaidOneKeepsItsSums)
{
    // The number selects which of the three ids is set to zero, and the text is the message that
    // this gap must produce.
    for (const auto &[field, message] : {std::pair{0, "Укажите Клиента"}, {1, "Укажите Договор"}, {2, "Укажите Группу услуг"}}) {
        // A new header on every pass, so just one party is missing at a time and the message can
        // only be about that one.
        TBillEdit::THeader h = Header();
        (field == 0 ? h.ClientId : field == 1 ? h.ContractId : h.ServiceGroupId) = 0;
        // A try block and not EXPECT_THROW, because the wording matters: it must name the missing
        // party. Reaching the line after Save is itself a failure. The entry list is empty, so the
        // parties are asked for even when there are no lines.
        try {
            TBillEdit::Save(s.DB(), h, {});
            ADD_FAILURE() << message;
        } catch (const std::exception &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromUtf8(message))) << e.what();
        }
    }
    const qint64 id = TBillEdit::Save(s.DB(), Header(), {Entry("Оплачено", "100", "0")});
    // Marks the document as paid directly in the table, for the full 100, so that lowering its
    // entry to 90 has to be refused.
    Exec(QStringLiteral("update bills set payed_sum = 100 where bill_id = %1").arg(id));
    QList<TBillEdit::TEntry> e = TBillEdit::Entries(s.DB(), id);
    e[0].Total = e[0].TotalC = QStringLiteral("90");
    EXPECT_THROW(TBillEdit::Save(s.DB(), TBillEdit::Load(s.DB(), id), e), std::exception);
    // Its name may still change.
    e[0].Total = e[0].TotalC = QStringLiteral("100");
    // With the sum back at 100 only the name differs, so the rule protects the amounts of a paid
    // document and not its texts.
    e[0].Name = QStringLiteral("Оплачено полностью");
    EXPECT_NO_THROW(TBillEdit::Save(s.DB(), TBillEdit::Load(s.DB(), id), e));
    Exec(QStringLiteral("update bills set payed_sum = 0 where bill_id = %1").arg(id));
}

TEST_F(BillEdit, ABilledDocumentKeepsItsPartiesAndTheSumsOfItsEntries)
{
    const qint64 id = TBillEdit::Save(s.DB(), Header(), {Entry("По начислениям", "50", "0")});
    // Turns a manual document into a billed one by clearing the mark in both tables, on the
    // document and on its entry.
    Exec(QStringLiteral("begin\nupdate bills set is_manual = 0 where bill_id = %1;\n"
                        "update doc_entries set is_manual = 0 where bill_id = %1;\nend;").arg(id));
    QList<TBillEdit::TEntry> e = TBillEdit::Entries(s.DB(), id);
    e[0].Total = e[0].TotalC = QStringLiteral("1");
    e[0].Name = QStringLiteral("Переименована");
    e[0].IsModified = true;
    TBillEdit::THeader h = TBillEdit::Load(s.DB(), id);
    h.DocTypeId = 202;
    h.Number = QStringLiteral("T74-1");
    // This save is not refused. It takes what may change on a billed document, the number and the
    // entry's name, and silently leaves the type at 201 and the sum at 50. A caller that needs to
    // know what was kept has to read the document back.
    TBillEdit::Save(s.DB(), h, e);
    EXPECT_EQ(Q(QStringLiteral("select doc_type_id || '/' || bill_number || '/' || total_sum from bills where bill_id = %1").arg(id)),
              QStringLiteral("201/T74-1/50"));
    EXPECT_EQ(Q(QStringLiteral("select name || '/' || amount || '/' || is_modified from doc_entries where bill_id = %1").arg(id)),
              QStringLiteral("Переименована/50/1"));
    // No entry is added to it by hand.
    e << Entry("Лишняя", "1", "0");
    // Unlike a changed sum, which is passed over, an added entry makes the whole save fail.
    EXPECT_THROW(TBillEdit::Save(s.DB(), h, e), std::exception);
}

TEST_F(BillEdit, TwoClerksMarkingTheSameDocumentsLeaveOneRowEach)
{
    const qint64 a = TBillEdit::Save(s.DB(), Header(), {Entry("А", "1", "0")});
    const qint64 b = TBillEdit::Save(s.DB(), Header(), {Entry("Б", "1", "0")});
    // A second session stands for the second clerk. It sees just what the first has committed, so
    // SetState must have finished its own unit by then.
    TModulesSession other;
    const QDateTime d1(QDate(2026, 12, 1), QTime(0, 0));
    // The code is given in lower case here and in upper case later, and both reach the same state.
    // The last argument sets the mark with 1, takes it away with -1 and does nothing with 0. The
    // result maps each changed document to its date.
    auto first = TBillEdit::SetState(s.DB(), {a, b}, QStringLiteral("sent"), d1, 1);
    EXPECT_EQ(first.value(a), d1);
    EXPECT_EQ(first.value(b), d1);
    // The second clerk's mark without a date takes the server's clock and replaces the date.
    auto second = TBillEdit::SetState(other.DB(), {b, a}, QStringLiteral("SENT"), {}, 1);
    // Two documents marked twice must leave two rows, not four: the second mark updates the row it
    // finds.
    EXPECT_EQ(Q(QStringLiteral("select count(*) from bill_states s join bill_state_types t using (bill_state_type_id) "
                               "where t.code = 'SENT' and s.bill_id in (%1, %2)").arg(a).arg(b)),
              QStringLiteral("2"));
    EXPECT_GT(second.value(a), d1);
    // Read through the first session, so the date set by the second clerk is what everybody sees.
    EXPECT_EQ(TBillEdit::StateDates(s.DB(), {a, b}, QStringLiteral("SENT")).value(b), second.value(b));
    // Removing takes the row; removing what is absent changes nothing; an unknown code nothing.
    EXPECT_EQ(TBillEdit::SetState(s.DB(), {a}, QStringLiteral("SENT"), {}, -1).keys(), QList<qint64>{a});
    // The result names just the documents that were changed, so a removal that finds no row gives
    // an empty map and not an error.
    EXPECT_TRUE(TBillEdit::SetState(s.DB(), {a}, QStringLiteral("SENT"), {}, -1).isEmpty());
    EXPECT_TRUE(TBillEdit::SetState(s.DB(), {a}, QStringLiteral("NO_SUCH"), {}, 1).isEmpty());
    EXPECT_TRUE(TBillEdit::SetState(s.DB(), {a}, QStringLiteral("SENT"), {}, 0).isEmpty());
    // The payment states follow the payments only.
    EXPECT_THROW(TBillEdit::SetState(s.DB(), {a}, QStringLiteral("PAYED"), {}, 1), std::exception);
    EXPECT_FALSE(s.DB()->InTransaction());
}

TEST_F(BillEdit, RegistrationSkipsRegisteredDocumentsAndUnregisteringFreesThem)
{
    const qint64 a = TBillEdit::Save(s.DB(), Header(), {Entry("А", "1", "0")});
    const qint64 b = TBillEdit::Save(s.DB(), Header(), {Entry("Б", "1", "0")});
    // Returns the ids that this call registered. The caller can tell from it what was skipped, as
    // the next two calls show: {b, a} gives b alone, and {a, b} gives nothing.
    EXPECT_EQ(TBillEdit::Register(s.DB(), {a}, 0), QList<qint64>{a});
    EXPECT_EQ(TBillEdit::Register(s.DB(), {b, a}, 0), QList<qint64>{b});
    EXPECT_TRUE(TBillEdit::Register(s.DB(), {a, b}, 0).isEmpty());
    EXPECT_TRUE(TBillEdit::Load(s.DB(), a).StateCodes.contains(QStringLiteral("REGISTERED")));
    // The document is registered already and would be skipped, yet the call fails: an unknown
    // third argument is refused even when there is nothing to register.
    EXPECT_THROW(TBillEdit::Register(s.DB(), {a}, 999999), std::exception);
    EXPECT_EQ(TBillEdit::Unregister(s.DB(), {a}), QList<qint64>{a});
    EXPECT_EQ(TBillEdit::Register(s.DB(), {a}, 0), QList<qint64>{a});
}

TEST_F(BillEdit, ADocumentWithASecondaryDocumentIsDeletedOnlyWithIt)
{
    const qint64 parent = TBillEdit::Save(s.DB(), Header(), {Entry("Основной", "1", "0")});
    const qint64 child = TBillEdit::Save(s.DB(), Header(), {Entry("Вторичный", "1", "0")});
    const qint64 lone = TBillEdit::Save(s.DB(), Header(), {Entry("Один", "1", "0")});
    // bill_id is the secondary document and ref_bill_id the one it was made from, so here the
    // child points to its parent.
    Exec(QStringLiteral("insert into bill_refs (bill_id, ref_bill_id) values (%1, %2)").arg(child).arg(parent));
    const auto exists = [&](qint64 id) { return Q(QStringLiteral("select count(*) from bills where bill_id = %1").arg(id)) == "1"; };

    // Both chosen: no problem document, both go, the secondary one first.
    EXPECT_TRUE(TBillEdit::ProblemBills(s.DB(), {parent, child}).isEmpty());
    // The lone document has no secondary one and is no problem. The parent is, because its child
    // is not among the chosen documents.
    const QList<TBillEdit::TProblem> problems = TBillEdit::ProblemBills(s.DB(), {parent, lone});
    ASSERT_EQ(problems.size(), 1);
    EXPECT_EQ(problems[0].Id, parent);
    // Without the secondary documents the parent stays.
    EXPECT_EQ(TBillEdit::Delete(s.DB(), {parent, lone}, false), QList<qint64>{lone});
    EXPECT_TRUE(exists(parent));
    EXPECT_TRUE(exists(child));
    // With the last argument true the secondary document is taken along although it was not asked
    // for, and the result lists it first. The parentheses around the list keep its comma from
    // splitting the macro's arguments.
    EXPECT_EQ(TBillEdit::Delete(s.DB(), {parent}, true), (QList<qint64>{child, parent}));
    EXPECT_FALSE(exists(parent));
    EXPECT_FALSE(exists(child));
}

TEST_F(BillEdit, TheVatRateAndTheServiceGroupsOfAContract)
{
    EXPECT_EQ(TBillEdit::NdsRate(s.DB(), QDate(2026, 12, 1), QStringLiteral("RUB")), 200000);
    // A row that is already there is kept. The new rate begins with January of the same year,
    // which places the two checks below on either side of its start.
    Exec(QStringLiteral("insert into nds_rates (currency, begin_date, nds_rate) values ('USD', timestamp '2026-01-01', 0) "
                        "on conflict do nothing"));
    EXPECT_EQ(TBillEdit::NdsRate(s.DB(), QDate(2026, 12, 1), QStringLiteral("USD")), 0);
    // Before the first rate of a currency begins, the answer is the same 200000 that RUB gives
    // above, and not zero.
    EXPECT_EQ(TBillEdit::NdsRate(s.DB(), QDate(2025, 12, 1), QStringLiteral("USD")), 200000);
    const TBillEdit::TGroups g = TBillEdit::ContractGroups(s.DB(), contract);
    // Single holds the group's id when the contract has just one, and Ids gives the same choice as
    // text.
    EXPECT_EQ(g.Single, group);
    EXPECT_EQ(g.Ids, QString::number(group));
    // The optional list restricts the groups to the ids in it. No group has the id -1, so nothing
    // is left, whereas leaving the argument out applies no restriction.
    const QList<qint64> none{-1};
    EXPECT_TRUE(TBillEdit::ContractGroups(s.DB(), contract, &none).Ids.isEmpty());
}

TEST_F(BillEdit, ACorrectionDocumentChangesTheValuesOfItsBilledEntries)
{
    Exec(QStringLiteral("insert into doc_types (doc_type_id, name, code) values (974, 'Корректировка', 'BILL_CORR') "
                        "on conflict (doc_type_id) do nothing"));
    TBillEdit::THeader h = Header();
    h.DocTypeId = 974;
    const qint64 id = TBillEdit::Save(s.DB(), h, {Entry("Исправляемая", "100", "0")});
    // From here the document counts as billed. A billed document of type 201 ignores a changed
    // sum, so the new values accepted below come from the correction type alone.
    Exec(QStringLiteral("begin\nupdate bills set is_manual = 0 where bill_id = %1;\n"
                        "update doc_entries set is_manual = 0 where bill_id = %1;\nend;").arg(id));
    QList<TBillEdit::TEntry> e = TBillEdit::Entries(s.DB(), id);
    e[0].Total = e[0].TotalC = QStringLiteral("80");
    e[0].ValueSum = QStringLiteral("2");
    TBillEdit::Save(s.DB(), TBillEdit::Load(s.DB(), id), e);
    EXPECT_EQ(Q(QStringLiteral("select b.total_sum || '/' || e.amount || '/' || e.value_sum from bills b "
                               "join doc_entries e using (bill_id) where b.bill_id = %1").arg(id)),
              QStringLiteral("80/80/2"));
    // The charge is brought down to the corrected 80 and does not stay at the 100 of the first
    // save.
    EXPECT_EQ(Charge(id), QStringLiteral("-80.00"));
}

TEST_F(BillEdit, TheSumByServicesAddsTheChargesADocumentBillsPerServiceType)
{
    const qint64 bill = TBillEdit::Save(s.DB(), Header(), {Entry("Связь", "30.00", "5.00")});
    const QString service = Q(QStringLiteral("select min(service_id) from services where service_group_id = %1").arg(group));
    ASSERT_FALSE(service.isEmpty());
    // Both charges belong to one service, so they must come back as a single row: 12.345 + 0.005 =
    // 12.350. The trailing zero is part of the check, since a sum that went through a double would
    // lose it.
    Exec(QStringLiteral("insert into soper (service_id, oper_dt, oper_kind, amount, bill_id) values "
                        "(%1, '2026-12-05', 'M', 12.345, %2), (%1, '2026-12-06', 'M', 0.005, %2)")
             .arg(service)
             .arg(bill));
    const QList<TBillEdit::TServiceSum> rows = TBillEdit::BillServices(s.DB(), bill);
    // Deleted before the assertions, because a failed ASSERT leaves the test at once and would
    // strand these rows.
    Exec(QStringLiteral("delete from soper where bill_id = %1").arg(bill));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].Sum, QStringLiteral("12.350")) << "summed exactly";
    EXPECT_EQ(rows[0].Name, Q(QStringLiteral("select st.name from services s join service_types st using (service_type_id) "
                                             "where s.service_id = %1").arg(service)));
    EXPECT_TRUE(TBillEdit::BillServices(s.DB(), -1).isEmpty());
}

TEST_F(BillEdit, TheEditorsParametersAreSavedWithTheDocumentAndTheDateByHandOnlyOnAManualOne)
{
    TBillEdit::THeader h = Header();
    h.PaymAccDocNum = QStringLiteral("ПР-7");
    h.PaymAccDocDate = QDate(2026, 12, 21);
    h.CorrDocNum = QStringLiteral("  ");
    h.ReceivedDate = QDate(2026, 12, 28);
    h.ReceivedName = QStringLiteral("Петрова");
    // Taken over here because a document saved by hand is manual. The second half of the test
    // clears that mark and offers another date.
    h.ChangeDateManual = QDate(2026, 12, 30);
    const qint64 bill = TBillEdit::Save(s.DB(), h, {Entry("Связь", "30.00", "5.00")});
    TBillEdit::THeader back = TBillEdit::Load(s.DB(), bill);
    EXPECT_EQ(back.PaymAccDocNum, QStringLiteral("ПР-7"));
    EXPECT_EQ(back.PaymAccDocDate, QDate(2026, 12, 21));
    EXPECT_TRUE(back.CorrDocNum.isEmpty()) << "blank is none";
    EXPECT_FALSE(back.CorrDocDate.isValid());
    EXPECT_EQ(back.ReceivedName, QStringLiteral("Петрова"));
    EXPECT_EQ(back.ReceivedDate, QDate(2026, 12, 28));
    EXPECT_EQ(back.ChangeDateManual, QDate(2026, 12, 30));
    EXPECT_EQ(back.ReplaceStornoBillId, 0);
    // The manual document follows the payment plan of its group's level.
    EXPECT_EQ(Q(QStringLiteral("select (coalesce(payment_plan_id, 0) = coalesce(bvx_payment_plan.plan_for(doc_type_id, "
                               "service_group_id, bill_group_id), 0))::int from bills where bill_id = %1").arg(bill)),
              QStringLiteral("1"));

    // A document made by the run keeps its date by hand as it is, but takes the receipt mark.
    Exec(QStringLiteral("update bills set is_manual = 0, change_date_manual = null where bill_id = %1").arg(bill));
    back = TBillEdit::Load(s.DB(), bill);
    back.ChangeDateManual = QDate(2027, 1, 3);
    back.ReceivedName = QStringLiteral("Сидоров");
    TBillEdit::Save(s.DB(), back, TBillEdit::Entries(s.DB(), bill));
    back = TBillEdit::Load(s.DB(), bill);
    // The date was offered to Save and dropped without an error, while the receiver's name from
    // the same header was stored.
    EXPECT_FALSE(back.ChangeDateManual.isValid());
    EXPECT_EQ(back.ReceivedName, QStringLiteral("Сидоров"));
}
