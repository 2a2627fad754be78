#include "sim/PacketFeed.h"

namespace ite::sim {

PacketFeed::~PacketFeed() = default;

} // namespace ite::sim
