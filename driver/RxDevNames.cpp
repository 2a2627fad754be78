#include "driver/RxDevNames.h"

#include "platform/OsPort.h"

namespace ite {

void getRxDevNames(std::vector<std::string>& names)
{
    names = ReceiverNodeNames::select(os::listDirectory(kDeviceFolder));
}

} // namespace ite
