#include "host/H264Frame.h"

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
    // A start code is 00 00 01 (a fourth leading zero changes nothing); the
    // NAL header byte follows it.
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        if ((data[i + 3] & 0x1F) == type)
            return true;
        i += 2;
    }
    return false;
}

} // namespace qvhost
