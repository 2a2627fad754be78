#pragma once
// A zero-filled request record of the receiver driver, with little-endian
// access to its fields and the ioctl call that passes it. The layouts are
// described in driver/DtvRequests.h.

#include <array>
#include <cassert>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "driver/DtvApi.h"
#include "driver/DtvResult.h"
#include "platform/OsPort.h"

namespace ite::dtv {

// A field of a record: the type gives its width, the offset its place.
template <typename T> struct Field {
    std::size_t offset;
};

// The record size a Linux ioctl request number carries in bits 16 to 29.
constexpr std::size_t encodedSize(unsigned long request)
{
    return (request >> 16) & 0x3FFF;
}

template <typename T> void put(unsigned char* bytes, Field<T> field, std::type_identity_t<T> value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes[field.offset + i] = static_cast<unsigned char>(static_cast<uint64_t>(value) >> (8 * i));
}

template <typename T> T get(const unsigned char* bytes, Field<T> field)
{
    uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<uint64_t>(bytes[field.offset + i]) << (8 * i);
    return static_cast<T>(value);
}

// Issues request R on a record that the caller owns (the driver's record is
// the caller's own structure): success when the ioctl call itself succeeded,
// else kDtvIoctlFailed with the call's errno. This is the one place that reads
// errno after an ioctl call; it leaves errno as the call set it.
template <typename R> DtvResult issue(int handle, void* record)
{
    static_assert(encodedSize(R::request) == R::size, "record size differs from the request number");
    if (os::ioctl(handle, R::request, record) == 0)
        return {};
    return { kDtvIoctlFailed, errno };
}

template <typename R> class Record {
public:
    template <typename T> void set(Field<T> field, std::type_identity_t<T> value)
    {
        assert(field.offset + sizeof(T) <= R::size);
        put(bytes_.data(), field, value);
    }

    template <typename T> T get(Field<T> field) const
    {
        assert(field.offset + sizeof(T) <= R::size);
        return dtv::get(bytes_.data(), field);
    }

    unsigned char* bytes() { return bytes_.data(); }

    DtvResult issue(int handle) { return dtv::issue<R>(handle, bytes_.data()); }

private:
    std::array<unsigned char, R::size> bytes_ {};
};

inline constexpr auto kNoFields = [](auto&) {};

// The common pattern of the request functions: reject a handle below 1, zero
// a record, let fill set its fields, issue it; after a successful call let
// readBack copy out what it wants and return the record's error field (0 for
// a request without one), or the failed call's result with its errno.
template <typename R, typename Fill = decltype(kNoFields), typename ReadBack = decltype(kNoFields)>
DtvResult call(int handle, Fill fill = kNoFields, ReadBack readBack = kNoFields)
{
    if (handle < 1)
        return { kDtvInvalidHandle, 0 };
    Record<R> record;
    fill(record);
    if (const DtvResult issued = record.issue(handle); !issued.ok())
        return issued;
    readBack(std::as_const(record));
    if constexpr (requires { R::error; })
        return { record.get(R::error), 0 };
    else
        return {};
}

// The same for the requests whose record is the caller's own structure.
template <typename R> DtvResult callOn(int handle, unsigned char* record)
{
    if (handle < 1)
        return { kDtvInvalidHandle, 0 };
    if (const DtvResult issued = issue<R>(handle, record); !issued.ok())
        return issued;
    if constexpr (requires { R::error; })
        return { get(record, R::error), 0 };
    else
        return {};
}

} // namespace ite::dtv
