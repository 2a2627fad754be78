#include "ts/BufferPool.h"

#include "ts/TsPacket.h"

namespace ite {

std::shared_ptr<BufferPool::Bytes> BufferPool::take()
{
    {
        std::lock_guard lock(mutex_);
        if (!pool_.empty()) {
            std::shared_ptr<Bytes> buffer = std::move(pool_.back());
            pool_.pop_back();
            return buffer;
        }
    }
    return std::make_shared<Bytes>(kTsPacketSize);
}

void BufferPool::give(std::shared_ptr<Bytes>&& buffer)
{
    std::lock_guard lock(mutex_);
    if (pool_.size() < kCapacity)
        pool_.push_back(std::move(buffer));
}

void BufferPool::giveAll(std::vector<std::shared_ptr<Bytes>>& buffers)
{
    {
        std::lock_guard lock(mutex_);
        for (auto& buffer : buffers) {
            if (pool_.size() >= kCapacity)
                break;
            pool_.push_back(std::move(buffer));
        }
    }
    // Whatever did not fit is freed outside the lock.
    buffers.clear();
}

std::size_t BufferPool::size() const
{
    std::lock_guard lock(mutex_);
    return pool_.size();
}

} // namespace ite
