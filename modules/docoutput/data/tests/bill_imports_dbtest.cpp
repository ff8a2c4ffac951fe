// Imported document files over the demo database as the demo operator: a file's lines matched to
// client, contract and account and made into documents (lines of one number into one document,
// exact sums), the lines that fail each match, skip marks, a line's processing taken back (its
// entry, then its document), a document deleted by hand, cancelling and deleting a file, and a
// method whose procedure is missing or is no method.
#include "docoutput/data/bill_imports.h"

#include "ground/exceptions.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

using namespace bvxtest;

namespace {

// The tests work through two database sessions: su prepares rows and checks results with plain
// SQL, while db runs TBillImports as the logged-in operator. L builds the lines handed to AddFile,
// FileAction and LineAction then move them on, and States, File and Q read the outcome. Q runs in
// the other session, so it sees only what db has committed. A line's state is a single character
// with a blank for a waiting line, and the file has a state and counters of its own that follow
// its lines.
QVariantMap L(int ANo, const QString &AClient, const QString &AContract, const QString &ANumber, const QString &AService,
              const QString &ATotal, const QString &AVat)
{
    // Sums go in as texts, so no binary float comes between the test's number and the stored one.
    // The bill date and the period are the same for every line built here, so lines of one number
    // differ only in what the test passes.
    return {{QStringLiteral("file_line_no"), ANo},
            {QStringLiteral("client_code"), AClient},
            {QStringLiteral("contract_name"), AContract},
            {QStringLiteral("bill_number"), ANumber},
            {QStringLiteral("service_name"), AService},
            {QStringLiteral("total_summ"), ATotal},
            {QStringLiteral("vat_summ"), AVat},
            {QStringLiteral("bill_dt"), QDateTime(QDate(2026, 12, 1), QTime(0, 0))},
            {QStringLiteral("bill_begin_dt"), QDateTime(QDate(2026, 11, 1), QTime(0, 0))},
            {QStringLiteral("bill_end_dt"), QDateTime(QDate(2026, 11, 30), QTime(0, 0))}};
}

class BillImports : public ::testing::Test
{
protected:
    // Runs one statement on the su session and gives its single value as text. It serves for
    // inserts with "returning" as well as for selects, which is how SetUp gets the new ids.
    std::string Q(const std::string &ASql) { return scalar(su.get(), ASql); }
    // The rows are made in the order of their keys: the contract needs the client's id, the
    // account needs both. They are inserted by su before db connects, so the operator's session
    // finds them in place.
    void SetUp() override
    {
        su = connectTestDb();
        // The path belongs to this session only: the unqualified table names in Q and exec depend
        // on it, and a further session has to set it or write the schema out.
        exec(su.get(), "set search_path = brovix, oracle, pg_catalog");
        exec(su.get(), "delete from imp_bill_files");
        client = Q("insert into clients (name, code) values ('ООО «Импорт»', 'IMP-1') returning client_id");
        contract = Q("insert into client_contracts (client_id, ident) values (" + client + ", 'Д-ИМП') returning contract_id");
        // The id is the highest one plus 1, or 1 in an empty table. The returned value is dropped,
        // as the tests only need the contract to have a group.
        Q("insert into service_groups (service_group_id, contract_id, name) values ((select coalesce(max(service_group_id), 0) "
          "+ 1 from service_groups), " + contract + ", 'Партнёр') returning service_group_id");
        account = Q("insert into accounts (client_id, contract_id, name, currency) values (" + client + ", " + contract +
                    ", 'Основной', 'RUB') returning account_id");
        // A client without an account in roubles.
        const std::string poor = Q("insert into clients (name, code) values ('ИП Без счёта', 'IMP-2') returning client_id");
        // With a contract of its own, IMP-2 passes the client and the contract match, so a line
        // for it fails at the account and nowhere earlier.
        Q("insert into client_contracts (client_id, ident) values (" + poor + ", 'Д-2') returning contract_id");
        // Methods are found by their codes because their ids belong to the database. STD makes
        // documents in these tests; NONE is the one whose procedure a test may change.
        standard = std::stoll(Q("select imp_bill_code_id from imp_bill_codes where code = 'STD'"));
        none = std::stoll(Q("select imp_bill_code_id from imp_bill_codes where code = 'NONE'"));
        db = makeIdleConn();
        db->SetUser(QStringLiteral("ivanov"));
        db->SetPassword(QStringLiteral("Ivanov2026"));
        db->Connect();
    }
    // Runs even when SetUp broke off, so db may still be null here. The rollback comes before the
    // delete: a transaction left open by db could hold locks on the file rows, and su would wait
    // for them.
    void TearDown() override
    {
        if (db && db->InTransaction())
            db->Rollback();
        exec(su.get(), "delete from imp_bill_files");
    }
    // One character per line in the order Lines gives them, so a whole file is compared at once:
    // "XXCDA" means that the first two lines are done and the last three failed, each for its own
    // reason.
    QString States(qint64 AFile)
    {
        QString r;
        for (const TBillImports::TLine &l : TBillImports::Lines(db.get(), AFile))
            r += l.State;
        return r;
    }
    PGconnPtr su;
    std::unique_ptr<TbvxOraConnection> db;
    // Ids kept as texts, since they are only pasted into SQL or compared with what Q returns; the
    // method ids below are numbers because AddFile takes them so.
    std::string client, contract, account;
    qint64 standard = 0, none = 0;
};

} // namespace

