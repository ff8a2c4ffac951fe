// The multi-select list: its button caption, three-state checks, Cancel and Escape restoring the
// choice, saved ids, the classifier tree's boxes, and the wait of its pop-up.
#include "ui/multi_select_list.h"

#include "base/global_config.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include "private_home.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Drives the multi-select list through its setters, its pop-up and the check states of its tree,
// then compares captions, lists and saved text. Groups supplies records held in a container
// without a database, and the fixture creates the global configuration before each test and frees
// it afterwards. Tests that open the pop-up set a choice first, change nodes while it is visible,
// and then look at what each way of closing leaves behind.
struct Groups
{
    TbuDataContainer C{nullptr, QStringLiteral("client_groups")};
    // Id and Name are created from C, so C must be declared before them. Their order is also the
    // order of the values given to AddRecord.
    TbuField *Id = C.CreateField("id", fkData, ftuInt64, ffuPrimaryKey);
    TbuField *Name = C.CreateField("name", fkData, ftuString);
    explicit Groups(int N)
    {
        // Ids and names count from 1 while At counts from 0: At(2) is the record with id 3 and the
        // name "Группа 3".
        for (int i = 1; i <= N; ++i)
            C.AddRecord({QVariant(qint64(i)), QStringLiteral("Группа %1").arg(i)});
    }
    TbuRecord At(int i) { return C.Records()->At(quint32(i)); }
    std::vector<TbuRecord> First(int n)
    {
        std::vector<TbuRecord> Out;
        for (int i = 0; i < n; ++i)
            Out.push_back(At(i));
        return Out;
    }
};

