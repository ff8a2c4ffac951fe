/*
 * Drives the grid tools, their window, toolbars and manager, on real grids over a small container,
 * without a database. In the fixture the container's records go to a wrapper, the wrapper shows
 * them in a tree, and the tools are attached to the wrapper; a test works the tools' controls or
 * actions and then checks the wrapper, the tree or the clipboard. The manager, GlobalWrapperTools,
 * is shared by the attached wrappers, appears with the first and goes with the last, so pointers
 * to its tools must be fetched again after that. Prepare makes a wrapper the current one, on which
 * the window's commands act.
 */
#include "ui/tools_panel.h"

#include "ui/data_form.h"
#include "ui/grid_frames.h"
#include "ui/html_print_preview.h"
#include "ui/vst_wrapper.h"
#include "ui/wrapper_tools.h"

#include "base/global_config.h"
#include "containers/data_container.h"
#include "containers/field_lists.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include "message_boxes.h"
#include "private_home.h"
#include "qt_printers.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Five records with known values that the tests below count on in this order. The fields are
// created by member initialisers, so C must stay declared before them, and AddRecord takes its
// values in the order of their creation.
struct Clients
{
    TbuDataContainer C{nullptr, QStringLiteral("clients")};
    TbuField *Name = C.CreateField(QStringLiteral("name"), fkData, ftuString);
    TbuField *Region = C.CreateField(QStringLiteral("region"), fkData, ftuString);
    TbuField *Balance = C.CreateField(QStringLiteral("balance"), fkData, ftuCurrency);
    TbuField *Calls = C.CreateField(QStringLiteral("calls"), fkData, ftuInteger);
    // A lookup field: the calls number shown as a plan's name.
    TbuField *Plan = C.CreateField(QStringLiteral("plan"), fkDataLookup, ftuInteger);
    Clients()
    {
        // The plan has no storage of its own: it hands out the place of the calls number. Nine
        // calls therefore give the plan the value 9 and the text "план 9", and a write to the plan
        // lands in the calls.
        static_cast<TbuDataLookupField *>(Plan)->SetOnGetPValue(
            [this](TbuField *, TbuRecord R) { return Calls->GetPValue(R); });
        Plan->SetOnGetDisplayText([](TbuField *F, TbuRecord R, QString &V, const QString &) {
            V = QStringLiteral("план %1").arg(F->AsInteger(R));
        });
        Plan->SetCaption(QStringLiteral("План"));
        C.SetCaption(QStringLiteral("Клиенты|Клиент"));
        Name->SetCaption(QStringLiteral("Клиент"));
        Region->SetCaption(QStringLiteral("Регион"));
        Balance->SetCaption(QStringLiteral("Баланс"));
        Calls->SetCaption(QStringLiteral("Звонки"));
        Add("Иванов", "Север", "10.50", 5);
        Add("Петров", "Юг", "20.25", 7);
        Add("Сидоров", "Север", "-3.75", 9);
        Add("Алексеев", "Юг", "100.00", 2);
        Add("Борисов", "Восток", "0.01", 1);
    }
    TbuRecord Add(const char *N, const char *R, const char *B, int Cl)
    {
        // The lookup's value goes to the calls it shows: set the calls after it.
        TbuRecord Rec = C.AddRecord({QString::fromUtf8(N), QString::fromUtf8(R), QString::fromUtf8(B), Cl, QVariant()});
        Calls->SetAsInteger(Rec, Cl);
        return Rec;
    }
};

// One form with one grid that uses the tools.
class Tools : public ::testing::Test
{
protected:
    QTemporaryDir Home;
    // Declared before the form and the wrapper, so the records outlive the grid that shows them.
    Clients D;
    std::unique_ptr<QWidget> Form;
    TVirtualStringTree *T = nullptr;
    std::unique_ptr<TswVSTWrapper> W;
    TfrmWrapperTools *TW = nullptr;
    // Answers message boxes with OK, so a command that asks for confirmation does not wait for a
    // user.
    bvxtest::SinkGuard Boxes{IDOK};

