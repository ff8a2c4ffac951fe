/*
 * Drives the data frames and the dialogs around them over five account rows held in memory,
 * without a database. A test either builds a frame by itself and takes it through Init, Open and
 * Done, or lets the fixture place a frame with granted rights inside a form. Actions and buttons
 * follow the selection when the test asks for an update, so most checks come right after such a
 * call. Modal choosers block their caller and are therefore worked by a timer that fires inside
 * their own event loop.
 */
#include "ui/grid_frames.h"

#include "ui/data_form_dialog.h"
#include "ui/wrapper_tools.h"

#include "base/global_config.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include "private_home.h"
#include "qt_printers.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

namespace {

struct Accounts
{
    // Has no database behind it. It is declared before the fields because their initializers
    // create them in it.
    TbuDataContainer C{nullptr, QStringLiteral("accounts")};
    TbuField *Id = C.CreateField("id", fkData, ftuInt64, ffuPrimaryKey);
    TbuField *Name = C.CreateField("name", fkData, ftuString);
    TbuField *Locked = C.CreateField("locked", fkData, ftuInteger);
    // The rows' own rights: a closed account may be neither changed nor deleted.
    TbuField *CanChng = C.CreateField("can_chng", fkData, ftuInteger);
    // The two rights columns are hidden in the constructor, yet the frame still reads them to
    // decide which actions a row permits.
    TbuField *CanDel = C.CreateField("can_del", fkData, ftuInteger);
    Accounts()
    {
        Id->SetCaption(QStringLiteral("Номер"));
        Name->SetCaption(QStringLiteral("Абонент"));
        Name->SetWidth(20);
        Locked->SetCaption(QStringLiteral("Закрыт"));
        CanChng->SetVisible(false);
        CanDel->SetVisible(false);
        const char *Names[] = {"Иванов", "Петров", "Сидоров", "Кузнецова", "Смирнов"};
        for (int i = 0; i < 5; ++i) {
            // Only the row with index 2 is closed: it gets 0 for both rights and 1 for "locked",
            // the others the reverse.
            const QVariant Open(i == 2 ? 0 : 1);
            // The values stand in the order in which the fields were created. The ids begin at
            // 7000000000, which does not fit into 32 bits, so a narrowed id would no longer find
            // its row.
            C.AddRecord({QVariant(qint64(7000000000LL + i)), QString::fromUtf8(Names[i]), QVariant(i == 2 ? 1 : 0), Open,
                         Open});
        }
    }
};

// The rights layer needs a session; here every verb is granted and read-only still forbids the
// changing ones. The rows' own rights still come from their fields.
class AccountsFrame : public TswDataFrameWrapper
{
public:
    using TswDataFrameWrapper::TswDataFrameWrapper;
    // Viewing is granted even when the frame is read-only; every other verb needs a frame that is
    // not.
    bool Allow(TAllowVerb Verb) override { return Verb == avView || !ReadOnly(); }
};

class Frames : public ::testing::Test
{
protected:
    QTemporaryDir Home;
    // Belongs to the fixture, so the rows outlive the frames and forms that the tests create in
    // their bodies.
    Accounts D;
    void SetUp() override
    {
        bvxtest::UsePrivateHome(Home);
        // The "accounts" section is registered as held in memory. A layout test therefore has to
        // save and load within one store, without recreating it in between.
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("accounts", stMemory, {});
    }
    void TearDown() override { FreeGlobalConfig(); }

