/*
 * Turns a record into wire bytes by visiting its description: each field is stored at the current
 * position, which then moves past it. Multi-byte numbers and strings go through the codec, while
 * single bytes, raw bytes and counts are stored directly. The buffer and the position belong to
 * the caller and no bounds are checked, so the record must not change between sizing and writing.
 */
#pragma once
// Writes a body at a position of a buffer that the caller has sized with a
// FieldSizer of the same direction. List counts are the lists' sizes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "rc/FieldCodec.h"
#include "rc/FieldVisitor.h"
#include "rc/RuleRecords.h"

namespace rc {

class FieldWriter : public FieldVisitor<FieldWriter> {
public:
    FieldWriter(unsigned char* buffer, unsigned int* position, Direction direction)
        : buffer_(buffer)
        , position_(position)
        , direction_(direction)
    {
    }

    template <class T> void scalar(const char*, T& f, Show)
    {
        // One-byte types have no byte order, so they skip the codec; an int8 of -2 is stored as
        // 0xFE.
        if constexpr (sizeof(T) == 1)
            buffer_[(*position_)++] = static_cast<unsigned char>(f);
        else if constexpr (std::is_same_v<T, std::uint16_t>)
            Cmd_WordAssign(buffer_, f, position_);
        else if constexpr (std::is_same_v<T, std::int16_t>)
            Cmd_ShortAssign(buffer_, f, position_);
        else if constexpr (std::is_same_v<T, std::uint32_t>)
            Cmd_DwordAssign(buffer_, f, position_);
        else
            Cmd_FloatAssign(buffer_, f, position_);
    }
    template <std::size_t N> void bytes(const char*, std::array<std::uint8_t, N>& f, Show = Show::Dec)
    {
        std::memcpy(buffer_ + *position_, f.data(), N);
        *position_ += N;
    }
    void string(const char*, RCString& s, Show = Show::Text) { Cmd_StringAssign(buffer_, s, position_); }
    void zeros(unsigned n)
    {
        std::memset(buffer_ + *position_, 0, n);
        *position_ += n;
    }

    template <class T> void list(const char* name, RcList<T>& list, Show show = Show::Dec)
    {
        // A list of the uint16 values 1 and 2 becomes 02 00 01 00 02: one count byte, then the
        // elements without padding.
        buffer_[(*position_)++] = list.size();
        for (T& element : list)
            visitElement(*this, name, element, show);
    }
    void listCount(const char*, RcList<std::uint8_t>& list) { buffer_[(*position_)++] = list.size(); }
    void countedBytes(const char*, const char*, RcList<std::uint8_t>& list)
    {
        buffer_[(*position_)++] = list.size();
        if (!list.empty())
            std::memcpy(buffer_ + *position_, list.data(), list.size());
        *position_ += list.size();
    }

    template <class Tail> void extension(const char*, std::uint8_t& flag, Tail&& tail)
    {
        buffer_[(*position_)++] = flag;
        // The flag goes out as it stands, so a request with flag 0 still carries the tail after
        // it.
        if (tailOnWire(direction_, flag))
            tail();
    }
    template <class T> void listExtension(const char*, std::uint8_t& flag, RcList<T>& list, const char*)
    {
        buffer_[(*position_)++] = flag;
        if (!tailOnWire(direction_, flag))
            return;
        buffer_[(*position_)++] = list.size();
        for (T& element : list)
            describeExtension(*this, element);
    }
    void ruleParameters(const char*, std::uint8_t& type, RuleParameters& parameters, Show = Show::Dec)
    {
        buffer_[(*position_)++] = type;
        withRuleParameters(type, parameters, [this](auto& record) { describe(*this, record); });
    }

private:
    unsigned char* buffer_;
    // Points at the caller's variable, which must outlive the writer; after the visit it holds the
    // offset just past the body.
    unsigned int* position_;
    Direction direction_;
};

} // namespace rc
