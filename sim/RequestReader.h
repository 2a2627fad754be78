#pragma once
// Reads the body of a request into the transmitter's record, by the body
// descriptions of the command set (rc/FieldVisitor.h), and notices anything
// off: a field the data lacks, bytes left over, a zero byte that is not zero.
// A request always carries the optional tails; a tail whose flag is not 1 is
// read past and the section keeps its own values, and no flag is ever taken
// from a request, so the transmitter keeps saying which tails it sends.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "rc/FieldVisitor.h"
#include "rc/RuleRecords.h"

namespace ite::sim {

class RequestReader : public rc::FieldVisitor<RequestReader> {
public:
    // The body is data[position] up to data[length - 1].
    RequestReader(const uint8_t* data, uint32_t length, uint32_t position)
        : data_(data)
        , length_(length)
        , position_(position)
    {
    }

    // Every field was there and the body ended exactly at length.
    bool complete() const { return !failed_ && position_ == length_; }
    // The extension flags the request carried, in body order.
    const std::vector<uint8_t>& flags() const { return flags_; }

    template <class T> void scalar(const char*, T& field, rc::Show)
    {
        using Raw = std::conditional_t<sizeof(T) == 1, uint8_t,
            std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
        const uint8_t* p = take(sizeof(T));
        if (!p || skipping_)
            return;
        Raw raw = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            raw = static_cast<Raw>(raw << 8 | p[i]);
        std::memcpy(&field, &raw, sizeof(T));
    }
    template <std::size_t N> void bytes(const char*, std::array<uint8_t, N>& field, rc::Show = rc::Show::Dec)
    {
        const uint8_t* p = take(N);
        if (p && !skipping_)
            std::memcpy(field.data(), p, N);
    }
    void string(const char*, RCString& field, rc::Show = rc::Show::Text);
    void zeros(unsigned n);

    template <class T> void list(const char* name, rc::RcList<T>& list, rc::Show show = rc::Show::Dec)
    {
        rc::RcList<T> scratch;
        rc::RcList<T>& target = skipping_ ? scratch : list;
        target.reset(count());
        for (T& element : target)
            rc::visitElement(*this, name, element, show);
    }
    void listCount(const char*, rc::RcList<uint8_t>& list);
    void countedBytes(const char*, const char* name, rc::RcList<uint8_t>& list);

    template <class Tail> void extension(const char* name, uint8_t&, Tail&& tail)
    {
        uint8_t flag = 0;
        u8(name, flag);
        flags_.push_back(flag);
        const bool wasSkipping = skipping_;
        skipping_ = wasSkipping || flag != 1;
        tail();
        skipping_ = wasSkipping;
    }
    template <class T> void listExtension(const char* name, uint8_t& flag, rc::RcList<T>& list, const char*)
    {
        extension(name, flag, [&] {
            if (count() != list.size())
                failed_ = true;
            for (T& element : list)
                describeExtension(*this, element);
        });
    }
    void ruleParameters(const char* name, uint8_t& type, rc::RuleParameters& parameters, rc::Show = rc::Show::Dec)
    {
        uint8_t wireType = type;
        u8(name, wireType);
        rc::RuleParameters scratch;
        rc::RuleParameters& target = skipping_ ? scratch : parameters;
        if (!skipping_)
            type = wireType;
        rc::resetRuleParameters(target, wireType);
        rc::withRuleParameters(wireType, target, [this](auto& record) { describe(*this, record); });
    }

private:
    // The next n bytes, or null (and the read failed) when fewer are left.
    const uint8_t* take(std::size_t n);
    uint8_t count();

    const uint8_t* data_;
    uint32_t length_;
    uint32_t position_;
    bool failed_ = false;
    bool skipping_ = false;
    std::vector<uint8_t> flags_;
};

} // namespace ite::sim
