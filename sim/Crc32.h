#pragma once
// The CRC-32 of MPEG-2 sections: polynomial 0x04C11DB7, initial value
// 0xFFFFFFFF, no reflection, no final inversion.

#include <cstddef>
#include <cstdint>

namespace ite::sim {

uint32_t crc32Mpeg(const uint8_t* data, std::size_t size);

} // namespace ite::sim
