// Whose older complaints a staff login reaches in the database itself, whatever program or
// statement it uses: without the right to others' complaints only his own with their remarks
// and files, others' neither changed nor deleted; with the right, or with no row deciding, all
// of them; the thread rules still see every row; the programs' list gives the same rows.
#include "requests/data/older_complaints.h"

#include "base/db_connection.h"
#include "requests/data/stored_file_rows.h"

#include <QDate>
#include <QTime>

#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const char *kPass = "Visibility-pass3";

using Ids = std::set<qint64>;

class ComplaintVisibility : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        su = bvxtest::connectTestDb().release();
        group = Sql("insert into personal_groups (name) values ('Жалобщики " + bvxtest::roleName("cv")
                    + "') returning personal_group_id");
        mine = bvxtest::roleName("cv_mine");
        theirs = bvxtest::roleName("cv_theirs");
        bvxtest::createRole(su, mine, kPass);
        bvxtest::createRole(su, theirs, kPass);
        me = bvxtest::addPerson(su, mine, "Своев", std::stoi(group));
        other = bvxtest::addPerson(su, theirs, "Чужов");
        const std::string client = Sql("select min(client_id) from clients");
        auto complaint = [&](int Owner, const std::string &Subject, const std::string &Parent) {
            return std::stoll(Sql("insert into complaints (client_id, subject, owner, parent_complaint_id) values ("
                                  + client + ", '" + Subject + "', " + std::to_string(Owner) + ", " + Parent
                                  + ") returning complaint_id"));
        };
        ownRoot = complaint(me, "Свой", "null");
        theirReply = complaint(other, "Re: Свой", std::to_string(ownRoot));
        theirRoot = complaint(other, "Чужой", "null");
        for (const qint64 c : {ownRoot, theirRoot}) {
            const int owner = c == ownRoot ? me : other;
            Sql("insert into complaint_remarks (complaint_id, owner, remark) values (" + std::to_string(c) + ", "
                + std::to_string(owner) + ", 'Замечание')");
            const std::string file = Sql("insert into files (file_name, rawdata) values ('f.txt', 'x') returning file_id");
            (c == ownRoot ? ownFile : theirFile) = std::stoll(file);
            Sql("insert into complaint_files (complaint_id, file_id) values (" + std::to_string(c) + ", " + file + ")");
        }
        spareFile = Sql("insert into files (file_name, rawdata) values ('spare.txt', 'y') returning file_id");
        Sql("insert into app_sec_objects (obj_code) values ('complaints:nonowned') on conflict do nothing");
    }
    static void TearDownTestSuite()
    {
        PQfinish(su);
        su = nullptr;
    }
    void SetUp() override { Reset(); }
    // No row of the right, and a new session of the login.
    void Reset()
    {
        Sql("delete from app_sec s using app_sec_objects o where o.obj_id = s.obj_id "
            "and o.obj_code in ('complaints:nonowned', 'client_files', 'complaint_files', 'company_info')");
        login = bvxtest::loginAs(mine, kPass);
        ASSERT_TRUE(login);
    }
    static std::string Sql(const std::string &S)
    {
        auto r = bvxtest::exec(su, S);
        return PQntuples(r.get()) ? PQgetvalue(r.get(), 0, 0) : std::string();
    }
    // A row of the right: group 0 is everyone's default row.
    static void Right(char Verb, int Permission, const std::string &Group = "null",
                      const std::string &Object = "complaints:nonowned")
    {
        Sql("insert into app_sec (personal_group_id, obj_id, verb, permission) select " + Group + ", obj_id, '"
            + std::string(1, Verb) + "', " + std::to_string(Permission) + " from app_sec_objects where obj_code = '"
            + Object + "' and application_id is null");
    }
    static Ids Column(PGconn *C, const std::string &S)
    {
        auto r = bvxtest::exec(C, S);
        Ids out;
        for (int i = 0; i < PQntuples(r.get()); ++i)
            out.insert(std::stoll(PQgetvalue(r.get(), i, 0)));
        return out;
    }
    // What of the fixture's rows the login sees.
    Ids Seen(const std::string &Table) const
    {
        return Column(login.get(), "select complaint_id from " + Table + " where complaint_id in (" + Fixture() + ")");
    }
    static std::string Fixture()
    {
        return std::to_string(ownRoot) + ", " + std::to_string(theirReply) + ", " + std::to_string(theirRoot);
    }
    // Refused by the row rules themselves, not by a right of the table.
    bool RefusedByRows(const std::string &S) const
    {
        const auto f = bvxtest::failure(login.get(), S);
        return f.first == "42501" && f.second.find("row-level security") != std::string::npos;
    }
    int Affected(const std::string &S) const
    {
        auto r = bvxtest::exec(login.get(), S);
        return std::stoi(PQcmdTuples(r.get()));
    }
    static Ids Listed(TbuDBConnection *Db, bool OwnOnly, std::map<qint64, std::pair<int, int>> *Counts = nullptr)
    {
        TComplaintFilter f;
        f.OwnOnly = OwnOnly;
        Ids out;
        for (const TComplaintRow &r : TOlderComplaints::List(Db, f)) {
            out.insert(r.Id);
            if (Counts)
                (*Counts)[r.Id] = {r.CommentsCount, r.FilesCount};
        }
        return out;
    }
    std::unique_ptr<TbuDBConnection> Program() const
    {
        auto db = bvxtest::makeIdleConn();
        db->SetUser(QString::fromStdString(mine));
        db->SetPassword(QString::fromLatin1(kPass));
        db->Connect();
        return db;
    }

    static PGconn *su;
    static std::string mine, theirs, group, spareFile;
    static int me, other;
    static qint64 ownRoot, theirReply, theirRoot, ownFile, theirFile;
    bvxtest::PGconnPtr login;
};

