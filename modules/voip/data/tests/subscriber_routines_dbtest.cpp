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

#include <algorithm>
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
    // The tests delete and notify the same demo subscribers: each begins from the template.
    void SetUp() override
    {
        bvxtest::renewTestDatabase();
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

// A subscriber without an e-mail is deleted all the same; its notice keeps the reason, which the
// list shows as the error of the deletion, and is not mailed or tried again.
TEST_F(SubscriberRoutines, ANoticeWithoutAnEmailKeepsItsReasonAndTheDeletionStands)
{
    auto byOp = As(op);
    const std::string mails = "select count(*) from mail_queue";
    const std::string before = Q(mails);
    TSubscriberRoutines::NotifyAndDelete(byOp.get(), {97402});
    EXPECT_FALSE(byOp->InTransaction());
    EXPECT_EQ(Q("select count(*) from zntrs_deleted_clients where client_id = 97402"), "1");
    EXPECT_EQ(Q("select error_msg || ' ' || (sent_dt is null)::text from zntrs_client_notices where client_id = 97402"),
              "Нет адреса e-mail абонента true");
    EXPECT_EQ(Q(mails), before);
    TSubscriberQuery all = SubscriberQuery(smDeleted, QDate(), false);
    QString error;
    for (const TSubscriberRow &r : TSubscriberRoutines::Rows(byOp.get(), all))
        if (r.ClientId == 97402)
            error = r.Values.value(u"delete_error"_qs);
    EXPECT_EQ(error, u"Нет адреса e-mail абонента"_qs);
    // Reading the deleted rows leaves the session as it was: every other list still hides them.
    bool listed = false;
    for (const TSubscriberRow &r : TSubscriberRoutines::Rows(byOp.get(), SubscriberQuery(smAll, QDate(), false)))
        listed = listed || r.ClientId == 97402;
    EXPECT_FALSE(listed);
    EXPECT_EQ(byOp->Select(u"select bvx_session.show_deleted()"_qs, QVariantList{}).toString(), u"0"_qs);
    // The next run leaves it alone.
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), "set role " + op);
    bvxtest::exec(c.get(), "call j_process_cmplnts_ntfctn()");
    EXPECT_EQ(Q(mails), before);
}

// The credit limit of the list and of the debtors' mode: the account's own row, whose empty value
// stands for the default, else the default of the scheme in force on the date.
TEST_F(SubscriberRoutines, TheCreditLimitTakesTheAccountsRowOrTheDefault)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), "insert into accounts (account_id, client_id, account_cat, name, currency) "
                           "values (97991, 97402, 'W', 'ЛС 97402', 'RUB')");
    bvxtest::exec(c.get(), "delete from zntrs_acc_qty_lmt");
    bvxtest::exec(c.get(), "insert into zntrs_acc_qty_lmt (payment_scheme_id, account_id, on_date, qty_lmt) values "
                           "(1, null, '2026-01-01', 200), (1, null, '2099-01-01', 900), (2, null, '2026-01-01', 300)");
    const std::string limit = "select zntrs_account_qty_limit(97991, 1, localtimestamp(0))::text";
    EXPECT_EQ(Q(limit), "200") << "the default in force, not the later one";
    bvxtest::exec(c.get(), "insert into zntrs_acc_qty_lmt (payment_scheme_id, account_id, on_date, qty_lmt) "
                           "values (1, 97991, '2026-02-01', null)");
    EXPECT_EQ(Q(limit), "200") << "an empty account value is the default";
    bvxtest::exec(c.get(), "insert into zntrs_acc_qty_lmt (payment_scheme_id, account_id, on_date, qty_lmt) "
                           "values (1, 97991, '2026-03-01', 50)");
    EXPECT_EQ(Q(limit), "50");
    // Owing 100: a debtor beyond the limit of 50, not one within the default of 200.
    bvxtest::exec(c.get(), "set role brovix_owner");
    bvxtest::exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, qty_sum) values (97991, 'O', '2026-11-01', -100)");
    bvxtest::exec(c.get(), "reset role");
    EXPECT_EQ(Q("select zntrs_client_is_debtor(97402, localtimestamp(0), 0)::text"), "1");
    bvxtest::exec(c.get(), "delete from zntrs_acc_qty_lmt where account_id = 97991 and qty_lmt = 50");
    EXPECT_EQ(Q("select zntrs_client_is_debtor(97402, localtimestamp(0), 0)::text"), "0");
    EXPECT_EQ(Q("select zntrs_client_is_debtor(97402, localtimestamp(0), 1)::text"), "1") << "without the limit";
    auto byOp = As(op);
    QString shown;
    for (const TSubscriberRow &r : TSubscriberRoutines::Rows(byOp.get(), SubscriberQuery(smAll, QDate(), false)))
        if (r.ClientId == 97402)
            for (const TSubscriberColumn &col : SubscriberColumns())
                if (col.Field == u"qty_limit"_qs)
                    shown = SubscriberCellText(col, r.Values.value(col.Field));
    EXPECT_EQ(shown, u"200.00"_qs);
}

