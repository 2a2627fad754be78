// Recordings by time over the console's HTTP: the spans of an encoder, one
// MP4 across its segments, the listing a page at a time, and every bad
// time, range or name answered with 400 or 404 and a message.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "host/base/UtcTime.h"
#include "tests/host/TempFolder.h"
#include "tests/host/console/ConsoleInProcess.h"
#include "tests/host/record/RecordedFolder.h"

namespace {

using namespace qvhost;
using namespace qvhost::test;
using nlohmann::json;

class Playback : public ::testing::Test {
protected:
    void SetUp() override
    {
        recordFrames(feed_, folder_ / "466/0", 0, feed_.loopSize() * 9, std::chrono::seconds(3));
        ASSERT_TRUE(console_.started());
    }
    // RFC 3339 of the recording's start and so many seconds after.
    std::string at(double seconds) const { return UtcTime::format(frameTimeUs(feed_, 0) + int64_t(seconds * 1e6)); }

    TempFolder folder_;
    FixtureFeed feed_ { 0x111 };
    ConsoleInProcess console_ { folder_ };
    httplib::Client client_ { "127.0.0.1", console_.port() };
};

TEST_F(Playback, OneMp4FromAKeyframeAcrossSegmentsAndTheSpansItComesFrom)
{
    const auto spans = client_.Get("/api/recordings/466/0/spans?start=" + at(-60) + "&end=" + at(60));
    ASSERT_TRUE(spans);
    ASSERT_EQ(spans->status, 200) << spans->body;
    const json listed = json::parse(spans->body);
    ASSERT_EQ(listed["spans"].size(), 1u) << spans->body;
    EXPECT_EQ(listed["spans"][0]["start"], at(0));
    EXPECT_NEAR(listed["spans"][0]["seconds"].get<double>(), 10.8, 2 * feed_.interval());

    const std::string start = at(2.0);
    const auto got = client_.Get("/api/recordings/466/0/get?start=" + start + "&duration=6&download=1");
    ASSERT_TRUE(got);
    ASSERT_EQ(got->status, 200) << got->body;
    EXPECT_EQ(got->get_header_value("Content-Type"), "video/mp4");
    const std::string first = got->get_header_value("X-Recording-Start");
    EXPECT_LE(UtcTime::parse(first), UtcTime::parse(start));
    EXPECT_NE(got->get_header_value("Content-Disposition").find("attachment; filename=\"466-0-"), std::string::npos);
    if (kFfprobe.empty())
        return;
    std::ofstream(folder_ / "got.mp4", std::ios::binary) << got->body;
    const Probe probe = ffprobe(folder_ / "got.mp4");
    ASSERT_EQ(probe.codec, "h264");
    ASSERT_FALSE(probe.packets.empty());
    EXPECT_TRUE(probe.packets.front().keyframe);
    for (std::size_t i = 1; i < probe.packets.size(); ++i)
        EXPECT_GT(probe.packets[i].dts, probe.packets[i - 1].dts) << i;
    const double asked = double(*UtcTime::parse(at(8.0)) - *UtcTime::parse(first)) / 1e6;
    EXPECT_NEAR(probe.duration, asked, feed_.interval() + 1e-3);

    // One movie box, its length said first, the same pictures.
    const auto whole = client_.Get("/api/recordings/466/0/get?start=" + start + "&duration=6&format=mp4");
    ASSERT_TRUE(whole);
    ASSERT_EQ(whole->status, 200) << whole->body;
    EXPECT_EQ(whole->get_header_value("Content-Length"), std::to_string(whole->body.size()));
    EXPECT_EQ(whole->body.substr(whole->body.find("moov") + 4).find("moof"), std::string::npos);
    std::ofstream(folder_ / "whole.mp4", std::ios::binary) << whole->body;
    const Probe plain = ffprobe(folder_ / "whole.mp4");
    EXPECT_EQ(plain.packets.size(), probe.packets.size());
    EXPECT_NEAR(plain.duration, asked, feed_.interval() + 1e-3);
}

TEST_F(Playback, EveryBadTimeRangeOrNameIsRefusedWithAMessage)
{
    struct Case {
        std::string request;
        int status;
        const char* says;
    };
    const std::string get = "/api/recordings/466/0/get?";
    const std::string spans = "/api/recordings/466/0/spans?";
    const Case cases[] = {
        { get + "start=yesterday&duration=10", 400, "not an RFC 3339 time" },
        { get + "start=NaN&duration=10", 400, "not an RFC 3339 time" },
        { get + "start=2026-02-30T00:00:00Z&duration=10", 400, "not an RFC 3339 time" },
        { get + "start=1969-12-31T23:59:59Z&duration=10", 400, "before 1970" },
        { get + "start=9999-12-31T23:59:59Z&duration=10", 400, "ahead of the host's clock" },
        { get + "duration=10", 400, "start is missing" },
        { get + "start=" + at(1), 400, "duration is missing" },
        { get + "start=" + at(1) + "&duration=NaN", 400, "not a number of seconds" },
        { get + "start=" + at(1) + "&duration=inf", 400, "not a number of seconds" },
        { get + "start=" + at(1) + "&duration=-5", 400, "not a number of seconds" },
        { get + "start=" + at(1) + "&duration=1e3", 400, "not a number of seconds" },
        { get + "start=" + at(1) + "&duration=0", 400, "not above zero" },
        { get + "start=" + at(1) + "&duration=21601", 400, "longer than 6 hours" },
        { get + "start=" + at(1) + "&duration=5&format=avi", 400, "format" },
        { get + "start=" + at(-3600) + "&duration=60", 404, "no recording between" },
        { get + "start=" + at(30) + "&duration=60", 404, "no recording between" },
        { "/api/recordings/467/0/get?start=" + at(1) + "&duration=5", 404, "no recordings of that camera" },
        { "/api/recordings/466/1/get?start=" + at(1) + "&duration=5", 404, "no recordings of that camera" },
        { "/api/recordings/..%2F466/0/get?start=" + at(1) + "&duration=5", 404, "not found" },
        { "/api/recordings/.../0/get?start=" + at(1) + "&duration=5", 404, "no recordings of that camera" },
        { spans + "start=" + at(10) + "&end=" + at(5), 400, "the end is not after the start" },
        { spans + "start=" + at(5) + "&end=" + at(5), 400, "the end is not after the start" },
        { spans + "start=2026-12-25T14:05:00", 400, "not an RFC 3339 time" },
        { spans + "end=-1", 400, "not an RFC 3339 time" },
        { "/api/recordings?limit=ten", 400, "counts of rows" },
        { "/api/recordings?offset=-1", 400, "counts of rows" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const auto result = client_.Get(c.request);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_NE(result->body.find(c.says), std::string::npos) << result->body;
    }
    // A range with no recording in it is an empty list of spans, and an
    // offset from UTC counts as such.
    const auto none = client_.Get(spans + "start=" + at(100) + "&end=" + at(200));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 200);
    EXPECT_EQ(json::parse(none->body)["spans"].size(), 0u);
    std::string plusOne = at(0);
    plusOne.replace(11, 2, std::to_string(std::stoi(plusOne.substr(11, 2)) + 1));
    plusOne.back() = '%';
    const auto shifted = client_.Get(spans + "start=" + plusOne.substr(0, plusOne.size() - 1) + "%2B01:00");
    ASSERT_TRUE(shifted);
    EXPECT_EQ(shifted->status, 200) << shifted->body;
    EXPECT_EQ(json::parse(shifted->body)["spans"].size(), 1u) << shifted->body;
}

// Clients at once while the recorder adds segments: every answer is whole
// and the last one sees the new video.
TEST_F(Playback, ClientsAtOnceWhileTheRecorderWrites)
{
    std::atomic<int> failures { 0 };
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c)
        clients.emplace_back([&] {
            httplib::Client client("127.0.0.1", console_.port());
            for (int i = 0; i < 10; ++i) {
                const auto spans = client.Get("/api/recordings/466/0/spans");
                const auto got = client.Get("/api/recordings/466/0/get?start=" + at(1) + "&duration=3");
                const auto listed = client.Get("/api/recordings?limit=5");
                failures
                    += !spans || spans->status != 200 || !got || got->status != 200 || !listed || listed->status != 200;
            }
        });
    const std::size_t loop = feed_.loopSize();
    recordFrames(feed_, folder_ / "466/0", loop * 9, loop * 18, std::chrono::seconds(3));
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    const auto spans = client_.Get("/api/recordings/466/0/spans");
    ASSERT_TRUE(spans);
    const json listed = json::parse(spans->body);
    ASSERT_EQ(listed["spans"].size(), 1u) << spans->body;
    EXPECT_NEAR(listed["spans"][0]["seconds"].get<double>(), 21.6, 2 * feed_.interval());
}

