/*
 * Moves single fields between memory and a big-endian byte buffer at a position the caller owns.
 * Every numeric reader goes through readScalar, which checks the remaining bytes, loads an
 * unsigned pattern and reinterprets it as the wanted type; the numeric writers mirror this through
 * storeBigEndian without a check. Strings and raw bytes have their own paths but keep the same
 * rule: a failed read leaves the position where it was, a successful one moves it past the bytes
 * consumed.
 */
#include "rc/FieldCodec.h"

#include <bit>
#include <cstring>

#include "rc/RcErrors.h"

namespace {

// True when `width` bytes remain after the position; never wraps around.
bool remains(unsigned int length, unsigned int position, std::uint64_t width)
{
    // The order of the tests matters: with length 10 and position 12 the subtraction would wrap to
    // a huge number, but the first test has already failed. At position 8 two bytes are left, so a
    // width of 4 is refused.
    return position <= length && length - position >= width;
}

template <class U> U loadBigEndian(const unsigned char* p)
{
    U value = 0;
    // Each step shifts the earlier bytes up and puts the next one below, so 0x12 0x34 gives 0x12
    // and then 0x1234, whatever the byte order of the host.
    for (unsigned i = 0; i < sizeof(U); ++i)
        value = static_cast<U>(value << 8 | p[i]);
    return value;
}

template <class U> void storeBigEndian(unsigned char* buffer, U value, unsigned int* position)
{
    // The highest byte goes first: for the 16-bit value 0x1234 the shifts are 8 and 0, which store
    // 0x12 and then 0x34.
    for (unsigned i = 0; i < sizeof(U); ++i)
        buffer[*position + i] = static_cast<unsigned char>(value >> (8 * (sizeof(U) - 1 - i)));
    *position += sizeof(U);
}

// T is stored as the unsigned pattern U of the same width.
template <class T, class U>
std::uint32_t readScalar(const unsigned char* data, unsigned int length, unsigned int* position, T* out, T fallback)
{
    // The width checked and consumed is that of U while the caller receives a T, so the two must
    // have the same size.
    static_assert(sizeof(T) == sizeof(U));
    if (!remains(length, *position, sizeof(U))) {
        *out = fallback;
        return rc::kErrOutOfData;
    }
    *out = std::bit_cast<T>(loadBigEndian<U>(data + *position));
    *position += sizeof(U);
    return rc::kOk;
}

} // namespace

std::uint32_t Cmd_ByteRead(
    const unsigned char* data, unsigned int length, unsigned int* position, std::uint8_t* out, std::uint8_t fallback)
{
    return readScalar<std::uint8_t, std::uint8_t>(data, length, position, out, fallback);
}

std::uint32_t Cmd_CharRead(
    const unsigned char* data, unsigned int length, unsigned int* position, std::int8_t* out, std::int8_t fallback)
{
    // Byte 0xFE is loaded as 254 and comes out as -2: the bits are kept and only the type changes.
    return readScalar<std::int8_t, std::uint8_t>(data, length, position, out, fallback);
}

std::uint32_t Cmd_WordRead(
    const unsigned char* data, unsigned int length, unsigned int* position, std::uint16_t* out, std::uint16_t fallback)
{
    return readScalar<std::uint16_t, std::uint16_t>(data, length, position, out, fallback);
}

std::uint32_t Cmd_ShortRead(
    const unsigned char* data, unsigned int length, unsigned int* position, std::int16_t* out, std::int16_t fallback)
{
    return readScalar<std::int16_t, std::uint16_t>(data, length, position, out, fallback);
}

std::uint32_t Cmd_DwordRead(
    const unsigned char* data, unsigned int length, unsigned int* position, std::uint32_t* out, std::uint32_t fallback)
{
    return readScalar<std::uint32_t, std::uint32_t>(data, length, position, out, fallback);
}

std::uint32_t Cmd_QwordRead(
    const unsigned char* data, unsigned int length, unsigned int* position, std::uint64_t* out, std::uint64_t fallback)
{
    return readScalar<std::uint64_t, std::uint64_t>(data, length, position, out, fallback);
}

std::uint32_t Cmd_FloatRead(
    const unsigned char* data, unsigned int length, unsigned int* position, float* out, float fallback)
{
    return readScalar<float, std::uint32_t>(data, length, position, out, fallback);
}

std::uint32_t Cmd_BytesRead(const unsigned char* data, unsigned int length, unsigned int* position,
    unsigned char* destination, unsigned int count)
{
    if (!remains(length, *position, count)) {
        if (count != 0)
            std::memset(destination, 0xFF, count);
        return rc::kErrOutOfData;
    }
    // With a count of 0 the copy is skipped, so the destination of an empty read may be null.
    if (count != 0)
        std::memcpy(destination, data + *position, count);
    *position += count;
    return rc::kOk;
}

std::uint32_t Cmd_StringRead(const unsigned char* data, unsigned int length, unsigned int* position, RCString* string)
{
    if (!remains(length, *position, 4)) {
        string->clear();
        return rc::kErrOutOfData;
    }
    const std::uint32_t n = RCString::readLength(data + *position);
    // n comes from the data, so it is compared with what is left after the count and not added to
    // the position first, where a large value could wrap. With length 10 and position 2, n = 4
    // just fits; n = 5 fails and the position stays at 2, before the count.
    if (!remains(length, *position + 4, n)) {
        string->clear();
        return rc::kErrOutOfData;
    }
    string->set(data + *position + 4, n);
    *position += 4 + n;
    return rc::kOk;
}

void Cmd_CheckByteIndexRead(const unsigned char* data, unsigned int index, unsigned int* out)
{
    *out = loadBigEndian<std::uint32_t>(data + index);
}

void Cmd_WordAssign(unsigned char* buffer, std::uint16_t value, unsigned int* position)
{
    storeBigEndian(buffer, value, position);
}

void Cmd_ShortAssign(unsigned char* buffer, std::int16_t value, unsigned int* position)
{
    storeBigEndian(buffer, std::bit_cast<std::uint16_t>(value), position);
}

void Cmd_DwordAssign(unsigned char* buffer, std::uint32_t value, unsigned int* position)
{
    storeBigEndian(buffer, value, position);
}

void Cmd_QwordAssign(unsigned char* buffer, std::uint64_t value, unsigned int* position)
{
    storeBigEndian(buffer, value, position);
}

void Cmd_FloatAssign(unsigned char* buffer, float value, unsigned int* position)
{
    storeBigEndian(buffer, std::bit_cast<std::uint32_t>(value), position);
}

void Cmd_StringAssign(unsigned char* buffer, const RCString& value, unsigned int* position)
{
    Cmd_DwordAssign(buffer, value.length(), position);
    if (value.length() != 0)
        std::memcpy(buffer + *position, value.data(), value.length());
    *position += value.length();
}
