#include "ts/BufferPool.h"

#include <algorithm>
#include <iterator>

namespace ite {

BufferPool::BufferPool()
{
    shared_.reserve(kCapacity);
    hand_.reserve(kHandCapacity);
    for (std::size_t i = 0; i < kCapacity; ++i)
        shared_.push_back(std::make_shared<Bytes>(kBufferSize));
}

void BufferPool::refillHand()
{
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(kBatch, shared_.size());
    const auto from = shared_.end() - static_cast<std::ptrdiff_t>(n);
    hand_.insert(hand_.end(), std::make_move_iterator(from), std::make_move_iterator(shared_.end()));
    shared_.erase(from, shared_.end());
}

// What does not fit into a full pool is freed after the lock is released.
void BufferPool::spillHand()
{
    const auto from = hand_.end() - static_cast<std::ptrdiff_t>(kBatch);
    {
        std::lock_guard lock(mutex_);
        for (auto it = from; it != hand_.end() && shared_.size() < kCapacity; ++it)
            shared_.push_back(std::move(*it));
    }
    hand_.erase(from, hand_.end());
}

void BufferPool::give(std::shared_ptr<Bytes>&& buffer)
{
    std::lock_guard lock(mutex_);
    if (shared_.size() < kCapacity)
        shared_.push_back(std::move(buffer));
}

std::size_t BufferPool::size() const
{
    std::lock_guard lock(mutex_);
    return shared_.size() + handSize_.load(std::memory_order_relaxed);
}

} // namespace ite
