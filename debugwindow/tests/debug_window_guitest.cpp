/*
 * Drives real debug windows through their buttons, their receiver and their stored settings. Some
 * tests hand frames straight to ReceiveLine, while others send through the channel or start a
 * second process and wait with WaitFor until the window has caught up. The fixture points the
 * runtime and configuration directories at a temporary folder before a test builds its window,
 * which keeps each test apart from the user's session and from the other tests. Child is the part
 * that runs in the separate sender process.
 */
#include <gtest/gtest.h>

#include "wait_for.h"

#include "base/dbg.h"
#include "debug_window.h"
#include "self_child.h"
#include "win/registry.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QThread>
#include <QToolButton>

#include <unistd.h>

namespace {

// "send <caption> <text>": one debug line from another process through DbgOut.
int Child(const QString &mode, const QStringList &args)
{
    // The exit code tells the parent what happened: 1 for an unknown mode, 2 when DbgOut reports
    // failure, 0 when the line went out.
    if (mode != QLatin1String("send"))
        return 1;
    DbgSetSenderCaption(args.value(0));
    // Waits for the window for 200 rounds of 10 ms, about two seconds, and then tries to send in
    // any case.
    for (int i = 0; i < 200 && !DbgWindowExists(); ++i)
        usleep(10000);
    return DbgOut(args.value(1)) ? 0 : 2;
}
BVX_TEST_CHILD(Child);

using bvxtest::WaitFor;

// An empty text gives an empty list, because split would return one empty string for it. A cleared
// log and a log holding one empty line therefore look alike here; a further line is needed to tell
// them apart.
QStringList Lines(const TfrmDebugIt &w)
{
    const QString text = w.RichEdit1->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// The flag wide sets DataForm and also chooses the encoding of the data, so the two agree. Handle
// and caption default to a sender that gives neither.
TDbgFrame Frame(const QString &text, quint64 handle = 0, const QString &caption = QString(), bool wide = true)
{
    TDbgFrame f;
    f.DataForm = wide ? 1 : 0;
    f.SenderHandle = handle;
    f.SenderCaption = caption;
    f.Data = DbgLineData(text, wide);
    return f;
}

class DebugWindow : public ::testing::Test
{
protected:
    // Runs before the test body, so the window built there and the processes started from it see
    // these variables. The window is a local of the body and is destroyed before TearDown deletes
    // the folder.
    void SetUp() override
    {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir->path()));
        // The window's settings go to a registry of the test's own.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir->filePath(QStringLiteral("config"))));
    }
    void TearDown() override { m_dir.reset(); }

