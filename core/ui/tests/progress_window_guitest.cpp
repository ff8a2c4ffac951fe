/*
 * Checks the wait window of long operations with real threads and Qt timers but a fake clock. The
 * worker, or the polling loop, moves the clock past the delay so that the window comes up. A
 * repeating timer then plays the user: it samples the window at first sight, moves the clock on
 * and clicks the break button. That click releases the blocked worker through a break routine, or
 * ends the polling loop with an exception. The timer belongs to the main thread, so its ticks
 * depend on messages being pumped there while the operation runs.
 */
#include <gtest/gtest.h>

#include "base/progress_manager.h"
#include "base/wait_cursor.h"
#include "ground/exceptions.h"
#include "ui/progress_window.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

struct TFakeClock
{
    // Atomic because the worker thread and the timer on the main thread both advance it.
    std::atomic<quint64> Now{5000000};
    TPrgsClock Fn()
    {
        // The closure keeps a pointer to this object, so the clock must outlive whatever holds the
        // function.
        return [this] { return Now.load(); };
    }
};

TfrmWaitProc *VisibleWaitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *wait = qobject_cast<TfrmWaitProc *>(w); wait && wait->isVisible())
            return wait;
    return nullptr;
}

// A worker that blocks on a condition until one of the break routines releases it.
struct TBlockedWorker
{
    std::mutex Lock;
    std::condition_variable Cond;
    bool Released = false;
    int Breaks = 0;
    int ForceBreaks = 0;

    void Work(TPrgsMngr &m, TFakeClock &clock)
    {
        // Past the 2000 ms delay, once the operation is on the stack.
        while (m.StackCount() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        clock.Now += 2000;
        std::unique_lock<std::mutex> lock(Lock);
        // The predicate covers a release that comes before the wait begins, as well as spurious
        // wake-ups. The 30 seconds are real time: a break that never arrives ends in an exception,
        // not in a hung test.
        if (!Cond.wait_for(lock, std::chrono::seconds(30), [&] { return Released; }))
            throw EbvxException(QStringLiteral("never broken"));
    }
    void Release()
    {
        // The flag changes under the mutex the waiter tests it with, so the notification cannot
        // fall between that test and the sleep.
        std::lock_guard<std::mutex> lock(Lock);
        Released = true;
        Cond.notify_all();
    }
};

// What the user saw, sampled while the window was up.
struct TSeen
{
    bool Shown = false;
    bool MainDisabled = false;
    bool NormalCursor = false;
    bool TopModal = false;
    QString Caption;
    QString Status;
    QStringList PressedCaptions;
};

class WaitWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallProgressWindow(m);
        main.show();
        // Samples and presses whenever the waiting main thread pumps messages.
        presser.setInterval(10);
        QObject::connect(&presser, &QTimer::timeout, [this] {
            TfrmWaitProc *w = VisibleWaitWindow();
            if (!w)
                return;
            // Sampled on the first tick that finds the window, before a click can change its texts
            // or close it.
            if (!seen.Shown) {
                seen.Shown = true;
                seen.MainDisabled = !main.isEnabled();
                seen.NormalCursor = QGuiApplication::overrideCursor() == nullptr;
                seen.TopModal = QApplication::activeModalWidget() == w;
                seen.Caption = w->windowTitle();
                seen.Status = w->lblProgress->text();
            }
            // One fake second passes per tick, ahead of the refresh, so whatever the window
            // derives from elapsed time moves on without a real wait.
            clock.Now += 1000;
            w->RefreshWindow();
            if (w->btnBreak->isEnabled()) {
                seen.PressedCaptions.append(w->btnBreak->text());
                w->btnBreak->click();
            }
        });
    }
    void TearDown() override
    {
        presser.stop();
        SetWaitCursorApplier({});
    }

    // Must stay declared before the manager, whose initialiser takes a function pointing into the
    // clock. Destruction runs in reverse, so the clock also outlives the manager.
    TFakeClock clock;
    TPrgsMngr m{clock.Fn(), true};
    QMainWindow main;
    QTimer presser;
    TSeen seen;
};

} // namespace

