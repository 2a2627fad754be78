#pragma once
// How one receiver hears one transmitter: the signal it measures and what
// the path does to the transport stream.

#include <cstdint>

namespace ite::sim {

struct Link {
    // 0 to 100; a strength of 0 is no signal at all.
    uint8_t strength = 90;
    uint8_t quality = 100;
    // Shares (0 to 1) of the transport-stream packets lost on the way, and
    // of those that arrive with a bit flipped and the transport error
    // indicator set, as a demodulator marks what it could not correct.
    double packetLoss = 0;
    double bitErrors = 0;
};

} // namespace ite::sim
