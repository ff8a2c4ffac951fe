// The splitter with its collapse button: dragging with snap, the button, Esc, the checked action.
#include "ui/actions.h"
#include "ui/splitter.h"

#include "shots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// A host of 600 x 300 with a left panel of 200, the splitter and the rest.
struct Host
{
    QWidget window;
    QFrame *panel;
    TswSplitter *splitter;
    QFrame *client;
    QPoint anchor; // the global point of the last press

    Host()
    {
        window.resize(600, 300);
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        panel = new QFrame(&window);
        panel->setObjectName("pnlLeft");
        // A fixed width sets the minimum and the maximum together, which is what panelWidth reads
        // back.
        panel->setFixedWidth(200);
        client = new QFrame(&window);
        layout->addWidget(panel);
        layout->addWidget(client, 1);
        splitter = new TswSplitter(&window);
        splitter->setObjectName("splLeft");
        // The test does not put the splitter into the layout itself; attaching it to the panel
        // gives it its place.
        splitter->SetAlignControl(panel, alLeft);
        window.show();
        // The window must be shown and laid out before a test maps points or reads the button's
        // rectangle.
        QApplication::processEvents();
    }

    // Takes global points because the splitter moves with the drag: the local point is worked out
    // anew for each event. As in Qt's own events, a move names no button but has the left one
    // held, and a release has none held any more.
    void send(QEvent::Type type, const QPoint &global, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPoint local = splitter->mapFromGlobal(global);
        QMouseEvent e(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : button,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton), Qt::NoModifier);
        QApplication::sendEvent(splitter, &e);
        QApplication::processEvents();
    }
    // Presses at a point of the bar (y from its top), returns the global press point.
    QPoint press(int y)
    {
        anchor = splitter->mapToGlobal(QPoint(splitter->width() / 2, y));
        send(QEvent::MouseMove, anchor);
        send(QEvent::MouseButtonPress, anchor);
        return anchor;
    }
    // Offsets count from the press, not from the last move, so moveBy(3) followed by releaseBy(3)
    // ends 3 pixels away, not 6.
    void moveBy(int dx, int dy = 0) { send(QEvent::MouseMove, anchor + QPoint(dx, dy)); }
    void releaseBy(int dx, int dy = 0) { send(QEvent::MouseButtonRelease, anchor + QPoint(dx, dy)); }
    int buttonY() const { return splitter->ButtonRect().center().y(); }
    // Reads the width limit and not the laid-out width, so it is 0 for a collapsed panel and 200
    // at the start.
    int panelWidth() const { return panel->maximumWidth(); }
};

TEST(Splitter, AttachesBesideItsPanelWithTheDefaults)
{
    Host h;
    EXPECT_EQ(h.splitter->AlignControl(), h.panel);
    EXPECT_EQ(h.splitter->Align(), alLeft);
    EXPECT_EQ(h.splitter->width(), 8);
    EXPECT_EQ(h.splitter->MinSize(), 30);
    EXPECT_TRUE(h.splitter->AutoSnap());
    EXPECT_EQ(h.splitter->ResizeStyle(), rsUpdate);
    EXPECT_EQ(h.splitter->ControlSize(), 200);
    // Sizes outside 1..36 are ignored; a client alignment is refused.
    h.splitter->SetSize(40);
    EXPECT_EQ(h.splitter->Size(), 8);
    h.splitter->SetAlign(alClient);
    EXPECT_EQ(h.splitter->Align(), alLeft);
}

