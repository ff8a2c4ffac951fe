/*
 * Pins down two chained hash tables, one with case-sensitive keys and one that ignores ASCII case.
 * Both keep a bucket's chain sorted by key and are walked with a pointer the caller holds,
 * starting from null. Tables with a single bucket put all keys in one chain, which makes order and
 * unlinking easy to check; larger runs are compared with a std::set that gets the same operations.
 * A delete either frees the node or leaves it to the caller, so the tests put released nodes into
 * a unique_ptr.
 */
#include <gtest/gtest.h>

#include "base/hash_table.h"
#include "base/string_hash.h"

#include <QList>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace {

// GetNext moves the pointer passed to it: null asks for the first node, and false ends the walk
// after the last one.
QList<QByteArray> IterKeys(TbuHashTable &t)
{
    QList<QByteArray> keys;
    TbuHashNode *p = nullptr;
    while (t.GetNext(p))
        keys.append(p->Key());
    return keys;
}

QList<QByteArray> IterKeys(THashItemTable &t)
{
    QList<QByteArray> keys;
    THashItem *p = nullptr;
    while (t.Next(p))
        keys.append(p->Key());
    return keys;
}

} // namespace

TEST(HashTable, LookupOrNewFindsTheSameNodeAndKeysAreCaseSensitive)
{
    TbuHashTable t(97);
    EXPECT_EQ(t.Lookup("Key"), nullptr);
    TbuHashNode *n = t.LookupOrNew("Key");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->Key(), QByteArray("Key"));
    EXPECT_EQ(t.LookupOrNew("Key"), n);
    EXPECT_EQ(t.Count(), 1);
    EXPECT_EQ(t.Lookup(QByteArray("Key")), n);

    TbuHashNode *lower = t.LookupOrNew("key");
    EXPECT_NE(lower, n);
    EXPECT_EQ(t.Count(), 2);

    int payload = 7;
    n->SetData(&payload);
    EXPECT_EQ(t.Lookup("Key")->Data(), &payload);
    EXPECT_EQ(t.Lookup("key")->Data(), nullptr);
}

TEST(HashTable, ChainsStayInKeyOrderWhateverTheInsertionOrder)
{
    // One bucket: every key shares the chain.
    for (const char *order : {"abc", "cba", "bca", "cab"}) {
        TbuHashTable t(1);
        for (const char *c = order; *c; ++c)
            t.LookupOrNew(QByteArray(1, *c));
        EXPECT_EQ(IterKeys(t), (QList<QByteArray>{"a", "b", "c"})) << order;
    }
}

TEST(HashTable, IterationIsBucketOrderThenKeyOrder)
{
    TbuHashTable t(97);
    std::set<std::string> model;
    // The fixed seed repeats the same keys on every run. With 2000 draws from 5000 values some
    // keys come up again, and those must find their node and not add a second one.
    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        const std::string key = "k" + std::to_string(rng() % 5000);
        t.LookupOrNew(QByteArray::fromStdString(key));
        model.insert(key);
    }
    EXPECT_EQ(t.Count(), static_cast<int>(model.size()));

    const QList<QByteArray> keys = IterKeys(t);
    ASSERT_EQ(keys.size(), static_cast<qsizetype>(model.size()));
    for (qsizetype i = 1; i < keys.size(); ++i) {
        // Works out the buckets anew as the hash modulo 97, the table's bucket count. Within one
        // bucket the keys must strictly rise, which also rules out duplicates.
        const quint32 b0 = HashStrA(keys[i - 1]) % 97, b1 = HashStrA(keys[i]) % 97;
        ASSERT_LE(b0, b1);
        if (b0 == b1) {
            ASSERT_LT(keys[i - 1], keys[i]);
        }
    }
    std::set<std::string> seen;
    for (const QByteArray &k : keys)
        seen.insert(k.toStdString());
    EXPECT_EQ(seen, model);
}

