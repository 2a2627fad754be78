#pragma once
// A recorded encoder's frames for the live view's tests.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "host/stream/FrameSink.h"
#include "host/stream/SharedFrame.h"
#include "tests/host/HostPaths.h"

namespace qvhost {

// The fixture's first encoder (B-frames, a keyframe every 12 frames) as the
// plug-in delivers it: decode order, presentation timestamps in
// microseconds, looped with the timestamps going on.
class FixtureStream {
public:
    FixtureStream()
    {
        const std::string base = test::kTsFixtures + "/two-streams.0x111";
        const std::string es = test::contentOf(base + ".es");
        std::ifstream sizes(base + ".frames");
        long long pts = 0;
        std::size_t size = 0, at = 0;
        while (sizes >> pts >> size && at + size <= es.size()) {
            frames_.push_back(
                { std::vector<uint8_t>(es.begin() + static_cast<long>(at), es.begin() + static_cast<long>(at + size)),
                    static_cast<uint64_t>(pts) * 100 / 9 });
            at += size;
        }
    }

    // The next frame, as the plug-in delivers it (camera 466, encoder 0);
    // valid while the stream lives.
    DeliveredFrame nextDelivered()
    {
        const Frame& frame = frames_[index_ % frames_.size()];
        const uint64_t loop = index_ / frames_.size();
        ++index_;
        return { camera_, 0, frame.bytes.data(), frame.bytes.size(),
            1'700'000'000'000'000 + frame.timestamp + loop * frames_.size() * 40'000, false,
            std::chrono::steady_clock::now() };
    }
    // The next frame, as a sink is given it.
    SharedFrame next() { return SharedFrame::copyOf(nextDelivered()); }

private:
    struct Frame {
        std::vector<uint8_t> bytes;
        uint64_t timestamp;
    };
    const std::string camera_ = "466";
    std::vector<Frame> frames_;
    std::size_t index_ = 0;
};

} // namespace qvhost
