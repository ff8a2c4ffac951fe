// The record viewer over a grid: which fields it lists, their type codes, the values of the grid's
// current record, moving with Ctrl+Left and Ctrl+Right, copying a value; and its picture.
#include "ui/record_viewer.h"

#include "base/global_config.h"
#include "base/xml_document.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"
#include "ui/vst_wrapper.h"

#include "private_home.h"
#include "qt_printers.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QTemporaryDir>

namespace {

class Viewer : public ::testing::Test
{
protected:
    QTemporaryDir Home;
    // The fields are created in the order the viewer is expected to list them, and each AddRecord
    // in SetUp gives its values in that same order.
    TbuDataContainer C{nullptr, QStringLiteral("tariffs")};
    TbuField *Id = C.CreateField(QStringLiteral("id"), fkData, ftuInt64, ffuPrimaryKey);
    TbuField *Name = C.CreateField(QStringLiteral("name"), fkData, ftuString);
    TbuField *Fee = C.CreateField(QStringLiteral("fee"), fkData, ftuCurrency);
    TbuField *From = C.CreateField(QStringLiteral("begin_date"), fkData, ftuDate);
    TbuField *Secret = C.CreateField(QStringLiteral("internal"), fkData, ftuInteger);
    TbuField *Shown = C.CreateField(QStringLiteral("code"), fkData, ftuWideString);
    TbuXMLDocument Doc{"doc", "1.0", "utf-8", true};
    // The wrapper works on the tree, so it goes first: it is declared after the tree and TearDown
    // also resets it before the tree.
    std::unique_ptr<TVirtualStringTree> T;
    std::unique_ptr<TswVSTWrapper> W;