TEST_F(BillImports, LinesBecomeDocumentsAndEachFailedMatchKeepsItsState)
{
    const qint64 id = TBillImports::AddFile(
        db.get(), standard, QStringLiteral("/tmp/partner/bills_11.csv"), QDateTime(QDate(2026, 12, 2), QTime(9, 0)),
        {L(1, QStringLiteral("IMP-1"), QStringLiteral("Д-ИМП"), QStringLiteral("П-1"), QStringLiteral("Связь"),
           QStringLiteral("120.10"), QStringLiteral("20.02")),
         L(2, QStringLiteral("imp-1"), QStringLiteral("Д-ИМП"), QStringLiteral("П-1"), QStringLiteral("Аренда канала"),
           QStringLiteral("0.05"), QStringLiteral("0.01")),
         L(3, QStringLiteral("NOBODY"), QStringLiteral("Д-ИМП"), QStringLiteral("П-2"), QStringLiteral("Связь"),
           QStringLiteral("1"), QStringLiteral("0")),
         L(4, QStringLiteral("IMP-1"), QStringLiteral("Д-НЕТ"), QStringLiteral("П-3"), QStringLiteral("Связь"),
           QStringLiteral("1"), QStringLiteral("0")),
         L(5, QStringLiteral("IMP-2"), QStringLiteral("Д-2"), QStringLiteral("П-4"), QStringLiteral("Связь"),
           QStringLiteral("1"), QStringLiteral("0"))});
    TBillImports::TFile f = TBillImports::File(db.get(), id);
    // Only the last part of the path is kept as the file's name.
    EXPECT_EQ(f.FileName, QStringLiteral("bills_11.csv"));
    EXPECT_EQ(f.Cnt, 5);
    EXPECT_EQ(f.State, QChar(u' '));
    EXPECT_EQ(States(id), QStringLiteral("     "));

    TBillImports::FileAction(db.get(), TBillImports::TFileAction::Process, {id});
    EXPECT_EQ(States(id), QStringLiteral("XXCDA"));
    f = TBillImports::File(db.get(), id);
    // Failed lines do not undo the good ones: the file as a whole is in error, yet its two X lines
    // keep their document. The message counts 2 + 0 + 3, which is all 5 lines.
    EXPECT_EQ(f.State, QChar(u'E'));
    EXPECT_EQ(f.ErrCnt, 3);
    EXPECT_EQ(f.ProcessMsg, QStringLiteral("Обработано строк: 2, пропущено: 0, с ошибками: 3"));
    // The two lines of one number are one document of the contract on its account, sums exact.
    EXPECT_EQ(Q("select count(distinct bill_id) from imp_bill_file_lines where process_state = 'X'"), "1");
    // min() merely picks the id out of two equal ones; the check above has shown that both lines
    // carry the same document.
    const std::string bill = Q("select min(bill_id) from imp_bill_file_lines where process_state = 'X'");
    // The document's sums are those of its lines: 120.10 + 0.05 = 120.15 and 20.02 + 0.01 = 20.03.
    // They are compared as text, so a rounding error in the last digit would show.
    EXPECT_EQ(Q("select contract_id || ' ' || account_id || ' ' || bill_number || ' ' || total_sum || ' ' || nds_sum || ' ' || "
                "is_manual from bills where bill_id = " + bill),
              contract + " " + account + " П-1 120.15 20.03 1");
    // One entry per file line, in file order through sort_order. The amounts are the lines' totals
    // and add up to 120.15; the VAT is not added on top.
    EXPECT_EQ(Q("select string_agg(name || '=' || amount, ', ' order by sort_order) from doc_entries where bill_id = " + bill),
              "Связь=120.10, Аренда канала=0.05");
    // A snapshot taken after processing. Its ids serve the line actions further down, but its
    // states do not follow them: lines[2] here stays C after it is marked.
    const QList<TBillImports::TLine> lines = TBillImports::Lines(db.get(), id);
    EXPECT_EQ(lines[0].Client, QStringLiteral("ООО «Импорт»"));
    EXPECT_EQ(lines[0].Contract, QStringLiteral("Д-ИМП"));
    EXPECT_EQ(lines[0].Account, QStringLiteral("Основной"));
    EXPECT_EQ(lines[0].TotalSum, QStringLiteral("120.10"));
    EXPECT_EQ(TBillImports::LineStateText(lines[2].State), QStringLiteral("Клиент не найден"));
    // "Скрыть успешные" keeps the three failed lines.
    EXPECT_EQ(TBillImports::Lines(db.get(), id, true).size(), 3);
    // A processed file is not processed twice.
    EXPECT_NO_THROW(TBillImports::FileAction(db.get(), TBillImports::TFileAction::Process, {id}));
    // The document is looked for by its old id, so a repeat that removed it or built it anew under
    // another id would give 0.
    EXPECT_EQ(Q("select count(*) from bills where bill_id = " + bill), "1");

    // The failed lines marked as not belonging: the file is then processed whole.
    TBillImports::LineAction(db.get(), TBillImports::TLineAction::MarkToSkip, {lines[2].Id, lines[3].Id, lines[4].Id});
    EXPECT_EQ(States(id), QStringLiteral("XX..."));
    f = TBillImports::File(db.get(), id);
    EXPECT_EQ(f.State, QChar(u'X'));
    EXPECT_EQ(f.SkpCnt, 3);
    EXPECT_EQ(f.ErrCnt, 0);
    // Unmarked, a line waits again.
    TBillImports::LineAction(db.get(), TBillImports::TLineAction::UnmarkToSkip, {lines[4].Id});
    // The line returns to waiting, not to the A it had before it was marked: its earlier failure
    // is forgotten.
    EXPECT_EQ(States(id), QStringLiteral("XX.. "));

    // Taking back one line of the document removes its entry; the last line takes the document.
    TBillImports::LineAction(db.get(), TBillImports::TLineAction::CancelProcess, {lines[1].Id});
    EXPECT_EQ(Q("select total_sum || ' ' || nds_sum from bills where bill_id = " + bill), "120.10 20.02");
    TBillImports::LineAction(db.get(), TBillImports::TLineAction::CancelProcess, {lines[0].Id});
    EXPECT_EQ(Q("select count(*) from bills where bill_id = " + bill), "0");
    EXPECT_EQ(States(id), QStringLiteral("  .. "));
}

