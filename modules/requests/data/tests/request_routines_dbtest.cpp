// Requests over the demo configuration, written by an operator's login through the product's
// connection: a request is saved with its executors and parent as one unit, the database
// guards states, read-only states, cycles and deletes, routes are checked again when run and
// leave nothing when refused, a reply is a linked request, and files go with their last link.
#include "requests/data/request_routines.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QHash>

#include <algorithm>
#include <functional>
#include <optional>

namespace {

// One password serves the roles created in this file, because Login takes just a role name and
// presents this constant for it.
const char *kPass = "Requests-pass6";

// Opens a separate connection for each query, so it sees what db has committed and nothing that db
// still holds in an open transaction. A value read here therefore also shows that the routine
// finished its unit. Statements that write need a "returning" clause, so that there is a scalar to
// read.
std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

// The message a call ends with; empty when it succeeds.
QString Refusal(const std::function<void()> &Call)
{
    // An Exception alone becomes text; another type passes through and fails the test. Success and
    // an Exception with an empty message look the same to the caller, so a check for a refusal
    // rests on the message having text.
    try {
        Call();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

// The roles and the staff row are made once for the suite, while each test gets its own
// connection. The fixture does not remove the requests the tests create, so a test that reads the
// list narrows the result to the ids it made itself or checks a property that holds for any rows.
class RequestRoutines : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto su = bvxtest::connectTestDb();
        role = bvxtest::roleName("rq_op");
        bvxtest::createRole(su.get(), role, kPass);
        // The staff row ties the login to a personal id. That id is what the tests later expect as
        // author, changer and file owner, though no call passes it for those purposes.
        me = bvxtest::addPerson(su.get(), role, "Заявкин",
                                std::stoi(bvxtest::scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
        // This role has a password and a staff row but is given no group here, so it can log in
        // and still lacks the right to attach files to a request.
        outsider = bvxtest::roleName("rq_none");
        bvxtest::createRole(su.get(), outsider, kPass);
        bvxtest::addPerson(su.get(), outsider, "Посторонний");
        // Any existing client will do, but there has to be one: std::stoll throws on text that is
        // not a number, and the suite would stop here.
        client = std::stoll(bvxtest::scalar(su.get(), "select min(client_id) from clients"));
    }
    // User and password have to be set before Connect. The caller owns the connection and must
    // keep the pointer alive while it hands db.get() to the routines.
    std::unique_ptr<TbvxOraConnection> Login(const std::string &Role)
    {
        auto db = bvxtest::makeIdleConn();
        db->SetUser(QString::fromStdString(Role));
        db->SetPassword(QString::fromLatin1(kPass));
        db->Connect();
        return db;
    }
    // GoogleTest builds a new fixture object for each test, so a transaction left open by one test
    // cannot reach the next through db.
    void SetUp() override { db = Login(role); }
    // A new request of the demo type in the state "Новая".
    qint64 NewRequest(const QString &Subject = u"Тест"_qs)
    {
        // An id of 0 makes Save create a request and return its new id; a nonzero id edits that
        // request.
        return TRequestRoutines::Save(db.get(), 0,
                                      {{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021},
                                       {u"cmplnt_method_id"_qs, 6001}, {u"client_id"_qs, client},
                                       {u"subject"_qs, Subject}});
    }
    // Static because SetUpTestSuite runs before a fixture object exists, and the values must
    // outlive the single tests.
    static std::string role, outsider;
    static int me;
    static qint64 client;
    std::unique_ptr<TbvxOraConnection> db;
};
std::string RequestRoutines::role, RequestRoutines::outsider;
int RequestRoutines::me = 0;
qint64 RequestRoutines::client = 0;

TEST_F(RequestRoutines, ARequestIsSavedWithItsExecutorsAndParentOrNotAtAll)
{
    const qint64 parent = NewRequest(u"Родитель"_qs);
    // Counted after the parent is saved, so the refused save below must leave exactly this number.
    const std::string before = Q("select count(*) from iz36_cmplnts");
    const qint64 petrov = std::stoll(Q("select personal_id from personal where user_login = 'PETROV'"));
    // A parent that does not exist breaks the unit: no request and no executor remain.
    EXPECT_FALSE(Refusal([&] {
                     // The executor is a real staff member, which leaves the parent id as the one
                     // bad value. The refusal thus shows that a late failure also takes back the
                     // request row itself.
                     TRequestRoutines::Save(db.get(), 0,
                                            {{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021},
                                             {u"cmplnt_method_id"_qs, 6001}},
                                            QList<qint64>{petrov}, qint64(999999999));
                 }).isEmpty());
    EXPECT_EQ(Q("select count(*) from iz36_cmplnts"), before);
    // Needed beside the count: rows of an unfinished transaction would be invisible to Q as well,
    // so the count alone cannot tell a rollback from work still pending.
    EXPECT_FALSE(db->InTransaction());

    const qint64 child = TRequestRoutines::Save(db.get(), 0,
                                                {{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021},
                                                 {u"cmplnt_method_id"_qs, 6001}, {u"subject"_qs, u"<b>Ребёнок</b>"_qs}},
                                                QList<qint64>{petrov, me}, parent);
    const std::string id = std::to_string(child);
    EXPECT_EQ(Q("select par_cmplnt_id from iz36_cmplnts where cmplnt_id = " + id), std::to_string(parent));
    // The aggregate is sorted by id, so the expected text puts the smaller id first: with ids 3
    // and 12 it is "3,12" in whichever order the list named them. The template argument of
    // std::min is spelled out because petrov is qint64 and me is int, which would not deduce to
    // one type.
    EXPECT_EQ(Q("select string_agg(personal_id::text, ',' order by personal_id) from iz36_cmplnt_pbs where cmplnt_id = " + id),
              std::to_string(std::min<qint64>(petrov, me)) + "," + std::to_string(std::max<qint64>(petrov, me)));
    // The author is the session's staff member.
    EXPECT_EQ(Q("select it_personal_id from iz36_cmplnts where cmplnt_id = " + id), std::to_string(me));

    // An edit that leaves executors and parent unnamed keeps them, and writes one history row a field.
    TRequestRoutines::Save(db.get(), child, {{u"subject"_qs, u"Другая суть"_qs}, {u"plan_dt"_qs,
                                                                                   QDateTime(QDate(2027, 1, 15), QTime(10, 30))}});
    EXPECT_EQ(Q("select par_cmplnt_id from iz36_cmplnts where cmplnt_id = " + id), std::to_string(parent));
    EXPECT_EQ(Q("select count(*) from iz36_cmplnt_pbs where cmplnt_id = " + id), "2");
    // The order comes from change_pos and not from the field map, whose sorted keys would put
    // plan_dt before subject. The date is recorded as readable text, 2027-01-15 10:30 becoming
    // 15.01.2027 10:30. The coalesce matters because string_agg skips nulls, so a row with a null
    // new value would otherwise vanish from the result unnoticed.
    EXPECT_EQ(Q("select string_agg(field_name || '=' || coalesce(new_value, ''), ';' order by change_pos) "
                "from iz36_cmplnts_history where field_name <> 'Родительская заявка' and cmplnt_id = " + id),
              "Суть=Другая суть;Запланировано=15.01.2027 10:30");
    // Linking the parent on the first save is in the history too.
    EXPECT_EQ(Q("select new_value from iz36_cmplnts_history where field_name = 'Родительская заявка' and cmplnt_id = " + id),
              std::to_string(parent));
    EXPECT_EQ(Q("select changer from iz36_cmplnts_history where cmplnt_id = " + id + " limit 1"), std::to_string(me));
    // An empty list removes the executors.
    TRequestRoutines::Save(db.get(), child, {}, QList<qint64>{});
    EXPECT_EQ(Q("select count(*) from iz36_cmplnt_pbs where cmplnt_id = " + id), "0");
}

TEST_F(RequestRoutines, TheDatabaseGuardsStatesCyclesAndDeletes)
{
    const qint64 a = NewRequest(), b = NewRequest();
    const std::string ida = std::to_string(a);
    // Makes a the parent of b with no field changes. The cycle cases and the refused delete below
    // depend on this link.
    TRequestRoutines::Save(db.get(), b, {}, std::nullopt, a);
    // Each case holds one call that must be refused and a part of the message expected. The
    // lambdas capture a, b and the fixture by reference, so they work on the same two requests,
    // and since each call is refused, the cases do not disturb one another.
    struct Case
    {
        const char *what;
        std::function<void()> call;
        const char *message;
    } cases[] = {
        {"a web state as the internal state",
         [&] { TRequestRoutines::Save(db.get(), a, {{u"cmplnt_state_id"_qs, 6024}}); },
         "Состояние не относится к типу заявки"},
        {"an internal state as the web state",
         [&] { TRequestRoutines::Save(db.get(), a, {{u"public_cmplnt_state_id"_qs, 6022}}); },
         "Web-состояние не относится к типу заявки"},
        {"a request under itself", [&] { TRequestRoutines::Save(db.get(), a, {}, std::nullopt, a); },
         "Заявка не может быть дочерней для самой себя или своей дочерней заявки"},
        {"a request under its own child", [&] { TRequestRoutines::Save(db.get(), a, {}, std::nullopt, b); },
         "Заявка не может быть дочерней для самой себя или своей дочерней заявки"},
        {"a request with a child", [&] { TRequestRoutines::Delete(db.get(), a); }, "У заявки есть дочерние заявки"},
        {"a relation to itself", [&] { TRequestRoutines::AddRelation(db.get(), a, a); },
         "Заявка не может быть связана сама с собой"},
    };
    for (const Case &k : cases) {
        // A substring is compared, so text that the database or the driver puts around the message
        // does not matter.
        EXPECT_TRUE(Refusal(k.call).contains(QString::fromUtf8(k.message))) << k.what;
        // PostgreSQL rejects further statements in a failed transaction until it is rolled back,
        // so a transaction left open here would make the next case fail for the wrong reason.
        EXPECT_FALSE(db->InTransaction()) << k.what;
    }
    // The pair counts as related in both directions: once a is linked to b, linking b to a is a
    // duplicate. The parent link between the same two requests does not stand in the way of a
    // relation.
    TRequestRoutines::AddRelation(db.get(), a, b);
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::AddRelation(db.get(), b, a); }).contains(u"Заявки уже связаны"_qs));

