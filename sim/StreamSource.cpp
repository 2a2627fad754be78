#include "sim/StreamSource.h"

namespace ite::sim {

StreamSource::~StreamSource() = default;

} // namespace ite::sim
