#pragma once
// The emulated driver's view of a request record: little-endian unsigned
// fields at byte offsets, widths in bytes.

#include <cstddef>
#include <cstdint>

namespace ite::sim {

class RecordView {
public:
    RecordView(uint8_t* bytes, std::size_t size)
        : bytes_(bytes)
        , size_(size)
    {
    }

    uint64_t read(std::size_t offset, std::size_t width) const;
    void write(std::size_t offset, std::size_t width, uint64_t value);
    // A text into a field of the given width, zero-padded; one as long as the
    // field gets no terminator.
    void writeText(std::size_t offset, std::size_t width, const char* text);

    uint8_t* bytes() const { return bytes_; }
    std::size_t size() const { return size_; }

private:
    uint8_t* bytes_;
    std::size_t size_;
};

} // namespace ite::sim
