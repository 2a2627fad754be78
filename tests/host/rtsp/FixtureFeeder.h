#pragma once
// Plays one encoder of the committed fixture into a frame sink at 25 frames
// a second on a thread of its own, as an encoder thread of the host does,
// looped. It can pause (as a reload of the camera's receiver looks from the
// sink) and resume with the next frame marked as following a gap.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/stream/FrameSink.h"

namespace qvhost::test {

class FixtureFeeder {
public:
    static constexpr auto kFramePeriod = std::chrono::milliseconds(40);

    // The frames of one PID's stream ("0x111" or "0x131"), in their order.
    static std::vector<std::vector<uint8_t>> load(const std::string& fixtures, const std::string& pid)
    {
        std::ifstream es(fixtures + "/two-streams." + pid + ".es", std::ios::binary);
        const std::vector<uint8_t> bytes { std::istreambuf_iterator<char>(es), {} };
        std::ifstream sizes(fixtures + "/two-streams." + pid + ".frames");
        std::vector<std::vector<uint8_t>> frames;
        std::size_t at = 0;
        long long pts = 0;
        std::size_t size = 0;
        while (sizes >> pts >> size && at + size <= bytes.size()) {
            frames.emplace_back(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + size));
            at += size;
        }
        return frames;
    }

    // Loops frames[loopFrom..] after the first pass (loopFrom 1 makes a
    // stream with a single keyframe at its start).
    FixtureFeeder(FrameSink& sink, std::string camera, int encoder, std::vector<std::vector<uint8_t>> frames,
        std::size_t loopFrom = 0)
        : sink_(sink)
        , camera_(std::move(camera))
        , encoder_(encoder)
        , frames_(std::move(frames))
        , loopFrom_(loopFrom)
    {
    }
    ~FixtureFeeder() { pause(); }
    FixtureFeeder(const FixtureFeeder&) = delete;
    FixtureFeeder& operator=(const FixtureFeeder&) = delete;

    void start()
    {
        if (thread_.joinable())
            return;
        stop_.store(false);
        thread_ = std::thread([this] { run(); });
    }

    void pause()
    {
        stop_.store(true);
        if (thread_.joinable())
            thread_.join();
        gap_ = true;
    }

    std::size_t delivered() const { return delivered_.load(); }

private:
    void run()
    {
        auto next = std::chrono::steady_clock::now();
        while (!stop_.load()) {
            const std::vector<uint8_t>& bytes = frames_[index_];
            // Timestamps follow the wall clock, so that a pause shows in them.
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            const DeliveredFrame frame { camera_, encoder_, bytes.data(), bytes.size(),
                static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()), gap_,
                std::chrono::steady_clock::now() };
            sink_.frame(frame);
            gap_ = false;
            delivered_.fetch_add(1);
            if (++index_ == frames_.size())
                index_ = loopFrom_;
            next += kFramePeriod;
            std::this_thread::sleep_until(next);
        }
    }

    FrameSink& sink_;
    const std::string camera_;
    const int encoder_;
    const std::vector<std::vector<uint8_t>> frames_;
    const std::size_t loopFrom_;
    std::size_t index_ = 0; // the feeding thread's, or the test's while paused
    bool gap_ = false; // likewise
    std::atomic<std::size_t> delivered_ { 0 };
    std::atomic<bool> stop_ { false };
    std::thread thread_;
};

} // namespace qvhost::test
