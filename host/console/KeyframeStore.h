#pragma once
// Keeps the latest keyframe of every encoder, parameter sets included, so
// that the console can draw a picture of it on request: a frame sink that
// copies an access unit only when a decoder could start there.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/stream/FrameSink.h"
#include "platform/Mutex.h"

namespace qvhost {

class KeyframeStore : public FrameSink {
public:
    struct Keyframe {
        std::shared_ptr<const std::vector<uint8_t>> data;
        // Counts the keyframes stored for the encoder: a new number, a new
        // picture.
        uint64_t sequence = 0;
    };

    void frame(const DeliveredFrame& frame) override;

    std::optional<Keyframe> latest(const std::string& camera, int encoder) const;

private:
    using Key = std::pair<std::string, int>;

    // Guards latest_. Held only to swap a pointer in or copy one out: the
    // encoder threads never wait behind a decoding picture.
    mutable ite::Mutex mutex_;
    std::map<Key, Keyframe> latest_ GUARDED_BY(mutex_);
};

} // namespace qvhost