    void SetUp() override
    {
        bvxtest::UsePrivateHome(Home);
        // The configuration must exist before the tools are attached and is freed only after they
        // are gone.
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("grid", stMemory, {});
        Form = std::make_unique<QWidget>();
        Form->setObjectName(QStringLiteral("frmClients"));
        auto *L = new QVBoxLayout(Form.get());
        T = new TVirtualStringTree(Form.get());
        T->setObjectName(QStringLiteral("vstData"));
        L->addWidget(T);
        Form->resize(700, 300);
        W = std::make_unique<TswVSTWrapper>(Form.get(), T);
        // The records are set before Prepare, which cannot prepare a wrapper without a record set.
        W->SetRecords(D.C.Records());
        AttachWrapperTools(W.get());
        TW = GlobalWrapperTools->Tools();
        Form->show();
        T->setFocus();
        // Makes this grid the current one. The first row and the name column are then focused,
        // since several commands take their value or column from the focused cell.
        TW->Prepare(W.get());
        T->SetFocusedNode(T->GetFirstNoInit());
        T->SetFocusedColumn(W->FindColumn("name")->Index());
    }
    // The order matters: the tools let go of the wrapper, the wrapper goes before the form that
    // owns its tree, and the configuration goes last.
    void TearDown() override
    {
        if (W)
            DetachWrapperTools(W.get());
        W.reset();
        Form.reset();
        FreeGlobalConfig();
    }
    // Record names of the rows the grid shows, in order.
    QString Rows()
    {
        QStringList Out;
        // The visibility check drops rows hidden by a filter and the node type drops group and
        // total rows, so only records are listed.
        for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N))
            if (T->IsFullyVisible(N) && W->GetNodeType(N) == ntRecord)
                Out << D.Name->AsString(W->GetNodeRecord(N));
        return Out.join(' ');
    }
    // Looks among the top-level rows of a list and returns null when there are not that many.
    PVirtualNode Row(TVirtualStringTree *L, int I)
    {
        for (PVirtualNode N = L->GetFirstChildNoInit(nullptr); N; N = L->GetNextSibling(N))
            if (int(N->Index) == I)
                return N;
        return nullptr;
    }
    // Setting the index from code does not emit activated, which Qt sends for a user's choice, so
    // the signal is emitted by hand. A missing text ends only this helper: ASSERT returns from the
    // function it stands in, and the test goes on.
    void Choose(QComboBox *C, const QString &Text)
    {
        const int I = C->findText(Text);
        ASSERT_GE(I, 0) << Text.toStdString();
        C->setCurrentIndex(I);
        emit C->activated(I);
    }
    // Also finds rows that a filter hides; null when no record has the name.
    PVirtualNode NodeOf(const char *Name)
    {
        for (PVirtualNode N = T->GetFirstNoInit(); N; N = T->GetNextNoInit(N))
            if (W->GetNodeType(N) == ntRecord && D.Name->AsString(W->GetNodeRecord(N)) == QString::fromUtf8(Name))
                return N;
        return nullptr;
    }
};

TEST_F(Tools, ManagerSharesOneToolbarPerPlacementAndGoesWithTheLastGrid)
{
    auto *T2 = new TVirtualStringTree(Form.get());
    Form->layout()->addWidget(T2);
    auto W2 = std::make_unique<TswVSTWrapper>(Form.get(), T2);
    W2->SetRecords(D.C.Records());
    AttachWrapperTools(W2.get());
    // Both grids have the same place on the same form, so they share a toolbar, while the manager
    // counts each of them.
    EXPECT_EQ(GlobalWrapperTools->ToolBars().size(), 1u);
    EXPECT_EQ(GlobalWrapperTools->RefCount(), 2);
    // Grids without menus get the tools' own menu on rows and header.
    EXPECT_EQ(T2->PopupMenu(), TW->pmManager);
    EXPECT_EQ(T2->Header().PopupMenu(), TW->pmManager);
    // The toolbar serves the grid entered last; removing it leaves the toolbar without a grid.
    GlobalWrapperTools->OnTreeEnter(GlobalWrapperTools->GetWrapperState(W2.get()));
    EXPECT_EQ(TW->CurrentWrapper, W2.get());
    EXPECT_EQ(GlobalWrapperTools->GetToolBarsListItem(W2.get())->CurrentWrapper(), W2.get());
    DetachWrapperTools(W2.get());
    EXPECT_EQ(T2->PopupMenu(), nullptr);
    // The toolbar stays because the first grid still uses it, but it does not pass to that grid by
    // itself.
    EXPECT_EQ(GlobalWrapperTools->ToolBars().front()->CurrentWrapper(), nullptr);
    // The most recently used other grid became current.
    EXPECT_EQ(TW->CurrentWrapper, W.get());
    W2.reset();
    DetachWrapperTools(W.get());
    EXPECT_EQ(GlobalWrapperTools, nullptr);
    // Attached again so that TearDown finds a manager to detach from.
    AttachWrapperTools(W.get());
    EXPECT_NE(GlobalWrapperTools, nullptr);
}

TEST_F(Tools, APlainPopupMenuGetsTheToolsSubmenuOnceAndLosesItWithTheLastGrid)
{
    // The tools must be attached anew with the menu already set, since it is at attaching that the
    // submenu is added.
    DetachWrapperTools(W.get());
    QMenu Menu;
    Menu.addAction(QStringLiteral("Открыть"));
    T->SetPopupMenu(&Menu);
    T->Header().SetPopupMenu(&Menu);
    AttachWrapperTools(W.get());
    // The same menu serves rows and header, yet the submenu is added once: 1 + 2 = 3 entries.
    EXPECT_EQ(Menu.actions().size(), 3); // own item, separator, tools submenu
    EXPECT_EQ(GlobalWrapperTools->Menues().size(), 1u);
    DetachWrapperTools(W.get());
    EXPECT_EQ(Menu.actions().size(), 1);
    // The menu is a local variable and dies with the test, so the grid must not keep it.
    T->SetPopupMenu(nullptr);
    T->Header().SetPopupMenu(nullptr);
    AttachWrapperTools(W.get());
    // The earlier tools went with the last grid; the old pointer is no longer valid.
    TW = GlobalWrapperTools->Tools();
}

