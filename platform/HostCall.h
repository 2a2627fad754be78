#pragma once
// Runs an operation the host called so that no exception reaches the host:
// one that escapes the operation is reported on one line and the operation
// answers the given failure value instead.

#include <exception>

namespace ite {

// Prints "REZ930_ERROR: <operation> failed: <reason>".
void reportHostCallFailure(const char* operation, const char* reason) noexcept;

template <typename Result, typename Operation>
Result hostCall(const char* operation, Result failed, Operation&& body) noexcept
{
    try {
        return body();
    } catch (const std::exception& e) {
        reportHostCallFailure(operation, e.what());
    } catch (...) {
        reportHostCallFailure(operation, "unknown exception");
    }
    return failed;
}

} // namespace ite
