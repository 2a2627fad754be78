/*
 * Holds the process-wide credentials, which start with defaults; the constructor and both setters
 * write through assign().
 */
#include "rc/RcCredentials.h"

#include <algorithm>

namespace ite {

RcCredentials rcCredentials;

RcCredentials::RcCredentials()
{
    assign(userName_, "userName");
    assign(password_, "qetvbmzx");
}

bool RcCredentials::assign(Field& field, std::string_view text)
{
    if (text.size() > field.size())
        return false;
    // Zeroing first removes the tail of a longer earlier value; a text of exactly 20 bytes leaves
    // no zero.
    field.fill(0);
    std::copy(text.begin(), text.end(), field.begin());
    return true;
}

} // namespace ite
