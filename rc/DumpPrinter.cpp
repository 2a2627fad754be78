#include "rc/DumpPrinter.h"
#include "platform/Diagnostics.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace rc {

namespace {

constexpr unsigned kIndent = 4;
constexpr unsigned kTabWidth = 8;

unsigned nextTabStop(unsigned column)
{
    // The result lies strictly beyond the given column, as with a terminal tab: 14 gives 16, and
    // 16 gives 24.
    return (column / kTabWidth + 1) * kTabWidth;
}

// The column after `label` and `tabs` tabs, or after the fewest tabs (one at
// least) that reach `target`.
unsigned columnAfter(std::string_view label, unsigned tabs, unsigned target, unsigned* tabsUsed)
{
    unsigned column = kIndent + static_cast<unsigned>(label.size());
    unsigned n = 0;
    // The loop body runs first, so a label that already passes the target still gets one tab. With
    // tabs at 0 and a target of 32, a 10-character label ends at column 14 and takes three tabs,
    // to 16, 24 and 32. A nonzero tab count ignores the target.
    do {
        column = nextTabStop(column);
        ++n;
    } while (tabs != 0 ? n < tabs : column < target);
    *tabsUsed = n;
    return column;
}

struct RuleTitles {
    const char* opening;
    const char* closing;
};

RuleTitles ruleTitles(std::uint8_t type)
{
    switch (type) {
    case kRuleLineDetector: // the opening title has always had two spaces
        return { "**************Line  Detector**************", "**************Line Detector**************" };
    case kRuleFieldDetector:
        return { "**************Field  Detector**************", "**************Field Detector**************" };
    case kRuleMotionDetector:
        return { "**************Motion Detector**************", "**************Motion Detector**************" };
    case kRuleCounting:
        return { "**************Counting**************", "**************Counting**************" };
    // Every type without a case of its own ends up here, so a new rule type needs a case above to
    // get its own titles.
    default:
        return { "**************Cell Motion Detector**************",
            "**************Cell Motion Detector**************" };
    }
}

} // namespace

std::string DumpPrinter::sizeLabel(std::string_view listName)
{
    // The length test keeps size() - 4 from wrapping around on a short name. A name such as
    // aspectRatioList becomes aspectRatioListSize; a name without that ending gets ListSize
    // appended.
    const bool isList = listName.size() >= 4 && listName.substr(listName.size() - 4) == "List";
    return std::string(listName) + (isList ? "Size" : "ListSize");
}

std::string DumpPrinter::indexed(std::string_view label, unsigned index)
{
    return std::string(label) + "[" + std::to_string(index) + "]";
}

// Zero means no fixed count, leaving the tabs to the column. The two fixed counts meet at the same
// place for one-digit indexes: sampleRateAvailableList[0] ends at column 30 and aspectRatioList[0]
// at 22, and two and three tabs respectively bring both to 40.
unsigned DumpPrinter::fixedTabs(std::string_view listName)
{
    // Value lists whose lines the dump format lays out with a tab count of
    // their own.
    if (listName == "sampleRateAvailableList")
        return 2;
    if (listName == "aspectRatioList")
        return 3;
    return 0;
}

bool DumpPrinter::open(std::string_view label, unsigned tabs)
{
    unsigned tabsUsed = 0;
    const unsigned column = columnAfter(label, tabs, column_, &tabsUsed);
    if (measuring_) {
        column_ = std::max(column_, column);
        return false;
    }
    ite::Diagnostics::print("    %.*s", static_cast<int>(label.size()), label.data());
    for (unsigned i = 0; i < tabsUsed; ++i)
        ite::Diagnostics::print("\t");
    ite::Diagnostics::print("= ");
    return true;
}

void DumpPrinter::close()
{
    ite::Diagnostics::print("%s", style_.trailingSpace ? " \n" : "\n");
}

void DumpPrinter::line(std::string_view label, unsigned tabs, const char* format, ...)
{
    if (!open(label, tabs))
        return;
    va_list arguments;
    va_start(arguments, format);
    ite::Diagnostics::vprint(format, arguments);
    va_end(arguments);
    close();
}

void DumpPrinter::text(const char* format, ...)
{
    if (measuring_)
        return;
    va_list arguments;
    va_start(arguments, format);
    ite::Diagnostics::vprint(format, arguments);
    va_end(arguments);
}

