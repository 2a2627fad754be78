#pragma once
// Recycled frames: a frame whose consumers have all let go of it is handed
// out again with its room kept. Frame assembly then neither
// allocates nor grows its buffer in steady state, and frames are not freed on
// the consumers' threads.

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
    static constexpr std::size_t kMaxKeptBytes = 1 << 20;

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
    std::vector<std::shared_ptr<ContentPacket>> frames_;
    // Where the next search starts: frames are given back roughly in the
    // order they were handed out.
    std::size_t next_ = 0;
};

} // namespace ite
