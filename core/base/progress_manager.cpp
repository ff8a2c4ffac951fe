/*
 * Tracks running operations as a stack and puts up a wait window once one has lasted past its
 * delay. Start, Stop, Check and the background loop ask WantedAction what the window needs, and
 * ApplyWindow carries it out on the main thread. BreakPressed counts presses of the break button,
 * and Check turns them into a call of the top item's break routine or an exception. m_lock guards
 * this state and is let go around window calls and break routines. An item must stay alive until
 * Stop for it has returned. RunInThread runs a job on a pooled worker under such an item.
 */
#include "base/progress_manager.h"

#include "base/main_thread.h"

#include <QCoreApplication>
#include <QDebug>

#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace {

// The default texts may be read and changed from different threads, so one mutex covers all three
// of them.
struct TPrgsTexts
{
    std::mutex Lock;
    QString Caption = QStringLiteral("Выполняется операция");
    QString Status = QStringLiteral("Пожалуйста ждите");
    QString Cancel = QStringLiteral("Прервано пользователем");
};

TPrgsTexts &Texts()
{
    static TPrgsTexts texts;
    return texts;
}

// The member pointer picks the text. The result is copied while the lock is held, so a later
// WriteText cannot change what the caller got.
QString ReadText(QString TPrgsTexts::*member)
{
    TPrgsTexts &t = Texts();
    std::lock_guard<std::mutex> lock(t.Lock);
    return t.*member;
}

void WriteText(QString TPrgsTexts::*member, const QString &text)
{
    TPrgsTexts &t = Texts();
    std::lock_guard<std::mutex> lock(t.Lock);
    t.*member = text;
}

QString ErrorText(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const Exception *>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

// Releases a held lock for the length of a scope and takes it again, also on an exception.
class TUnlocked
{
public:
    // The lock must be held on entry: unlocking a std::unique_lock that does not own its mutex
    // throws. What was read before this scope may be out of date after it.
    explicit TUnlocked(std::unique_lock<std::mutex> &lock) : m_lock(lock) { m_lock.unlock(); }
    ~TUnlocked() { m_lock.lock(); }
    TUnlocked(const TUnlocked &) = delete;
    TUnlocked &operator=(const TUnlocked &) = delete;

private:
    std::unique_lock<std::mutex> &m_lock;
};

} // namespace

void EProgressCanceled::CancelProgress()
{
    // The progress window's own text for a cancel the user confirmed.
    throw EProgressCanceled(QStringLiteral("Прервано пользователем"));
}

// The text is read when the exception is made, so SetUserCancelProcess affects later exceptions
// and not one already thrown.
EProgressCanceled::EProgressCanceled() : EAbort(UserCancelProcess())
{
}

void RaiseProgressCanceled()
{
    throw EProgressCanceled();
}

QString DefProcFormCaption()
{
    return ReadText(&TPrgsTexts::Caption);
}

QString DefProcFormStatus()
{
    return ReadText(&TPrgsTexts::Status);
}

QString UserCancelProcess()
{
    return ReadText(&TPrgsTexts::Cancel);
}

void SetDefProcFormCaption(const QString &Text)
{
    WriteText(&TPrgsTexts::Caption, Text);
}

void SetDefProcFormStatus(const QString &Text)
{
    WriteText(&TPrgsTexts::Status, Text);
}

void SetUserCancelProcess(const QString &Text)
{
    WriteText(&TPrgsTexts::Cancel, Text);
}

QString PrgsBreakCaption()
{
    return QStringLiteral("Прервать");
}

QString PrgsForceBreakCaption()
{
    return QStringLiteral("Принудительно");
}

QString PrgsBreakingStatus()
{
    return QStringLiteral("Прерывание...");
}

QString PrgsForceBreakingStatus()
{
    return QStringLiteral("Принудительное прерывание...");
}

QString PrgsBreakErrorStatus()
{
    return QStringLiteral("Ошибка прерывания: ");
}

void PrgsDebugLine(const QString &Text)
{
    qDebug().noquote() << Text;
}

