/*
 * Builds the announcement anew on each call, framed under the engine's own transmitter id.
 */
#include "sim/BeaconEngine.h"

namespace ite::sim {

std::vector<RcFrame> BeaconEngine::unsolicited(Transmitter&)
{
    return framer_.split(RcFramer::command(kMetadataStreamCode, 0), kEveryReceiver);
}

} // namespace ite::sim
