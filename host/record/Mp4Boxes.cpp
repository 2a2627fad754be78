#include "host/record/Mp4Boxes.h"

namespace qvhost {

uint32_t Mp4Boxes::be32(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

uint64_t Mp4Boxes::be64(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    return uint64_t(be32(b)) << 32 | be32(b + 4);
}

void Mp4Boxes::put32(std::string& out, uint32_t value)
{
    const char bytes[4] = { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
    out.append(bytes, 4);
}

void Mp4Boxes::put64(std::string& out, uint64_t value)
{
    put32(out, uint32_t(value >> 32));
    put32(out, uint32_t(value));
}

std::optional<Mp4Boxes::Child> Mp4Boxes::child(std::string_view body, std::string_view type)
{
    std::optional<Child> found;
    forEach(body, [&](std::string_view t, const Child& c) {
        if (!found && t == type)
            found = c;
    });
    return found;
}

std::optional<Mp4Boxes::Child> Mp4Boxes::at(std::string_view body, std::initializer_list<std::string_view> path)
{
    std::optional<Child> found;
    for (const std::string_view type : path) {
        found = child(found ? found->body : body, type);
        if (!found)
            return std::nullopt;
    }
    return found;
}

std::string Mp4Boxes::box(std::string_view type, std::string_view body)
{
    std::string out;
    out.reserve(body.size() + 16);
    if (body.size() + 8 > 0xFFFFFFFFu) {
        put32(out, 1);
        out.append(type);
        put64(out, body.size() + 16);
    } else {
        put32(out, uint32_t(body.size() + 8));
        out.append(type);
    }
    out.append(body);
    return out;
}

} // namespace qvhost