quint64 PrgsTickCount()
{
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so delays and elapsed times stay
    // right. Its start is arbitrary: differences between two readings are what counts.
    return quint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// 65000 ms gives 65 s and "[01:05]"; 3725000 ms gives 3725 s and "[1:02:05]". Below one second the
// text is empty, so nothing flickers up for short waits.
QString PrgsElapsedText(quint64 Milliseconds)
{
    const quint64 s = Milliseconds / 1000;
    if (s > 3600)
        return QString::asprintf("[%d:%.2d:%.2d]", int(s / 3600), int(s / 60 % 60), int(s % 60));
    if (s >= 1)
        return QString::asprintf("[%.2d:%.2d]", int(s / 60), int(s % 60));
    return QString();
}

// An empty Clock falls back to PrgsTickCount. The clock is called with m_lock held, so one passed
// in must not call back into methods that take that lock, or it would deadlock.
TPrgsMngr::TPrgsMngr(TPrgsClock Clock, bool BackgroundThread)
    : m_clock(Clock ? std::move(Clock) : TPrgsClock(PrgsTickCount))
{
    if (BackgroundThread)
        m_bgThread = std::make_unique<TSimpleThread>(
            false, TSimpleThreadCallBack([this](TSimpleThread *thread) { BackgroundLoop(thread); }));
}

TPrgsMngr::~TPrgsMngr()
{
    {
        // The flag is set under the lock so that the background thread cannot test it, miss the
        // notification and then go to sleep.
        std::lock_guard<std::mutex> lock(m_lock);
        m_terminating = true;
    }
    m_cond.notify_all();
    // A background thread waiting for the main thread gives up.
    WakeMainThread();
    if (m_bgThread) {
        // An exception must not leave a destructor, since that would end the program; it is
        // written to the debug output instead.
        try {
            m_bgThread->Terminate();
            m_bgThread->WaitFor();
            m_bgThread.reset();
        } catch (const std::exception &e) {
            PrgsDebugLine(QStringLiteral("Error on TPrgsMngr.BGThreadKill: ") + ErrorText(e));
        }
    }
    if (m_window) {
        if (QCoreApplication::instance() && IsMainThread())
            m_window.reset();
        else
            // The widgets are gone with the application; deleting now would crash at exit.
            (void)m_window.release();
    }
}

void TPrgsMngr::BackgroundLoop(TSimpleThread *Thread)
{
    while (!Thread->Terminated()) {
        {
            std::unique_lock<std::mutex> lock(m_lock);
            // Sleeps 50 ms between checks, but wakes at once when the destructor sets the flag.
            m_cond.wait_for(lock, std::chrono::milliseconds(50), [&] { return m_terminating.load(); });
        }
        if (Thread->Terminated() || m_terminating)
            break;
        try {
            // Passing false means a break is delivered to the item's routine and not raised as a
            // cancel on this thread. Whatever else is thrown is swallowed, so that the loop goes
            // on.
            Check(false);
        } catch (...) {
        }
    }
}

void TPrgsMngr::SetWaitWindowFactory(TWaitWindowFactory Factory)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_factory = std::move(Factory);
}

void TPrgsMngr::SetCancelledErrorTest(TCancelledErrorTest Test)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_cancelledErrorTest = std::move(Test);
}

bool TPrgsMngr::WindowShown() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_window && m_windowShown;
}

int TPrgsMngr::BreakCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_breakCount;
}

int TPrgsMngr::StackCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return int(m_list.size());
}

// Call with m_lock held. A shown window is to go when the stack is empty or a pause is on. A
// missing one is to come when there is an operation, its show time has been reached and no pause
// is on.
TPrgsMngr::TWindowAction TPrgsMngr::WantedAction() const
{
    if (m_window && m_windowShown)
        return (m_list.isEmpty() || m_pauseCount > 0) ? TWindowAction::Hide : TWindowAction::None;
    if (!m_factory && !m_window)
        return TWindowAction::None;
    if (!m_list.isEmpty() && m_clock() >= m_showTime && m_pauseCount == 0)
        return TWindowAction::Show;
    return TWindowAction::None;
}