TEST_F(Tools, ColumnsPageShowsHidesAndOrdersColumns)
{
    TW->acFields->Execute();
    ASSERT_EQ(TW->CurrentPage(), TW->twFields);
    EXPECT_TRUE(TW->twTools->isVisible());
    ASSERT_EQ(int(TW->vstFields->RootNodeCount()), T->Header().Columns().Count());
    // Row 1 shows the column at display position 1.
    TVirtualTreeColumn *Region = W->FindColumn("region");
    EXPECT_EQ(TW->vstFields->Text(Row(TW->vstFields, Region->Position()), 0), QStringLiteral("Регион"));
    TW->vstFields->SetCheckState(Row(TW->vstFields, Region->Position()), csUncheckedNormal);
    EXPECT_FALSE(Region->Visible());
    // Ctrl+Shift+Up moves the focused row (and its column) to the front; Ctrl+Up there does nothing.
    TW->vstFields->SetFocusedNode(Row(TW->vstFields, 2));
    // Keeps the column's index, which stays the same while its display position changes, so the
    // moves can be followed.
    const TColumnIndex Third = T->Header().Columns().ColumnFromPosition(2);
    TW->ListKeyDown(TW->vstFields, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(T->Header().Columns()[Third].Position(), 0);
    TW->ListKeyDown(TW->vstFields, Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(T->Header().Columns()[Third].Position(), 0);
    // Dropping row 0 below row 2 moves it to index 2 (the row after it shifts up).
    TW->vstFields->SetFocusedNode(Row(TW->vstFields, 0));
    TW->ListDrop(TW->vstFields, Row(TW->vstFields, 2), dmAbove);
    // The column stood at 0 and was dropped above row 2. Once it is taken out, the former row 1
    // moves up to 0, and the column lands between the two, at 1.
    EXPECT_EQ(T->Header().Columns()[Third].Position(), 1);
    TW->acFResetAll->Execute();
    EXPECT_TRUE(Region->Visible());
    // After the reset each column is back at the position equal to its index.
    EXPECT_EQ(T->Header().Columns()[Third].Position(), Third);
    EXPECT_EQ(TW->vstFields->FocusedNode(), nullptr);
}

TEST_F(Tools, SortAndGroupPagesDriveTheWrapper)
{
    TW->acSort->Execute();
    ASSERT_EQ(TW->CurrentPage(), TW->twSort);
    EXPECT_TRUE(TW->rbSortAsc->isChecked());
    EXPECT_FALSE(TW->cmbSortBy2->isEnabled());
    Choose(TW->cmbSortBy1, QStringLiteral("Звонки"));
    // Ascending by calls: 1, 2, 5, 7, 9.
    EXPECT_EQ(Rows(), QStringLiteral("Борисов Алексеев Иванов Петров Сидоров"));
    EXPECT_TRUE(TW->cmbSortBy2->isEnabled());
    TW->rbSortDesc->setChecked(true);
    // The button was checked from code, so the change handler is called by hand.
    TW->cmbSortByXChange();
    EXPECT_EQ(Rows(), QStringLiteral("Сидоров Петров Иванов Алексеев Борисов"));
    // No choice in the first combo while the second holds a column: the second moves up.
    Choose(TW->cmbSortBy2, QStringLiteral("Клиент"));
    Choose(TW->cmbSortBy1, QStringLiteral("( без сортировки )"));
    EXPECT_EQ(TW->cmbSortBy1->currentText(), QStringLiteral("Клиент"));
    // The direction is kept when the second column moves up, so the names now run in descending
    // order.
    EXPECT_EQ(Rows(), QStringLiteral("Сидоров Петров Иванов Борисов Алексеев"));

    TW->acGroup->Execute();
    ASSERT_EQ(TW->CurrentPage(), TW->twGroup);
    Choose(TW->cmbGroupBy[0], QStringLiteral("Регион"));
    EXPECT_TRUE(W->IsGrouped());
    EXPECT_EQ(W->GroupList()->GetGroupFields(), QStringLiteral("region"));
    Choose(TW->cmbGroupBy[0], QStringLiteral("( без группировки )"));
    EXPECT_FALSE(W->IsGrouped());
}

// The command works as a switch: region is added as the first level, calls as the second, and
// region given again is taken out, which leaves calls as the only level.
TEST_F(Tools, GroupByTheClickedColumnAddsOrSwitchesALevel)
{
    // Sets by hand what a click on the column would have left for the command.
    TW->CurrentField = D.Region;
    TW->Prepared2 = true;
    TW->acGroupByFieldExecute(nullptr);
    EXPECT_EQ(W->GroupList()->GetGroupFields(), QStringLiteral("region"));
    TW->CurrentField = D.Calls;
    TW->acGroupByFieldExecute(nullptr);
    EXPECT_EQ(W->GroupList()->GetGroupFields(), QStringLiteral("region;calls"));
    TW->CurrentField = D.Region;
    TW->acGroupByFieldExecute(nullptr);
    EXPECT_EQ(W->GroupList()->GetGroupFields(), QStringLiteral("calls"));
}

TEST_F(Tools, FilterWithAValueListAndFilterByCurrentValue)
{
    TW->acFilter->Execute();
    ASSERT_EQ(TW->CurrentPage(), TW->twFilter);
    auto &P = TW->FFilter;
    // No operation chosen: only the value-list button.
    P.cmbOp->setCurrentIndex(-1);
    EXPECT_TRUE(P.btnVOpen->isVisibleTo(TW->twFilter));
    EXPECT_FALSE(P.cmbValue->isVisibleTo(TW->twFilter));
    Choose(P.cmbBy, QStringLiteral("Регион"));
    // The operation is chosen by its enum value, so the entries of the combo must keep the order
    // of the enum.
    P.cmbOp->setCurrentIndex(coIn);
    QStringList Offered;
    // Stands in for the user at the value list: it notes what is offered, checks each value except
    // one, and accepts by returning true. It stays set, so the second opening below runs it again.
    TW->OnValueListAnswer = [&](TVirtualStringTree *L) {
        for (PVirtualNode N = L->GetFirstChildNoInit(nullptr); N; N = L->GetNextSibling(N)) {
            Offered << L->Text(N, 0);
            if (L->Text(N, 0) != QStringLiteral("Юг"))
                L->SetCheckState(N, csCheckedNormal);
        }
        return true;
    };
    P.btnVOpen->click();
    // Five records hold three different regions; each is offered once, in alphabetical order.
    EXPECT_EQ(Offered.join(','), QStringLiteral("Восток,Север,Юг"));
    P.btnAdd->click();
    ASSERT_EQ(W->LocalFilters()->Count(), 1);
    W->LocalFilters()->SetEnabled(true);
    // The records whose region is in the chosen list, in the order of the container.
    EXPECT_EQ(Rows(), QStringLiteral("Иванов Сидоров Борисов"));
    EXPECT_EQ(P.vst->Text(Row(P.vst, 0), 2), QStringLiteral("(Восток;Север)"));
    // The value cache follows the data: a changed value is offered at the next opening.
    D.Region->SetAsString(*D.C.Records()->begin(), QStringLiteral("Запад"));
    Offered.clear();
    P.btnVOpen->click();
    EXPECT_TRUE(Offered.contains(QStringLiteral("Запад"))) << Offered.join(',').toStdString();

    // Filter by the current value, taken from the focused cell: its own row stays.
    P.btnReset->click(); // the recorder answers OK
    EXPECT_EQ(W->LocalFilters()->Count(), 0);
    PVirtualNode Petrov = NodeOf("Петров");
    W->SelectNode(Petrov);
    W->SelectColumn(W->FindColumn("balance")->Index());
    TW->acFilterByCurValExecute(nullptr);
    EXPECT_EQ(Rows(), QStringLiteral("Петров"));
    // Again on the same column: the condition is replaced, not added.
    TW->acFilterByCurValExecute(nullptr);
    EXPECT_EQ(W->LocalFilters()->Count(), 1);
    // A lookup field is compared by what it shows: the value taken is that text, so the row
    // it was taken from stays.
    W->LocalFilters()->Clear();
    W->SelectNode(NodeOf("Сидоров"));
    W->SelectColumn(W->FindColumn("plan")->Index());
    TW->acFilterByCurValExecute(nullptr);
    // The condition holds the shown text and not the number 9 behind it; a comparison of the two
    // would hide the very row the value came from.
    EXPECT_EQ(W->LocalFilters()->Items(0)->ValueA(), QStringLiteral("план 9"));
    EXPECT_EQ(Rows(), QStringLiteral("Сидоров"));
    // Delete leaves an empty list.
    P.vst->SetFocusedNode(Row(P.vst, 0));
    TW->ListKeyDown(P.vst, Qt::Key_Delete, {});
    EXPECT_EQ(W->LocalFilters()->Count(), 0);
}

TEST_F(Tools, ConditionalFormatAndTotalsFromTheirPages)
{
    TW->acFormat->Execute();
    auto &P = TW->FFormat;
    Choose(P.cmbBy, QStringLiteral("Звонки"));
    // The apply-to column follows the condition column.
    EXPECT_EQ(TW->cmbFormatTo->currentText(), QStringLiteral("Звонки"));
    // The first entry stands for no column, and the format is stored with an empty field name.
    // That is why the colour below is asked for by the record alone.
    TW->cmbFormatTo->setCurrentIndex(0);
    P.cmbOp->setCurrentIndex(coGt);
    P.cmbValue->setEditText(QStringLiteral("6"));
    TW->cmbFormatFontBold->setChecked(true);
    TW->FormatBkColor = 0x00FFFF;
    P.btnAdd->click();
    ASSERT_EQ(W->Formattings()->Count(), 1);
    auto *F = W->Formattings()->Items(0);
    EXPECT_EQ(F->FontStyle(), FontStyles(fsBold));
    EXPECT_EQ(F->BkColor(), 0x00FFFF);
    EXPECT_TRUE(F->FormatFieldName().isEmpty());
    W->Formattings()->SetEnabled(true);
    TColor Bk = clNone;
    // Calls greater than 6: Петров has 7 and is coloured, Иванов has 5 and is not.
    EXPECT_TRUE(W->Formattings()->CheckBkColor(W->GetNodeRecord(NodeOf("Петров")), Bk));
    EXPECT_FALSE(W->Formattings()->CheckBkColor(W->GetNodeRecord(NodeOf("Иванов")), Bk));

    TW->acTotals->Execute();
    ASSERT_EQ(TW->CurrentPage(), TW->twTotals);
    Choose(TW->cmbTotalBy, QStringLiteral("Баланс"));
    TW->cmbTotalFunc->setCurrentIndex(afSum);
    TW->btnTotalAddClick();
    ASSERT_EQ(W->AggrList()->Count(), 1);
    W->AggrList()->SetEnabled(true);
    ASSERT_NE(W->TotalsNode(), nullptr);
    // Both kinds of space are removed and a comma becomes a point, so the check does not depend on
    // the locale. The sum is 10.50 + 20.25 - 3.75 + 100.00 + 0.01 = 127.01.
    EXPECT_EQ(T->Text(W->TotalsNode(), W->FindColumn("balance")->Index()).remove(QChar(0xA0)).remove(' ').replace(',', '.'),
              QStringLiteral("127.01"));
    EXPECT_EQ(TW->vstTotals->Text(Row(TW->vstTotals, 0), 1), QStringLiteral("сумма"));
    // An invalid add beeps and changes nothing.
    TW->cmbTotalBy->setCurrentIndex(-1);
    TW->btnTotalAddClick();
    EXPECT_EQ(W->AggrList()->Count(), 1);
}

TEST_F(Tools, OnOffCommandsOpenThePageOnlyWhenSwitchingOn)
{
    // With the window hidden there is no current page, so the command both switches the filter and
    // opens its page.
    TW->HideToolsWindow();
    TW->acFilterOnOff->Execute();
    EXPECT_TRUE(W->LocalFilters()->Enabled());
    EXPECT_EQ(TW->CurrentPage(), TW->twFilter);
    TW->HideToolsWindow();
    TW->acFilterOnOff->Execute();
    EXPECT_FALSE(W->LocalFilters()->Enabled());
    // Switching off leaves the window closed.
    EXPECT_EQ(TW->CurrentPage(), nullptr);
    // With another page shown the command only opens the filters page.
    TW->acFormat->Execute();
    TW->acFilterOnOff->Execute();
    // The filter was off and stays off: this press was spent on opening the page, and only another
    // one would switch it.
    EXPECT_FALSE(W->LocalFilters()->Enabled());
    EXPECT_EQ(TW->CurrentPage(), TW->twFilter);
}

TEST_F(Tools, CopyCellRowColumnAndAllThroughTheClipboard)
{
    W->SelectNode(NodeOf("Петров"));
    W->SelectColumn(W->FindColumn("region")->Index());
    TW->acCopyCellExecute(nullptr);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Юг"));
    TW->acCopyRowExecute(nullptr);
    // A copied row has its cells in quotes with tabs between them, while a single cell was copied
    // without quotes.
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("\"Петров\"\t\"Юг\"")))
        << QApplication::clipboard()->text().toStdString();
    // A filtered grid still copies every record of the column.
    W->LocalFilters()->BeginUpdate();
    auto *Fl = W->LocalFilters()->AddItem();
    Fl->SetFieldName("region");
    Fl->SetOperation(coEq);
    Fl->SetValueA("Юг");
    Fl->SetEnabled(true);
    W->LocalFilters()->SetEnabled(true);
    W->LocalFilters()->EndUpdate();
    TW->acCopyColumnExecute(nullptr);
    // The filter leaves two rows, but five values are copied, in the order of the records.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Север\r\nЮг\r\nСевер\r\nЮг\r\nВосток"));
    TW->acCopyAllExecute(nullptr);
    const QStringList Lines = QApplication::clipboard()->text().split(QStringLiteral("\r\n"));
    // One line of captions and five records, again in spite of the filter.
    ASSERT_EQ(Lines.size(), 6);
    EXPECT_TRUE(Lines[0].startsWith(QStringLiteral("Клиент\tРегион")));
}

