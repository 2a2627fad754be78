#pragma once
// Counts what every camera's encoders delivered since the host last asked:
// a frame sink on the encoders' threads, read and reset once a poll.

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include "host/stream/FrameSink.h"
#include "platform/Mutex.h"

namespace qvhost {

class FrameCounter : public FrameSink {
public:
    static constexpr int kEncoders = 2;

    struct Counts {
        std::array<uint32_t, kEncoders> frames {};
        uint64_t bytes = 0; // of encoder 0
        uint32_t keyframes = 0; // of encoder 0
        uint32_t dropMarks = 0; // of both
    };

    void frame(const DeliveredFrame& frame) override;
    // The counts since the previous take, reset.
    Counts take(const std::string& camera);

private:
    // Guards counts_; held for one addition or one swap.
    ite::Mutex mutex_;
    std::map<std::string, Counts, std::less<>> counts_ GUARDED_BY(mutex_);
};

} // namespace qvhost
