#pragma once
// Reads a body into the record. Every read past the end of the data stores
// the fallback of its type and leaves the position, so a short body fills
// its remaining fields with fallbacks:
//   uint8, uint16, uint32, int16: 0xFF; int8: 0x7F; float32: 0.0;
//   bytes[k]: 0xFF in every byte; strings: empty;
//   list counts and extension flags: 0.
// A list is replaced as a whole: the old elements are released, and as many
// new ones as the count says are made (with fallbacks where the data ends).

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "rc/FieldCodec.h"
#include "rc/FieldVisitor.h"
#include "rc/RuleRecords.h"

namespace rc {

class FieldReader : public FieldVisitor<FieldReader> {
public:
    // Reads data[position] up to data[length - 1].
    FieldReader(const unsigned char* data, unsigned int length, unsigned int position, Direction direction)
        : data_(data)
        , length_(length)
        , position_(position)
        , direction_(direction)
    {
    }

    unsigned int position() const { return position_; }

    template <class T> void scalar(const char*, T& f, Show)
    {
        if constexpr (std::is_same_v<T, std::uint8_t>)
            Cmd_ByteRead(data_, length_, &position_, &f, 0xFF);
        else if constexpr (std::is_same_v<T, std::int8_t>)
            Cmd_CharRead(data_, length_, &position_, &f, 0x7F);
        else if constexpr (std::is_same_v<T, std::uint16_t>)
            Cmd_WordRead(data_, length_, &position_, &f, 0xFF);
        else if constexpr (std::is_same_v<T, std::int16_t>)
            Cmd_ShortRead(data_, length_, &position_, &f, 0xFF);
        else if constexpr (std::is_same_v<T, std::uint32_t>)
            Cmd_DwordRead(data_, length_, &position_, &f, 0xFF);
        else
            Cmd_FloatRead(data_, length_, &position_, &f, 0.0f);
    }
    template <std::size_t N> void bytes(const char*, std::array<std::uint8_t, N>& f, Show = Show::Dec)
    {
        Cmd_BytesRead(data_, length_, &position_, f.data(), N);
    }
    void string(const char*, RCString& s, Show = Show::Text) { Cmd_StringRead(data_, length_, &position_, &s); }
    void zeros(unsigned n)
    {
        if (position_ <= length_ && length_ - position_ >= n)
            position_ += n;
    }

    template <class T> void list(const char* name, RcList<T>& list, Show show = Show::Dec)
    {
        list.reset(readCount());
        for (T& element : list)
            visitElement(*this, name, element, show);
    }
    void listCount(const char*, RcList<std::uint8_t>& list) { list.reset(readCount()); }
    void countedBytes(const char*, const char*, RcList<std::uint8_t>& list)
    {
        list.reset(readCount());
        Cmd_BytesRead(data_, length_, &position_, list.data(), list.size());
    }

    template <class Tail> void extension(const char*, std::uint8_t& flag, Tail&& tail)
    {
        flag = readCount();
        if (tailOnWire(direction_, flag))
            tail();
    }

    // After the flag, a count c of elements and their extension fields. A
    // count that differs from the list is reported; the elements without
    // data get fallbacks, and data for elements the list lacks stays unread.
    // Without a tail every element gets fallbacks.
    template <class T> void listExtension(const char*, std::uint8_t& flag, RcList<T>& list, const char* sizeMessage)
    {
        flag = readCount();
        std::size_t withData = 0;
        if (tailOnWire(direction_, flag)) {
            const std::uint8_t c = readCount();
            if (c != list.size())
                reportSize(sizeMessage, c);
            withData = std::min<std::size_t>(c, list.size());
            for (std::size_t i = 0; i < withData; ++i)
                describeExtension(*this, list[i]);
            if (c > list.size())
                position_ = length_;
        }
        FieldReader exhausted(nullptr, 0, 0, direction_);
        for (std::size_t i = withData; i < list.size(); ++i)
            describeExtension(exhausted, list[i]);
    }

    // The rule type, then a fresh parameter record of that type read in full;
    // no parameters for a type outside 16 to 20.
    void ruleParameters(const char* name, std::uint8_t& type, RuleParameters& parameters, Show = Show::Dec)
    {
        u8(name, type);
        resetRuleParameters(parameters, type);
        withRuleParameters(type, parameters, [this](auto& record) { describe(*this, record); });
    }

private:
    std::uint8_t readCount()
    {
        std::uint8_t count = 0;
        Cmd_ByteRead(data_, length_, &position_, &count, 0);
        return count;
    }
    static void reportSize(const char* sizeMessage, unsigned count);

    const unsigned char* data_;
    unsigned int length_;
    unsigned int position_;
    Direction direction_;
};

} // namespace rc