// The debtors' mode finds its clients as a set: the same ones the debtor test finds client by
// client, whatever the journal's months, the limits and the switch that ignores them say.
TEST_F(SubscriberRoutines, TheDebtorsModeListsTheClientsTheDebtorTestFinds)
{
    auto c = bvxtest::connectTestDb();
    bvxtest::exec(c.get(), "insert into accounts (account_id, client_id, account_cat, name, currency) "
                           "values (97991, 97402, 'W', 'ЛС 97402', 'RUB')");
    bvxtest::exec(c.get(), "delete from zntrs_acc_qty_lmt");
    bvxtest::exec(c.get(), "insert into zntrs_acc_qty_lmt (payment_scheme_id, account_id, on_date, qty_lmt) values "
                           "(1, null, '2020-01-01', 200), (2, null, '2020-01-01', 200), (1, null, '2099-01-01', 900)");
    // Owing 250: an earlier month's row and one just before the day the list asks about.
    bvxtest::exec(c.get(), "set role brovix_owner");
    bvxtest::exec(c.get(), "insert into joper (account_id, oper_type, oper_dt, qty_sum) values "
                           "(97991, 'O', current_date - interval '70 days', -150), "
                           "(97991, 'O', current_date - interval '1 second', -100)");
    bvxtest::exec(c.get(), "reset role");
    auto byOp = As(op);
    const auto listed = [&](bool AIgnoreLimit) {
        QStringList ids;
        for (const TSubscriberRow &r : TSubscriberRoutines::Rows(byOp.get(), SubscriberQuery(smDebtors, QDate(), AIgnoreLimit)))
            if (!ids.contains(QString::number(r.ClientId)))
                ids << QString::number(r.ClientId);
        std::sort(ids.begin(), ids.end(), [](const QString &A, const QString &B) { return A.toLongLong() < B.toLongLong(); });
        return ids.join(u',').toStdString();
    };
    const auto tested = [&](bool AIgnoreLimit) {
        return Q("select coalesce(string_agg(client_id::text, ',' order by client_id), '') from zntrs_subscribers "
                 "where is_abonent = 1 and client_id not in (select client_id from zntrs_deleted_clients) "
                 "and zntrs_client_is_debtor(client_id, current_date::timestamp, " + std::string(AIgnoreLimit ? "1" : "0") + ") = 1");
    };
    const struct
    {
        const char *Step, *Sql;
        bool Debtor, DebtorWithoutLimit;
    } steps[] = {
        {"beyond the default limit", "select 1", true, true},
        {"within an own limit", "insert into zntrs_acc_qty_lmt (payment_scheme_id, account_id, on_date, qty_lmt) "
                                "select coalesce(payment_scheme_id, 1), 97991, '2021-01-01', 300 from zntrs_subscribers where client_id = 97402", false, true},
        {"an own empty limit later", "insert into zntrs_acc_qty_lmt (payment_scheme_id, account_id, on_date, qty_lmt) "
                                     "select coalesce(payment_scheme_id, 1), 97991, '2022-01-01', null from zntrs_subscribers where client_id = 97402", true, true},
        {"paid back", "insert into joper (account_id, oper_type, oper_dt, qty_sum) values (97991, 'P', current_date - interval '2 days', 250)", false, false},
    };
    for (const auto &s : steps) {
        bvxtest::exec(c.get(), "set role brovix_owner");
        bvxtest::exec(c.get(), s.Sql);
        bvxtest::exec(c.get(), "reset role");
        for (bool ignore : {false, true}) {
            const std::string ids = listed(ignore);
            EXPECT_EQ(ids, tested(ignore)) << s.Step << (ignore ? ", without the limit" : "");
            EXPECT_EQ((',' + ids + ',').find(",97402,") != std::string::npos, ignore ? s.DebtorWithoutLimit : s.Debtor)
                << s.Step << (ignore ? ", without the limit" : "");
        }
    }
}

TEST(SubscriberCells, DecimalsAreRoundedOnTheExactText)
{
    const struct
    {
        const char *In;
        int Min, Max;
        const char *Out;
    } cases[] = {{"1750", 2, 2, "1750.00"}, {"0.005", 2, 2, "0.01"}, {"-0.004", 2, 2, "0.00"}, {"-12.345", 2, 2, "-12.35"},
                 {"350.1250", 2, 4, "350.125"}, {"2.000049", 2, 4, "2.00"}, {"9.99995", 2, 4, "10.00"}, {"", 2, 2, ""},
                 {"1.5", 0, 4, "1.5"}, {"3.0000", 0, 4, "3"}};
    for (const auto &c : cases)
        EXPECT_EQ(FormatDecimal(QString::fromLatin1(c.In), c.Min, c.Max), QString::fromLatin1(c.Out)) << c.In;
}

} // namespace
