// The containers of the metadata over the demo database: the request columns the grids and the
// card read (computed by the server from the other tables), a request's executors, comments,
// relations and history, the executors' column leaving with their table; the older complaints'
// list, their remarks and a client's documents.
#include "requests/data/request_routines.h"

#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include "modules_session.h"
#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace {

const char *kPass = "Containers-pass7";

std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
}

void Sql(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), Sql);
}

class RequestContainers : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto su = bvxtest::connectTestDb();
        role = bvxtest::roleName("rq_meta");
        bvxtest::createRole(su.get(), role, kPass);
        bvxtest::addPerson(su.get(), role, "Метаданных",
                           std::stoi(bvxtest::scalar(su.get(), "select personal_group_id from personal_groups where name = 'Операторы'")));
    }
    void SetUp() override
    {
        db = bvxtest::makeIdleConn();
        db->SetUser(QString::fromStdString(role));
        db->SetPassword(QString::fromLatin1(kPass));
        db->Connect();
    }
    qint64 NewRequest(const QVariantMap &More, const std::optional<QList<qint64>> &Executors = std::nullopt,
                      const std::optional<qint64> &Parent = std::nullopt)
    {
        QVariantMap f{{u"cmplnt_type_id"_qs, 6011}, {u"cmplnt_state_id"_qs, 6021}, {u"cmplnt_method_id"_qs, 6001}};
        for (auto it = More.begin(); it != More.end(); ++it)
            f.insert(it.key(), it.value());
        return TRequestRoutines::Save(db.get(), 0, f, Executors, Parent);
    }
    // The rows of a container read through its own select, in the order of their keys.
    static TbuDataContainer *Read(TModulesSession &S, const QString &Name, const QString &Where)
    {
        TbuDataContainer *c = S.Database()->GetContainer(Name);
        EXPECT_FALSE(c->IsIgnored()) << Name.toStdString();
        c->SQLCheckUp(Where);
        return c;
    }
    static QString Text(TbuDataContainer *C, const char *Field, TbuRecord R)
    {
        return C->FieldByName(QString::fromLatin1(Field))->GetAsString(R);
    }
    static std::string role;
    std::unique_ptr<TbvxOraConnection> db;
};
std::string RequestContainers::role;

