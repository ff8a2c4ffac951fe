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

namespace {

const char *kPass = "Requests-pass6";

std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

// The message a call ends with; empty when it succeeds.
QString Refusal(const std::function<void()> &Call)
{
    try {
        Call();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

class RequestRoutines : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto su = bvxtest::connectTestDb();
        role = bvxtest::roleName("rq_op");
        bvxtest::createRole(su.get(), role, kPass);
        me = bvxtest::addPerson(su.get(), role, "Заявкин",
                                std::stoi(bvxtest::scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
        outsider = bvxtest::roleName("rq_none");
        bvxtest::createRole(su.get(), outsider, kPass);
        bvxtest::addPerson(su.get(), outsider, "Посторонний");
        client = std::stoll(bvxtest::scalar(su.get(), "select min(client_id) from clients"));
    }
    std::unique_ptr<TbvxOraConnection> Login(const std::string &Role)
    {
        auto db = bvxtest::makeIdleConn();
        db->SetUser(QString::fromStdString(Role));
        db->SetPassword(QString::fromLatin1(kPass));
        db->Connect();
        return db;
    }
    void SetUp() override { db = Login(role); }
    // A new request of the demo type in the state "Новая".
    qint64 NewRequest(const QString &Subject = u"Тест"_qs)
    {
        return TRequestRoutines::Save(db.get(), 0,
                                      {{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021},
                                       {u"cmplnt_method_id"_qs, 6001}, {u"client_id"_qs, client},
                                       {u"subject"_qs, Subject}});
    }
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
    const std::string before = Q("select count(*) from iz36_cmplnts");
    const qint64 petrov = std::stoll(Q("select personal_id from personal where user_login = 'PETROV'"));
    // A parent that does not exist breaks the unit: no request and no executor remain.
    EXPECT_FALSE(Refusal([&] {
                     TRequestRoutines::Save(db.get(), 0,
                                            {{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021},
                                             {u"cmplnt_method_id"_qs, 6001}},
                                            QList<qint64>{petrov}, qint64(999999999));
                 }).isEmpty());
    EXPECT_EQ(Q("select count(*) from iz36_cmplnts"), before);
    EXPECT_FALSE(db->InTransaction());

    const qint64 child = TRequestRoutines::Save(db.get(), 0,
                                                {{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021},
                                                 {u"cmplnt_method_id"_qs, 6001}, {u"subject"_qs, u"<b>Ребёнок</b>"_qs}},
                                                QList<qint64>{petrov, me}, parent);
    const std::string id = std::to_string(child);
    EXPECT_EQ(Q("select par_cmplnt_id from iz36_cmplnts where cmplnt_id = " + id), std::to_string(parent));
    EXPECT_EQ(Q("select string_agg(personal_id::text, ',' order by personal_id) from iz36_cmplnt_pbs where cmplnt_id = " + id),
              std::to_string(std::min<qint64>(petrov, me)) + "," + std::to_string(std::max<qint64>(petrov, me)));
    // The author is the session's staff member.
    EXPECT_EQ(Q("select it_personal_id from iz36_cmplnts where cmplnt_id = " + id), std::to_string(me));

    // An edit that leaves executors and parent unnamed keeps them, and writes one history row a field.
    TRequestRoutines::Save(db.get(), child, {{u"subject"_qs, u"Другая суть"_qs}, {u"plan_dt"_qs,
                                                                                   QDateTime(QDate(2027, 1, 15), QTime(10, 30))}});
    EXPECT_EQ(Q("select par_cmplnt_id from iz36_cmplnts where cmplnt_id = " + id), std::to_string(parent));
    EXPECT_EQ(Q("select count(*) from iz36_cmplnt_pbs where cmplnt_id = " + id), "2");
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
    TRequestRoutines::Save(db.get(), b, {}, std::nullopt, a);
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
        EXPECT_TRUE(Refusal(k.call).contains(QString::fromUtf8(k.message))) << k.what;
        EXPECT_FALSE(db->InTransaction()) << k.what;
    }
    TRequestRoutines::AddRelation(db.get(), a, b);
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::AddRelation(db.get(), b, a); }).contains(u"Заявки уже связаны"_qs));

    // A closed request: closed_dt set; only its state and web state, value and building change;
    // it cannot be deleted. Reopening clears closed_dt.
    TRequestRoutines::Save(db.get(), a, {{u"cmplnt_state_id"_qs, 6023}});
    EXPECT_EQ(Q("select closed_dt is not null from iz36_cmplnts where cmplnt_id = " + ida), "t");
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::Save(db.get(), a, {{u"subject"_qs, u"x"_qs}}); })
                    .contains(u"не может быть изменена"_qs));
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::Delete(db.get(), b); }).isEmpty());
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::Delete(db.get(), a); }).contains(u"не может быть удалена"_qs));
    TRequestRoutines::Save(db.get(), a, {{u"method_value"_qs, u"+7 916"_qs}, {u"public_cmplnt_state_id"_qs, 6025}});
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
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::ExecRoute(db.get(), id, 6041, me, {}, u" \u00a0\n"_qs); })
                    .contains(u"Комментарий"_qs));
    EXPECT_EQ(Q("select cmplnt_state_id || '/' || coalesce(personal_id::text, '-') from iz36_cmplnts where cmplnt_id = " + sid),
              "6021/-");
    EXPECT_FALSE(db->InTransaction());

    EXPECT_EQ(TRequestRoutines::ExecRoute(db.get(), id, 6041, me, {}, u"  Назначен исполнитель: я "_qs), id);
    EXPECT_EQ(Q("select cmplnt_state_id || '/' || personal_id from iz36_cmplnts where cmplnt_id = " + sid),
              "6022/" + std::to_string(me));
    EXPECT_EQ(Q("select message || '/' || is_public || '/' || it_personal_id from iz36_cmplnt_remarks where cmplnt_id = " + sid),
              "Назначен исполнитель: я/0/" + std::to_string(me));
    EXPECT_EQ(names(), (QStringList{u"Комментарий"_qs, u"Ответить"_qs, u"Запланировать"_qs, u"Закрыть"_qs}));
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::ExecRoute(db.get(), id, 6044, 0, {}, u"когда-нибудь"_qs); })
                    .contains(u"Запланировано"_qs));

    // A reply is a new request linked from the answered one; the answered one gets no comment.
    const qint64 reply = TRequestRoutines::ExecRoute(db.get(), id, 6043, 0, {}, u"Ответ клиенту"_qs);
    ASSERT_NE(reply, id);
    const std::string sr = std::to_string(reply);
    EXPECT_EQ(Q("select method_value || '/' || cmplnt_method_id || '/' || client_id || '/' || cmplnt_state_id || '/' "
                "|| public_cmplnt_state_id || '/' || message from iz36_cmplnts where cmplnt_id = " + sr),
              sid + "/6002/" + std::to_string(client) + "/6023/6024/Ответ клиенту");
    EXPECT_EQ(Q("select count(*) from iz36_cmplnt_rels r join iz36_cmplnt_rel_types t using (cmplnt_rel_type_id) "
                "where t.code = 'mst-dtl' and r.a_cmplnt_id = " + sid + " and r.b_cmplnt_id = " + sr),
              "1");
    EXPECT_EQ(Q("select count(*) from iz36_cmplnt_remarks where cmplnt_id = " + sid), "1");
}