    // A closed request: closed_dt set; only its state and web state, value and building change;
    // it cannot be deleted. Reopening clears closed_dt.
    TRequestRoutines::Save(db.get(), a, {{u"cmplnt_state_id"_qs, 6023}});
    EXPECT_EQ(Q("select closed_dt is not null from iz36_cmplnts where cmplnt_id = " + ida), "t");
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::Save(db.get(), a, {{u"subject"_qs, u"x"_qs}}); })
                    .contains(u"не может быть изменена"_qs));
    // The child goes first. While b exists, deleting a is refused because of the child, as in the
    // table above, and the next check would not reach the rule about closed requests.
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::Delete(db.get(), b); }).isEmpty());
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::Delete(db.get(), a); }).contains(u"не может быть удалена"_qs));
    // These two fields are still accepted while the request is closed, in contrast to the subject
    // refused above.
    TRequestRoutines::Save(db.get(), a, {{u"method_value"_qs, u"+7 916"_qs}, {u"public_cmplnt_state_id"_qs, 6025}});
    // The state itself can also be changed on a closed request, otherwise there would be no way to
    // reopen it. Leaving 6023 for 6022 sets closed_dt back to null, and the delete below is then
    // allowed.
    TRequestRoutines::Save(db.get(), a, {{u"cmplnt_state_id"_qs, 6022}});
    EXPECT_EQ(Q("select closed_dt is null from iz36_cmplnts where cmplnt_id = " + ida), "t");
    // Deleting takes the comments and relations along.
    TRequestRoutines::AddRemark(db.get(), a, u"к удалению"_qs, false);
    TRequestRoutines::Delete(db.get(), a);
    EXPECT_EQ(Q("select count(*) from iz36_cmplnt_remarks where cmplnt_id = " + ida), "0");
    EXPECT_EQ(Q("select count(*) from iz36_cmplnt_rels where a_cmplnt_id = " + ida), "0");
}