TEST_F(BillImports, ADeletedDocumentCancellingAndDeletingTheFile)
{
    // Two different numbers make two documents, so that one can be deleted while the other stays.
    // The file's date is left null.
    const qint64 id = TBillImports::AddFile(db.get(), standard, QStringLiteral("a.csv"), {},
                                            {L(1, QStringLiteral("IMP-1"), QStringLiteral("Д-ИМП"), QStringLiteral("Р-1"),
                                               QStringLiteral("Связь"), QStringLiteral("10"), QStringLiteral("0")),
                                             L(2, QStringLiteral("IMP-1"), QStringLiteral("Д-ИМП"), QStringLiteral("Р-2"),
                                               QStringLiteral("Связь"), QStringLiteral("20"), QStringLiteral("0"))});
    TBillImports::FileAction(db.get(), TBillImports::TFileAction::Process, {id});
    // Fatal on purpose: the document ids read next exist only for processed lines.
    ASSERT_EQ(States(id), QStringLiteral("XX"));
    const std::string first = Q("select bill_id from imp_bill_file_lines where file_line_no = 1 and imp_bill_file_id = " +
                                std::to_string(id));
    const std::string second = Q("select bill_id from imp_bill_file_lines where file_line_no = 2 and imp_bill_file_id = " +
                                 std::to_string(id));
    ASSERT_NE(first, second);
    // A document deleted by hand shows on its line once the file is looked at again.
    exec(su.get(), "select bvx_bill_edit.delete_bills(array[" + first + "]::bigint[], 0)");
    // Read for the line ids only; the states are taken afresh with States after the action.
    const QList<TBillImports::TLine> lines = TBillImports::Lines(db.get(), id);
    // Processing a processed line changes nothing of it but reads the file again.
    TBillImports::LineAction(db.get(), TBillImports::TLineAction::Process, {lines[1].Id});
    EXPECT_EQ(States(id), QStringLiteral("zX"));
    // One lost document is enough to give the whole file the state z, although its other line is
    // still X.
    EXPECT_EQ(TBillImports::File(db.get(), id).State, QChar(u'z'));
    EXPECT_EQ(TBillImports::File(db.get(), id).DelCnt, 1);

    // Cancelling the file takes its documents back; deleting it leaves nothing of it.
    TBillImports::FileAction(db.get(), TBillImports::TFileAction::CancelProcess, {id});
    // The z line is reset as well, though it had no document left to take back.
    EXPECT_EQ(States(id), QStringLiteral("  "));
    EXPECT_EQ(Q("select count(*) from bills where bill_id = " + second), "0");
    // Processed once more so that Delete meets a file with live documents. It also shows that a
    // line whose document was deleted by hand can be processed again after cancelling.
    TBillImports::FileAction(db.get(), TBillImports::TFileAction::Process, {id});
    EXPECT_EQ(States(id), QStringLiteral("XX"));
    TBillImports::FileAction(db.get(), TBillImports::TFileAction::Delete, {id});
    EXPECT_EQ(Q("select count(*) from imp_bill_files where imp_bill_file_id = " + std::to_string(id)), "0");
    // Counted through the contract and not by id, because the second processing created new
    // documents whose ids the test has not read.
    EXPECT_EQ(Q("select count(*) from bills b join client_contracts k using (contract_id) where k.ident = 'Д-ИМП'"), "0");
}

