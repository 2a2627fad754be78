#pragma once
// The few ISO base media file operations the recordings' readers and
// writers share: big-endian fields, finding a child box in a box's body
// held in memory, and building a box from its type and body.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace qvhost {

class Mp4Boxes {
public:
    struct Child {
        std::string_view whole; // header and body
        std::string_view body;
    };

    static uint32_t be32(const void* p);
    static uint64_t be64(const void* p);
    static void put32(std::string& out, uint32_t value);
    static void put64(std::string& out, uint64_t value);

    // Every child box of a body, in order, through visit(type, child);
    // false when a child's size runs past the body.
    template <typename Visit> static bool forEach(std::string_view body, Visit&& visit)
    {
        std::size_t at = 0;
        while (at + 8 <= body.size()) {
            uint64_t size = be32(body.data() + at);
            std::size_t header = 8;
            if (size == 1) {
                if (at + 16 > body.size())
                    return false;
                size = be64(body.data() + at + 8);
                header = 16;
            } else if (size == 0) {
                size = body.size() - at;
            }
            if (size < header || size > body.size() - at)
                return false;
            const std::string_view type = body.substr(at + 4, 4);
            visit(type, Child { body.substr(at, size), body.substr(at + header, size - header) });
            at += size;
        }
        return at == body.size();
    }
    // The first child box of that type.
    static std::optional<Child> child(std::string_view body, std::string_view type);
    // The box at the end of a path of child types ("trak", "mdia", ...).
    static std::optional<Child> at(std::string_view body, std::initializer_list<std::string_view> path);
    // A box of that type around the body.
    static std::string box(std::string_view type, std::string_view body);
};

} // namespace qvhost