void DumpPrinter::unsignedLine(std::string_view label, unsigned v, Show show, unsigned tabs)
{
    switch (show) {
    case Show::Hex:
        line(label, tabs, "0x%x", v);
        break;
    case Show::Hex2:
        line(label, tabs, "0x%02x", v);
        break;
    case Show::Hex4:
        line(label, tabs, "0x%04x", v);
        break;
    case Show::Hex8:
        line(label, tabs, "0x%08x", v);
        break;
    // Show values that have no meaning for a number, such as Text, fall back to decimal.
    default:
        line(label, tabs, "%u", v);
        break;
    }
}

void DumpPrinter::byteLine(std::string_view label, const std::uint8_t* bytes, std::size_t n, Show show)
{
    if (!open(label, 0))
        return;
    if (show == Show::Chars) {
        for (std::size_t i = 0; i < n; ++i)
            ite::Diagnostics::print("%c", bytes[i]);
    } else {
        // A fixed-size text field ends at its first NUL, or fills the field.
        const void* end = std::memchr(bytes, 0, n);
        const std::size_t length
            = end != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - bytes) : n;
        ite::Diagnostics::print("%.*s", static_cast<int>(length), reinterpret_cast<const char*>(bytes));
    }
    close();
}

void DumpPrinter::stringLines(std::string_view label, const RCString& s, Show show)
{
    const std::string name = std::string(label) + style_.joiner;
    line(name + "stringLength", 0, "%u", s.length());
    if (show == Show::ByteList) {
        unsigned tabsUsed = 0;
        const std::string dataLabel = name + "stringData";
        if (measuring_) {
            column_ = std::max(column_, columnAfter(dataLabel, 1, 0, &tabsUsed));
            return;
        }
        text("    %s\t= \n", dataLabel.c_str());
        for (std::uint32_t i = 0; i < s.length(); ++i)
            text("    [%u] : 0x%02x\n", i, s.data()[i]);
        return;
    }
    if (!open(name + "stringData", 0))
        return;
    // Byte by byte: the string may hold NULs, which go out as they are.
    for (std::uint32_t i = 0; i < s.length(); ++i)
        ite::Diagnostics::print("%c", s.data()[i]);
    close();
}

void DumpPrinter::resolutionLine(const Resolution& r)
{
    line("width x height", 3, "%u x %u", unsigned(r.width), unsigned(r.height));
}

void DumpPrinter::countedBytes(const char* countName, const char* name, RcList<std::uint8_t>& list)
{
    line(countName, 1, "%u", unsigned(list.size()));
    if (measuring_) {
        unsigned tabsUsed = 0;
        // Only the heading is measured, with the single tab it is printed with; the count line
        // above has already widened the column through line().
        column_ = std::max(column_, columnAfter(name, 1, 0, &tabsUsed));
        return;
    }
    text("    %s\t=\n", name);
    for (unsigned i = 0; i < list.size(); ++i)
        text("    %u : 0x%02x \n", i, list[i]);
    text("\n");
}

void DumpPrinter::separator(Separator kind, unsigned index)
{
    switch (kind) {
    case Separator::Index34:
        text("---------------------------------- Index %u -------------------------------------\n", index);
        break;
    case Separator::Index29:
        text("----------------------------- Index %u ----------------------------------\n", index);
        break;
    case Separator::Index36:
        text("------------------------------------ Index %u --------------------------------------\n", index);
        break;
    case Separator::Rule:
        text("--------------------rule %u--------------------\n", index);
        break;
    }
}

void DumpPrinter::noExtension()
{
    text("    No Extension Parameter!\n");
}

void DumpPrinter::ruleParameters(const char* name, std::uint8_t& type, RuleParameters& parameters, Show show)
{
    value(name, type, show, 0);
    // The type selects which record the callback receives. Its fields are described through this
    // same printer, so they widen the column while measuring and line up with the surrounding
    // fields when printed, whereas the titles appear only in the printing pass.
    withRuleParameters(type, parameters, [&](auto& record) {
        const RuleTitles titles = ruleTitles(type);
        text("%s\n", titles.opening);
        describe(*this, record);
        text("%s\n", titles.closing);
    });
}

} // namespace rc
