/*
 * Checks that debug text reaches a listening window together with the sender's handle and caption.
 * One test walks through three states in a fixed order: no receiver, a receiver listening in this
 * same process, and a changed caption. Frames arrive through a callback that fills a vector, so
 * each look at the vector first waits until it has the expected size.
 */
#include <gtest/gtest.h>

#include "wait_for.h"

#include "base/dbg.h"
#include "win/debug_channel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

namespace {

using bvxtest::WaitFor;

TEST(Dbg, SendsToTheDebugWindowOnlyWhileOneRuns)
{
    QTemporaryDir dir;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    QCoreApplication::setApplicationName(QStringLiteral("bxClients"));

    EXPECT_FALSE(DbgWindowExists());
    EXPECT_FALSE(DbgOut(QStringLiteral("nobody listens")));
    EXPECT_FALSE(DbgOutFmt("%s %d", "nobody", 1));

    TDbgChannelReceiver window(QStringLiteral("TfrmDebugIt"));
    std::vector<TDbgFrame> lines;
    window.OnLine = [&](const TDbgFrame &f) { lines.push_back(f); };
    ASSERT_TRUE(window.Listen()) << qPrintable(window.ErrorString());
    // The answer "none" is kept for a moment; then the new window is seen.
    ASSERT_TRUE(WaitFor([] { return DbgWindowExists(); }));

    EXPECT_TRUE(DbgOut(QStringLiteral("F12: Reset Permissions and Invalidate Dictionary")));
    EXPECT_TRUE(DbgOutFmt("Contract %d not found", 42));
    // The %s argument is passed as UTF-8 bytes, so the Cyrillic file name must survive the
    // formatting and come back whole.
    EXPECT_TRUE(DbgOutFmt("%s -> %s", qUtf8Printable(QStringLiteral("файл.txt")), "C-001"));
    ASSERT_TRUE(WaitFor([&] { return lines.size() == 3; }));
    EXPECT_EQ(lines[0].Text(), QStringLiteral("F12: Reset Permissions and Invalidate Dictionary"));
    EXPECT_EQ(lines[1].Text(), QStringLiteral("Contract 42 not found"));
    EXPECT_EQ(lines[2].Text(), QStringLiteral("файл.txt -> C-001"));
    // Sender and receiver share this process, so the handle equals the test's own pid. The caption
    // is the application name until another one is set.
    EXPECT_EQ(lines[0].SenderHandle, quint64(getpid()));
    EXPECT_EQ(lines[0].SenderCaption, QStringLiteral("bxClients"));

    DbgSetSenderCaption(QStringLiteral("Clients - main"));
    EXPECT_TRUE(DbgOut(QStringLiteral("after caption")));
    ASSERT_TRUE(WaitFor([&] { return lines.size() == 4; }));
    EXPECT_EQ(lines[3].SenderCaption, QStringLiteral("Clients - main"));
}

} // namespace
