/*
 * Implements the owned byte string. Text construction and both copies go through set(), the one
 * place that allocates, while moves hand the bytes over; each path keeps a null pointer paired
 * with a zero count.
 */
#include "rc/RCString.h"

#include <cstring>
#include <utility>

RCString::RCString(std::string_view text)
{
    set(reinterpret_cast<const unsigned char*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

RCString::RCString(const RCString& other)
{
    copy(&other);
}

RCString& RCString::operator=(const RCString& other)
{
    // Assigning a string to itself works because set() copies before it releases.
    copy(&other);
    return *this;
}

RCString::RCString(RCString&& other) noexcept
    : data_(std::move(other.data_))
    , length_(std::exchange(other.length_, 0))
{
}

RCString& RCString::operator=(RCString&& other) noexcept
{
    data_ = std::move(other.data_);
    // The count must go to zero along with the pointer, or the moved-from string would claim bytes
    // it no longer has.
    length_ = std::exchange(other.length_, 0);
    return *this;
}

std::uint32_t RCString::readLength(const unsigned char* p)
{
    // Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of int. Bytes
    // 00 00 01 02 give 258.
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void RCString::clear()
{
    data_.reset();
    length_ = 0;
}

void RCString::set(const unsigned char* src, std::uint32_t size)
{
    if (src == nullptr || size == 0) {
        clear();
        return;
    }
    // Copy before releasing the old bytes: src may lie inside them.
    auto bytes = std::make_unique_for_overwrite<unsigned char[]>(size);
    std::memcpy(bytes.get(), src, size);
    data_ = std::move(bytes);
    length_ = size;
}
