#include "ts/BufferPool.h"

#include <algorithm>
#include <iterator>

#include "platform/MutexLocker.h"

namespace ite {

BufferPool::BufferPool()
{
    shared_.reserve(kCapacity);
    for (std::size_t i = 0; i < kCapacity; ++i)
        shared_.push_back(std::make_shared<Bytes>(kBufferSize));
}

void BufferPool::refillHand()
{
    MutexLocker lock(mutex_);
    // In the pool's order, so that the last pooled buffer is taken first.
    const std::size_t n = std::min(kBatch, shared_.size());
    const auto from = shared_.end() - static_cast<std::ptrdiff_t>(n);
    std::move(from, shared_.end(), hand_.begin() + static_cast<std::ptrdiff_t>(handCount_));
    shared_.erase(from, shared_.end());
    handCount_ += n;
}

// What does not fit into a full pool is freed after the lock is released.
void BufferPool::spillHand()
{
    const std::size_t from = handCount_ - kBatch;
    {
        MutexLocker lock(mutex_);
        const std::size_t kept = std::min(kBatch, kCapacity - std::min(kCapacity, shared_.size()));
        const auto first = hand_.begin() + static_cast<std::ptrdiff_t>(from);
        // One insertion for the batch: the pool has room reserved.
        shared_.insert(shared_.end(), std::make_move_iterator(first),
            std::make_move_iterator(first + static_cast<std::ptrdiff_t>(kept)));
    }
    for (std::size_t i = from; i < handCount_; ++i)
        hand_[i].reset();
    handCount_ = from;
}

void BufferPool::give(std::shared_ptr<Bytes>&& buffer)
{
    MutexLocker lock(mutex_);
    if (shared_.size() < kCapacity)
        shared_.push_back(std::move(buffer));
}

std::size_t BufferPool::size() const
{
    MutexLocker lock(mutex_);
    return shared_.size() + handSize_.load(std::memory_order_relaxed);
}

} // namespace ite
