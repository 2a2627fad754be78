#include "ts/ParameterSets.h"

#include <algorithm>

namespace ite {

namespace {

constexpr uint8_t kFirstSlice = 1;
constexpr uint8_t kLastSlice = 5;
constexpr uint8_t kSequenceParameters = 7;
constexpr uint8_t kPictureParameters = 8;

// The next 00 00 01 start code from p, or end.
const uint8_t* nextStart(const uint8_t* p, const uint8_t* end)
{
    for (; end - p >= 3; ++p) {
        if (p[0] == 0 && p[1] == 0 && p[2] == 1)
            return p;
    }
    return end;
}

} // namespace

bool ParameterSets::update(const uint8_t* data, std::size_t size)
{
    const uint8_t* const end = data + std::min(size, kScanLimit);
    bool changed = false;
    for (const uint8_t* start = nextStart(data, end); start != end;) {
        const uint8_t* const unit = start + 3;
        if (unit == end)
            break;
        const uint8_t type = *unit & 0x1F;
        if (type >= kFirstSlice && type <= kLastSlice)
            break;
        start = nextStart(unit, end);
        // The zero byte of a four-byte start code belongs to the next unit.
        const uint8_t* last = start;
        while (last != unit && last[-1] == 0)
            --last;
        if (type == kSequenceParameters)
            changed |= take(sequence_, unit, last);
        else if (type == kPictureParameters)
            changed |= take(picture_, unit, last);
    }
    return changed;
}

bool ParameterSets::take(std::vector<uint8_t>& kept, const uint8_t* begin, const uint8_t* end)
{
    if (std::equal(kept.begin(), kept.end(), begin, end))
        return false;
    const bool changed = !kept.empty();
    kept.assign(begin, end);
    return changed;
}

void ParameterSets::reset()
{
    sequence_.clear();
    picture_.clear();
}

} // namespace ite
