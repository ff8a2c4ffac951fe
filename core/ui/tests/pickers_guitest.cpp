// The check-list drop-down and the multi-select dialog: where the drop-down opens and which of
// its edges resize it (pure functions), its marks across Enter, Escape, Space and a click
// elsewhere; the dialog's ticks in and out; and pictures of both.
#include "ui/pickers.h"

#include "base/global_config.h"
#include "base/obj_list.h"
#include "containers/data_container.h"
#include "containers/fields.h"
#include "containers/record_sets.h"

#include "private_home.h"
#include "qt_printers.h"
#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

TEST(CustomListPlacement, OpensUnderAboveOrInTheLargerSpace)
{
    const QRect WA(0, 0, 1000, 800); // the list may take half of it: 500 x 400
    struct Case
    {
        const char *name;
        QPoint bottom;
        int controlHeight;
        QSize size;
        QRect geometry;
        TAnchors anchors;
        int maxHeight;
    } cases[] = {
        {"under the control", {100, 200}, 20, {200, 300}, {100, 200, 200, 300}, akTop, 400},
        {"cut to half the work area", {100, 100}, 20, {900, 700}, {100, 100, 500, 400}, akTop, 400},
        {"above when it does not fit under", {100, 700}, 20, {200, 300}, {100, 380, 200, 300}, akBottom, 400},
        {"glued to the left edge", {-50, 200}, 20, {200, 300}, {0, 200, 200, 300}, akLeft | akTop, 400},
        {"glued to the right edge", {900, 200}, 20, {200, 300}, {800, 200, 200, 300}, akRight | akTop, 400},
        {"neither: the space below is larger", {100, 500}, 300, {200, 400}, {100, 500, 200, 300}, akBottom, 300},
        {"neither: the space above is larger", {100, 600}, 300, {200, 400}, {100, 0, 200, 300}, akTop, 300},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const TCustomListPlacement P = PlaceCustomList(WA, k.bottom, k.controlHeight, k.size);
        EXPECT_EQ(P.Geometry, k.geometry);
        EXPECT_EQ(P.Anchors, k.anchors);
        EXPECT_EQ(P.MaximumSize.height(), k.maxHeight);
        EXPECT_EQ(P.MaximumSize.width(), 500);
    }
}

TEST(CustomListPlacement, ResizesOnlyByItsFreeEdges)
{
    const QSize S(200, 300);
    struct Case
    {
        const char *name;
        QPoint p;
        TAnchors anchors;
        TNCHitTest hit;
    } cases[] = {
        {"middle", {100, 150}, {}, htClient},
        {"left", {5, 150}, {}, htLeft},
        {"top left", {5, 5}, {}, htTopLeft},
        {"bottom left", {5, 295}, {}, htBottomLeft},
        {"right", {195, 150}, {}, htRight},
        {"top right", {195, 5}, {}, htTopRight},
        {"bottom right", {195, 295}, {}, htBottomRight},
        {"top", {100, 5}, {}, htTop},
        {"bottom", {100, 295}, {}, htBottom},
        {"14 pixels in", {14, 150}, {}, htLeft},
        {"15 pixels in", {15, 150}, {}, htClient},
        {"hung under its control: top is glued", {100, 5}, akTop, htClient},
        {"opened above: bottom is glued", {100, 295}, akBottom, htClient},
        {"glued top left corner keeps bottom", {5, 295}, akTop | akLeft, htBottom},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(CustomListHitTest(k.p, S, k.anchors), k.hit);
    }
}

namespace {

void Press(QWidget *W, int Key, Qt::KeyboardModifiers M = Qt::NoModifier)
{
    QKeyEvent E(QEvent::KeyPress, Key, M);
    QApplication::sendEvent(W, &E);
}

class Pickers : public ::testing::Test
{
protected:
    QTemporaryDir Home;
    void SetUp() override
    {
        bvxtest::UsePrivateHome(Home);
        CreateGlobalConfig(QStringLiteral("\\Software\\Korvald\\Brovix3Test")).RegisterSection("pick", stMemory, {});
    }
    void TearDown() override { FreeGlobalConfig(); }
};

} // namespace

