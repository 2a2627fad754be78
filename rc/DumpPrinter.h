#pragma once
// Prints a body description as the field lines of a reply dump: four spaces,
// the label, tabs up to the dump's column, "= " and the value by its Show.
// Strings print a length line and a data line, lists a size line and then
// their elements, extension blocks their tail or "No Extension Parameter!".
//
// The column is found by a first, measuring pass over the same record, so
// that the "=" of one dump line up; lines whose tab count the dump format
// fixes keep it. Text is written by its length, never up to a NUL.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "rc/FieldVisitor.h"
#include "rc/IoRecords.h"
#include "rc/MediaRecords.h"
#include "rc/PtzRecords.h"
#include "rc/RuleRecords.h"
#include "rc/TransmissionRecords.h"

namespace rc {

struct DumpStyle {
    char joiner = ' '; // between a string's label and "stringLength" / "stringData"
    bool trailingSpace = false; // a space before the newline of every field line
};

class DumpPrinter : public FieldVisitor<DumpPrinter> {
public:
    // A pass that prints nothing and finds the column of the dump.
    static DumpPrinter measuring() { return DumpPrinter(DumpStyle {}, 0, true); }
    // A pass that prints, "= " starting at `column`.
    DumpPrinter(DumpStyle style, unsigned column)
        : DumpPrinter(style, column, false)
    {
    }

    unsigned column() const { return column_; }

    template <class T> void scalar(const char* name, T& f, Show show) { value(name, f, show, 0); }
    template <std::size_t N> void bytes(const char* name, std::array<std::uint8_t, N>& f, Show show = Show::Dec)
    {
        byteLine(name, f.data(), N, show);
    }
    void string(const char* name, RCString& s, Show show = Show::Text) { stringLines(name, s, show); }
    void zeros(unsigned) { }

    template <class T> void list(const char* name, RcList<T>& list, Show show = Show::Dec)
    {
        value(sizeLabel(name), list.size(), Show::Dec, 0);
        for (unsigned i = 0; i < list.size(); ++i) {
            if constexpr (std::is_arithmetic_v<T>) {
                value(indexed(name, i), list[i], show, fixedTabs(name));
            } else if constexpr (std::is_same_v<T, RCString>) {
                stringLines(indexed(name, i), list[i], Show::Text);
            } else if constexpr (std::is_same_v<T, Resolution>) {
                resolutionLine(list[i]);
            } else {
                separator(separatorOf<T>(), i);
                describe(*this, list[i]);
                separator(separatorOf<T>(), i);
            }
        }
    }
    void listCount(const char*, RcList<std::uint8_t>&) { }
    void countedBytes(const char* countName, const char* name, RcList<std::uint8_t>& list);

    template <class Tail> void extension(const char* name, std::uint8_t& flag, Tail&& tail)
    {
        value(name, flag, Show::Dec, 0);
        // The tail is measured whatever the flag, so the column stays put.
        if (flag == 1 || measuring_)
            tail();
        if (flag != 1)
            noExtension();
    }
    template <class T> void listExtension(const char* name, std::uint8_t& flag, RcList<T>& list, const char*)
    {
        value(name, flag, Show::Dec, 0);
        if (flag != 1) {
            noExtension();
            if (!measuring_)
                return;
        }
        for (unsigned i = 0; i < list.size(); ++i) {
            separator(separatorOf<T>(), i);
            describeExtension(*this, list[i]);
            separator(separatorOf<T>(), i);
        }
    }
    void ruleParameters(const char* name, std::uint8_t& type, RuleParameters& parameters, Show show = Show::Dec);

private:
    enum class Separator { Index34, Index29, Index36, Rule };

    DumpPrinter(DumpStyle style, unsigned column, bool measuring)
        : style_(style)
        , column_(column)
        , measuring_(measuring)
    {
    }

    template <class T> static constexpr Separator separatorOf()
    {
        if constexpr (std::is_same_v<T,
                          AudioSource> || std::is_same_v<T, AudioSourceConfig> || std::is_same_v<T, Profile>)
            return Separator::Index29;
        else if constexpr (std::is_same_v<T, PtzConfig> || std::is_same_v<T, Preset>)
            return Separator::Index36;
        else if constexpr (std::is_same_v<T, Rule>)
            return Separator::Rule;
        else
            return Separator::Index34;
    }

    template <class T> void value(std::string_view label, T f, Show show, unsigned tabs)
    {
        if constexpr (std::is_same_v<T, float>)
            line(label, tabs, "%f", static_cast<double>(f));
        else if constexpr (std::is_same_v<T, std::int8_t>)
            line(label, tabs, "%d", static_cast<int>(f));
        else if constexpr (std::is_same_v<T, std::int16_t>)
            line(label, tabs, "%hd", static_cast<short>(f));
        else
            unsignedLine(label, static_cast<unsigned>(f), show, tabs);
    }

    static std::string sizeLabel(std::string_view listName);
    static std::string indexed(std::string_view label, unsigned index);
    static unsigned fixedTabs(std::string_view listName);

    void unsignedLine(std::string_view label, unsigned v, Show show, unsigned tabs);
    void byteLine(std::string_view label, const std::uint8_t* bytes, std::size_t n, Show show);
    void stringLines(std::string_view label, const RCString& s, Show show);
    void resolutionLine(const Resolution& r);
    void separator(Separator kind, unsigned index);
    void noExtension();

    // "    label", then `tabs` tabs (0: up to the column, at least one), then
    // "= ", the printf value and the line's end. Measuring, only the column.
    void line(std::string_view label, unsigned tabs, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // The start of such a line; false when measuring.
    bool open(std::string_view label, unsigned tabs);
    void close();
    // A line of its own, printed as it is; nothing when measuring.
    void text(const char* format, ...) __attribute__((format(printf, 2, 3)));

    DumpStyle style_;
    unsigned column_;
    bool measuring_;
};

} // namespace rc
