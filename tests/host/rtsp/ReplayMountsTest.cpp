// Replays of recorded segments over RTSP: the Range header's times as a
// table, and the gateway's replay mount read by a client of our own that
// checks each packet's replay header extension.

#include <gtest/gtest.h>

#include "host/base/UtcTime.h"
#include "host/record/RecordingIndex.h"
#include "host/rtsp/ReplayRange.h"
#include "host/rtsp/RtspGateway.h"
#include "tests/host/TempFolder.h"
#include "tests/host/record/RecordedFolder.h"
#include "tests/host/rtsp/InterleavedClient.h"

namespace {

using namespace qvhost;
using namespace qvhost::test;

constexpr int64_t kNow = 1798200000000000; // 2026-12-25T12:00:00Z

TEST(ReplayRange, EveryFormAndEveryBadTimeAsATable)
{
    struct Case {
        const char* header;
        std::optional<int64_t> start;
        std::optional<int64_t> end;
        const char* why;
    };
    const Case cases[] = {
        { "clock=20261225T120000Z-", kNow, std::nullopt, "" },
        { "clock=20261225T120000.25Z-20261225T120100Z", kNow + 250000, kNow + 60000000, "" },
        { "clock=20261225T120000.123456789Z-", kNow + 123456, std::nullopt, "" },
        { "npt=2.5-", 2500000, std::nullopt, "" },
        { "npt=0-10", 0, 10000000, "" },
        { "clock=19691231T235959Z-", {}, {}, "before 1970" },
        { "clock=20281225T144000Z-", {}, {}, "a year ahead" },
        { "clock=99991231T235959Z-", {}, {}, "a year ahead" },
        { "clock=20261225T120100Z-20261225T120000Z", {}, {}, "not after its start" },
        { "clock=20261225T120000Z-20261225T120000Z", {}, {}, "not after its start" },
        { "npt=5-5", {}, {}, "not after its start" },
        { "clock=20260230T000000Z-", {}, {}, "start is not a time" },
        { "clock=20261225T246000Z-", {}, {}, "start is not a time" },
        { "clock=NaN-", {}, {}, "start is not a time" },
        { "clock=20261225T120000-", {}, {}, "start is not a time" },
        { "npt=now-", {}, {}, "start is not a time" },
        { "npt=nan-", {}, {}, "start is not a time" },
        { "npt=-5", {}, {}, "start is not a time" },
        { "clock=20261225T120000Z-soon", {}, {}, "end is not a time" },
        { "clock=20261225T120000Z", {}, {}, "no '-'" },
        { "smpte=0:10:20-", {}, {}, "neither clock= nor npt=" },
        { "clock=../../etc/passwd-", {}, {}, "start is not a time" },
    };
    for (const Case& c : cases) {
        std::string why;
        const auto times = ReplayRange::parse(c.header, kNow, why);
        if (!c.start) {
            EXPECT_FALSE(times) << c.header;
            EXPECT_NE(why.find(c.why), std::string::npos) << c.header << ": " << why;
            continue;
        }
        ASSERT_TRUE(times) << c.header << ": " << why;
        EXPECT_EQ(times->startUs, *c.start) << c.header;
        EXPECT_EQ(times->endUs, c.end) << c.header;
    }
    EXPECT_EQ(ReplayRange::format(kNow + 250000), "20261225T120000.250Z");
}

class RtspReplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        recordFrames(feed_, folder_ / "466/0", 0, feed_.loopSize() * 4, std::chrono::seconds(2));
        RtspGateway::Options options { "127.0.0.1", 0, std::nullopt, false };
        options.recordings = &index_;
        gateway_ = std::make_unique<RtspGateway>(options);
        std::string error;
        ASSERT_TRUE(gateway_->start(error)) << error;
        url_ = gateway_->replayUrl("466", 0);
    }
    void TearDown() override { gateway_.reset(); }

    // A session set up over TCP; its id.
    std::string setUp(InterleavedClient& client)
    {
        const std::string described = client.request("DESCRIBE", url_, "Accept: application/sdp\r\n");
        EXPECT_NE(described.find("RTSP/1.0 200"), std::string::npos) << described;
        EXPECT_NE(described.find("H264"), std::string::npos) << described;
        const std::string set
            = client.request("SETUP", url_ + "/stream=0", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
        EXPECT_NE(set.find("RTSP/1.0 200"), std::string::npos) << set;
        return InterleavedClient::session(set);
    }
    // A PLAY from the recording's start at the recorded rate, and its first
    // packet come; false when either failed.
    bool playFromTheStart(InterleavedClient& client, const std::string& session)
    {
        const std::string played
            = client.request("PLAY", url_, "Session: " + session + "\r\nRange: clock=" + clock(at(0)) + "-\r\n");
        EXPECT_NE(played.find("RTSP/1.0 200"), std::string::npos) << played;
        return played.find("RTSP/1.0 200") != std::string::npos && client.next(std::chrono::seconds(5));
    }
    int64_t at(double seconds) const { return frameTimeUs(feed_, 0) + int64_t(seconds * 1e6); }
    static std::string clock(int64_t us) { return ReplayRange::format(us); }

    TempFolder folder_;
    FixtureFeed feed_ { 0x111 };
    RecordingIndex index_ { folder_.path() };
    std::unique_ptr<RtspGateway> gateway_;
    std::string url_;
};