PGconn *ComplaintVisibility::su = nullptr;
std::string ComplaintVisibility::mine, ComplaintVisibility::theirs, ComplaintVisibility::group,
    ComplaintVisibility::spareFile;
int ComplaintVisibility::me = 0, ComplaintVisibility::other = 0;
qint64 ComplaintVisibility::ownRoot = 0, ComplaintVisibility::theirReply = 0, ComplaintVisibility::theirRoot = 0,
       ComplaintVisibility::ownFile = 0, ComplaintVisibility::theirFile = 0;

// The rows of the view right decide as in the programs: the login's group over the default row,
// and no row at all allows. The complaints, their remarks and files, and the programs' list
// (unfiltered, as the server gives it) agree with the filter the programs apply themselves.
TEST_F(ComplaintVisibility, TheViewRightDecidesWhatIsSeen)
{
    struct Case {
        const char *name;
        int everyone, hisGroup; // -1: no row
        bool all;
    } cases[] = {
        {"no row decides", -1, -1, true},
        {"a default refusal", 0, -1, false},
        {"a default grant", 1, -1, true},
        {"his group grants over a default refusal", 0, 1, true},
        {"his group refuses over a default grant", 1, 0, false},
    };
    const Ids own{ownRoot}, all{ownRoot, theirReply, theirRoot}, allWithLinks{ownRoot, theirRoot};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        if (c.everyone >= 0)
            Right('B', c.everyone);
        if (c.hisGroup >= 0)
            Right('B', c.hisGroup, group);
        EXPECT_EQ(Seen("complaints"), c.all ? all : own);
        EXPECT_EQ(Seen("complaint_remarks"), c.all ? allWithLinks : own);
        EXPECT_EQ(Seen("complaint_files"), c.all ? allWithLinks : own);
        // The list's counts come from the same tables.
        auto db = Program();
        std::map<qint64, std::pair<int, int>> counts;
        const Ids served = Listed(db.get(), false, &counts);
        if (c.all) {
            EXPECT_EQ(served.size(), std::stoul(Sql("select count(*) from complaints")));
            EXPECT_EQ(counts[theirRoot], std::make_pair(1, 1)) << "another's remark and file counted";
        } else {
            EXPECT_EQ(served, Listed(db.get(), true)) << "the server's rows are the programs' own filter";
            EXPECT_EQ(served, Column(su, "select complaint_id from complaints where owner = " + std::to_string(me)));
        }
        EXPECT_EQ(counts[ownRoot], std::make_pair(1, 1));
    }
}

// Without the rights nothing of another's changes: his complaint, its remark and its file stay
// as they were, and what would add to them is refused.
TEST_F(ComplaintVisibility, AnothersComplaintIsNotChanged)
{
    Right('B', 0);
    Right('E', 0);
    Right('D', 0);
    const std::string id = std::to_string(theirRoot);
    EXPECT_EQ(Affected("update complaints set subject = 'Изменён' where complaint_id = " + id), 0);
    EXPECT_EQ(Affected("delete from complaints where complaint_id = " + id), 0);
    EXPECT_EQ(Affected("update complaint_remarks set remark = 'Изменено' where complaint_id = " + id), 0);
    EXPECT_EQ(Affected("delete from complaint_remarks where complaint_id = " + id), 0);
    EXPECT_EQ(Affected("delete from complaint_files where complaint_id = " + id), 0);
    EXPECT_TRUE(RefusedByRows("insert into complaint_remarks (complaint_id, owner, remark) values (" + id + ", "
                              + std::to_string(me) + ", 'Чужое')"));
    EXPECT_TRUE(RefusedByRows("insert into complaint_files (complaint_id, file_id) values (" + id + ", " + spareFile + ")"));
    EXPECT_EQ(Sql("select subject || '/' || (select string_agg(remark, ',') from complaint_remarks r "
                  "where r.complaint_id = c.complaint_id) || '/' || (select count(*) from complaint_files f "
                  "where f.complaint_id = c.complaint_id) from complaints c where c.complaint_id = " + id),
              "Чужой/Замечание/1");
    // His own he still changes.
    EXPECT_EQ(Affected("update complaints set message = 'Своё' where complaint_id = " + std::to_string(ownRoot)), 1);
}

