#include "sim/Air.h"

namespace ite::sim {

Air::~Air() = default;

// Nothing listens on an air without transmitters.
void Air::transmitRc(uint16_t, uint32_t, const std::vector<uint8_t>&) { }

} // namespace ite::sim