    // A form of the given type over a wrapper frame of the accounts; Setup runs on the new frame
    // before its Init.
    std::unique_ptr<TswDataForm> Host(TswDlgType Type, TswDlgOptions Options,
                                      const std::function<void(TswDataFrameWrapper *)> &Setup,
                                      const TswDataFormClass &FormClass = {})
    {
        // The function captures by reference, the Setup argument included, so it may run only
        // while Host is still running.
        const TswDataFrameClass Cls{&TswDataFrameWrapper::staticMetaObject, [&](QObject *O) -> TswDataFrame * {
                                        auto *F = new AccountsFrame(O);
                                        F->setObjectName("accounts");
                                        F->SetRecords(D.C.Records());
                                        if (Setup)
                                            Setup(F);
                                        return F;
                                    }};
        // The caller owns the form. Tests reach the frame through Form->Frame() and must not use
        // it after the form is gone.
        return std::unique_ptr<TswDataForm>(CreateFramer(nullptr, Cls, Type, Options, FormClass));
    }
};

// Handed over as OnInit instead of being called in Setup, which runs before the frame's Init. The
// cast holds because the frames made by Host derive from TswDataFrameVST.
void AllowDefaults(TswDataFrame *X) { static_cast<TswDataFrameVST *>(X)->AllowActions("Default", true); }

TEST_F(Frames, RightsOfEverySelectedRowDecideAndAreTestedOncePerChange)
{
    auto Form = Host(dtDialog, {}, [](TswDataFrameWrapper *F) { F->OnInit = AllowDefaults; });
    auto *Dlg = qobject_cast<TswDataFormDialog *>(Form.get());
    ASSERT_NE(Dlg, nullptr);
    auto *F = static_cast<TswDataFrameWrapper *>(Form->Frame());
    F->Open();
    F->AllowActions({F->acView, F->acEdit, F->acDelete}, true, true);
    // Has to be on before several ids are selected.
    F->SetMultiSelect(true);
    TPKIntArray Ids = {7000000000LL, 7000000001LL};
    // The first two accounts are open, so both rights hold for the whole selection and editing and
    // deleting are enabled.
    F->Wrapper()->SelectIDs(Ids, D.Id);
    F->vstData->SetFocusedNode(F->vstData->GetFirstSelected());
    F->UpdateActions();
    EXPECT_TRUE(F->acEdit->isEnabled());
    EXPECT_TRUE(F->acDelete->isEnabled());
    // Adds the closed account. One row without the right is enough to disable both actions for all
    // three, while viewing does not depend on these fields.
    Ids.push_back(7000000002LL);
    F->Wrapper()->SelectIDs(Ids, D.Id);
    F->UpdateActions();
    EXPECT_FALSE(F->acEdit->isEnabled());
    EXPECT_FALSE(F->acDelete->isEnabled());
    EXPECT_TRUE(F->acView->isEnabled());
    // The counter is read after an update has already worked out the rights of this selection, so
    // any further run would show as a higher number.
    const int Runs = F->SelectionRightsRuns();
    for (int i = 0; i < 5; ++i)
        F->UpdateActions();
    EXPECT_EQ(F->SelectionRightsRuns(), Runs) << "idle passes reuse the rights of an unchanged selection";
    // Read-only forbids editing whatever the rows say.
    F->Wrapper()->SelectIDs({7000000000LL}, D.Id);
    F->SetReadOnly(true);
    F->UpdateActions();
    EXPECT_FALSE(F->acEdit->isEnabled());
    EXPECT_TRUE(F->acView->isEnabled());
    EXPECT_EQ(Dlg->edSimpleInfo->text(), "Записей: 5; Выделено: 1");
}

TEST_F(Frames, LayoutIsSavedOnCloseAndLoadedOnOpen)
{
    {
        TswDataFrameWrapper F;
        F.SetRegName("accounts");
        F.SetRecords(D.C.Records());
        F.Init();
        F.Open();
        F.Wrapper()->SortList()->SortByFields("name", TbuAutoSortMode::asDescending);
        F.Done();
    }
    // Read after Done, which wrote the sort order. The name of the sorted field is part of the
    // text, as the "id" in the test below shows.
    EXPECT_EQ(GlobalConfig()->ReadWString("accounts", "grid.sortlist", ""), "1\r\n1 1 name\r\n");
    TswDataFrameWrapper F;
    F.SetRegName("accounts");
    F.SetRecords(D.C.Records());
    F.Init();
    F.Open();
    // In descending order Смирнов comes first, where the unsorted rows would begin with Иванов.
    // The second frame finds the order because it uses the same registration name.
    EXPECT_EQ(D.Name->AsString(F.Wrapper()->GetNodeRecord(F.vstData->GetFirstNoInit())), "Смирнов");
    F.Done();
}

TEST_F(Frames, AFrameDestroyedWhileOpenStillSavesItsLayout)
{
    {
        TswDataFrameWrapper F;
        F.SetRegName("accounts");
        F.SetRecords(D.C.Records());
        F.Init();
        F.Open();
        F.Wrapper()->SortList()->SortByFields("id", TbuAutoSortMode::asDescending);
    } // no Close, no Done: the frame's own steps still run
    // Can be read only after the scope has closed, since it is the frame's destruction that writes
    // it.
    EXPECT_EQ(GlobalConfig()->ReadWString("accounts", "grid.sortlist", ""), "1\r\n1 1 id\r\n");
}

TEST_F(Frames, WrapperJoinsTheToolsInItsDockAndLeavesThemWhenDone)
{
    {
        TswDataFrameWrapper F;
        F.SetRegName("accounts");
        F.SetRecords(D.C.Records());
        F.Init();
        TswVSTWrapper *W = F.Wrapper();
        ASSERT_TRUE(W->OnToolsNotice) << "the tools hold the wrapper";
        QToolBar *Bar = FindWrapperToolsToolBar(W);
        ASSERT_NE(Bar, nullptr);
        EXPECT_TRUE(F.dckTools->isAncestorOf(Bar));
        // The frame itself is never shown, so isVisible would be false in either case. isVisibleTo
        // asks whether the bar would appear together with the frame.
        EXPECT_FALSE(Bar->isVisibleTo(&F)); // not shown on create by default
        F.Open();
        QList<int> Kinds;
        auto Tools = W->OnToolsNotice;
        // The tools' own handler is kept and called after noting the kind, so they go on working.
        // Kinds and Tools are captured by reference and die before F, which is why Done has to end
        // the wrapper inside this scope.
        W->OnToolsNotice = [&](TCustomVSTWrapper *S, quint8 K) { Kinds << K; Tools(S, K); };
        W->GroupList()->GroupByFields("locked", false);
        EXPECT_TRUE(Kinds.contains(wtnGroup));
        F.Done();
        // The wrapper is gone with the frame's end; the tools keep no bar of it.
        EXPECT_EQ(F.Wrapper(), nullptr);
        EXPECT_EQ(FindWrapperToolsToolBar(W), nullptr) << "left the tools";
    }
    {
        TswDataFrameWrapper Off;
        // Set before Init, because that is when the wrapper joins the tools.
        Off.SetUseTools(false);
        Off.Init();
        EXPECT_FALSE(Off.Wrapper()->OnToolsNotice);
        Off.Done();
    }
}

TEST_F(Frames, CheckBoxesCountInTheStatusAndEnableSelect)
{
    TswDataFrameWrapper F;
    F.SetRegName("accounts");
    F.SetRecords(D.C.Records());
    F.Init();
    QString Caption, Hint;
    F.GetSimpleInfo(Caption, Hint);
    EXPECT_TRUE(Caption.isEmpty()) << "nothing before the data is loaded";
    F.Open();
    F.SetMultiSelect(true);
    F.SetCheckSupport(true);
    EXPECT_TRUE(F.CheckSupport());
    EXPECT_EQ(F.Wrapper()->CheckType(), ctCheckBox);
    F.acSelect->setVisible(true);
    F.acSelect->Update();
    EXPECT_FALSE(F.acSelect->isEnabled()) << "a check list is chosen from once something is checked";
    // Checks Петров and Кузнецова; the selection below takes Иванов.
    F.Wrapper()->CheckRecords({D.C.Records()->At(1), D.C.Records()->At(3)});
    F.acSelect->Update();
    EXPECT_TRUE(F.acSelect->isEnabled());
    F.vstData->SetSelected(F.Wrapper()->NodeOfRecord(D.C.Records()->At(0)), true);
    // The text "нов" is found in Иванов and Смирнов, hence 2 of 5. Both checked rows are filtered
    // out and are still counted as checked.
    F.Wrapper()->QuickFilter()->SetParams("нов", -1, 0);
    F.GetSimpleInfo(Caption, Hint);
    EXPECT_EQ(Caption, "Записей: 2 из 5; Выделено: 1; Отмечено: 2");
    F.SetCheckSupport(false);
    EXPECT_EQ(F.Wrapper()->CheckType(), ctNone);
    F.Done();
}

TEST_F(Frames, RefreshTakesF5InItsOwnWindow)
{
    auto Form = Host(dtDialog, {}, [](TswDataFrameWrapper *F) {
        F->SetCanRefresh(true);
        F->AllowAction(F->acRefresh, true);
    });
    auto *F = static_cast<TswDataFrameWrapper *>(Form->Frame());
    int Refreshed = 0;
    F->OnRefresh = [&](TswDataFrame *) { ++Refreshed; };
    Form->show();
    // The window is made active and the grid focused, since the action takes its shortcut
    // according to the window it is in.
    QApplication::setActiveWindow(Form.get());
    F->vstData->setFocus();
    QApplication::processEvents();
    F->UpdateActions();
    F->UpdateActions();
    EXPECT_TRUE(F->acRefresh->isVisible());
    EXPECT_TRUE(F->acRefresh->isEnabled());
    EXPECT_EQ(F->acRefresh->shortcut(), QKeySequence(Qt::Key_F5)) << "the dialog is not the main window";
    // A disabled action ignores trigger(), so the count of 1 also confirms that it was enabled.
    F->acRefresh->trigger();
    EXPECT_EQ(Refreshed, 1);
    F->SetCanRefresh(false);
    F->UpdateActions();
    EXPECT_FALSE(F->acRefresh->isEnabled());
}

// Runs F on the modal chooser once it is open.
void WhenChooserOpen(const std::function<void(TswDataFormDialog *, TswDataFrameWrapper *)> &F)
{
    // The function is copied into the timer's closure, since the caller's temporary object is gone
    // by the time it fires.
    QTimer::singleShot(0, [F] {
        auto *D = qobject_cast<TswDataFormDialog *>(QApplication::activeModalWidget());
        if (!D) {
            ADD_FAILURE() << "no chooser open";
            return;
        }
        // Closes the chooser after ten seconds if the steps did not, so a failing test ends
        // instead of hanging. The timer is bound to the dialog and does nothing once that is
        // destroyed.
        QTimer::singleShot(10000, D, [D] { D->btnCancel->click(); });
        F(D, static_cast<TswDataFrameWrapper *>(D->Frame()));
    });
}

TEST_F(Frames, ChoosersReturnTheChosenRecordOnlyOnOk)
{
    // Goes in as the record to open on and comes out as the chosen one.
    TbuRecord R = D.C.Records()->At(0);
    WhenChooserOpen([&](TswDataFormDialog *Dlg, TswDataFrameWrapper *F) {
        EXPECT_EQ(F->CurrentRecord(), D.C.Records()->At(0)) << "opens on the given record";
        F->SetCurrentRecord(D.C.Records()->At(3));
        F->UpdateActions();
        EXPECT_EQ(F->vstData->SelectedCount(), 1u) << "going to a record leaves it the only one selected";
        EXPECT_TRUE(Dlg->btnOk->isEnabled());
        Dlg->btnOk->click();
    });
    EXPECT_TRUE(ChooseRecord(nullptr, D.C.Records(), R));
    EXPECT_EQ(R, D.C.Records()->At(3));

    WhenChooserOpen([&](TswDataFormDialog *Dlg, TswDataFrameWrapper *) { Dlg->btnCancel->click(); });
    EXPECT_FALSE(ChooseRecord(nullptr, D.C.Records(), R));
    // Still the record from the first choice: cancelling leaves the variable as it was.
    EXPECT_EQ(R, D.C.Records()->At(3));

    std::vector<TbuRecord> List;
    WhenChooserOpen([&](TswDataFormDialog *Dlg, TswDataFrameWrapper *F) {
        F->UpdateActions();
        EXPECT_FALSE(Dlg->btnOk->isEnabled()) << "nothing checked yet";
        F->vstData->SetCheckState(F->Wrapper()->NodeOfRecord(D.C.Records()->At(2)), csCheckedNormal);
        F->UpdateActions();
        EXPECT_TRUE(Dlg->btnOk->isEnabled());
        Dlg->btnOk->click();
    });
    EXPECT_TRUE(ChooseCheckedRecords(nullptr, D.C.Records(), List));
    // Only the checked row is returned, not the row that happens to be current.
    EXPECT_EQ(List, std::vector<TbuRecord>{D.C.Records()->At(2)});
}

struct ButtonCase
{
    const char *Name;
    TswDlgButtons Buttons;
    bool SelectMode;
    const char *Ok, *Cancel;
    // Tell whether the panel around the button is shown, not whether the button is enabled.
    bool OkShown, ApplyShown;
};

class DialogButtons : public Frames, public ::testing::WithParamInterface<ButtonCase>
{
};

TEST_P(DialogButtons, SetsAndCaptions)
{
    const ButtonCase &K = GetParam();
    TswDataFormDialog Dlg(nullptr, K.SelectMode ? TswDlgOptions(doSelectMode) : TswDlgOptions());
    Dlg.SetDialogButtonsProperty(K.Buttons);
    EXPECT_EQ(Dlg.btnOk->text(), QString::fromUtf8(K.Ok));
    EXPECT_EQ(Dlg.btnCancel->text(), QString::fromUtf8(K.Cancel));
    // The dialog is never shown here, so isVisible would be false for everything. isHidden tells
    // only whether the panel itself was switched off.
    EXPECT_EQ(!Dlg.pnlOk->isHidden(), K.OkShown);
    EXPECT_EQ(!Dlg.pnlApply->isHidden(), K.ApplyShown);
}

// With Cancel alone its caption becomes "Закрыть", and select mode turns OK into "Выбрать". The
// last argument names the tests after the cases, so a name must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, DialogButtons,
    ::testing::Values(ButtonCase{"ReadOnly", dbCancel, false, "OK", "Закрыть", false, false},
                      ButtonCase{"Select", TswDlgButtons(dbOk) | dbCancel, true, "Выбрать", "Отмена", true, false},
                      ButtonCase{"Edit", TswDlgButtons(dbOk) | dbCancel | dbApply, false, "OK", "Отмена", true, true}),
    [](const auto &I) { return std::string(I.param.Name); });