TEST_F(Pickers, CustomListKeepsMarksAcrossOpeningsAndCallsBackOnAccept)
{
    QWidget Host;
    auto *Edit = new QLineEdit(&Host);
    Host.resize(300, 100);
    Host.show();
    TfrmCustomList L(&Host);
    L.SetStrings({"Клиент", "Договор", "Услуга", "Ресурс"});
    int Calls = 0;
    L.CallBack = [&](TfrmCustomList *) { ++Calls; };
    L.SetChecked(1, true);
    L.Show(Edit);
    EXPECT_TRUE(L.isVisible());
    L.SetChecked(2, true);
    L.SetChecked(1, false);
    Press(L.vstData, Qt::Key_Escape);
    EXPECT_FALSE(L.isVisible());
    EXPECT_EQ(Calls, 0) << "Escape fires no callback";
    EXPECT_TRUE(L.Checked(1));
    EXPECT_FALSE(L.Checked(2));
    EXPECT_EQ(L.CheckedCount(), 1);

    // Space with three selected, the first ticked: all three unticked.
    L.Show(Edit);
    L.SetChecked(0, true);
    PVirtualNode N = L.vstData->GetFirstNoInit();
    for (int I = 0; I < 3; ++I, N = L.vstData->GetNextSibling(N))
        L.vstData->SetSelected(N, true);
    Press(L.vstData, Qt::Key_Space);
    EXPECT_EQ(L.CheckedCount(), 0);
    Press(L.vstData, Qt::Key_Return);
    EXPECT_FALSE(L.isVisible());
    EXPECT_EQ(Calls, 1);

    // Hidden by a click elsewhere: the marks stay and the callback runs.
    L.Show(Edit);
    L.SetChecked(3, true);
    L.hide();
    EXPECT_EQ(Calls, 2);
    EXPECT_TRUE(L.Checked(3));

    L.resize(260, 180);
    L.SaveState("pick", "fields");
    TfrmCustomList Again;
    Again.LoadState("pick", "fields");
    EXPECT_EQ(Again.size(), QSize(260, 180));
}

TEST_F(Pickers, SelectMultiTicksTheGivenRecordsAndReturnsTheTickedOnOk)
{
    TbuDataContainer C{nullptr, QStringLiteral("call_types")};
    C.SetRefName(QStringLiteral("call_types"));
    TbuField *Name = C.CreateField(QStringLiteral("name"), fkData, ftuString);
    TbuRecord Local = C.AddRecord({QStringLiteral("Местные")});
    TbuRecord Intl = C.AddRecord({QStringLiteral("Международные")});
    TbuRecord City = C.AddRecord({QStringLiteral("Междугородные")});
    TRefObjList Sel;
    Sel.Add(Intl);
    struct Case
    {
        const char *name;
        QLabel *TfrmSelectMulti::*link;
        bool ok;
        std::vector<TbuRecord> after;
    } cases[] = {
        {"cancel leaves the list", &TfrmSelectMulti::lbSelectAll, false, {Intl}},
        // In the order of the list, which sorts by the display field.
        {"select all", &TfrmSelectMulti::lbSelectAll, true, {City, Intl, Local}},
        {"invert of all is none", &TfrmSelectMulti::lbInvert, true, {}},
        {"invert of none is all", &TfrmSelectMulti::lbInvert, true, {City, Intl, Local}},
        {"clear", &TfrmSelectMulti::lbClear, true, {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        TfrmSelectMulti F;
        F._Records = C.Records();
        F._SelRecords = &Sel;
        F._DisplayField = Name;
        QTimer::singleShot(0, &F, [&] {
            // The caption line is hidden when the caller set no text.
            EXPECT_TRUE(F.lbCaption->isHidden());
            F.lbXXXClick(F.*k.link);
            (k.ok ? F.btnOk : F.btnCancel)->click();
        });
        F.ShowModal();
        std::vector<TbuRecord> Got;
        for (int i = 0; i < Sel.Count(); ++i)
            Got.push_back(static_cast<TbuRecord>(Sel.Get(i)));
        EXPECT_EQ(Got, k.after);
    }
}

TEST_F(Pickers, CustomListShot)
{
    QWidget Host;
    auto *Edit = new QLineEdit(QStringLiteral("Поля истории"), &Host);
    Edit->resize(220, 24);
    Host.resize(300, 60);
    Host.show();
    TfrmCustomList L(&Host);
    L.resize(220, 170);
    L.SetStrings({"Наименование", "Тариф", "Баланс", "Дата открытия", "Статус", "Менеджер"});
    L.SetChecked(1, true);
    L.SetChecked(4, true);
    L.Show(Edit);
    QApplication::processEvents();
    bvxtest::SaveShot(&L, QStringLiteral("custom_list"));
    L.hide();
}

TEST_F(Pickers, SelectMultiShot)
{
    TbuDataContainer C{nullptr, QStringLiteral("call_types")};
    TbuField *Name = C.CreateField(QStringLiteral("name"), fkData, ftuString);
    for (const char *N : {"Местные", "Междугородные", "Международные", "Мобильные", "Спецслужбы", "Интернет"})
        C.AddRecord({QString::fromUtf8(N)});
    TRefObjList Sel;
    Sel.Add(C.Records()->At(0));
    Sel.Add(C.Records()->At(3));
    TfrmSelectMulti F;
    F._Records = C.Records();
    F._SelRecords = &Sel;
    F._DisplayField = Name;
    F.lbCaption->setText(QStringLiteral("Типы звонков тарифного плана"));
    F.show();
    QApplication::processEvents();
    bvxtest::SaveShot(&F, QStringLiteral("select_multi"));
    F.close();
}
