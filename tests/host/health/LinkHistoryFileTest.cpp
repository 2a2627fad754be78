// The link history file: what is saved comes back, and every damaged file is
// refused whole with a reason, kept aside and never read in part.

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "host/health/LinkHistoryFile.h"
#include "tests/host/TempFolder.h"

namespace {

using qvhost::LinkHistory;
using qvhost::LinkHistoryFile;
using qvhost::LinkSample;
using qvhost::test::TempFolder;

constexpr int64_t kT0 = 1'700'000'000'000;

LinkHistoryFile::Records someRecords()
{
    LinkHistoryFile::Records records;
    for (const char* id : { "466", "467" }) {
        LinkHistoryFile::Record& r = records[id];
        for (int s = 0; s < 180; ++s) {
            LinkSample sample;
            sample.atMs = kT0 + s * 1000;
            sample.present = true;
            sample.strength = 60 + s % 30;
            sample.quality = 90;
            sample.frames = 25;
            sample.bytes = 12000;
            sample.keyframes = s % 2;
            sample.dropMarks = s % 7 == 0;
            r.history.add(sample);
        }
        r.state
            = { { "open", { { { "kind", "signal_weak" }, { "start", kT0 }, { "cause", "strength 60 below 80" } } } },
                  { "channel", 3 } };
    }
    return records;
}

bool sameBuckets(const LinkHistory& a, const LinkHistory& b)
{
    const auto x = a.all();
    const auto y = b.all();
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](const auto& p, const auto& q) {
        return std::memcmp(&p, &q, sizeof p) == 0;
    });
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// The bytes with the hash made right again, so that the damage inside is
// what the reader must find.
std::string rehashed(std::string bytes)
{
    bytes.resize(bytes.size() - 8);
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : bytes) {
        hash ^= static_cast<uint8_t>(c);
        hash *= 0x100000001b3ull;
    }
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<char>((hash >> (8 * i)) & 0xFF));
    return bytes;
}

TEST(LinkHistoryFile, GivesBackWhatWasSaved)
{
    TempFolder dir;
    const LinkHistoryFile::Records saved = someRecords();
    const std::string bytes = LinkHistoryFile::serialize(saved);
    // Four minutes of two cameras: a few hundred bytes, not a day's ring.
    EXPECT_LT(bytes.size(), 600u);
    writeFile(dir / "link-history.bin", bytes);
    LinkHistoryFile file(dir / "link-history.bin");
    LinkHistoryFile::Records loaded;
    ASSERT_EQ(file.load(loaded), LinkHistoryFile::LoadResult::Loaded) << file.error();
    ASSERT_EQ(loaded.size(), 2u);
    for (const auto& [id, record] : saved) {
        EXPECT_TRUE(sameBuckets(record.history, loaded.at(id).history)) << id;
        EXPECT_EQ(record.state, loaded.at(id).state) << id;
    }
    // kT0 is 20 s into its minute: 40, 60, 60 and 20 samples.
    const auto buckets = loaded.at("466").history.all();
    ASSERT_EQ(buckets.size(), 4u);
    EXPECT_EQ(buckets[0].samples, 40);
    EXPECT_EQ(buckets[0].strengthMin, 60);
    EXPECT_EQ(buckets[0].strengthMax, 89);
    EXPECT_EQ(buckets[0].frames, 40u * 25);
    EXPECT_EQ(buckets[3].samples, 20);
    LinkHistoryFile::Records none;
    EXPECT_EQ(LinkHistoryFile(dir / "missing.bin").load(none), LinkHistoryFile::LoadResult::Missing);
}

TEST(LinkHistoryFile, SetsAsideEveryMalformedFile)
{
    const std::string good = LinkHistoryFile::serialize(someRecords());
    const std::size_t firstState = 8 + 4 + 2 + 3 + 4; // magic, count, id length, "466", state length
    struct Case {
        const char* name;
        std::function<std::string()> bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        { "empty", [] { return std::string(); }, "not a link history file" },
        { "another file", [] { return std::string("{\"version\": 1, \"cameras\": []}"); }, "not a link history file" },
        { "a newer format", [&] { return rehashed("QVLINK2\n" + good.substr(8)); }, "not a link history file" },
        { "one byte flipped",
            [&] {
                std::string b = good;
                b[firstState + 3] ^= 0x20;
                return b;
            },
            "the hash does not match" },
        { "cut short", [&] { return good.substr(0, good.size() - 20); }, "the hash does not match" },
        { "cut short, hash made right", [&] { return rehashed(good.substr(0, good.size() - 20)); },
            "the file ends inside" },
        { "bytes after the last camera", [&] { return rehashed(good.substr(0, good.size() - 8) + "xx" + "12345678"); },
            "bytes after the last camera" },
        { "a camera count beyond reason",
            [&] {
                std::string b = good;
                b[11] = 0x7F;
                return rehashed(b);
            },
            "too many cameras" },
        { "a state that is no JSON",
            [&] {
                std::string b = good;
                b[firstState] = '#';
                return rehashed(b);
            },
            "parse error" },
        { "a state of the wrong shape",
            [&] {
                std::string b = good;
                const auto at = b.find("\"open\"");
                b.replace(at, 6, "\"shut\"");
                return rehashed(b);
            },
            "key 'open' not found" },
        { "a bucket with impossible figures",
            [&] {
                std::string b = good;
                // The last byte before the hash: the quality maximum of the
                // last bucket.
                b[b.size() - 9] = static_cast<char>(200);
                return rehashed(b);
            },
            "impossible figures" },
        { "an empty camera id",
            [] {
                std::string b = "QVLINK1\n";
                b += std::string("\x01\0\0\0", 4) + std::string("\0\0", 2);
                return rehashed(b + "12345678");
            },
            "empty or repeated camera id" },
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string path = dir / "link-history.bin";
        writeFile(path, c.bytes());
        LinkHistoryFile file(path);
        LinkHistoryFile::Records loaded;
        loaded["stale"] = {};
        EXPECT_EQ(file.load(loaded), LinkHistoryFile::LoadResult::Malformed) << c.name;
        EXPECT_NE(file.error().find(c.reason), std::string::npos) << c.name << ": " << file.error();
        EXPECT_TRUE(loaded.empty()) << c.name;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
        EXPECT_EQ(file.keptAs().rfind(path + ".malformed-", 0), 0u) << c.name;
        EXPECT_TRUE(std::filesystem::exists(file.keptAs())) << c.name;
    }
}

TEST(LinkHistoryFile, LeavesAFileItCannotReadAsItIs)
{
    TempFolder dir;
    std::filesystem::create_directory(dir / "link-history.bin");
    LinkHistoryFile file(dir / "link-history.bin");
    LinkHistoryFile::Records loaded;
    EXPECT_EQ(file.load(loaded), LinkHistoryFile::LoadResult::Unreadable);
    EXPECT_EQ(file.error(), "not a regular file");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "link-history.bin"));
}

} // namespace
