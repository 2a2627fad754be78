#pragma once
// The body of a reader thread: reads packets through its reader until told to
// stop, until reading fails or, with a time limit, until the limit has passed
// (then only return-channel packets are kept).

#include <atomic>
#include <cstdint>

namespace ite {

class DevReader;

class DevReadThread {
public:
    // A time limit of 0 reads until stopped.
    DevReadThread(DevReader& reader, uint64_t timeLimitMs)
        : reader_(&reader)
        , timeLimitMs_(timeLimitMs)
    {
    }
    DevReadThread(const DevReadThread&) = delete;
    DevReadThread& operator=(const DevReadThread&) = delete;

    void operator()();

    // The body running on the calling thread, if it is a reader thread.
    static DevReadThread* current();
    DevReader* reader() const { return reader_; }

    // The thread leaves after its current step.
    void requestStop() { stop_.store(true); }
    bool stopRequested() const { return stop_.load(); }

private:
    void readUntilStopped();
    void readUntil(uint64_t limitMs);

    std::atomic<bool> stop_ { false };
    DevReader* reader_;
    uint64_t timeLimitMs_;
};

} // namespace ite
