// The service checks that need only the connection: the plan a service type takes in a group and
// the operations of accounts; and the re-billing questions after closed resources.
#include "contracts/data/service_checks.h"
#include "clientcard/data/closed_resources.h"

#include "contracts_data_fixture.h"

#include <QStringList>

namespace {

using namespace contracts_test;

// Checks the yes or no answers of TServiceChecks against a few seeded accounts and operations, and
// the sequence of questions that CheckClosedResources puts. The fixture adds its rows to the
// database once, and the service tests compare answers with them. The closed resources tests need
// no database: they swap the global ClosedResourcesRebill function for a recorder and restore it
// afterwards, because the function is shared by the whole program.
class ServiceChecks : public ContractsData
{
protected:
    void SetUp() override
    {
        ContractsData::SetUp();
        // The flag is static, so the rows with their fixed ids are inserted before the first test
        // only, and later tests rely on them still being there.
        static bool seeded = false;
        if (seeded)
            return;
        seeded = true;
        Sql(R"(
insert into accounts (account_id, client_id, contract_id, currency) values (9203, 9201, 9201, 'RUB'),
  (9204, 9201, 9202, 'RUB');
insert into joper (account_id, amount) values (9201, 10);
insert into joper (account_id, amount, bill_id) values (9203, 5, 77);
)");
    }
};

TEST_F(ServiceChecks, OperationsOfAContractOrOfOneAccount)
{
    const TServiceChecks checks(db.get(), nullptr);
    // Contract 9201 counts as billed through account 9203, whose operation carries a bill, while
    // the operation of account 9201 has none. Contract 9202 has only the added account 9204 to
    // show, and that one has no operations.
    const struct
    {
        const char *What;
        bool Contract;
        qint64 Id;
        bool PayedBilled, Expected;
    } cases[] = {
        {"any operation of the contract's accounts", true, 9201, false, true},
        {"one of them is billed", true, 9201, true, true},
        {"a contract whose account has none", true, 9202, false, false},
        {"an account with a plain operation", false, 9201, false, true},
        {"the plain operation is neither paid nor billed", false, 9201, true, false},
        {"the billed one", false, 9203, true, true},
        {"an account without operations", false, 9204, false, false},
        {"no such account", false, 999999, false, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.Contract ? checks.ContractHasOperations(c.Id, c.PayedBilled)
                             : checks.AccountHasOperations(c.Id, c.PayedBilled),
                  c.Expected)
            << c.What;
}

TEST_F(ServiceChecks, NoPlanForAServiceTypeGivesZeroes)
{
    // Both start at -1 so that the zeroes expected below prove that the call wrote them even
    // though it returned false.
    qint32 table = -1, sub = -1;
    EXPECT_FALSE(TServiceChecks(db.get(), nullptr).GetTableId(u'T', 9201, 9201, table, sub));
    EXPECT_EQ(table, 0);
    EXPECT_EQ(sub, 0);
    // A null accounting type reaches the function as null, not as an empty text.
    EXPECT_FALSE(TServiceChecks(db.get(), nullptr).GetTableId(QChar(), 9201, 9201, table, sub));
}

// The re-billing start as the check drives it, with the answer of the last question.
struct Rebill
{
    QStringList Calls;
    bool Cancel = false;
    // Members are initialised before the constructor's body runs, so this keeps the function that
    // was installed before the recorder replaces it.
    TClosedResourcesRebill Old = ClosedResourcesRebill();
    Rebill()
    {
        // The recorder captures this object's address, so the object must stay where it is until
        // the destructor puts the old function back.
        ClosedResourcesRebill() = [this](QObject *, TClosedRebillEntity E, TClosedRebillObject O, bool Ask,
                                         const QString &Message) {
            Calls << QStringLiteral("%1/%2/%3/%4").arg(int(E)).arg(int(O)).arg(Ask).arg(!Message.isEmpty());
            // Only a call that asks can be refused; the others return true even with Cancel set.
            return !(Ask && Cancel);
        };
    }
    ~Rebill() { ClosedResourcesRebill() = Old; }
};

TEST(ClosedResources, EachKindIsAskedForItsTrafficAndUnknownsThenAllOnce)
{
    // entity / object / ask / has a message; entities Service 0, Wire 1, ServiceGroup 2, Any 3.
    const struct
    {
        TClosedResourceKinds Kinds;
        QStringList Expected;
    } cases[] = {
        {{}, {}},
        {{.Services = true}, {u"0/0/0/0"_qs, u"0/1/0/0"_qs, u"3/2/1/1"_qs}},
        {{.Wires = true}, {u"1/0/0/0"_qs, u"1/1/0/1"_qs, u"3/2/1/1"_qs}},
        {{.Services = true, .Wires = true, .SrvGroups = true},
         {u"0/0/0/0"_qs, u"0/1/0/0"_qs, u"1/0/0/0"_qs, u"1/1/0/1"_qs, u"2/0/0/0"_qs, u"2/1/0/0"_qs, u"3/2/1/1"_qs}},
    };
    for (const auto &c : cases) {
        Rebill rebill;
        EXPECT_TRUE(CheckClosedResources(nullptr, c.Kinds));
        EXPECT_EQ(rebill.Calls, c.Expected);
    }
}

TEST(ClosedResources, OnlyTheLastQuestionCanCancelAndNoStartMeansNothingToRebill)
{
    {
        Rebill rebill;
        rebill.Cancel = true;
        EXPECT_FALSE(CheckClosedResources(nullptr, {.SrvGroups = true}));
        // Two calls for the groups and the closing question: all three are made, and the refusal
        // of the last one turns the result to false.
        EXPECT_EQ(rebill.Calls.size(), 3);
    }
    const TClosedResourcesRebill old = ClosedResourcesRebill();
    // Rebill would install its recorder, so the function is emptied and restored by hand here. The
    // check in between is an EXPECT, which lets the test go on to the restoring line even when it
    // fails.
    ClosedResourcesRebill() = nullptr;
    EXPECT_TRUE(CheckClosedResources(nullptr, {.Services = true}));
    ClosedResourcesRebill() = old;
}

} // namespace
