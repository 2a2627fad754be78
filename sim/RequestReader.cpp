/*
 * Consumes the request through take(), whose first shortfall sets failed_ for good, so later reads
 * yield nothing. While skipping_ is set, bytes are still consumed but not stored, which keeps the
 * position right for the fields that follow.
 */
#include "sim/RequestReader.h"

namespace ite::sim {

const uint8_t* RequestReader::take(std::size_t n)
{
    // Comparing with what is left avoids the overflow that position_ + n could have.
    if (failed_ || length_ - position_ < n) {
        failed_ = true;
        return nullptr;
    }
    const uint8_t* p = data_ + position_;
    position_ += static_cast<uint32_t>(n);
    return p;
}

uint8_t RequestReader::count()
{
    const uint8_t* p = take(1);
    return p ? *p : 0;
}

void RequestReader::string(const char*, RCString& field, rc::Show)
{
    const uint8_t* p = take(4);
    if (!p)
        return;
    const uint32_t n = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16
        | static_cast<uint32_t>(p[2]) << 8 | p[3];
    const uint8_t* text = take(n);
    if (text && !skipping_)
        field.set(text, n);
}

void RequestReader::zeros(unsigned n)
{
    const uint8_t* p = take(n);
    for (unsigned i = 0; p && i < n; ++i) {
        if (p[i] != 0)
            failed_ = true;
    }
}

void RequestReader::listCount(const char*, rc::RcList<uint8_t>& list)
{
    const uint8_t n = count();
    if (!skipping_)
        list.reset(n);
}

void RequestReader::countedBytes(const char*, const char*, rc::RcList<uint8_t>& list)
{
    const uint8_t n = count();
    // After a failure even take(0) gives null, so a missing count leaves the list unchanged.
    const uint8_t* p = take(n);
    if (!p || skipping_)
        return;
    list.reset(n);
    if (n != 0)
        std::memcpy(list.data(), p, n);
}

} // namespace ite::sim