TEST_F(RequestRoutines, RoutesAreOfferedByStateAndCheckedAgainWhenRun)
{
    const qint64 id = NewRequest();
    const std::string sid = std::to_string(id);
    // Asks for the routes anew at each call, so the same lambda shows the offer before and after
    // the state changes. The lists are compared with their order.
    auto names = [&] {
        QStringList out;
        for (const TRequestRoute &r : TRequestRoutines::Routes(db.get(), id))
            out << r.Name;
        return out;
    };
    EXPECT_EQ(names(), (QStringList{u"В работу"_qs, u"Комментарий"_qs}));

    // A route of another state is refused even when the caller's list was stale.
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::ExecRoute(db.get(), id, 6045, 0, {}, u"закрыть"_qs); })
                    .contains(u"Маршрут не применим"_qs));
    // A missing staff member or comment leaves the request as it was.
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::ExecRoute(db.get(), id, 6041, 0, {}, u"в работу"_qs); })
                    .contains(u"Назначенный исполнитель"_qs));
    // The text is a space, a no-break space and a newline. It has to count as empty, so a check
    // that strips plain spaces alone would let it through.
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::ExecRoute(db.get(), id, 6041, me, {}, u" \u00a0\n"_qs); })
                    .contains(u"Комментарий"_qs));
    // Without the coalesce a null personal_id would turn the whole concatenation into null. With
    // it an unassigned request reads "6021/-", which shows that neither the state nor the executor
    // was changed by the refused calls.
    EXPECT_EQ(Q("select cmplnt_state_id || '/' || coalesce(personal_id::text, '-') from iz36_cmplnts where cmplnt_id = " + sid),
              "6021/-");
    EXPECT_FALSE(db->InTransaction());

    // A route that acts on the request returns the same id. The spaces around the comment are
    // dropped before it is stored, while those inside it stay, as the remark read below shows.
    EXPECT_EQ(TRequestRoutines::ExecRoute(db.get(), id, 6041, me, {}, u"  Назначен исполнитель: я "_qs), id);
    EXPECT_EQ(Q("select cmplnt_state_id || '/' || personal_id from iz36_cmplnts where cmplnt_id = " + sid),
              "6022/" + std::to_string(me));
    EXPECT_EQ(Q("select message || '/' || is_public || '/' || it_personal_id from iz36_cmplnt_remarks where cmplnt_id = " + sid),
              "Назначен исполнитель: я/0/" + std::to_string(me));
    EXPECT_EQ(names(), (QStringList{u"Комментарий"_qs, u"Ответить"_qs, u"Запланировать"_qs, u"Закрыть"_qs}));
    // A comment is given but the date is empty, so the planned date is what route 6044 misses.
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::ExecRoute(db.get(), id, 6044, 0, {}, u"когда-нибудь"_qs); })
                    .contains(u"Запланировано"_qs));

    // A reply is a new request linked from the answered one; the answered one gets no comment.
    const qint64 reply = TRequestRoutines::ExecRoute(db.get(), id, 6043, 0, {}, u"Ответ клиенту"_qs);
    // An assertion that stops the test, because the queries below would otherwise look at the
    // answered request instead of the reply.
    ASSERT_NE(reply, id);
    const std::string sr = std::to_string(reply);
    // The reply carries the number of the answered request in method_value, takes over its client,
    // and keeps the comment text as its own message. It starts in state 6023, the one that sets
    // closed_dt in the test above.
    EXPECT_EQ(Q("select method_value || '/' || cmplnt_method_id || '/' || client_id || '/' || cmplnt_state_id || '/' "
                "|| public_cmplnt_state_id || '/' || message from iz36_cmplnts where cmplnt_id = " + sr),
              sid + "/6002/" + std::to_string(client) + "/6023/6024/Ответ клиенту");
    // The direction is part of the rule: the answered request stands on the a side and the reply
    // on the b side.
    EXPECT_EQ(Q("select count(*) from iz36_cmplnt_rels r join iz36_cmplnt_rel_types t using (cmplnt_rel_type_id) "
                "where t.code = 'mst-dtl' and r.a_cmplnt_id = " + sid + " and r.b_cmplnt_id = " + sr),
              "1");
    // The one remark is from route 6041. Neither the refused calls nor the reply added another.
    EXPECT_EQ(Q("select count(*) from iz36_cmplnt_remarks where cmplnt_id = " + sid), "1");
}

