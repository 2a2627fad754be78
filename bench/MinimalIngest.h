#pragma once
// The least a plug-in can do with the emulated receivers, as the baseline of
// the memory benchmark: per receiver a thread that opens the device, tunes
// it to its transmitter's channel, starts the capture and reads the stream
// in device-read chunks, dropping the bytes.

#include <atomic>
#include <thread>
#include <vector>

namespace bench {

class MinimalIngest {
public:
    // Receiver i is tuned to channel i % 16, as the site puts transmitters.
    explicit MinimalIngest(int receivers);
    ~MinimalIngest();
    MinimalIngest(const MinimalIngest&) = delete;
    MinimalIngest& operator=(const MinimalIngest&) = delete;

    // Receivers whose capture runs.
    int capturing() const { return capturing_.load(); }

private:
    void run(int receiver);

    std::atomic<bool> done_ { false };
    std::atomic<int> capturing_ { 0 };
    std::vector<std::thread> threads_;
};

} // namespace bench
