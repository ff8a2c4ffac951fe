/*
 * Drives the progress manager through its public calls on a hand-moved clock and checks when the
 * wait window appears, which break routine runs and how errors cross threads. The fixture feeds
 * the fake clock into the manager and gives it a factory for fake windows, which write what is
 * done to them into a shared log that the tests read back. Time passes only when a test moves the
 * clock, and reaching a due time shows nothing until a call such as Check, Start or Stop looks at
 * it. A press of the break button is likewise only recorded, and a later Check delivers it or
 * raises the cancel. Further tests cover the elapsed-time text, the wait cursor counters and the
 * thread classes.
 */
#include <gtest/gtest.h>

#include "base/main_thread.h"
#include "base/progress_manager.h"
#include "base/simple_thread.h"
#include "base/wait_cursor.h"

#include <QStringList>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// The function from Fn holds a pointer to this object, so the clock must outlive the manager that
// reads it and must not move meanwhile.
struct TFakeClock
{
    // Atomic, because Check also runs on a second thread in one of the tests while the clock
    // belongs to the main thread.
    std::atomic<quint64> Now{1000000};
    TPrgsClock Fn()
    {
        return [this] { return Now.load(); };
    }
    void Advance(quint64 ms) { Now += ms; }
};

// What the manager did to its windows; touched on the main thread only.
struct TWindowLog
{
    int Created = 0;
    int Shown = 0;
    int Hidden = 0;
    int Destroyed = 0;
    bool Visible = false;
    QString Caption;
    QString Status;
    std::thread::id StatusThread;
};

// Keeps its record outside itself: the manager destroys the window when it hides, yet the tests
// still have to read the last status and the counts afterwards.
class TFakeWindow : public IWaitProcWindow
{
public:
    explicit TFakeWindow(TWindowLog &log) : m_log(log) { ++m_log.Created; }
    ~TFakeWindow() override { ++m_log.Destroyed; }
    void ShowWindow() override
    {
        ++m_log.Shown;
        m_log.Visible = true;
    }
    void HideWindow() override
    {
        ++m_log.Hidden;
        m_log.Visible = false;
    }
    void SetWindowCaption(const QString &caption) override { m_log.Caption = caption; }
    void SetStatusText(const QString &text) override
    {
        m_log.Status = text;
        // Lets a test prove that text set on a worker thread arrived here on the main thread.
        m_log.StatusThread = std::this_thread::get_id();
    }

private:
    TWindowLog &m_log;
};

// A manager without its background thread: the tests call Check themselves, on a clock of
// their own.
class ProgressManager : public ::testing::Test
{
protected:
    void SetUp() override { Reset(); }

    // Gives a fresh manager and an empty log, also between the cases of one test. The clock is
    // left running, so tests measure from the current time and not from a fixed start value.
    void Reset()
    {
        // The old manager goes first: a window it still owns would count its destruction in the
        // log, which has to happen before the log is cleared.
        m.reset();
        log = TWindowLog();
        m = std::make_unique<TPrgsMngr>(clock.Fn(), false);
        m->SetWaitWindowFactory([this](TPrgsMngr &) { return std::make_unique<TFakeWindow>(log); });
    }

    // What a click on the enabled button does: the window refreshes, then reports the press.
    void PressBreak()
    {
        // The refresh is needed, not just a check: a press counts only while the button is
        // enabled, which takes 500 ms on the clock. A failed assertion leaves only this helper, so
        // the calling test goes on without a press.
        ASSERT_TRUE(m->RefreshWaitWindow().BreakEnabled) << "button not enabled";
        m->BreakPressed();
    }

    // The clock and the log are declared before the manager, so they are destroyed after it. The
    // manager reaches both through its clock function and its windows.
    TFakeClock clock;
    TWindowLog log;
    std::unique_ptr<TPrgsMngr> m;
};

// An item that counts its break calls. The routines capture this, so the object has to stay where
// it was built: a copy would go on counting in the original.
struct TCounted
{
    TPrgsItem Item;
    int Breaks = 0;
    int ForceBreaks = 0;
    TCounted()
    {
        Item.BreakMethod = [this] { ++Breaks; };
        Item.ForceBreakMethod = [this] { ++ForceBreaks; };
    }
};

} // namespace

