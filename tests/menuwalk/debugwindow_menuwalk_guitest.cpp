// Every command of bvxDebugWindow does something a user sees (menu_walk.h): the window has no
// menu bar, its command strip of buttons is walked instead.
#include "debug_window.h"
#include "menu_walk.h"

#include "private_home.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(DebugWindowMenus, NoCommandDoesNothing)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    bvxtest::UsePrivateHome(home);
    TfrmDebugIt window(QStringLiteral("TfrmDebugIt_menuwalk"));
    window.show();
    QApplication::processEvents();
    bvxtest::TMenuWalker walker(&window, QStringLiteral("bvxDebugWindow"));
    // A line in the log before each command, so that clearing it shows.
    walker.BeforeItem = [&window](const QString &) {
        TDbgFrame line;
        line.SenderCaption = QStringLiteral("bxTest");
        const QString text = QStringLiteral("a debug line");
        line.Data = QByteArray(reinterpret_cast<const char *>(text.utf16()), int((text.size() + 1) * sizeof(char16_t)));
        window.ReceiveLine(line);
    };
    walker.Walk();
    EXPECT_GT(walker.Triggered, 0);
    EXPECT_TRUE(walker.Dead.isEmpty()) << walker.Dead.join(QLatin1Char('\n')).toStdString() << "\n--- walked:\n"
                                       << walker.Log.join(QLatin1Char('\n')).toStdString();
}
