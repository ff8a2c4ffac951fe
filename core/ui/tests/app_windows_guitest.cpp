// The program's windows as the session sees them once the user-interface layer plugged them in.
#include <gtest/gtest.h>

#include "qt_printers.h"
#include "session/session_windows.h"
#include "ui/app_windows.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>

namespace {

// Unplugs the windows on any way out of the test, an early return included, so that later tests do
// not inherit them.
struct WindowsGuard
{
    ~WindowsGuard() { SetSessionWindows(nullptr); }
};

} // namespace

TEST(AppWindows, WithoutThemTheSessionSeesNoWindows)
{
    // Cleared first, so the result does not depend on which tests ran before. SessionWindows()
    // must still be usable: an empty caption, the application's name, and a close that does
    // nothing.
    SetSessionWindows(nullptr);
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Клиенты"));
    main.show();
    QApplication::setActiveWindow(&main);
    EXPECT_EQ(SessionWindows().ActiveFormCaption(), QString());
    EXPECT_EQ(SessionWindows().DisplayName(), QCoreApplication::applicationName());
    SessionWindows().CloseMainWindows();
    EXPECT_TRUE(main.isVisible());
}

TEST(AppWindows, CaptionNameAndClosingComeFromTheApplication)
{
    WindowsGuard guard;
    InstallAppWindows();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("bxClients"));
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Клиенты"));
    main.show();
    // Stands for a top-level window that is not a main window and must survive the closing.
    QDialog dialog;
    dialog.show();
    QApplication::setActiveWindow(&main);

    EXPECT_EQ(SessionWindows().ActiveFormCaption(), QStringLiteral("Клиенты"));
    EXPECT_EQ(SessionWindows().DisplayName(), QStringLiteral("bxClients"));
    // The main windows close; other top-level windows are left to their owners.
    SessionWindows().CloseMainWindows();
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(dialog.isVisible());
    // The display name belongs to the whole process and the guard does not restore it.
    QGuiApplication::setApplicationDisplayName(QString());
}
