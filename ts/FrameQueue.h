#pragma once
// The assembled frames of one PID waiting for their consumer, oldest first,
// in a fixed ring: queueing and taking frames never allocates.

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
    std::shared_ptr<ContentPacket>& front() noexcept { return ring_[head_]; }

    // The queue must not be full.
    void push_back(std::shared_ptr<ContentPacket> frame) noexcept
    {
        ring_[(head_ + size_) % kCapacity] = std::move(frame);
        ++size_;
    }
    void pop_front() noexcept
    {
        ring_[head_].reset();
        head_ = (head_ + 1) % kCapacity;
        --size_;
    }
    void clear() noexcept
    {
        while (size_ != 0)
            pop_front();
    }

private:
    std::array<std::shared_ptr<ContentPacket>, kCapacity> ring_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

} // namespace ite
