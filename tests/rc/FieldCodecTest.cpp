/*
 * Checks the functions that read and write single fields at a moving position, and the RCString
 * that holds text fields. Reads are tried with exactly enough data, with one byte too few and from
 * beyond the end. A failed read must return kErrOutOfData, leave the position where it was and put
 * a fallback in the output. Stored vectors fix the byte order for reading and writing separately,
 * so an error made the same way in both cannot cancel out.
 */
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "rc/FieldCodec.h"
#include "rc/RcErrors.h"
#include "tests/rc/RcTestData.h"

namespace {

using ite::test::Bytes;
using ite::test::rcVector;

// One reader at a position 3 bytes into the data: with exactly its width
// left, and with one byte less.
struct ReaderCase {
    const char* name;
    // Number of bytes the reader takes, which is also how far a successful read moves the
    // position.
    unsigned width;
    // Reads at *position; returns the code and whether out holds the fallback.
    std::function<std::uint32_t(const Bytes&, unsigned*, bool*)> read;
};

template <class T, class Fn> ReaderCase readerCase(const char* name, Fn fn, T fallback)
{
    // Wraps readers of different value types in one signature so that they fit in one table. The
    // function and its fallback are captured by value because the returned case outlives the
    // arguments. The fallback is compared byte by byte, and 0xFF for a 16-bit reader means 0x00FF,
    // not 0xFFFF.
    return { name, sizeof(T), [fn, fallback](const Bytes& data, unsigned* position, bool* fellBack) {
                T out {};
                const std::uint32_t code
                    = fn(data.data(), static_cast<unsigned>(data.size()), position, &out, fallback);
                *fellBack = std::memcmp(&out, &fallback, sizeof(T)) == 0;
                return code;
            } };
}

TEST(FieldCodecTest, EveryReaderAtExactlyEnoughAndOneShort)
{
    const ReaderCase cases[] = {
        readerCase<std::uint8_t>("Cmd_ByteRead", Cmd_ByteRead, 0xFF),
        readerCase<std::int8_t>("Cmd_CharRead", Cmd_CharRead, 0x7F),
        readerCase<std::uint16_t>("Cmd_WordRead", Cmd_WordRead, 0xFF),
        readerCase<std::int16_t>("Cmd_ShortRead", Cmd_ShortRead, 0xFF),
        readerCase<std::uint32_t>("Cmd_DwordRead", Cmd_DwordRead, 0xFF),
        readerCase<std::uint64_t>("Cmd_QwordRead", Cmd_QwordRead, 0xFF),
        readerCase<float>("Cmd_FloatRead", Cmd_FloatRead, 0.0f),
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        bool fellBack = false;
        const Bytes exact(3 + c.width, 0x11); // no value of these bytes equals a fallback
        unsigned position = 3;
        EXPECT_EQ(c.read(exact, &position, &fellBack), rc::kOk);
        EXPECT_EQ(position, 3 + c.width);
        EXPECT_FALSE(fellBack);

        // For a 16-bit reader this is 4 bytes with the position at 3, so one byte is left where
        // two are needed.
        const Bytes shortData(3 + c.width - 1, 0x11);
        position = 3;
        EXPECT_EQ(c.read(shortData, &position, &fellBack), rc::kErrOutOfData);
        EXPECT_EQ(position, 3u);
        EXPECT_TRUE(fellBack);

        // A check written as size minus position would wrap here: 5 - 50 is 4294967251 in 32 bits
        // and would look like plenty of data.
        position = 50; // beyond the end altogether
        EXPECT_EQ(c.read(exact, &position, &fellBack), rc::kErrOutOfData);
        EXPECT_EQ(position, 50u);
    }
}

TEST(FieldCodecTest, ByteOrdersMatchTheGoldenVectors)
{
    std::uint16_t word = 0;
    std::int16_t shortValue = 0;
    std::uint32_t dword = 0;
    std::uint64_t qword = 0;
    float f = 0;
    unsigned position = 0;
    // The generic parameters let one lambda serve every reader, with a zero fallback made from the
    // reader's own parameter type. The final position must equal the vector's size, so a reader of
    // the wrong width fails even if the value happens to match.
    const auto read = [&](const char* name, auto reader, auto* out) {
        const Bytes& v = rcVector(name);
        position = 0;
        EXPECT_EQ(reader(v.data(), static_cast<unsigned>(v.size()), &position, out, {}), rc::kOk) << name;
        EXPECT_EQ(position, v.size()) << name;
    };
    read("word_beef", Cmd_WordRead, &word);
    read("short_minus_2", Cmd_ShortRead, &shortValue);
    read("dword_0a0b0c0d", Cmd_DwordRead, &dword);
    read("qword_0102030405060708", Cmd_QwordRead, &qword);
    EXPECT_EQ(word, 0xBEEF);
    EXPECT_EQ(shortValue, -2);
    EXPECT_EQ(dword, 0x0A0B0C0Du);
    EXPECT_EQ(qword, 0x0102030405060708u);
    read("float_1", Cmd_FloatRead, &f);
    EXPECT_EQ(f, 1.0f);
    read("float_minus_2_5", Cmd_FloatRead, &f);
    EXPECT_EQ(f, -2.5f);

    // Writing starts at offset 2 to show that the writer respects the position it is given. The
    // longest value, 8 bytes, ends at 10 and fits the 12-byte buffer. The returned range stops
    // where the writer left the position.
    const auto written = [](auto assign, auto value) {
        Bytes out(12, 0xEE);
        unsigned at = 2;
        assign(out.data(), value, &at);
        return Bytes(out.begin() + 2, out.begin() + at);
    };
    EXPECT_EQ(written(Cmd_WordAssign, std::uint16_t { 0xBEEF }), rcVector("word_beef"));
    EXPECT_EQ(written(Cmd_ShortAssign, std::int16_t { -2 }), rcVector("short_minus_2"));
    EXPECT_EQ(written(Cmd_DwordAssign, std::uint32_t { 0x0A0B0C0D }), rcVector("dword_0a0b0c0d"));
    EXPECT_EQ(written(Cmd_QwordAssign, std::uint64_t { 0x0102030405060708 }), rcVector("qword_0102030405060708"));
    EXPECT_EQ(written(Cmd_FloatAssign, 1.0f), rcVector("float_1"));
    EXPECT_EQ(written(Cmd_FloatAssign, -2.5f), rcVector("float_minus_2_5"));
    EXPECT_EQ(written(Cmd_StringAssign, RCString("abc")), rcVector("string_abc"));
    EXPECT_EQ(written(Cmd_StringAssign, RCString()), rcVector("string_empty"));
}

TEST(FieldCodecTest, StringReadTable)
{
    // This is 0xFFFFFFFC. Added to the 4 bytes of the count field it wraps to 0 in 32 bits, so a
    // bounds check on that sum would accept it.
    const std::uint32_t big = std::numeric_limits<std::uint32_t>::max() - 3;
    const struct {
        const char* what;
        Bytes data;
        unsigned position;
        std::uint32_t code;
        unsigned endPosition;
        const char* text; // nullptr: empty, no data
    } cases[] = {
        { "three bytes", rcVector("string_abc"), 0, rc::kOk, 7, "abc" },
        { "count 0", rcVector("string_empty"), 0, rc::kOk, 4, nullptr },
        { "one byte short", Bytes { 0, 0, 0, 3, 'a', 'b' }, 0, rc::kErrOutOfData, 0, nullptr },
        { "count cut off", Bytes { 0, 0, 0 }, 0, rc::kErrOutOfData, 0, nullptr },
        // position + 4 + count wraps to 2 in 32 bits: still far too long.
        { "count near 2^32", Bytes { 9, 9, 0xFF, 0xFF, 0xFF, 0xFC, 1, 2, 3, 4 }, 2, rc::kErrOutOfData, 2, nullptr },
        { "count 2^32 - 4", Bytes { static_cast<std::uint8_t>(big >> 24), 0xFF, 0xFF, 0xFC, 1 }, 0, rc::kErrOutOfData,
            0, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The old text makes it visible that a failed read empties the string and does not leave
        // the previous value.
        RCString s("stale");
        unsigned position = c.position;
        EXPECT_EQ(Cmd_StringRead(c.data.data(), static_cast<unsigned>(c.data.size()), &position, &s), c.code);
        // When the text is cut short the position returns to the start of the count, not to the
        // byte after it, so the whole field counts as unread.
        EXPECT_EQ(position, c.endPosition);
        if (c.text == nullptr) {
            EXPECT_EQ(s.length(), 0u);
            EXPECT_EQ(s.data(), nullptr);
        } else {
            EXPECT_EQ(s.view(), c.text);
        }
    }
}

TEST(FieldCodecTest, BytesReadFillsWith0xFFWhenShort)
{
    const Bytes data(40, 0x22);
    std::uint8_t out[32];
    unsigned position = 9; // 31 left
    // The 31 bytes that are present are not copied: a short read fills the whole output with 0xFF.
    EXPECT_EQ(Cmd_BytesRead(data.data(), 40, &position, out, 32), rc::kErrOutOfData);
    EXPECT_EQ(position, 9u);
    for (std::uint8_t b : out)
        EXPECT_EQ(b, 0xFF);

    position = 8; // 32 left
    EXPECT_EQ(Cmd_BytesRead(data.data(), 40, &position, out, 32), rc::kOk);
    EXPECT_EQ(position, 40u);
    for (std::uint8_t b : out)
        EXPECT_EQ(b, 0x22);
}

TEST(FieldCodecTest, CheckByteIndexReadTakesTheLengthField)
{
    const Bytes& command = rcVector("command_0101_empty_credentials");
    unsigned length = 0;
    Cmd_CheckByteIndexRead(command.data(), 0, &length);
    // The 15 bytes are 4 of length, 2 of code, one 0xFF and two empty 4-byte counts. The length
    // leaves out the final byte and so equals its index.
    EXPECT_EQ(length, 15u);
}

TEST(RCStringTest, SetCopyAndClear)
{
    const unsigned char five[] = { 'h', 'e', 'l', 'l', 'o' };
    RCString s;
    // A null source or a zero length gives an empty string with a null data pointer, whatever the
    // other argument is.
    s.set(nullptr, 5);
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.data(), nullptr);
    s.set(five, 0);
    EXPECT_EQ(s.data(), nullptr);

    s.set(five, 5);
    EXPECT_EQ(s.view(), "hello");
    RCString copy;
    copy.copy(&s);
    EXPECT_NE(copy.data(), s.data()); // its own bytes
    EXPECT_EQ(copy, s);

    s.copy(&s); // from its own bytes: must not read what it has just freed
    EXPECT_EQ(s.view(), "hello");
    // The source lies inside the string's own storage, so the three bytes from offset 1 must be
    // copied before that storage is released.
    s.set(s.data() + 1, 3);
    EXPECT_EQ(s.view(), "ell");

    s.clear();
    EXPECT_EQ(s.length(), 0u);
    EXPECT_EQ(s.data(), nullptr);
    // Takes only a pointer, so the caller must make sure that the 4 bytes of the count are there.
    EXPECT_EQ(RCString::readLength(rcVector("string_abc").data()), 3u);
}

} // namespace
