#include "ui/grid_frames.h"

#include "base/global_config.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include "private_home.h"
#include "qt_printers.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Accounts
{
    TbuDataContainer C{nullptr, QStringLiteral("accounts")};
    TbuField *Id = C.CreateField("id", fkData, ftuInt64, ffuPrimaryKey);
    TbuField *Name = C.CreateField("name", fkData, ftuString);
    TbuField *Locked = C.CreateField("locked", fkData, ftuInteger);
    Accounts()
    {
        Id->SetCaption(QStringLiteral("Номер"));
        Name->SetCaption(QStringLiteral("Абонент"));
        Name->SetWidth(20);
        Locked->SetCaption(QStringLiteral("Закрыт"));
        const char *Names[] = {"Иванов", "Петров", "Сидоров", "Кузнецова", "Смирнов"};
        for (int i = 0; i < 5; ++i)
            C.AddRecord({QVariant(qint64(7000000000LL + i)), QString::fromUtf8(Names[i]), QVariant(i == 2 ? 1 : 0)});
    }
};

class Frames : public ::testing::Test
{
protected:
    QTemporaryDir Home;
    Accounts D;
    void SetUp() override
    {
        bvxtest::UsePrivateHome(Home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("accounts", stMemory, {});
    }
    void TearDown() override { FreeGlobalConfig(); }
};

TEST_F(Frames, RightsOfEverySelectedRowDecideAndAreTestedOncePerChange)
{
    TswDataFormDialog Dlg;
    auto *F = new TswDataFrameWrapper;
    F->setObjectName("accounts");
    F->OnInit = [](TswDataFrameVST *X) { X->AllowActions("Default", true); };
    // A closed account may be viewed but not edited or deleted.
    F->OnAllow = [&](TswAllowVerb Verb, TbuRecord R) {
        return Verb == avView || Verb == avNew || !R || D.Locked->AsInteger(R) == 0;
    };
    F->SetRecords(D.C.Records());
    Dlg.InsertFrame(F);
    F->Open();
    F->AllowActions({F->acView, F->acEdit, F->acDelete}, true, true);
    F->SetMultiSelect(true);
    TPKIntArray Ids = {7000000000LL, 7000000001LL};
    F->Wrapper()->SelectIDs(Ids, D.Id);
    F->vstData->SetFocusedNode(F->vstData->GetFirstSelected());
    F->UpdateActions();
    EXPECT_TRUE(F->acEdit->isEnabled());
    EXPECT_TRUE(F->acDelete->isEnabled());
    Ids.push_back(7000000002LL);
    F->Wrapper()->SelectIDs(Ids, D.Id);
    F->UpdateActions();
    EXPECT_FALSE(F->acEdit->isEnabled());
    EXPECT_FALSE(F->acDelete->isEnabled());
    EXPECT_TRUE(F->acView->isEnabled());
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
    EXPECT_EQ(Dlg.edSimpleInfo->text(), "Записей: 5; Выделено: 1");
    F->Done();
}

TEST_F(Frames, LayoutIsSavedOnCloseAndLoadedOnOpen)
{
    {
        TswDataFrameWrapper F;
        F.setObjectName("accounts");
        F.SetRecords(D.C.Records());
        F.Open();
        F.Wrapper()->SortList()->SortByFields("name", TbuAutoSortMode::asDescending);
        F.Done();
    }
    EXPECT_EQ(GlobalConfig()->ReadWString("accounts", "grid.sortlist", ""), "1\r\n1 1 name\r\n");
    TswDataFrameWrapper F;
    F.setObjectName("accounts");
    F.SetRecords(D.C.Records());
    F.Open();
    EXPECT_EQ(D.Name->AsString(F.Wrapper()->GetNodeRecord(F.vstData->GetFirstNoInit())), "Смирнов");
    F.Done();
}

struct ButtonCase
{
    const char *Name;
    TswDlgButtons Buttons;
    bool SelectMode;
    const char *Ok, *Cancel;
    bool OkShown, ApplyShown;
};

class DialogButtons : public Frames, public ::testing::WithParamInterface<ButtonCase>
{
};

TEST_P(DialogButtons, SetsAndCaptions)
{
    const ButtonCase &K = GetParam();
    TswDataFormDialog Dlg;
    Dlg.SetSelectMode(K.SelectMode);
    Dlg.SetDialogButtons(K.Buttons);
    EXPECT_EQ(Dlg.btnOk->text(), QString::fromUtf8(K.Ok));
    EXPECT_EQ(Dlg.btnCancel->text(), QString::fromUtf8(K.Cancel));
    EXPECT_EQ(!Dlg.pnlOk->isHidden(), K.OkShown);
    EXPECT_EQ(!Dlg.pnlApply->isHidden(), K.ApplyShown);
}

INSTANTIATE_TEST_SUITE_P(Table, DialogButtons,
                         ::testing::Values(ButtonCase{"ReadOnly", dbCancel, false, "OK", "Закрыть", false, false},
                                           ButtonCase{"Select", dbOk | dbCancel, true, "Выбрать", "Отмена", true, false},
                                           ButtonCase{"Edit", dbOk | dbCancel | dbApply, false, "OK", "Отмена", true, true}),
                         [](const auto &I) { return std::string(I.param.Name); });

TEST_F(Frames, OkAndCancelCloseWithTheirResults)
{
    TswDataFormDialog Dlg;
    Dlg.show();
    QTest::mouseClick(Dlg.btnOk, Qt::LeftButton);
    EXPECT_EQ(Dlg.ModalResult(), mrOk);
    TswDataFormDialog Dlg2;
    Dlg2.show();
    QTest::mouseClick(Dlg2.btnCancel, Qt::LeftButton);
    EXPECT_EQ(Dlg2.ModalResult(), mrCancel);
    int Applied = 0;
    TswDataFormDialog Dlg3;
    auto *F = new TswDataFrameWrapper;
    Dlg3.InsertFrame(F);
    Dlg3.OnApply = [&] { ++Applied; };
    Dlg3.SetDialogButtons(dbOk | dbCancel | dbApply);
    Dlg3.btnApply->setEnabled(true);
    Dlg3.show();
    QTest::mouseClick(Dlg3.btnApply, Qt::LeftButton);
    EXPECT_EQ(Applied, 1);
    EXPECT_EQ(Dlg3.ModalResult(), mrNone);
}

TEST_F(Frames, DialogFormsShot)
{
    TswDataFormDialog Dlg;
    Dlg.SetSelectMode(true);
    auto *F = new TswDataFrameWrapper;
    F->setObjectName("accounts");
    F->resize(420, 220);
    F->SetSelectMode(true);
    F->OnInit = [](TswDataFrameVST *X) { X->AllowActions("Default", true); };
    F->SetRecords(D.C.Records());
    Dlg.InsertFrame(F);
    Dlg.SetDialogButtons(dbOk | dbCancel);
    F->Open();
    F->Wrapper()->SetCurrentRecord(D.C.Records()->At(1));
    F->UpdateActions();
    Dlg.resize(440, 280);
    Dlg.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&Dlg, "grid_frames_select_dialog");

    TswDataFormDialogPC Pc;
    auto *G = new TswDataFrameWrapper;
    G->setObjectName("accounts");
    G->SetRecords(D.C.Records());
    Pc.InsertFrame(G);
    Pc.SetDialogButtons(dbOk | dbCancel | dbApply);
    G->Open();
    G->UpdateActions();
    Pc.resize(440, 300);
    Pc.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&Pc, "grid_frames_page_dialog");
    F->Done();
    G->Done();
}

} // namespace
