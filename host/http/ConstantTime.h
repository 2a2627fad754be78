#pragma once
// Comparison of secrets (passwords, request tokens) whose time does not tell
// how much of a guess was right.

#include <string_view>

namespace qvhost {

class ConstantTime {
public:
    // True when both texts are the same; the time taken depends on the
    // lengths only.
    static bool equal(std::string_view a, std::string_view b);
};

} // namespace qvhost
