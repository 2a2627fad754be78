#pragma once
// The packets of one PID, oldest first, in a ring that grows to the largest
// size it has needed and then stays: unlike a deque, a queue that is filled
// and drained all day allocates nothing once it has reached its working size.

#include <cstddef>
#include <utility>
#include <vector>

#include "ts/TsBuffer.h"

namespace ite {

class PacketQueue {
public:
    bool empty() const noexcept { return size_ == 0; }
    std::size_t size() const noexcept { return size_; }

    TsBuffer& front() noexcept { return ring_[head_]; }
    // The newest packet; only when not empty.
    const TsBuffer& back() const noexcept { return ring_[(head_ + size_ - 1) & mask_]; }

    // Takes the packet over, leaving the argument empty.
    void push_back(TsBuffer&& packet)
    {
        if (size_ == ring_.size())
            grow();
        // Slots outside the queued range are always empty.
        ring_[(head_ + size_) & mask_].swap(packet);
        ++size_;
    }
    // Drops the oldest packet; its bytes may go back to the pool.
    void pop_front() noexcept
    {
        ring_[head_].release();
        advance();
    }
    // The same on the reader thread.
    void recycle_front() noexcept
    {
        ring_[head_].recycle();
        advance();
    }
    // Moves the oldest packet out.
    TsBuffer take_front() noexcept
    {
        TsBuffer packet = std::move(ring_[head_]);
        advance();
        return packet;
    }
    void clear() noexcept
    {
        while (size_ != 0)
            pop_front();
    }

private:
    static constexpr std::size_t kInitialCapacity = 64;

    void advance() noexcept
    {
        head_ = (head_ + 1) & mask_;
        --size_;
    }

    // Doubles the ring (a power of two, so positions wrap with a mask),
    // keeping the order.
    void grow()
    {
        std::vector<TsBuffer> bigger(ring_.empty() ? kInitialCapacity : 2 * ring_.size());
        for (std::size_t i = 0; i < size_; ++i)
            bigger[i] = std::move(ring_[(head_ + i) & mask_]);
        ring_ = std::move(bigger);
        mask_ = ring_.size() - 1;
        head_ = 0;
    }

    std::vector<TsBuffer> ring_;
    // ring_.size() - 1.
    std::size_t mask_ = 0;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

} // namespace ite
