#pragma once
// The process-wide progress manager of long operations.
//
// A caller announces an operation with Start, calls Check now and then, and ends it with Stop.
// When the stack of running operations lasts past its due time the manager shows a wait window
// with the status, the elapsed time and a break button; the first press asks the innermost
// operation to break, and 5000 ms after that the button offers a forced break. Blocking calls
// run through RunInThread on a worker thread while the user-interface thread waits and
// serves the window.
//
// The window itself is a widget of the user-interface layer: it implements IWaitProcWindow and
// plugs in its factory at start-up. Without a factory no window is ever shown and the rest
// works as usual. Every window call happens on the main thread (base/main_thread.h).

#include "base/simple_thread.h"
#include "ground/exceptions.h"

#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// One announced operation. The caller owns it and keeps it valid until Stop; the manager only
// keeps its address. A nil item means an operation without break support.
struct TPrgsItem
{
    TSimpleThreadProc BreakProc = nullptr;   // used when BreakMethod is not set
    void *BreakData = nullptr;               // argument of BreakProc
    TSimpleThreadMethod BreakMethod;         // takes precedence over BreakProc
    TSimpleThreadMethod ForceBreakMethod;
};
using PPrgsItem = TPrgsItem *;

// The silent cancel of a long operation; carries the localised cancel text.
// EProgressCancelled (the progress window's name) is the same class, so that every catch of
// either name sees every cancel.
class EProgressCanceled : public EAbort
{
public:
    EProgressCanceled();
    explicit EProgressCanceled(QString Message) : EAbort(std::move(Message)) {}
    [[noreturn]] static void CancelProgress();
};
using EProgressCancelled = EProgressCanceled;

[[noreturn]] void RaiseProgressCanceled();

// The three process-wide texts that each wait window sets when it localises itself.
QString DefProcFormCaption();
QString DefProcFormStatus();
QString UserCancelProcess();
void SetDefProcFormCaption(const QString &Text);
void SetDefProcFormStatus(const QString &Text);
void SetUserCancelProcess(const QString &Text);

// The break texts of the wait window.
QString PrgsBreakCaption();        // "Прервать"
QString PrgsForceBreakCaption();   // "Принудительно"
QString PrgsBreakingStatus();      // "Прерывание..."
QString PrgsForceBreakingStatus(); // "Принудительное прерывание..."
QString PrgsBreakErrorStatus();    // "Ошибка прерывания: "

// The debug line of the manager and its window.
void PrgsDebugLine(const QString &Text);

// Milliseconds of a monotonic clock. 64 bits, so that due times never wrap.
using TPrgsClock = std::function<quint64()>;
quint64 PrgsTickCount();

// "[mm:ss]" or "[h:mm:ss]" for an elapsed time, empty below one second.
QString PrgsElapsedText(quint64 Milliseconds);

class TPrgsMngr;

// The view of the wait window. Every call arrives on the main thread.
class IWaitProcWindow
{
public:
    virtual ~IWaitProcWindow() = default;
    // Show without modality (the window disables the program's other windows meanwhile).
    virtual void ShowWindow() = 0;
    virtual void HideWindow() = 0;
    virtual void SetWindowCaption(const QString &Caption) = 0;
    virtual void SetStatusText(const QString &Text) = 0;
};

class TPrgsMngr
{
public:
    using TWaitWindowFactory = std::function<std::unique_ptr<IWaitProcWindow>(TPrgsMngr &Manager)>;
    // Tells whether an error of the work method means that the call was cancelled (the
    // database layer's cancelled-statement error); RunInThread raises EProgressCanceled then.
    using TCancelledErrorTest = std::function<bool(const std::exception_ptr &Error)>;

    // What the wait window shows on its refresh.
    struct TWaitProcView
    {
        bool BreakEnabled = false;
        QString BreakCaption;
        QString ElapsedText;
    };

    // Without a clock the monotonic tick count is used. The background thread calls Check
    // every 50 ms; a manager without one leaves that to its callers.
    explicit TPrgsMngr(TPrgsClock Clock = {}, bool BackgroundThread = true);
    ~TPrgsMngr();
    TPrgsMngr(const TPrgsMngr &) = delete;
    TPrgsMngr &operator=(const TPrgsMngr &) = delete;

    void Start(PPrgsItem Item, quint32 DelayBeforeShow);
    void Check(bool DoCancelIfBreak);
    void Stop(PPrgsItem Item);
    void Pause();
    void Resume();
    void RunInThread(TSimpleThreadMethod ExecMethod, TSimpleThreadMethod BreakMethod,
                     TSimpleThreadMethod ForceBreakMethod, quint32 DelayBeforeShow);
    void SetCaption(const QString &Caption);
    void SetStatusText(const QString &Text);

    // Plugging in.
    void SetWaitWindowFactory(TWaitWindowFactory Factory);
    void SetCancelledErrorTest(TCancelledErrorTest Test);

    // The window's side (main thread).
    TWaitProcView RefreshWaitWindow();
    void BreakPressed();

    quint64 Now() const { return m_clock(); }
    // State, as the manager sees it.
    bool WindowShown() const;
    int BreakCount() const;
    int StackCount() const;

private:
    enum class TWindowAction { None, Show, Hide };

    TWindowAction WantedAction() const;
    void DecideWindow(std::unique_lock<std::mutex> &Lock);
    void ApplyWindow();
    void ShowWindowNow(std::unique_lock<std::mutex> &Lock);
    void HideWindowNow(std::unique_lock<std::mutex> &Lock);
    void ProcessMessagesOnMain(std::unique_lock<std::mutex> &Lock);
    void PutTextOnWindow(bool Caption);
    void DeliverBreak(std::unique_lock<std::mutex> &Lock, bool Force);
    void BackgroundLoop(TSimpleThread *Thread);

    TPrgsClock m_clock;
    mutable std::mutex m_lock;
    std::condition_variable m_cond; // the end of a break delivery; the background sleep
    QList<PPrgsItem> m_list;
    int m_pauseCount = 0;
    quint64 m_startTime = 0;
    quint64 m_showTime = 0;
    QString m_caption;
    QString m_statusText;

    TWaitWindowFactory m_factory;
    TCancelledErrorTest m_cancelledErrorTest;
    std::unique_ptr<IWaitProcWindow> m_window;
    bool m_windowShown = false;
    bool m_applying = false; // main thread only: no nested show or hide while pumping

    // The wait window's break state.
    int m_breakCount = 0;
    quint64 m_windowStartTime = 0;
    quint64 m_breakTime = 0;
    quint64 m_breakEnableTime = 0;
    bool m_breakEnabled = false;

    // The item whose break routine is running, so that Stop can wait for it.
    PPrgsItem m_deliveringItem = nullptr;
    std::thread::id m_deliveringThread;

    std::atomic<bool> m_terminating{false};
    std::unique_ptr<TSimpleThread> m_bgThread;
};

// The one manager of the process, created on first use.
TPrgsMngr &PrgsMngr();
