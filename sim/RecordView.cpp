/*
 * Accesses fields byte by byte, so neither the host's byte order nor alignment matters; a field
 * that does not fit the record aborts the program.
 */
#include "sim/RecordView.h"

#include <cstdlib>
#include <cstring>

namespace ite::sim {

namespace {

// A field outside the record is a fault in the emulator's own table.
void check(std::size_t offset, std::size_t width, std::size_t size)
{
    if (offset + width > size)
        std::abort();
}

} // namespace

uint64_t RecordView::read(std::size_t offset, std::size_t width) const
{
    check(offset, width, size_);
    uint64_t value = 0;
    // Starts at the highest byte: 0x34, 0x12 with width 2 gives 0x1234.
    for (std::size_t i = width; i-- > 0;)
        value = (value << 8) | bytes_[offset + i];
    return value;
}

void RecordView::write(std::size_t offset, std::size_t width, uint64_t value)
{
    check(offset, width, size_);
    // Bits of value above the field's width are dropped.
    for (std::size_t i = 0; i < width; ++i, value >>= 8)
        bytes_[offset + i] = static_cast<uint8_t>(value);
}

void RecordView::writeText(std::size_t offset, std::size_t width, const char* text)
{
    check(offset, width, size_);
    // Stops at width, so a longer text is cut.
    const std::size_t length = ::strnlen(text, width);
    std::memset(bytes_ + offset, 0, width);
    std::memcpy(bytes_ + offset, text, length);
}

} // namespace ite::sim
