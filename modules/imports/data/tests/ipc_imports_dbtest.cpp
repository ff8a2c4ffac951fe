// Internet-code files as the demo operator imports and processes them: codes made below the
// file's parent from lists and ranges, a second run making nothing, bad lines kept with their
// message, undoing refused while a made code is used, links cleared and files deleted, line
// marks, replacement of an unprocessed file, the card's parent path (a loop in the tree ends).
#include "imports/data/ipc_imports.h"

#include "error_text.h"
#include "test_connection.h"
#include "testdb.h"

#include "base/db_connection.h"

#include <gtest/gtest.h>

namespace {

using bvxtest::exec;
using bvxtest::scalar;
using R = TIpcImports;

// A date that is not valid leaves its key out of the map, so the import meets a line with no
// begin_dt or end_dt rather than one holding an empty date.
QVariantMap Line(const QString &AName, const QString &ACodes, const QDateTime &ABegin = {}, const QDateTime &AEnd = {})
{
    QVariantMap m{{QStringLiteral("area_name"), AName}, {QStringLiteral("codes"), ACodes}};
    if (ABegin.isValid())
        m.insert(QStringLiteral("begin_dt"), ABegin);
    if (AEnd.isValid())
        m.insert(QStringLiteral("end_dt"), AEnd);
    return m;
}

// Two sessions work side by side: db runs the imports as the operator, while c prepares rows and
// checks results with plain SQL. What db writes must be committed before Q or Codes is called, or
// c will not see it.
class IpcImports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        c = bvxtest::connectTestDb();
        exec(c.get(), "set search_path = brovix, oracle, pg_catalog");
        // Files left from elsewhere go too, because an unprocessed file of the same name would be
        // replaced instead of created, and the tests count whole tables.
        exec(c.get(), "delete from ipc_files");
        // Codes made by processing get ids the tests do not choose, so they are found through
        // their parent and not by the id range.
        exec(c.get(), "delete from phone_codes where phone_code_id between 990001 and 990099 or par_phone_code_id between 990001 and 990099");
        // A three-level branch of the tree: root, country, the Internet node.
        exec(c.get(), "insert into phone_codes (phone_code_id, full_phone_code, phone_code, phone_code_name, par_phone_code_id) values "
                      "(990001, '9', '9', 'Интернет', null), (990002, '97', '7', 'Россия', 990001), "
                      "(990003, '977', '7', 'Москва', 990002)");
        db = bvxtest::makeIdleConn();
        db->SetUser(QStringLiteral("ivanov"));
        db->SetPassword(QStringLiteral("Ivanov2026"));
        db->Connect();
    }
    void TearDown() override
    {
        // A test that stops early may leave db inside a transaction. Its row locks would make the
        // deletes through c wait, so it is rolled back first. The null check covers a SetUp that
        // failed before db was made.
        if (db && db->InTransaction())
            db->Rollback();
        exec(c.get(), "delete from ipc_files");
        // The codes below the branch go first, then the branch nodes themselves.
        exec(c.get(), "delete from phone_codes where par_phone_code_id between 990001 and 990099");
        exec(c.get(), "delete from phone_codes where phone_code_id between 990001 and 990099");
    }
    std::string Q(const std::string &sql) { return scalar(c.get(), sql); }
    // Imports the lines and gives the file the parent node 990003, without which Process refuses
    // to run. The default name has directories in front, which lets the first test see that just
    // the last part is stored.
    qint64 Imported(const QList<QVariantMap> &ALines, const QString &AName = QStringLiteral("/tmp/in/ipc_moscow.csv"))
    {
        const auto r = R::ImportFile(db.get(), AName, ALines);
        R::SetParent(db.get(), r.FileId, 990003);
        return r.FileId;
    }
    // The order is that of text, not of numbers, so 101 to 107 come before 30.
    std::string Codes() { return Q("select string_agg(phone_code, ',' order by phone_code) from phone_codes where par_phone_code_id = 990003"); }
    bvxtest::PGconnPtr c;
    std::unique_ptr<TbvxOraConnection> db;
};

