// The history of export runs as the staff write it: the row and the event-log entry stay
// whatever the caller's transaction does, the outcome is written once by the run's author, a
// staff member without the right records nothing, and a row whose author is gone is still
// listed with an empty name.
#include "interception/data/sorm_export.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

namespace {

const char *kPass = "Sorm-pass7";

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

std::unique_ptr<TbvxOraConnection> Login(const std::string &Role)
{
    auto db = bvxtest::makeIdleConn();
    db->SetUser(QString::fromStdString(Role));
    db->SetPassword(QString::fromLatin1(kPass));
    db->Connect();
    return db;
}

QString Refusal(const std::function<void()> &Call)
{
    try {
        Call();
    } catch (const Exception &e) {
        return e.Message();
    }
    return QString();
}

class SormHistory : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto su = bvxtest::connectTestDb();
        op = bvxtest::roleName("sorm_op");
        bvxtest::createRole(su.get(), op, kPass);
        opId = bvxtest::addPerson(su.get(), op, "Выгрузкин",
                                  std::stoi(bvxtest::scalar(su.get(), "select personal_group_id from personal_groups "
                                                                      "where name = 'Операторы'")));
        outsider = bvxtest::roleName("sorm_out");
        bvxtest::createRole(su.get(), outsider, kPass);
        bvxtest::addPerson(su.get(), outsider, "Посторонний");
    }
    void SetUp() override { Sql("delete from client_export_history"); }

    static TSormExportParams Params()
    {
        TSormExportParams p;
        p.Version = sv20;
        p.Divider = QStringLiteral(";");
        p.BankRequisites = true;
        p.OnlyActive = true;
        p.Protocol = QStringLiteral("N");
        p.Filter = QStringLiteral("client_group_id=3");
        p.ClientIds = {1, 2, 3};
        return p;
    }

    static std::string op, outsider;
    static int opId;
};
std::string SormHistory::op, SormHistory::outsider;
int SormHistory::opId = 0;

} // namespace

TEST_F(SormHistory, TheRunIsRecordedAtOnceAndItsOutcomeOnce)
{
    auto db = Login(op);
    db->StartTransaction();
    db->Execute(QStringLiteral("update clients set remark = 'в работе' where client_id = 1"), QVariantList{},
                TbuDBQueryOptions());
    const qint64 id = TSormHistory::Begin(db.get(), Params(), QStringLiteral("bxClients 7.1"),
                                          QStringLiteral("'bxClients 7.1', '2.0', '', ';', 'N'"));
    db->Rollback();
    ASSERT_GT(id, 0);
    // The caller's work is gone, the run's row and its log entry are not.
    EXPECT_EQ(Q("select count(*) from clients where remark = 'в работе'"), "0");
    EXPECT_EQ(Q("select export_version || '|' || options || '|' || divider || '|' || protocol || '|' || state || '|' "
                "|| clients_qty || '|' || filter || '|' || changer from client_export_history where client_export_history_id = "
                + std::to_string(id)),
              "3|3|;|N|R|3|client_group_id=3|" + std::to_string(opId));
    EXPECT_EQ(Q("select count(*) from event_log where event_code = 'client_export' and module_name = 'CLIENT_EXPORT' "
                "and description = '''bxClients 7.1'', ''2.0'', '''', '';'', ''N'''"),
              "1");

    TSormExportResult r;
    r.Rows = 12;
    r.Skipped = 1;
    r.Files = {QStringLiteral("/tmp/x/10050324.txt"), QStringLiteral("/tmp/x/30050324.txt")};
    TSormHistory::Finish(db.get(), id, u'C', r, QStringLiteral("Прервано пользователем"));
    EXPECT_FALSE(db->InTransaction());
    const QList<TSormHistoryRow> rows = TSormHistory::Rows(db.get());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).State, QStringLiteral("C"));
    EXPECT_EQ(rows.at(0).StateName, QStringLiteral("Прервана"));
    EXPECT_EQ(rows.at(0).RowsQty, 12);
    EXPECT_EQ(rows.at(0).Files, QStringLiteral("10050324.txt, 30050324.txt"));
    EXPECT_EQ(rows.at(0).Message, QStringLiteral("Прервано пользователем; Пропущено ресурсов без договора: 1"));
    EXPECT_EQ(rows.at(0).VersionName, QStringLiteral("2.0"));
    EXPECT_EQ(rows.at(0).ChangerName, QStringLiteral("Выгрузкин"));

    // Once finished, a run stays as it ended.
    EXPECT_TRUE(Refusal([&] { TSormHistory::Finish(db.get(), id, u'D', r, QString()); })
                    .contains(QStringLiteral("уже завершена")));
    EXPECT_EQ(Q("select state from client_export_history"), "C");
}

TEST_F(SormHistory, VersionOneRecordsNoOptionsAndOnlyTheRightHolderRecords)
{
    auto db = Login(op);
    TSormExportParams p = Params();
    p.Version = sv10;
    const qint64 id = TSormHistory::Begin(db.get(), p, QStringLiteral("v"), QStringLiteral("d"));
    // Format 1.0 writes no options; the divider box's text is kept as typed.
    EXPECT_EQ(Q("select options || '|' || divider from client_export_history where client_export_history_id = "
                + std::to_string(id)),
              "0|;");

    auto other = Login(outsider);
    EXPECT_FALSE(Refusal([&] { TSormHistory::Begin(other.get(), Params(), QStringLiteral("v"), QStringLiteral("d")); })
                     .isEmpty());
    EXPECT_FALSE(Refusal([&] { TSormHistory::Finish(other.get(), id, u'D', TSormExportResult(), QString()); })
                     .isEmpty());
    EXPECT_EQ(Q("select count(*) from client_export_history"), "1");
    EXPECT_EQ(Q("select state from client_export_history"), "R");
}

TEST_F(SormHistory, ARowWhoseAuthorIsGoneIsStillListed)
{
    Sql("insert into client_export_history (export_version, app_version, changer, state) values (1, 'old', 987654, 'D')");
    auto db = Login(op);
    const QList<TSormHistoryRow> rows = TSormHistory::Rows(db.get());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).VersionName, QStringLiteral("1.1"));
    EXPECT_TRUE(rows.at(0).ChangerName.isEmpty());
    EXPECT_EQ(rows.at(0).Protocol, QString());
}
