#pragma once
// The H.264 sequence and picture parameter sets a stream last carried, so
// that a frame bringing other ones (another encoder, or another transmitter
// on the channel) can be told from one repeating them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ite {

class ParameterSets {
public:
    // Takes the parameter sets at the start of a frame (before its first
    // slice). True when one of them differs from the last of its kind seen;
    // the first ones seen change nothing.
    bool update(const uint8_t* data, std::size_t size);
    // Forgets them: the next ones are taken as they come.
    void reset();

private:
    // Only the start of a frame is looked at: parameter sets precede its
    // slices, and a frame without any must cost next to nothing.
    static constexpr std::size_t kScanLimit = 4096;

    static bool take(std::vector<uint8_t>& kept, const uint8_t* begin, const uint8_t* end);

    std::vector<uint8_t> sequence_;
    std::vector<uint8_t> picture_;
};

} // namespace ite