// With the view right but not the edit and delete rights: another's is seen and may get a remark,
// but neither it nor its files change.
TEST_F(ComplaintVisibility, SeenButNotChangedWithoutEditAndDelete)
{
    Right('E', 0);
    Right('D', 0);
    const std::string id = std::to_string(theirRoot);
    EXPECT_EQ(Seen("complaints"), (Ids{ownRoot, theirReply, theirRoot}));
    EXPECT_EQ(Affected("update complaints set subject = 'Изменён' where complaint_id = " + id), 0);
    EXPECT_EQ(Affected("delete from complaints where complaint_id = " + id), 0);
    EXPECT_EQ(Affected("delete from complaint_files where complaint_id = " + id), 0);
    EXPECT_TRUE(RefusedByRows("insert into complaint_files (complaint_id, file_id) values (" + id + ", " + spareFile + ")"));
    EXPECT_EQ(Affected("insert into complaint_remarks (complaint_id, owner, remark) values (" + id + ", "
                       + std::to_string(me) + ", 'Видел')"),
              1);
    EXPECT_EQ(Sql("select subject || '/' || (select count(*) from complaint_files f where f.complaint_id = c.complaint_id) "
                  "from complaints c where c.complaint_id = " + id),
              "Чужой/1");
    Sql("delete from complaint_remarks where remark = 'Видел'");
}

// The thread rules see the replies he cannot: his complaint with another's reply is not deleted
// (which would take the reply with it), and his reply to that reply is filed under the thread's
// first message.
TEST_F(ComplaintVisibility, ThreadRulesSeeEveryReply)
{
    Right('B', 0);
    ASSERT_EQ(Seen("complaints"), Ids{ownRoot});
    const auto refused = bvxtest::failure(login.get(), "delete from complaints where complaint_id = "
                                                           + std::to_string(ownRoot));
    EXPECT_NE(refused.second.find("У контакта есть ответы"), std::string::npos) << refused.second;
    EXPECT_EQ(Sql("select count(*) from complaints where complaint_id in (" + Fixture() + ")"), "3");

    auto r = bvxtest::exec(login.get(), "insert into complaints (client_id, subject, parent_complaint_id) select client_id, "
                                        "'Re: Re: Свой', " + std::to_string(theirReply)
                                            + " from complaints where complaint_id = " + std::to_string(ownRoot)
                                            + " returning complaint_id, parent_complaint_id, owner");
    ASSERT_EQ(PQntuples(r.get()), 1);
    EXPECT_EQ(std::stoll(PQgetvalue(r.get(), 0, 1)), ownRoot);
    EXPECT_EQ(std::stoi(PQgetvalue(r.get(), 0, 2)), me) << "the author is the login";
    Sql(std::string("delete from complaints where complaint_id = ") + PQgetvalue(r.get(), 0, 0));
}

