// The gateway in this process, fed from the fixture as an encoder thread
// feeds it, read by ffprobe over loopback RTSP.

#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "host/rtsp/ClientFeed.h"
#include "host/rtsp/RtspGateway.h"
#include "tests/host/rtsp/FixtureFeeder.h"
#include "tests/host/rtsp/RtspProbe.h"
#include "tests/host/rtsp/RtspRequester.h"
#include "tests/support/Eventually.h"
#include "tests/support/StdoutCapture.h"

namespace qvhost {
namespace {

using namespace std::chrono_literals;
using test::FixtureFeeder;
using test::RtspProbe;

// Frames from one keyframe of the fixture to the next.
constexpr std::size_t kFixtureGroup = 12;

class RtspGatewayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (test::kFfprobe.empty())
            GTEST_SKIP() << "ffprobe is not installed";
    }

    void startGateway(std::optional<AuthFile::Credentials> credentials = std::nullopt, unsigned sessionTimeout = 60)
    {
        startGateway(RtspGateway::Options { "127.0.0.1", 0, credentials, false, sessionTimeout });
    }

    void startGateway(RtspGateway::Options options)
    {
        gateway_ = std::make_unique<RtspGateway>(std::move(options));
        std::string error;
        ASSERT_TRUE(gateway_->start(error)) << error;
        ASSERT_GT(gateway_->port(), 0);
    }

    // A feeder of camera 466's encoder, once its stream is there: the stream
    // appears with its first frame, which a loaded machine may deliver late.
    // With a single group, only its first frame is a keyframe.
    FixtureFeeder& feed(int encoder, bool singleGroup = false)
    {
        auto frames = FixtureFeeder::load(test::kTsFixtures, encoder == 0 ? "0x111" : "0x131");
        const std::size_t loopFrom = singleGroup ? 1 : 0;
        if (singleGroup)
            frames.resize(kFixtureGroup);
        feeders_.push_back(std::make_unique<FixtureFeeder>(*gateway_, "466", encoder, std::move(frames), loopFrom));
        FixtureFeeder& feeder = *feeders_.back();
        feeder.start();
        ite::test::eventually([&] { return feeder.delivered() > 0; }, 10s, 10ms);
        return feeder;
    }

    std::string url(int encoder) const { return gateway_->url("466", encoder); }

    // Declared first, destroyed last: the feeders stop before the gateway goes.
    std::unique_ptr<RtspGateway> gateway_;
    std::vector<std::unique_ptr<FixtureFeeder>> feeders_;

    void TearDown() override
    {
        feeders_.clear();
        gateway_.reset();
    }
};