TEST_F(RequestRoutines, FilesAreStoredByteForByteAndGoWithTheirLastLink)
{
    const qint64 id = NewRequest();
    QByteArray content("#!/bin/sh\0rm -rf /\r\n", 20);
    content.append(QByteArray(70000, '\xff'));
    const qint64 file = TRequestRoutines::AttachFile(db.get(), id, u"script.sh"_qs, QDateTime(QDate(2026, 5, 1), QTime(9, 0)),
                                                     u"вложение"_qs, content);
    EXPECT_EQ(TRequestRoutines::FileContent(db.get(), file), content);
    const QList<TRequestFile> files = TRequestRoutines::Files(db.get(), id);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0].FileSize, content.size());
    EXPECT_EQ(files[0].FileName, u"script.sh"_qs);
    EXPECT_EQ(files[0].FileDate, QDateTime(QDate(2026, 5, 1), QTime(9, 0)));
    EXPECT_EQ(Q("select owner from files where file_id = " + std::to_string(file)), std::to_string(me));

    TRequestRoutines::DetachFile(db.get(), id, file);
    EXPECT_EQ(Q("select count(*) from files where file_id = " + std::to_string(file)), "0");

    // Staff write files only through the routines, and only with the right.
    auto other = Login(outsider);
    EXPECT_FALSE(Refusal([&] { TRequestRoutines::AttachFile(other.get(), id, u"a.txt"_qs, {}, {}, "x"); }).isEmpty());
    EXPECT_FALSE(Refusal([&] { other->Execute(u"insert into files (file_name) values ('b.txt')"_qs, QVariantList{}, {}); })
                     .isEmpty());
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
    EXPECT_TRUE(Refusal([&] { TRequestRoutines::AddRemark(db.get(), id, u"   "_qs, false); }).contains(u"Комментарий"_qs));
}

TEST_F(RequestRoutines, TheListFiltersByKindClientStateAndNumber)
{
    const qint64 member = std::stoll(Q("select client_id from clients where export_code = 'EX-2002'"));
    const qint64 other = std::stoll(Q("select client_id from clients where export_code = 'EX-2003'"));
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
    auto ids = [&](const TRequestFilter &F) {
        QList<qint64> out;
        for (const TRequestListRow &r : TRequestRoutines::List(db.get(), F))
            if (mine.contains(r.Id))
                out.prepend(r.Id);
        return out;
    };
    TRequestFilter byClient;
    byClient.ByClient = true;
    EXPECT_TRUE(TRequestRoutines::List(db.get(), byClient).isEmpty()) << "no client, no rows";
    byClient.ClientId = member;
    EXPECT_EQ(ids(byClient), (QList<qint64>{own, group})) << "the client's and its groups' requests";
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
    number.Number = TRequestRoutines::AddRemark(db.get(), loose, u"по номеру комментария"_qs, false);
    EXPECT_EQ(ids(number), QList<qint64>{loose});

    // The list's relation counts follow relations made and removed with a request.
    TRequestRoutines::AddRelation(db.get(), own, group);
    auto rels = [&](qint64 Id) {
        TRequestFilter f;
        f.Number = Id;
        const QList<TRequestListRow> rows = TRequestRoutines::List(db.get(), f);
        return rows.isEmpty() ? -1 : rows.first().RelsCount;
    };
    EXPECT_EQ(rels(own), 1);
    EXPECT_EQ(rels(group), 1);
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

} // namespace
