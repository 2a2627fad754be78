#pragma once
// The HTTP server's task queue: a thread of its own for every connection,
// so that a slow client waits alone instead of taking a pooled thread from
// the others. The ConnectionGuard bounds how many there are.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <thread>

#include <httplib.h>

#include "platform/ConditionVariable.h"
#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"

namespace qvhost {

class ConnectionThreads : public httplib::TaskQueue {
public:
    // More connections than this wait for a thread (the accepting thread
    // waits with them).
    explicit ConnectionThreads(std::size_t maxThreads);
    ~ConnectionThreads() override;

    void enqueue(std::function<void()> task) override;
    // Waits for every task.
    void shutdown() override;

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Joins the threads whose task has ended.
    void reap() REQUIRES(mutex_);

    const std::size_t maxThreads_;
    ite::Mutex mutex_; // guards workers_
    ite::ConditionVariable ended_;
    std::list<Worker> workers_ GUARDED_BY(mutex_);
};

} // namespace qvhost
