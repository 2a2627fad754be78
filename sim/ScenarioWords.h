#pragma once
// The words and values of a scenario line: numbers decimal or 0x hex,
// shares from 0 to 1, seconds with a fraction.

#include <charconv>
#include <sstream>
#include <string>
#include <vector>

namespace ite::sim::words {

// A line's words; everything from '#' on is a comment.
inline std::vector<std::string> split(const std::string& line)
{
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> result;
    for (std::string word; in >> word;)
        result.push_back(word);
    return result;
}

// Decimal, or hexadecimal after "0x"; low is never negative.
template <typename T> bool number(const std::string& text, T low, T high, T& out)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* begin = text.data() + (hex ? 2 : 0);
    const char* end = text.data() + text.size();
    unsigned long long value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, hex ? 16 : 10);
    if (error != std::errc() || stop != end || value < static_cast<unsigned long long>(low)
        || value > static_cast<unsigned long long>(high))
        return false;
    out = static_cast<T>(value);
    return true;
}

// A decimal from low to high.
inline bool decimal(const std::string& text, double low, double high, double& out)
{
    double value = 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || stop != text.data() + text.size() || !(value >= low && value <= high))
        return false;
    out = value;
    return true;
}

// A share from 0 to 1.
inline bool rate(const std::string& text, double& out)
{
    return decimal(text, 0, 1, out);
}

} // namespace ite::sim::words