TEST(HashTable, DeleteUnlinksAndFreesOnlyOnRequest)
{
    TbuHashTable t(1);
    for (const char *k : {"a", "b", "c", "d"})
        t.LookupOrNew(k);

    EXPECT_FALSE(t.Delete("x", true));
    EXPECT_EQ(t.Count(), 4);

    TbuHashNode *b = t.Lookup("b");
    ASSERT_TRUE(t.Delete("b", false));
    std::unique_ptr<TbuHashNode> owned(b); // now ours
    EXPECT_EQ(owned->Key(), QByteArray("b"));
    EXPECT_EQ(t.Lookup("b"), nullptr);
    EXPECT_EQ(IterKeys(t), (QList<QByteArray>{"a", "c", "d"}));
    // The released node's link is cleared: iterating from it ends its chain.
    TbuHashNode *p = owned.get();
    // There is only one bucket here, so with the link cleared the walk has no later bucket to go
    // on to.
    EXPECT_FALSE(t.GetNext(p));

    EXPECT_TRUE(t.Delete("a", true)); // the chain head
    EXPECT_TRUE(t.Delete("d", true)); // the chain tail
    EXPECT_EQ(IterKeys(t), (QList<QByteArray>{"c"}));
    // The old node is still alive in owned, so its address cannot be given out again and a
    // different pointer proves that a new node was made.
    EXPECT_NE(t.LookupOrNew("b"), owned.get());
    EXPECT_EQ(IterKeys(t), (QList<QByteArray>{"b", "c"}));
}

TEST(HashTable, DeleteAllLeavesTheNodesToTheirOwner)
{
    TbuHashTable t(97);
    std::map<std::string, TbuHashNode *> nodes;
    for (const char *k : {"alpha", "beta", "gamma"})
        nodes[k] = t.LookupOrNew(k);
    // Empties the table without freeing anything. The pointers gathered in the map stay valid, and
    // the loop below must free them.
    t.DeleteAll();
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.Lookup("alpha"), nullptr);
    for (auto &[key, node] : nodes) {
        std::unique_ptr<TbuHashNode> owned(node);
        EXPECT_EQ(owned->Key().toStdString(), key);
    }
    // The table is still usable.
    t.LookupOrNew("alpha");
    EXPECT_EQ(t.Count(), 1);
    t.Clear();
    EXPECT_EQ(t.Count(), 0);
}

TEST(HashTable, EmptyTableIteration)
{
    TbuHashTable t(97);
    TbuHashNode *p = nullptr;
    EXPECT_FALSE(t.GetNext(p));
    EXPECT_EQ(p, nullptr);
    THashItemTable items(97);
    THashItem *q = nullptr;
    EXPECT_FALSE(items.Next(q));
}

TEST(HashTable, RandomisedAgainstAModel)
{
    // Up to 300 keys in 7 buckets make long chains, so deletes meet their heads, middles and
    // tails.
    TbuHashTable t(7);
    std::set<std::string> model;
    std::mt19937 rng(11);
    for (int i = 0; i < 20000; ++i) {
        const std::string key = std::to_string(rng() % 300);
        const QByteArray k = QByteArray::fromStdString(key);
        switch (rng() % 3) {
        case 0:
            t.LookupOrNew(k);
            model.insert(key);
            break;
        case 1:
            // std::set::erase returns how many keys it removed, 1 or 0, which must agree with
            // whether Delete found the key.
            ASSERT_EQ(t.Delete(k, true), model.erase(key) == 1);
            break;
        default:
            ASSERT_EQ(t.Lookup(k) != nullptr, model.count(key) == 1);
        }
    }
    EXPECT_EQ(t.Count(), static_cast<int>(model.size()));
}

namespace {

struct TCountedNode : TbuHashNode
{
    using TbuHashNode::TbuHashNode;
    int RefCount = 0;
};

class TCountedTable : public TbuHashTable
{
public:
    TCountedTable() : TbuHashTable(97) {}

protected:
    // LookupOrNew gets its new nodes from here, so a descendant can add fields to its nodes by
    // overriding this one method. The table works with them through the base type.
    std::unique_ptr<TbuHashNode> CreateNode(QByteArrayView Key) override
    {
        return std::make_unique<TCountedNode>(Key);
    }
};

} // namespace

TEST(HashTable, DescendantsCreateTheirOwnNodes)
{
    TCountedTable t;
    // The checked cast gives null for a plain TbuHashNode, so it proves that the override made the
    // node. The later lookup can then use a static_cast.
    auto *n = dynamic_cast<TCountedNode *>(t.LookupOrNew("Field"));
    ASSERT_NE(n, nullptr);
    n->RefCount = 3;
    EXPECT_EQ(static_cast<TCountedNode *>(t.Lookup("Field"))->RefCount, 3);
}