TEST_F(RequestContainers, TheRequestRowCarriesTheColumnsTheServerComputes)
{
    // Petrov is the main executor, Ivanov and Kuznetsov the additional ones; the request has a
    // child and one relation; the contact person and building are stored as zero.
    const qint64 a = NewRequest({{u"client_id"_qs, 1}, {u"personal_id"_qs, 1}, {u"subject"_qs, u"Нет связи"_qs},
                                 {u"person_id"_qs, 0}, {u"known_building_id"_qs, 0}},
                                QList<qint64>{3, 2});
    const qint64 b = NewRequest({{u"subject"_qs, u"Ответная"_qs}}, std::nullopt, a);
    const qint64 c = NewRequest({{u"subject"_qs, u"Третья"_qs}});
    TRequestRoutines::AddRelation(db.get(), c, a);
    // The server keeps the creation time: the fixture sets it past the guard.
    Sql("set session_replication_role = replica; update iz36_cmplnts set create_dt = localtimestamp(0) - interval '2 days 3 hours 4 minutes 5 seconds', "
        "closed_dt = null where cmplnt_id = " + std::to_string(a));
    Sql("set session_replication_role = replica; update iz36_cmplnts set create_dt = timestamp '2026-03-01 10:00:00', closed_dt = timestamp '2026-03-02 11:30:15' "
        "where cmplnt_id = " + std::to_string(c));

    TModulesSession s(u"bxClients"_qs);
    TbuDataContainer *t = Read(s, u"iz36_cmplnts"_qs,
                               QStringLiteral("t.cmplnt_id in (%1, %2, %3)").arg(a).arg(b).arg(c));
    ASSERT_EQ(t->Records()->Count(), 3);
    TbuRecord ra = nullptr, rb = nullptr, rc = nullptr;
    for (TbuRecord r : *t->Records()) {
        const qint64 id = t->FieldByName(u"cmplnt_id")->GetAsInt64(r);
        (id == a ? ra : id == b ? rb : rc) = r;
    }
    ASSERT_TRUE(ra && rb && rc);

    EXPECT_EQ(Text(t, "client_name", ra), u"Общество с ограниченной ответственностью «Ромашка»"_qs);
    EXPECT_EQ(Text(t, "subject", ra), u"Нет связи"_qs);
    // The additional executors by name, without the main one.
    EXPECT_EQ(Text(t, "personal_n", ra), u"Иванов И.И., Кузнецов О.И."_qs);
    EXPECT_TRUE(t->FieldByName(u"personal_n")->IsNull(rb));
    // A relation counts for both its ends, and only for them.
    EXPECT_EQ(t->FieldByName(u"rels_cnt")->GetAsInt64(ra), 1);
    EXPECT_EQ(t->FieldByName(u"rels_cnt")->GetAsInt64(rc), 1);
    EXPECT_EQ(t->FieldByName(u"rels_cnt")->GetAsInt64(rb), 0);
    EXPECT_EQ(t->FieldByName(u"par_cmplnt_id")->GetAsInt64(rb), a);
    EXPECT_TRUE(t->FieldByName(u"par_cmplnt_id")->IsNull(ra));
    // Zero is no contact person and no building.
    EXPECT_TRUE(t->FieldByName(u"person_id")->IsNull(ra));
    EXPECT_TRUE(t->FieldByName(u"known_building_id")->IsNull(ra));
    // Open until now: at least the 2 days 03:04:05 set above (the clock runs on while the test does).
    EXPECT_EQ(t->FieldByName(u"opened_days")->GetAsInt64(ra), 2);
    EXPECT_TRUE(QRegularExpression(u"^51:0[45]:\\d\\d$"_qs).match(Text(t, "opened_time", ra)).hasMatch())
        << Text(t, "opened_time", ra).toStdString();
    EXPECT_TRUE(t->FieldByName(u"closed_dt")->IsNull(ra));
    // Closed: 1 day 01:30:15 between creation and closing, whatever the clock says now.
    EXPECT_EQ(t->FieldByName(u"opened_days")->GetAsInt64(rc), 1);
    EXPECT_EQ(Text(t, "opened_time", rc), u"25:30:15"_qs);
    EXPECT_FALSE(t->FieldByName(u"closed_dt")->IsNull(rc));
}

TEST_F(RequestContainers, ExecutorsCommentsRelationsAndHistoryReadThroughTheirContainers)
{
    const qint64 a = NewRequest({{u"subject"_qs, u"Первая"_qs}}, QList<qint64>{2});
    const qint64 b = NewRequest({{u"subject"_qs, u"Вторая"_qs}});
    TRequestRoutines::AddRemark(db.get(), a, u"Позвонили клиенту"_qs, true);
    TRequestRoutines::AddRelation(db.get(), a, b);
    TRequestRoutines::Save(db.get(), a, {{u"cmplnt_state_id"_qs, 6022}});
    const QString ida = QString::number(a);

    TModulesSession s(u"bxClients"_qs);
    TbuDataContainer *pbs = Read(s, u"iz36_cmplnt_pbs"_qs, u"cmplnt_id = "_qs + ida);
    ASSERT_EQ(pbs->Records()->Count(), 1);
    TbuRecord p = pbs->Records()->At(0);
    EXPECT_EQ(pbs->FieldByName(u"personal_id")->GetAsInt64(p), 2);

    TbuDataContainer *remarks = Read(s, u"iz36_cmplnt_remarks"_qs, u"cmplnt_id = "_qs + ida);
    ASSERT_EQ(remarks->Records()->Count(), 1);
    TbuRecord r = remarks->Records()->At(0);
    EXPECT_EQ(Text(remarks, "message", r), u"Позвонили клиенту"_qs);
    EXPECT_TRUE(remarks->FieldByName(u"is_public")->GetAsBool(r));
    // The author is stamped by the server, not written by the program.
    EXPECT_EQ(remarks->FieldByName(u"it_personal_id")->GetAsInt64(r),
              std::stoll(Q("select personal_id from personal where user_login = upper('" + role + "')")));
    EXPECT_FALSE(remarks->FieldByName(u"create_dt")->IsNull(r));

    TbuDataContainer *rels = Read(s, u"iz36_cmplnt_rels"_qs, u"a_cmplnt_id = "_qs + ida);
    ASSERT_EQ(rels->Records()->Count(), 1);
    TbuRecord l = rels->Records()->At(0);
    EXPECT_EQ(rels->FieldByName(u"b_cmplnt_id")->GetAsInt64(l), b);
    rels->SQLCheckUpLookup();
    EXPECT_EQ(Text(rels, "cmplnt_rel_code", l), u"simple"_qs);
    EXPECT_EQ(Text(rels, "cmplnt_rel_rmrk", l), u"Связь, указанная вручную"_qs);

    TbuDataContainer *history = Read(s, u"iz36_cmplnts_history"_qs, u"cmplnt_id = "_qs + ida);
    bool stateChange = false;
    for (TbuRecord h : *history->Records())
        stateChange = stateChange
                      || (Text(history, "old_value", h) == u"Новая"_qs && Text(history, "new_value", h) == u"В работе"_qs);
    EXPECT_TRUE(stateChange) << "the state change is in the history with its display texts";

    // The information rows are the panel's own: the container reads no table.
    TbuDataContainer *info = s.Database()->GetContainer(u"cmplnt_info"_qs);
    EXPECT_FALSE(info->IsSQLContainer());
    EXPECT_EQ(info->Records()->Count(), 0);
}