TEST_F(RequestRoutines, FilesAreStoredByteForByteAndGoWithTheirLastLink)
{
    const qint64 id = NewRequest();
    // The length is given because the literal holds a zero byte, where a constructor without it
    // would stop. It adds up as 9 characters, the zero, 8 characters, and the two of the line end:
    // 20.
    QByteArray content("#!/bin/sh\0rm -rf /\r\n", 20);
    // The byte 0xff never occurs in valid UTF-8, so content passed through a text conversion would
    // not come back equal. The whole file is 70020 bytes long.
    content.append(QByteArray(70000, '\xff'));
    const qint64 file = TRequestRoutines::AttachFile(db.get(), id, u"script.sh"_qs, QDateTime(QDate(2026, 5, 1), QTime(9, 0)),
                                                     u"вложение"_qs, content);
    EXPECT_EQ(TRequestRoutines::FileContent(db.get(), file), content);
    EXPECT_EQ(TRequestRoutines::FileContent(db.get(), file), content) << "read again (its bytes in binary)";
    const QList<TRequestFile> files = TRequestRoutines::Files(db.get(), id);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].FileSize, content.size());
    EXPECT_EQ(files[0].FileName, u"script.sh"_qs);
    EXPECT_EQ(files[0].FileDate, QDateTime(QDate(2026, 5, 1), QTime(9, 0)));
    EXPECT_EQ(Q("select owner from files where file_id = " + std::to_string(file)), std::to_string(me));
    // New bytes: their size and the changer follow.
    TRequestRoutines::UpdateFile(db.get(), id, file, u"script.sh"_qs, {}, u"вложение"_qs, QByteArray("abc"));
    EXPECT_EQ(TRequestRoutines::FileContent(db.get(), file), QByteArray("abc"));
    // The shared tail of the queries on this file row, so that each of them names just the columns
    // it checks.
    const std::string row = "from files where file_id = " + std::to_string(file);
    EXPECT_EQ(Q("select file_size || '/' || changer || '/' || owner " + row),
              "3/" + std::to_string(me) + "/" + std::to_string(me));
    // The stamps hold against a write that bypasses the routines.
    const std::string before = Q("select create_dt " + row);
    // Writes straight to the table over the test connection and tries to set four stamp columns.
    // The values read afterwards must still be those of the real content and owner, so the table
    // itself has to guard them.
    Q("update files set owner = 0, create_dt = '2000-01-01', file_size = 99, changer = 0 where file_id = "
      + std::to_string(file) + " returning 1");
    // "is distinct from" gives true for a null changer too, where a plain comparison would give
    // null and blank the whole text. A boolean joined to text reads "true", whereas one selected
    // alone, as with closed_dt above, arrives as "t".
    EXPECT_EQ(Q("select file_size || '/' || owner || '/' || (changer is distinct from 0) " + row),
              "3/" + std::to_string(me) + "/true");
    EXPECT_EQ(Q("select create_dt " + row), before);
    // The content is the two bytes 01 and 02, so the stored size must be 2 although 99 is passed.
    // The row is checked in the inserting statement because PostgreSQL keeps localtimestamp fixed
    // within a transaction, which makes an exact match with create_dt possible.
    EXPECT_EQ(Q("with f as (insert into files (file_name, rawdata, file_size, owner, create_dt) "
                "values ('x.bin', '\\x0102', 99, 0, '2000-01-01') returning *) "
                "select file_size || '/' || (owner is distinct from 0) || '/' || (create_dt = localtimestamp(0)) from f"),
              "2/true/true");
    // This row was inserted without a link to a request, so no detach would ever take it away.
    Q("delete from files where file_name = 'x.bin' returning 1");

    // The request held the one link this test made to the file, so removing it takes the file row
    // along.
    TRequestRoutines::DetachFile(db.get(), id, file);
    EXPECT_EQ(Q("select count(*) from files where file_id = " + std::to_string(file)), "0");

    // A request's files are attached only with the request's right (a bare file row follows the
    // rights of the client and complaint files, tested with them).
    auto other = Login(outsider);
    EXPECT_FALSE(Refusal([&] { TRequestRoutines::AttachFile(other.get(), id, u"a.txt"_qs, {}, {}, "x"); }).isEmpty());
    // The earlier link is already gone, so a zero here means that the refused attachment left none
    // behind.
    EXPECT_EQ(Q("select count(*) from iz36_cmplnt_files where cmplnt_id = " + std::to_string(id)), "0");
}

