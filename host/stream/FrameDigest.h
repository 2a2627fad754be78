#pragma once
// The 64-bit FNV-1a hash of a frame's bytes: what the frame log writes for
// each delivered frame and ts-frame-digests for each sent access unit, so
// that the two can be held against each other.

#include <cstddef>
#include <cstdint>

namespace qvhost {

inline uint64_t frameDigest(const uint8_t* data, std::size_t size)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace qvhost
