#include "host/http/ConnectionThreads.h"

#include "platform/MutexLocker.h"

namespace qvhost {

ConnectionThreads::ConnectionThreads(std::size_t maxThreads)
    : maxThreads_(maxThreads)
{
}

ConnectionThreads::~ConnectionThreads()
{
    shutdown();
}

void ConnectionThreads::reap()
{
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void ConnectionThreads::enqueue(std::function<void()> task)
{
    ite::MutexLocker lock(mutex_);
    reap();
    while (workers_.size() >= maxThreads_) {
        ended_.waitFor(mutex_, std::chrono::milliseconds(100));
        reap();
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, task = std::move(task), done] {
        task();
        // Marked under the lock, so that reap() joins only a thread that
        // needs the lock no more.
        ite::MutexLocker ending(mutex_);
        done->store(true);
        ended_.notifyAll();
    });
    workers_.push_back(Worker { std::move(thread), std::move(done) });
}

void ConnectionThreads::shutdown()
{
    std::list<Worker> workers;
    {
        ite::MutexLocker lock(mutex_);
        workers.swap(workers_);
    }
    for (Worker& worker : workers)
        worker.thread.join();
}

} // namespace qvhost