TEST_F(IpcImports, ListsAndRangesBecomeCodesBelowTheParentOnceAndBadLinesKeepTheirMessage)
{
    const QDateTime from(QDate(2026, 12, 1), QTime(0, 0));
    // The first line mixes a comma, a semicolon and a range and stands for five codes: 101, 102,
    // 105, 106 and 107. In the second, the range 20-3 ends below its start. The third parts its
    // codes with a space, and the fourth repeats 101.
    const qint64 id = Imported({Line(QStringLiteral("Центр"), QStringLiteral("101, 102;105-107"), from),
                                Line(QStringLiteral("Юг"), QStringLiteral("20-3")),
                                Line(QStringLiteral("Север"), QStringLiteral("30 31")),
                                Line(QStringLiteral("Дубль"), QStringLiteral("101"))});
    R::TFile f = R::File(db.get(), id);
    EXPECT_EQ(f.FileName, QStringLiteral("ipc_moscow.csv"));
    EXPECT_EQ(f.Cnt, 4);
    // A blank state means the file has not been processed.
    EXPECT_EQ(f.State, u' ');

    R::Process(db.get(), id);
    // Five codes come from the first line and two from the third. The bad line adds none and does
    // not stop the lines after it, and 101 appears once.
    EXPECT_EQ(Codes(), "101,102,105,106,107,30,31");
    // The full code is the parent's full code followed by the new one, 977 + 106 = 977106. The
    // name and begin date come from the line.
    EXPECT_EQ(Q("select phone_code_name || ' ' || full_phone_code || ' ' || to_char(begin_dt, 'YYYY-MM-DD') from phone_codes "
                "where par_phone_code_id = 990003 and phone_code = '106'"),
              "Центр 977106 2026-12-01");
    f = R::File(db.get(), id);
    // One failed line is enough to put the whole file in state E, although the codes of the other
    // lines were made and stay.
    EXPECT_EQ(f.State, u'E');
    EXPECT_EQ(f.ErrCnt, 1);
    EXPECT_EQ(f.SkpCnt, 1); // the duplicate found its code made already
    const auto lines = R::Lines(db.get(), id);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].State, u'X');
    EXPECT_EQ(lines[1].State, u'E');
    EXPECT_TRUE(lines[1].ProcessMsg.contains(QStringLiteral("20-3")));
    EXPECT_EQ(lines[3].State, u'-');
    // With the last argument true the list is cut from four lines to one, which agrees with the
    // single error counted above.
    EXPECT_EQ(R::Lines(db.get(), id, true).size(), 1);

    // A second run makes nothing; the line marked to skip stays out of it.
    const std::string before = Q("select count(*) from phone_codes");
    // Marking the failed line takes it out of the error count at once, before the next run. With
    // no error left, that run can bring the file to X.
    R::MarkLines(db.get(), true, {lines[1].Id});
    EXPECT_EQ(R::File(db.get(), id).ErrCnt, 0);
    R::Process(db.get(), id);
    EXPECT_EQ(Q("select count(*) from phone_codes"), before);
    EXPECT_EQ(R::File(db.get(), id).State, u'X');
    // A file in state E could be run again, but one in state X refuses both another run and a new
    // parent.
    EXPECT_THROW(R::Process(db.get(), id), std::exception);
    EXPECT_THROW(R::SetParent(db.get(), id, 990002), std::exception);

    // A code deleted by hand is counted on its line and file.
    exec(c.get(), "delete from phone_codes where par_phone_code_id = 990003 and phone_code = '30'");
    // The third line made 30 and 31. With 30 gone, its count is 1, and the file's count is the
    // same because the other lines lost nothing.
    EXPECT_EQ(R::File(db.get(), id).DelCnt, 1);
    EXPECT_EQ(R::Lines(db.get(), id)[2].DelCnt, 1);
}

