#include "driver/RxDevNames.h"

#include "platform/OsPort.h"

namespace ite {

void getRxDevNames(std::vector<std::string>& names)
{
    names.clear();
    for (std::string& name : os::listDirectory(kDeviceFolder)) {
        if (name.find(kRxDevPrefix) != std::string::npos)
            names.push_back(std::move(name));
    }
}

} // namespace ite
