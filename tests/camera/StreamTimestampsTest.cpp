// Timestamps as the host gets them while the stream breaks: read stalls and
// transmitter reboots, on the emulator. Every stamp of an
// encoder is at or after the one before, and none is further ahead of the
// frame's arrival than its decode lead and one frame.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/ResultCodes.h"
#include "tests/camera/StreamFixture.h"
#include "tests/support/CaseName.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;

// The synthetic tracks' frame step: 3000 ticks, presented one step after
// decoding.
constexpr int64_t kFrameUs = 33333;

int64_t clockUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::get().systemNow().time_since_epoch()).count();
}

struct Got {
    uint64_t timestamp;
    // Clock time when the host had it.
    int64_t receivedUs;
};

class StreamTimestamps;

struct BreakCase {
    const char* name;
    std::function<void(StreamTimestamps&)> breakStream;

    friend void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.name; }
};

class StreamTimestamps : public test::StreamFixture, public ::testing::WithParamInterface<BreakCase> {
public:
    StreamTimestamps()
        : StreamFixture(5)
    {
    }

    // Reads on receiver 0 fail with error for a while of clock time.
    void failReads(int error, std::chrono::milliseconds duration)
    {
        const auto node = emulator().receiver(0);
        node->edit([&](sim::ReceiverState& state) { state.faults.readError = error; });
        pass(duration);
        node->edit([](sim::ReceiverState& state) { state.faults.readError = 0; });
        // Frames come again before the next break.
        waitForMore(5);
    }

    void reboot() { tx->reboot(); }

    // Until both encoders have had count more frames.
    bool waitForMore(std::size_t count)
    {
        const std::size_t from[] = { frames(0), frames(1) };
        return eventually([&] { return frames(0) >= from[0] + count && frames(1) >= from[1] + count; });
    }

    std::size_t frames(int number)
    {
        std::lock_guard lock(mutex_);
        return got_[number].size();
    }

protected:
    void TearDown() override
    {
        stop_.store(true);
        for (auto& reader : readers_)
            if (reader)
                reader->interrupt();
        for (auto& host : hosts_)
            if (host.joinable())
                host.join();
        readers_[0].reset();
        readers_[1].reset();
        StreamFixture::TearDown();
    }

    void start()
    {
        stream({ { 0x111, synthetic(30, 3000, 1500) }, { 0x131, synthetic(30, 3000, 400) } });
        for (int number = 0; number < 2; ++number) {
            readers_[number] = reader(number);
            ASSERT_TRUE(readers_[number]);
            hosts_[number] = std::thread([this, number] { pull(number); });
        }
    }

    void pull(int number)
    {
        while (!stop_.load()) {
            const auto [result, packet] = next(*readers_[number]);
            if (result != qvcip::NoError || !packet)
                continue;
            const int64_t received = clockUs();
            std::lock_guard lock(mutex_);
            got_[number].push_back({ packet->timestamp(), received });
        }
    }

    std::vector<Got> taken(int number)
    {
        std::lock_guard lock(mutex_);
        return got_[number];
    }

private:
    test::HostRef<StreamReader> readers_[2];
    std::thread hosts_[2];
    std::atomic<bool> stop_ { false };
    std::mutex mutex_;
    std::vector<Got> got_[2];
};

TEST_P(StreamTimestamps, NeverRunBackwardsNorAheadOfArrival)
{
    start();
    ASSERT_TRUE(waitForMore(20));
    GetParam().breakStream(*this);
    ASSERT_TRUE(waitForMore(40)) << "the stream did not come back";
    for (int number = 0; number < 2; ++number) {
        SCOPED_TRACE("encoder " + std::to_string(number));
        const std::vector<Got> got = taken(number);
        for (std::size_t k = 1; k < got.size(); ++k) {
            EXPECT_GE(got[k].timestamp, got[k - 1].timestamp) << "frame " << k;
            // Decoded one frame before it is presented.
            EXPECT_LE(static_cast<int64_t>(got[k].timestamp) - kFrameUs, got[k].receivedUs + kFrameUs) << "frame " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamTimestamps,
    ::testing::Values(BreakCase { "ReadsInterrupted",
                          [](StreamTimestamps& test) {
                              for (int burst = 0; burst < 3; ++burst)
                                  test.failReads(EINTR, 300ms);
                          } },
        BreakCase { "ReadsFindNothing",
            [](StreamTimestamps& test) {
                for (int burst = 0; burst < 3; ++burst)
                    test.failReads(EAGAIN, 300ms);
            } },
        BreakCase { "TransmitterReboots",
            [](StreamTimestamps& test) {
                test.reboot();
                test.waitForMore(20);
                test.reboot();
            } },
        BreakCase { "TransmitterRebootsAfterAStall",
            [](StreamTimestamps& test) {
                test.failReads(EINTR, 300ms);
                test.reboot();
            } }),
    test::caseName<BreakCase>);

} // namespace