TEST_F(RequestRoutines, CommentsKeepTheirAuthorAndInfo)
{
    const qint64 id = NewRequest();
    const qint64 remark = TRequestRoutines::AddRemark(db.get(), id, u"Первый"_qs, true);
    const QList<TRequestRemark> remarks = TRequestRoutines::Remarks(db.get(), id);
    ASSERT_EQ(remarks.size(), 1);
    EXPECT_EQ(remarks[0].RemarkId, remark);
    EXPECT_TRUE(remarks[0].IsPublic);
    EXPECT_TRUE(remarks[0].Info.contains(u"Заявкин"_qs)) << remarks[0].Info.toStdString();
    // A comment of spaces alone is refused here as well, not just when a route is run.
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::AddRemark(db.get(), id, u"   "_qs, false); }).contains(u"Комментарий"_qs));
}

TEST_F(RequestRoutines, TheListFiltersByKindClientStateAndNumber)
{
    const qint64 member = std::stoll(Q("select client_id from clients where export_code = 'EX-2002'"));
    const qint64 other = std::stoll(Q("select client_id from clients where export_code = 'EX-2003'"));
    // Starts from the three fields these tests give a new request and lays Extra over them. QMap's
    // insert replaces an existing key, so passing cmplnt_state_id 6022 overrides the 6021 set
    // above.
    auto make = [&](const QVariantMap &Extra) {
        QVariantMap f{{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021}, {u"cmplnt_method_id"_qs, 6001}};
        for (auto it = Extra.cbegin(); it != Extra.cend(); ++it)
            f.insert(it.key(), it.value());
        return TRequestRoutines::Save(db.get(), 0, f);
    };
    const qint64 own = make({{u"client_id"_qs, member}});
    const qint64 group = make({{u"client_group_id"_qs, 203}});
    const qint64 loose = make({});
    const qint64 foreign = make({{u"client_id"_qs, other}, {u"cmplnt_state_id"_qs, 6022}});
    const QList<qint64> mine{own, group, loose, foreign};
    // Keeps the rows made by this test and reverses them: the list comes newest first, and
    // prepending each row restores the order of creation, in which the expected lists are written.
    auto ids = [&](const TRequestFilter &F) {
        QList<qint64> out;
        for (const TRequestListRow &r : TRequestRoutines::List(db.get(), F))
            if (mine.contains(r.Id))
                out.prepend(r.Id);
        return out;
    };
    TRequestFilter byClient;
    // ByClient without a ClientId must give nothing. Were the missing client ignored, the caller
    // would get the requests of other clients.
    byClient.ByClient = true;
    EXPECT_TRUE(TRequestRoutines::List(db.get(), byClient).isEmpty()) << "no client, no rows";
    byClient.ClientId = member;
    // The second request names group 203 and no client. It is found because the client belongs to
    // that group, while the one made for the other client stays out.
    EXPECT_EQ(ids(byClient), (QList<qint64>{own, group})) << "the client's and its groups' requests";
    // Kind 0 sets no limit, 1 takes requests with neither client nor group, 2 those of a group,
    // and 3 those of a client.
    const struct
    {
        int kind;
        QList<qint64> expected;
    } kinds[] = {{0, {own, group, loose, foreign}}, {1, {loose}}, {2, {group}}, {3, {own, foreign}}};
    for (const auto &k : kinds) {
        TRequestFilter f;
        f.Kind = k.kind;
        EXPECT_EQ(ids(f), k.expected) << "kind " << k.kind;
    }
    TRequestFilter state;
    state.StateId = 6022;
    EXPECT_EQ(ids(state), QList<qint64>{foreign});
    TRequestFilter number;
    // Number also matches the id of a comment and then gives the request the comment belongs to.
    // Below, the same field is used with a request's own id.
    number.Number = TRequestRoutines::AddRemark(db.get(), loose, u"по номеру комментария"_qs, false);
    EXPECT_EQ(ids(number), QList<qint64>{loose});

    // The list's relation counts follow relations made and removed with a request.
    TRequestRoutines::AddRelation(db.get(), own, group);
    // Returns -1 when the request is not in the list, so that a deleted request differs from one
    // with no relations.
    auto rels = [&](qint64 Id) {
        TRequestFilter f;
        f.Number = Id;
        const QList<TRequestListRow> rows = TRequestRoutines::List(db.get(), f);
        return rows.isEmpty() ? -1 : rows.first().RelsCount;
    };
    // One relation counts on both of its sides.
    EXPECT_EQ(rels(own), 1);
    EXPECT_EQ(rels(group), 1);
    // Deleting one side removes the relation, so the count of the request that remains falls from
    // 1 to 0.
    TRequestRoutines::Delete(db.get(), group);
    EXPECT_EQ(rels(own), 0);
    EXPECT_EQ(rels(group), -1);

    // The information rows skip empty fields; a request without contract or plan has none of them.
    QStringList captions;
    for (const auto &row : TRequestRoutines::InfoRows(db.get(), own))
        captions << row.first;
    EXPECT_TRUE(captions.contains(u"Клиент:"_qs));
    EXPECT_FALSE(captions.contains(u"Договор:"_qs));
    EXPECT_FALSE(captions.contains(u"Запланировано:"_qs));
    EXPECT_EQ(captions.first(), u"Номер:"_qs);
}

