// Camera objects from the records a host stored: one object per transmitter,
// bound to whichever receiver serves it, and hints for the receivers that do
// not serve it yet.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "camera/CameraManager.h"
#include "receiver/RxHintManager.h"
#include "sim/DriverRequests.h"
#include "tests/plugin/DiscoveryFixture.h"

namespace {

using namespace ite;

class CameraCreation : public test::DiscoveryFixture {
protected:
    CameraManager* create(const qvcip::CameraInfo& info)
    {
        return static_cast<CameraManager*>(manager().createCameraManager(info));
    }
};

TEST_F(CameraCreation, TheExampleRecordOfAnUnscannedReceiverGivesAHintAndTheReceiver)
{
    plug(3);
    qvcip::CameraInfo info = record("466", "3,466,189000");
    std::snprintf(info.modelName, sizeof info.modelName, "466");
    std::snprintf(info.url, sizeof info.url, "localhost:466");

    EXPECT_EQ(manager().createCameraManager(info), nullptr);
    const auto hints = rxHintManager.getHintsByRx(3);
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0].txID, 466);
    EXPECT_EQ(hints[0].channel, 1);
    const std::shared_ptr<RxDevice> rx = registered(3);
    ASSERT_NE(rx, nullptr);
    EXPECT_TRUE(eventually([&] { return rx->watchDogRunning(); }));
}

TEST_F(CameraCreation, TheLocationTextGivesAHintOnlyWithThreeWholeNumbers)
{
    // Receivers 40 and up: no other test of this process hints them.
    const struct {
        const char* identity;
        const char* location;
        int rxID; // the receiver hinted and created, or -1
        int txID;
        int channel;
    } cases[] = {
        { "470", "40,470,189000", 40, 470, 1 },
        { "abc", "41,471,177000", 41, 471, 0 }, // the identity is not a number: transmitter 0
        { "472", "42,472", -1, 0, 0 }, // two numbers
        { "473", "43,473,150000", 43, 473, -1 }, // a frequency outside the table
        { "474", "-44,474,177000", 44, 474, 0 }, // a minus sign only separates
        { "475", "rx45 tx475 at 473000 kHz", 45, 475, 15 },
        { "476", "46,476,99999999999", -1, 0, 0 }, // beyond int
        { "477", "", -1, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        const std::size_t before = manager().receivers().size();
        EXPECT_EQ(manager().createCameraManager(record(c.identity, c.location)), nullptr);
        if (c.rxID < 0) {
            EXPECT_EQ(manager().receivers().size(), before);
            continue;
        }
        const auto hints = rxHintManager.getHintsByRx(c.rxID);
        ASSERT_EQ(hints.size(), 1u);
        EXPECT_EQ(hints[0].txID, c.txID);
        EXPECT_EQ(hints[0].channel, c.channel);
        EXPECT_NE(registered(c.rxID), nullptr);
    }
    EXPECT_EQ(manager().receivers().size(), 5u);
}

TEST_F(CameraCreation, AHintOutsideTheChannelTableIsTestedOnceAt150000)
{
    const auto node = plug(11);
    EXPECT_EQ(manager().createCameraManager(record("480", "11,480,150000")), nullptr);
    ASSERT_TRUE(out.waitFor("[search] Rx: 11; Search failed\n"));
    const std::vector<uint32_t> tuned = tunings(*node);
    ASSERT_FALSE(tuned.empty());
    EXPECT_EQ(tuned.front(), 150000u);
    EXPECT_EQ(std::count(tuned.begin(), tuned.end(), 150000u), 1);
}

TEST_F(CameraCreation, OneObjectPerTransmitterWithAReferenceForEveryCall)
{
    plug(0);
    onAir(466, 0, { { 0, 90 } });
    const auto listed = pollFor(1);
    ASSERT_EQ(listed.size(), 1u);

    CameraManager* first = create(listed[0]);
    CameraManager* second = create(listed[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // The list's reference and the two callers'.
    EXPECT_EQ(first->addRef(), 4);
    EXPECT_EQ(first->releaseRef(), 3);

    EXPECT_EQ(first->txID(), 466u);
    EXPECT_EQ(first->rxDevice(), registered(0));
    EXPECT_EQ(registered(0)->camera(), first);
    qvcip::CameraInfo info;
    first->getCameraInfo(&info);
    EXPECT_EQ(std::memcmp(&info, &listed[0], sizeof info), 0);
    first->releaseRef();
    second->releaseRef();
}

TEST_F(CameraCreation, ATransmitterThatMovedComesBackAsTheSameObjectOnItsNewReceiver)
{
    plug(0);
    plug(1);
    const auto tx = onAir(466, 0, { { 0, 90 } });
    const auto listed = pollFor(1);
    ASSERT_EQ(listed.size(), 1u);
    CameraManager* camera = create(listed[0]);
    ASSERT_NE(camera, nullptr);
    const std::shared_ptr<RxDevice> rx0 = registered(0);
    const std::shared_ptr<RxDevice> rx1 = registered(1);

    // Receiver 0 loses it; receiver 1 hears it on another channel.
    tx->setLink(0, sim::Link { .strength = 0 });
    tx->setLink(1, sim::Link { .strength = 90 });
    tx->setChannel(5);
    ASSERT_TRUE(eventually([&] { return streamingFrom(rx1, 466); }));
    EXPECT_EQ(camera->rxDevice(), nullptr);

    CameraManager* again = create(record("466", listed[0].auxiliaryData));
    EXPECT_EQ(again, camera);
    EXPECT_EQ(camera->rxDevice(), rx1);
    EXPECT_EQ(rx1->camera(), camera);
    EXPECT_EQ(rx0->camera(), nullptr);
    // The old receiver letting go of whatever it finds next leaves the
    // camera on its new one.
    rx0->shutdown();
    EXPECT_EQ(camera->rxDevice(), rx1);
    camera->releaseRef();
    again->releaseRef();
}

} // namespace