// The due time is the smallest of start offset plus delay. With delays 2000 and 500 the second
// start gives 100 + 500 = 600, which beats 2000; with 500 and 2000 it gives 2100, so the first
// one's 500 stands.
TEST_F(ProgressManager, WindowIsDueAtTheEarliestDueTimeSinceTheStackWasEmpty)
{
    struct Case
    {
        quint32 firstDelay, secondDelay; // the second Start comes 100 ms after the first
        quint64 due;                     // after the first Start
    } cases[] = {{2000, 500, 600}, {500, 2000, 500}, {0, 2000, 0}};
    for (const Case &c : cases) {
        Reset();
        TPrgsItem a, b;
        const quint64 t0 = clock.Now;
        m->Start(&a, c.firstDelay);
        // With a delay of 0 the window has to appear inside Start itself, so neither the second
        // Start nor a Check is made.
        if (c.due > 0) {
            clock.Advance(100);
            m->Start(&b, c.secondDelay);
            // Set from t0 rather than advanced, which puts the clock exactly 1 ms before the due
            // time whatever was added earlier.
            clock.Now = t0 + c.due - 1;
            m->Check(false);
            EXPECT_FALSE(m->WindowShown()) << c.firstDelay << "/" << c.secondDelay;
            EXPECT_EQ(log.Created, 0);
            clock.Now = t0 + c.due;
            m->Check(false);
        }
        EXPECT_TRUE(m->WindowShown()) << c.firstDelay << "/" << c.secondDelay;
        EXPECT_EQ(log.Created, 1);
        // Two stops fit the cases with two items. In the zero-delay case only one item was
        // started, so the second call meets an empty stack and must do no harm.
        m->Stop(nullptr);
        m->Stop(nullptr);
    }

    // Once the stack was empty, an old due time no longer counts.
    Reset();
    TPrgsItem a, b;
    m->Start(&a, 500);
    m->Stop(&a);
    // The second item starts at 100 and is due at 2100. The check at 2099 lies far past the 500 of
    // the stopped item, so a leftover due time would show the window here.
    clock.Advance(100);
    m->Start(&b, 2000);
    clock.Advance(1999);
    m->Check(false);
    EXPECT_FALSE(m->WindowShown());
    clock.Advance(1);
    m->Check(false);
    EXPECT_TRUE(m->WindowShown());
    m->Stop(&b);
}

// Stops 1 ms before the due time. The late check then shows that the due time went away with the
// operation, and Check(true) shows that a cancelling check without a press does not throw.
TEST_F(ProgressManager, ShortOperationNeverCreatesAWindow)
{
    m->Start(nullptr, 500);
    clock.Advance(499);
    m->Check(true);
    m->Stop(nullptr);
    clock.Advance(10000);
    m->Check(false);
    EXPECT_EQ(log.Created, 0);
}

// The inner stop must leave the window up, since the outer operation still runs. Only the last
// stop hides it, and the window object is destroyed then too.
TEST_F(ProgressManager, NestedOperationsShareOneWindowThatHidesWithTheLast)
{
    TPrgsItem a, b;
    m->Start(&a, 0);
    m->Start(&b, 0);
    EXPECT_EQ(log.Created, 1);
    EXPECT_TRUE(log.Visible);
    EXPECT_EQ(log.Caption, QStringLiteral("Выполняется операция"));
    EXPECT_EQ(log.Status, QStringLiteral("Пожалуйста ждите"));
    m->Stop(&b);
    EXPECT_TRUE(log.Visible);
    m->Stop(&a);
    EXPECT_FALSE(log.Visible);
    EXPECT_EQ(log.Destroyed, 1);
    EXPECT_EQ(m->StackCount(), 0);
}

TEST_F(ProgressManager, StopOfAnUnknownItemChangesNothingButDecidesTheWindow)
{
    TPrgsItem a, stranger;
    m->Start(&a, 1000);
    clock.Advance(1000);
    // The due time has been reached, but no deciding call has been made since, and reading the
    // state does not make one.
    EXPECT_FALSE(m->WindowShown());
    m->Stop(&stranger);
    EXPECT_EQ(m->StackCount(), 1);
    EXPECT_TRUE(m->WindowShown()) << "Stop decides the window like Check";
    m->Stop(&a);
    EXPECT_FALSE(m->WindowShown());
}

