// A camera whose receiver is unplugged and plugged back in, as the host sees
// it through its polls: listed again soon after the stick is back, without
// waiting for the next receiver scan.

#include <gtest/gtest.h>

#include "tests/plugin/DiscoveryFixture.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;

using DiscoveryRecovery = test::DiscoveryFixture;

TEST_F(DiscoveryRecovery, AReplugListsTheCameraAgainBeforeTheNextScan)
{
    onAir(466, 2, { { 0, 80 } });
    plug(0);
    ASSERT_EQ(pollFor(1).size(), 1u);
    const auto scanned = manager().lastScanTime();

    ::testing::internal::CaptureStderr();
    emulator().removeReceiver(0);
    EXPECT_TRUE(pollFor(0).empty());
    pass(10s);
    plug(0);
    const auto pluggedIn = Clock::get().steadyNow();
    const auto listed = pollFor(1);
    const auto back = Clock::get().steadyNow();
    ::testing::internal::GetCapturedStderr();

    ASSERT_EQ(listed.size(), 1u);
    EXPECT_STREQ(listed[0].uid, "466");
    EXPECT_LE(back - pluggedIn, 15s);
    EXPECT_EQ(manager().lastScanTime(), scanned) << "found again by its own watchdog, not by a rescan";
    EXPECT_EQ(registered(0)->rxID(), 0);
    RecordProperty("listedAgainSeconds", std::to_string(std::chrono::duration<double>(back - pluggedIn).count()));
}

} // namespace