TEST_F(Frames, OkAndCancelCloseWithTheirResults)
{
    TswDataFormDialog Dlg;
    Dlg.show();
    QTest::mouseClick(Dlg.btnOk, Qt::LeftButton);
    // The result is set even though the dialog was opened with show() and not modally.
    EXPECT_EQ(Dlg.ModalResult(), mrOk);
    TswDataFormDialog Dlg2;
    Dlg2.show();
    QTest::mouseClick(Dlg2.btnCancel, Qt::LeftButton);
    EXPECT_EQ(Dlg2.ModalResult(), mrCancel);
    int Applied = 0;
    auto Form = Host(dtDialog, {}, [&](TswDataFrameWrapper *F) { F->OnApply = [&](TswDataFrame *) { ++Applied; }; });
    auto *Dlg3 = static_cast<TswDataFormDialog *>(Form.get());
    Dlg3->SetDialogButtonsProperty(TswDlgButtons(dbOk) | dbCancel | dbApply);
    EXPECT_FALSE(Dlg3->btnApply->isEnabled()) << "Apply starts disabled";
    EXPECT_TRUE(Dlg3->bvlPnl->frameShape() == QFrame::NoFrame) << "a grid frame needs no separating line";
    // Marks the data as changed, which enables Apply. Without it the click below would land on a
    // disabled button and do nothing.
    Form->Frame()->DataModified(true);
    Dlg3->show();
    QTest::mouseClick(Dlg3->btnApply, Qt::LeftButton);
    EXPECT_EQ(Applied, 1);
    // Applying neither sets a result nor closes the dialog, unlike the two buttons above.
    EXPECT_EQ(Dlg3->ModalResult(), mrNone);
    EXPECT_TRUE(Dlg3->isVisible());
}

