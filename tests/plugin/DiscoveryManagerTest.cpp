/*
 * Exercises a DiscoveryManager that has no receivers, so results depend on the manager alone: its
 * reference counting, the calls it does not support, its empty camera list and the spacing of its
 * receiver scans. The fixture empties the emulated device folder before constructing the manager,
 * and time moves when a test advances the manual clock. Buffers handed to the manager are filled
 * with a marker byte first, so a stray write is noticed.
 */
#include <chrono>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "plugin/DiscoveryManager.h"
#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"
#include "sim/Emulator.h"
#include "tests/support/ManualClock.h"

namespace {

using namespace std::chrono_literals;

// A discovery manager on a manual clock, released through its reference count
// as the host does.
class DiscoveryManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No receiver nodes: the scan finds nothing.
        ite::sim::Emulator::instance().reset();
        ::testing::internal::CaptureStdout(); // the config file lines
        // Starts with one reference, which belongs to the fixture.
        manager_ = new ite::DiscoveryManager();
        ::testing::internal::GetCapturedStdout();
    }
    // A result of 0 also checks the test itself: references it took and did not give back would
    // show here.
    void TearDown() override { EXPECT_EQ(manager_->releaseRef(), 0); }

    // As a member it exists before SetUp runs, so the manager's first scan time is already taken
    // from it.
    ite::test::ManualClock clock_;
    // No delete anywhere: the last releaseRef ends the object's life.
    ite::DiscoveryManager* manager_ = nullptr;
    // findCameras is given no length, so the array has to have the full agreed size.
    std::unique_ptr<qvcip::CameraInfo[]> cameras_ = std::make_unique<qvcip::CameraInfo[]>(qvcip::kCameraArraySize);
};

TEST_F(DiscoveryManagerTest, InstanceIsTheLiveManager)
{
    EXPECT_EQ(ite::DiscoveryManager::Instance, manager_);
}

TEST_F(DiscoveryManagerTest, VendorNameIsSixCharactersAndZero)
{
    // The filler shows where writing stops: eight bytes are compared, six letters, the terminating
    // zero, and one 'x' that must still be there.
    char name[16];
    std::memset(name, 'x', sizeof name);
    manager_->getVendorName(name);
    EXPECT_EQ(std::memcmp(name, "it930x\0x", 8), 0);
}

TEST_F(DiscoveryManagerTest, QueryInterfaceCountsKnownIdsOnly)
{
    for (const qvpl::QV_GUID* id : { &qvcip::IID_CameraDiscoveryManager, &qvpl::IID_PluginInterface }) {
        // A successful query takes a reference for the caller: the count goes from 1 to 2, and the
        // release brings it back to 1.
        EXPECT_EQ(manager_->queryInterface(*id), static_cast<void*>(manager_));
        EXPECT_EQ(manager_->releaseRef(), 1);
    }
    for (const qvpl::QV_GUID* id :
        { &qvcip::IID_BaseCameraManager, &qvcip::IID_StreamReader, &qvcip::IID_MediaDataPacket }) {
        EXPECT_EQ(manager_->queryInterface(*id), nullptr);
        // addRef returning 2 proves the count was still 1 after the refused query.
        EXPECT_EQ(manager_->addRef(), 2); // unchanged by the failed query
        EXPECT_EQ(manager_->releaseRef(), 1);
    }
}

TEST_F(DiscoveryManagerTest, UnsupportedSlotsTouchNothing)
{
    qvcip::CameraInfo info;
    std::memset(static_cast<void*>(&info), 0x5A, sizeof info);
    const unsigned char packet[4] = { 1, 2, 3, 4 };
    // A marker address, compared later but not dereferenced.
    char* models = reinterpret_cast<char*>(0x1);
    int count = 12345;
    EXPECT_EQ(manager_->fromMDNSData("10.0.0.1", packet, 4, &info), qvcip::NotImplemented);
    EXPECT_EQ(manager_->fromUpnpData("<xml/>", 6, &info), qvcip::NotImplemented);
    EXPECT_EQ(manager_->getReservedModelList(&models, &count), qvcip::NotImplemented);
    EXPECT_EQ(count, 12345);
    EXPECT_EQ(models, reinterpret_cast<char*>(0x1));
    const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
    for (size_t i = 0; i < sizeof info; ++i)
        ASSERT_EQ(bytes[i], 0x5A) << i;
}

TEST_F(DiscoveryManagerTest, EmptyRegistryListsNothingAndWritesNothing)
{
    std::memset(static_cast<void*>(cameras_.get()), 0x33, sizeof(qvcip::CameraInfo) * 2);
    EXPECT_EQ(manager_->findCameras(cameras_.get(), "0.0.0.0"), 0);
    EXPECT_EQ(manager_->checkHostAddress(cameras_.get(), "192.0.2.7", "user", "secret"), 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(cameras_.get());
    for (size_t i = 0; i < sizeof(qvcip::CameraInfo) * 2; ++i)
        ASSERT_EQ(bytes[i], 0x33) << i;
}

TEST_F(DiscoveryManagerTest, RescanAtMostEvery120Seconds)
{
    // Construction already sets a scan time, yet the first findCameras must scan regardless of the
    // interval, hence the difference of exactly 5 s below.
    const auto constructed = manager_->lastScanTime();

    // The first call scans even well within 120 s of construction.
    clock_.advance(5s);
    manager_->findCameras(cameras_.get(), nullptr);
    const auto firstScan = manager_->lastScanTime();
    EXPECT_EQ(firstScan - constructed, 5s);

    // Advances add up from the last scan: 119999, 120000, then 120001 ms, where the scan happens.
    // The count then starts afresh, so 120000 ms is again too early and 1 ms more is enough. The
    // limit is strictly greater than 120000.
    const struct {
        std::chrono::milliseconds advance;
        bool rescans;
    } steps[] = {
        { 119999ms, false },
        { 1ms, false }, // exactly 120000 ms: not yet
        { 1ms, true }, // 120001 ms
        { 120000ms, false },
        { 1ms, true },
    };
    auto last = firstScan;
    for (const auto& step : steps) {
        clock_.advance(step.advance);
        manager_->findCameras(cameras_.get(), nullptr);
        if (step.rescans) {
            EXPECT_EQ(manager_->lastScanTime(), clock_.systemNow());
            // Later steps without a rescan are compared with this time, so it has to follow each
            // scan.
            last = manager_->lastScanTime();
        } else {
            EXPECT_EQ(manager_->lastScanTime(), last);
        }
    }
}

} // namespace
