#pragma once
// Interface identifiers of the host's plug-in SDK.

#include <cstring>

namespace qvpl {

// 16 bytes compared whole; the bytes are stored in the order the textual form
// writes them.
struct QV_GUID {
    unsigned char bytes[16];

    friend bool operator==(const QV_GUID& a, const QV_GUID& b) noexcept
    {
        return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
    }
};
static_assert(sizeof(QV_GUID) == 16);

} // namespace qvpl
