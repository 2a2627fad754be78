#pragma once
// The current group of pictures of one stream: the frames from the last
// keyframe that carried parameter sets, so that a new client can decode a
// picture at once instead of waiting for the next keyframe.

#include <cstddef>
#include <vector>

#include "host/stream/SharedFrame.h"

namespace qvhost {

class GopCache {
public:
    // A group longer than this is not kept: a client that connects during it
    // waits for the next keyframe instead.
    static constexpr std::size_t kMaxFrames = 300;
    static constexpr std::size_t kMaxBytes = 32u << 20;

    void add(const SharedFrame& frame);
    void clear();
    // Empty, or a decodable run: it starts with a keyframe that carries the
    // parameter sets.
    const std::vector<SharedFrame>& frames() const { return frames_; }

private:
    std::vector<SharedFrame> frames_;
    std::size_t bytes_ = 0;
};

} // namespace qvhost
