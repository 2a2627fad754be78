#include "platform/HostCall.h"

#include <string>

#include "platform/Diagnostics.h"

namespace ite {

void reportHostCallFailure(const char* operation, const char* reason) noexcept
{
    try {
        Diagnostics::rez(Diagnostics::Level::Error, std::string(operation) + " failed: " + reason);
    } catch (...) {
        // Nothing more can be said.
    }
}

} // namespace ite