// The minimum is 30 and the panel starts at 200. A drag by -185 asks for 15, exactly half, and
// still collapses; -184 asks for 16 and is raised to 30. At the far end the splitter's 8 and a
// minimum of 30 for the rest are kept free, so the panel stops at 562.
TEST(Splitter, DraggingSnapsBelowHalfTheMinimumAndClampsToIt)
{
    struct Case
    {
        const char *name;
        int dx;
        int width;
        bool snapped;
    } cases[] = {
        {"to 15 collapses", -185, 0, true},
        {"to 16 gives the minimum", -184, 30, false},
        {"to 250", 50, 250, false},
        {"beyond the largest size stops there", 1000, 600 - 8 - 30, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case, so that every drag starts at 200.
        Host h;
        int moved = 0;
        h.splitter->OnMoved = [&](TdnSplitter *) { ++moved; };
        h.press(10);
        h.moveBy(c.dx);
        h.releaseBy(c.dx);
        EXPECT_EQ(h.panelWidth(), c.width);
        EXPECT_EQ(h.splitter->IsSnapped(), c.snapped);
        EXPECT_FALSE(h.splitter->Draging());
        EXPECT_GE(moved, 2); // the applied size and the end of the drag
    }
}

TEST(Splitter, TheButtonCollapsesAndRestoresAndASmallMoveIsStillAClick)
{
    Host h;
    int snaps = 0;
    h.splitter->SetOnSnap([&](TdnSplitter *) { ++snaps; });
    h.press(h.buttonY());
    EXPECT_TRUE(h.splitter->IsHighlighted());
    h.moveBy(0, 1);
    h.releaseBy(0, 1);
    EXPECT_TRUE(h.splitter->IsSnapped());
    EXPECT_EQ(h.panelWidth(), 0);
    // While collapsed the control size is the one to come back to, not the panel's present 0.
    EXPECT_EQ(h.splitter->ControlSize(), 200);
    // The splitter has moved with the collapse, so the button's place is asked for again before
    // each press.
    h.press(h.buttonY());
    h.releaseBy(0);
    EXPECT_FALSE(h.splitter->IsSnapped());
    EXPECT_EQ(h.panelWidth(), 200);
    // One notification for the collapse and one for the restore.
    EXPECT_EQ(snaps, 2);

    // Three pixels away from the press the click becomes a drag.
    h.press(h.buttonY());
    h.moveBy(3);
    // The release of a drag does not toggle: 200 plus 3 stays 203.
    h.releaseBy(3);
    EXPECT_FALSE(h.splitter->IsSnapped());
    EXPECT_EQ(h.panelWidth(), 203);
}

// The drag is applied while it runs, so the panel is already at 140 when Esc arrives; the size
// taken at the press brings 200 back. No release follows: the key alone ends the drag.
TEST(Splitter, EscapeDuringADragRestoresTheSizeAtThePress)
{
    Host h;
    h.press(10);
    h.moveBy(-60);
    EXPECT_EQ(h.panelWidth(), 140);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(h.splitter, &esc);
    EXPECT_FALSE(h.splitter->Draging());
    EXPECT_EQ(h.panelWidth(), 200);
    EXPECT_FALSE(h.splitter->IsSnapped());
}

// Checked means that the panel is shown. Linking turns AutoCheck on, so that a trigger toggles the
// state, and DisableIfNoHandler off; unlinking puts both back.
TEST(Splitter, FollowsACheckedAction)
{
    Host h;
    TbvxAction act("actShowPanel", "Панель", &h.window);
    int executed = 0;
    act.OnExecute = [&](TbvxAction *) { ++executed; };
    act.SetChecked(true);
    h.splitter->SetAction(&act);
    EXPECT_TRUE(act.AutoCheck());
    EXPECT_FALSE(act.DisableIfNoHandler());

    // Unchecking the action collapses the panel without a snap notification.
    act.setChecked(false);
    EXPECT_TRUE(h.splitter->IsSnapped());
    EXPECT_EQ(h.panelWidth(), 0);
    // Changing the state from code is not a command, so the handler has not run.
    EXPECT_EQ(executed, 0);
    act.setChecked(true);
    EXPECT_EQ(h.panelWidth(), 200);

    // Collapsing by the button unchecks the action and runs its handler once.
    h.press(h.buttonY());
    h.releaseBy(0);
    EXPECT_TRUE(h.splitter->IsSnapped());
    EXPECT_FALSE(act.isChecked());
    // The button counts as a command of the user: one run of the handler, none added by the change
    // of the checked state.
    EXPECT_EQ(executed, 1);

    // Triggering the action (a menu click) toggles it and the panel follows.
    act.trigger();
    EXPECT_TRUE(act.isChecked());
    EXPECT_FALSE(h.splitter->IsSnapped());

    // Unlinking gives the action its own settings back.
    h.splitter->SetAction(nullptr);
    EXPECT_FALSE(act.AutoCheck());
    EXPECT_TRUE(act.DisableIfNoHandler());
}

TEST(Splitter, ButtonGeometry)
{
    Host h;
    // The rectangles below are worked out from this height, so a different one ends the test here.
    ASSERT_EQ(h.splitter->height(), 300);
    h.splitter->SetButtonWidthType(btwPercentage);
    h.splitter->SetButtonWidth(50);
    // 50 percent of 300 is 150, centred: (300 - 150) / 2 = 75.
    EXPECT_EQ(h.splitter->ButtonRect(), QRect(0, 75, 8, 150));
    h.splitter->SetButtonWidth(150);
    // A percentage is cut to 100, and a negative width below to 0, which leaves no button to
    // press.
    EXPECT_EQ(h.splitter->ButtonWidth(), 100);
    h.splitter->SetButtonWidthType(btwPixels);
    h.splitter->SetButtonWidth(-5);
    EXPECT_EQ(h.splitter->ButtonWidth(), 0);
    EXPECT_TRUE(h.splitter->ButtonRect().isEmpty());
    h.splitter->SetButtonWidth(40);
    h.splitter->SetButtonAlign(baRightBottom);
    h.splitter->SetButtonPosition(10);
    // Counted from the bottom end: 300 - 10 - 40 = 250.
    EXPECT_EQ(h.splitter->ButtonRect(), QRect(0, 250, 8, 40));
}

// The new size replaces the kept one without opening the panel; the restore then gives 120 and not
// the earlier 200.
TEST(Splitter, ControlSizeWhileCollapsedIsKeptForTheRestore)
{
    Host h;
    h.splitter->SetIsSnapped(true);
    h.splitter->SetControlSize(120);
    EXPECT_EQ(h.panelWidth(), 0);
    h.splitter->SetIsSnapped(false);
    EXPECT_EQ(h.panelWidth(), 120);
}

TEST(Splitter, SplitterDemoShot)
{
    QWidget window;
    window.setObjectName("frmSplitterDemo");
    window.resize(640, 400);
    auto *outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *top = new QWidget(&window);
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *list = new QListWidget(top);
    list->setObjectName("lstGroups");
    list->addItems({"Клиенты", "Договоры", "Группы услуг", "Ресурсы", "Счета"});
    list->setFixedWidth(180);
    auto *text = new QTextEdit(top);
    text->setPlainText("Правая панель. Кнопка на разделителе сворачивает и разворачивает левую панель.");
    row->addWidget(list);
    row->addWidget(text, 1);
    auto *left = new TswSplitter(top);
    left->SetAlignControl(list, alLeft);
    auto *bottom = new QLabel("Нижняя панель (свёрнута кнопкой)", &window);
    bottom->setFixedHeight(90);
    bottom->setFrameShape(QFrame::StyledPanel);
    outer->addWidget(top, 1);
    outer->addWidget(bottom);
    auto *lower = new TswSplitter(&window);
    // For a bottom panel the bar lies across, so its thickness of 8 is a height and the size it
    // controls is the label's height.
    lower->SetAlignControl(bottom, alBottom);
    lower->SetBeveled(true);
    window.show();
    QApplication::processEvents();
    lower->SetIsSnapped(true);
    // The checks read real heights, so the layout must run after the collapse.
    QApplication::processEvents();
    EXPECT_EQ(bottom->height(), 0);
    EXPECT_EQ(lower->height(), 8);
    bvxtest::SaveShot(&window, "splitter");
}

} // namespace
