#include "driver/DtvException.h"

namespace ite {

// Defined here so that the class's virtual table lives in one object file.
DtvException::~DtvException() = default;

const char* DtvException::what() const noexcept
{
    return message_;
}

} // namespace ite
