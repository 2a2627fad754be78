#pragma once
// One video frame handed to the host, in a buffer of its own whose data start
// is 32-byte aligned and followed by 32 zero bytes, as decoders that read
// past the end in wide steps need.

#include <cstddef>
#include <cstdint>

#include "camera/DefaultRefCounter.h"
#include "sdk/MediaDataPacket.h"

namespace ite {

class VideoPacket : public DefaultRefCounter<qvcip::MediaDataPacket> {
public:
    // The host's codes for a video packet and for its compression.
    static constexpr int kVideoType = 1;
    static constexpr int kCodecType = 5;
    // Set when frames of the stream were dropped just before this one.
    static constexpr unsigned int kFlagAfterGap = 0x10;
    static constexpr std::size_t kAlignment = 32;
    static constexpr std::size_t kZeroTail = 32;

    // Takes raw blocks for the buffer; null when none can be had. The block
    // is released with std::free.
    using Allocator = void* (*)(std::size_t) noexcept;

    // Copies size bytes of data; a null pointer or size 0 makes an empty
    // packet. When the buffer cannot be allocated the packet is empty too,
    // which the caller sees as data() null for a non-empty frame.
    VideoPacket(const unsigned char* data, unsigned int size, unsigned long timestamp);
    ~VideoPacket() override;

    VideoPacket(const VideoPacket&) = delete;
    VideoPacket& operator=(const VideoPacket&) = delete;

    void* queryInterface(const qvpl::QV_GUID& interfaceID) override;

    uint64_t timestamp() const override { return timestamp_; }
    int type() const override { return kVideoType; }
    const void* data() const override { return data_; }
    unsigned int dataSize() const override { return static_cast<unsigned int>(dataSize_); }
    unsigned int channelNumber() const override { return 0; }
    int codecType() const override { return kCodecType; }
    unsigned int flags() const override { return flags_; }
    int cSeq() const override { return 0; }

    void addFlags(unsigned int flags) { flags_ |= flags; }

    // Replaces the allocator of every later packet and returns the previous
    // one; null restores the default.
    static Allocator setAllocator(Allocator allocator) noexcept;

private:
    unsigned char* data_ = nullptr;
    uint64_t dataSize_ = 0;
    uint64_t timestamp_;
    uint32_t flags_ = 0;
};

} // namespace ite