TEST_F(IpcImports, UndoingRemovesTheMadeCodesUnlessUsedClearingKeepsThemDeletingDropsTheFile)
{
    // Code 500 exists before the import, so the range 500-502 makes just 501 and 502. Undoing must
    // tell these apart from the one it found.
    exec(c.get(), "insert into phone_codes (phone_code_id, full_phone_code, phone_code, phone_code_name, par_phone_code_id) "
                  "values (990010, '977500', '500', 'Был', 990003)");
    const qint64 id = Imported({Line(QStringLiteral("A"), QStringLiteral("500-502"))});
    R::Process(db.get(), id);
    EXPECT_EQ(Codes(), "500,501,502");

    // A made code that has a child of its own cannot go: nothing is undone.
    exec(c.get(), "insert into phone_codes (phone_code_id, full_phone_code, phone_code, phone_code_name, par_phone_code_id) "
                  "select 990011, '9775011', '1', 'Ребёнок', phone_code_id from phone_codes where par_phone_code_id = 990003 and phone_code = '501'");
    // The child sits below 501 alone, yet the refusal covers the file as a whole and its state
    // stays X.
    const QString msg = bvxtest::MessageOf([&] { R::FileAction(db.get(), R::TFileAction::CancelProcess, {id}); });
    EXPECT_TRUE(msg.contains(QStringLiteral("уже используются"))) << msg.toStdString();
    EXPECT_EQ(R::File(db.get(), id).State, u'X');
    exec(c.get(), "delete from phone_codes where phone_code_id = 990011");

    R::FileAction(db.get(), R::TFileAction::CancelProcess, {id});
    EXPECT_EQ(Codes(), "500"); // the code that was there before stays
    // File and line are both back to the blank state, which is what allows the second Process
    // below.
    EXPECT_EQ(R::File(db.get(), id).State, u' ');
    EXPECT_EQ(R::Lines(db.get(), id)[0].State, u' ');

    R::Process(db.get(), id);
    // Clearing forgets which codes the file made but keeps the codes, while the file again counts
    // as unprocessed.
    R::FileAction(db.get(), R::TFileAction::ClearLinks, {id});
    EXPECT_EQ(Codes(), "500,501,502");
    EXPECT_EQ(R::File(db.get(), id).State, u' ');
    EXPECT_EQ(Q("select count(*) from ipc_file_codes"), "0");
    // A cleared link is not a deleted code, so the count of deleted codes stays at zero.
    EXPECT_EQ(R::File(db.get(), id).DelCnt, 0);

    R::FileAction(db.get(), R::TFileAction::ClearLinksAndDelete, {id});
    // Asking for a file that is gone gives a record with Id 0 and does not throw.
    EXPECT_EQ(R::File(db.get(), id).Id, 0);
    EXPECT_EQ(Codes(), "500,501,502");
}

