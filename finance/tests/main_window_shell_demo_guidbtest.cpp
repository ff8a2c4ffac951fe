// The main window's tab strip as the demo operator: its scroll commands follow the strip's width.
#include "main_window_fixture.h"

#include <QTabBar>

TEST_F(PosMainWindow, TheTabStripScrollsOnlyWhileItOverflows)
{
    ASSERT_EQ(window->Search(QStringLiteral("кассовый")), 1);
    QTabBar *bar = window->tcFrames->tabBar();
    window->resize(1400, 620);
    window->tcFrames->setCurrentIndex(window->tcFrames->indexOf(window->tsClientAccounts));
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_FALSE(window->acScrollLeft->isVisible()) << "every tab fits";
    EXPECT_FALSE(window->acScrollRight->isVisible());

    // A narrow strip, as when the client list is widened: it can go right only.
    window->tcFrames->setFixedWidth(320);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_TRUE(window->acScrollRight->isVisible()) << "the strip is " << bar->width() << " wide";
    EXPECT_TRUE(window->acScrollLeft->isVisible());
    EXPECT_EQ(window->acScrollLeft->toolTip(), QStringLiteral("Прокрутить влево"));
    EXPECT_FALSE(window->acScrollLeft->isEnabled());
    EXPECT_TRUE(window->acScrollRight->isEnabled());

    const QWidget *shown = window->tcFrames->currentWidget();
    for (int i = 0; i < 10 && window->acScrollRight->isEnabled(); ++i) {
        window->acScrollRight->trigger();
        QApplication::processEvents();
    }
    EXPECT_TRUE(window->acScrollLeft->isEnabled()) << "scrolled to the right end, the strip can go back";
    EXPECT_FALSE(window->acScrollRight->isEnabled());
    EXPECT_EQ(window->tcFrames->currentWidget(), shown) << "scrolling changes no tab";
}
