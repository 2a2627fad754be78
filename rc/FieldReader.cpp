#include "rc/FieldReader.h"
#include "platform/Diagnostics.h"

namespace rc {

void FieldReader::reportSize(const char* sizeMessage, unsigned count)
{
    ite::Diagnostics::print(sizeMessage, count);
}

} // namespace rc
