// The RTSP server's connection bounds and request deadline, on a clock the
// test moves.

#include <gtest/gtest.h>

#include "host/rtsp/RtspConnectionGuard.h"

namespace qvhost {
namespace {

using namespace std::chrono_literals;
using Clock = RtspConnectionGuard::Clock;

class RtspConnectionGuardTest : public ::testing::Test {
protected:
    RtspConnectionGuard guard(std::size_t total, std::size_t perAddress)
    {
        return RtspConnectionGuard({ total, perAddress, 3000ms }, [this] { return now_; });
    }
    // Distinct connection keys.
    const void* connection(int i) const { return &keys_[i]; }

    Clock::time_point now_ {};
    char keys_[16] {};
};

TEST_F(RtspConnectionGuardTest, BoundsConnectionsPerAddressAndInAll)
{
    RtspConnectionGuard g = guard(4, 2);
    struct Case {
        int key;
        const char* address;
        bool admitted;
    };
    const Case cases[] = {
        { 0, "10.0.0.1", true }, { 1, "10.0.0.1", true }, { 2, "10.0.0.1", false }, // its address has two
        { 3, "10.0.0.2", true }, { 4, "10.0.0.3", true }, { 5, "10.0.0.4", false }, // four in all
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.admit(connection(c.key), c.address), c.admitted) << c.key;
    // A closed connection makes room for its address, and in all.
    g.closed(connection(0));
    EXPECT_TRUE(g.admit(connection(6), "10.0.0.1"));
    EXPECT_FALSE(g.admit(connection(7), "10.0.0.5"));
    // Closing one never admitted changes nothing.
    g.closed(connection(2));
    EXPECT_EQ(g.count(), 4u);
}

TEST_F(RtspConnectionGuardTest, ACallerWithoutASessionMustSendAWholeRequestWithinTheDeadline)
{
    RtspConnectionGuard g = guard(8, 8);
    const auto noSession = [](const void*) { return false; };
    ASSERT_TRUE(g.admit(connection(0), "a"));
    ASSERT_TRUE(g.admit(connection(1), "a"));
    ASSERT_TRUE(g.admit(connection(2), "a"));
    now_ += 2s;
    g.answered(connection(1)); // its deadline runs from here
    EXPECT_TRUE(g.expired(noSession).empty());
    now_ += 1s;
    EXPECT_EQ(g.expired(noSession), (std::vector<const void*> { connection(0), connection(2) }));
    // One with a session is left to the session's timeout.
    const auto sessionOn2 = [&](const void* c) { return c == connection(2); };
    EXPECT_EQ(g.expired(sessionOn2), (std::vector<const void*> { connection(0) }));
    now_ += 2s;
    EXPECT_EQ(g.expired(sessionOn2).size(), 2u);
}

TEST_F(RtspConnectionGuardTest, TheBoundInAllLeavesMostDescriptorsToTheRest)
{
    struct Case {
        std::size_t configured;
        std::size_t limit;
        std::size_t total;
    };
    for (const Case& c : { Case { 128, 1024, 128 }, Case { 128, 256, 64 }, Case { 128, 16, 8 }, Case { 4, 1024, 4 } })
        EXPECT_EQ(RtspConnectionGuard::totalFor(c.configured, c.limit), c.total) << c.limit;
}

} // namespace
} // namespace qvhost
