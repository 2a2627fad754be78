/*
 * Judges a packet by its counter's step from the PID's last one, comparing bytes only when the
 * counter repeats.
 */
#include "ts/ContinuityCheck.h"

#include <cstring>

namespace ite {

ContinuityCheck::Verdict ContinuityCheck::check(const TsPacket& packet, const TsPacket* previous) noexcept
{
    if (!packet.hasPayload())
        return Verdict::InOrder;
    const int counter = packet.continuityCounter();
    const int last = last_;
    // Stored whatever the verdict, so counting resumes here: after 3, 7 is a gap and 8 is in
    // order.
    last_ = counter;
    if (last == kUnknown || packet.discontinuity() || counter == ((last + 1) & 0x0F))
        return Verdict::InOrder;
    if (counter == last) {
        // Sixteen lost packets give the same counter too, on other bytes.
        if (!previous || std::memcmp(previous->bytes(), packet.bytes(), kTsPacketSize) == 0)
            return Verdict::Duplicate;
    }
    // A repeated counter on different bytes ends here too.
    return Verdict::Gap;
}

} // namespace ite
