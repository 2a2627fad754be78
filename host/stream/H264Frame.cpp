#include "host/stream/H264Frame.h"

namespace qvhost {

bool H264Frame::isKeyframe(const uint8_t* data, std::size_t size)
{
    return hasNalType(data, size, kIdrSlice);
}

bool H264Frame::hasParameterSets(const uint8_t* data, std::size_t size)
{
    return hasNalType(data, size, kSequenceParameterSet);
}

bool H264Frame::hasNalType(const uint8_t* data, std::size_t size, int type)
{
    return findNal(data, size, type) < size;
}

std::size_t H264Frame::findNal(const uint8_t* data, std::size_t size, int type)
{
    // A start code is 00 00 01 (a fourth leading zero changes nothing); the
    // NAL header byte follows it.
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        if ((data[i + 3] & 0x1F) == type)
            return i + 3;
        i += 2;
    }
    return size;
}

std::vector<uint8_t> H264Frame::sequenceParameterSet(const uint8_t* data, std::size_t size)
{
    const std::size_t begin = findNal(data, size, kSequenceParameterSet);
    std::size_t end = begin;
    // Up to the next start code, whose zeros are not the unit's.
    while (end < size && !(end + 2 < size && data[end] == 0 && data[end + 1] == 0 && data[end + 2] <= 1))
        ++end;
    return std::vector<uint8_t>(data + begin, data + end);
}

} // namespace qvhost
