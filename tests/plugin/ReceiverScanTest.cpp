// The receiver scan: device node names to receiver ids, the registry the
// scan keeps in step with the device folder, and the camera list built from
// the receivers that serve a transmitter.

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/RxDevNames.h"
#include "tests/plugin/DiscoveryFixture.h"

namespace {

using namespace ite;

TEST(DeviceNodeName, ReceiverIdIsTheNumberAfterThePrefix)
{
    const struct {
        const char* name;
        unsigned int id;
    } cases[] = {
        { "usb-it930x0", 0 }, { "usb-it930x12", 12 }, { "usb-it930x012", 12 }, // leading zeros
        { "xusb-it930x3", 3 }, // the prefix in the middle
        { "usb-it930x", 0 }, // no digits
        { "usb-it930xab", 0 }, { "usb-it930x7b", 7 },
        { "usb-it930x65536", 65536 }, // the receiver keeps the low 16 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(RxDevice::dev2id(c.name), c.id) << c.name;
}

class ReceiverScan : public test::DiscoveryFixture { };

TEST_F(ReceiverScan, ListsTheNamesThatHoldThePrefixInFolderOrder)
{
    plug(12);
    plug(0);
    emulator().addDirectoryEntry("xusb-it930x3");
    emulator().addDirectoryEntry("usb-it913x1"); // another family
    std::vector<std::string> names { "left over" };
    getRxDevNames(names);
    EXPECT_EQ(names, (std::vector<std::string> { "usb-it930x0", "usb-it930x12", "xusb-it930x3" }));
}

TEST_F(ReceiverScan, RegistersOneReceiverPerIdInAscendingOrderEachWithItsWatchdog)
{
    plug(12);
    plug(0);
    emulator().addDirectoryEntry("xusb-it930x3"); // no device behind it
    emulator().addDirectoryEntry("usb-it930x012"); // receiver 12 again
    EXPECT_TRUE(poll().empty());

    std::vector<int> ids;
    for (const auto& [id, rx] : manager().receivers()) {
        ids.push_back(id);
        EXPECT_EQ(rx->rxID(), id);
    }
    EXPECT_EQ(ids, (std::vector<int> { 0, 3, 12 }));
    const auto receivers = manager().receivers();
    EXPECT_TRUE(eventually([&] { return receivers.at(0)->watchDogRunning() && receivers.at(12)->watchDogRunning(); }));
    EXPECT_FALSE(receivers.at(3)->watchDogRunning());
}

TEST_F(ReceiverScan, ASecondScanLeavesARunningWatchdogAlone)
{
    const auto node = plug(0);
    poll();
    const std::shared_ptr<RxDevice> rx = registered(0);
    ASSERT_TRUE(eventually([&] { return rx->watchDogRunning(); }));

    manager().scan_2();
    manager().scan_2();
    EXPECT_EQ(registered(0), rx);
    EXPECT_EQ(emulator().calls().open, 1u);
}

// A watchdog can be started again once stopped, but the scan does not do it:
// a receiver being torn down stays stopped.
TEST_F(ReceiverScan, AScanLeavesAStoppedReceiverStopped)
{
    const auto node = plug(0);
    poll();
    const std::shared_ptr<RxDevice> rx = registered(0);
    ASSERT_TRUE(eventually([&] { return rx->watchDogRunning(); }));
    rx->stopWatchDog();

    manager().scan_2();
    pass(std::chrono::seconds(1));
    EXPECT_FALSE(rx->watchDogRunning());
    EXPECT_TRUE(rx->stopRequested());
    EXPECT_EQ(emulator().calls().open, 1u);
}

TEST_F(ReceiverScan, ANodeThatFailedToOpenIsOpenedByTheNextScan)
{
    const auto node = plug(0);
    node->edit([](sim::ReceiverState& state) { state.faults.openError = EBUSY; });
    poll();
    const std::shared_ptr<RxDevice> rx = registered(0);
    // Every scan after the failed watchdog has ended tries again.
    ASSERT_TRUE(eventually([&] {
        manager().scan_2();
        return emulator().calls().open >= 2;
    }));
    EXPECT_FALSE(rx->watchDogRunning());

    node->edit([](sim::ReceiverState& state) { state.faults.openError = 0; });
    ASSERT_TRUE(eventually([&] {
        manager().scan_2();
        return rx->watchDogRunning();
    }));
    EXPECT_EQ(registered(0), rx);
    EXPECT_EQ(manager().receivers().size(), 1u);
}

// No thread to be had for a watchdog: the host's poll goes through, one line
// says why, and the receiver waits like one whose device failed to open, for
// the next scan, which starts it. A camera asked for by its record meanwhile
// comes once the receiver serves it.
TEST_F(ReceiverScan, AWatchdogThreadThatCannotStartIsStartedByTheNextScan)
{
    onAir(466, 2, { { 0, 80 } });
    plug(0);
    qv::utils::thread::failNextStarts(1);
    EXPECT_TRUE(poll().empty());
    qv::utils::thread::failNextStarts(0);
    EXPECT_TRUE(out.waitFor("REZ930_ERROR: Rx 0: cannot start its watchdog thread: "));
    const std::shared_ptr<RxDevice> rx = registered(0);
    ASSERT_TRUE(rx);
    EXPECT_FALSE(rx->watchDogRunning());
    EXPECT_EQ(emulator().calls().open, 0u);

    // A camera creation that adds the receiver it names, and a scan, each
    // without a thread: neither throws.
    qv::utils::thread::failNextStarts(2);
    EXPECT_EQ(manager().createCameraManager(record("466", "1,466,201000")), nullptr);
    manager().scan_2();
    qv::utils::thread::failNextStarts(0);
    EXPECT_EQ(out.count("cannot start its watchdog thread"), 3u);

    manager().scan_2();
    ASSERT_TRUE(eventually([&] { return rx->watchDogRunning(); }));
    ASSERT_EQ(pollFor(1).size(), 1u);
    qvcip::BaseCameraManager* camera = manager().createCameraManager(record("466", "0,466,201000"));
    ASSERT_NE(camera, nullptr);
    camera->releaseRef();
}

TEST_F(ReceiverScan, ListsTheRecordsOfTheReceiversThatServeATransmitterPackedFromTheFirst)
{
    plug(0);
    plug(1);
    plug(2);
    onAir(466, 0, { { 1, 90 } });
    onAir(467, 1, { { 2, 90 } });
    const std::vector<qvcip::CameraInfo> listed = pollFor(2);
    ASSERT_EQ(listed.size(), 2u);

    const struct {
        const char* id;
        const char* url;
        const char* location;
    } expected[] = {
        { "466", "localhost:466", "1,466,177000" },
        { "467", "localhost:467", "2,467,189000" },
    };
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_STREQ(listed[i].modelName, expected[i].id);
        EXPECT_STREQ(listed[i].uid, expected[i].id);
        EXPECT_STREQ(listed[i].url, expected[i].url);
        EXPECT_STREQ(listed[i].auxiliaryData, expected[i].location);
        EXPECT_EQ(listed[i].firmware[0], 0);
    }
    EXPECT_FALSE(manager().receivers().at(0)->hasCamera());
}

} // namespace
