/*
 * Runs queued work on threads that loop in Serve. Post appends to the queue and wakes one of them,
 * which takes the front item and runs it with the lock released. Lock guards Queue and Quit; Post
 * accepts nothing until Start has made a thread.
 */
#include "playback/steps/Pool.h"

#include "base/Background.h"
#include "base/Shortage.h"

#include <new>
#include <system_error>

TWorkerPool::~TWorkerPool() {
    {
        // Set under the lock, so a worker that has just found Quit false is already waiting when
        // the notify comes.
        std::lock_guard<std::mutex> guard(Lock);
        Quit = true;
    }
    Wake.notify_all();
    for (std::thread& thread : Threads)
        thread.join();
}

int TWorkerPool::Start() {
    if (Started)
        return Size();
    Started = true;
    try {
        Threads.reserve(static_cast<std::size_t>(Wanted));
        while (Size() < Wanted) {
            MayRunShort(TShortagePoint::ThreadStart);
            Threads.emplace_back([this] { Serve(); });
        }
    } catch (const std::system_error&) {
        // No more threads to be had: fewer do the same work.
    } catch (const std::bad_alloc&) {
    }
    return Size();
}

bool TWorkerPool::Post(std::function<void()> work) {
    if (Threads.empty())
        return false;
    {
        std::lock_guard<std::mutex> guard(Lock);
        Queue.push_back(std::move(work));
    }
    Wake.notify_one();
    return true;
}

void TWorkerPool::Serve() {
    RunInBackground();
    std::unique_lock<std::mutex> guard(Lock);
    for (;;) {
        Wake.wait(guard, [this] { return Quit || !Queue.empty(); });
        if (Quit)
            return;
        std::function<void()> work = std::move(Queue.front());
        Queue.pop_front();
        guard.unlock();
        try {
            work();
        } catch (...) {
            // Nothing a worker does ends the process.
        }
        // Destroyed before the lock is retaken, so a destructor among its captures can call Post
        // without deadlock.
        work = nullptr;
        guard.lock();
    }
}