TEST_F(Frames, DialogFormsShot)
{
    auto Form = Host(dtDialog, doSelectMode, [](TswDataFrameWrapper *F) {
        F->resize(420, 220);
        F->OnInit = AllowDefaults;
    });
    auto *F = static_cast<TswDataFrameWrapper *>(Form->Frame());
    Form->resize(440, 280);
    Form->show();
    QApplication::processEvents();
    F->Wrapper()->SetCurrentRecord(D.C.Records()->At(1));
    F->UpdateActions();
    QApplication::processEvents();
    EXPECT_EQ(static_cast<TswDataFormDialog *>(Form.get())->btnOk->text(), "Выбрать");
    bvxtest::SaveShot(Form.get(), "grid_frames_select_dialog");

    // The third argument is an empty Setup, which Host tests for before calling. The last one
    // makes the form a page dialog in place of the default.
    auto Pc = Host(dtCustom, {}, {}, [](QWidget *O, TswDlgOptions Options) -> TswDataForm * {
        return new TswDataFormDialogPC(O, Options);
    });
    ASSERT_NE(qobject_cast<TswDataFormDialogPC *>(Pc.get()), nullptr);
    Pc->SetDialogButtonsProperty(TswDlgButtons(dbOk) | dbCancel | dbApply);
    auto *G = static_cast<TswDataFrameWrapper *>(Pc->Frame());
    Pc->resize(440, 300);
    Pc->show();
    QApplication::processEvents();
    G->UpdateActions();
    QApplication::processEvents();
    // The dialog opened wide enough for its columns: no column runs under the right edge.
    int Columns = 0;
    const TVirtualTreeColumns &Cols = G->vstData->Header().Columns();
    // Adds up the visible columns only, so the hidden rights columns do not count.
    for (TColumnIndex C = Cols.GetFirstVisibleColumn(); C != NoColumn; C = Cols.GetNextVisibleColumn(C))
        Columns += Cols[C].Width();
    EXPECT_GE(G->vstData->viewport()->width(), Columns);
    // The form was resized to 440 before it was shown, so being wider now means that it grew to
    // fit its columns.
    EXPECT_GT(Pc->width(), 440);
    bvxtest::SaveShot(Pc.get(), "grid_frames_page_dialog");
}

} // namespace
