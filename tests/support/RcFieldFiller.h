#pragma once
// Gives every field a body description reaches a value of its own, so that a
// field written or read in the wrong place shows: numbers from a running
// counter, strings of varying length (the first one empty), lists of three
// elements (nested ones of two), rules of every type 16 to 21, and extension
// flags 1 (or a chosen value).

#include <array>
#include <cstdint>
#include <string>

#include "rc/FieldVisitor.h"
#include "rc/RuleRecords.h"

namespace ite::test {

class RcFieldFiller : public rc::FieldVisitor<RcFieldFiller> {
public:
    explicit RcFieldFiller(std::uint8_t extensionFlag = 1)
        : extensionFlag_(extensionFlag)
    {
    }

    template <class T> void scalar(const char*, T& f, rc::Show)
    {
        const unsigned n = ++counter_;
        if constexpr (std::is_same_v<T, float>)
            f = static_cast<float>(n) + 0.25f;
        else if constexpr (std::is_signed_v<T>)
            f = static_cast<T>(-static_cast<int>(n));
        else
            f = static_cast<T>(n * 0x01010101u); // every byte differs from its neighbour field's
    }
    template <std::size_t N> void bytes(const char*, std::array<std::uint8_t, N>& f, rc::Show = rc::Show::Dec)
    {
        for (auto& b : f)
            b = static_cast<std::uint8_t>(++counter_);
    }
    void string(const char*, RCString& s, rc::Show = rc::Show::Text)
    {
        const unsigned n = ++counter_;
        s = RCString(std::string(n % 5 == 1 ? 0 : n % 7 + 1, static_cast<char>('a' + n % 26)));
    }
    void zeros(unsigned) { }

    template <class T> void list(const char* name, rc::RcList<T>& list, rc::Show show = rc::Show::Dec)
    {
        list.reset(count<T>());
        ++depth_;
        for (T& element : list)
            rc::visitElement(*this, name, element, show);
        --depth_;
    }
    void listCount(const char*, rc::RcList<std::uint8_t>& list) { list.reset(3); }
    void countedBytes(const char* countName, const char* name, rc::RcList<std::uint8_t>& list)
    {
        list.reset(4);
        for (std::uint8_t& b : list)
            scalar(name, b, rc::Show::Dec);
        (void)countName;
    }
    template <class Tail> void extension(const char*, std::uint8_t& flag, Tail&& tail)
    {
        flag = extensionFlag_;
        tail();
    }
    template <class T> void listExtension(const char*, std::uint8_t& flag, rc::RcList<T>& list, const char*)
    {
        flag = extensionFlag_;
        for (T& element : list)
            describeExtension(*this, element);
    }
    void ruleParameters(const char*, std::uint8_t& type, rc::RuleParameters& parameters, rc::Show = rc::Show::Dec)
    {
        type = nextRuleType_;
        nextRuleType_ = nextRuleType_ == 21 ? rc::kRuleLineDetector : static_cast<std::uint8_t>(nextRuleType_ + 1);
        rc::resetRuleParameters(parameters, type);
        rc::withRuleParameters(type, parameters, [this](auto& record) { describe(*this, record); });
    }

private:
    template <class T> std::uint8_t count() const
    {
        if constexpr (std::is_same_v<T, rc::Rule>)
            return 6; // one of each type 16 to 20 and one without parameters
        return depth_ == 0 ? 3 : 2;
    }

    std::uint8_t extensionFlag_;
    unsigned counter_ = 0;
    int depth_ = 0;
    std::uint8_t nextRuleType_ = rc::kRuleLineDetector;
};

} // namespace ite::test