// The search starts beside the focused row and wraps at both ends. From Сидоров, the third row,
// "Иван" is found in the first one only by going round; backwards from that first row the search
// goes on at the last, Борисов, which contains "ов".
TEST_F(Tools, SearchFindsWrapsAndKeepsAHistory)
{
    TW->acSearch->Execute();
    ASSERT_EQ(TW->CurrentPage(), TW->twSearch);
    W->SelectNode(NodeOf("Сидоров"));
    // Down past the last row continues at the first.
    TW->edSearchText->setEditText(QStringLiteral("Иван"));
    TW->btnSearchNextClick();
    EXPECT_EQ(D.Name->AsString(W->CurrentRecord()), QStringLiteral("Иванов"));
    // The only match is the focused row: a beep and the focus stays.
    TW->btnSearchNextClick();
    EXPECT_EQ(D.Name->AsString(W->CurrentRecord()), QStringLiteral("Иванов"));
    // Backwards.
    TW->edSearchText->setEditText(QStringLiteral("ов"));
    TW->btnSearchNextClick(true);
    EXPECT_EQ(D.Name->AsString(W->CurrentRecord()), QStringLiteral("Борисов"));
    // History: a short text is not kept, a repeated one once, at the top.
    TW->edSearchText->setEditText(QStringLiteral("Иван"));
    TW->btnSearchNextClick();
    int Ivan = 0;
    for (int i = 0; i < TW->edSearchText->count(); ++i)
        Ivan += TW->edSearchText->itemText(i) == QStringLiteral("Иван");
    // The text was searched for more than once but is listed once, and its last use brings it back
    // to the top.
    EXPECT_EQ(Ivan, 1);
    EXPECT_EQ(TW->edSearchText->itemText(0), QStringLiteral("Иван"));
    EXPECT_EQ(TW->edSearchText->findText(QStringLiteral("ов")), -1);
}