// The list is newest first, whatever order the table hands its rows in (a changed row moves to
// the table's end), and an empty id, client or executor reads as 0.
TEST_F(RequestRoutines, TheListIsNewestFirstWhateverTheTablesOrder)
{
    auto make = [&](const QVariantMap &Extra, const std::optional<qint64> &Parent = std::nullopt) {
        QVariantMap f{{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021}, {u"cmplnt_method_id"_qs, 6001}};
        for (auto it = Extra.cbegin(); it != Extra.cend(); ++it)
            f.insert(it.key(), it.value());
        return TRequestRoutines::Save(db.get(), 0, f, std::nullopt, Parent);
    };
    // The three differ in what they leave empty: the first has a client, the second nothing beyond
    // the required fields, the third an executor and a parent.
    const qint64 first = make({{u"client_id"_qs, client}, {u"subject"_qs, u"Первая"_qs}});
    const qint64 second = make({});
    const qint64 third = make({{u"personal_id"_qs, me}}, first);
    for (const qint64 id : {first, third})
        TRequestRoutines::Save(db.get(), id, {{u"subject"_qs, u"Изменена"_qs}});
    const QList<TRequestListRow> rows = TRequestRoutines::List(db.get(), TRequestFilter());
    ASSERT_GE(rows.size(), 3);
    // The comparison is strict, so a request listed twice, for instance through a join that
    // multiplies rows, fails here just as a wrong order does.
    for (qsizetype i = 1; i < rows.size(); ++i)
        ASSERT_GT(rows[i - 1].Id, rows[i].Id) << "row " << i;
    QHash<qint64, TRequestListRow> byId;
    for (const TRequestListRow &r : rows)
        byId.insert(r.Id, r);
    EXPECT_EQ(byId[first].ClientId, client);
    EXPECT_EQ(byId[first].ClientName.toStdString(), Q("select name from clients where client_id = " + std::to_string(client)));
    EXPECT_EQ(byId[first].Subject, u"Изменена"_qs);
    EXPECT_EQ(byId[second].ClientId, 0);
    EXPECT_EQ(byId[second].ClientName, QString());
    EXPECT_EQ(byId[second].ParentId, 0);
    EXPECT_EQ(byId[second].Personal, QString());
    EXPECT_EQ(byId[third].ParentId, first);
    EXPECT_EQ(byId[third].Personal, u"Заявкин"_qs);
    EXPECT_EQ(byId[third].StateName.toStdString(), Q("select name from iz36_cmplnt_states where cmplnt_state_id = 6021"));
}

