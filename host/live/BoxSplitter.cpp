#include "host/live/BoxSplitter.h"

namespace qvhost {

namespace {

uint64_t bigEndian(const uint8_t* p, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

} // namespace

bool BoxSplitter::feed(const uint8_t* data, std::size_t size, std::vector<Box>& out)
{
    pending_.insert(pending_.end(), data, data + size);
    std::size_t at = 0;
    bool ok = true;
    while (pending_.size() - at >= 8) {
        const uint8_t* head = pending_.data() + at;
        uint64_t length = bigEndian(head, 4);
        std::size_t headerSize = 8;
        if (length == 1) {
            // A 64-bit size follows the type.
            if (pending_.size() - at < 16)
                break;
            length = bigEndian(head + 8, 8);
            headerSize = 16;
        }
        if (length < headerSize) {
            ok = false;
            at = pending_.size();
            break;
        }
        if (pending_.size() - at < length)
            break;
        Box box;
        box.type.assign(reinterpret_cast<const char*>(head + 4), 4);
        box.bytes.assign(head, head + length);
        out.push_back(std::move(box));
        at += static_cast<std::size_t>(length);
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
    return ok;
}

} // namespace qvhost
