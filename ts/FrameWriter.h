#pragma once
// Appends payloads to a frame's data with a plain copy: the data are grown
// ahead of the copies in steps (value-initialised once, then overwritten)
// rather than by an insertion per packet, and cut to what was written when
// the writer goes. Data that already hold room (a recycled frame's) are
// written over from the start.

#include <cstddef>
#include <cstdint>

#include "ts/ContentPacket.h"

namespace ite {

class FrameWriter {
public:
    // Room added at a time beyond what a copy needs.
    static constexpr std::size_t kGrowth = 4096;

    // Starts writing at the beginning of the data.
    explicit FrameWriter(ContentPacket::Bytes& data) noexcept
        : data_(data)
    {
    }
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;
    ~FrameWriter() { data_.resize(written_); }

    void append(const uint8_t* bytes, std::size_t size)
    {
        if (size > data_.size() - written_)
            data_.resize(written_ + size + kGrowth);
        copy(data_.data() + written_, bytes, size);
        written_ += size;
    }
    std::size_t written() const noexcept { return written_; }

private:
    // Out of line on purpose: inlined, a copy of a known 184 bytes becomes a
    // string instruction, which is slower for this size than the library's
    // vector copy.
    static void copy(uint8_t* to, const uint8_t* from, std::size_t size) noexcept;

    ContentPacket::Bytes& data_;
    std::size_t written_ = 0;
};

} // namespace ite