TEST_F(RequestRoutines, TheListFiltersByEveryFieldWithItsSpecialCodes)
{
    const qint64 petrov = std::stoll(Q("select personal_id from personal where user_login = 'PETROV'"));
    const qint64 department = std::stoll(Q("select department_id from comp_departments where name = 'Абонентский отдел'"));
    const qint64 group = std::stoll(Q("select personal_group_id from personal_groups where name = 'Операторы'"));
    // Executors are the additional ones, kept apart from the main executor in personal_id. Left
    // out, the new request has none.
    auto make = [&](const QVariantMap &Extra, const std::optional<QList<qint64>> &Executors = std::nullopt) {
        QVariantMap f{{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021}, {u"cmplnt_method_id"_qs, 6001}};
        for (auto it = Extra.cbegin(); it != Extra.cend(); ++it)
            f.insert(it.key(), it.value());
        return TRequestRoutines::Save(db.get(), 0, f, Executors);
    };
    // Every field set; only an additional executor; a manager and a main executor; nothing.
    const qint64 full = make({{u"manager_id"_qs, me}, {u"personal_id"_qs, petrov}, {u"department_id"_qs, department},
                              {u"personal_group_id"_qs, group}, {u"known_building_id"_qs, 201},
                              {u"public_cmplnt_state_id"_qs, 6024}});
    const qint64 extra = make({{u"cmplnt_state_id"_qs, 6022}}, QList<qint64>{me});
    const qint64 mine = make({{u"manager_id"_qs, petrov}, {u"personal_id"_qs, me}});
    const qint64 bare = make({});
    const QList<qint64> made{full, extra, mine, bare};
    auto ids = [&](const TRequestFilter &F) {
        QList<qint64> out;
        for (const TRequestListRow &r : TRequestRoutines::List(db.get(), F))
            if (made.contains(r.Id))
                out.prepend(r.Id);
        return out;
    };
    // Midnight at the start of today bounds the period cases. Requests made now lie between it and
    // the next midnight, so From = today with To = tomorrow finds them, while To = today or From =
    // tomorrow finds none.
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    // rfMe stands for the login's staff member, rfNone for an empty field and rfAny for a filled
    // one. Fields set together must all match: any manager gives full and mine, me as executor
    // gives extra and mine, and both at once leave mine.
    const struct
    {
        const char *what;
        std::function<void(TRequestFilter &)> set;
        QList<qint64> expected;
    } cases[] = {
        {"manager: me", [](TRequestFilter &f) { f.ManagerId = rfMe; }, {full}},
        {"manager: by id", [&](TRequestFilter &f) { f.ManagerId = petrov; }, {mine}},
        {"manager: none", [](TRequestFilter &f) { f.ManagerId = rfNone; }, {extra, bare}},
        {"manager: any", [](TRequestFilter &f) { f.ManagerId = rfAny; }, {full, mine}},
        {"executor: me, main or additional", [](TRequestFilter &f) { f.PersonalId = rfMe; }, {extra, mine}},
        {"executor: by id", [&](TRequestFilter &f) { f.PersonalId = petrov; }, {full}},
        {"executor: none excludes additional ones", [](TRequestFilter &f) { f.PersonalId = rfNone; }, {bare}},
        {"executor: any takes additional ones", [](TRequestFilter &f) { f.PersonalId = rfAny; }, {full, extra, mine}},
        {"department", [&](TRequestFilter &f) { f.DepartmentId = department; }, {full}},
        {"department: none", [](TRequestFilter &f) { f.DepartmentId = rfNone; }, {extra, mine, bare}},
        {"group", [&](TRequestFilter &f) { f.PersonalGroupId = group; }, {full}},
        {"group: any", [](TRequestFilter &f) { f.PersonalGroupId = rfAny; }, {full}},
        {"building", [](TRequestFilter &f) { f.BuildingId = 201; }, {full}},
        {"building: none", [](TRequestFilter &f) { f.BuildingId = rfNone; }, {extra, mine, bare}},
        {"web state", [](TRequestFilter &f) { f.WebStateId = 6024; }, {full}},
        {"web state: not set", [](TRequestFilter &f) { f.WebStateId = rfNone; }, {extra, mine, bare}},
        {"type and state", [](TRequestFilter &f) { f.TypeId = 6011; f.StateId = 6022; }, {extra}},
        {"two fields together", [](TRequestFilter &f) { f.ManagerId = rfAny; f.PersonalId = rfMe; }, {mine}},
        {"period of today", [&](TRequestFilter &f) { f.From = today; f.To = today.addDays(1); }, {full, extra, mine, bare}},
        {"period from tomorrow", [&](TRequestFilter &f) { f.From = today.addDays(1); }, {}},
        {"period up to today", [&](TRequestFilter &f) { f.To = today; }, {}},
    };
    for (const auto &c : cases) {
        // A fresh filter for each case, so a field set by one case does not narrow the next.
        TRequestFilter f;
        c.set(f);
        EXPECT_EQ(ids(f), c.expected) << c.what;
    }
    // A login without a staff row has no requests of its own, rather than all of them.
    auto su = bvxtest::connectTestDb();
    const std::string stranger = bvxtest::roleName("rq_nostaff");
    bvxtest::createRole(su.get(), stranger, kPass);
    auto other = Login(stranger);
    // The precondition of the last check. Requests without a manager exist at this point, so an id
    // of 0 taken to mean "no manager" would wrongly list them.
    ASSERT_EQ(TRequestRoutines::CurrentStaffId(other.get()), 0);
    TRequestFilter f;
    f.ManagerId = rfMe;
    EXPECT_TRUE(TRequestRoutines::List(other.get(), f).isEmpty());
}

