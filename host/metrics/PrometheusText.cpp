#include "host/metrics/PrometheusText.h"

#include <charconv>
#include <cmath>

namespace qvhost {

namespace {

// Help text escapes backslash and newline; label values the double quote too.
void escape(std::string& out, std::string_view text, bool quotes)
{
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '"' && quotes)
            out += "\\\"";
        else
            out += c;
    }
}

} // namespace

void PrometheusText::family(std::string_view name, std::string_view type, std::string_view help)
{
    family_ = name;
    text_ += "# HELP ";
    text_ += name;
    text_ += ' ';
    escape(text_, help, false);
    text_ += "\n# TYPE ";
    text_ += name;
    text_ += ' ';
    text_ += type;
    text_ += '\n';
}

void PrometheusText::name(const Labels& labels)
{
    text_ += family_;
    if (labels.empty())
        return;
    text_ += '{';
    for (std::size_t i = 0; i < labels.size(); ++i) {
        text_ += i ? "," : "";
        text_ += labels[i].first;
        text_ += "=\"";
        escape(text_, labels[i].second, true);
        text_ += '"';
    }
    text_ += '}';
}

void PrometheusText::sample(const Labels& labels, double value)
{
    name(labels);
    text_ += ' ';
    if (std::isnan(value)) {
        text_ += "NaN";
    } else if (std::isinf(value)) {
        text_ += value > 0 ? "+Inf" : "-Inf";
    } else {
        char digits[32];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        text_.append(digits, end);
    }
    text_ += '\n';
}

void PrometheusText::sample(const Labels& labels, uint64_t value)
{
    name(labels);
    text_ += ' ';
    text_ += std::to_string(value);
    text_ += '\n';
}

} // namespace qvhost
