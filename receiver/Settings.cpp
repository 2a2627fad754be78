#include "receiver/Settings.h"

namespace ite {

Settings settings;

} // namespace ite
