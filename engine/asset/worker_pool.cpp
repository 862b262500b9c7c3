/*
 * Runs queued jobs on a fixed set of threads, oldest first. One mutex guards the queue, the
 * pending count and the stop flag. Once stopped, the pool ignores new jobs and cannot be
 * restarted.
 */
#include "engine/asset/worker_pool.hpp"

#include <algorithm>

namespace engine::asset {

WorkerPool::WorkerPool(unsigned threads) {
    if (threads == 0) {
        unsigned cores = std::thread::hardware_concurrency();
        // Leaves one core free, within 1 to 4 threads: 8 cores give 4, 2 give 1, and an unknown
        // count of 0 gives 1.
        threads = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
    }
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() { stop(); }

void WorkerPool::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // A thread cannot join itself, and joined threads are skipped on a second call.
    for (auto& t : threads_)
        if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
}

void WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
        // Counts running jobs as well as queued ones.
        ++pending_;
    }
    wake_.notify_one();
}

std::size_t WorkerPool::pending() const {
    std::lock_guard lock(mutex_);
    return pending_;
}

bool WorkerPool::wait_idle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [&] { return pending_ == 0; });
}

void WorkerPool::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // Queued jobs are dropped on shutdown; their loads simply never publish.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        // Destroys the job's captures before the count drops, so they are gone when wait_idle
        // reports idle.
        job = nullptr;
        {
            std::lock_guard lock(mutex_);
            --pending_;
            if (pending_ == 0) idle_.notify_all();
        }
    }
}

} // namespace engine::asset
