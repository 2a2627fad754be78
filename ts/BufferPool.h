#pragma once
// Recycled 188-byte packet buffers, so that reading a steady stream allocates
// nothing: the reader takes one per packet and the last reference to a
// packet gives it back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ite {

class BufferPool {
public:
    using Bytes = std::vector<uint8_t>;

    static constexpr std::size_t kCapacity = 2048;

    BufferPool() { pool_.reserve(kCapacity); }
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // The most recently returned buffer (with the bytes of its last packet),
    // or a new zero-filled one when the pool is empty.
    std::shared_ptr<Bytes> take();
    // Keeps the buffer unless the pool is full. The caller holds the last
    // reference to it.
    void give(std::shared_ptr<Bytes>&& buffer);
    // give() for a batch, under one lock; the list is left empty.
    void giveAll(std::vector<std::shared_ptr<Bytes>>& buffers);

    std::size_t size() const;

private:
    // Guards pool_. Innermost lock of a reader: taken under the demux mutex
    // when queued packets are dropped.
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Bytes>> pool_;
};

} // namespace ite
