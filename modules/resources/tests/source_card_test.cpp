// The source card's pool tree and page rules, without a database.
#include "resources/source_card.h"

#include <gtest/gtest.h>

namespace {

// Sets only the router address, so SubnetIp stays empty and the pool has a usable address just
// when the tree is computed with false.
TIPPoolNode Pool(qint64 Id, const char *Ip, const char *Mask)
{
    TIPPoolNode p;
    p.Id = Id;
    p.RouterIp = QString::fromLatin1(Ip);
    p.Mask = QString::fromLatin1(Mask);
    return p;
}

// Throws when the id is missing, so a wrong id fails the test instead of giving a dangling
// reference. The result points into Pools and lasts only as long as the vector keeps its elements
// in place.
const TIPPoolNode &ById(const std::vector<TIPPoolNode> &Pools, qint64 Id)
{
    for (const TIPPoolNode &p : Pools)
        if (p.Id == Id)
            return p;
    throw std::runtime_error("no pool");
}

} // namespace

TEST(IPPoolTree, NetworksNestByAddressAndMask)
{
    std::vector<TIPPoolNode> pools = {
        Pool(1, "10.0.1.7", "255.255.255.0"), Pool(2, "10.0.0.0", "255.255.0.0"), Pool(3, "10.0.0.0", "255.0.0.0"),
        Pool(4, "10.1.0.0", "255.255.0.0"),   Pool(5, "192.168.0.0", "255.255.0.0"),
    };
    ComputeIPPoolTree(pools, false);
    EXPECT_EQ(ById(pools, 1).Net, QStringLiteral("10.0.1.0/24"));
    EXPECT_EQ(ById(pools, 1).Pid, 2);
    EXPECT_EQ(ById(pools, 2).Pid, 3);
    EXPECT_EQ(ById(pools, 3).Pid, 0);
    // After 10.0.1.0/24 the walk goes up its parents to find 10.0.0.0/8 for 10.1.0.0/16.
    EXPECT_EQ(ById(pools, 4).Pid, 3);
    EXPECT_EQ(ById(pools, 5).Pid, 0);
}

TEST(IPPoolTree, MasksAndBadValues)
{
    std::vector<TIPPoolNode> pools = {
        Pool(1, "0.0.0.0", "0.0.0.0"),     Pool(2, "0.0.0.0", "255.0.0.0"),    Pool(3, "10.20.30.40", "255.0.255.0"),
        Pool(4, "10.0.0.256", "255.0.0.0"), Pool(5, "10.0.0.1", ""),            Pool(6, "10.0.0", "255.0.0.0"),
    };
    pools[5].SubnetIp = QStringLiteral("172.16.5.9");
    std::vector<int> order = ComputeIPPoolTree(pools, false);
    EXPECT_EQ(pools[0].Net, QStringLiteral("0.0.0.0/0"));
    // Compared as signed, the empty mask is not smaller: 0.0.0.0/0 holds no network at 0.0.0.0.
    EXPECT_EQ(pools[1].Pid, 0);
    EXPECT_EQ(pools[2].Net, QStringLiteral("10.0.30.0/255.0.255.0"));
    // The walk climbs only the previous pool's parents: 0.0.0.0/8 has none, so neither has it.
    EXPECT_EQ(pools[2].Pid, 0);
    // Indexes, not ids: an octet of 256, an empty mask and an address of three octets.
    for (int i : {3, 4, 5}) {
        EXPECT_TRUE(pools[i].Net.isEmpty()) << i;
        EXPECT_EQ(pools[i].Pid, 0) << i;
    }
    EXPECT_EQ(order.size(), 3u);

    // With the subnet column in use the address comes from it.
    ComputeIPPoolTree(pools, true);
    EXPECT_EQ(pools[5].Net, QStringLiteral("172.0.0.0/8"));
}

TEST(IPPoolTree, RecomputingClearsOldParents)
{
    std::vector<TIPPoolNode> pools = {Pool(1, "10.0.0.0", "255.0.0.0"), Pool(2, "10.5.0.0", "255.255.0.0")};
    ComputeIPPoolTree(pools, false);
    ASSERT_EQ(pools[1].Pid, 1);
    // The first run left Pid 1 on the /16. The second must reset it, because a pool without a
    // network can be nobody's parent.
    pools[0].Mask = QStringLiteral("bad");
    ComputeIPPoolTree(pools, false);
    EXPECT_EQ(pools[1].Pid, 0);
    EXPECT_TRUE(pools[0].Net.isEmpty());
}

TEST(SourceCardPages, IPPoolsPageOnlyForExistingInternetSourcesOfPoolProtocols)
{
    // The first three rows differ in protocol alone; each later row departs from a visible one in
    // a single field, so a failure points at one condition.
    struct Case
    {
        bool Inserting, InUse;
        const char *Class, *Protocol;
        bool Visible;
    } cases[] = {
        {false, true, "I", "N", true}, {false, true, "I", "O", true},  {false, true, "I", "S", true},
        {true, true, "I", "N", false}, {false, false, "I", "N", false}, {false, true, "T", "N", false},
        {false, true, "I", "X", false}, {false, true, "I", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SourceIPPoolsPageVisible(c.Inserting, c.InUse, QString::fromLatin1(c.Class),
                                           QString::fromLatin1(c.Protocol)),
                  c.Visible)
            << c.Class << c.Protocol << c.Inserting;
}