// The bytes of another's complaint's file are not read by its id: not from the table, not through
// the routine the programs use; his own file and, with the right, another's are.
TEST_F(ComplaintVisibility, AnothersFileIsNotReadByItsId)
{
    Right('B', 0);
    const auto direct = bvxtest::failure(login.get(), "select rawdata from files where file_id = " + std::to_string(theirFile));
    EXPECT_EQ(direct.first, "42501") << direct.second;
    const auto routine = bvxtest::failure(login.get(), "select bvx_stored_files.content(" + std::to_string(theirFile) + ")");
    EXPECT_EQ(routine.first, "42501") << routine.second;
    // The list's columns stay readable.
    EXPECT_EQ(Column(login.get(), "select file_size from files where file_id = " + std::to_string(theirFile)), Ids{1});
    auto db = Program();
    EXPECT_EQ(TOlderComplaints::FileContent(db.get(), ownFile), QByteArray("x"));
    EXPECT_ANY_THROW(TOlderComplaints::FileContent(db.get(), theirFile));
    EXPECT_ANY_THROW(TOlderComplaints::FileContent(db.get(), std::stoll(spareFile))) << "a file of no owner";

    Reset();
    auto allowed = Program();
    EXPECT_EQ(TOlderComplaints::FileContent(allowed.get(), theirFile), QByteArray("x"));
    // A client's file follows the right of the client's files.
    const std::string clientFile = Sql("insert into files (file_name, rawdata) values ('c.txt', 'клиент') returning file_id");
    Sql("insert into client_files (client_id, file_id) select min(client_id), " + clientFile + " from clients");
    EXPECT_EQ(StoredFileContent(allowed.get(), std::stoll(clientFile)), QString::fromUtf8("клиент").toUtf8());
    Right('B', 0, "null", "client_files");
    auto refused = Program();
    EXPECT_ANY_THROW(StoredFileContent(refused.get(), std::stoll(clientFile)));
    Sql("delete from client_files where file_id = " + clientFile);

    // A branch's file follows the right to view the branches.
    Sql("insert into app_sec_objects (application_id, obj_name, obj_code, verbs) select null, 'Филиалы', 'company_info', "
        "'CBED' where not exists (select 1 from app_sec_objects where application_id is null and obj_code = 'company_info')");
    const std::string branchFile = Sql("insert into files (file_name, rawdata) values ('b.txt', 'филиал') returning file_id");
    Sql("insert into company_info_files (company_info_id, file_id) select min(company_info_id), " + branchFile
        + " from company_info");
    auto reader = Program();
    EXPECT_EQ(StoredFileContent(reader.get(), std::stoll(branchFile)), QString::fromUtf8("филиал").toUtf8());
    Right('B', 0, "null", "company_info");
    auto noBranches = Program();
    EXPECT_ANY_THROW(StoredFileContent(noBranches.get(), std::stoll(branchFile)));
    Sql("delete from company_info_files where file_id = " + branchFile);
}

// A complaint's file is renamed and its content replaced in place: the row keeps who stored it and
// when, the change is stamped with the login, the size and date follow the new content. Another's
// file without the edit right stays as it was.
TEST_F(ComplaintVisibility, OwnFileRenamedAndReplacedAnothersNot)
{
    Right('E', 0);
    const std::string own = std::to_string(ownFile), theirs = std::to_string(theirFile);
    // Who stored it and when, as the server stamped it then.
    const std::string stored = Sql("select concat_ws('|', coalesce(owner::text, '-'), create_dt) from files where file_id = " + own);
    const std::string before = Sql("select concat_ws('|', file_name, encode(rawdata, 'escape'), file_size) from files "
                                   "where file_id = " + theirs);
    auto db = Program();
    TOlderComplaints::UpdateFile(db.get(), ownRoot, ownFile, u"договор.txt"_qs, u"скан"_qs, std::nullopt, {});
    EXPECT_EQ(Sql("select concat_ws('|', file_name, remark, encode(rawdata, 'escape'), file_size, coalesce(owner::text, '-'), "
                  "create_dt, changer = " + std::to_string(me) + ") from files where file_id = " + own),
              "договор.txt|скан|x|1|" + stored + "|t")
        << "renamed only";
    TOlderComplaints::UpdateFile(db.get(), ownRoot, ownFile, u"договор-2.txt"_qs, QString(), QByteArray("новое"),
                                 QDateTime(QDate(2026, 12, 1), QTime(10, 0)));
    EXPECT_EQ(Sql("select concat_ws('|', file_name, coalesce(remark, '-'), convert_from(rawdata, 'UTF8'), file_size, "
                  "file_date, coalesce(owner::text, '-'), create_dt) from files where file_id = " + own),
              "договор-2.txt|-|новое|10|2026-12-01 10:00:00|" + stored);
    EXPECT_ANY_THROW(TOlderComplaints::UpdateFile(db.get(), theirRoot, theirFile, u"чужой.txt"_qs, QString(),
                                                  QByteArray("z"), {}));
    EXPECT_ANY_THROW(TOlderComplaints::UpdateFile(db.get(), ownRoot, theirFile, u"чужой.txt"_qs, QString(),
                                                  QByteArray("z"), {}))
        << "a file of another complaint";
    EXPECT_EQ(Sql("select concat_ws('|', file_name, encode(rawdata, 'escape'), file_size) from files where file_id = " + theirs),
              before);
    Sql("update files set file_name = 'f.txt', rawdata = 'x', remark = null where file_id = " + own);
}

} // namespace
