/*
 * Checks IsDescendantOf and IsValidParentID on records held in memory, without a database
 * connection. Both take a record set with its id and parent fields, so the tests run them over the
 * people fixture as well as over containers built on the spot. The cases cover walks that reach
 * the ancestor, leave the set or meet a cycle, and ids wider than 32 bits. The last test shows how
 * a container's user edit mode changes the answer for a record's current parent.
 */
#include <gtest/gtest.h>

#include "session/session_db_helpers.h"

#include "../../containers/tests/container_test_support.h"

#include <utility>

using bvxcont::PeopleFixture;

namespace {

// A tree in the people table, "dept" as the parent link:
//   1 ─┬─ 2 ── 4
//      └─ 3
//   5 (parent 99, not in the set)
struct Tree : PeopleFixture
{
    Tree()
    {
        // No record has the id 0, so the walk upwards ends at the root.
        Add(1, QStringLiteral("root"), 0);
        Add(2, QStringLiteral("a"), 1);
        Add(3, QStringLiteral("b"), 1);
        Add(4, QStringLiteral("a1"), 2);
        Add(5, QStringLiteral("orphan"), 99);
    }
    bool Valid(qint32 rec, qint32 parent) { return IsValidParentID(people->Records(), id, dept, rec, parent); }
    bool Below(qint32 start, qint32 ancestor) { return IsDescendantOf(people->Records(), id, dept, start, ancestor); }
};

TEST(SessionHierarchy, DescendantsFollowTheParentLinks)
{
    Tree t;
    // A record counts as lying below itself.
    EXPECT_TRUE(t.Below(4, 4));
    EXPECT_TRUE(t.Below(4, 1));
    EXPECT_TRUE(t.Below(4, 2));
    EXPECT_FALSE(t.Below(4, 3));
    EXPECT_FALSE(t.Below(1, 4));
    EXPECT_FALSE(t.Below(5, 1)); // the chain leaves the set
    EXPECT_FALSE(t.Below(42, 1)); // not in the set at all
}

TEST(SessionHierarchy, ValidParents)
{
    Tree t;
    struct
    {
        qint32 rec, parent;
        bool valid;
    } cases[] = {
        {2, 2, false}, // itself
        {2, 1, false}, // its current parent: nothing would change
        {2, 4, false}, // its own child
        {1, 4, false}, // a grandchild
        {2, 3, true},  {4, 1, true}, {3, 2, true},
        {1, 5, true}, // the new parent's chain ends outside the set
    };
    for (const auto &c : cases)
        EXPECT_EQ(t.Valid(c.rec, c.parent), c.valid) << c.rec << " under " << c.parent;
}

TEST(SessionHierarchy, CycleInTheLinksEndsTheWalk)
{
    PeopleFixture f;
    f.Add(1, QStringLiteral("x"), 2);
    f.Add(2, QStringLiteral("y"), 1);
    // The walk goes 1, 2, 1 and never meets 3, so the call returns only because the repetition is
    // noticed.
    EXPECT_FALSE(IsDescendantOf(f.people->Records(), f.id, f.dept, 1, 3));
    // Here the ancestor is met before the loop closes.
    EXPECT_TRUE(IsDescendantOf(f.people->Records(), f.id, f.dept, 1, 2));
}

TEST(SessionHierarchy, IdsBeyond32BitsAreWalkedWhole)
{
    TbuDataContainer nodes(nullptr, QStringLiteral("nodes"));
    TbuField *id = nodes.CreateField(QStringLiteral("id"), fkData, ftuInteger, ffuPrimaryKey);
    TbuField *parent = nodes.CreateField(QStringLiteral("parent_id"), fkData, ftuInteger);
    const qint64 big = qint64(1) << 40;
    // big + 2 under big + 1 under big; 2 would be big + 2 cut to 32 bits.
    for (const auto &[i, p] : {std::pair{big, qint64(0)}, std::pair{big + 1, big}, std::pair{big + 2, big + 1},
                               std::pair{qint64(2), qint64(0)}}) {
        TbuRecord rec = nodes.CreateRecord();
        id->SetAsInt64(rec, i);
        parent->SetAsInt64(rec, p);
        nodes.AddRecord(rec);
    }
    EXPECT_TRUE(IsDescendantOf(nodes.Records(), id, parent, big + 2, big));
    // With ids cut to 32 bits, 2 would pass for big + 2 and be found under big.
    EXPECT_FALSE(IsDescendantOf(nodes.Records(), id, parent, 2, big));
    EXPECT_FALSE(IsValidParentID(nodes.Records(), id, parent, big, big + 2));
    EXPECT_TRUE(IsValidParentID(nodes.Records(), id, parent, big + 2, 2));
}

// A container that a test can put into a user edit.
class EditedContainer : public TbuDataContainer
{
public:
    using TbuDataContainer::TbuDataContainer;
    // Writes the inherited state directly, so a test can switch modes without going through an
    // edit.
    void SetEditMode(TUserEditMode AMode) { FUserEditMode = AMode; }
};

TEST(SessionHierarchy, CurrentParentIsAcceptedWhileARecordIsEdited)
{
    TbuDatabase db;
    // The database takes ownership and the pointer is borrowed, valid while db lives. The cast
    // holds because the object was created as EditedContainer.
    auto *nodes = static_cast<EditedContainer *>(
        db.Adopt(std::make_unique<EditedContainer>(&db, QStringLiteral("nodes"))));
    TbuField *id = nodes->CreateField(QStringLiteral("id"), fkData, ftuInteger, ffuPrimaryKey);
    TbuField *parent = nodes->CreateField(QStringLiteral("parent_id"), fkData, ftuInteger);
    for (const auto &[i, p] : {std::pair{1, 0}, std::pair{2, 1}}) {
        const QVariantList values{i, p};
        TbuRecord rec = nodes->CreateRecord();
        // Values match the semicolon-separated names by position: the second pair gives id = 2 and
        // parent_id = 1.
        nodes->FillRecord(rec, QStringLiteral("id;parent_id"), TbuValues(values.constData(), values.size()));
        nodes->AddRecord(rec);
    }
    // The baseline: outside an edit, keeping the same parent is refused.
    EXPECT_FALSE(IsValidParentID(nodes->Records(), id, parent, 2, 1));
    for (TUserEditMode mode : {uemEdit, uemInsert}) {
        nodes->SetEditMode(mode);
        EXPECT_TRUE(IsValidParentID(nodes->Records(), id, parent, 2, 1)) << mode;
        EXPECT_FALSE(IsValidParentID(nodes->Records(), id, parent, 1, 2)) << mode; // still not below itself
    }
    nodes->SetEditMode(uemNone);
}

} // namespace
