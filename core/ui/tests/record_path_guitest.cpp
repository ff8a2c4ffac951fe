/*
 * Checks the list of a record's ancestors, built by following a parent field from record to
 * record. The fixture makes small trees in which "dept" holds the parent's id, and the tests read
 * the result either as plain lines or from a list widget. They cover a normal chain, a root, a
 * missing parent and parents that form a loop.
 */
#include <gtest/gtest.h>

#include "containers/data_container.h"
#include "containers/fields.h"
#include "ui/record_path.h"

#include "../../containers/tests/container_test_support.h"

#include <QListWidget>

// Kept in the global namespace, where QString lives, so that googletest finds it by
// argument-dependent lookup and prints text instead of a sequence of characters.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// People whose "dept" is the id of their parent.
struct Tree : bvxcont::PeopleFixture
{
    // A null parent makes a root. The parent need not exist yet: the cyclic test names record 3
    // before adding it.
    TbuRecord AddNode(int id, const char *name, QVariant parent)
    {
        TbuRecord r = Add(id, QString::fromUtf8(name), 0);
        if (parent.isNull())
            dept->SetNull(r);
        else
            dept->SetAsVariant(r, parent);
        return r;
    }
};

} // namespace

TEST(RecordPath, AncestorsFromTheRootDown)
{
    Tree t;
    t.AddNode(1, "Корень", QVariant());
    t.AddNode(2, "Филиал", 1);
    t.AddNode(3, "Отдел", 2);
    TbuRecord leaf = t.AddNode(4, "Сотрудник", 3);
    TbuRecord root = t.people->Records()->At(0);
    TbuRecord orphan = t.AddNode(5, "Сирота", 99); // its parent is not in the container

    QListWidget list;
    list.addItem(u"old"_qs);
    // The path runs 4 -> 3 -> 2 -> 1 and is shown reversed without the record itself, three blanks
    // deeper per level. The "old" item must be gone.
    ShowRecordPath(&list, t.people, leaf, u"id"_qs, u"dept"_qs, u"name"_qs);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(0)->text(), u"• Корень"_qs);
    EXPECT_EQ(list.item(1)->text(), u"   • Филиал"_qs);
    EXPECT_EQ(list.item(2)->text(), u"      • Отдел"_qs);
    EXPECT_EQ(list.currentRow(), 2) << "the direct parent is selected";

    ShowRecordPath(&list, t.people, root, u"id"_qs, u"dept"_qs, u"name"_qs);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.currentRow(), -1);
    EXPECT_TRUE(RecordPathLines(t.people, orphan, u"id"_qs, u"dept"_qs, u"name"_qs).isEmpty());
}

TEST(RecordPath, CyclicParentsEndAtTheFirstRepeat)
{
    Tree t;
    t.AddNode(1, "A", 3);
    t.AddNode(2, "B", 1);
    TbuRecord c = t.AddNode(3, "C", 2); // C -> B -> A -> C ...
    TbuRecord self = t.AddNode(4, "D", 4);
    // From C the parents are B, then A, then C again, where the walk stops. D is its own parent,
    // so its path is empty at once.
    EXPECT_EQ(RecordPathLines(t.people, c, u"id"_qs, u"dept"_qs, u"name"_qs),
              (QStringList{u"• A"_qs, u"   • B"_qs}));
    EXPECT_TRUE(RecordPathLines(t.people, self, u"id"_qs, u"dept"_qs, u"name"_qs).isEmpty());
}