    // The window's key as another program would see it.
    static std::unique_ptr<TRegistry> SettingsKey()
    {
        auto r = std::make_unique<TRegistry>();
        EXPECT_TRUE(r->OpenKey(TfrmDebugIt::RegistryKey(), true));
        return r;
    }
    QString Path(const QString &name) const { return m_dir->filePath(name); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

TEST_F(DebugWindow, ListsLinesOfSeveralSendersWithTimeAndSender)
{
    TfrmDebugIt w;
    w.show();
    ASSERT_TRUE(w.Receiver().IsListening()) << qPrintable(w.Receiver().ErrorString());
    w.btnTimeMark->setChecked(true);
    w.btnAppMark->setChecked(true);

    TDbgChannelSender clients(TfrmDebugIt::ReceiverName());
    // The expected marks show the handle rule: 0x1A2B is padded to six digits as #001A2B, while
    // 0xABCDEF12 keeps all eight.
    clients.SetSender(0x1A2B, QStringLiteral("bxClients"));
    TDbgChannelSender billing(TfrmDebugIt::ReceiverName());
    billing.SetSender(0xABCDEF12, QString()); // a main window without caption
    EXPECT_TRUE(clients.Send(QStringLiteral("select 1 from dual")));
    EXPECT_TRUE(billing.Send(QStringLiteral("Расчёт начат")));

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                bvxtest::ChildArguments(QStringLiteral("send"), {QStringLiteral("bxPos"), QStringLiteral("from afar")}));
    ASSERT_TRUE(child.waitForStarted(10000));
    const qint64 childPid = child.processId();
    // Waiting through WaitFor keeps this process's event loop turning, which the window needs in
    // order to receive while the child is still running.
    ASSERT_TRUE(WaitFor([&] { return child.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(child.exitCode(), 0);

    ASSERT_TRUE(WaitFor([&] { return Lines(w).size() == 3; })) << qPrintable(w.RichEdit1->toPlainText());
    const QString time = QStringLiteral("^\\[\\d{1,2}:\\d{2}:\\d{2}[^\\]]*\\] ");
    // The child's mark is expected to be its process id in hexadecimal, so process 4660 would
    // appear as #001234.
    const QString childMark = QStringLiteral("#%1").arg(childPid, 6, 16, QLatin1Char('0')).toUpper();
    const QStringList expected = {
        time + QRegularExpression::escape(QStringLiteral("[#001A2B bxClients] select 1 from dual")) + QLatin1Char('$'),
        time + QRegularExpression::escape(QStringLiteral("[#ABCDEF12] Расчёт начат")) + QLatin1Char('$'),
        time + QRegularExpression::escape(QStringLiteral("[%1 bxPos] from afar").arg(childMark)) + QLatin1Char('$'),
    };
    // Each line must occur exactly once, but its place is not checked, since the lines come from
    // independent senders.
    for (const QString &pattern : expected) {
        const QRegularExpression re(pattern);
        EXPECT_EQ(Lines(w).filter(re).size(), 1) << qPrintable(pattern) << "\n" << qPrintable(w.RichEdit1->toPlainText());
    }
}

TEST_F(DebugWindow, MarksPauseAndTextForms)
{
    TfrmDebugIt w;
    w.show();
    // This line arrives before the sender mark is switched on and must stay bare afterwards: a
    // mark applies to lines that arrive later, not to those already listed.
    w.ReceiveLine(Frame(QStringLiteral("plain"), 0x1234, QStringLiteral("bxAdmin")));
    w.btnAppMark->setChecked(true);
    w.ReceiveLine(Frame(QStringLiteral("short handle"), 0xAB, QStringLiteral("bxAdmin")));
    // Without a handle the whole mark is left out, even though a caption is given.
    w.ReceiveLine(Frame(QStringLiteral("no handle"), 0, QStringLiteral("bxAdmin")));
    w.ReceiveLine(Frame(QStringLiteral("Кириллица в ANSI"), 0x10, QString(), false));
    w.btnStop->setChecked(true);
    // A line that arrives during a pause is lost; it must not turn up once the button is released.
    w.ReceiveLine(Frame(QStringLiteral("dropped while paused"), 0x10));
    w.btnStop->setChecked(false);
    // A line break inside one frame starts a new line in the log, and the carriage return leaves
    // no trace.
    w.ReceiveLine(Frame(QStringLiteral("two\r\nlines"), 0));
    EXPECT_EQ(Lines(w), (QStringList{QStringLiteral("plain"), QStringLiteral("[#0000AB bxAdmin] short handle"),
                                     QStringLiteral("no handle"), QStringLiteral("[#000010] Кириллица в ANSI"),
                                     QStringLiteral("two"), QStringLiteral("lines")}));

    w.btnClear->click();
    EXPECT_TRUE(Lines(w).isEmpty());
    // An empty first line leaves the document looking just like a cleared one. The next line must
    // still go below it rather than take its place.
    w.ReceiveLine(Frame(QString()));
    w.ReceiveLine(Frame(QStringLiteral("after an empty line")));
    EXPECT_EQ(Lines(w), (QStringList{QString(), QStringLiteral("after an empty line")}));
}

TEST_F(DebugWindow, SelectionStaysWhileLinesArriveAndRightButtonCopiesIt)
{
    TfrmDebugIt w;
    w.show();
    for (const char *s : {"first line", "second line", "third line"})
        w.ReceiveLine(Frame(QString::fromLatin1(s)));
    EXPECT_EQ(w.RichEdit1->textCursor().blockNumber(), 2) << "without a selection the caret follows";

    // "first line" fills positions 0 to 9 and its line break position 10, so the second line
    // starts at 11. The range from 18 back to 11 covers "second ". The anchor lies behind the
    // position, and the checks below require that this direction survives the 50 new lines.
    QTextCursor c(w.RichEdit1->document());
    c.setPosition(11 + 7); // "line" of the second line, selected backwards
    c.setPosition(11, QTextCursor::KeepAnchor);
    w.RichEdit1->setTextCursor(c);
    for (int i = 0; i < 50; ++i)
        w.ReceiveLine(Frame(QStringLiteral("more %1").arg(i)));
    EXPECT_EQ(Lines(w).size(), 53);
    EXPECT_EQ(w.RichEdit1->textCursor().anchor(), 18);
    EXPECT_EQ(w.RichEdit1->textCursor().position(), 11);
    EXPECT_EQ(w.RichEdit1->textCursor().selectedText(), QStringLiteral("second "));

    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    const QPointF at(5, 5);
    // A text edit gets its mouse events on its viewport, so the release is sent there. The old
    // clipboard text set before it proves that the release did the copying.
    QMouseEvent release(QEvent::MouseButtonRelease, at, w.RichEdit1->viewport()->mapToGlobal(at), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w.RichEdit1->viewport(), &release);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("second "));
}

TEST_F(DebugWindow, AFloodKeepsTheNewestLinesAndTheReadersSelection)
{
    TfrmDebugIt w;
    EXPECT_EQ(w.MaxLines(), TfrmDebugIt::kDefaultMaxLines);
    w.SetMaxLines(4);
    w.show();
    for (const char *s : {"one", "two", "three", "four"})
        w.ReceiveLine(Frame(QString::fromLatin1(s)));
    // "three" selected, then two more lines push "one" and "two" out.
    QTextCursor c(w.RichEdit1->document());
    // "one" and "two" with their line breaks fill positions 0 to 7, so "three" spans 8 to 13. When
    // both lines are dropped these positions shift by eight; the test therefore compares the
    // selected text and not the numbers.
    c.setPosition(8);
    c.setPosition(13, QTextCursor::KeepAnchor);
    w.RichEdit1->setTextCursor(c);
    w.ReceiveLine(Frame(QStringLiteral("five")));
    w.ReceiveLine(Frame(QStringLiteral("six")));
    EXPECT_EQ(Lines(w), (QStringList{QStringLiteral("three"), QStringLiteral("four"), QStringLiteral("five"), QStringLiteral("six")}));
    EXPECT_EQ(w.RichEdit1->textCursor().selectedText(), QStringLiteral("three"));

    // Without a selection the caret still follows the newest line.
    w.RichEdit1->moveCursor(QTextCursor::End);
    // Moving the caret to the end has cleared the selection, so it must follow again: with four
    // lines kept, the last one is block 3.
    for (int i = 0; i < 10; ++i)
        w.ReceiveLine(Frame(QStringLiteral("flood %1").arg(i)));
    EXPECT_EQ(Lines(w).size(), 4);
    EXPECT_EQ(Lines(w).last(), QStringLiteral("flood 9"));
    EXPECT_EQ(w.RichEdit1->textCursor().blockNumber(), 3);
}

// Each window lives in a block of its own, so it is destroyed before the key is read or the next
// window is built. The stages depend on one another: each one starts from the values the stage
// before left in the registry.
TEST_F(DebugWindow, SettingsAreReadWhenShownAndWrittenAtCloseAndDestruction)
{
    {
        TfrmDebugIt w;
        w.show();
        EXPECT_FALSE(w.btnTimeMark->isChecked());
        EXPECT_EQ(w.LogFont().Font.family(), QStringLiteral("Tahoma")) << "the window's own font by default";
        w.btnTimeMark->setChecked(true);
        TLogFont f = w.LogFont();
        f.Font = QFont(QStringLiteral("Courier"), 12);
        f.Font.setBold(true);
        w.SetLogFont(f);
        // Stored as left, top, width and height, which gives the "100,120,500,300" expected below.
        w.setGeometry(100, 120, 500, 300);
        w.close();
    }
    {
        const auto key = SettingsKey();
        EXPECT_EQ(key->ReadString(QStringLiteral("Font")), QStringLiteral("\"Courier\",12,B,$80000008"));
        EXPECT_EQ(key->ReadInteger(QStringLiteral("TimeMark")), 1);
        EXPECT_FALSE(key->ValueExists(QStringLiteral("AppMark"))) << "false is removed";
        EXPECT_EQ(key->ReadString(QStringLiteral("form.position")), QStringLiteral("100,120,500,300"));
        EXPECT_FALSE(key->ValueExists(QStringLiteral("form.state")));
    }
    {
        TfrmDebugIt w;
        // Checked before show, so the placement must already be restored by the constructor. The
        // marks and the log font are checked only after show.
        EXPECT_EQ(w.geometry(), QRect(100, 120, 500, 300));
        w.show();
        EXPECT_TRUE(w.btnTimeMark->isChecked());
        EXPECT_FALSE(w.btnAppMark->isChecked());
        EXPECT_EQ(w.LogFont().Font.family(), QStringLiteral("Courier"));
        EXPECT_EQ(w.LogFont().Font.pointSize(), 12);
        EXPECT_TRUE(w.LogFont().Font.bold());
        EXPECT_EQ(w.RichEdit1->font().family(), QStringLiteral("Courier"));

        // Back to the defaults: the values go away instead of being written.
        TLogFont f = w.LogFont();
        // A log font equal to the window's own font counts as the default, so the stored Font
        // value must disappear.
        f.Font = w.font();
        w.SetLogFont(f);
        w.btnTimeMark->setChecked(false);
        w.showMaximized();
        w.close();
    }
    {
        const auto key = SettingsKey();
        EXPECT_FALSE(key->ValueExists(QStringLiteral("Font")));
        EXPECT_FALSE(key->ValueExists(QStringLiteral("TimeMark")));
        EXPECT_EQ(key->ReadInteger(QStringLiteral("form.state")), 1);
        EXPECT_EQ(key->ReadString(QStringLiteral("form.position")), QStringLiteral("100,120,500,300"))
            << "the restored placement, not the maximised one";
        // Plants a width of 40, which is under the limit, so the next window must ignore the whole
        // placement and open at its default size of 421 by 241.
        key->WriteString(QStringLiteral("form.position"), QStringLiteral("10,10,40,300"));
        key->WriteInteger(QStringLiteral("form.state"), 0);
    }
    TfrmDebugIt w;
    EXPECT_EQ(w.size(), QSize(421, 241)) << "a placement 50 pixels wide or less is not used";
    EXPECT_FALSE(w.windowState() & Qt::WindowMaximized);
}

TEST_F(DebugWindow, SavesTheLogAsTextButNotOverAReadOnlyFile)
{
    TfrmDebugIt w;
    QString error;
    // A log without lines must give a file of zero bytes, not a single line break.
    ASSERT_TRUE(w.SaveLog(Path(QStringLiteral("empty.txt")), &error)) << qPrintable(error);
    QFile empty(Path(QStringLiteral("empty.txt")));
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    EXPECT_EQ(empty.readAll(), QByteArray());

    w.ReceiveLine(Frame(QStringLiteral("строка 1")));
    w.ReceiveLine(Frame(QStringLiteral("line 2")));
    ASSERT_TRUE(w.SaveLog(Path(QStringLiteral("log.txt")), &error)) << qPrintable(error);
    QFile saved(Path(QStringLiteral("log.txt")));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Every saved line ends with a line break, the last one included.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), QStringLiteral("строка 1\nline 2\n"));

    const QString readOnly = Path(QStringLiteral("ro.txt"));
    {
        QFile f(readOnly);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadUser);
    // The refusal has to come before the file is opened for writing, because truncating it would
    // already lose the "keep" that is read back below.
    EXPECT_FALSE(w.SaveLog(readOnly, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("read-only"))) << qPrintable(error);
    QFile ro(readOnly);
    ASSERT_TRUE(ro.open(QIODevice::ReadOnly));
    EXPECT_EQ(ro.readAll(), QByteArray("keep"));

    // A missing folder is reported as a failure and is not created.
    EXPECT_FALSE(w.SaveLog(Path(QStringLiteral("no/such/folder/log.txt")), &error));
}

TEST_F(DebugWindow, OnTopFollowsItsButton)
{
    TfrmDebugIt w;
    w.show();
    w.btnOnTop->setChecked(true);
    EXPECT_TRUE(w.windowFlags() & Qt::WindowStaysOnTopHint);
    // In Qt, changing the flags of a visible window with setWindowFlags hides it, so it must be
    // visible again after the switch.
    EXPECT_TRUE(w.isVisible());
    w.btnOnTop->setChecked(false);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(DebugWindow, SecondStartBringsTheRunningWindowForwardAndEnds)
{
    TfrmDebugIt w;
    w.showMinimized();
    ASSERT_TRUE(w.isMinimized());
    ASSERT_TRUE(w.Receiver().IsListening());

    QProcess second;
    // The copied environment already holds the XDG_RUNTIME_DIR from SetUp. The offscreen platform
    // lets the program run without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->filePath(QStringLiteral("config")));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(BVX_DEBUG_WINDOW_PROGRAM), QStringList());
    // The running window answers from its event loop, so keep it turning while waiting.
    ASSERT_TRUE(WaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000))
        << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    // The program returns 0 as soon as it has activated a running receiver. If it found none it
    // would open its own window and stay, and the wait above would time out.
    EXPECT_EQ(second.exitCode(), 0);
    // The second process may end before this window has handled the request, so the restored state
    // is waited for too.
    EXPECT_TRUE(WaitFor([&] { return !w.isMinimized(); }));
}

} // namespace
