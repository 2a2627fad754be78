/*
 * Copies from a byte vector at a remembered position, so each read continues where the last one
 * ended; a short count means the end was reached without looping.
 */
#include "sim/BytesSource.h"

#include <algorithm>
#include <cstring>

namespace ite::sim {

BytesSource::BytesSource(std::vector<uint8_t> bytes, bool loop)
    : bytes_(std::move(bytes))
    , loop_(loop)
{
}

std::size_t BytesSource::read(uint8_t* buffer, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        if (position_ == bytes_.size()) {
            // An empty vector must stop even a looping source, or this loop would never end.
            if (!loop_ || bytes_.empty())
                break;
            position_ = 0;
        }
        const std::size_t n = std::min(count - done, bytes_.size() - position_);
        std::memcpy(buffer + done, bytes_.data() + position_, n);
        position_ += n;
        done += n;
    }
    return done;
}

} // namespace ite::sim
