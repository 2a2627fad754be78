// Byte ranges of a recording as the console serves them: a few, merged,
// never past the end, and 416 with the size when none can be served.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <httplib.h>

#include "host/http/ByteRanges.h"
#include "tests/host/TempFolder.h"
#include "tests/host/console/ConsoleInProcess.h"

namespace {

using namespace qvhost;
using namespace qvhost::test;

constexpr std::size_t kSize = 10000;
constexpr const char* kSegment = "/api/recordings/466/0/20261225T140500Z.mp4";

// A segment of kSize bytes, each telling its offset.
std::string writeSegment(const TempFolder& folder)
{
    std::string bytes(kSize, '\0');
    for (std::size_t i = 0; i < kSize; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    std::filesystem::create_directories(folder.path() + "/466/0");
    std::ofstream(folder.path() + "/466/0/20261225T140500Z.mp4", std::ios::binary) << bytes;
    return bytes;
}

// The parts of a multipart/byteranges answer: each part's range and bytes.
std::vector<std::pair<std::string, std::string>> parts(const httplib::Response& response)
{
    std::vector<std::pair<std::string, std::string>> found;
    const std::string type = response.get_header_value("Content-Type");
    const auto at = type.find("boundary=");
    if (at == std::string::npos)
        return found;
    const std::string boundary = "--" + type.substr(at + 9);
    std::size_t from = response.body.find(boundary);
    while (from != std::string::npos) {
        const std::size_t next = response.body.find(boundary, from + boundary.size());
        if (next == std::string::npos)
            break;
        const std::string part = response.body.substr(from + boundary.size(), next - from - boundary.size());
        const auto range = part.find("Content-Range: ");
        const auto headersEnd = part.find("\r\n\r\n");
        if (range != std::string::npos && headersEnd != std::string::npos) {
            const auto lineEnd = part.find("\r\n", range);
            found.emplace_back(part.substr(range + 15, lineEnd - range - 15),
                part.substr(headersEnd + 4, part.size() - headersEnd - 4 - 2));
        }
        from = next;
    }
    return found;
}

TEST(RecordingRanges, RangesAreFewMergedAndWithinTheSegment)
{
    TempFolder folder;
    const std::string bytes = writeSegment(folder);
    ConsoleInProcess console(folder);
    ASSERT_TRUE(console.started());

    std::string manyOverlapping = "bytes=0-9999";
    for (int i = 0; i < 799; ++i)
        manyOverlapping += ",0-9999";
    struct Case {
        const char* what;
        std::string range;
        int status;
        // The bytes served, as "first-last" of the segment, in order.
        std::vector<std::pair<std::size_t, std::size_t>> served;
        bool sized = true; // a 416 says the size
    };
    const Case cases[] = {
        { "none", "", 200, { { 0, 9999 } } },
        { "one range", "bytes=100-1123", 206, { { 100, 1123 } } },
        { "an open range", "bytes=9000-", 206, { { 9000, 9999 } } },
        { "the last bytes", "bytes=-500", 206, { { 9500, 9999 } } },
        { "more last bytes than there are", "bytes=-20000", 206, { { 0, 9999 } } },
        { "a range past the end, cut at it", "bytes=9990-20000", 206, { { 9990, 9999 } } },
        { "a start far past the end", "bytes=99999999999-", 416, {} },
        { "a start at the end", "bytes=10000-10005", 416, {} },
        { "no last bytes", "bytes=-0", 416, {} },
        { "only unsatisfiable ranges", "bytes=20000-20001,30000-", 416, {} },
        { "an unsatisfiable range beside one", "bytes=0-9,20000-", 206, { { 0, 9 } } },
        { "overlapping ranges, merged", "bytes=0-99,50-149", 206, { { 0, 149 } } },
        { "adjacent ranges, merged", "bytes=0-99,100-199", 206, { { 0, 199 } } },
        { "out of order, sorted", "bytes=500-599,0-9", 206, { { 0, 9 }, { 500, 599 } } },
        { "a range within another", "bytes=0-999,10-20,900-", 206, { { 0, 9999 } } },
        { "eight apart", "bytes=0-0,10-10,20-20,30-30,40-40,50-50,60-60,70-70", 206,
            { { 0, 0 }, { 10, 10 }, { 20, 20 }, { 30, 30 }, { 40, 40 }, { 50, 50 }, { 60, 60 }, { 70, 70 } } },
        { "nine are too many", "bytes=0-0,10-10,20-20,30-30,40-40,50-50,60-60,70-70,80-80", 416, {} },
        { "800 overlapping ranges", manyOverlapping, 416, {} },
        // The library refuses what it cannot parse before any route sees
        // it, without the size.
        { "another unit", "lines=0-5", 416, {}, false },
        { "a malformed range", "bytes=abc", 416, {}, false },
    };
    httplib::Client client("127.0.0.1", console.port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = c.range.empty() ? client.Get(kSegment) : client.Get(kSegment, { { "Range", c.range } });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        if (c.status == 416) {
            if (c.sized) {
                EXPECT_EQ(result->get_header_value("Content-Range"), "bytes */" + std::to_string(kSize));
            }
            continue;
        }
        if (c.served.size() == 1) {
            const auto [first, last] = c.served.front();
            EXPECT_TRUE(result->body == bytes.substr(first, last - first + 1)) << result->body.substr(0, 80);
            if (c.status == 206) {
                EXPECT_EQ(result->get_header_value("Content-Range"),
                    "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(kSize));
            }
            continue;
        }
        const auto found = parts(*result);
        ASSERT_EQ(found.size(), c.served.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            const auto [first, last] = c.served[i];
            EXPECT_EQ(found[i].first,
                "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(kSize));
            EXPECT_TRUE(found[i].second == bytes.substr(first, last - first + 1));
        }
    }
}

TEST(RecordingRanges, RoutesThatServeNoFileAnswerWhole)
{
    TempFolder folder;
    ConsoleInProcess console(folder);
    ASSERT_TRUE(console.started());
    httplib::Client client("127.0.0.1", console.port());
    const auto whole = client.Get("/console.js");
    ASSERT_TRUE(whole);
    std::string overlapping = "bytes=0-";
    for (int i = 0; i < 799; ++i)
        overlapping += ",0-";
    for (const std::string& range : { std::string("bytes=0-9"), std::string("bytes=99999999999-"), overlapping }) {
        const auto result = client.Get("/console.js", { { "Range", range } });
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200) << range.substr(0, 40);
        EXPECT_TRUE(result->body == whole->body) << range.substr(0, 40);
    }
}

} // namespace
