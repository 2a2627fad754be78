#include "sim/RcEngine.h"

namespace ite::sim {

RcEngine::~RcEngine() = default;

} // namespace ite::sim
