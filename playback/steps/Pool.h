// Threads that do background work for the window, in the order it is given.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TWorkerPool {
  public:
    explicit TWorkerPool(int threads) : Wanted(threads) {}
    // Work given and not begun is dropped; work under way is waited for.
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;

    // Starts the threads, the first time only, as many as the machine gives of those
    // wanted: fewer do the same work. The number that run.
    int Start();
    int Size() const { return static_cast<int>(Threads.size()); }
    // Gives work to the first thread free; false, running nothing, without a thread. Work
    // must end by itself once it has no point: whatever it throws is dropped.
    bool Post(std::function<void()> work);

  private:
    void Serve();

    int Wanted;
    bool Started = false;
    std::mutex Lock;
    std::condition_variable Wake;
    std::deque<std::function<void()>> Queue;
    bool Quit = false;
    std::vector<std::thread> Threads;
};