// The lock has to be open during Synchronize, because ApplyWindow takes it on the main thread. The
// answer found here is just a reason to go there: ApplyWindow asks WantedAction again, as things
// may have changed on the way.
void TPrgsMngr::DecideWindow(std::unique_lock<std::mutex> &Lock)
{
    if (WantedAction() == TWindowAction::None)
        return;
    TUnlocked unlocked(Lock);
    Synchronize([this] { ApplyWindow(); }, &m_terminating);
}

void TPrgsMngr::ApplyWindow()
{
    // Showing and hiding pump messages; work that arrives meanwhile is decided by the outer
    // call once its step is done.
    if (m_applying)
        return;
    m_applying = true;
    struct TReset
    {
        bool &Flag;
        ~TReset() { Flag = false; }
    } reset{m_applying};

    std::unique_lock<std::mutex> lock(m_lock);
    // Each step opens the lock, so the wanted action can change, for example from Hide to Show
    // when a new operation starts meanwhile. Four steps bound the loop if it keeps changing; later
    // calls carry on from there.
    for (int step = 0; step < 4; ++step) {
        const TWindowAction action = WantedAction();
        if (action == TWindowAction::Show)
            ShowWindowNow(lock);
        else if (action == TWindowAction::Hide)
            HideWindowNow(lock);
        else
            break;
    }
}

void TPrgsMngr::ShowWindowNow(std::unique_lock<std::mutex> &Lock)
{
    if (m_window) {
        m_breakCount = 0;
        m_breakTime = 0;
    } else {
        std::unique_ptr<IWaitProcWindow> window;
        if (m_factory) {
            // The factory is copied so that it can run without the lock while SetWaitWindowFactory
            // replaces the original.
            TWaitWindowFactory factory = m_factory;
            TUnlocked unlocked(Lock);
            window = factory(*this);
        }
        // The lock was open while the factory ran, so m_window is tested again before it is set.
        // Without a window the state stays as it was.
        if (!window || m_window)
            return;
        m_window = std::move(window);
        m_breakCount = 0;
        m_breakTime = 0;
        m_windowStartTime = m_startTime;
    }
    // The button stays disabled for the first 500 ms.
    m_breakEnableTime = m_clock() + 500;
    m_breakEnabled = false;
    m_windowShown = true;
    m_caption.clear();
    const QString caption = m_caption.isEmpty() ? DefProcFormCaption() : m_caption;
    const QString status = m_statusText.isEmpty() ? DefProcFormStatus() : m_statusText;
    IWaitProcWindow *window = m_window.get();
    TUnlocked unlocked(Lock);
    window->SetWindowCaption(caption);
    window->SetStatusText(status);
    window->ShowWindow();
    ProcessMessages();
}

void TPrgsMngr::HideWindowNow(std::unique_lock<std::mutex> &Lock)
{
    // The window is taken out of the manager before the lock opens, so other threads already see
    // none while it is being hidden and freed.
    std::unique_ptr<IWaitProcWindow> window = std::move(m_window);
    m_windowShown = false;
    m_statusText.clear();
    TUnlocked unlocked(Lock);
    if (window) {
        window->HideWindow();
        ProcessMessages();
        // Freed without the lock: a widget's destruction may call back into the manager.
        window.reset();
    }
}

void TPrgsMngr::ProcessMessagesOnMain(std::unique_lock<std::mutex> &Lock)
{
    TUnlocked unlocked(Lock);
    Synchronize([] { ProcessMessages(); }, &m_terminating);
}

void TPrgsMngr::PutTextOnWindow(bool Caption)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The window may have gone between the caller's test and this call on the main thread, so it
    // is tested again.
    if (!m_window || !m_windowShown)
        return;
    IWaitProcWindow *window = m_window.get();
    QString text;
    if (Caption)
        text = m_caption.isEmpty() ? DefProcFormCaption() : m_caption;
    else
        text = m_statusText.isEmpty() ? DefProcFormStatus() : m_statusText;
    // Main thread: the window is only freed here, so it outlives the call.
    lock.unlock();
    if (Caption)
        window->SetWindowCaption(text);
    else
        window->SetStatusText(text);
}