TEST_F(RtspReplay, PlaysAClockRangeWithEachPacketsRecordedTimeAndRefusesBadRanges)
{
    InterleavedClient client("127.0.0.1", gateway_->port());
    const std::string session = setUp(client);
    ASSERT_FALSE(session.empty());
    const std::string replay = "Session: " + session + "\r\nRequire: onvif-replay\r\n";
    struct Bad {
        std::string headers;
        const char* status;
    };
    const Bad bad[] = {
        { "Range: clock=19691231T235959Z-\r\n", "457" },
        { "Range: clock=20991231T235959Z-\r\n", "457" },
        { "Range: clock=" + clock(at(3)) + "-" + clock(at(2)) + "\r\n", "457" },
        { "Range: clock=" + clock(at(-3600)) + "-" + clock(at(-3500)) + "\r\n", "457" },
        { "Range: clock=" + clock(at(3600)) + "-\r\n", "457" },
        { "Range: clock=yesterday-\r\n", "457" },
        { "Range: clock=" + clock(at(1)) + "-\r\nScale: -1.0\r\n", "551" },
        { "Range: clock=" + clock(at(1)) + "-\r\nScale: 2\r\n", "551" },
    };
    for (const Bad& b : bad) {
        const std::string answer = client.request("PLAY", url_, replay + b.headers);
        EXPECT_NE(answer.find(std::string("RTSP/1.0 ") + b.status), std::string::npos) << b.headers << answer;
    }
    // Anything but onvif-replay is required in vain.
    const std::string other = client.request("PLAY", url_, "Session: " + session + "\r\nRequire: funky-feature\r\n");
    EXPECT_NE(other.find("RTSP/1.0 551"), std::string::npos) << other;

    const int64_t start = at(1.5);
    const int64_t end = at(3.0);
    const std::string played = client.request(
        "PLAY", url_, replay + "Rate-Control: no\r\nRange: clock=" + clock(start) + "-" + clock(end) + "\r\n");
    ASSERT_NE(played.find("RTSP/1.0 200"), std::string::npos) << played;
    EXPECT_NE(played.find("Rate-Control: no"), std::string::npos) << played;
    EXPECT_NE(played.find("Range: clock="), std::string::npos) << played;
    const uint8_t cseq = uint8_t(client.sequence());

    std::vector<InterleavedClient::Packet> packets;
    while (auto p = client.next(std::chrono::milliseconds(700))) {
        packets.push_back(*p);
        if ((p->flags & 0x10) || packets.size() > 5000)
            break;
    }
    ASSERT_FALSE(packets.empty());
    // From the keyframe at or before the start, within the range to its end.
    ASSERT_TRUE(packets.front().wallUs);
    EXPECT_LE(*packets.front().wallUs, start + 1);
    EXPECT_GT(*packets.front().wallUs, start - 3000000);
    EXPECT_TRUE(packets.front().flags & 0x80) << "the first picture is a clean point";
    EXPECT_TRUE(packets.front().flags & 0x20) << "a new play is a discontinuity";
    // The pictures go in decode order: a reordered one may show a few
    // frame intervals after the last one decoded before the end.
    const int64_t reorder = int64_t(3 * feed_.interval() * 1e6);
    int64_t last = INT64_MIN;
    for (const auto& p : packets) {
        ASSERT_TRUE(p.wallUs) << "every packet carries its time";
        EXPECT_GE(*p.wallUs, at(0) - 1);
        EXPECT_LT(*p.wallUs, end + reorder);
        EXPECT_EQ(p.cseq, cseq);
        last = std::max(last, *p.wallUs);
    }
    EXPECT_GE(last, end - reorder);
    // The end of the range is the stream's: its last packet says so, and
    // no other does.
    EXPECT_EQ(packets.back().flags & 0x50, 0x50) << int(packets.back().flags);
    EXPECT_FALSE(client.next(std::chrono::milliseconds(300))) << "nothing after the terminal packet";

    // Paused, then played from elsewhere: the pictures come from there.
    const std::string paused = client.request("PAUSE", url_, "Session: " + session + "\r\n");
    EXPECT_NE(paused.find("RTSP/1.0 200"), std::string::npos) << paused;
    while (client.next(std::chrono::milliseconds(300))) { }
    const int64_t later = at(3.5);
    const std::string again = client.request(
        "PLAY", url_, replay + "Rate-Control: no\r\nRange: clock=" + clock(later) + "-" + clock(at(4.2)) + "\r\n");
    ASSERT_NE(again.find("RTSP/1.0 200"), std::string::npos) << again;
    const auto first = client.next(std::chrono::seconds(5));
    ASSERT_TRUE(first && first->wallUs);
    EXPECT_LE(*first->wallUs, later + 1);
    EXPECT_GT(*first->wallUs, end - 3000000);
    EXPECT_TRUE(first->flags & 0x20);
    client.request("TEARDOWN", url_, "Session: " + session + "\r\n");
}

