#include "host/base/DisplayText.h"

namespace qvhost {

namespace {

// The next code point of text at *at (advanced past it), or -1 when the
// bytes there are no well-formed UTF-8 (overlong forms and surrogates too).
long nextCodePoint(std::string_view text, std::size_t* at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(*at);
    int length = 0;
    long point = 0;
    long least = 0;
    if (lead < 0x80) {
        ++*at;
        return lead;
    } else if ((lead & 0xe0) == 0xc0) {
        length = 2, point = lead & 0x1f, least = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3, point = lead & 0x0f, least = 0x800;
    } else if ((lead & 0xf8) == 0xf0) {
        length = 4, point = lead & 0x07, least = 0x10000;
    } else {
        return -1;
    }
    if (*at + length > text.size())
        return -1;
    for (int i = 1; i < length; ++i) {
        if ((byte(*at + i) & 0xc0) != 0x80)
            return -1;
        point = (point << 6) | (byte(*at + i) & 0x3f);
    }
    if (point < least || point > 0x10ffff || (point >= 0xd800 && point <= 0xdfff))
        return -1;
    *at += length;
    return point;
}

bool isControl(long point)
{
    return point < 0x20 || (point >= 0x7f && point <= 0x9f);
}

bool reorders(long point)
{
    return (point >= 0x202a && point <= 0x202e) || (point >= 0x2066 && point <= 0x2069);
}

} // namespace

std::string DisplayText::problem(std::string_view text)
{
    if (text.size() > kMaxBytes)
        return "the value is longer than " + std::to_string(kMaxBytes) + " bytes";
    for (std::size_t at = 0; at < text.size();) {
        const long point = nextCodePoint(text, &at);
        if (point < 0)
            return "the value is not valid UTF-8";
        if (isControl(point))
            return "the value holds a control character";
        if (reorders(point))
            return "the value holds a character that reorders the text (a bidirectional control)";
    }
    return {};
}

} // namespace qvhost
