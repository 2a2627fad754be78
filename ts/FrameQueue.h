#pragma once
// The assembled frames of one PID waiting for their consumer, oldest first,
// in a fixed ring, with the bytes they hold: queueing and taking frames
// never allocates.

#include <array>
#include <cstddef>
#include <memory>

#include "ts/ContentPacket.h"

namespace ite {

class FrameQueue {
public:
    static constexpr std::size_t kCapacity = 32;

    bool empty() const noexcept { return size_ == 0; }
    std::size_t size() const noexcept { return size_; }
    // The frames' data bytes together.
    std::size_t bytes() const noexcept { return bytes_; }
    std::shared_ptr<ContentPacket>& front() noexcept { return ring_[head_].frame; }

    // The queue must not be full.
    void push_back(std::shared_ptr<ContentPacket> frame) noexcept
    {
        Slot& slot = ring_[(head_ + size_) % kCapacity];
        slot.bytes = frame->data.size();
        slot.frame = std::move(frame);
        bytes_ += slot.bytes;
        ++size_;
    }
    void pop_front() noexcept { take_front().reset(); }
    std::shared_ptr<ContentPacket> take_front() noexcept
    {
        Slot& slot = ring_[head_];
        bytes_ -= slot.bytes;
        head_ = (head_ + 1) % kCapacity;
        --size_;
        return std::move(slot.frame);
    }
    void clear() noexcept
    {
        while (size_ != 0)
            pop_front();
    }

private:
    struct Slot {
        std::shared_ptr<ContentPacket> frame;
        // Of the frame when it was queued.
        std::size_t bytes = 0;
    };

    std::array<Slot, kCapacity> ring_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    std::size_t bytes_ = 0;
};

} // namespace ite