TEST_F(RtspGatewayTest, ServesEachEncoderAtItsUrlAtItsResolution)
{
    ite::test::StdoutCapture out;
    gateway_ = std::make_unique<RtspGateway>(RtspGateway::Options { "127.0.0.1", 0, std::nullopt, true });
    std::string error;
    ASSERT_TRUE(gateway_->start(error)) << error;
    feed(0);
    feed(1);
    const std::string port = std::to_string(gateway_->port());
    EXPECT_EQ(url(1), "rtsp://127.0.0.1:" + port + "/466/1");

    struct Case {
        int encoder;
        int width;
        int height;
    };
    for (const Case& c : { Case { 0, 1280, 720 }, Case { 1, 640, 360 } }) {
        const RtspProbe probe = RtspProbe::read(url(c.encoder));
        EXPECT_TRUE(probe.decoded()) << probe.output;
        EXPECT_EQ(probe.width, c.width) << probe.output;
        EXPECT_EQ(probe.height, c.height) << probe.output;
        EXPECT_GE(probe.frames, 25) << "two seconds at 25 frames a second";
    }
    const std::string text = out.text();
    EXPECT_NE(text.find("qvhost: rtsp://127.0.0.1:" + port + "/466/0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("qvhost: rtsp://127.0.0.1:" + port + "/466/1\n"), std::string::npos) << text;
}

TEST_F(RtspGatewayTest, TwoClientsAtOnceBothGetFrames)
{
    startGateway();
    feed(0);
    auto first = std::async(std::launch::async, [&] { return RtspProbe::read(url(0), 3); });
    auto second = std::async(std::launch::async, [&] { return RtspProbe::read(url(0), 3); });
    for (auto* client : { &first, &second }) {
        const RtspProbe probe = client->get();
        EXPECT_TRUE(probe.decoded()) << probe.output;
        EXPECT_GE(probe.frames, 50) << probe.output;
    }
}

TEST_F(RtspGatewayTest, ANewClientDecodesAtOnceWithoutAKeyframeToCome)
{
    startGateway();
    // One keyframe at the start, never again: only the cached group lets a
    // later client decode.
    FixtureFeeder& feeder = feed(0, true);
    ASSERT_TRUE(ite::test::eventually([&] { return feeder.delivered() >= 40; }, 10s, 20ms));
    const RtspProbe probe = RtspProbe::read(url(0));
    EXPECT_TRUE(probe.decoded()) << probe.output;
    EXPECT_EQ(probe.width, 1280) << probe.output;
}

TEST_F(RtspGatewayTest, AClientJoiningAPlayingStreamDecodesAtOnceFromTheSharedPackets)
{
    startGateway();
    // One keyframe at the start, never again: the stream already plays for
    // the first client, so only the cached packets let the second decode.
    FixtureFeeder& feeder = feed(0, true);
    auto staying = std::async(std::launch::async, [&] { return RtspProbe::read(url(0), 6, 30s); });
    ASSERT_TRUE(ite::test::eventually([&] { return gateway_->clientCount("466", 0) == 1; }, 20s, 10ms));
    const std::size_t atFirst = feeder.delivered();
    ASSERT_TRUE(ite::test::eventually([&] { return feeder.delivered() >= atFirst + 20; }, 10s, 10ms));
    const RtspProbe joining = RtspProbe::read(url(0), 1);
    EXPECT_TRUE(joining.decoded()) << joining.output;
    EXPECT_EQ(joining.width, 1280) << joining.output;
    const RtspProbe first = staying.get();
    EXPECT_TRUE(first.decoded()) << first.output;
}

TEST_F(RtspGatewayTest, TheSameUrlDeliversAgainAfterThePause)
{
    startGateway();
    FixtureFeeder& feeder = feed(0);
    EXPECT_TRUE(RtspProbe::read(url(0), 1).decoded());

    // A client that stays through the pause, as when the camera's receiver
    // is reloaded: it reads 5 s of stream, of which a second or so come
    // before. The first client's session is gone first, so that the one
    // counted is the one that stays.
    ASSERT_TRUE(ite::test::eventually([&] { return gateway_->clientCount("466", 0) == 0; }, 20s, 10ms));
    const std::size_t atConnect = feeder.delivered();
    auto staying = std::async(std::launch::async, [&] { return RtspProbe::read(url(0), 5, 30s); });
    ASSERT_TRUE(ite::test::eventually(
        [&] { return gateway_->clientCount("466", 0) == 1 && feeder.delivered() >= atConnect + 2 * kFixtureGroup; },
        20s, 10ms));
    feeder.pause();
    const std::size_t beforePause = feeder.delivered() - atConnect;
    // The pause itself, in wall time: the feeder's timestamps follow the
    // wall clock, so that the gap shows in the stream as a reload's does.
    std::this_thread::sleep_for(2s);
    feeder.start();
    const RtspProbe after = RtspProbe::read(url(0), 1);
    EXPECT_TRUE(after.decoded()) << after.output;
    const RtspProbe through = staying.get();
    EXPECT_TRUE(through.decoded()) << through.output;
    // Before the pause it can have had the replayed group and what was
    // delivered since it connected.
    EXPECT_GT(through.frames, static_cast<long long>(beforePause + kFixtureGroup))
        << "frames after the pause must reach the client that stayed";
}

TEST_F(RtspGatewayTest, StopsWhileClientsWatchAndTheirSessionsEnd)
{
    startGateway();
    feed(0);
    auto watching = std::async(std::launch::async, [&] { return RtspProbe::read(url(0), 60, 30s); });
    ite::test::eventually([&] { return gateway_->clientCount("466", 0) > 0; }, 10s, 20ms);
    ASSERT_EQ(gateway_->clientCount("466", 0), 1u);
    // A group more after the client came, which reaches it before the stop.
    const std::size_t attached = feeders_.back()->delivered();
    ASSERT_TRUE(
        ite::test::eventually([&] { return feeders_.back()->delivered() >= attached + kFixtureGroup; }, 10s, 10ms));
    feeders_.clear();
    gateway_.reset();
    const RtspProbe probe = watching.get();
    EXPECT_TRUE(probe.exitCode.has_value()) << "the client was left waiting: " << probe.output;
    EXPECT_GT(probe.frames, 0) << probe.output;
}

TEST_F(RtspGatewayTest, ASessionWhoseClientFellSilentEnds)
{
    startGateway(std::nullopt, 2);
    feed(0);
    // A player that plays over UDP and then is gone without a word, its
    // control connection left open (as after a power cut on its side). A
    // loaded machine may refuse its first try.
    std::unique_ptr<test::RtspRequester> connection;
    std::string describe;
    ite::test::eventually(
        [&] {
            connection = std::make_unique<test::RtspRequester>("127.0.0.1", gateway_->port());
            describe = connection->request("DESCRIBE", url(0), "Accept: application/sdp\r\n");
            return describe.find("RTSP/1.0 200") != std::string::npos;
        },
        10s, 100ms);
    ASSERT_NE(describe.find("RTSP/1.0 200"), std::string::npos) << describe;
    test::RtspRequester& player = *connection;
    const std::string setup
        = player.request("SETUP", url(0) + "/stream=0", "Transport: RTP/AVP;unicast;client_port=9-10\r\n");
    ASSERT_NE(setup.find("RTSP/1.0 200"), std::string::npos) << setup;
    const std::string session = test::RtspRequester::session(setup);
    ASSERT_FALSE(session.empty()) << setup;
    const std::string play = player.request("PLAY", url(0), "Session: " + session + "\r\n");
    ASSERT_NE(play.find("RTSP/1.0 200"), std::string::npos) << play;
    EXPECT_EQ(gateway_->clientCount("466", 0), 1u);

    ite::test::eventually([&] { return gateway_->clientCount("466", 0) == 0 && player.closedByServer(); }, 20s, 100ms);
    EXPECT_EQ(gateway_->clientCount("466", 0), 0u) << "the silent player's pipeline still runs";
    EXPECT_TRUE(player.closedByServer()) << "the silent player's connection is still open";
}

TEST_F(RtspGatewayTest, WithCredentialsOnlyTheRightOnesPass)
{
    startGateway(AuthFile::Credentials { "viewer", "s3cret" });
    feed(0);
    const std::string path = url(0).substr(std::string("rtsp://").size());
    struct Case {
        const char* userInfo;
        bool passes;
    };
    for (const Case& c : { Case { "", false }, Case { "viewer:wrong@", false }, Case { "someone:s3cret@", false },
             Case { "viewer:s3cret@", true } }) {
        const RtspProbe probe = RtspProbe::read("rtsp://" + std::string(c.userInfo) + path, 1);
        EXPECT_EQ(probe.decoded(), c.passes) << c.userInfo << ": " << probe.output;
        if (!c.passes) {
            EXPECT_NE(probe.output.find("401"), std::string::npos) << probe.output;
        }
    }
    // Without credentials every path looks alike: which cameras exist is
    // not told.
    const std::string base = "rtsp://127.0.0.1:" + std::to_string(gateway_->port());
    for (const std::string& target : { url(0), base + "/468/0", base + "/466/7", base + "/", base + "/x/../466/0" }) {
        for (const char* method : { "DESCRIBE", "OPTIONS", "SETUP" }) {
            test::RtspRequester anonymous("127.0.0.1", gateway_->port());
            const std::string answer = anonymous.request(method, target, "Accept: application/sdp\r\n");
            EXPECT_EQ(answer.rfind("RTSP/1.0 401", 0), 0u) << method << " " << target << ": " << answer;
            EXPECT_NE(answer.find("WWW-Authenticate: Basic"), std::string::npos) << answer;
        }
    }
}

TEST_F(RtspGatewayTest, ASessionThatSetsUpAndNeverPlaysIsNoClientAndDropsNothing)
{
    startGateway();
    FixtureFeeder& feeder = feed(0);
    test::RtspRequester player("127.0.0.1", gateway_->port());
    const std::string describe = player.request("DESCRIBE", url(0), "Accept: application/sdp\r\n");
    ASSERT_NE(describe.find("RTSP/1.0 200"), std::string::npos) << describe;
    const std::string setup
        = player.request("SETUP", url(0) + "/stream=0", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
    ASSERT_NE(setup.find("RTSP/1.0 200"), std::string::npos) << setup;
    // Longer than a client's queue holds: a stream fed while nobody plays
    // would count drops from here.
    const std::size_t atSetup = feeder.delivered();
    ASSERT_TRUE(ite::test::eventually(
        [&] { return feeder.delivered() >= atSetup + ClientFeed::kMaxQueuedFrames + 10; }, 20s, 20ms));
    EXPECT_EQ(gateway_->clientCount("466", 0), 0u);
    EXPECT_EQ(gateway_->droppedFrames("466", 0), 0u);

    const std::string play = player.request("PLAY", url(0), "Session: " + test::RtspRequester::session(setup) + "\r\n");
    ASSERT_NE(play.find("RTSP/1.0 200"), std::string::npos) << play;
    EXPECT_EQ(gateway_->clientCount("466", 0), 1u);
    EXPECT_EQ(gateway_->droppedFrames("466", 0), 0u);
}

TEST_F(RtspGatewayTest, ConnectionsBeyondTheBoundsAreRefusedAtOnce)
{
    RtspGateway::Options options { "127.0.0.1", 0, std::nullopt, false };
    options.connections = { 3, 2, std::chrono::milliseconds(60'000) };
    startGateway(options);
    const int port = gateway_->port();
    struct Case {
        const char* source;
        bool admitted;
    };
    // Two per address, three in all.
    const Case cases[] = { { "127.0.0.1", true }, { "127.0.0.1", true }, { "127.0.0.1", false }, { "127.0.0.2", true },
        { "127.0.0.2", false } };
    std::vector<std::unique_ptr<test::RtspRequester>> connections;
    for (const Case& c : cases) {
        connections.push_back(std::make_unique<test::RtspRequester>("127.0.0.1", port, c.source));
        // In order: the server has taken each before the next comes.
        const std::string answer = connections.back()->request("OPTIONS", url(0), "");
        EXPECT_EQ(answer.rfind("RTSP/1.0 200", 0) == 0, c.admitted) << c.source << ": " << answer;
    }
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (!cases[i].admitted) {
            EXPECT_TRUE(ite::test::eventually([&] { return connections[i]->closedByServer(); }, 10s, 10ms)) << i;
        }
    }
    // Room again once one goes.
    connections[0].reset();
    ASSERT_TRUE(ite::test::eventually(
        [&] {
            test::RtspRequester again("127.0.0.1", port, "127.0.0.3");
            return again.request("OPTIONS", url(0), "").rfind("RTSP/1.0 200", 0) == 0;
        },
        10s, 20ms));
}

TEST_F(RtspGatewayTest, AConnectionWithoutAWholeRequestIsDroppedAfterItsDeadline)
{
    RtspGateway::Options options { "127.0.0.1", 0, std::nullopt, false };
    options.connections.requestDeadline = std::chrono::milliseconds(300);
    startGateway(options);
    feed(0);
    const int port = gateway_->port();
    // A player that set up a session: left to the session's timeout.
    test::RtspRequester player("127.0.0.1", port);
    ASSERT_NE(
        player.request("DESCRIBE", url(0), "Accept: application/sdp\r\n").find("RTSP/1.0 200"), std::string::npos);
    const std::string setup
        = player.request("SETUP", url(0) + "/stream=0", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n");
    ASSERT_NE(setup.find("RTSP/1.0 200"), std::string::npos) << setup;
    // One that trickles a request and never ends it, and one that asked
    // once and stays without a session: both go.
    test::RtspRequester trickling("127.0.0.1", port);
    ASSERT_TRUE(trickling.send("OPTIONS " + url(0) + " RTSP/1.0\r\nCSeq: 1\r\n"));
    test::RtspRequester idle("127.0.0.1", port);
    ASSERT_EQ(idle.request("OPTIONS", url(0), "").rfind("RTSP/1.0 200", 0), 0u);
    EXPECT_TRUE(ite::test::eventually([&] { return trickling.closedByServer(); }, 10s, 10ms));
    // The idle one asked after the player did: once it is gone, the
    // player's deadline has passed too.
    EXPECT_TRUE(ite::test::eventually([&] { return idle.closedByServer(); }, 10s, 10ms));
    EXPECT_FALSE(player.closedByServer());
    EXPECT_EQ(player.request("OPTIONS", url(0), "Session: " + test::RtspRequester::session(setup) + "\r\n")
                  .rfind("RTSP/1.0 200", 0),
        0u);
}

} // namespace
} // namespace qvhost