TEST_F(BillImports, AMethodRunsOnlyAProcedureOfTheMethodsSchema)
{
    // A fresh file for each method, so that every round starts with a waiting line and the state
    // seen afterwards comes from that round alone.
    const auto file = [&](qint64 AMethod) {
        return TBillImports::AddFile(db.get(), AMethod, QStringLiteral("m.csv"), {},
                                     {L(1, QStringLiteral("IMP-1"), QStringLiteral("Д-ИМП"), QStringLiteral("М-1"),
                                        QStringLiteral("Связь"), QStringLiteral("1"), QStringLiteral("0"))});
    };
    // No procedure, a procedure of another schema, and text that is no name: none runs.
    for (const char *method : {"", "bvx_import_bills.process_file", "standard(1); drop table bills; --"}) {
        // nullif turns the first, empty text into a null, the case of a method with no procedure.
        // The text is pasted between single quotes, so a name added to the list must not contain
        // one.
        exec(su.get(), std::string("update imp_bill_codes set p_method = nullif('") + method + "', '') where code = 'NONE'");
        const qint64 id = file(none);
        TBillImports::FileAction(db.get(), TBillImports::TFileAction::Process, {id});
        // The line gets U, and the file a small x, which is not the capital X of a processed file.
        EXPECT_EQ(States(id), QStringLiteral("U")) << method;
        EXPECT_EQ(TBillImports::File(db.get(), id).State, QChar(u'x')) << method;
    }
    EXPECT_EQ(Q("select count(*) from bills where bill_number = 'М-1'"), "0");
    // The method's row is not removed by TearDown, so its procedure is set back to null here.
    exec(su.get(), "update imp_bill_codes set p_method = null where code = 'NONE'");
    // A file needs its method.
    try {
        // AddFile is expected to throw for method 0, so the next line is reached only when it did
        // not. Afterwards the connection must not be left inside a transaction.
        file(0);
        ADD_FAILURE() << "a file without a method was taken";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("Укажите \"Метод\""))) << e.Message().toStdString();
    }
    EXPECT_FALSE(db->InTransaction());
}

