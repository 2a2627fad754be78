// The camera object as the host sees it: its interface slots, the encoder
// numbers it takes, the commit of pending changes, and its binding to the
// receiver that serves its transmitter.

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "camera/CameraManager.h"
#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"
#include "tests/support/ReceiverFixture.h"
#include "tests/support/SentCommands.h"

namespace {

using namespace ite;

constexpr uint16_t kSetOsd = 0x0185;
constexpr uint16_t kSetVideoOsd = 0x04C0;
constexpr uint16_t kSetChannel = 0x0082;

// Receiver 0 streaming from transmitter 466 on channel 2, its start-up
// exchange done, and a camera object bound to it.
class CameraManagerTest : public test::ReceiverFixture {
protected:
    void SetUp() override
    {
        ReceiverFixture::SetUp();
        beacon(466, 2, { { 0, 90 }, { 1, 90 } });
        rx = watched(0);
        ASSERT_TRUE(eventually([&] { return streamingFrom(rx, 466) && configured(rx); }));
        camera = &bind(rx);
    }

    // The commands receiver 0 sent since the last call.
    std::vector<uint16_t> newlySent()
    {
        const std::vector<uint16_t> all = test::sentCodes(*emulator().receiver(0));
        std::vector<uint16_t> fresh(all.begin() + static_cast<std::ptrdiff_t>(seen_), all.end());
        seen_ = all.size();
        return fresh;
    }

