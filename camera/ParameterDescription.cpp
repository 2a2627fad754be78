/*
 * Builds the XML text that tells the host which parameters a camera has, in two passes. The first
 * walks kParameterTable and writes one param element per row, with its id in braces; the second
 * turns braced ids into plain ones and enum placeholders into comma-separated labels. Values are
 * inserted as they stand, so table and labels must already be valid inside double-quoted
 * attributes.
 */
#include "camera/ParameterDescription.h"

#include <span>
#include <string_view>

#include "camera/ParameterLabels.h"
#include "camera/ParameterTable.h"

namespace ite {

namespace {

constexpr std::string_view kHead = R"(<?xml version="1.0"?> )"
                                   R"(<plugin name = "IT930X" version = "1" )"
                                   R"(unique_id = "11761fbb-04f4-40c8-8213-52d9367676c6"> <parameters>)";
constexpr std::string_view kTail = " </parameters> </plugin>";

void attribute(std::string& out, std::string_view name, std::string_view value)
{
    out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

std::string braced(std::string_view id)
{
    std::string text = "{";
    text += id;
    text += '}';
    return text;
}

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // cannot loop forever.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string joined(std::span<const std::string_view> labels)
{
    std::string text;
    for (const std::string_view label : labels) {
        if (!text.empty())
            text += ',';
        text += label;
    }
    return text;
}

} // namespace

std::string descriptionTemplate()
{
    std::string out(kHead);
    std::string_view group;
    for (const ParameterRow& row : kParameterTable) {
        // A group opens whenever the name differs from the previous row's, so its rows must be
        // adjacent: A, A, B gives two groups, but A, B, A gives three.
        if (row.group != group) {
            // The first group's tag follows <parameters> without a space.
            if (!group.empty())
                out += " </group> ";
            out += "<group name=\"";
            out += row.group;
            out += "\">";
            group = row.group;
        }
        out += " <param";
        attribute(out, "id", braced(row.id));
        attribute(out, "name", row.name);
        attribute(out, "dataType", row.type);
        if (!row.readOnly.empty())
            attribute(out, "readOnly", row.readOnly);
        if (!row.range.empty())
            attribute(out, "range", row.range);
        out += " />";
    }
    // The loop closes a group only when another begins, so the last one is closed here.
    out += " </group>";
    out += kTail;
    return out;
}

std::string finishedDescription()
{
    std::string text = descriptionTemplate();
    // The braces bound the match: {ab} is not found inside {abc}, so ids may share a prefix.
    for (const ParameterRow& row : kParameterTable)
        replaceAll(text, braced(row.id), row.id);
    replaceAll(text, "{chEnum}", joined(labels::kChannel));
    replaceAll(text, "{positionEnum}", joined(labels::kPosition));
    replaceAll(text, "{dateFmtEnum}", joined(labels::kDateFormat));
    replaceAll(text, "{timeFmtEnum}", joined(labels::kTimeFormat));
    return text;
}

} // namespace ite