TEST_F(Tools, TheFloatingWindowComesBackWhereItWas)
{
    TW->acSearch->Execute();
    ASSERT_TRUE(TW->twTools->isVisible());
    TW->twTools->move(123, 77);
    // Lets the move be delivered before the position is read and the tools go away.
    QApplication::processEvents();
    const QPoint Was = TW->twTools->pos();
    // The last grid goes: the tools go with it; the next grid makes them anew.
    DetachWrapperTools(W.get());
    QApplication::processEvents();
    ASSERT_EQ(GlobalWrapperTools, nullptr);
    AttachWrapperTools(W.get());
    TW = GlobalWrapperTools->Tools();
    EXPECT_FALSE(TW->twTools->isVisible());
    // The window is a new one, so its position must have been kept outside the tools that were
    // deleted.
    EXPECT_EQ(TW->twTools->pos(), Was);
}

// Without strict, words split by a space must each occur, in any order, and a mask must cover the
// whole cell: "a*" takes "abc" but not "cab". Strict compares whole texts and still ignores letter
// case, as "abc" against "ABC" shows; only the case option makes case count.
TEST(ToolsTextMatcher, MatchingRules)
{
    struct Case
    {
        const char *Name, *Text, *Cell;
        TQuickFilterOptions Options;
        bool Match;
    } Cases[] = {
        {"substring", "ван", "Иванов", 0, true},
        {"letter case ignored", "ИВАН", "Иванов", 0, true},
        {"letter case kept", "ИВАН", "Иванов", qfoCaseSensitivity, false},
        {"two words in any order", "a b", "b and a", 0, true},
        {"mask over the whole text", "a*", "abc", 0, true},
        {"mask not inside", "a*", "cab", 0, false},
        {"strict whole text", "abc", "ABC", qfoStrict, true},
        {"strict, not a part", "abc", "abcd", qfoStrict, false},
        {"a blank cell never", " ", " ", 0, false},
    };
    for (const Case &C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(TToolsTextMatcher(QString::fromUtf8(C.Text), C.Options).Matches(QString::fromUtf8(C.Cell)), C.Match);
    }
}

