#pragma once
// An owned byte string of the return channel: a 32-bit byte count and exactly
// that many bytes, no terminator. Consumers use length(), never a NUL.

#include <cstdint>
#include <memory>
#include <string_view>

class RCString {
public:
    RCString() = default;
    explicit RCString(std::string_view text);
    RCString(const RCString& other);
    RCString& operator=(const RCString& other);
    RCString(RCString&& other) noexcept;
    RCString& operator=(RCString&& other) noexcept;
    ~RCString() = default;

    // The big-endian uint32 at p (4 bytes).
    static std::uint32_t readLength(const unsigned char* p);

    void clear();
    // The string becomes a copy of the size bytes at src; empty when src is
    // null or size is 0. src may point into this string's own bytes.
    void set(const unsigned char* src, std::uint32_t size);
    void copy(const RCString* other) { set(other->data(), other->length()); }

    std::uint32_t length() const { return length_; }
    // Null exactly when length() is 0.
    const unsigned char* data() const { return data_.get(); }
    std::string_view view() const { return { reinterpret_cast<const char*>(data_.get()), length_ }; }

    bool operator==(const RCString& other) const { return view() == other.view(); }

private:
    std::unique_ptr<unsigned char[]> data_;
    std::uint32_t length_ = 0;
};
