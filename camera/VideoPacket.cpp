/*
 * Copies a frame into one heap block holding padding, an 8-byte distance, the aligned data and a
 * zero tail, and reads that distance back to free the block.
 */
#include "camera/VideoPacket.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "sdk/InterfaceIds.h"

namespace ite {
namespace {

void* heapAllocate(std::size_t size) noexcept
{
    return std::malloc(size);
}

std::atomic<VideoPacket::Allocator> allocator { &heapAllocate };

// In front of the data: up to 32 bytes to reach the alignment, and 8 for the
// distance d that leads back to the block's start.
constexpr std::size_t kOffsetBytes = sizeof(uint64_t);
// Exact for the largest d, 32: the data then starts 40 bytes in and the tail ends at size + 72.
constexpr std::size_t kOverhead = kOffsetBytes + VideoPacket::kAlignment + VideoPacket::kZeroTail;
static_assert(kOverhead == 72);

} // namespace

VideoPacket::VideoPacket(const unsigned char* data, unsigned int size, unsigned long timestamp)
    : timestamp_(timestamp)
{
    if (!data || size == 0)
        return;
    auto* block = static_cast<unsigned char*>(allocator.load()(size + kOverhead));
    if (!block)
        return;
    unsigned char* p = block + kOffsetBytes;
    // d runs from 1 to 32, never 0: a block at 0x1010 gives p 0x1018, d 8 and data_ 0x1020, with d
    // stored at 0x1018.
    const uint64_t d = kAlignment - reinterpret_cast<uintptr_t>(p) % kAlignment;
    data_ = p + d;
    std::memcpy(data_ - kOffsetBytes, &d, kOffsetBytes);
    std::memcpy(data_, data, size);
    std::memset(data_ + size, 0, kZeroTail);
    dataSize_ = size;
}

VideoPacket::~VideoPacket()
{
    // An empty packet has no block, so there is no distance to read.
    if (!data_)
        return;
    uint64_t d = 0;
    std::memcpy(&d, data_ - kOffsetBytes, kOffsetBytes);
    std::free(data_ - kOffsetBytes - d);
}

void* VideoPacket::queryInterface(const qvpl::QV_GUID& interfaceID)
{
    return answerQuery(interfaceID, { &qvcip::IID_MediaDataPacket, &qvpl::IID_PluginInterface });
}

VideoPacket::Allocator VideoPacket::setAllocator(Allocator replacement) noexcept
{
    return allocator.exchange(replacement ? replacement : &heapAllocate);
}

} // namespace ite
