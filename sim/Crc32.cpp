/*
 * Computes the checksum one byte at a time, highest bit first, with a 256-entry table built at
 * compile time.
 */
#include "sim/Crc32.h"

#include <array>

namespace ite::sim {

namespace {

constexpr std::array<uint32_t, 256> makeTable()
{
    std::array<uint32_t, 256> table {};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        // Shifts the byte out bit by bit and folds in the polynomial after each 1: entry 1 shifts
        // seven times to 0x80000000, then becomes 0x04C11DB7.
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
        table[i] = crc;
    }
    return table;
}

constexpr auto kTable = makeTable();

} // namespace

uint32_t crc32Mpeg(const uint8_t* data, std::size_t size)
{
    // Also the result for empty input.
    uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < size; ++i)
        crc = crc << 8 ^ kTable[(crc >> 24 ^ data[i]) & 0xFF];
    return crc;
}

} // namespace ite::sim