    void SetUp() override
    {
        bvxtest::UsePrivateHome(Home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("grid", stMemory, {});
        Id->SetNotVisible(true);
        Name->SetCaption(QStringLiteral("&Наименование"));
        Name->SetMaxSize(40);
        Fee->SetCaption(QStringLiteral("Абонентская плата"));
        From->SetCaption(QStringLiteral("Действует с"));
        Secret->SetNotVisible(true);
        Shown->SetNotVisible(true);
        Shown->SetMaxSize(8);
        Shown->SetCaption(QStringLiteral("Код"));
        // The metadata of "code" shows it in the viewer although the grid hides it.
        auto Node = std::make_unique<TbuXMLNode>(&Doc, itElement, "field", QByteArray());
        Node->AddChild(itElement, "view:record", QByteArray())->AddAttr("visible", "1");
        Shown->SetDOMNode(Doc.Root()->AddChild(std::move(Node)));
        C.AddRecord({1, QStringLiteral("Базовый"), QStringLiteral("150.00"), QDate(2026, 1, 1), 7, QStringLiteral("B1")});
        C.AddRecord({2, QStringLiteral("Бизнес"), QStringLiteral("990.50"), QDate(2026, 3, 1), 8, QStringLiteral("B2")});
        T = std::make_unique<TVirtualStringTree>();
        W = std::make_unique<TswVSTWrapper>(nullptr, T.get());
        W->SetRecords(C.Records());
        // The viewer shows the grid's current record, so one has to be selected before a form is
        // opened.
        W->SelectNode(T->GetFirstVisible());
    }
    void TearDown() override
    {
        W.reset();
        T.reset();
        FreeGlobalConfig();
    }
    // Reads one column of the viewer's rows from top to bottom: 0 is the caption or name, 1 the
    // type code and 2 the value.
    QStringList Rows(TfrmViewRecordW &F, TColumnIndex Col)
    {
        QStringList Out;
        for (PVirtualNode N = F.vstRecord->GetFirstNoInit(); N; N = F.vstRecord->GetNextSibling(N))
            Out << F.vstRecord->Text(N, Col);
        return Out;
    }
    static void Press(QWidget *W, int Key, Qt::KeyboardModifiers M)
    {
        // Delivered at once and straight to the widget, so the key needs neither an active window
        // nor the keyboard focus.
        QKeyEvent E(QEvent::KeyPress, Key, M);
        QApplication::sendEvent(W, &E);
    }
};

} // namespace

TEST_F(Viewer, ListsTheShownFieldsWithCaptionsTypesAndValues)
{
    TfrmViewRecordW F;
    F.Wrapper = W.get();
    F.Options = vroShowTypes;
    F.show();
    EXPECT_EQ(F.windowTitle(), QStringLiteral("Значение записи"));
    EXPECT_EQ(Rows(F, 0), QStringList({"Наименование", "Абонентская плата", "Действует с", "Код"}))
        << "hidden fields stay out unless their metadata shows them; accelerators are removed";
    // The codes combine kind and size: a string of at most 40 gives A40, a wide string of at most
    // 8 gives W8, while currency and date have no length.
    EXPECT_EQ(Rows(F, 1), QStringList({"A40", "$", "D", "W8"}));
    EXPECT_EQ(Rows(F, 2)[0], QStringLiteral("Базовый"));
    EXPECT_TRUE(F.vstRecord->Header().Columns()[1].Visible());
}

TEST_F(Viewer, OptionsShowNamesAllFieldsAndTheKey)
{
    // The key option adds the hidden id at its place in the container, before name. Showing all
    // fields also brings in "internal", which no metadata makes visible. "code" is listed in each
    // case because of its metadata.
    struct Case
    {
        const char *name;
        TViewRecordOptions options;
        QStringList rows;
    } cases[] = {
        {"names", vroShowNames, {"name", "fee", "begin_date", "code"}},
        {"key", vroShowNames | vroShowPrimaryId, {"id", "name", "fee", "begin_date", "code"}},
        {"all", vroShowNames | vroShowAllFields, {"id", "name", "fee", "begin_date", "internal", "code"}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TfrmViewRecordW F;
        F.Wrapper = W.get();
        F.Options = k.options;
        F.show();
        EXPECT_EQ(Rows(F, 0), k.rows);
        // None of these cases includes vroShowTypes, so the type column is hidden.
        EXPECT_FALSE(F.vstRecord->Header().Columns()[1].Visible());
    }
}

TEST_F(Viewer, MovesWithTheGridAndCopiesTheFocusedValue)
{
    TfrmViewRecordW F;
    F.Wrapper = W.get();
    int Captions = 0;
    // Set before show(), because showing the form already asks for the caption once; each move to
    // another record is expected to ask again.
    F.OnGetCaption = [&](TfrmViewRecordW *) { ++Captions; };
    F.show();
    EXPECT_EQ(Captions, 1);
    Press(F.vstRecord, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(W->CurrentRecord(), C.Records()->At(1));
    EXPECT_EQ(Rows(F, 2)[0], QStringLiteral("Бизнес")) << "the viewer follows the grid";
    EXPECT_EQ(Captions, 2);
    Press(F.vstRecord, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(W->CurrentRecord(), C.Records()->At(0));
    // The second row is the fee. The grid is back on the first record by now, so the copied value
    // is 150.00 and not the 990.50 of the second.
    F.vstRecord->SetFocusedNode(F.vstRecord->GetNextSibling(F.vstRecord->GetFirstNoInit()));
    // The handler takes the key by reference, so a variable is needed here and not a constant.
    int Key = Qt::Key_C;
    F.vstRecord->OnKeyDown(Key, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("150.00"));
}

TEST_F(Viewer, WithoutRowsNavigationIsOffAndKeysStopAtTheForm)
{
    // Emptied before the form opens. The four field rows are still listed, but with empty values,
    // and there is no record to move to in either direction.
    C.Clear();
    TfrmViewRecordW F;
    F.Wrapper = W.get();
    F.show();
    EXPECT_FALSE(F.tbxPrev->isEnabled());
    EXPECT_FALSE(F.tbxNext->isEnabled());
    EXPECT_EQ(Rows(F, 2), QStringList({"", "", "", ""}));
    int TreeKeys = 0;
    auto Old = F.vstRecord->OnKeyDown;
    // Counts the keys that reach the tree. The form must take Ctrl+Left before it gets there,
    // otherwise the tree would act on a key that belongs to record navigation.
    F.vstRecord->OnKeyDown = [&](int &, Qt::KeyboardModifiers) { ++TreeKeys; };
    Press(F.vstRecord, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(TreeKeys, 0) << "Ctrl+Left is the form's even when Previous is disabled";
    Press(F.vstRecord, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(F.isVisible());
}

TEST_F(Viewer, RecordViewerShot)
{
    // The picture is taken on the last record, the second of two, and with the type column on.
    W->SelectNode(T->GetLastVisible());
    TfrmViewRecordW F;
    F.Wrapper = W.get();
    F.Options = vroShowTypes;
    F.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&F, QStringLiteral("record_viewer"));
}