// Behind the console's login like every other route.
TEST_F(Playback, TheConsolesLoginApplies)
{
    const int port = freeLoopbackPort();
    ConsoleServer server("127.0.0.1", port, AuthFile::Credentials { "viewer", "s3cret-pass" });
    RecordingRoutes routes(folder_.path());
    server.add(routes);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    const std::string paths[] = { "/api/recordings/466/0/spans", "/api/recordings/encoders",
        "/api/recordings/466/0/get?start=" + at(1) + "&duration=2",
        "/api/recordings/466/0/get?start=" + at(1) + "&duration=2&format=mp4" };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        httplib::Client stranger("127.0.0.1", port);
        const auto refused = stranger.Get(path);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 401);
        EXPECT_EQ(refused->body.find("ftyp"), std::string::npos);
        httplib::Client viewer("127.0.0.1", port);
        viewer.set_basic_auth("viewer", "s3cret-pass");
        const auto served = viewer.Get(path);
        ASSERT_TRUE(served);
        EXPECT_EQ(served->status, 200);
    }
    server.stop();
}

TEST_F(Playback, TheListingIsNewestFirstAPageAtATime)
{
    const auto all = client_.Get("/api/recordings");
    ASSERT_TRUE(all);
    const json page = json::parse(all->body);
    const std::size_t total = page["total"];
    ASSERT_GE(total, 3u);
    ASSERT_EQ(page["segments"].size(), total);
    for (std::size_t i = 1; i < total; ++i)
        EXPECT_GT(page["segments"][i - 1]["name"].get<std::string>(), page["segments"][i]["name"].get<std::string>());
    const auto second = client_.Get("/api/recordings?limit=2&offset=1");
    ASSERT_TRUE(second);
    const json rows = json::parse(second->body)["segments"];
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], page["segments"][1]);
    EXPECT_EQ(rows[1], page["segments"][2]);
    const auto past = client_.Get("/api/recordings?offset=" + std::to_string(total));
    ASSERT_TRUE(past);
    EXPECT_EQ(json::parse(past->body)["segments"].size(), 0u);
}

} // namespace
