#pragma once
// Tells whether a frame's H.264 access unit begins a group of pictures: an
// IDR slice, or parameter sets ahead of its first slice. Only the NAL
// headers before the first slice are looked at.

#include <cstddef>
#include <cstdint>

namespace ite {

class KeyFrame {
public:
    static bool starts(const uint8_t* data, std::size_t size) noexcept;
};

} // namespace ite
