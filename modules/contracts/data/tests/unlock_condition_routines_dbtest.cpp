// The unlock conditions over the test database: a condition names only its client's account,
// the list by its parent, and the deletion. The saves commit, so each test removes its rows.
#include "contracts/data/unlock_condition_routines.h"

#include "ground/exceptions.h"

#include "contracts_data_fixture.h"

namespace {

using namespace contracts_test;

// Saves, lists, edits and deletes unlock conditions through the routines and checks the stored
// rows with direct queries. Clients, accounts, services and resources are expected in the database
// beforehand; the tests add conditions only. As a save is committed at once, no rollback can
// remove it, and TearDown deletes by account after each test.
class UnlockConditions : public ContractsData
{
protected:
    // Google Test calls this after a failed ASSERT too, so a test that stops halfway leaves no
    // conditions on these two accounts for the next one.
    void TearDown() override
    {
        ContractsData::TearDown();
        Sql("delete from unlock_conditions where account_id in (9201, 9202)");
    }
};

TEST_F(UnlockConditions, AConditionOnAStrangersAccountIsRefusedAndWritesNothing)
{
    const TUnlockConditionRoutines r(db.get());
    TUnlockCondition c;
    c.AccountId = 9202; // the other client's
    c.IfBalance = u"100"_qs;
    c.ServiceId = 9201;
    EXPECT_THROW(r.Save(c, 9201), Exception);
    // The count goes by service, because the refused row would have carried the other client's
    // account.
    EXPECT_EQ(Q("select count(*) from unlock_conditions where service_id = 9201"), "0");
    EXPECT_EQ(r.ClientAccounts(9201), (QList<std::pair<qint64, QString>>{{9201, u"Основной"_qs}}));
}

TEST_F(UnlockConditions, ConditionsAreSavedExactlyAndListedByTheirParent)
{
    const TUnlockConditionRoutines r(db.get());
    TUnlockCondition onService;
    onService.AccountId = 9201;
    onService.IfBalance = u"1234567890.1234"_qs; // exact decimal text, no double on the way
    onService.ServiceId = 9201;
    r.Save(onService, 9201);
    TUnlockCondition onWire;
    onWire.AccountId = 9201;
    onWire.IfBalance = u"-5"_qs;
    onWire.WireId = 9202;
    r.Save(onWire, 9201);
    EXPECT_EQ(Q("select if_balance from unlock_conditions where service_id = 9201"), "1234567890.1234")
        << "committed on its own";

    // The braces fill Kind, Id, ClientId and Name in that order; Conditions filters by the first
    // two.
    QList<TUnlockCondition> ofService = r.Conditions(false, {'s', 9201, 9201, QString()});
    ASSERT_EQ(ofService.size(), 1);
    EXPECT_EQ(ofService[0].IfBalance, u"1234567890.1234"_qs);
    EXPECT_EQ(ofService[0].AccountName, u"Основной"_qs);
    EXPECT_EQ(ofService[0].ServiceName, u"Абонентская плата"_qs);
    EXPECT_EQ(ofService[0].WireId, 0);
    const QList<TUnlockCondition> ofWire = r.Conditions(false, {'w', 9202, 9201, QString()});
    ASSERT_EQ(ofWire.size(), 1);
    EXPECT_EQ(ofWire[0].WireName, u"4950202"_qs);
    EXPECT_EQ(ofWire[0].ServiceId, 0);
    // The total of 2 holds only while the table has no conditions from elsewhere.
    EXPECT_EQ(r.Conditions(false, {}).size(), 2) << "no parent: all conditions";

    // An edit keeps the parent and changes the threshold.
    TUnlockCondition edited = ofService[0];
    // The copy carries the Id of the stored row, which makes Save update it instead of inserting a
    // second one.
    edited.IfBalance = u"0.5"_qs;
    r.Save(edited, 9201);
    ofService = r.Conditions(false, {'s', 9201, 9201, QString()});
    ASSERT_EQ(ofService.size(), 1);
    EXPECT_EQ(ofService[0].Id, edited.Id);
    EXPECT_EQ(ofService[0].IfBalance, u"0.5"_qs);

    r.Delete({edited.Id, ofWire[0].Id});
    EXPECT_EQ(Q("select count(*) from unlock_conditions where account_id = 9201"), "0");
}

TEST_F(UnlockConditions, TheClientOfAServiceOrAResource)
{
    const TUnlockConditionRoutines r(db.get());
    EXPECT_EQ(r.ClientOf('s', 9203), 9201);
    EXPECT_EQ(r.ClientOf('w', 9203), 9201);
    // An unknown kind gives 0 even though 9201 is a valid id of a service.
    EXPECT_EQ(r.ClientOf('x', 9201), 0);
}

} // namespace
