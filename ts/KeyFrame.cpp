#include "ts/KeyFrame.h"

namespace ite {

namespace {

constexpr uint8_t kNonIdrSlice = 1;
constexpr uint8_t kIdrSlice = 5;
constexpr uint8_t kSequenceParameters = 7;

} // namespace

bool KeyFrame::starts(const uint8_t* data, std::size_t size) noexcept
{
    // Each NAL unit follows a 00 00 01 start code; its type is the low five
    // bits of the byte after it.
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const uint8_t type = data[i + 3] & 0x1F;
        if (type == kIdrSlice || type == kSequenceParameters)
            return true;
        if (type >= kNonIdrSlice && type < kIdrSlice)
            return false;
        i += 3;
    }
    return false;
}

} // namespace ite