TEST_F(Tools, PrintedPagesArePagedAndEscaped)
{
    // A sixth record whose name looks like markup: it must reach the page as text and not as a
    // tag.
    D.Add("<b>Хакер</b> & Co", "Юг", "1", 1);
    // The first number is the starting row and the second the rows per page, so this page holds
    // rows 0 and 1; the one below starts at row 4 and ends with the added record.
    const QString First = GridPageHtml(T, QStringLiteral("Клиенты <x>"), 0, 2);
    EXPECT_TRUE(First.contains(QStringLiteral("Клиенты &lt;x&gt;")));
    EXPECT_TRUE(First.contains(QStringLiteral("Иванов")));
    EXPECT_FALSE(First.contains(QStringLiteral("Сидоров"))); // the third row is on the next page
    const QString Last = GridPageHtml(T, QString(), 4, 2);
    EXPECT_TRUE(Last.contains(QStringLiteral("&lt;b&gt;Хакер&lt;/b&gt; &amp; Co"))) << Last.toStdString();
    EXPECT_FALSE(Last.contains(QStringLiteral("<b>Хакер")));
    // Six rows at two a page: three pages.
    QTemporaryDir Dir;
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setOutputFormat(QPrinter::PdfFormat);
    Printer.setOutputFileName(Dir.filePath(QStringLiteral("grid.pdf")));
    PrintGridPages(T, QStringLiteral("Клиенты"), &Printer, 2);
    QFile Pdf(Printer.outputFileName());
    ASSERT_TRUE(Pdf.open(QIODevice::ReadOnly));
    // The line break after the word keeps the /Pages entry of the PDF out of the count.
    EXPECT_EQ(Pdf.readAll().count("/Type /Page\n"), 3);
}

