#pragma once
// The host's stream threads of the ingest benchmarks: one thread per video
// PID taking frames from a DevReader as they come, and counting them.
// IT930X_BENCH_CONSUMER_CPU pins them: one core for both, or a list
// ("13,14") for a core each; IT930X_BENCH_CONSUMER_PRIORITY runs them at
// that real-time (FIFO) priority.

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "ts/DevReader.h"

namespace bench {

// Pins the calling thread to the core the variable names (the index-th of a
// comma-separated list, the last one when the list is shorter), if it names
// one.
void pinTo(const char* variable, std::size_t index = 0);

class FrameConsumers {
public:
    explicit FrameConsumers(ite::DevReader& reader);
    ~FrameConsumers();
    FrameConsumers(const FrameConsumers&) = delete;
    FrameConsumers& operator=(const FrameConsumers&) = delete;

    uint64_t frames() const { return frames_.load(); }
    // Waits until every consumer has asked for its first frame, as a host's
    // stream threads have before the stream flows.
    void awaitAsking() const;
    // Waits until the consumers took every frame queued so far.
    void settle() const;

private:
    void drain(uint16_t pid, std::size_t index);

    ite::DevReader& reader_;
    std::atomic<bool> done_ { false };
    std::atomic<uint64_t> frames_ { 0 };
    std::vector<std::thread> threads_;
    // Where the consumers put each frame's data, so that taking it is not
    // optimised away.
    const uint8_t* volatile sink_ = nullptr;
};

} // namespace bench
