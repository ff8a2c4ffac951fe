#include "base/simple_thread.h"

TThread::~TThread()
{
    Shutdown();
}

void TThread::Launch(bool CreateSuspended)
{
    if (!CreateSuspended)
        Start();
}

void TThread::Start()
{
    if (m_started)
        return;
    m_started = true;
    // The routine waits until m_thread is assigned: a self-freeing thread detaches it.
    std::lock_guard<std::mutex> gate(m_startGate);
    m_thread = std::thread([this] { Run(); });
}

void TThread::Run()
{
    { std::lock_guard<std::mutex> gate(m_startGate); }
    try {
        Execute();
    } catch (...) {
        m_fatal = std::current_exception();
    }
    m_finished = true;
    if (m_freeOnTerminate) {
        // Nobody joins a self-owned thread; let it go before the object does.
        m_thread.detach();
        delete this;
    }
}

void TThread::WaitFor()
{
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
}

void TThread::Shutdown()
{
    Terminate();
    WaitFor();
}

TSimpleThread::TSimpleThread(bool CreateSuspended, TSimpleThreadProc Proc, void *Data)
{
    m_data.Kind = stkProc;
    m_data.Proc = Proc;
    m_data.Data = Data;
    Launch(CreateSuspended);
}

TSimpleThread::TSimpleThread(bool CreateSuspended, TSimpleThreadMethod Method)
{
    m_data.Kind = stkMethod;
    m_data.Method = std::move(Method);
    Launch(CreateSuspended);
}

TSimpleThread::TSimpleThread(bool CreateSuspended, TSimpleThreadCallBack CallBack)
{
    m_data.Kind = stkCallBack;
    m_data.CallBack = std::move(CallBack);
    Launch(CreateSuspended);
}

TSimpleThread::~TSimpleThread()
{
    Shutdown();
}

void TSimpleThread::Execute()
{
    switch (m_data.Kind) {
    case stkProc:
        if (m_data.Proc)
            m_data.Proc(m_data.Data);
        break;
    case stkMethod:
        if (m_data.Method)
            m_data.Method();
        break;
    case stkCallBack:
        if (m_data.CallBack)
            m_data.CallBack(this);
        break;
    }
}

TSimplestThread::TSimplestThread(bool CreateSuspended, TCallBack CallBack) : m_callBack(std::move(CallBack))
{
    Launch(CreateSuspended);
}

TSimplestThread::~TSimplestThread()
{
    Shutdown();
}

void TSimplestThread::Run(TCallBack CallBack)
{
    // The thread owns itself from the start and deletes itself when the callback returns.
    auto *thread = new TSimplestThread(true, std::move(CallBack));
    thread->SetFreeOnTerminate(true);
    thread->Start();
}

void TSimplestThread::Execute()
{
    if (m_callBack)
        m_callBack(this);
}
