// The service group card's reads, the choice of groups and contracts with its conditions, and
// the outer parent groups by period.
#include "contracts/data/outer_sgroup_routines.h"
#include "contracts/data/srv_group_card_routines.h"

#include "contracts_data_fixture.h"

#include <QDateTime>

namespace {

using namespace contracts_test;

// Runs the card reads and the outer group links against rows that are already in the fixture's
// database, with ids such as 9201 and 9205. Each test builds its routine object over the fixture's
// own connection, so a read also sees what the same test has written but not committed. The first
// two tests only read. The link test saves without a commit and passes the ids it gets back into
// its next save.
class SrvGroupRoutines : public ContractsData
{
};

// Midnight of a day in 2026 as TDateTime, the type the routines return, so expected and read dates
// can be compared exactly.
TDateTime Day(int M, int D) { return QDateTimeToDateTime(QDateTime(QDate(2026, M, D), QTime(0, 0))); }

TEST_F(SrvGroupRoutines, TheCardsReadsOfItsContractAndClient)
{
    const TSrvGroupCardRoutines r(db.get());
    // Neither -1 nor "keep" can pass for a value that was read, so a failed call that touches its
    // outputs is caught.
    qint64 client = -1;
    QString classes = u"keep"_qs;
    EXPECT_FALSE(r.ContractClient(999999, client, classes));
    EXPECT_EQ(client, -1) << "no contract leaves the values alone";
    EXPECT_EQ(classes, u"keep"_qs);
    ASSERT_TRUE(r.ContractClient(9202, client, classes));
    EXPECT_EQ(client, 9201);
    EXPECT_TRUE(classes.isEmpty()) << "no activity type: any class";

    TDateTime begin = 0;
    ASSERT_TRUE(r.ContractBegin(9201, begin));
    EXPECT_EQ(begin, Day(1, 1));
    EXPECT_TRUE(r.HasServices(9201));
    EXPECT_FALSE(r.HasServices(9204));

    TSrvGroupCardRoutines::TGroupPath path;
    ASSERT_TRUE(r.GroupPath(9202, path));
    EXPECT_EQ(path.ClientCode, u"РП-1"_qs);
    EXPECT_EQ(path.ContractIdent, u"Р-1"_qs);
    EXPECT_EQ(path.GroupName, u"Склад"_qs);
    EXPECT_FALSE(r.GroupPath(999999, path));
}

TEST_F(SrvGroupRoutines, TheChoiceHonoursTheClassAndTheProgramsCondition)
{
    const TSrvGroupCardRoutines r(db.get());
    // The row order is kept, so the comparisons below check the sorting as well as the choice.
    auto ids = [](const QList<TSrvGroupCardRoutines::TEntityRow> &Rows) {
        QList<qint64> out;
        for (const auto &row : Rows)
            out << row.Id;
        return out;
    };
    const auto ofContract = r.Entities(true, QChar(), TSrvGroupCardRoutines::GroupsOfContract(9201));
    EXPECT_EQ(ids(ofContract), (QList<qint64>{9201, 9202}));
    ASSERT_FALSE(ofContract.isEmpty());
    EXPECT_EQ(ofContract[0].Texts, (QStringList{u"РП-1"_qs, u"Р-1"_qs, u"Офис"_qs}));
    // The same condition gave two groups without a class, so the empty result comes from the class
    // alone.
    EXPECT_TRUE(r.Entities(true, u'Z', TSrvGroupCardRoutines::GroupsOfContract(9201)).isEmpty()) << "another class";
    EXPECT_EQ(ids(r.Entities(true, QChar(), TSrvGroupCardRoutines::NotOfClient(9201))), (QList<qint64>{9205}));
    const auto contracts = r.Entities(false, u'Q', TSrvGroupCardRoutines::OfContract(9202));
    EXPECT_EQ(ids(contracts), (QList<qint64>{9202})) << "contracts ignore the class";
    ASSERT_FALSE(contracts.isEmpty());
    EXPECT_EQ(contracts[0].Texts, (QStringList{u"РП-1"_qs, u"Р-2"_qs}));
}

TEST_F(SrvGroupRoutines, OuterGroupsAreWrittenInTheCallersTransactionAndReadByBegin)
{
    const TOuterSGroupRoutines r(db.get());
    // The links go in with May before February; getting February first from the read shows that
    // the order comes from the begin date and not from the insertion.
    QList<TOuterSGLink> links(2);
    links[0].ParServiceGroupId = 9205;
    links[0].BeginDt = Day(5, 1);
    links[1].ParServiceGroupId = 9204;
    links[1].BeginDt = Day(2, 1);
    links[1].EndDt = Day(3, 1);
    r.Save(9201, links, {}, false);
    ASSERT_GT(links[0].Id, 0) << "a new link gets its id";
    ASSERT_GT(links[1].Id, 0);
    ASSERT_TRUE(db->InTransaction()) << "not committed";

    QList<TOuterSGLink> read = r.Links(9201);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].Id, links[1].Id);
    EXPECT_EQ(read[0].EndDt, Day(3, 1));
    EXPECT_EQ(read[1].EndDt, 0) << "an open end reads as 0";
    EXPECT_FALSE(read[1].ParName.isEmpty());
    EXPECT_EQ(read[1].ParName, r.GroupName(9205));

    // An unmodified link is left alone, a modified one is updated, a deleted one goes.
    read[0].BeginDt = Day(1, 15);
    // read[1] is the May link to group 9205. The February link was changed without the flag and is
    // also in the list of deletions, so one row is left after the save.
    read[1].Modified = true;
    read[1].EndDt = Day(6, 1);
    r.Save(9201, read, {links[1].Id}, false);
    read = r.Links(9201);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].Id, links[0].Id);
    EXPECT_EQ(read[0].EndDt, Day(6, 1));
}

} // namespace