TEST_F(ProgressManager, StopWithNilRemovesTheInnermostAndBreaksGoToTheInnermost)
{
    TCounted outer, inner;
    m->Start(&outer.Item, 0);
    m->Start(&inner.Item, 0);
    // A nil item takes a place on the stack like any other. It has to be removed again, or it
    // would be the innermost one and the press would reach no routine.
    m->Start(nullptr, 0);
    m->Stop(nullptr); // the nil one
    clock.Advance(500);
    PressBreak();
    m->Check(false);
    EXPECT_EQ(inner.Breaks, 1);
    EXPECT_EQ(outer.Breaks, 0);

    m->Stop(nullptr); // inner
    EXPECT_EQ(m->StackCount(), 1);
    m->Stop(&outer.Item);
}

// The cancel is raised whether or not the break was delivered before. BreakCount is 2 after the
// delivery and -1 once the cancel was raised; from then on the button stays disabled and a further
// cancelling check passes quietly.
TEST_F(ProgressManager, BreakWithCancelRaisesTheSilentCancel)
{
    // Pressed but not delivered yet, and pressed after the background check delivered it.
    for (bool deliveredFirst : {false, true}) {
        Reset();
        TCounted op;
        m->Start(&op.Item, 0);
        clock.Advance(500);
        PressBreak();
        if (deliveredFirst) {
            m->Check(false);
            EXPECT_EQ(m->BreakCount(), 2);
        }
        try {
            m->Check(true);
            ADD_FAILURE() << "no cancel";
        } catch (const EProgressCanceled &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Прервано пользователем"));
        }
        EXPECT_EQ(m->BreakCount(), -1);
        // A cancelling check that finds an undelivered press throws instead of calling the break
        // routine, so the count stays 0 in that case.
        EXPECT_EQ(op.Breaks, deliveredFirst ? 1 : 0);
        const TPrgsMngr::TWaitProcView view = m->RefreshWaitWindow();
        EXPECT_FALSE(view.BreakEnabled);
        EXPECT_EQ(view.BreakCaption, QStringLiteral("Прервать"));
        EXPECT_NO_THROW(m->Check(true)) << "the cancel is raised once";
        m->Stop(&op.Item);
    }
}

// Time is counted from the window's start: the button opens at 500, the press is delivered at
// 3500, and the forced break is offered at 3500 + 5000 = 8500. Counting from the press would offer
// it at 5500, which the check at 8499 rules out.
TEST_F(ProgressManager, FirstPressBreaksThenForceBreakIsOffered5000msLater)
{
    TCounted op;
    m->Start(&op.Item, 0);
    clock.Advance(499);
    EXPECT_FALSE(m->RefreshWaitWindow().BreakEnabled) << "disabled for the first 500 ms";
    m->BreakPressed();
    EXPECT_EQ(m->BreakCount(), 0) << "a disabled button does not count";
    clock.Advance(1);
    TPrgsMngr::TWaitProcView view = m->RefreshWaitWindow();
    EXPECT_TRUE(view.BreakEnabled);
    EXPECT_EQ(view.BreakCaption, QStringLiteral("Прервать"));
    m->BreakPressed();

    // Leaves a gap between press and delivery, so that the two possible starting points of the
    // 5000 ms wait can be told apart.
    clock.Advance(3000); // the elapsed time now counts from the delivery
    m->Check(false);
    m->Check(false);
    EXPECT_EQ(op.Breaks, 1) << "one call per press";
    EXPECT_EQ(log.Status, QStringLiteral("Прерывание..."));
    view = m->RefreshWaitWindow();
    EXPECT_FALSE(view.BreakEnabled);
    EXPECT_EQ(view.BreakCaption, QStringLiteral("Прервать"));
    EXPECT_EQ(view.ElapsedText, QString());

    clock.Advance(4999);
    EXPECT_FALSE(m->RefreshWaitWindow().BreakEnabled);
    clock.Advance(1);
    view = m->RefreshWaitWindow();
    EXPECT_TRUE(view.BreakEnabled);
    EXPECT_EQ(view.BreakCaption, QStringLiteral("Принудительно"));
    EXPECT_EQ(view.ElapsedText, QStringLiteral("[00:05]"));
    // The second press is recorded only; the caption stays and the force routine runs in the next
    // Check.
    m->BreakPressed();
    EXPECT_EQ(m->RefreshWaitWindow().BreakCaption, QStringLiteral("Принудительно"));

    // The second check proves that the forced press, too, is used up by one delivery.
    m->Check(false);
    m->Check(false);
    EXPECT_EQ(op.ForceBreaks, 1);
    EXPECT_EQ(op.Breaks, 1);
    EXPECT_EQ(log.Status, QStringLiteral("Принудительное прерывание..."));
    view = m->RefreshWaitWindow();
    EXPECT_FALSE(view.BreakEnabled);
    EXPECT_EQ(view.BreakCaption, QStringLiteral("Принудительно"));
    clock.Advance(60000);
    EXPECT_FALSE(m->RefreshWaitWindow().BreakEnabled) << "nothing after the forced break";
    m->Stop(&op.Item);
}

