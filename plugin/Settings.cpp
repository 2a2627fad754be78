#include "plugin/Settings.h"

namespace ite {

Settings settings;

} // namespace ite