// The print command previews, in landscape, what the grid shows: its visible columns, the rows
// its filter leaves, texts as they are, under the container's caption.
TEST_F(Tools, PrintPreviewsTheVisibleColumnsAndRows)
{
    D.Add("<b>Хакер</b> & Co", "Юг", "1", 1);
    W->FindColumn("balance")->SetVisible(false);
    W->LocalFilters()->BeginUpdate();
    auto *Fl = W->LocalFilters()->AddItem();
    Fl->SetFieldName("region");
    Fl->SetOperation(coEq);
    Fl->SetValueA("Юг");
    Fl->SetEnabled(true);
    W->LocalFilters()->SetEnabled(true);
    W->LocalFilters()->EndUpdate();

    QString Shown;
    bool Previewed = false;
    // The print command opens a modal dialog and does not return until it closes, so the checks
    // inside it must come from a timer that fires in the dialog's own event loop.
    QTimer Poll;
    QObject::connect(&Poll, &QTimer::timeout, [&] {
        // Any other dialog is closed too, so that a wrong one fails the test instead of waiting.
        auto *Modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!Modal)
            return;
        Previewed = qobject_cast<TfrmHTMLPrintPreview *>(Modal) != nullptr;
        // The hidden viewer on the grid's window holds the document being previewed.
        for (QTextBrowser *V : Form->findChildren<QTextBrowser *>())
            if (!V->isVisible())
                Shown = V->document()->toPlainText();
        // Ends the dialog's loop; without this the print command would never return.
        Modal->reject();
    });
    // Has to start before the command, which blocks.
    Poll.start(20);
    TW->acPrintExecute(nullptr);
    Poll.stop();
    ASSERT_TRUE(Previewed);
    EXPECT_EQ(HtmlPrinter().pageLayout().orientation(), QPageLayout::Landscape);
    const QStringList Lines = Shown.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(Lines.isEmpty()) << Shown.toStdString();
    // The container's caption is "Клиенты|Клиент"; the part before the bar becomes the title.
    EXPECT_EQ(Lines.first().trimmed(), QStringLiteral("Клиенты"));
    for (const char *Text : {"Клиент", "Регион", "Звонки", "Петров", "Алексеев", "<b>Хакер</b> & Co"})
        EXPECT_TRUE(Shown.contains(QString::fromUtf8(Text))) << Text << "\n" << Shown.toStdString();
    // The hidden column and the filtered-out rows are not printed.
    for (const char *Text : {"Баланс", "20.25", "Иванов", "Сидоров", "Борисов"})
        EXPECT_FALSE(Shown.contains(QString::fromUtf8(Text))) << Text << "\n" << Shown.toStdString();
}

// Sets up a total, a filter condition, a format and a sort order first, so that the pages have
// something to show, then opens each page by its action and saves a picture of it.
TEST_F(Tools, PagesShot)
{
    W->AggrList()->BeginUpdate();
    W->AggrList()->AddItem()->SetAsString(QStringLiteral("1 1 balance"));
    W->AggrList()->SetEnabled(true);
    W->AggrList()->EndUpdate();
    auto *Fl = W->LocalFilters()->AddItem();
    Fl->SetFieldName("region");
    Fl->SetOperation(coBetween);
    Fl->SetValueA("А");
    Fl->SetValueB("Т");
    auto *Fm = W->Formattings()->AddItem();
    Fm->SetFieldName("calls");
    Fm->SetOperation(coGt);
    Fm->SetValueA("6");
    Fm->SetBkColor(0x80FFFF);
    Fm->SetFontStyle(FontStyles(fsBold));
    W->SortByFields(QStringLiteral("name"), TbuAutoSortMode::asAscending, false);
    const std::pair<TbvxAction *, const char *> Pages[] = {
        {TW->acFields, "ToolsColumnsPage"}, {TW->acSort, "ToolsSortPage"},     {TW->acGroup, "ToolsGroupPage"},
        {TW->acFilter, "ToolsFiltersPage"}, {TW->acFormat, "ToolsFormatsPage"}, {TW->acTotals, "ToolsTotalsPage"},
        {TW->acSearch, "ToolsSearchPage"}};
    for (const auto &[A, Name] : Pages) {
        A->Execute();
        // Lets the page be laid out and painted before the picture is taken.
        QApplication::processEvents();
        ASSERT_TRUE(TW->twTools->isVisible()) << Name;
        bvxtest::SaveShot(TW->twTools, QString::fromLatin1(Name));
    }
    bvxtest::SaveShot(Form.get(), QStringLiteral("ToolsGridToolbar"));
}

} // namespace

namespace {

TEST_F(Tools, CalculatedTotalsOpenInAWindowThatOwnsTheirContainer)
{
    W->AggrList()->BeginUpdate();
    W->AggrList()->AddItem()->SetAsString(QStringLiteral("1 1 balance"));
    W->AggrList()->SetEnabled(true);
    W->AggrList()->EndUpdate();
    TW->acTotalsCalcExecute(nullptr);
    TswDataForm *Form2 = nullptr;
    // The command returns nothing, so its window is looked for among the top-level widgets.
    for (QWidget *Wd : QApplication::topLevelWidgets())
        if (auto *F = qobject_cast<TswDataForm *>(Wd))
            Form2 = F;
    ASSERT_NE(Form2, nullptr);
    auto *Frame = qobject_cast<TswDataFrameWrapper *>(Form2->Frame());
    ASSERT_NE(Frame, nullptr);
    ASSERT_NE(Frame->Container(), nullptr);
    EXPECT_TRUE(Frame->Container()->Caption().startsWith(QStringLiteral("Итоги: "))) << qPrintable(Frame->Container()->Caption());
    // One total over an ungrouped grid makes one record.
    EXPECT_EQ(Frame->Container()->Records()->RecordCount(), 1);
    EXPECT_TRUE(Frame->AutoFreeContainer());
    // The frame owns the container, so the test deletes only the form; freeing the container here
    // as well would free it twice.
    delete Form2; // frees the container once
}

} // namespace

