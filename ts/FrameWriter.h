#pragma once
// Appends payloads to the data of the frame being assembled, packet by
// packet, with a plain copy: the data are grown ahead of the copies in steps
// (not zeroed: the allocator leaves new bytes as they are) rather than by an
// insertion per packet, and cut to what was written when the frame is done.
// Data that already hold room (a recycled frame's) are written over from the
// start, so a frame as large as one before it neither grows nor moves.

#include <cstddef>
#include <cstdint>

#include "ts/ContentPacket.h"

namespace ite {

class FrameWriter {
public:
    // Room added at a time beyond what a copy needs.
    static constexpr std::size_t kGrowth = 4096;

    FrameWriter() noexcept = default;
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Starts writing at the beginning of the data, using all their room.
    void start(ContentPacket::Bytes& data)
    {
        data_ = &data;
        written_ = 0;
        data.resize(data.capacity());
    }
    void append(const uint8_t* bytes, std::size_t size)
    {
        if (size > data_->size() - written_)
            grow(size);
        copy(data_->data() + written_, bytes, size);
        written_ += size;
    }
    // Cuts the data to what was written; the writer writes no more.
    void finish()
    {
        if (data_)
            data_->resize(written_);
        data_ = nullptr;
        written_ = 0;
    }
    std::size_t written() const noexcept { return written_; }

private:
    // Out of line on purpose: inlined, a copy of a known 184 bytes becomes a
    // string instruction, which is slower for this size than the library's
    // vector copy.
    static void copy(uint8_t* to, const uint8_t* from, std::size_t size) noexcept;
    // Room for size more bytes, and kGrowth beyond; out of line, so that
    // append stays small enough to be inlined.
    void grow(std::size_t size);

    ContentPacket::Bytes* data_ = nullptr;
    std::size_t written_ = 0;
};

} // namespace ite