class MultiSelect : public ::testing::Test
{
protected:
    // A member, so the directory outlasts TearDown: the configuration is freed before the
    // directory is removed.
    QTemporaryDir Home;
    void SetUp() override
    {
        bvxtest::UsePrivateHome(Home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test"));
    }
    void TearDown() override { FreeGlobalConfig(); }
};

QString Caption(TfrmMultiselectWrapper &L)
{
    QString C, H;
    L.GetCaption(C, H);
    return C;
}

TEST_F(MultiSelect, CaptionSumsUpTheChoice)
{
    Groups G(30);
    TfrmMultiselectWrapper L(nullptr, G.C.Records(), G.Name);
    QToolButton B;
    L.SetButton(&B);
    // SetButton alone fills in the caption; the list has been neither shown nor changed yet.
    EXPECT_EQ(B.text(), "( все )") << "nothing checked reads as all";
    L.SetCheckedList({G.At(0)});
    EXPECT_EQ(Caption(L), "Группа 1");
    std::vector<TbuRecord> Five = G.First(5);
    L.SetCheckedList(Five);
    EXPECT_EQ(Caption(L), "( 5 записей )");
    std::vector<TbuRecord> T22 = G.First(22);
    L.SetCheckedList(T22);
    // The noun follows Russian plural rules: 5 takes "записей", while 22 ends in 2 and takes
    // "записи".
    EXPECT_EQ(Caption(L), "( 22 записи )");
    L.DoCallBack();
    EXPECT_EQ(B.text(), "( 22 записи )");
    EXPECT_EQ(B.toolTip(), "Выбрано: 22");
    // With this off, an empty choice is counted like any other instead of reading as all.
    L.SetZeroIsAll(false);
    L.ClearChecks();
    EXPECT_EQ(Caption(L), "( 0 записей )");

    // The last argument turns on the third state. Without it SetUnCheckedList throws, as the list
    // Two shows below.
    TfrmMultiselectWrapper T(nullptr, G.C.Records(), G.Name, QString(), true);
    T.SetUnCheckedList({G.At(2)});
    EXPECT_EQ(Caption(T), "[-] Группа 3");
    // Setting the checked records leaves the excluded one in place, so the caption shows two
    // checked and one excluded.
    T.SetCheckedList({G.At(0), G.At(1)});
    EXPECT_EQ(Caption(T), "2 / 1");
    TfrmMultiselectWrapper Two(nullptr, G.C.Records(), G.Name);
    EXPECT_THROW(Two.SetUnCheckedList({G.At(0)}), Exception);
    EXPECT_THROW(TfrmMultiselectWrapper(nullptr, nullptr, G.Name), Exception);
    EXPECT_EQ(Two.DisplayField(), G.Name);
    // Several display fields are joined by a space, so At(3) with id 4 reads "4 Группа 4". No
    // single field stands for that text, and DisplayField throws.
    TfrmMultiselectWrapper Many(nullptr, G.C.Records(), QStringLiteral("id;'name'"));
    EXPECT_EQ(Many.GetDisplayText(G.At(3)), "4 Группа 4");
    EXPECT_THROW(Many.DisplayField(), Exception);
}

TEST_F(MultiSelect, ThreeStateClicksCycleAndCancelRestores)
{
    Groups G(4);
    TfrmMultiselectWrapper L(nullptr, G.C.Records(), G.Name, QStringLiteral("( нет )"), true);
    EXPECT_EQ(L.NextCheckState(csUncheckedNormal), csMixedNormal);
    EXPECT_EQ(L.NextCheckState(csMixedNormal), csCheckedNormal);
    EXPECT_EQ(L.NextCheckState(csCheckedNormal), csUncheckedNormal);
    L.SetCheckedList({G.At(0)});
    L.Show(QRect(100, 100, 80, 20));
    ASSERT_TRUE(L.isVisible());
    PVirtualNode Null = L.vstItems->GetFirstNoInit();
    EXPECT_TRUE(L.IsNullNode(Null));
    PVirtualNode Second = L.FindNode(G.At(1));
    ASSERT_NE(Second, nullptr);
    EXPECT_EQ(L.vstItems->CheckState(Second), csMixedNormal) << "no opinion";
    // A click cycles: mixed -> checked -> unchecked (excluded).
    L.vstItems->SetCheckState(Second, csCheckedNormal); // what the tree asks for; the list decides
    EXPECT_EQ(L.vstItems->CheckState(Second), csCheckedNormal);
    // The same request as before now ends in unchecked: the list takes the next state after the
    // current one, not the state it is asked for.
    L.vstItems->SetCheckState(Second, csCheckedNormal);
    EXPECT_EQ(L.vstItems->CheckState(Second), csUncheckedNormal);
    EXPECT_EQ(L.UnCheckedList(), std::vector<TbuRecord>{G.At(1)});
    QTest::keyClick(L.vstItems, Qt::Key_Escape);
    EXPECT_FALSE(L.isVisible());
    EXPECT_FALSE(L.Accepted());
    // Escape brings back the choice as it was when Show was called, dropping the exclusion that
    // UnCheckedList had already reported.
    EXPECT_EQ(L.CheckedList(), std::vector<TbuRecord>{G.At(0)});
    EXPECT_TRUE(L.UnCheckedList().empty());

    // Closing by deactivation keeps the change and reports it.
    int Changes = 0;
    // Set only after the Escape part, so the counter covers just the closing below.
    L.OnChange = [&](TfrmMultiselectWrapper *) { ++Changes; };
    L.Show(QRect(100, 100, 80, 20));
    // At(3) is in neither list and starts as mixed, so one step makes it checked.
    L.vstItems->SetCheckState(L.FindNode(G.At(3)), csCheckedNormal);
    L.hide();
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(L.CheckedList(), (std::vector<TbuRecord>{G.At(0), G.At(3)}));
}

TEST_F(MultiSelect, SavedIdsSkipMissingRecordsAndReadNullInAnyCase)
{
    Groups G(3);
    GlobalConfig()->RegisterSection("lists", stMemory, {});
    {
        TfrmMultiselectWrapper L(nullptr, G.C.Records(), G.Name, QStringLiteral("( нет )"));
        L.SetRegistryName("lists");
        L.SetIdField(G.Id);
        L.SetCheckedList({G.At(2), nullptr});
        L.SetSaveLoadIDs(true);
        L.CheckContainer();
        // Set again because the calls above may load a stored choice; what SaveState writes then
        // depends on this line alone.
        L.SetCheckedList({G.At(2), nullptr});
        L.SaveState();
        // At(2) is saved by its id, 3, and the null entry comes first although it was given last.
        EXPECT_EQ(GlobalConfig()->ReadWString("lists", "Checked", QString()), "null;3");
    }
    // The quoted 2 is read as id 2, which is At(1); 77 matches no record and is dropped, NULL
    // gives the null entry, and the empty parts add nothing.
    GlobalConfig()->WriteWString("lists", "Checked", "'2';77;NULL;;");
    TfrmMultiselectWrapper L(nullptr, G.C.Records(), G.Name, QStringLiteral("( нет )"));
    L.SetRegistryName("lists");
    L.SetIdField(G.Id);
    L.SetSaveLoadIDs(true);
    EXPECT_EQ(L.CheckedList(), (std::vector<TbuRecord>{G.At(1), nullptr}));
}

TEST_F(MultiSelect, ClassifierGroupsWithoutDisjointParentHaveNoBox)
{
    TbuDataContainer C{nullptr, QStringLiteral("classifiers")};
    TbuField *Id = C.CreateField("id", fkData, ftuInt64, ffuPrimaryKey);
    C.CreateField("parent_id", fkData, ftuInt64);
    TbuField *Name = C.CreateField("name", fkData, ftuString);
    C.CreateField("disjoint_childs", fkData, ftuBoolean);
    // Values go in field order: id, parent, name, flag. An empty parent makes the record a root.
    C.AddRecord({QVariant(qint64(1)), QVariant(), QStringLiteral("Тип"), QVariant(true)});
    C.AddRecord({QVariant(qint64(2)), QVariant(qint64(1)), QStringLiteral("Физлицо"), QVariant(false)});
    C.AddRecord({QVariant(qint64(3)), QVariant(), QStringLiteral("Отрасль"), QVariant(false)});
    C.AddRecord({QVariant(qint64(4)), QVariant(qint64(3)), QStringLiteral("Связь"), QVariant(false)});
    TfrmMultiselectWrapper L(nullptr, C.Records(), Name);
    L.SetSelfTreeFields("id", "parent_id", false);
    L.CheckContainer();
    TbuRecord R[4];
    for (int i = 0; i < 4; ++i)
        R[i] = C.Records()->At(quint32(i));
    // A record's own flag does not give it a box: this root has it set and still shows none, while
    // its child has it clear and shows one.
    EXPECT_EQ(L.vstItems->CheckType(L.FindNode(R[0])), ctNone);
    EXPECT_EQ(L.vstItems->CheckType(L.FindNode(R[1])), ctCheckBox);
    EXPECT_EQ(L.vstItems->CheckType(L.FindNode(R[2])), ctNone);
    EXPECT_EQ(L.vstItems->NodeParent(L.FindNode(R[3])), L.FindNode(R[2]));
    (void)Id;
}

TEST_F(MultiSelect, PopUpWaitEndsWhenItsOwnerGoes)
{
    Groups G(3);
    auto Owner = std::make_unique<QWidget>();
    // The owner deletes the list as its child, so L dangles once Show returns and must not be used
    // after that.
    auto *L = new TfrmMultiselectWrapper(Owner.get(), G.C.Records(), G.Name);
    QToolButton B;
    B.resize(80, 20);
    B.show();
    // Show with a button waits for the pop-up to close, unlike Show with a rectangle, so whatever
    // ends the wait has to be scheduled beforehand.
    QTimer::singleShot(50, [&] { Owner.reset(); });
    // Turns an endless wait into a reported failure and leaves the event loop.
    QTimer::singleShot(5000, [&] { ADD_FAILURE() << "still waiting"; QApplication::exit(); });
    L->Show(&B); // returns once the owner, and with it the list, is gone
    EXPECT_EQ(Owner, nullptr);

    // And when the list closes by OK.
    TfrmMultiselectWrapper M(nullptr, G.C.Records(), G.Name);
    // Runs inside the wait of Show below, when the nodes can be checked and OK triggered as a user
    // would.
    QTimer::singleShot(50, [&] {
        M.vstItems->SetCheckState(M.FindNode(G.At(1)), csCheckedNormal);
        M.acOk->trigger();
    });
    M.Show(&B);
    EXPECT_TRUE(M.Accepted());
    EXPECT_EQ(M.CheckedList(), std::vector<TbuRecord>{G.At(1)});
}

TEST_F(MultiSelect, MultiSelectListShot)
{
    Groups G(12);
    TfrmMultiselectWrapper L(nullptr, G.C.Records(), G.Name, QStringLiteral("( без группы )"), true);
    L.SetCheckedList({G.At(1), G.At(4)});
    // One picture then holds all three states: records 1 and 4 checked, 7 excluded, the others
    // mixed.
    L.SetUnCheckedList({G.At(7)});
    L.Show(QRect(200, 200, 120, 24));
    // Lets pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    bvxtest::SaveShot(&L, "multi_select_list");
    L.hide();
}

} // namespace
