#include "host/http/ConstantTime.h"

#include <cstddef>

namespace qvhost {

bool ConstantTime::equal(std::string_view a, std::string_view b)
{
    // Every byte of the longer text is visited whatever matches, and the
    // lengths take part in the result rather than ending the loop early.
    const std::size_t length = a.size() > b.size() ? a.size() : b.size();
    unsigned difference = a.size() == b.size() ? 0U : 1U;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        difference |= static_cast<unsigned>(x ^ y);
    }
    return difference == 0;
}

} // namespace qvhost
