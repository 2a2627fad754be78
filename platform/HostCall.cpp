#include "platform/HostCall.h"

#include <iostream>

namespace ite {

void reportHostCallFailure(const char* operation, const char* reason) noexcept
{
    try {
        std::cout << "REZ930_ERROR: " << operation << " failed: " << reason << std::endl;
    } catch (...) {
        // Nothing more can be said.
    }
}

} // namespace ite