// Many files or lines in one run: a refused item is taken back alone and listed with its
// message, the ones before and after it stay done, and the run is committed at its end.
TEST_F(BillImports, ARefusedItemIsListedAndTheOthersOfTheRunAreCommitted)
{
    const auto file = [&](const QString &ANumber) {
        return TBillImports::AddFile(db.get(), standard, ANumber + QStringLiteral(".csv"), {},
                                     {L(1, QStringLiteral("IMP-1"), QStringLiteral("Д-ИМП"), ANumber, QStringLiteral("Связь"),
                                        QStringLiteral("10.50"), QStringLiteral("1.75"))});
    };
    // Three files of one line each, created in this order, so their ids rise from a to c.
    const qint64 a = file(QStringLiteral("Н-1")), done = file(QStringLiteral("Н-2")), c = file(QStringLiteral("Н-3"));
    // An empty list means that no item was refused. This file is processed beforehand so that the
    // run below has something to refuse.
    ASSERT_TRUE(TBillImports::FileAction(db.get(), TBillImports::TFileAction::Process, {done}).isEmpty());
    ASSERT_EQ(TBillImports::File(db.get(), done).State, QChar(u'X'));

    // The refused file stands in the middle: taking it back must not undo a, which came before it,
    // nor keep c from its turn.
    const QList<TBillImports::TItemError> errors =
        TBillImports::FileAction(db.get(), TBillImports::TFileAction::Process, {a, done, c});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0].Id, done);
    EXPECT_TRUE(errors[0].Message.contains(QStringLiteral("Файл уже обработан"))) << errors[0].Message.toStdString();
    EXPECT_FALSE(db->InTransaction());
    // Another session sees both files done, and the refused one as it was.
    const std::string ids = std::to_string(a) + ", " + std::to_string(done) + ", " + std::to_string(c);
    EXPECT_EQ(Q("select string_agg(f.process_state || ':' || l.process_state, ' ' order by f.imp_bill_file_id) from imp_bill_files f "
                "join imp_bill_file_lines l using (imp_bill_file_id) where f.imp_bill_file_id in (" + ids + ")"),
              "X:X X:X X:X");
    // Three and not four: the refused file did not get a second document.
    EXPECT_EQ(Q("select count(*) from bills where bill_number in ('Н-1', 'Н-2', 'Н-3')"), "3");

    // Lines: one removed by another user meanwhile fails alone, the lines around it are taken back.
    const qint64 la = TBillImports::Lines(db.get(), a).value(0).Id, lc = TBillImports::Lines(db.get(), c).value(0).Id;
    // The id has to be read now, since the row is deleted two steps later. value(0) gives a
    // default line for an empty list instead of an index out of range.
    const qint64 gone = TBillImports::Lines(db.get(), done).value(0).Id;
    // Cancelled first, so that no document hangs on the line when su removes it; the later count
    // therefore looks only for Н-1 and Н-3.
    ASSERT_TRUE(TBillImports::FileAction(db.get(), TBillImports::TFileAction::CancelProcess, {done}).isEmpty());
    exec(su.get(), "delete from imp_bill_file_lines where imp_bill_file_line_id = " + std::to_string(gone));
    const QList<TBillImports::TItemError> lineErrors =
        TBillImports::LineAction(db.get(), TBillImports::TLineAction::CancelProcess, {la, gone, lc});
    ASSERT_EQ(lineErrors.size(), 1);
    EXPECT_EQ(lineErrors[0].Id, gone);
    EXPECT_TRUE(lineErrors[0].Message.contains(QStringLiteral("не найдена"))) << lineErrors[0].Message.toStdString();
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(Q("select count(*) from bills where bill_number in ('Н-1', 'Н-3')"), "0");
    // The comparison is turned into text because a blank state would be hard to see in the joined
    // result; each line gives "true" when it waits again.
    EXPECT_EQ(Q("select string_agg((process_state = ' ')::text, ',' order by imp_bill_file_line_id) from imp_bill_file_lines "
                "where imp_bill_file_line_id in (" + std::to_string(la) + ", " + std::to_string(lc) + ")"),
              "true,true");
}