TEST_F(WaitWindow, BreakButtonBreaksABlockedWorkerAndTheWindowGoes)
{
    TBlockedWorker worker;
    BeginWaitCursor();
    presser.start();
    m.RunInThread([&] { worker.Work(m, clock); },
                  [&] {
                      ++worker.Breaks;
                      worker.Release();
                  },
                  [&] { ++worker.ForceBreaks; }, 2000);
    presser.stop();

    EXPECT_TRUE(seen.Shown);
    EXPECT_TRUE(seen.MainDisabled) << "the other windows are disabled while it is up";
    EXPECT_TRUE(seen.NormalCursor) << "the busy cursor is suspended while it is up";
    EXPECT_TRUE(seen.TopModal);
    EXPECT_EQ(seen.Caption, QStringLiteral("Выполняется операция"));
    EXPECT_EQ(seen.Status, QStringLiteral("Пожалуйста ждите"));
    EXPECT_EQ(seen.PressedCaptions, QStringList{QStringLiteral("Прервать")});
    EXPECT_EQ(worker.Breaks, 1);
    EXPECT_EQ(worker.ForceBreaks, 0);

    EXPECT_EQ(VisibleWaitWindow(), nullptr);
    EXPECT_FALSE(m.WindowShown());
    EXPECT_TRUE(main.isEnabled());
    // The cursor begun before the run has to come back afterwards and last until EndWaitCursor
    // balances it. The check is an ASSERT because the next line dereferences the pointer.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EndWaitCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(WaitWindow, AnIgnoredBreakIsFollowedByTheForcedBreak)
{
    TBlockedWorker worker;
    presser.start();
    // The first routine only counts, so the worker stays blocked and the window stays up for a
    // second press, whose routine releases it.
    m.RunInThread([&] { worker.Work(m, clock); }, [&] { ++worker.Breaks; },
                  [&] {
                      ++worker.ForceBreaks;
                      worker.Release();
                  },
                  2000);
    presser.stop();

    EXPECT_EQ(seen.PressedCaptions, (QStringList{QStringLiteral("Прервать"), QStringLiteral("Принудительно")}));
    EXPECT_EQ(worker.Breaks, 1);
    EXPECT_EQ(worker.ForceBreaks, 1);
    EXPECT_EQ(VisibleWaitWindow(), nullptr);
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(WaitWindow, PollingCallerOnTheMainThreadIsCancelled)
{
    // A long job in memory: Start with a nil item, Check with cancel, Stop in a finally step.
    presser.start();
    int rows = 0;
    bool cancelled = false;
    m.Start(nullptr, 500);
    try {
        for (; rows < 100000; ++rows) {
            // Ten rows pass with no time elapsed; then the clock jumps by exactly the 500 ms given
            // to Start.
            if (rows == 10)
                clock.Now += 500;
            m.Check(true);
        }
    } catch (const EProgressCanceled &) {
        cancelled = true;
    }
    // Reached after a cancel as well as after a full run, so Start is balanced either way.
    m.Stop(nullptr);
    presser.stop();
    EXPECT_TRUE(cancelled);
    EXPECT_LT(rows, 100000);
    EXPECT_EQ(VisibleWaitWindow(), nullptr);
}

TEST_F(WaitWindow, OverAModalDialogItTakesTheInputAndGivesTheDialogBack)
{
    // The operation starts from a dialog's button, inside the dialog's modal loop.
    QDialog dialog(&main);
    TBlockedWorker worker;
    bool dialogDisabled = false;
    // The zero timer fires once exec() is running its loop, so RunInThread nests inside it. exec()
    // returns when accept() is called at the end, which keeps the captured locals alive
    // throughout.
    QTimer::singleShot(0, &dialog, [&] {
        QTimer sampler;
        sampler.setInterval(10);
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (VisibleWaitWindow())
                dialogDisabled = !dialog.isEnabled();
        });
        sampler.start();
        presser.start();
        m.RunInThread([&] { worker.Work(m, clock); }, [&] { worker.Release(); }, {}, 2000);
        presser.stop();
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog) << "the dialog is modal again";
        EXPECT_TRUE(dialog.isEnabled());
        dialog.accept();
    });
    dialog.exec();
    EXPECT_TRUE(seen.Shown);
    EXPECT_TRUE(seen.TopModal) << "input goes to the wait window, not the dialog";
    EXPECT_TRUE(dialogDisabled);
    EXPECT_EQ(seen.PressedCaptions, QStringList{QStringLiteral("Прервать")});
}
