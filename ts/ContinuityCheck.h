#pragma once
// Follows the continuity counter of one PID, as ISO/IEC 13818-1 defines it:
// each packet with a payload counts one up from the last (15 wraps to 0);
// packets without payload leave the counter as it is; the same counter again
// on an identical packet is the one duplicate a multiplexer may send; the
// discontinuity indicator allows any counter. Anything else means packets
// were lost on the way.

#include <cstdint>

#include "ts/TsPacket.h"

namespace ite {

class ContinuityCheck {
public:
    enum class Verdict {
        // The packet belongs where it stands (the first one too).
        InOrder,
        // A repeat of the previous packet, to be dropped.
        Duplicate,
        // Packets are missing before this one.
        Gap,
    };

    // previous: the PID's previous packet, when still at hand; without it a
    // repeated counter is taken for a duplicate.
    Verdict check(const TsPacket& packet, const TsPacket* previous) noexcept;
    // The usual case of check, for a packet with a payload: true, and the
    // counter taken, when it is the one after the last (or the first);
    // otherwise false with nothing changed, for check to decide.
    bool follows(uint8_t counter) noexcept
    {
        if (counter != ((last_ + 1) & 0x0F))
            return false;
        last_ = counter;
        return true;
    }
    // Forgets the counter: the next packet is taken as it comes.
    void reset() noexcept { last_ = kUnknown; }

private:
    static constexpr int kUnknown = -1;

    int last_ = kUnknown;
};

} // namespace ite
