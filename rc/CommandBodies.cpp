/*
 * Recognises the reply codes that merely acknowledge a request, by testing the code against fixed
 * ranges and single values.
 */
#include "rc/CommandBodies.h"

namespace rc {

bool isGeneralReply(std::uint16_t code)
{
    // Both bounds are inclusive: 0x8085 matches the first range, 0x8086 does not.
    auto in = [code](std::uint16_t first, std::uint16_t last) { return code >= first && code <= last; };
    return in(0x8080, 0x8085) || in(0x8090, 0x8093) || in(0x8181, 0x8183) || code == 0x8185 || code == 0x8280
        || code == 0x8281 || in(0x8380, 0x8382) || code == 0x83FF || code == 0x8480 || code == 0x8482 || code == 0x8484
        || code == 0x8486 || code == 0x8487 || in(0x84C0, 0x84C2) || code == 0x8580 || code == 0x8581
        || in(0x8583, 0x8588) || in(0x8680, 0x8682) || code == 0xF081;
}

} // namespace rc
