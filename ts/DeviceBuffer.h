#pragma once
// The bytes between the receiver and the packet cutter: one chunk of the
// transport stream as the device delivered it, read out packet by packet and
// refilled from the device when used up.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Mutex.h"

namespace ite {

class It930x;

class DeviceBuffer {
public:
    // Bytes asked for per device read: 816 packets.
    static constexpr std::size_t kReadSize = 153408;

    // How long a device read that is interrupted, or finds nothing ready, is
    // tried again: the longest a read waits for data on its own.
    static constexpr std::chrono::milliseconds kRetryWindow { 1000 };
    static constexpr std::chrono::milliseconds kRetryPause { 10 };

    // Attached to the device without priming it.
    explicit DeviceBuffer(It930x* device = nullptr)
        : device_(device)
    {
    }
    DeviceBuffer(const DeviceBuffer&) = delete;
    DeviceBuffer& operator=(const DeviceBuffer&) = delete;

    // Replaces the bytes by the next chunk from the device; the number of
    // bytes read, or a negative value (no device, not capturing, read error).
    int readDevice();
    // Copies the next len bytes, refilling as needed; len on success.
    int read(unsigned char* dst, int len)
    {
        // Most reads are one packet from the middle of a chunk.
        if (len >= 0 && static_cast<std::size_t>(len) <= size_ - position_) {
            prefetchAhead();
            std::memcpy(dst, bytes_.data() + position_, static_cast<std::size_t>(len));
            position_ += static_cast<std::size_t>(len);
            return len;
        }
        return readAcrossRefill(dst, len);
    }
    // The next packet where it lies: in the chunk, or, for one that the
    // device delivered across two reads, in a copy of its own. Valid until
    // the next call. Null when reading failed.
    const uint8_t* nextPacket()
    {
        if (size_ - position_ >= kPacketBytes) {
            prefetchAhead();
            const uint8_t* const packet = bytes_.data() + position_;
            position_ += kPacketBytes;
            return packet;
        }
        const int want = static_cast<int>(kPacketBytes);
        return readAcrossRefill(straddling_, want) == want ? straddling_ : nullptr;
    }
    // Brings the buffer to a packet boundary; true when it then begins with
    // four sync bytes 188 apart.
    bool sync();
    // Attaches a device (priming the buffer with fresh data) or detaches it.
    void setDevice(It930x* device);
    void clear();

    // In place of a device read: the next bytes are these. For feeding the
    // reader from memory (tests, benchmarks).
    void feed(const uint8_t* bytes, std::size_t size);
    // The same without copying: the buffer takes the chunk and hands back
    // the bytes it held.
    void swapIn(std::vector<uint8_t>& chunk);

    std::size_t size() const { return size_; }
    std::size_t position() const { return position_; }
    // Bytes left before the next read goes to the device.
    std::size_t available() const { return size_ - position_; }
    // More than 939 bytes, with sync bytes at 0, 188, 376 and 564.
    bool aligned() const { return alignedAt(0); }
    // Bytes the device reads have delivered so far, and the process clock's
    // steady time of the last read that delivered any (the clock's epoch
    // before the first); any thread may ask, to tell a stalled stream from
    // a flowing one.
    // The error of the last device read when it failed for another reason
    // than an interruption or a device with nothing ready yet; 0 when it did
    // not fail, or no read was made since a device was attached.
    int readError() const { return readError_.load(); }
    uint64_t delivered() const { return delivered_.load(std::memory_order_relaxed); }
    std::chrono::steady_clock::time_point lastDelivery() const
    {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(lastDelivery_.load(std::memory_order_relaxed)));
    }

private:
    // How far ahead of the packet being read the chunk is asked into the
    // cache: about twenty packets, so that a fresh chunk's bytes come from
    // memory while the packets before them are sorted rather than each read
    // waiting for them.
    static constexpr std::size_t kPrefetchDistance = 4096;

    // One packet's lines, kPrefetchDistance ahead. A prefetch cannot fault,
    // and one past the chunk's end only wastes a request, which is cheaper
    // than testing for it per packet; the address is made as an integer
    // since it may lie outside the vector.
    void prefetchAhead() const noexcept
    {
        const std::uintptr_t ahead = reinterpret_cast<std::uintptr_t>(bytes_.data()) + position_ + kPrefetchDistance;
        __builtin_prefetch(reinterpret_cast<const void*>(ahead));
        __builtin_prefetch(reinterpret_cast<const void*>(ahead + 64));
        __builtin_prefetch(reinterpret_cast<const void*>(ahead + 128));
    }

    static constexpr std::size_t kPacketBytes = 188;

    // Reads the device before the last chunk and throws them away: the
    // driver may still hold data from before the tuning.
    static constexpr int kPrimingReads = 4;

    bool alignedAt(std::size_t offset) const;
    int readAcrossRefill(unsigned char* dst, int len);
    int readDeviceLocked() REQUIRES(mutex_);
    int readRetrying() REQUIRES(mutex_);

    // Guards device_ and the refill of bytes_; the reader thread is the only
    // one to read bytes_ between refills.
    Mutex mutex_;
    It930x* device_ GUARDED_BY(mutex_);
    // The chunk is the first size_ bytes. The vector keeps the read size
    // once it has grown to it: shrinking it to a short read and growing it
    // back for the next would zero the rest each time, which costs as much
    // as sorting the packets of a short read and pushes them out of the cache.
    std::vector<uint8_t> bytes_;
    std::size_t size_ = 0;
    std::size_t readSize_ = kReadSize;
    std::size_t position_ = 0;
    // A packet cut by the end of a device read, put together.
    unsigned char straddling_[kPacketBytes] {};
    std::atomic<int> readError_ { 0 };
    std::atomic<uint64_t> delivered_ { 0 };
    std::atomic<std::chrono::steady_clock::rep> lastDelivery_ { 0 };
};

} // namespace ite
