#pragma once
// What the host needs to know of an H.264 access unit (Annex B byte stream)
// without decoding it: whether a decoder can start there.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvhost {

class H264Frame {
public:
    // The NAL unit types of the access unit, by start code.
    static constexpr int kIdrSlice = 5;
    static constexpr int kSequenceParameterSet = 7;

    // True when the access unit holds an IDR slice: a group of pictures
    // starts here.
    static bool isKeyframe(const uint8_t* data, std::size_t size);
    // True when it carries a sequence parameter set.
    static bool hasParameterSets(const uint8_t* data, std::size_t size);

    // The first sequence parameter set's NAL unit, header byte included,
    // without its start code; empty when there is none.
    static std::vector<uint8_t> sequenceParameterSet(const uint8_t* data, std::size_t size);

private:
    // Where the first NAL unit of the type begins (its header byte), or size.
    static std::size_t findNal(const uint8_t* data, std::size_t size, int type);
    static bool hasNalType(const uint8_t* data, std::size_t size, int type);
};

} // namespace qvhost
