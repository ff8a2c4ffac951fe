/*
 * Passes work from any thread to the main thread through one process-wide queue, guarded by one
 * lock and one condition variable. A caller queues an item and sleeps; the main thread takes the
 * item, runs it with the lock released, keeps any exception and marks it done, which wakes the
 * caller. A main thread that waits for something itself sleeps on the same condition, so arriving
 * work and explicit wakes both reach it.
 */
#include "base/main_thread.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

namespace {

struct TSyncItem
{
    // Pending goes to Running or to Abandoned, and Running only to Done; each change is made under
    // the queue's lock.
    enum TState { Pending, Running, Done, Abandoned };
    std::function<void()> Work;
    std::exception_ptr Error;
    TState State = Pending;
};

struct TSyncQueue
{
    std::mutex Lock;
    std::condition_variable Cond;
    std::deque<std::shared_ptr<TSyncItem>> Items;
    // Bumped by every arrival and wake, so that a waiter never misses one.
    quint64 Generation = 0;
};

TSyncQueue &Queue()
{
    static TSyncQueue queue;
    return queue;
}

} // namespace

bool IsMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

bool Synchronize(const std::function<void()> &Work, const std::atomic<bool> *Abandon)
{
    if (IsMainThread()) {
        Work();
        return true;
    }
    TSyncQueue &q = Queue();
    auto item = std::make_shared<TSyncItem>();
    item->Work = Work;
    {
        std::lock_guard<std::mutex> lock(q.Lock);
        q.Items.push_back(item);
        ++q.Generation;
    }
    q.Cond.notify_all();
    // Reaches a main thread that sits in its event loop; a waiting one sees the queue itself.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { CheckSynchronize(); }, Qt::QueuedConnection);

    std::unique_lock<std::mutex> lock(q.Lock);
    // Abandon is read only when the condition is signalled, so whoever sets the flag must call
    // WakeMainThread afterwards. Work that is already running is waited for regardless of the
    // flag, since it may use the caller's variables.
    q.Cond.wait(lock, [&] {
        return item->State == TSyncItem::Done
               || (item->State == TSyncItem::Pending && Abandon && Abandon->load());
    });
    if (item->State != TSyncItem::Done) {
        // The item stays in the queue; CheckSynchronize later discards it because it is no longer
        // pending.
        item->State = TSyncItem::Abandoned;
        item->Work = nullptr;
        return false;
    }
    if (item->Error)
        std::rethrow_exception(item->Error);
    return true;
}

bool CheckSynchronize()
{
    if (!IsMainThread())
        return false;
    TSyncQueue &q = Queue();
    bool ran = false;
    for (;;) {
        std::shared_ptr<TSyncItem> item;
        {
            std::lock_guard<std::mutex> lock(q.Lock);
            while (!q.Items.empty()) {
                std::shared_ptr<TSyncItem> front = q.Items.front();
                q.Items.pop_front();
                if (front->State == TSyncItem::Pending) {
                    front->State = TSyncItem::Running;
                    item = std::move(front);
                    break;
                }
            }
        }
        if (!item)
            break;
        std::exception_ptr error;
        try {
            item->Work();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(q.Lock);
            item->Error = error;
            // Cleared before the caller can wake, so the captures of this copy are destroyed while
            // the caller's variables still exist.
            item->Work = nullptr;
            item->State = TSyncItem::Done;
        }
        q.Cond.notify_all();
        ran = true;
    }
    return ran;
}

void WaitServicingSynchronize(const std::function<bool()> &Done)
{
    TSyncQueue &q = Queue();
    for (;;) {
        CheckSynchronize();
        quint64 generation;
        {
            std::lock_guard<std::mutex> lock(q.Lock);
            // Read before Done is tested: a wake during the test changes the number, so the wait
            // below returns at once instead of missing it.
            generation = q.Generation;
        }
        // Tested outside the queue's lock: Done may take locks of its own.
        if (Done())
            return;
        std::unique_lock<std::mutex> lock(q.Lock);
        q.Cond.wait(lock, [&] {
            if (q.Generation != generation)
                return true;
            // Catches an item queued after CheckSynchronize returned but before the generation was
            // read, which the number alone would not reveal.
            for (const auto &item : q.Items)
                if (item->State == TSyncItem::Pending)
                    return true;
            return false;
        });
    }
}

void WakeMainThread()
{
    TSyncQueue &q = Queue();
    {
        std::lock_guard<std::mutex> lock(q.Lock);
        ++q.Generation;
    }
    q.Cond.notify_all();
}

void ProcessMessages()
{
    if (!IsMainThread())
        return;
    CheckSynchronize();
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}
