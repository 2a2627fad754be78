/*
 * Adds up the wire size of a body by walking the same description the writer walks, with no buffer
 * involved. Each method must add exactly what its FieldWriter counterpart advances the position
 * by, because the buffer is sized from this total and the writer checks no bounds.
 */
#pragma once
// The byte count of a body as a FieldWriter would write it.

#include <array>
#include <cstddef>
#include <cstdint>

#include "rc/FieldVisitor.h"
#include "rc/RuleRecords.h"

namespace rc {

class FieldSizer : public FieldVisitor<FieldSizer> {
public:
    explicit FieldSizer(Direction direction)
        : direction_(direction)
    {
    }

    std::size_t size() const { return size_; }

    template <class T> void scalar(const char*, T&, Show) { size_ += sizeof(T); }
    template <std::size_t N> void bytes(const char*, std::array<std::uint8_t, N>&, Show = Show::Dec) { size_ += N; }
    void string(const char*, RCString& s, Show = Show::Text) { size_ += 4 + std::size_t(s.length()); }
    void zeros(unsigned n) { size_ += n; }

    template <class T> void list(const char* name, RcList<T>& list, Show show = Show::Dec)
    {
        size_ += 1;
        for (T& element : list)
            visitElement(*this, name, element, show);
    }
    void listCount(const char*, RcList<std::uint8_t>&) { size_ += 1; }
    void countedBytes(const char*, const char*, RcList<std::uint8_t>& list) { size_ += 1 + std::size_t(list.size()); }

    template <class Tail> void extension(const char*, std::uint8_t& flag, Tail&& tail)
    {
        size_ += 1;
        if (tailOnWire(direction_, flag))
            tail();
    }
    template <class T> void listExtension(const char*, std::uint8_t& flag, RcList<T>& list, const char*)
    {
        size_ += 1;
        // A reply with a flag other than 1 ends here after one byte; a request goes on to the
        // count and the elements even when the flag is 0.
        if (!tailOnWire(direction_, flag))
            return;
        size_ += 1;
        for (T& element : list)
            describeExtension(*this, element);
    }
    void ruleParameters(const char*, std::uint8_t& type, RuleParameters& parameters, Show = Show::Dec)
    {
        size_ += 1;
        withRuleParameters(type, parameters, [this](auto& record) { describe(*this, record); });
    }

private:
    Direction direction_;
    // Nothing resets the total, so a second body walked by the same object is added to the first.
    std::size_t size_ = 0;
};

} // namespace rc
