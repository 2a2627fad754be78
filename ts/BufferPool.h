#pragma once
// Recycled 188-byte packet buffers for the return-channel packets, the only
// ones copied out of the device's chunk, so that reading a steady stream
// allocates nothing: the reader takes one per RC packet and the last
// reference to a packet gives it back.
//
// The reader thread keeps a few buffers at hand outside the lock: it takes
// them from the pool in batches, and frame assembly (also on the reader
// thread) gives consumed packets straight back to that hand, so the pool's
// lock is taken once per batch rather than twice per packet. Other threads
// give back through the lock.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Mutex.h"

namespace ite {

class BufferPool {
public:
    using Bytes = std::vector<uint8_t>;

    // Buffers the pool keeps, besides the reader's hand: a full RC queue's
    // and as many again for those its consumers hold.
    static constexpr std::size_t kCapacity = 128;
    // One transport-stream packet.
    static constexpr std::size_t kBufferSize = 188;
    // Buffers moved between the pool and the reader's hand at once, and the
    // most the hand keeps.
    static constexpr std::size_t kBatch = 32;
    static constexpr std::size_t kHandCapacity = 2 * kBatch;

    // Filled with kCapacity zero-filled buffers.
    BufferPool();
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    // A returned buffer (with the bytes of its last packet), or a new
    // zero-filled one when the pool is empty. Reader thread only.
    std::shared_ptr<Bytes> take()
    {
        if (handCount_ == 0)
            refillHand();
        if (handCount_ == 0)
            return std::make_shared<Bytes>(kBufferSize);
        --handCount_;
        handSize_.store(handCount_, std::memory_order_relaxed);
        return std::move(hand_[handCount_]);
    }
    // Keeps a buffer the reader thread consumed. Reader thread only; the
    // caller holds the last reference.
    void recycle(std::shared_ptr<Bytes>&& buffer)
    {
        if (handCount_ == kHandCapacity)
            spillHand();
        hand_[handCount_] = std::move(buffer);
        ++handCount_;
        handSize_.store(handCount_, std::memory_order_relaxed);
    }
    // Keeps a buffer from any thread unless the pool is full; the caller
    // holds the last reference.
    void give(std::shared_ptr<Bytes>&& buffer);

    // The pool's buffers and the reader's hand.
    std::size_t size() const;

private:
    // A batch from the pool into the hand, and back.
    void refillHand() EXCLUDES(mutex_);
    void spillHand() EXCLUDES(mutex_);

    // Guards shared_. Innermost lock of a reader: taken under the demux
    // mutex when queued packets are dropped.
    mutable Mutex mutex_;
    std::vector<std::shared_ptr<Bytes>> shared_ GUARDED_BY(mutex_);
    // The reader thread's hand, the first handCount_ slots (the others are
    // empty): no lock; its size is mirrored for size(). A plain array, so
    // that taking and keeping a buffer are a move each, without the
    // vector's growth path.
    std::array<std::shared_ptr<Bytes>, kHandCapacity> hand_;
    std::size_t handCount_ = 0;
    std::atomic<std::size_t> handSize_ { 0 };
};

} // namespace ite