namespace {
// The data pointer must point to an int that lives until the last call. Serves both as a break
// procedure and as a thread procedure.
void CountingProc(void *data)
{
    ++*static_cast<int *>(data);
}
} // namespace

TEST_F(ProgressManager, BreakRoutinesOfAnItem)
{
    // The plain procedure with its data when no method is set.
    {
        int calls = 0;
        TPrgsItem item;
        item.BreakProc = CountingProc;
        item.BreakData = &calls;
        // The manager works with the caller's item, so Stop has to come before the item and the
        // counter leave this block.
        m->Start(&item, 0);
        clock.Advance(500);
        PressBreak();
        m->Check(false);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(log.Status, QStringLiteral("Прерывание..."));
        m->Stop(&item);
    }
    // A failing routine only shows its message.
    {
        Reset();
        TPrgsItem item;
        // The exception must not leave Check, where it would hit whoever happened to poll. Its
        // message goes into the status text behind a fixed prefix.
        item.BreakMethod = [] { throw EbvxException(QStringLiteral("нет связи")); };
        m->Start(&item, 0);
        clock.Advance(500);
        PressBreak();
        EXPECT_NO_THROW(m->Check(false));
        EXPECT_EQ(log.Status, QStringLiteral("Ошибка прерывания: нет связи"));
        m->Stop(&item);
    }
    // Nil and empty items: no routine, no status change; only a cancelling check ends them.
    for (bool nilItem : {true, false}) {
        Reset();
        TPrgsItem empty;
        PPrgsItem item = nilItem ? nullptr : &empty;
        m->Start(item, 0);
        // A text of its own makes a status change visible: a delivered break that announced itself
        // would overwrite it.
        m->SetStatusText(QStringLiteral("Обработано 10000"));
        clock.Advance(500);
        PressBreak();
        m->Check(false);
        EXPECT_EQ(log.Status, QStringLiteral("Обработано 10000"));
        EXPECT_THROW(m->Check(true), EProgressCanceled);
        m->Stop(item);
    }
}

// Pauses nest by count: two pauses need two resumes. Check respects the count, and the resume that
// brings it to 0 shows a new window by itself, without waiting for a check.
TEST_F(ProgressManager, PauseHidesAtOnceAndShowsOnlyAtZero)
{
    TPrgsItem a;
    m->Start(&a, 0);
    ASSERT_TRUE(log.Visible);
    m->Pause();
    EXPECT_FALSE(log.Visible);
    m->Pause();
    m->Resume();
    m->Check(false);
    EXPECT_FALSE(log.Visible) << "pause count 1";
    m->Resume();
    EXPECT_TRUE(log.Visible);
    EXPECT_EQ(log.Created, 2) << "a pause frees the window";
    m->Stop(&a);
    EXPECT_FALSE(log.Visible);
}

TEST_F(ProgressManager, CaptionAndStatusFollowTheEmptyMeansDefaultRule)
{
    TPrgsItem a;
    // Set before any window exists, so the manager has to keep the text and hand it to the window
    // it creates in Start.
    m->SetStatusText(QStringLiteral("Выполняется запрос"));
    m->Start(&a, 0);
    EXPECT_EQ(log.Status, QStringLiteral("Выполняется запрос"));
    m->SetCaption(QStringLiteral("Отчёт"));
    EXPECT_EQ(log.Caption, QStringLiteral("Отчёт"));
    m->SetStatusText(QString());
    EXPECT_EQ(log.Status, QStringLiteral("Пожалуйста ждите"));
    m->SetStatusText(QStringLiteral("x"));
    m->Stop(&a);
    // Hiding forgets the status.
    m->Start(&a, 0);
    EXPECT_EQ(log.Status, QStringLiteral("Пожалуйста ждите"));
    m->Stop(&a);
}

