#pragma once
// A text field of a camera record as a string: up to its zero byte, or the
// whole field when the plug-in filled it to the end.

#include <cstddef>
#include <cstring>
#include <string>

namespace qvhost {

template <std::size_t N> std::string recordText(const char (&field)[N])
{
    return std::string(field, ::strnlen(field, N));
}

} // namespace qvhost