TEST_F(BillImports, AFileAnotherUserIsProcessingIsRefusedAtOnceAndTakenWhenFree)
{
    const qint64 f = TBillImports::AddFile(db.get(), standard, QStringLiteral("Н-4.csv"), {},
                                           {L(1, QStringLiteral("IMP-1"), QStringLiteral("Д-ИМП"), QStringLiteral("Н-4"),
                                              QStringLiteral("Связь"), QStringLiteral("10.50"), QStringLiteral("1.75"))});
    // Another session holds the file as processing does; waiting for it would end in the time-out.
    db->Execute(QStringLiteral("set lock_timeout = '5s'"), TbuDBQueryOptions(qoAutoCommit), nullptr);
    PGconnPtr other = connectTestDb();
    // The transaction stays open after this call, and with it the row lock. The schema is written
    // out because this new session has no search_path set.
    exec(other.get(), "begin; select 1 from brovix.imp_bill_files where imp_bill_file_id = " + std::to_string(f) + " for update");
    // The refusal must carry the message about another user, not a lock time-out error, which
    // shows that the lock was tested and not waited for.
    const QList<TBillImports::TItemError> errors = TBillImports::FileAction(db.get(), TBillImports::TFileAction::Process, {f});
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].Message.contains(QStringLiteral("обрабатывает другой пользователь"))) << errors[0].Message.toStdString();
    // A plain read does not wait for a row lock, so the state can be checked while the other
    // session still holds the file: it is unchanged.
    EXPECT_EQ(TBillImports::File(db.get(), f).State, QChar(u' '));
    // Ending the transaction frees the row, and the same connection that was refused can then
    // process the file.
    exec(other.get(), "rollback");
    EXPECT_TRUE(TBillImports::FileAction(db.get(), TBillImports::TFileAction::Process, {f}).isEmpty());
    EXPECT_EQ(TBillImports::File(db.get(), f).State, QChar(u'X'));
}