// Milliseconds are cut, not rounded: 59900 gives 59 seconds. Exactly one hour still reads 60:00,
// and the hour field first appears in the 3601000 case; 36061000 is 10 hours, 1 minute and 1
// second.
TEST(ProgressElapsedText, Formats)
{
    struct Case
    {
        quint64 ms;
        const char *text;
    } cases[] = {{0, ""},           {999, ""},           {1000, "[00:01]"},          {59900, "[00:59]"},
                 {61000, "[01:01]"}, {3600000, "[60:00]"}, {3601000, "[1:00:01]"}, {36061000, "[10:01:01]"}};
    for (const Case &c : cases)
        EXPECT_EQ(PrgsElapsedText(c.ms), QString::fromUtf8(c.text)) << c.ms;
}

TEST_F(ProgressManager, ElapsedTimeCountsFromTheLatestStartBeforeTheWindow)
{
    TPrgsItem a, b;
    m->Start(&a, 2000);
    clock.Advance(1500);
    m->Start(&b, 2000); // due stays at 2000 after the first, the time counts from here
    clock.Advance(500);
    m->Check(false);
    ASSERT_TRUE(log.Visible);
    clock.Advance(1000);
    // The time is now 3000 after the first start and 1500 after the second, so the text shows one
    // second. Counting from the first start would give three.
    EXPECT_EQ(m->RefreshWaitWindow().ElapsedText, QStringLiteral("[00:01]"));
    m->Stop(&b);
    m->Stop(&a);
}

TEST_F(ProgressManager, StatusTextFromTheWorkerReachesTheWindowOnTheMainThread)
{
    std::thread::id worker;
    // The delay of 0 opens the window at once, so there is one to receive the text. The call
    // returns after the work has ended, which makes it valid to read the worker's id afterwards.
    m->RunInThread(
        [&] {
            worker = std::this_thread::get_id();
            m->SetStatusText(QStringLiteral("Обработано записей: 500"));
        },
        {}, {}, 0);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(log.Status, QStringLiteral("Обработано записей: 500"));
    EXPECT_EQ(log.StatusThread, std::this_thread::get_id());
    EXPECT_FALSE(log.Visible);
    EXPECT_EQ(m->StackCount(), 0);

    // And from a thread of its own while the main thread serves.
    TPrgsItem a;
    m->Start(&a, 0);
    std::atomic<bool> done{false};
    std::thread t([&] {
        m->SetStatusText(QStringLiteral("из другого потока"));
        // Set before the wake-up: the main thread tests this flag when woken, and in the other
        // order it could find it false and go back to waiting.
        done = true;
        WakeMainThread();
    });
    // A plain join would block the main thread without running calls meant for it, and the status
    // text has to reach the window there.
    WaitServicingSynchronize([&] { return done.load(); });
    t.join();
    EXPECT_EQ(log.Status, QStringLiteral("из другого потока"));
    EXPECT_EQ(log.StatusThread, std::this_thread::get_id());
    m->Stop(&a);
}

namespace {
// A type of its own, so that the manager's cancelled-error test can recognise it by type and not
// by its message.
class ECommandAborted : public EbvxException
{
public:
    using EbvxException::EbvxException;
};
} // namespace