void TPrgsMngr::SetCaption(const QString &Caption)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (Caption == m_caption)
        return;
    m_caption = Caption;
    if (!m_window || !m_windowShown)
        return;
    // PutTextOnWindow locks m_lock itself, and the mutex is not recursive, so it has to be free
    // before the call.
    lock.unlock();
    Synchronize([this] { PutTextOnWindow(true); }, &m_terminating);
}

void TPrgsMngr::SetStatusText(const QString &Text)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (Text == m_statusText)
        return;
    m_statusText = Text;
    if (!m_window || !m_windowShown)
        return;
    lock.unlock();
    Synchronize([this] { PutTextOnWindow(false); }, &m_terminating);
}

void TPrgsMngr::Start(PPrgsItem Item, quint32 DelayBeforeShow)
{
    std::unique_lock<std::mutex> lock(m_lock);
    const quint64 now = m_clock();
    m_startTime = now;
    // The earliest due time wins. With m_showTime at 1500, a start at 1200 with a delay of 500 is
    // due at 1700 and changes nothing; a delay of 100 is due at 1300 and moves it forward.
    const quint64 due = now + DelayBeforeShow;
    if (m_list.isEmpty() || due < m_showTime)
        m_showTime = due;
    m_list.append(Item);
    DecideWindow(lock);
}

void TPrgsMngr::Stop(PPrgsItem Item)
{
    std::unique_lock<std::mutex> lock(m_lock);
    const PPrgsItem target = Item ? Item : (m_list.isEmpty() ? nullptr : m_list.last());
    // The caller frees the item after Stop: let a break routine that runs for it end first.
    while (target && m_deliveringItem == target && m_deliveringThread != std::this_thread::get_id()) {
        if (IsMainThread()) {
            TUnlocked unlocked(lock);
            // The main thread keeps serving synchronised calls while it waits, because the break
            // routine's status text needs them to finish. The lock is open since the test takes it
            // on each round.
            WaitServicingSynchronize([&] {
                std::lock_guard<std::mutex> check(m_lock);
                return m_deliveringItem != target;
            });
        } else {
            m_cond.wait(lock);
        }
    }
    if (Item) {
        // Searches from the end, so an item started twice loses its latest entry. An item not on
        // the stack is ignored.
        const qsizetype index = m_list.lastIndexOf(Item);
        if (index >= 0)
            m_list.removeAt(index);
    } else if (!m_list.isEmpty()) {
        m_list.removeLast();
    }
    DecideWindow(lock);
}

void TPrgsMngr::Pause()
{
    std::unique_lock<std::mutex> lock(m_lock);
    ++m_pauseCount;
    DecideWindow(lock);
}

void TPrgsMngr::Resume()
{
    std::unique_lock<std::mutex> lock(m_lock);
    --m_pauseCount;
    DecideWindow(lock);
}

// Steps of m_breakCount: 0 nothing, 1 first press, 2 break delivered, 3 second press, 4 force
// break delivered. With DoCancelIfBreak a pending break is raised as an exception instead and the
// count becomes -1, so the same press is not raised twice.
void TPrgsMngr::Check(bool DoCancelIfBreak)
{
    std::unique_lock<std::mutex> lock(m_lock);
    DecideWindow(lock);
    if (m_window && m_windowShown)
        ProcessMessagesOnMain(lock);
    // Pumping messages may have hidden the window or registered a press, so the state is read
    // again here.
    if (!m_window || !m_windowShown || m_breakCount <= 0)
        return;
    if (DoCancelIfBreak) {
        m_breakCount = -1;
        lock.unlock();
        RaiseProgressCanceled();
    }
    if (m_breakCount == 1) {
        m_breakTime = m_clock();
        // A break delivered at 10000 lets the button come back at 15000, now for a force break.
        // The count moves on before the delivery opens the lock, so another thread's Check does
        // not deliver the same press again.
        m_breakEnableTime = m_breakTime + 5000;
        m_breakCount = 2;
        DeliverBreak(lock, false);
    } else if (m_breakCount == 3) {
        m_breakCount = 4;
        DeliverBreak(lock, true);
    }
}

