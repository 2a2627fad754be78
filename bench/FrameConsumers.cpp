#include "bench/FrameConsumers.h"

#include <chrono>
#include <cstdlib>
#include <string>

#include <pthread.h>
#include <sched.h>

#include "ts/TsPids.h"

namespace bench {

using namespace std::chrono_literals;

void pinTo(const char* variable, std::size_t index)
{
    const char* value = std::getenv(variable);
    if (!value || !*value)
        return;
    const std::string list = value;
    std::size_t at = 0;
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t comma = list.find(',', at);
        if (comma == std::string::npos)
            break;
        at = comma + 1;
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(std::atoi(list.c_str() + at), &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

FrameConsumers::FrameConsumers(ite::DevReader& reader)
    : reader_(reader)
{
    std::size_t index = 0;
    for (const uint16_t pid : { ite::kVideoPid0, ite::kVideoPid1 }) {
        threads_.emplace_back([this, pid, index] { drain(pid, index); });
        ++index;
    }
}

FrameConsumers::~FrameConsumers()
{
    done_.store(true);
    reader_.notifyFrameWaiters();
    for (auto& thread : threads_)
        thread.join();
}

void FrameConsumers::awaitAsking() const
{
    while (reader_.frameWaiters() < threads_.size())
        std::this_thread::sleep_for(100us);
}

void FrameConsumers::settle() const
{
    // Once the queues are empty, a frame taken is counted within moments.
    const auto queued
        = [this] { return reader_.queuedFrames(ite::kVideoPid0) + reader_.queuedFrames(ite::kVideoPid1); };
    while (queued() != 0)
        std::this_thread::sleep_for(100us);
    uint64_t seen = 0;
    do {
        seen = frames();
        std::this_thread::sleep_for(2ms);
    } while (frames() != seen || queued() != 0);
}

void FrameConsumers::drain(uint16_t pid, std::size_t index)
{
    pinTo("IT930X_BENCH_CONSUMER_CPU", index);
    // On a machine shared with other work, a consumer that another process
    // preempts for a time slice lets its queue overflow at this rate: at a
    // real-time priority it runs as soon as it is woken. It blocks whenever
    // its queue is empty, so it takes the core only for its frames.
    if (const char* priority = std::getenv("IT930X_BENCH_CONSUMER_PRIORITY"); priority && *priority) {
        sched_param param {};
        param.sched_priority = std::atoi(priority);
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
    while (!done_.load()) {
        if (const auto frame = reader_.getPacket(pid, 100ms)) {
            sink_ = frame->data.data();
            frames_.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

} // namespace bench