    std::shared_ptr<RxDevice> rx;
    CameraManager* camera = nullptr;

private:
    std::size_t seen_ = 0;
};

TEST_F(CameraManagerTest, AnswersTheCameraInterfacesAndThePluginBase)
{
    for (const qvpl::QV_GUID* id : { &qvcip::IID_BaseCameraManager, &qvcip::IID_BaseCameraManager2,
             &qvcip::IID_BaseCameraManager3, &qvpl::IID_PluginInterface }) {
        EXPECT_EQ(camera->queryInterface(*id), static_cast<void*>(camera));
        EXPECT_EQ(camera->releaseRef(), 1);
    }
    for (const qvpl::QV_GUID* id :
        { &qvcip::IID_CameraDiscoveryManager, &qvcip::IID_CameraMediaEncoder, &qvcip::IID_StreamReader }) {
        EXPECT_EQ(camera->queryInterface(*id), nullptr);
        EXPECT_EQ(camera->addRef(), 2);
        EXPECT_EQ(camera->releaseRef(), 1);
    }
}

TEST_F(CameraManagerTest, TheHostOperationsWithoutEffectAnswerAndTouchNothing)
{
    int count = 0;
    EXPECT_EQ(camera->getEncoderCount(&count), 0);
    EXPECT_EQ(count, 2);
    unsigned int caps = 0;
    EXPECT_EQ(camera->getCameraCapabilities(&caps), 0);
    EXPECT_EQ(caps, 0x4280u);
    EXPECT_EQ(camera->setCredentials("admin", "secret"), 0);
    EXPECT_EQ(camera->setAudioEnabled(1), 0);
    EXPECT_EQ(camera->getPtzManager(), nullptr);
    EXPECT_EQ(camera->getCameraMotionDataProvider(), nullptr);
    EXPECT_EQ(camera->getCameraRelayIOManager(), nullptr);

    auto* reader = reinterpret_cast<qvcip::DtsArchiveReader*>(0x10);
    auto* periods = reinterpret_cast<qvcip::TimePeriods*>(0x20);
    EXPECT_EQ(camera->createDtsArchiveReader(&reader), qvcip::NotImplemented);
    EXPECT_EQ(camera->find(nullptr, &periods), qvcip::NotImplemented);
    EXPECT_EQ(camera->setMotionMask(nullptr), qvcip::NotImplemented);
    EXPECT_EQ(reader, reinterpret_cast<qvcip::DtsArchiveReader*>(0x10));
    EXPECT_EQ(periods, reinterpret_cast<qvcip::TimePeriods*>(0x20));

    char text[4] = { 'x', 'x', 'x', 'x' };
    camera->getLastErrorString(text);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(text[1], 'x');
    camera->getLastErrorString(nullptr);
}

TEST_F(CameraManagerTest, EncoderNumbersOutsideZeroAndOneAndAnUnboundCameraAreRefused)
{
    qvcip::CameraMediaEncoder* encoder = nullptr;
    EXPECT_EQ(camera->getEncoder(2, &encoder), qvcip::BadEncoderNumber);
    EXPECT_EQ(camera->getEncoder(-1, &encoder), qvcip::BadEncoderNumber);
    EXPECT_EQ(encoder, nullptr);

    rx->shutdown();
    EXPECT_EQ(camera->rxDevice(), nullptr);
    EXPECT_EQ(camera->getEncoder(0, &encoder), qvcip::NoData);
    EXPECT_EQ(camera->getEncoder(2, &encoder), qvcip::NoData);
    EXPECT_EQ(encoder, nullptr);
}

TEST_F(CameraManagerTest, KeepsTheRecordTakenAtConstructionWhenUnbound)
{
    const qvcip::CameraInfo taken = rx->getCameraInfo();
    rx->shutdown();
    qvcip::CameraInfo info;
    EXPECT_EQ(camera->getCameraInfo(&info), 0);
    EXPECT_EQ(std::memcmp(&info, &taken, sizeof info), 0);
    EXPECT_STREQ(info.auxiliaryData, "0,466,201000");
    EXPECT_EQ(camera->txID(), 466u);
}

TEST_F(CameraManagerTest, ACommitSendsTheOnScreenDisplayBeforeTheChannel)
{
    newlySent();
    camera->setWantedChannel(5);
    camera->needUpdate(CameraManager::kChannelGroup);
    camera->needUpdate(0x103); // the low 8 bits: the display group
    camera->updateSettings();
    EXPECT_EQ(newlySent(), (std::vector<uint16_t> { kSetOsd, kSetVideoOsd, kSetVideoOsd, kSetChannel }));

    // Both marks were cleared.
    camera->updateSettings();
    EXPECT_TRUE(newlySent().empty());
}

TEST_F(CameraManagerTest, ACommitOfTheCurrentChannelSendsNothingAndClearsTheMark)
{
    newlySent();
    camera->setWantedChannel(2);
    camera->needUpdate(CameraManager::kChannelGroup);
    camera->updateSettings();
    camera->setWantedChannel(5); // no longer marked
    camera->updateSettings();
    EXPECT_TRUE(newlySent().empty());
}

TEST_F(CameraManagerTest, ACommitOnAnUnboundCameraKeepsItsMarks)
{
    camera->setWantedChannel(4);
    camera->needUpdate(CameraManager::kChannelGroup);
    camera->needUpdate(CameraManager::kOsdGroup);
    camera->detach();
    newlySent();
    camera->updateSettings();
    EXPECT_TRUE(newlySent().empty());

    camera->bind(rx);
    camera->updateSettings();
    EXPECT_EQ(newlySent(), (std::vector<uint16_t> { kSetOsd, kSetVideoOsd, kSetVideoOsd, kSetChannel }));
}

TEST_F(CameraManagerTest, RebindingClearsTheOldReceiversLinkSoItsShutdownKeepsTheNewBinding)
{
    // Receiver 0 keeps its transmitter object and its link to the camera
    // while receiver 1 takes the transmitter over: the state a host's
    // re-binding meets when the old receiver has not yet let go.
    rx->requestStop();
    rx->stopWatchDog();
    rxSyncManager.unlock(466);
    const auto other = watched(1);
    ASSERT_TRUE(eventually([&] { return streamingFrom(other, 466); }));
    EXPECT_EQ(rx->camera(), camera);

    EXPECT_TRUE(camera->bind(other));
    EXPECT_EQ(camera->rxDevice(), other);
    EXPECT_EQ(other->camera(), camera);
    EXPECT_EQ(rx->camera(), nullptr);

    rx->shutdown();
    EXPECT_EQ(camera->rxDevice(), other);

    camera->detach();
    EXPECT_EQ(camera->rxDevice(), nullptr);
    EXPECT_EQ(other->camera(), nullptr);
}

// A receiver is chosen for a camera before its mutex is taken; by then its
// search may have let the transmitter go, or found another.
TEST_F(CameraManagerTest, OnlyAReceiverThatStillServesTheTransmitterIsBound)
{
    beacon(467, 4, { { 1, 90 } });
    const auto other = watched(1);
    ASSERT_TRUE(eventually([&] { return streamingFrom(other, 467); }));
    EXPECT_FALSE(camera->bind(other));
    EXPECT_EQ(camera->rxDevice(), nullptr);
    EXPECT_EQ(other->camera(), nullptr);
    EXPECT_EQ(rx->camera(), nullptr);

    // A camera made on a receiver that has let its transmitter go.
    const auto idle = receiver(2);
    CameraManager& late = bind(idle);
    EXPECT_FALSE(late.servedBy(idle));
    EXPECT_TRUE(camera->bind(rx));
    EXPECT_TRUE(camera->servedBy(rx));
}

} // namespace