TEST_F(ProgressManager, RunInThreadReRaisesTheWorkersErrorInTheCaller)
{
    struct Case
    {
        const char *name;
        std::function<void()> work;
        std::function<void(std::exception_ptr)> check;
    } cases[] = {
        {"product error", [] { throw EbvxException(QStringLiteral("Клиент не найден")); },
         [](std::exception_ptr e) {
             try {
                 std::rethrow_exception(e);
             } catch (const EbvxException &x) {
                 EXPECT_EQ(x.Message(), QStringLiteral("Клиент не найден"));
             }
         }},
        {"run-time error", [] { throw std::runtime_error("disk full"); },
         [](std::exception_ptr e) {
             try {
                 std::rethrow_exception(e);
             } catch (const std::runtime_error &x) {
                 EXPECT_STREQ(x.what(), "disk full");
             }
         }},
        {"silent abort", [] { Abort(); },
         [](std::exception_ptr e) {
             // The cancel type derives from the abort type, so it has to be caught first; the
             // other order would accept a cancel as a plain abort.
             try {
                 std::rethrow_exception(e);
             } catch (const EProgressCanceled &) {
                 ADD_FAILURE() << "not a cancel";
             } catch (const EAbort &) {
             }
         }},
        {"cancelled statement", [] { throw ECommandAborted(QStringLiteral("canceling statement due to user request")); },
         [](std::exception_ptr e) {
             try {
                 std::rethrow_exception(e);
             } catch (const EProgressCanceled &x) {
                 EXPECT_EQ(x.Message(), QStringLiteral("Прервано пользователем"));
             }
         }},
    };
    // The predicate can learn the type only by throwing the error again. For true, RunInThread
    // raises the progress cancel in place of the worker's error; for false, the error arrives
    // unchanged. The catch-all keeps the rethrown error from escaping.
    m->SetCancelledErrorTest([](const std::exception_ptr &e) {
        try {
            std::rethrow_exception(e);
        } catch (const ECommandAborted &) {
            return true;
        } catch (...) {
            return false;
        }
    });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::exception_ptr caught;
        try {
            m->RunInThread(c.work, {}, {}, 0);
        } catch (...) {
            caught = std::current_exception();
        }
        // Stops here on a missing exception, because rethrowing an empty pointer is undefined
        // behaviour.
        ASSERT_TRUE(caught);
        c.check(caught);
        EXPECT_EQ(m->StackCount(), 0) << "Stop ran";
        EXPECT_FALSE(log.Visible);
    }

    // From a thread that is not the main thread the caller simply waits.
    QString message;
    // The error has to be caught inside this thread, since an exception leaving a std::thread
    // function ends the program. The delay of 2000 never runs out on the standing clock, so no
    // window falls due while the main thread sits in join.
    std::thread other([&] {
        try {
            m->RunInThread([] { throw EbvxException(QStringLiteral("из рабочего")); }, {}, {}, 2000);
        } catch (const EbvxException &e) {
            message = e.Message();
        }
    });
    other.join();
    EXPECT_EQ(message, QStringLiteral("из рабочего"));

    // A job that runs another from its own worker gets a second worker, and the inner error
    // reaches the outer job; workers are reused, never shared by two jobs at once.
    std::thread::id outerThread, innerThread;
    QString inner;
    m->RunInThread(
        [&] {
            outerThread = std::this_thread::get_id();
            try {
                m->RunInThread(
                    [&] {
                        innerThread = std::this_thread::get_id();
                        throw EbvxException(QStringLiteral("вложенная"));
                    },
                    {}, {}, 0);
            } catch (const EbvxException &e) {
                inner = e.Message();
            }
        },
        {}, {}, 0);
    EXPECT_EQ(inner, QStringLiteral("вложенная"));
    EXPECT_NE(outerThread, innerThread);
    EXPECT_NE(outerThread, std::this_thread::get_id());
    EXPECT_EQ(m->StackCount(), 0);
}

// Caught by reference as the base type, which keeps the real type for the cast and proves that
// handlers for a silent abort also take a cancel.
TEST(ProgressCancel, IsTheSilentAbortWithTheCancelText)
{
    try {
        RaiseProgressCanceled();
    } catch (const EAbort &e) {
        EXPECT_NE(dynamic_cast<const EProgressCanceled *>(&e), nullptr);
        EXPECT_EQ(e.Message(), QStringLiteral("Прервано пользователем"));
    }
}

