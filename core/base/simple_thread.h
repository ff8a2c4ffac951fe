#pragma once
// Small thread classes that run one routine once.
//
// TThread         - the thread base: started at once or later, a terminate request the routine
//                   may poll, WaitFor, the exception that ended the routine, and free-on-terminate;
// TSimpleThread   - runs a plain procedure with a pointer, a parameterless method, or a callback
//                   that receives the thread;
// TSimplestThread - runs an anonymous callback that receives the thread.

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class TThread
{
public:
    TThread(const TThread &) = delete;
    TThread &operator=(const TThread &) = delete;
    // Asks the routine to stop and waits for it. Leaf classes call Shutdown() in their own
    // destructor, before their part of the object goes away.
    virtual ~TThread();

    // Starts a thread that was created suspended; does nothing once it has started.
    void Start();
    void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }
    // Waits until the routine has ended (returns at once for a thread never started).
    void WaitFor();
    bool Finished() const { return m_finished; }
    // The exception that ended the routine, if any.
    std::exception_ptr FatalException() const { return m_fatal; }

    // A thread that frees itself on termination owns itself: nobody else may delete it or
    // call WaitFor. The routine may set it while it runs.
    bool FreeOnTerminate() const { return m_freeOnTerminate; }
    void SetFreeOnTerminate(bool value) { m_freeOnTerminate = value; }

protected:
    TThread() = default;
    virtual void Execute() = 0;
    // Called at the end of a leaf constructor: the routine must not start before the object
    // is complete.
    void Launch(bool CreateSuspended);
    // Terminate and wait; safe to call twice.
    void Shutdown();

private:
    void Run();

    std::mutex m_startGate;
    std::thread m_thread;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_freeOnTerminate{false};
    bool m_started = false;
    std::exception_ptr m_fatal;
};

class TSimpleThread;

enum TSimpleThreadKind { stkProc, stkMethod, stkCallBack };
using TSimpleThreadProc = void (*)(void *Data);
using TSimpleThreadMethod = std::function<void()>;
using TSimpleThreadCallBack = std::function<void(TSimpleThread *Sender)>;

struct TSimpleTreadData
{
    TSimpleThreadKind Kind = stkProc;
    TSimpleThreadProc Proc = nullptr;
    TSimpleThreadMethod Method;
    TSimpleThreadCallBack CallBack;
    void *Data = nullptr;
};

class TSimpleThread final : public TThread
{
public:
    TSimpleThread(bool CreateSuspended, TSimpleThreadProc Proc, void *Data);
    TSimpleThread(bool CreateSuspended, TSimpleThreadMethod Method);
    TSimpleThread(bool CreateSuspended, TSimpleThreadCallBack CallBack);
    ~TSimpleThread() override;

    const TSimpleTreadData &ThreadData() const { return m_data; }

protected:
    void Execute() override;

private:
    TSimpleTreadData m_data;
};

class TSimplestThread final : public TThread
{
public:
    using TCallBack = std::function<void(TSimplestThread *Thread)>;

    TSimplestThread(bool CreateSuspended, TCallBack CallBack);
    ~TSimplestThread() override;

    // Starts a thread that frees itself when the callback returns (the usual way to fire and
    // forget a routine; no owner pointer exists).
    static void Run(TCallBack CallBack);

protected:
    void Execute() override;

private:
    TCallBack m_callBack;
};
