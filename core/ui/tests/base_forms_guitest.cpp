// The base window and frame: Escape, freeing on close, auto-free lists, scaling and image lists.
#include "ui/base_forms.h"
#include "ui/font_text.h"
#include "ui/image_list.h"
#include "ui/scale_controls.h"
#include "ui/splitter.h"
#include "ui/status_bar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTimer>

namespace {

// sendEvent delivers the key straight to the widget before it returns, so the tests depend on
// neither keyboard focus nor an active window.
void SendEscape(QWidget *w)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// Reports its own destruction through a flag, which must outlive it. It has no constructor:
// make_unique fills the aggregate in parentheses, which needs C++20.
struct Tracked
{
    bool *freed;
    ~Tracked() { *freed = true; }
};

TEST(BaseForm, EscapeClosesModelessAndCancelsModal)
{
    TBaseForm form;
    form.show();
    SendEscape(&form);
    // Gives a close that was posted rather than done at once the chance to happen before the
    // check.
    QApplication::processEvents();
    EXPECT_FALSE(form.isVisible());

    form.SetCloseByEscape(false);
    form.show();
    SendEscape(&form);
    QApplication::processEvents();
    EXPECT_TRUE(form.isVisible());
    form.SetCloseByEscape(true);
    form.hide();

    // Queued before ShowModal, which does not return until something inside its loop sets a
    // result; here Escape gives mrCancel.
    QTimer::singleShot(0, &form, [&] { SendEscape(&form); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.IsModal());

    QTimer::singleShot(0, &form, [&] { form.SetModalResult(mrOk); });
    EXPECT_EQ(form.ShowModal(), mrOk);
}

TEST(BaseForm, FreeOnCloseAndTheCloseAction)
{
    // QPointer turns null when the object is destroyed, so the test can see the deletion without
    // touching freed memory.
    QPointer<TBaseForm> form = new TBaseForm();
    form->SetFreeOnClose(true);
    form->show();
    form->close();
    // Deferred deletes wait for an event loop that the test does not run, so they are delivered
    // here explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());

    TBaseForm kept;
    kept.SetFreeOnClose(true);
    // This form lives on the stack and must not be freed by its close. Changing the action to
    // caNone refuses the close, so close() returns false and the form stays visible.
    kept.OnClose = [](TBaseForm *, TCloseAction &Action) {
        EXPECT_EQ(Action, caFree); // set before the handlers run
        Action = caNone;
    };
    kept.show();
    EXPECT_FALSE(kept.close());
    EXPECT_TRUE(kept.isVisible());
}

TEST(BaseForm, AutoFreeListsFreeAtHideAndDestroy)
{
    // The flags are declared outside the block so that they outlive the form, which writes to them
    // through Tracked while it is being destroyed.
    bool onHide = false, onDestroy = false, byDefaultInShow = false, byDefaultLater = false;
    {
        TBaseForm form;
        // The list chosen by default depends on the moment: an object handed over while OnShow
        // runs is freed at hide, one handed over before showing is freed with the form.
        form.OnShow = [&](TBaseForm *f) {
            f->AutoFree(std::make_unique<Tracked>(&byDefaultInShow));
        };
        form.AutoFree(std::make_unique<Tracked>(&onHide), afHide);
        form.AutoFree(std::make_unique<Tracked>(&onDestroy), afDestroy);
        form.AutoFree(std::make_unique<Tracked>(&byDefaultLater));
        form.show();
        // Two objects in each list: the one that named it and the one that got there by default.
        EXPECT_EQ(form.AutoFreeCount(afHide), 2);
        EXPECT_EQ(form.AutoFreeCount(afDestroy), 2);
        form.hide();
        EXPECT_TRUE(onHide);
        EXPECT_TRUE(byDefaultInShow);
        EXPECT_FALSE(onDestroy);
        EXPECT_FALSE(byDefaultLater);
    }
    EXPECT_TRUE(onDestroy);
    EXPECT_TRUE(byDefaultLater);
}

// Callbacks are registered as plain function addresses and cannot capture anything, so they report
// through these globals, which the test resets before use.
int g_calls = 0;
QStringList g_order;
void FirstCallback(QWidget *, const TIntScaler &, bool &) { g_order << "first"; ++g_calls; }
// Setting Handled stops the chain, so callbacks registered earlier are not asked about this
// control.
void HandlingCallback(QWidget *, const TIntScaler &, bool &Handled)
{
    g_order << "handling";
    Handled = true;
}

TEST(ScaleControls, ScalesATreeByItsEdgesThereAndBackWithTheCallbacks)
{
    QWidget root;
    root.setGeometry(0, 0, 300, 200);
    auto *child = new QWidget(&root);
    child->setGeometry(11, 5, 11, 20);
    child->setMinimumWidth(0);
    child->setMaximumHeight(40);
    child->setContentsMargins(2, 2, 2, 2);

    g_calls = 0;
    TScaleControls::RegisterScaleCallback(&FirstCallback);
    // Other callbacks may already be registered in the process, so later counts are compared with
    // this number and not with a fixed one.
    const int registered = TScaleControls::CallbackCount();
    TScaleControls::Scale(child, 144, 96);
    EXPECT_EQ(child->geometry(), QRect(16, 7, 17, 30)); // right edge 22 becomes 33: width 17, not 16
    EXPECT_EQ(child->minimumWidth(), 0);
    EXPECT_EQ(child->maximumHeight(), 60);
    EXPECT_EQ(child->contentsMargins(), QMargins(3, 3, 3, 3));
    EXPECT_EQ(g_calls, 1);
    TScaleControls::Scale(child, 96, 144);
    // Edges are scaled and cut down to whole pixels, so a round trip can drift: left 16 gives 10,
    // right 33 gives 22, hence width 12 where it began at left 11 and width 11.
    EXPECT_EQ(child->geometry(), QRect(10, 4, 12, 20));
    EXPECT_EQ(child->maximumHeight(), 40);
    EXPECT_EQ(g_calls, 2);

    // The newest callback runs first; one that handles the control ends the chain.
    g_order.clear();
    TScaleControls::RegisterScaleCallback(&HandlingCallback);
    // Equal densities change no size, yet the callbacks still run, which isolates the order of the
    // chain.
    TScaleControls::Scale(child, 96, 96);
    EXPECT_EQ(g_order, QStringList{"handling"});
    TScaleControls::UnregisterScaleCallback(&HandlingCallback);
    TScaleControls::UnregisterScaleCallback(&HandlingCallback); // never there now: nothing
    EXPECT_EQ(TScaleControls::CallbackCount(), registered);
    // The callback is removed again, as the list is shared and would carry it into later tests.
    TScaleControls::UnregisterScaleCallback(&FirstCallback);
    EXPECT_EQ(TScaleControls::CallbackCount(), registered - 1);
}

TEST(ScaleControls, AZeroDensityCountsAsTheDesignDensity)
{
    TIntScaler s;
    // A zero design density is read as 96: 96 * 144 / 96 gives 144. With the zero on the other
    // side, 144 * 96 / 144 gives 96.
    s.Init(144, 0);
    EXPECT_EQ(s.Scale(96), 144);
    s.Init(0, 144);
    EXPECT_EQ(s.Scale(144), 96);
    QWidget w;
    w.setGeometry(0, 0, 50, 50);
    TScaleControls::Scale(&w, 96, 0);
    EXPECT_EQ(w.size(), QSize(50, 50));
}

TEST(ScaleControls, TheSuitesWidgetsScaleTheirOwnSizes)
{
    // The splitter and the status bar keep sizes of their own beside their geometry; these
    // callbacks are what scales them.
    RegisterStandardScaleCallbacks();
    QWidget host;
    auto *row = new QHBoxLayout(&host);
    auto *panel = new QWidget(&host);
    panel->setFixedWidth(100);
    row->addWidget(panel);
    row->addWidget(new QWidget(&host), 1);
    auto *splitter = new TswSplitter(&host);
    splitter->SetAlignControl(panel, alLeft);
    auto *bar = new TbvxStatusBar(&host);
    bar->AddPanel(100);
    bar->AddPanel(40);
    TScaleControls::Scale(&host, 144, 96);
    // At a ratio of 1.5 the expected 12, 45 and 150 stand for 8, 30 and 100 before scaling.
    EXPECT_EQ(splitter->Size(), 12);
    EXPECT_EQ(splitter->MinSize(), 45);
    EXPECT_EQ(splitter->ButtonWidth(), 150);
    EXPECT_EQ(bar->Panel(0)->Width(), 150);
    EXPECT_EQ(bar->Panel(1)->Width(), 60);
    EXPECT_EQ(panel->maximumWidth(), 150);
}

TEST(BaseForm, DownscalingAddsOnePixelAndLoadScalesFromTheDesignDensity)
{
    TBaseForm form;
    form.resize(300, 200);
    TScaleControls::Scale(&form, 96, 144);
    // 300 * 96 / 144 is 200 and 200 * 96 / 144 is cut to 133; the extra pixel makes 201 and 134.
    EXPECT_EQ(form.size(), QSize(201, 134));

    // Set before the form is built, so that Loaded scales from the design density of 96 to 144:
    // 400 by 300 becomes 600 by 450.
    SetScreenPixelsPerInch(144);
    TBaseForm designed;
    designed.resize(400, 300);
    designed.Loaded();
    EXPECT_EQ(designed.size(), QSize(600, 450));
    EXPECT_EQ(designed.PixelsPerInch(), 144);
    designed.Loaded(); // once only
    EXPECT_EQ(designed.size(), QSize(600, 450));

    // A frame already in a parent is scaled with the parent, not by itself.
    QWidget parent;
    TBaseFrame inParent(&parent);
    inParent.resize(100, 100);
    inParent.Loaded();
    EXPECT_EQ(inParent.size(), QSize(100, 100));
    TBaseFrame alone;
    alone.resize(100, 100);
    alone.Loaded();
    EXPECT_EQ(alone.size(), QSize(150, 150));
    // The density holds for the whole process, so it is put back for the tests that follow.
    SetScreenPixelsPerInch(0);
}

TEST(BaseForm, AWheelTurnThatTheInnerAreaCannotUseScrollsTheOuterOne)
{
    TBaseForm form;
    auto *outer = new QScrollArea(&form);
    form.setCentralWidget(outer);
    auto *content = new QWidget;
    // Both areas get content taller than themselves, 1200 in a window of 300 and 600 in an area of
    // 200, so each has room to scroll.
    content->setFixedSize(300, 1200);
    auto *inner = new QScrollArea(content);
    inner->setGeometry(10, 10, 200, 200);
    auto *innerContent = new QWidget;
    innerContent->setFixedSize(180, 600);
    inner->setWidget(innerContent);
    outer->setWidget(content);
    form.resize(320, 300);
    form.show();
    QApplication::processEvents();
    const QPoint at(50, 50);
    auto turn = [&] {
        // An angle delta of -120 is one notch towards the user. The event goes to the inner
        // viewport, where a real turn over that point would arrive.
        QWheelEvent wheel(at, inner->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(inner->viewport(), &wheel);
    };
    // The area under the mouse scrolls while it can...
    turn();
    EXPECT_GT(inner->verticalScrollBar()->value(), 0);
    EXPECT_EQ(outer->verticalScrollBar()->value(), 0);
    // ...and at its end the next one up its parents does.
    inner->verticalScrollBar()->setValue(inner->verticalScrollBar()->maximum());
    turn();
    EXPECT_GT(outer->verticalScrollBar()->value(), 0);
}

QPixmap RedSquare(int side)
{
    QPixmap p(side, side);
    p.fill(Qt::red);
    return p;
}

// At 1.25 and at exactly 1.4 the image is centred on a larger canvas (140 / 100 * 16 = 22.4, cut
// to 22); at 1.5 it is stretched to 24.
TEST(ImageList, RescalingCentresUpTo1point4AndStretchesAbove)
{
    struct Case
    {
        const char *name;
        int n, d;
        int side;
        bool cornerFilled;
    } cases[] = {
        {"96 to 120 centres", 120, 96, 20, false},
        {"exactly 1.4 centres", 140, 100, 22, false},
        {"96 to 144 stretches", 144, 96, 24, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QObject owner;
        auto *list = new TbvxImageList(&owner, 16, 16);
        list->Add(RedSquare(16));
        // An empty icon takes a number too, and must keep it through the rescaling so that later
        // indexes do not shift.
        list->Add(QIcon());
        ScaleImageLists(&owner, c.n, c.d);
        EXPECT_EQ(list->Size(), QSize(c.side, c.side));
        ASSERT_EQ(list->Count(), 2);
        const QImage img = list->Pixmap(0).toImage();
        ASSERT_EQ(img.size(), QSize(c.side, c.side));
        EXPECT_EQ(QColor(img.pixel(c.side / 2, c.side / 2)), QColor(Qt::red));
        // The corner tells the two ways apart: centring 16 pixels in 20 leaves a clear border of
        // 2, while a stretched square is red to the edge.
        EXPECT_EQ(qAlpha(img.pixel(0, 0)) != 0, c.cornerFilled);
        EXPECT_TRUE(list->Icon(1).isNull()); // the numbering stays
    }
    TbvxImageList same(nullptr, 16, 16);
    ScaleImageList(same, 96, 96);
    EXPECT_EQ(same.Size(), QSize(16, 16));
}

TEST(ImageList, ThemeIconsComeFromTheBreezeTheme)
{
    EXPECT_EQ(InitIconTheme(), "breeze");
    TbvxImageList list;
    EXPECT_EQ(list.AddThemeIcon("document-save"), 0);
    EXPECT_FALSE(list.Icon(0).isNull());
    // An unknown name still takes the next index and gives an empty icon; an index past the end,
    // such as 7, gives an empty icon as well.
    EXPECT_EQ(list.AddThemeIcon("no-such-icon-anywhere"), 1);
    EXPECT_TRUE(list.Icon(1).isNull());
    EXPECT_TRUE(list.Icon(7).isNull());
}

} // namespace
