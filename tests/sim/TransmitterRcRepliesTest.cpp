// The replies of an emulated transmitter's return channel, byte for byte
// against replies worked out by hand, and the packets that carry them.

#include <gtest/gtest.h>

#include "tests/support/HexVectors.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RcExchange.h"

namespace {

using ite::test::Bytes;
using ite::test::RcExchange;
using ite::test::request;

const std::map<std::string, Bytes>& vectors()
{
    // Read from disk on the first call and kept for the rest of the run. The tests look entries up
    // with at(), so a name absent from the file throws instead of comparing against empty bytes.
    static const auto loaded = ite::test::loadHexVectors(IT930X_TEST_DATA_DIR "/sim/rc_replies.txt");
    return loaded;
}

Bytes setOsdRequest()
{
    // A record as constructed, not the engine's, so the bytes of the request do not depend on any
    // transmitter's state.
    TxRC record;
    return request(0x0185, ite::test::requestBody(record, 0x0185));
}

TEST(TransmitterRcReplies, MatchTheHandMadeBytes)
{
    // Not used by name below, but it holds the time still while it lives, which the date and time
    // reply needs to come out the same on every run.
    const ite::test::ManualClock clock; // 2026-01-01T00:00:00Z
    const struct {
        const char* vector;
        Bytes request;
    } cases[] = {
        { "reply_8001", request(0x0001) },
        { "reply_8002_channel15", request(0x0002) },
        { "reply_8101", request(0x0101) },
        { "reply_8103_new_year_2026", request(0x0103) },
        { "reply_8404", request(0x0404) },
        { "reply_8185", setOsdRequest() },
        { "reply_8101_access_denied",
            ite::test::command(0x0101, 0xFF, ite::test::padded("userName"), ite::test::padded("wrong"), {}) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vector);
        // A new exchange for each case, so the packet count and the state start afresh and no
        // reply depends on the cases before it.
        RcExchange exchange(466, 15);
        const auto reply = exchange.ask(c.request);
        ASSERT_TRUE(reply);
        // Compares the whole command, header and checksum included, and not just the fields a
        // parser would pick out.
        EXPECT_EQ(reply->command, vectors().at(c.vector));
    }
}

TEST(TransmitterRcReplies, PacketsCarryTheTransmitterIdTheAskerAndOneRunningCount)
{
    const ite::test::ManualClock clock;
    RcExchange exchange(0x1234, 0);

    const auto announced = exchange.engine().unsolicited(exchange.transmitter());
    ASSERT_EQ(announced.size(), 1u);
    const auto& message = announced[0];
    EXPECT_TRUE(message.valid());
    EXPECT_EQ(message.receiverId(), 0xFFFF) << "to every receiver";
    EXPECT_EQ(message.transmitterId(), 0x1234);
    EXPECT_EQ(message.sequence(), 1) << "the first packet the transmitter sends";
    const Bytes payload(message.payload().begin(), message.payload().end());
    EXPECT_EQ(payload, vectors().at("message_f000"));

    // Profiles take three packets; the request names receiver 0x0102.
    const auto frames = exchange.send(request(0x0400), 0x0102);
    ASSERT_EQ(frames.size(), 3u);
    // Joining is given both ids, so packets meant for another receiver or coming from another
    // transmitter would not pass as this reply.
    const auto profiles = ite::test::joinReply(frames, 0x1234, 0x0102);
    ASSERT_TRUE(profiles);
    EXPECT_EQ(profiles->code, 0x8400);
    EXPECT_EQ(frames[0].sequence(), 2) << "the count runs on from the message";
    EXPECT_EQ(frames[2].sequence(), 4);

    const auto next = exchange.send(request(0x0101), 5);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].receiverId(), 5);
    // The count belongs to the transmitter and not to the receiver asked for: 1 went to the
    // message, 2 to 4 to the profiles, so 5 comes next. That the receiver's id is also 5 is
    // chance.
    EXPECT_EQ(next[0].sequence(), 5);
}

} // namespace
