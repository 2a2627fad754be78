#include "host/http/RequestToken.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <sys/random.h>

#include "host/http/ConstantTime.h"

namespace qvhost {

RequestToken::RequestToken()
{
    std::array<uint8_t, 32> bytes {};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t n = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("no random bytes for the console's token");
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (const uint8_t byte : bytes) {
        text_ += kHex[byte >> 4];
        text_ += kHex[byte & 15];
    }
}

bool RequestToken::matches(const std::string& candidate) const
{
    return ConstantTime::equal(candidate, text_);
}

} // namespace qvhost