// A database without the additional executors: the column goes with the table, and the list
// still reads.
TEST_F(RequestContainers, WithoutTheExecutorsTableTheirColumnIsDropped)
{
    const qint64 a = NewRequest({{u"subject"_qs, u"Без исполнителей"_qs}});
    db.reset();
    Sql("drop table iz36_cmplnt_pbs cascade");
    {
        TModulesSession s(u"bxClients"_qs);
        EXPECT_TRUE(s.Database()->GetContainer(u"iz36_cmplnt_pbs"_qs)->IsIgnored());
        TbuDataContainer *t = s.Database()->GetContainer(u"iz36_cmplnts"_qs);
        EXPECT_FALSE(t->IsIgnored());
        EXPECT_TRUE(t->FieldByName(u"personal_n")->IsIgnored());
        EXPECT_FALSE(t->FieldByName(u"rels_cnt")->IsIgnored());
        t->SQLCheckUp(QStringLiteral("t.cmplnt_id = %1").arg(a));
        ASSERT_EQ(t->Records()->Count(), 1);
        EXPECT_EQ(Text(t, "subject", t->Records()->At(0)), u"Без исполнителей"_qs);
    }
    // The tests after this one find the table again.
    bvxtest::renewTestDatabase();
}

} // namespace

namespace {

// The older complaints and a client's documents read through their containers: the list's
// client name and counts come with the select, an empty count reads as nothing.
TEST(OlderComplaintContainers, TheListReadsTheClientAndTheCountsAndTheDirectionsAreFixed)
{
    const std::string owner = Q("select personal_id from personal where user_login = 'PETROV'");
    const std::string first = Q("select nextval('complaints_seq')"), reply = Q("select nextval('complaints_seq')");
    const std::string file = Q("select coalesce(max(file_id), 0) + 1 from files");
    // Seeded past the guards, which the visibility tests cover.
    Sql("set session_replication_role = replica;"
        "insert into complaints (complaint_id, client_id, state_code, direction, method_code, subject, owner) values (" +
        first + ", 2, 'NEW', 'I', 'phone', 'Нет сигнала', " + owner + "), (" + reply + ", 2, 'WORK', 'O', 'mail', 'Ответ', " +
        owner + ");"
        "update complaints set parent_complaint_id = " + first + " where complaint_id = " + reply + ";"
        "insert into complaint_remarks (complaint_id, create_dt, owner, remark) values (" + first +
        ", timestamp '2026-05-02 10:00', " + owner + ", 'Второе'), (" + first + ", timestamp '2026-05-01 09:00', " + owner +
        ", '  Первое');"
        "insert into files (file_id, file_name, file_size, rawdata) values (" + file + ", 'акт.pdf', 3, 'abc');"
        "insert into complaint_files (complaint_id, file_id) values (" + first + ", " + file + ");"
        "insert into client_documents (client_id, name, author_id, changer, storage_path, doc_type_id) values "
        "(2, 'Договор аренды', " + owner + ", " + owner + ", '/srv/docs/arenda.doc', 202);");

    TModulesSession s(u"bxClients"_qs);
    TbuDataContainer *dirs = s.Database()->GetContainer(u"_complaint_directions"_qs);
    QStringList rows;
    for (TbuRecord r : *dirs->Records())
        rows << dirs->FieldByName(u"code")->GetAsString(r) + u'=' + dirs->FieldByName(u"name")->GetAsString(r);
    EXPECT_EQ(rows.join(u' '), u"I=Входящий O=Исходящий"_qs);

    TbuDataContainer *cm = s.Database()->GetContainer(u"complaints"_qs);
    ASSERT_FALSE(cm->IsIgnored());
    cm->SQLCheckUp(QString::fromStdString("cm.complaint_id in (" + first + ", " + reply + ")"));
    cm->SQLCheckUpLookup();
    ASSERT_EQ(cm->Records()->Count(), 2);
    for (TbuRecord r : *cm->Records()) {
        const bool isFirst = cm->FieldByName(u"complaint_id")->GetAsString(r) == QString::fromStdString(first);
        SCOPED_TRACE(isFirst ? "first" : "reply");
        EXPECT_EQ(cm->FieldByName(u"client_name")->GetAsString(r), u"АО «Северсталь-Связь»"_qs);
        EXPECT_EQ(cm->FieldByName(u"direction_name")->GetAsString(r), isFirst ? u"Входящий"_qs : u"Исходящий"_qs);
        EXPECT_EQ(cm->FieldByName(u"state_name")->GetAsString(r), isFirst ? u"Новое"_qs : u"В работе"_qs);
        EXPECT_EQ(cm->FieldByName(u"method_name")->GetAsString(r), isFirst ? u"Телефон"_qs : u"Письмо"_qs);
        if (isFirst) {
            EXPECT_EQ(cm->FieldByName(u"comments_count")->GetAsInt64(r), 2);
            EXPECT_EQ(cm->FieldByName(u"files_count")->GetAsInt64(r), 1);
            EXPECT_TRUE(cm->FieldByName(u"parent_complaint_id")->IsNull(r));
        } else {
            EXPECT_TRUE(cm->FieldByName(u"comments_count")->IsNull(r));
            EXPECT_TRUE(cm->FieldByName(u"files_count")->IsNull(r));
            EXPECT_EQ(cm->FieldByName(u"parent_complaint_id")->GetAsString(r), QString::fromStdString(first));
        }
    }

    // Remarks in the order they were written, the text as entered.
    TbuDataContainer *remarks = s.Database()->GetContainer(u"complaint_remarks"_qs);
    remarks->SQLCheckUp(QString::fromStdString("complaint_id = " + first));
    ASSERT_EQ(remarks->Records()->Count(), 2);
    EXPECT_EQ(remarks->FieldByName(u"remark")->GetAsString(remarks->Records()->At(0)), u"  Первое"_qs);
    EXPECT_EQ(remarks->FieldByName(u"remark")->GetAsString(remarks->Records()->At(1)), u"Второе"_qs);

    TbuDataContainer *docs = s.Database()->GetContainer(u"client_documents"_qs);
    ASSERT_FALSE(docs->IsIgnored());
    docs->SQLCheckUp(u"client_id = 2"_qs);
    docs->SQLCheckUpLookup();
    ASSERT_EQ(docs->Records()->Count(), 1);
    TbuRecord d = docs->Records()->At(0);
    EXPECT_EQ(docs->FieldByName(u"name")->GetAsString(d), u"Договор аренды"_qs);
    EXPECT_EQ(docs->FieldByName(u"$doc_type_name")->GetAsString(d), u"Акт"_qs);
    EXPECT_EQ(docs->FieldByName(u"storage_path")->GetAsString(d), u"/srv/docs/arenda.doc"_qs);
    EXPECT_TRUE(docs->FieldByName(u"contract_state_id")->IsNull(d));
    EXPECT_FALSE(docs->FieldByName(u"created")->IsNull(d));
}

} // namespace
