// The final deletion of a deleted VoIP subscriber through the module's routines, as staff of the
// demo data: an operator lacks the right and is refused, an administrator deletes; without force a
// client still in quarantine is refused; a live subscriber is never deleted this way.
#include "voip/data/subscriber_routines.h"

#include "base/db_connection.h"
#include "ground/exceptions.h"

#include "staff_fixture.h"
#include "test_connection.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

const char *kPass = "Subscr-pass7";

std::string Q(const std::string &Sql)
{
    auto c = bvxtest::connectTestDb();
    return bvxtest::scalar(c.get(), Sql);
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

class SubscriberRoutines : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        auto su = bvxtest::connectTestDb();
        for (const auto &[role, group] : {std::pair{&op, "Операторы"}, std::pair{&admin, "Администраторы"}}) {
            *role = bvxtest::roleName(group == std::string("Операторы") ? "subscr_op" : "subscr_admin");
            bvxtest::createRole(su.get(), *role, kPass);
            bvxtest::addPerson(su.get(), *role, "Абонентов",
                               std::stoi(bvxtest::scalar(su.get(), std::string("select personal_group_id from personal_groups "
                                                                               "where name = '") + group + "'")));
        }
    }
    static std::unique_ptr<TbuDBConnection> As(const std::string &Role)
    {
        auto db = bvxtest::makeIdleConn();
        db->SetUser(QString::fromStdString(Role));
        db->SetPassword(QString::fromLatin1(kPass));
        db->Connect();
        return db;
    }
    static inline std::string op, admin;
};

TEST_F(SubscriberRoutines, OnlyTheRightDeletesADeletedClientForGood)
{
    auto byOp = As(op);
    EXPECT_TRUE(Refusal([&] { TSubscriberRoutines::DeleteClient(byOp.get(), 97401, true); }).contains(u"Недостаточно прав"_qs));
    EXPECT_FALSE(byOp->InTransaction());
    EXPECT_EQ(Q("select count(*) from www_users where client_id = 97401"), "1");

    auto byAdmin = As(admin);
    // In quarantine till March: only the forced deletion goes through.
    EXPECT_TRUE(Refusal([&] { TSubscriberRoutines::DeleteClient(byAdmin.get(), 97401, false); }).contains(u"в карантине"_qs));
    EXPECT_TRUE(Refusal([&] { TSubscriberRoutines::DeleteClient(byAdmin.get(), 97402, true); }).contains(u"не удалён"_qs))
        << "a live subscriber";
    EXPECT_TRUE(Refusal([&] { TSubscriberRoutines::DeleteClient(byAdmin.get(), 97401, true); }).isEmpty());
    EXPECT_EQ(Q("select count(*) from www_users where client_id = 97401"), "0");
    EXPECT_EQ(Q("select count(*) from zntrs_login_quarantine where client_id = 97401"), "0");
    EXPECT_EQ(Q("select count(*) from zntrs_deleted_clients where client_id = 97401 and final_dt is not null"), "1");
}

} // namespace
