/*
 * Prints the element count found in a body through the caller's format.
 */
#include "rc/FieldReader.h"

#include <cstdio>

namespace rc {

void FieldReader::reportSize(const char* sizeMessage, unsigned count)
{
    std::printf(sizeMessage, count);
}

} // namespace rc