TEST_F(RequestRoutines, TheCardOffersExecutorsByDepartmentAndGroup)
{
    auto su = bvxtest::connectTestDb();
    const std::string d1 = bvxtest::scalar(su.get(), "insert into comp_departments (name) values ('Отдел А') returning department_id");
    const std::string d2 = bvxtest::scalar(su.get(), "insert into comp_departments (name) values ('Отдел Б') returning department_id");
    const std::string g = bvxtest::scalar(su.get(), "insert into personal_groups (name) values ('Монтажники') returning personal_group_id");
    // Department and group are passed as SQL text, which lets a caller write "null" for a missing
    // group. A fired person is one whose fire_date is set.
    auto person = [&](const std::string &Name, const std::string &Dept, const std::string &Group, bool Fired) {
        return std::stoll(bvxtest::scalar(su.get(), "insert into personal (last_name, department_id, personal_group_id, fire_date) values ('"
                                                        + Name + "', " + Dept + ", " + Group + ", "
                                                        + (Fired ? "localtimestamp(0)" : "null") + ") returning personal_id"));
    };
    const qint64 own = person("Ивлев", d1, g, false);      // department A, the group as its own
    const qint64 member = person("Мухин", d2, "null", false); // department B, in the group by belonging
    const qint64 fired = person("Уволин", d1, g, true);
    const qint64 stranger = person("Чужой", d2, "null", false);
    bvxtest::exec(su.get(), "insert into personal_groups_belongs (personal_id, personal_group_id) values ("
                                + std::to_string(member) + ", " + g + ")");
    const QList<qint64> ours{own, member, fired, stranger};
    // Collects the offered people of this test and sorts them by id, so the order of the choices
    // is not tested. The logged-in user belongs to neither new department nor the new group, and
    // must be offered even when those filters are set.
    auto offered = [&](qint64 Dept, qint64 Group, qint64 Keep, bool Fired) {
        QList<qint64> out;
        bool user = false;
        for (const TRequestRef &r : TRequestRoutines::ExecutorChoices(db.get(), Dept, Group, Keep, Fired)) {
            if (ours.contains(r.Id))
                out << r.Id;
            user = user || r.Id == me;
        }
        EXPECT_TRUE(user) << "the logged-in user is always offered";
        std::sort(out.begin(), out.end());
        return out;
    };
    const qint64 a = std::stoll(d1), b = std::stoll(d2), grp = std::stoll(g);
    EXPECT_EQ(offered(a, 0, 0, false), (QList<qint64>{own}));
    EXPECT_EQ(offered(a, 0, 0, true), (QList<qint64>{own, fired}));
    EXPECT_EQ(offered(0, grp, 0, false), (QList<qint64>{own, member})) << "own group or belonging";
    // Department and group narrow together: own drops out because of department A, and stranger
    // because he is not in the group.
    EXPECT_EQ(offered(b, grp, 0, false), (QList<qint64>{member}));
    // The fired person works in department A, so both the filter and the dismissal speak against
    // him. Passing his id as the one to keep is what brings him in.
    EXPECT_EQ(offered(b, grp, fired, false), (QList<qint64>{member, fired})) << "the current executor stays";
    EXPECT_EQ(offered(0, 0, 0, false), (QList<qint64>{own, member, stranger}));
}

TEST_F(RequestRoutines, TheClientsRepresentativesAndValuesComeFromItsContactsAndRequests)
{
    const qint64 company = std::stoll(Q("select client_id from clients where export_code = 'EX-2002'"));
    const qint64 person = std::stoll(Q("select person_id from contact_persons where last_name = 'Белов'"));
    // Two requests of one client supply values typed by hand: a representative's name with a phone
    // under method 6001, and an e-mail under 6003.
    TRequestRoutines::Save(db.get(), 0,
                           {{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021}, {u"cmplnt_method_id"_qs, 6001},
                            {u"client_id"_qs, company}, {u"person_name"_qs, u"Охранник Вася"_qs},
                            {u"method_value"_qs, u"84951234567"_qs}});
    TRequestRoutines::Save(db.get(), 0,
                           {{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021}, {u"cmplnt_method_id"_qs, 6003},
                            {u"client_id"_qs, company}, {u"method_value"_qs, u"old@sstal-svyaz.ru"_qs}});
    const QList<TRequestRef> reps = TRequestRoutines::Representatives(db.get(), company);
    // A contact person is offered with his own id and full name, whereas a name typed into a
    // request has no person behind it and comes with id 0.
    bool listed = false, typed = false;
    for (const TRequestRef &r : reps) {
        listed = listed || (r.Id == person && r.Name == u"Белов Артём Игоревич"_qs);
        typed = typed || (r.Id == 0 && r.Name == u"Охранник Вася"_qs);
    }
    EXPECT_TRUE(listed && typed);
    EXPECT_TRUE(TRequestRoutines::Representatives(db.get(), 0).isEmpty());

    // A call offers the client's phones, grouped, and the earlier call's number; an e-mail the
    // addresses of the client, of its persons and of its e-mail requests.
    const QStringList phones = TRequestRoutines::MethodValues(db.get(), company, 6001);
    // The expected form splits the eleven digits 1-3-3-2-2, though the request above saved them
    // without separators.
    EXPECT_TRUE(phones.contains(u"8-495-123-45-67"_qs)) << phones.join(u"; "_qs).toStdString();
    EXPECT_FALSE(phones.contains(u"office@sstal-svyaz.ru"_qs));
    const QStringList mails = TRequestRoutines::MethodValues(db.get(), company, 6003);
    for (const char *m : {"office@sstal-svyaz.ru", "belov@sstal-svyaz.ru", "old@sstal-svyaz.ru"})
        EXPECT_TRUE(mails.contains(QString::fromLatin1(m))) << m;
    // The two methods keep their values apart in both directions: no e-mail among the phones, and
    // no phone among the e-mails.
    EXPECT_FALSE(mails.contains(u"8-495-123-45-67"_qs));
}

} // namespace