namespace {

TEST_F(Tools, PreparingFollowsTheGridsAndThePageFollowsTheGridInUse)
{
    // A grid without a record set cannot be prepared; a shown page closes.
    auto *T2 = new TVirtualStringTree(Form.get());
    Form->layout()->addWidget(T2);
    auto W2 = std::make_unique<TswVSTWrapper>(Form.get(), T2);
    // Attached without SetRecords on purpose.
    AttachWrapperTools(W2.get());
    TW->acTotals->Execute();
    ASSERT_TRUE(TW->twTools->isVisible());
    TW->Prepare(W2.get());
    EXPECT_FALSE(TW->Prepared);
    EXPECT_FALSE(TW->twTools->isVisible());
    // With a record set it is; the grid in use going away hands the page to the grid used before.
    W2->SetRecords(D.C.Records());
    // The order of these two calls makes the first grid the one used before, to which the page
    // must return.
    TW->Prepare(W.get());
    TW->Prepare(W2.get());
    TW->acTotals->Execute();
    ASSERT_EQ(TW->CurrentWrapper, W2.get());
    DetachWrapperTools(W2.get());
    EXPECT_EQ(TW->CurrentWrapper, W.get());
    // The page itself stays the same; only the grid it works on changes.
    EXPECT_EQ(TW->CurrentPage(), TW->twTotals);
    EXPECT_TRUE(TW->twTools->isVisible());
    // Esc in the floating window closes it.
    QKeyEvent Esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(TW->twTools, &Esc);
    EXPECT_FALSE(TW->twTools->isVisible());
    EXPECT_EQ(TW->CurrentPage(), nullptr);
}

TEST_F(Tools, ToolbarCommandsActOnTheirOwnGrid)
{
    TToolBarsListItem *TB = GlobalWrapperTools->GetToolBarsListItem(W.get());
    // Toolbar actions are looked up by name, and each toolbar has its own.
    TbvxAction *Filter = TB->Action(QStringLiteral("tbacFilterOnOff"));
    ASSERT_NE(Filter, nullptr);
    // The grid's form has the toolbar's shortcuts while it is the grid in use, on the grid only.
    EXPECT_EQ(Filter->shortcut(), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_F));
    EXPECT_EQ(Filter->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    EXPECT_TRUE(T->actions().contains(Filter));
    // With no current grid the shortcuts are taken off the toolbar, so they cannot act on a grid
    // that is not in use.
    TW->Prepare(nullptr);
    EXPECT_TRUE(Filter->shortcut().isEmpty());
    // Its update shows its own grid's state, and pressing it makes that grid current first.
    W->LocalFilters()->SetEnabled(true);
    Filter->Update();
    EXPECT_TRUE(Filter->isEnabled());
    EXPECT_TRUE(Filter->isChecked());
    // No grid is current at this point. The command first makes its own grid current and then
    // switches off the filter that was switched on above.
    Filter->Execute();
    EXPECT_EQ(TW->CurrentWrapper, W.get());
    EXPECT_FALSE(W->LocalFilters()->Enabled());
}

} // namespace

namespace {

// Covers both orders of destruction without a detach: a wrapper deleted before its tree, and a
// tree deleted before its wrapper. In each case the manager must drop the entry by itself, so the
// count returns to 1, the fixture's own grid.
TEST_F(Tools, AGridOrWrapperThatGoesLeavesTheTools)
{
    auto *T2 = new TVirtualStringTree(Form.get());
    auto W2 = std::make_unique<TswVSTWrapper>(Form.get(), T2);
    W2->SetRecords(D.C.Records());
    AttachWrapperTools(W2.get());
    TW->Prepare(W2.get());
    TW->acFields->Execute();
    W2.reset(); // without detaching
    EXPECT_EQ(GlobalWrapperTools->RefCount(), 1);
    // The tools held the deleted wrapper as current with a page open, so they must move to the
    // remaining grid and keep no dangling pointer.
    EXPECT_EQ(TW->CurrentWrapper, W.get());
    delete T2;
    auto *T3 = new TVirtualStringTree(Form.get());
    auto W3 = std::make_unique<TswVSTWrapper>(Form.get(), T3);
    AttachWrapperTools(W3.get());
    delete T3; // the grid first
    EXPECT_EQ(GlobalWrapperTools->RefCount(), 1);
    // The wrapper outlived its tree, so its destructor must not touch the tree, nor take it off
    // the tools a second time.
    W3.reset();
}

} // namespace