// Call with m_lock held; it is held again on return. A normal break prefers BreakMethod and falls
// back to BreakProc, while a force break has no fallback. Errors of the routine go to the status
// text and not to the caller of Check.
void TPrgsMngr::DeliverBreak(std::unique_lock<std::mutex> &Lock, bool Force)
{
    const PPrgsItem item = m_list.isEmpty() ? nullptr : m_list.last();
    if (!item)
        return;
    // Copies: the routine runs without the lock, while the owner may already be stopping.
    TSimpleThreadMethod method;
    TSimpleThreadProc proc = nullptr;
    void *data = nullptr;
    if (Force) {
        method = item->ForceBreakMethod;
    } else {
        method = item->BreakMethod;
        if (!method) {
            proc = item->BreakProc;
            data = item->BreakData;
        }
    }
    if (!method && !proc)
        return;
    // These two fields make Stop wait for the routine. They are set before the lock opens and
    // cleared after it is held again.
    m_deliveringItem = item;
    m_deliveringThread = std::this_thread::get_id();
    {
        TUnlocked unlocked(Lock);
        try {
            SetStatusText(Force ? PrgsForceBreakingStatus() : PrgsBreakingStatus());
            if (method)
                method();
            else
                proc(data);
        } catch (const std::exception &e) {
            try {
                SetStatusText(PrgsBreakErrorStatus() + ErrorText(e));
            } catch (...) {
            }
        } catch (...) {
            try {
                SetStatusText(PrgsBreakErrorStatus());
            } catch (...) {
            }
        }
    }
    m_deliveringItem = nullptr;
    m_deliveringThread = std::thread::id();
    // Both wake-ups are needed: Stop waits on m_cond in other threads, but on the main thread it
    // waits in WaitServicingSynchronize.
    m_cond.notify_all();
    WakeMainThread();
}

TPrgsMngr::TWaitProcView TPrgsMngr::RefreshWaitWindow()
{
    std::lock_guard<std::mutex> lock(m_lock);
    TWaitProcView view;
    if (!m_window)
        return view;
    const quint64 now = m_clock();
    // The button can come back just in states 0 and 2, where a press has a next step to lead to.
    if ((m_breakCount == 0 || m_breakCount == 2) && now >= m_breakEnableTime)
        m_breakEnabled = true;
    view.BreakEnabled = m_breakEnabled;
    view.BreakCaption = (m_breakCount > 2 || (m_breakCount == 2 && m_breakEnabled)) ? PrgsForceBreakCaption()
                                                                                    : PrgsBreakCaption();
    // Time counts from the start of the operation until a break is delivered, and from that
    // delivery afterwards. The test below keeps the unsigned difference from wrapping if now lies
    // before it.
    const quint64 from = m_breakCount <= 1 ? m_windowStartTime : m_breakTime;
    view.ElapsedText = PrgsElapsedText(now >= from ? now - from : 0);
    return view;
}

void TPrgsMngr::BreakPressed()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_window || !m_breakEnabled)
        return;
    ++m_breakCount;
    // Disabled at once, so quick double clicks count as one press and cannot turn a break into a
    // force break.
    m_breakEnabled = false;
}

