/*
 * Walks a record's field descriptions and turns each callback into one or more indented lines, in
 * the order the fields are visited. The lister itself uses only names, types, array sizes and
 * display hints; the values handed to it are ignored. A nested record is written by a second
 * lister two spaces deeper, whose text is then appended to this one's, while an extension's tail
 * runs on the same object with the indent raised for as long as it lasts.
 */
#pragma once
// Lists a return-channel body description as text, one field a line, in the
// format of tests/data/rc/body_layouts.txt, so the descriptions can be held
// against a layout written independently of them.

#include <array>
#include <cstdint>
#include <string>

#include "rc/FieldVisitor.h"
#include "rc/RuleRecords.h"

namespace ite::test {

class RcFieldLister : public rc::FieldVisitor<RcFieldLister> {
public:
    explicit RcFieldLister(int indent = 0)
        : indent_(indent)
    {
    }

    const std::string& text() const { return text_; }

    template <class T> void scalar(const char* name, T&, rc::Show show)
    {
        line(std::string(typeName<T>()) + " " + name + suffix(show));
    }
    template <std::size_t N> void bytes(const char* name, std::array<std::uint8_t, N>&, rc::Show show = rc::Show::Dec)
    {
        line("bytes[" + std::to_string(N) + "] " + name + suffix(show));
    }
    void string(const char* name, RCString&, rc::Show show = rc::Show::Text)
    {
        // Strings are text unless said otherwise.
        line(std::string("string ") + name + (show == rc::Show::Text ? "" : suffix(show)));
    }
    void zeros(unsigned n) { line("zeros " + std::to_string(n)); }

    template <class T> void list(const char* name, rc::RcList<T>&, rc::Show show = rc::Show::Dec)
    {
        // Strings and numbers have no fields to describe, so the element type goes on the same
        // line instead of on nested ones.
        if constexpr (std::is_same_v<T, RCString>) {
            line(std::string("list ") + name + " of string");
        } else if constexpr (std::is_arithmetic_v<T>) {
            line(std::string("list ") + name + " of " + typeName<T>() + suffix(show));
        } else {
            line(std::string("list ") + name);
            // The list passed in may be empty, so a fresh element stands for all of them: its
            // fields are listed once, whatever the list holds.
            T element {};
            nested([&](RcFieldLister& sub) { describe(sub, element); });
        }
    }
    void listCount(const char* name, rc::RcList<std::uint8_t>&) { line(std::string("count ") + name); }
    void countedBytes(const char* countName, const char* name, rc::RcList<std::uint8_t>&)
    {
        line(std::string("bytes[") + countName + "] " + name);
    }
    template <class Tail> void extension(const char* name, std::uint8_t&, Tail&& tail)
    {
        line(std::string("ext ") + name);
        // The tail refers to the visitor it was written for: this one.
        indent_ += 2;
        tail();
        // Without this, every field after the extension would be listed as part of it.
        indent_ -= 2;
    }
    template <class T> void listExtension(const char* name, std::uint8_t&, rc::RcList<T>&, const char*)
    {
        line(std::string("ext ") + name);
        indent_ += 2;
        line("list-tail");
        T element {};
        // From indent 0, the ext line stands at 0, list-tail at 2 and the element's fields at 4.
        nested([&](RcFieldLister& sub) { describeExtension(sub, element); });
        indent_ -= 2;
    }
    void ruleParameters(const char* name, std::uint8_t& type, rc::RuleParameters&, rc::Show show = rc::Show::Dec)
    {
        scalar(name, type, show);
        line("rule-params");
        // Lists the whole range, both ends included, because the layout covers each rule type and
        // not just the one held in type.
        for (std::uint8_t t = rc::kRuleLineDetector; t <= rc::kRuleCellMotionDetector; ++t) {
            indent_ += 2;
            line(std::to_string(t));
            rc::RuleParameters parameters;
            nested([&](RcFieldLister& sub) {
                rc::withRuleParameters(t, parameters, [&](auto& record) { describe(sub, record); });
            });
            indent_ -= 2;
        }
    }

private:
    // Types must match exactly, and whatever is none of the five integers comes out as f32. A
    // field of another type needs its own branch first.
    template <class T> static const char* typeName()
    {
        if constexpr (std::is_same_v<T, std::uint8_t>)
            return "u8";
        else if constexpr (std::is_same_v<T, std::int8_t>)
            return "i8";
        else if constexpr (std::is_same_v<T, std::uint16_t>)
            return "u16";
        else if constexpr (std::is_same_v<T, std::int16_t>)
            return "i16";
        else if constexpr (std::is_same_v<T, std::uint32_t>)
            return "u32";
        else
            return "f32";
    }
    // The space is part of the suffix, so callers append it directly. Decimal adds nothing: "u8
    // name" against "u8 name hex".
    static std::string suffix(rc::Show show)
    {
        switch (show) {
        case rc::Show::Hex:
            return " hex";
        case rc::Show::Hex2:
            return " hex2";
        case rc::Show::Hex4:
            return " hex4";
        case rc::Show::Hex8:
            return " hex8";
        case rc::Show::Chars:
            return " chars";
        case rc::Show::Text:
            return " text";
        case rc::Show::ByteList:
            return " bytelist";
        default:
            return "";
        }
    }
    // The sub-lister's text is added only after fn returns, so a caller writes its own heading
    // line first.
    template <class Fn> void nested(Fn&& fn)
    {
        RcFieldLister sub(indent_ + 2);
        fn(sub);
        text_ += sub.text_;
    }
    void line(const std::string& s) { text_ += std::string(indent_, ' ') + s + "\n"; }

    int indent_;
    std::string text_;
};

} // namespace ite::test
