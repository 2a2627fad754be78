// The media encoder: the geometry it reports, the readers it hands out and
// when it refuses them, and the settings operations it does not support.

#include <algorithm>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "camera/CameraManager.h"
#include "camera/MediaEncoder.h"
#include "receiver/RxDevice.h"
#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"
#include "tests/camera/StreamFixture.h"
#include "tests/support/SentCommands.h"

namespace {

using namespace ite;

// A camera bound to a receiver that has not found a transmitter: no
// hardware, no threads.
class MediaEncoderIdle : public ::testing::Test {
protected:
    // Each call makes a new encoder on the fixture's camera, and the HostRef takes over its first
    // reference. Tests hold the result in a local, so it is let go before the fixture destroys the
    // camera.
    test::HostRef<MediaEncoder> encoder(int number)
    {
        return test::HostRef<MediaEncoder>(new MediaEncoder(camera.get(), number));
    }

    // Declared before the camera because members are initialized in declaration order and the
    // camera's initializer takes this receiver.
    std::shared_ptr<RxDevice> rx = std::make_shared<RxDevice>(0);
    std::unique_ptr<CameraManager> camera = std::make_unique<CameraManager>(rx);
};

TEST_F(MediaEncoderIdle, ReportsTheBuiltInGeometryWithoutATransmitter)
{
    struct Case {
        int encoder;
        int width;
        int height;
    };
    for (const Case& c : { Case { 0, 1920, 1080 }, Case { 1, 640, 360 } }) {
        qvcip::ResolutionInfo list[2];
        // Goes in as 0 and must come back as 1 with one entry filled, so the incoming value does
        // not act as the room in the list.
        int count = 0;
        EXPECT_EQ(encoder(c.encoder)->getResolutionList(list, &count), 0);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(list[0].width, c.width) << "encoder " << c.encoder;
        EXPECT_EQ(list[0].height, c.height) << "encoder " << c.encoder;
        EXPECT_EQ(list[0].maxFps, 30.0f);
        // The second slot must keep its initial 0, which shows that the call writes no further
        // than the one entry it counts.
        EXPECT_EQ(list[1].width, 0);
    }
    int bitrate = 0;
    EXPECT_EQ(encoder(0)->getMaxBitrate(&bitrate), 0);
    EXPECT_EQ(bitrate, 12000);
}

TEST_F(MediaEncoderIdle, RefusesReadersWithoutATransmitterAndAnswersNothingUnbound)
{
    const auto enc = encoder(0);
    qvcip::LiveStreamConfig config;
    // Only compared, never dereferenced. Being non-null, it also reveals a refusal that stores
    // null in the output.
    auto* const untouched = reinterpret_cast<qvcip::StreamReader*>(0x40);

    // Bound, but the receiver streams from no transmitter.
    qvcip::StreamReader* reader = untouched;
    // This call has no result code, so null is its only way to refuse; the configured variant
    // returns NoData and leaves the caller's pointer alone.
    EXPECT_EQ(enc->getLiveStreamReader(), nullptr);
    EXPECT_EQ(enc->getConfiguredLiveStreamReader(&config, &reader), qvcip::NoData);
    EXPECT_EQ(reader, untouched);
    // A null configuration is reported as InvalidParams even though there is no stream either, so
    // the argument check wins over NoData. The same order must hold after the detach below.
    EXPECT_EQ(enc->getConfiguredLiveStreamReader(nullptr, &reader), qvcip::InvalidParams);

    // From here the encoder outlives its camera's binding: the resolution list, which a bound
    // camera gives even without a transmitter, now answers NoData too.
    camera->detach();
    // Nonzero starting values, so that clearing the outputs on failure would show as well as
    // filling them.
    qvcip::ResolutionInfo info { 7, 8, 9.0f };
    int count = 99;
    EXPECT_EQ(enc->getResolutionList(&info, &count), qvcip::NoData);
    EXPECT_EQ(count, 99);
    EXPECT_EQ(info.width, 7);
    EXPECT_EQ(enc->getLiveStreamReader(), nullptr);
    EXPECT_EQ(enc->getConfiguredLiveStreamReader(&config, &reader), qvcip::NoData);
    EXPECT_EQ(reader, untouched);
    EXPECT_EQ(enc->getConfiguredLiveStreamReader(nullptr, &reader), qvcip::InvalidParams);
    EXPECT_EQ(reader, untouched);
}

// Every output starts with a recognizable value that must survive the call, since a host may read
// it without looking at the result.
TEST_F(MediaEncoderIdle, TheSettingsOperationsAreNotSupportedAndWriteNothing)
{
    const auto enc = encoder(1);
    float fps = -1.5f;
    EXPECT_EQ(enc->setFps(25.0f, &fps), qvcip::NotImplemented);
    EXPECT_EQ(fps, -1.5f);
    int bitrate = -7;
    EXPECT_EQ(enc->setBitrate(4000, &bitrate), qvcip::NotImplemented);
    EXPECT_EQ(bitrate, -7);
    char url[8] = "keep";
    EXPECT_EQ(enc->getMediaUrl(url), qvcip::NotImplemented);
    EXPECT_STREQ(url, "keep");
    EXPECT_EQ(enc->setResolution(qvcip::Resolution { 1280, 720 }), qvcip::NotImplemented);
    EXPECT_EQ(enc->getAudioFormat(nullptr), qvcip::NotImplemented);
    // Arbitrary values cast into the enums, there only to be compared after the call.
    auto codec = static_cast<qvcip::CompressionType>(3);
    auto pixels = static_cast<qvcip::PixelFormat>(4);
    EXPECT_EQ(enc->getVideoFormat(&codec, &pixels), qvcip::NotImplemented);
    EXPECT_EQ(codec, 3);
    EXPECT_EQ(pixels, 4);
}

TEST_F(MediaEncoderIdle, AnswersTheThreeEncoderInterfacesAndThePluginBase)
{
    const auto enc = encoder(0);
    for (const qvpl::QV_GUID* id : { &qvcip::IID_CameraMediaEncoder, &qvcip::IID_CameraMediaEncoder2,
             &qvcip::IID_CameraMediaEncoder3, &qvpl::IID_PluginInterface }) {
        // A successful query adds a reference, which the next line gives back. The 1 it returns is
        // the reference that enc still holds; skipping the release would let the count climb with
        // each id.
        EXPECT_EQ(enc->queryInterface(*id), static_cast<void*>(enc.get()));
        EXPECT_EQ(enc->releaseRef(), 1);
    }
    for (const qvpl::QV_GUID* id :
        { &qvcip::IID_StreamReader, &qvcip::IID_MediaDataPacket, &qvcip::IID_BaseCameraManager3 })
        EXPECT_EQ(enc->queryInterface(*id), nullptr);
}

// Readers need a receiver that streams from a transmitter, which the idle fixture lacks.
class MediaEncoderStreaming : public test::StreamFixture { };

TEST_F(MediaEncoderStreaming, EveryReaderOfAnEncoderReadsItsStreamAndNoConfigurationIsSent)
{
    // Kept in a variable because its units are what the readers of encoder 1 are checked against
    // below.
    const auto second = synthetic(30, 3000, 400);
    stream({ { 0x111, synthetic(30, 3000, 1500) }, { 0x131, second } });
    const auto first = encoder(1);
    const auto again = encoder(1);
    ASSERT_TRUE(first && again);
    EXPECT_NE(first.get(), again.get());

    // The watchdog may query the transmitter meanwhile; what must not go
    // out is an encoder configuration.
    constexpr uint16_t kSetVideoEncoderConfig = 0x0484;
    // A baseline to compare with at the end, so commands sent while the stream was being set up do
    // not matter.
    const std::size_t sentBefore = test::timesSent(*emulator().receiver(0), kSetVideoEncoderConfig);
    qvcip::LiveStreamConfig config { 320, 240, 99999, 60.0f, 5, 1 };
    qvcip::StreamReader* configured = nullptr;
    ASSERT_EQ(first->getConfiguredLiveStreamReader(&config, &configured), 0);
    // One reader from each way of asking, each from its own encoder object. The HostRefs take over
    // the references, and a null result stays null through the cast, to be caught by the assertion
    // in the loop.
    test::HostRef<StreamReader> readers[] = { test::HostRef<StreamReader>(static_cast<StreamReader*>(configured)),
        test::HostRef<StreamReader>(static_cast<StreamReader*>(again->getLiveStreamReader())) };
    const auto& units = second->units();
    for (const auto& reader : readers) {
        ASSERT_TRUE(reader);
        const auto [result, packet] = next(*reader);
        ASSERT_EQ(result, 0);
        const auto* data = static_cast<const uint8_t*>(packet->data());
        const std::vector<uint8_t> bytes(data, data + packet->dataSize());
        // Any unit of the track is accepted, because the test does not fix where in the live
        // stream a reader starts. The whole frame must match byte for byte, so a truncated one or
        // one from the other track's stream would not pass as a unit of this one.
        EXPECT_NE(
            std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.data == bytes; }), units.end());
    }
    EXPECT_EQ(test::timesSent(*emulator().receiver(0), kSetVideoEncoderConfig), sentBefore);
}

} // namespace
