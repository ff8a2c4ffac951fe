#pragma once
// Work that must run on the user-interface thread, asked for from any thread.
//
// The main thread is the thread of the application object (every thread counts as main while
// there is none). Another thread hands work over with Synchronize and waits; the main thread
// runs it from its event loop, or from WaitServicingSynchronize while it waits for a worker,
// so that a waiting main thread still serves the windows that the waiting is about.

#include <atomic>
#include <functional>

bool IsMainThread();

// Runs Work on the main thread and waits until it has run (at once when called on the main
// thread); an exception of Work is re-raised in the caller. Returns false without running it
// when *Abandon became true before the main thread took the work up.
bool Synchronize(const std::function<void()> &Work, const std::atomic<bool> *Abandon = nullptr);

// Main thread: runs the work queued by other threads; true when something ran.
bool CheckSynchronize();

// Main thread: returns when Done() is true, running queued work meanwhile. Done is tested
// again whenever work arrives or WakeMainThread is called.
void WaitServicingSynchronize(const std::function<bool()> &Done);

// Makes WaitServicingSynchronize test its condition and Synchronize callers test Abandon.
void WakeMainThread();

// Main thread: handles pending events and queued work once.
void ProcessMessages();
