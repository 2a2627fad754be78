#pragma once
// Recycled frames: a frame whose consumers have all let go of it is handed
// out again with its room kept. Frame assembly then neither
// allocates nor grows its buffer in steady state, and frames are not freed on
// the consumers' threads.
//
// The lowest free frame is handed out first, so a stream that its consumers
// keep up with cycles through the same few frames. Frames that a burst added
// (a consumer that paused while its queue filled) then sit unused at the end
// of the pool, and are freed once a whole period went by without them: a
// receiver does not keep a full queue's worth of grown frames for good.

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "ts/ContentPacket.h"

namespace ite {

class FramePool {
public:
    // Frames kept for reuse: enough for two full frame queues, the frames
    // of a chunk not yet queued and those the consumers hold. Beyond it
    // frames are made and freed as usual.
    static constexpr std::size_t kCapacity = 160;
    // A frame that grew beyond this gives its room back before reuse.
    static constexpr std::size_t kMaxKeptBytes = 2 << 20;
    // Frames handed out per period, and the periods remembered: a frame
    // beyond the highest position handed out during the last two periods,
    // free when the second ends, leaves the pool. At two 30 frame/s streams,
    // about 4 seconds: the frames a burst grew (a consumer that paused while
    // its queue filled) do not outlast it by much.
    static constexpr std::size_t kPeriod = 128;
    static constexpr std::size_t kPeriodsRemembered = 2;

    FramePool() { frames_.reserve(kCapacity); }
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // A frame for assembly: every field zero but the data, which are room
    // for a frame writer (at least the usual room reserved; a recycled
    // frame's bytes are left for the writer to overwrite). Only the reader
    // thread takes frames.
    std::shared_ptr<ContentPacket> take();

    std::size_t size() const { return frames_.size(); }

private:
    // Ends a period: frees the free frames beyond the highest one used in
    // the periods remembered.
    void shed();

    std::vector<std::shared_ptr<ContentPacket>> frames_;
    std::size_t taken_ = 0;
    // Per period remembered, one past the highest position handed out in
    // it; current_ is this period's.
    std::array<std::size_t, kPeriodsRemembered> used_ {};
    std::size_t current_ = 0;
};

} // namespace ite
