// A locked service is unlocked by the payment that brings its condition's account up to the
// threshold, not before it, and not by money onto another account of the same client; a met
// condition leaves for the log and a later payment changes nothing more.
#include <gtest/gtest.h>

#include "testdb.h"

#include <string>

using namespace bvxtest;

namespace {

const std::string kClient = "(select client_id from clients where export_code = 'EX-2001')";

std::string newAccount(PGconn *su)
{
    return scalar(su, "insert into accounts (client_id, account_cat, name, currency) select " + kClient
                          + ", 'D', 'РАЗБЛ-' || nextval('accounts_seq'), 'RUB' returning account_id");
}

void pay(PGconn *su, const std::string &acc, const char *sum)
{
    exec(su, "call reg_payment(" + acc + ", localtimestamp(0), " + sum + ", 'RUB', '1', 'Оплата')");
}

} // namespace

TEST(UnlockOnPayment, TheServiceIsUnlockedByThePaymentThatReachesTheThreshold)
{
    PGconnPtr su = connectTestDb();
    const std::string acc = newAccount(su.get()), other = newAccount(su.get());
    const std::string service = scalar(su.get(), "select min(s.service_id) from services s join service_groups g on "
                                                 "g.service_group_id = s.service_group_id join client_contracts c on "
                                                 "c.contract_id = g.contract_id where c.client_id = " + kClient);
    ASSERT_FALSE(service.empty());
    exec(su.get(), "insert into locked_services (service_id, begin_dt) values (" + service
                       + ", localtimestamp(0) - interval '1 day')");
    const std::string cond = scalar(su.get(), "insert into unlock_conditions (account_id, if_balance, service_id) values ("
                                                  + acc + ", 100.00, " + service + ") returning unlock_condition_id");
    const std::string openLocks = "select count(*) from locked_services where service_id = " + service + " and end_dt is null";
    const std::string waiting = "select count(*) from unlock_conditions where unlock_condition_id = " + cond;

    // Money onto the client's other account, and short of the threshold on its own: still locked.
    pay(su.get(), other, "500.00");
    pay(su.get(), acc, "60.00");
    EXPECT_EQ(scalar(su.get(), openLocks), "1");
    EXPECT_EQ(scalar(su.get(), waiting), "1");

    // 60.00 + 40.00 reaches 100.00 exactly: the lock ends and the condition goes to the log.
    pay(su.get(), acc, "40.00");
    EXPECT_EQ(scalar(su.get(), openLocks), "0");
    EXPECT_EQ(scalar(su.get(), waiting), "0");
    EXPECT_EQ(scalar(su.get(), "select count(*) || '/' || max(if_balance) from unlock_conditions_log where "
                               "unlock_condition_id = " + cond),
              "1/100.00");

    // A later payment finds nothing to unlock and logs nothing again.
    const std::string locks = "select count(*) || '/' || max(end_dt) from locked_services where service_id = " + service;
    const std::string before = scalar(su.get(), locks);
    pay(su.get(), acc, "10.00");
    EXPECT_EQ(scalar(su.get(), locks), before);
    EXPECT_EQ(scalar(su.get(), "select count(*) from unlock_conditions_log where unlock_condition_id = " + cond), "1");
    EXPECT_EQ(scalar(su.get(), "select balance from accounts where account_id = " + acc), "110.00");
}