TEST_F(RtspReplay, ASegmentRemovedWhileServedEndsTheStreamWhereItWas)
{
    const auto segments = index_.segments("466", "0", 0, INT64_MAX);
    ASSERT_TRUE(segments && segments->size() >= 2);
    const int64_t removedFrom = segments->at(1).entry.startUs();
    InterleavedClient client("127.0.0.1", gateway_->port());
    const std::string session = setUp(client);
    // At the recorded rate, so that the reader is not far ahead.
    ASSERT_TRUE(playFromTheStart(client, session));
    for (std::size_t i = 1; i < segments->size(); ++i)
        std::filesystem::remove(segments->at(i).path);
    int64_t last = INT64_MIN;
    bool terminal = false;
    while (auto p = client.next(std::chrono::milliseconds(1000))) {
        if (p->wallUs)
            last = std::max(last, *p->wallUs);
        if ((terminal = p->flags & 0x10))
            break;
    }
    EXPECT_TRUE(terminal) << "the stream ends as a stream does";
    EXPECT_GT(last, at(0));
    EXPECT_LT(last, removedFrom);
    // The session is still there, and ends as asked.
    const std::string ended = client.request("TEARDOWN", url_, "Session: " + session + "\r\n");
    EXPECT_NE(ended.find("RTSP/1.0 200"), std::string::npos) << ended;
}

TEST_F(RtspReplay, APlayWhilePlayingMovesTheStreamThere)
{
    InterleavedClient client("127.0.0.1", gateway_->port());
    const std::string session = setUp(client);
    // Without Rate-Control, at the recorded rate: still playing below.
    ASSERT_TRUE(playFromTheStart(client, session));
    const int64_t start = at(3.0);
    const int64_t end = at(3.6);
    const std::string moved = client.request("PLAY", url_,
        "Session: " + session + "\r\nRate-Control: no\r\nRange: clock=" + clock(start) + "-" + clock(end) + "\r\n");
    ASSERT_NE(moved.find("RTSP/1.0 200"), std::string::npos) << moved;
    // What the first play had sent before comes first; the new one begins
    // with a discontinuity.
    std::optional<InterleavedClient::Packet> first;
    while (auto p = client.next(std::chrono::seconds(5)))
        if (p->flags & 0x20) {
            first = p;
            break;
        }
    ASSERT_TRUE(first && first->wallUs);
    EXPECT_LE(*first->wallUs, start + 1);
    EXPECT_GT(*first->wallUs, start - 3000000);
    const int64_t reorder = int64_t(3 * feed_.interval() * 1e6);
    bool terminal = false;
    while (auto p = client.next(std::chrono::seconds(2))) {
        ASSERT_TRUE(p->wallUs);
        EXPECT_GE(*p->wallUs, *first->wallUs);
        EXPECT_LT(*p->wallUs, end + reorder);
        if ((terminal = p->flags & 0x10))
            break;
    }
    EXPECT_TRUE(terminal);
}

} // namespace
