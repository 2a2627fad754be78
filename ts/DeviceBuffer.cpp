#include "ts/DeviceBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "driver/It930x.h"
#include "platform/Clock.h"
#include "platform/MutexLocker.h"
#include "ts/TsPacket.h"

namespace ite {

namespace {

// Enough packets that four sync bytes in a row are no accident.
constexpr std::size_t kMinAlignedBytes = 940;

} // namespace

int DeviceBuffer::readDevice()
{
    MutexLocker lock(mutex_);
    return readDeviceLocked();
}

int DeviceBuffer::readDeviceLocked()
{
    position_ = 0;
    size_ = 0;
    if (!device_ || !device_->isCapturing())
        return -1;
    if (bytes_.size() < readSize_)
        bytes_.resize(readSize_);
    const int n = readRetrying();
    // A short read keeps what came; the next refill continues the stream.
    size_ = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), readSize_);
    if (n > 0) {
        delivered_.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
        lastDelivery_.store(Clock::get().steadyNow().time_since_epoch().count(), std::memory_order_relaxed);
    }
    return n;
}

// An interrupted call and a device that has nothing at this instant are no
// errors: the read is tried again until it delivers, fails otherwise, capture
// stops, or the time a read may wait for data has passed, after which it
// counts as a read that found nothing.
int DeviceBuffer::readRetrying()
{
    Clock& clock = Clock::get();
    const auto giveUp = clock.steadyNow() + kRetryWindow;
    for (;;) {
        const DtvCount got = device_->read(bytes_.data(), static_cast<int>(readSize_));
        const int n = got.value;
        const int error = got.error;
        if (n >= 0 || (error != EINTR && error != EAGAIN)) {
            readError_.store(n < 0 ? (error != 0 ? error : EIO) : 0);
            return n;
        }
        if (!device_->isCapturing() || clock.steadyNow() >= giveUp) {
            readError_.store(0);
            return 0;
        }
        // Nothing to read yet: asking again at once would only spin.
        if (error == EAGAIN)
            clock.sleepFor(kRetryPause);
    }
}

int DeviceBuffer::readAcrossRefill(unsigned char* dst, int len)
{
    if (len < 0)
        return -1;
    std::size_t wanted = static_cast<std::size_t>(len);
    for (;;) {
        const std::size_t available = size_ - position_;
        if (wanted <= available) {
            if (wanted > 0)
                std::memcpy(dst, bytes_.data() + position_, wanted);
            position_ += wanted;
            return len;
        }
        if (available > 0)
            std::memcpy(dst, bytes_.data() + position_, available);
        position_ += available;
        dst += available;
        wanted -= available;
        const int n = readDevice();
        if (n == 0)
            return len - static_cast<int>(wanted);
        if (n < 0)
            return n;
    }
}

bool DeviceBuffer::alignedAt(std::size_t offset) const
{
    if (size_ < kMinAlignedBytes)
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        if (bytes_[offset + i * kTsPacketSize] != kTsSyncByte)
            return false;
    }
    return true;
}

bool DeviceBuffer::sync()
{
    if (aligned())
        return true;
    if (size_ < kMinAlignedBytes)
        return false;
    std::size_t first = 1;
    while (first < kTsPacketSize && !alignedAt(first))
        ++first;
    if (first == kTsPacketSize)
        return false;

    {
        MutexLocker lock(mutex_);
        // The device continues where this chunk ended: skip to where the
        // next packet begins there.
        const std::size_t phase = size_ % kTsPacketSize;
        std::size_t skip = (first + kTsPacketSize - phase) % kTsPacketSize;
        size_ = 0;
        position_ = 0;
        if (device_ && device_->isCapturing()) {
            unsigned char scratch[kTsPacketSize];
            while (skip > 0) {
                const int n = device_->read(scratch, static_cast<int>(skip)).value;
                if (n <= 0)
                    break;
                skip -= std::min(skip, static_cast<std::size_t>(n));
            }
        }
    }
    readDevice();
    return aligned();
}

void DeviceBuffer::setDevice(It930x* device)
{
    {
        MutexLocker lock(mutex_);
        device_ = device;
    }
    readError_.store(0);
    if (!device)
        return;
    // A read that brings nothing means the driver holds nothing stale any
    // more; reading on would only wait on a stalled device, which holds up
    // a stop by a read's wait each time.
    for (int i = 0; i < kPrimingReads; ++i) {
        clear();
        if (readDevice() <= 0)
            break;
    }
}

void DeviceBuffer::clear()
{
    MutexLocker lock(mutex_);
    size_ = 0;
    position_ = 0;
}

void DeviceBuffer::feed(const uint8_t* bytes, std::size_t size)
{
    MutexLocker lock(mutex_);
    bytes_.assign(bytes, bytes + size);
    size_ = size;
    position_ = 0;
}

void DeviceBuffer::swapIn(std::vector<uint8_t>& chunk)
{
    MutexLocker lock(mutex_);
    bytes_.resize(size_);
    bytes_.swap(chunk);
    size_ = bytes_.size();
    position_ = 0;
}

} // namespace ite