// Walks one shared set of counters, so each step builds on the one before. The unpaired end at the
// start must leave 0 and not -1, or the next begin would reach only 0 and show no busy cursor.
TEST(WaitCursor, BusyCountNeverGoesBelowZero)
{
    QList<TWaitCursorKind> applied;
    SetWaitCursorApplier([&](TWaitCursorKind kind) { applied.append(kind); });

    EndWaitCursor();
    EXPECT_EQ(WaitCursorBusyCount(), 0);
    EXPECT_EQ(CurrentWaitCursor(), TWaitCursorKind::Normal);
    BeginWaitCursor();
    EXPECT_EQ(CurrentWaitCursor(), TWaitCursorKind::Busy) << "an unpaired end leaves no debt";

    BeginWaitCursor();
    EndWaitCursor();
    EXPECT_EQ(CurrentWaitCursor(), TWaitCursorKind::Busy) << "nested begins keep the hourglass";
    SuspendWaitCursor();
    EXPECT_EQ(CurrentWaitCursor(), TWaitCursorKind::Normal) << "suspended while still busy";
    ResumeWaitCursor();
    EXPECT_EQ(applied.last(), TWaitCursorKind::Busy);

    // One busy begin is still open here, so the busy cursor stays. Ending it uncovers the start-up
    // cursor, and the surplus second end of that one must stop at 0.
    BeginAppStartCursor();
    EXPECT_EQ(CurrentWaitCursor(), TWaitCursorKind::Busy) << "busy wins over background work";
    EndWaitCursor();
    EXPECT_EQ(CurrentWaitCursor(), TWaitCursorKind::AppStart);
    EndAppStartCursor();
    EndAppStartCursor();
    EXPECT_EQ(WaitCursorAppStartCount(), 0);
    EXPECT_EQ(applied.last(), TWaitCursorKind::Normal);
    // The applier refers to the local list, so it has to be removed before the list goes out of
    // scope.
    SetWaitCursorApplier({});
}

// Results are read only after WaitFor, which lets the thread finish first. A first argument of
// false runs the thread at once, true holds it until Start. WaitFor does not throw the thread's
// error; it is kept for the caller to inspect.
TEST(SimpleThread, RunsEachKindAndKeepsTheExceptionThatEndedIt)
{
    int procCalls = 0;
    TSimpleThread proc(false, CountingProc, &procCalls);
    proc.WaitFor();
    EXPECT_EQ(procCalls, 1);

    TSimpleThread *sender = nullptr;
    TSimpleThread callback(true, TSimpleThreadCallBack([&](TSimpleThread *t) { sender = t; }));
    EXPECT_FALSE(callback.Finished()) << "created suspended";
    callback.Start();
    callback.WaitFor();
    EXPECT_EQ(sender, &callback);

    TSimpleThread failing(false, TSimpleThreadMethod([] { throw EbvxException(QStringLiteral("сбой")); }));
    failing.WaitFor();
    ASSERT_TRUE(failing.FatalException());
    EXPECT_THROW(std::rethrow_exception(failing.FatalException()), EbvxException);
}

// The thread object cannot be looked at once it frees itself, so a weak pointer watches a token
// held by its callback. The token is moved in, not copied: a strong reference left in the test
// would keep it from expiring.
TEST(SimplestThread, FreesItselfOnTerminate)
{
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    std::atomic<bool> ran{false};
    // The callback, and the token it holds, go with the thread object.
    TSimplestThread::Run([token = std::move(token), &ran](TSimplestThread *) { ran = true; });
    // Bounds the wait, so a thread object that is not freed fails the test instead of hanging it.
    // The second loop below uses the same deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!watch.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(watch.expired());

    // The callback may also set it itself.
    auto token2 = std::make_shared<int>(0);
    std::weak_ptr<int> watch2 = token2;
    auto owned = std::make_unique<TSimplestThread>(true, [token2 = std::move(token2)](TSimplestThread *t) {
        t->SetFreeOnTerminate(true);
    });
    // Ownership is given up before the start, because the thread object deletes itself; the unique
    // pointer would otherwise delete it a second time.
    owned.release()->Start();
    while (!watch2.expired() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(watch2.expired());
}

// The routine is held open on a background thread while the main thread calls Stop. If Stop
// returned early, finished would still be false and the routine would be using an item its owner
// may already have freed.
TEST_F(ProgressManager, StopWaitsForABreakRoutineThatRunsForItsItem)
{
    // The owner frees the item (and what its routine points at) right after Stop.
    std::atomic<bool> entered{false}, release{false}, finished{false};
    TPrgsItem item;
    item.BreakMethod = [&] {
        entered = true;
        WakeMainThread();
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finished = true;
    };
    m->Start(&item, 0);
    clock.Advance(500);
    PressBreak();
    std::thread background([&] { m->Check(false); });
    // Stop must not be called before the routine is really running, or there would be nothing to
    // wait for.
    WaitServicingSynchronize([&] { return entered.load(); });
    // Needs its own thread, as the main thread is about to block in Stop. The 50 ms pause gives a
    // Stop that does not wait time to return and be noticed.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    m->Stop(&item);
    EXPECT_TRUE(finished);
    releaser.join();
    background.join();
}