// The bucket is chosen by modulo, which is undefined for a count of 0, so both tables have to turn
// 0 or a negative count into a usable one.
TEST(HashTable, NonPositiveBucketCountStillWorks)
{
    TbuHashTable t(0);
    t.LookupOrNew("a");
    t.LookupOrNew("b");
    EXPECT_EQ(t.Count(), 2);
    THashItemTable items(-3);
    items.FindOrAdd("a");
    EXPECT_NE(items.Find("A"), nullptr);
}

namespace {

struct TValueItem : THashItem
{
    using THashItem::THashItem;
    ~TValueItem() override { ++Destroyed; }
    QByteArray Value;
    // Counts destructor runs over all items of this type, which lets a test tell a freed item from
    // one that was only released.
    static inline int Destroyed = 0;
};

class TValueTable : public THashItemTable
{
public:
    explicit TValueTable(int ACount) : THashItemTable(ACount) {}
    int CompareForTest(const char *a, const char *b) const { return CompareKeys(a, b); }

protected:
    std::unique_ptr<THashItem> CreateItem(const char *Key) override { return std::make_unique<TValueItem>(Key); }
};

} // namespace

TEST(HashItemTable, KeysIgnoreAsciiCase)
{
    TValueTable t(97);
    THashItem *item = t.FindOrAdd("Key");
    EXPECT_EQ(t.FindOrAdd("key"), item);
    EXPECT_EQ(t.Find("KEY"), item);
    EXPECT_STREQ(item->Key(), "Key"); // the first spelling is kept
    EXPECT_EQ(IterKeys(t).size(), 1);
    // Cyrillic bytes are not folded: CP1251 'Я' (0xDF) and 'я' (0xFF) are two keys.
    EXPECT_NE(t.FindOrAdd("\xDF"), t.FindOrAdd("\xFF"));
    // An item made without a key returns a null pointer, not an empty text, so its key must not be
    // passed on as a C string unchecked.
    EXPECT_EQ(THashItem().Key(), nullptr);
}

// Letters are folded to upper case and the first differing bytes are subtracted, with the end of a
// text counting as 0: "a" against "ab" gives 0 - 'B'. Bytes count as unsigned: 0xE0 against 'A' is
// 224 - 65 = 159, where a signed char would give -97 and reverse the order.
TEST(HashItemTable, CompareKeysIsTheFoldedByteDifference)
{
    TValueTable t(97);
    struct Case
    {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"abc", "ABC", 0}, {"ab", "AC", 'B' - 'C'}, {"a", "ab", -'B'},
        {"ab", "a", 'B'},  {"", "", 0},             {"\xE0", "a", 0xE0 - 'A'},
    };
    for (const Case &c : cases)
        EXPECT_EQ(t.CompareForTest(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(HashItemTable, ItemsAreOrderedFreedAndReleased)
{
    // The counter is static and still holds the items destroyed by earlier tests, so it is reset
    // before the exact counts below.
    TValueItem::Destroyed = 0;
    {
        TValueTable t(1);
        for (const char *k : {"c", "A", "b"})
            static_cast<TValueItem *>(t.FindOrAdd(k))->Value = k;
        EXPECT_EQ(IterKeys(t), (QList<QByteArray>{"A", "b", "c"}));

        EXPECT_FALSE(t.Delete("x", true));
        THashItem *b = t.Find("B");
        ASSERT_TRUE(t.Delete("B", false));
        EXPECT_EQ(TValueItem::Destroyed, 0);
        std::unique_ptr<THashItem> owned(b);
        EXPECT_EQ(static_cast<TValueItem *>(owned.get())->Value, QByteArray("b"));
        EXPECT_TRUE(t.Delete("a", true));
        EXPECT_EQ(TValueItem::Destroyed, 1);
        EXPECT_EQ(IterKeys(t), (QList<QByteArray>{"c"}));
    }
    // The table freed "c" through the item's own destructor, and "b" went with its owner.
    EXPECT_EQ(TValueItem::Destroyed, 3);
}