TEST_F(IpcImports, AnUnprocessedFileOfTheNameTakesTheNewLinesAndAFailingImportLeavesTheOldOnes)
{
    // The directory is cut off at backslashes too, so this path and the plain ipc.csv below are
    // one name.
    const auto first = R::ImportFile(db.get(), QStringLiteral("c:\\in\\ipc.csv"), {Line(QStringLiteral("A"), QStringLiteral("1"))});
    EXPECT_EQ(R::File(db.get(), first.FileId).FileName, QStringLiteral("ipc.csv"));
    const auto second = R::ImportFile(db.get(), QStringLiteral("ipc.csv"),
                                      {Line(QStringLiteral("B"), QStringLiteral("2")), Line(QStringLiteral("C"), QStringLiteral("3"))});
    EXPECT_TRUE(second.Replaced);
    // Replacing keeps the file's id and swaps its lines: the single line A gives way to B and C.
    EXPECT_EQ(second.FileId, first.FileId);
    EXPECT_EQ(R::File(db.get(), first.FileId).Cnt, 2);

    // A line without codes fails the whole import; the old lines stay.
    EXPECT_THROW(R::ImportFile(db.get(), QStringLiteral("ipc.csv"), {Line(QStringLiteral("D"), QStringLiteral("4")),
                                                                    Line(QStringLiteral("E"), QStringLiteral(" "))}),
                 std::exception);
    // The count is still that of B and C, so neither the removal of the old lines nor the
    // insertion of D outlived the failure.
    EXPECT_EQ(R::Lines(db.get(), first.FileId).size(), 2);
    // An empty list of lines is refused as well; it does not empty the file.
    EXPECT_THROW(R::ImportFile(db.get(), QStringLiteral("ipc.csv"), {}), std::exception);

    // A processed file keeps its lines; the new one becomes the current file of the name.
    R::SetParent(db.get(), first.FileId, 990003);
    R::Process(db.get(), first.FileId);
    const auto third = R::ImportFile(db.get(), QStringLiteral("ipc.csv"), {Line(QStringLiteral("F"), QStringLiteral("5"))});
    EXPECT_FALSE(third.Replaced);
    EXPECT_FALSE(R::File(db.get(), first.FileId).Actual);
    EXPECT_TRUE(R::File(db.get(), third.FileId).Actual);
    // Both files of the name remain listed, and Actual tells the current one from the processed
    // one.
    EXPECT_EQ(R::Files(db.get()).size(), 2);

    // Without a parent node nothing is processed.
    EXPECT_THROW(R::Process(db.get(), third.FileId), std::exception);
}

TEST_F(IpcImports, TheParentPathListsEveryAncestorAndALoopEnds)
{
    // The path runs from the root down to the node itself, three more spaces for each level. The
    // brackets hold a node's own code, so the second shows 7 and not 97.
    const QStringList path = R::PathLines(R::ParentPath(db.get(), 990003));
    EXPECT_EQ(path, (QStringList{QStringLiteral("• Интернет [9]"), QStringLiteral("   • Россия [7]"),
                                 QStringLiteral("      • Москва [7]")}));

    // The tree's own trigger refuses loops now; older data may hold one all the same.
    exec(c.get(), "set session_replication_role = replica; "
                  "update phone_codes set par_phone_code_id = 990003 where phone_code_id = 990001; "
                  "set session_replication_role = origin");
    // The parents now go 990003, 990002, 990001 and back to 990003. The walk stops on meeting a
    // node again, which leaves three entries with the starting node last.
    const auto loop = R::ParentPath(db.get(), 990003);
    ASSERT_EQ(loop.size(), 3);
    EXPECT_EQ(loop.last().Id, 990003);
    // The root gets its null parent back, so TearDown deletes from a proper tree.
    exec(c.get(), "set session_replication_role = replica; "
                  "update phone_codes set par_phone_code_id = null where phone_code_id = 990001; "
                  "set session_replication_role = origin");
}

TEST(IpcLineStates, MarksAndTextsFollowTheState)
{
    struct C { char16_t s; bool mark, unmark; const char *text; };
    // A skipped or failed line may be marked like a new one, a marked line may just be unmarked,
    // and a processed line allows neither. The text of the blank state is one space, not an empty
    // string.
    for (const C &k : {C{u' ', true, false, " "}, C{u'-', true, false, "Пропущены при обработке"},
                       C{u'.', false, true, "Помечены как неотносящиеся к обработке"}, C{u'E', true, false, "Ошибка"},
                       C{u'X', false, false, "Обработаны"}}) {
        EXPECT_EQ(TIpcImports::MayMark(QChar(k.s), true), k.mark) << char(k.s);
        EXPECT_EQ(TIpcImports::MayMark(QChar(k.s), false), k.unmark) << char(k.s);
        EXPECT_EQ(TIpcImports::LineStateText(QChar(k.s)), QString::fromUtf8(k.text));
    }
    // The card stays open for a file with errors, in step with the first test, where such a file
    // could be run again.
    EXPECT_FALSE(TIpcImports::IsCardReadOnly(u' '));
    EXPECT_FALSE(TIpcImports::IsCardReadOnly(u'E'));
    EXPECT_TRUE(TIpcImports::IsCardReadOnly(u'X'));
}

} // namespace