namespace {

// Threads kept between the calls of RunInThread: starting one for every statement costs more than
// many a statement itself. A worker runs one job at a time; a job that calls RunInThread itself
// gets a second worker.
class TWorker
{
public:
    TWorker() : m_thread([this] { Loop(); }) {}
    ~TWorker()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_quit = true;
        }
        m_cond.notify_all();
        m_thread.join();
    }
    TWorker(const TWorker &) = delete;
    TWorker &operator=(const TWorker &) = delete;

    // Call it on an idle worker: a second job would replace one not yet picked up. m_busy is set
    // together with the job, so a WaitIdle right after Post does wait.
    void Post(std::function<void()> Job)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_job = std::move(Job);
            m_busy = true;
        }
        m_cond.notify_all();
    }
    // Returns once the posted job has returned: nothing of it runs any more.
    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_cond.wait(lock, [this] { return !m_busy; });
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;) {
            m_cond.wait(lock, [this] { return m_quit || m_job; });
            // A pending job is tested before quitting, so a job posted just before destruction
            // still runs.
            if (!m_job)
                return;
            std::function<void()> job = std::move(m_job);
            // A moved-from std::function has no specified content, so it is emptied explicitly;
            // otherwise the wait could see a job that is not there.
            m_job = nullptr;
            {
                TUnlocked unlocked(lock);
                job(); // catches everything itself
                // The job's captures are destroyed before m_busy falls, so none of them outlives
                // WaitIdle.
                job = nullptr;
            }
            m_busy = false;
            m_cond.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_cond;
    std::function<void()> m_job;
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_thread; // last: the loop uses the members above
};

class TWorkerPool
{
public:
    std::unique_ptr<TWorker> Acquire()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_idle.empty())
            return std::make_unique<TWorker>();
        std::unique_ptr<TWorker> w = std::move(m_idle.back());
        m_idle.pop_back();
        return w;
    }
    void Release(std::unique_ptr<TWorker> Worker)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // With four workers already idle the surplus one is not stored. It is destroyed with the
        // parameter, after the pool lock is released, so joining its thread does not block the
        // pool.
        if (m_idle.size() < kKeepIdle)
            m_idle.push_back(std::move(Worker));
    }

private:
    static constexpr size_t kKeepIdle = 4;
    std::mutex m_lock;
    std::vector<std::unique_ptr<TWorker>> m_idle;
};

TWorkerPool &Workers()
{
    static TWorkerPool pool;
    return pool;
}

} // namespace

void TPrgsMngr::RunInThread(TSimpleThreadMethod ExecMethod, TSimpleThreadMethod BreakMethod,
                            TSimpleThreadMethod ForceBreakMethod, quint32 DelayBeforeShow)
{
    TPrgsItem item;
    item.BreakMethod = std::move(BreakMethod);
    item.ForceBreakMethod = std::move(ForceBreakMethod);

    // The job refers to these locals by reference, so this frame must not be left before the
    // worker is idle.
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::unique_ptr<TWorker> worker = Workers().Acquire();
    worker->Post([&] {
        try {
            if (ExecMethod)
                ExecMethod();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        WakeMainThread();
    });

    {
        struct TFinally
        {
            // Stop comes first, so that no break routine runs for the item any more, then the job
            // is waited for. Being a destructor, this also runs when Start or the wait throws.
            TPrgsMngr *Manager;
            PPrgsItem Item;
            TWorker &Worker;
            ~TFinally()
            {
                try {
                    Manager->Stop(Item);
                } catch (...) {
                }
                // Also when Start failed: the job must end before its frame goes.
                Worker.WaitIdle();
            }
        } finally{this, &item, *worker};

        Start(&item, DelayBeforeShow);
        if (IsMainThread())
            WaitServicingSynchronize([&] { return done.load(); });
    }
    Workers().Release(std::move(worker));
    // Read without a lock of its own: WaitIdle has returned, and the worker wrote it before
    // becoming idle.
    if (!error)
        return;

    TCancelledErrorTest cancelled;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Copied so that the test runs without the lock and may itself call the manager.
        cancelled = m_cancelledErrorTest;
    }
    if (cancelled && cancelled(error))
        RaiseProgressCanceled();
    // The worker's own exception object: same class, same message.
    std::rethrow_exception(error);
}

TPrgsMngr &PrgsMngr()
{
    static TPrgsMngr manager;
    return manager;
}
