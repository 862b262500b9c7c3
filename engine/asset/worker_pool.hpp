#pragma once
// A small fixed pool of threads for load jobs.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace engine::asset {

class WorkerPool {
public:
    // 0 threads picks a size from the machine: one less than its cores, at least 1, at most 4
    // (loads are mostly file reads, which gain little from more threads).
    explicit WorkerPool(unsigned threads = 0);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Once stopping, new jobs are dropped: a running load may still ask for its dependencies.
    void submit(std::function<void()> job);
    // Drops the queued jobs and waits for the running ones. Idempotent; the destructor calls it.
    void stop();
    // Jobs queued or running; a job that submits another keeps the count above zero meanwhile.
    std::size_t pending() const;
    // Waits until no job is queued or running; false when the timeout passed first.
    bool wait_idle(std::chrono::milliseconds timeout) const;
    std::size_t thread_count() const { return threads_.size(); }

private:
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    mutable std::condition_variable idle_;
    std::deque<std::function<void()>> jobs_;
    std::size_t pending_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace engine::asset
