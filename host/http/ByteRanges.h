#pragma once
// The byte ranges a request asks of a file, as we serve them: a few at
// most, in order and apart (overlapping, adjacent or out-of-order ranges
// are merged), and none past the end, so that no Range header makes an
// answer larger than the file. The library parses every request's Range
// header for every route and would answer each range it lists, the same
// ones again and again; its ranges are dropped, and a route that serves a
// file lays out its partial answer itself.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

namespace qvhost {

class ByteRanges {
public:
    // More ranges than this in one request are refused.
    static constexpr std::size_t kMaxRanges = 8;

    enum class Kind {
        whole, // no Range, or one we do not understand: the whole file
        partial,
        unsatisfiable, // 416, with the file's size
    };
    struct Plan {
        Kind kind = Kind::whole;
        std::vector<std::pair<uint64_t, uint64_t>> ranges; // first and last byte, ascending and apart
    };

    // The plan for a Range header's text over a file of size bytes.
    static Plan resolve(const std::string& header, uint64_t size);

    // A piece of a partial answer: text of its own, or bytes of the file.
    struct Piece {
        std::string text;
        uint64_t first = 0;
        uint64_t length = 0; // of the file's bytes, when text is empty
        uint64_t size() const { return text.empty() ? length : text.size(); }
    };
    struct Answer {
        int status = 200;
        std::string contentType;
        std::vector<std::pair<std::string, std::string>> headers;
        std::vector<Piece> pieces; // the body, in order
    };

    // The library's ranges of this request are dropped: the route answers
    // whole.
    static void ignore(const httplib::Request& request);
    // The answer to the request's Range over a file of size bytes and its
    // content type: whole (200), one range (206), several as
    // multipart/byteranges (206), or none (416, with the size).
    static Answer answer(const httplib::Request& request, uint64_t size, const std::string& type);
    // Writes the bytes at offset of pieces, of at most length, reading the
    // file's bytes from fd; false when the file cannot be read.
    static bool write(const std::vector<Piece>& pieces, int fd, uint64_t offset, uint64_t length,
        const std::function<bool(const char*, std::size_t)>& sink);
};

} // namespace qvhost
