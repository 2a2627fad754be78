// The receiver object without its watchdog: open, statistics and the signal
// test, one channel test over a recorded stream, streaming start and
// shutdown, and the camera record. Streams are finite, so every listen ends
// with its stream and the manual clock never needs to move.

#include <cerrno>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "camera/CameraManager.h"
#include "rc/TxDevice.h"
#include "receiver/RxDevice.h"
#include "receiver/RxSyncManager.h"
#include "receiver/Settings.h"
#include "sim/DriverRequests.h"
#include "sim/RcFramer.h"
#include "tests/support/EmulatorFixture.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TsPackets.h"
#include "tests/ts/EmulatedCapture.h"

namespace {

using namespace ite;
using test::Packet;

// Has to be the table's frequency for channel 1, because the tests broadcast on this frequency but
// tune by channel number.
constexpr uint32_t kChannel1KHz = 189000;

// A return-channel transport packet from transmitter txID, as the air
// carries it.
Packet rcPacket(uint16_t txID)
{
    // Only the first frame is taken, which is enough to carry the transmitter id.
    const sim::RcFrame frame = sim::RcFramer(txID).split(sim::RcFramer::command(0xF000, 0), 0xFFFF).front();
    Packet packet = test::makePacket(test::on(0x201));
    // The frame goes in right behind the 4-byte transport header, so it must fit in the remaining
    // 184 bytes.
    std::memcpy(packet.data() + 4, frame.bytes.data(), frame.bytes.size());
    return packet;
}

qvcip::CameraInfo zeroRecord()
{
    qvcip::CameraInfo info;
    // Clears the padding as well as the fields, because the tests compare whole records with
    // memcmp.
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    return info;
}

Packet damaged(Packet packet)
{
    // Byte 20 lies behind the header, so the packet still arrives on its PID and only its content
    // is wrong.
    packet[20] ^= 0x01;
    return packet;
}

Packet withTransportError(Packet packet)
{
    // The top bit of byte 1 is the transport error indicator of an MPEG transport packet.
    packet[1] |= 0x80;
    return packet;
}

class RxDeviceTest : public test::EmulatorFixture {
protected:
    // A signal on frequencyKHz whose stream, after the reader's priming,
    // holds these packets and ends.
    void broadcastPackets(uint32_t frequencyKHz, const std::vector<Packet>& packets, sim::Signal signal = {})
    {
        broadcast(frequencyKHz, test::afterPriming(test::concat(packets)), signal);
    }

    // Opens the receiver; the device API's line on standard error is kept
    // off the test output.
    static bool openQuietly(RxDevice& device)
    {
        ::testing::internal::CaptureStderr();
        const bool opened = device.open();
        ::testing::internal::GetCapturedStderr();
        return opened;
    }

    test::ManualClock clock;
    // Taken when the fixture is built, which happens anew for each test and before its body can
    // change anything.
    Settings savedSettings = settings;
    void TearDown() override
    {
        // The settings are global, so a minimum strength set by one test would otherwise decide
        // what counts as a good signal in the next.
        settings = savedSettings;
        EmulatorFixture::TearDown();
    }
};

TEST_F(RxDeviceTest, AReceiverNeverWatchedTouchesNoDevice)
{
    // The inner scope makes the destructor run before the second count, so a close from a receiver
    // that was never opened would be noticed.
    const auto before = emulator().calls();
    {
        RxDevice device(0);
        EXPECT_FALSE(device.hasCamera());
        // Channel 16 lies just past the table's 0 to 15 and stands for no channel chosen yet.
        EXPECT_EQ(device.channel(), 16);
        EXPECT_FALSE(device.transmitter());
    }
    const auto after = emulator().calls();
    EXPECT_EQ(after.open, before.open);
    EXPECT_EQ(after.close, before.close);
    EXPECT_EQ(after.ioctl, before.ioctl);
}

TEST_F(RxDeviceTest, AMissingNodeLeavesTheReceiverClosed)
{
    RxDevice device(5);
    EXPECT_FALSE(openQuietly(device));
    const auto before = emulator().calls();
    // On a closed receiver stats must return without a device call, which the unchanged ioctl
    // count shows.
    device.stats();
    EXPECT_EQ(emulator().calls().ioctl, before.ioctl);
    EXPECT_FALSE(device.signalPresent());
}

TEST_F(RxDeviceTest, OnlyTheLowEightBitsOfTheIdReachTheDevice)
{
    // The low eight bits of 256 are 0, so this opens the node of receiver 0, while rxID still
    // reports the full 256.
    RxDevice device(256);
    ASSERT_TRUE(openQuietly(device));
    EXPECT_EQ(device.rxID(), 256);
    EXPECT_STREQ(device.rxInfo().model, "IT930x emulated receiver");
    EXPECT_EQ(calls().front(), 'O');
}

TEST_F(RxDeviceTest, GoodNeedsPresenceAndAStrengthAboveTheMinimum)
{
    struct Case {
        int minStrength;
        bool present;
        uint8_t strength;
        bool good;
    };
    // The strength must exceed the minimum, so 70 fails against 70 and 71 passes. A negative
    // minimum acts as 70, whereas 0 is taken as it stands and lets a strength of 1 through. With a
    // minimum of 100, even full strength is not good.
    const Case cases[] = {
        { 70, true, 70, false },
        { 70, true, 71, true },
        { 70, false, 100, false },
        { -5, true, 70, false },
        { -5, true, 71, true },
        { 0, true, 1, true },
        { 0, true, 0, false },
        { 100, true, 100, false },
    };
    RxDevice device(0);
    ASSERT_TRUE(openQuietly(device));
    for (const Case& c : cases) {
        settings.minStrength = c.minStrength;
        broadcast(kChannel1KHz, {}, sim::Signal { c.present, 55, c.strength, 0 });
        int channel = -1, strength = -1, txID = -1;
        // Tunes channel 1; the stream is empty, so the test itself fails.
        EXPECT_FALSE(device.testChannel(1, channel, strength, txID));
        // The getters below report what this call reads, so it must come after the tuning.
        device.stats();
        EXPECT_EQ(device.signalStrength(), c.strength);
        EXPECT_EQ(device.signalQuality(), 55);
        EXPECT_EQ(device.signalPresent(), c.present);
        EXPECT_EQ(device.good(), c.good) << c.minStrength << " " << c.present << " " << int { c.strength };
        EXPECT_EQ(channel, -1); // outputs untouched on failure
    }
}

TEST_F(RxDeviceTest, UnreadableStatisticsArePrintedAndCountAsNoSignal)
{
    broadcast(kChannel1KHz);
    RxDevice device(0);
    ASSERT_TRUE(openQuietly(device));
    int channel, strength, txID;
    // Called only to tune the receiver. The result is ignored, since the empty stream lets the
    // test find no transmitter.
    device.testChannel(1, channel, strength, txID);
    device.stats();
    // The signal has to be good first, or the false after the fault would prove nothing.
    ASSERT_TRUE(device.good());

    sim::Faults faults;
    faults.ioctlErrors[sim::request::kGetSignal] = EIO;
    rx->setFaults(faults);
    ::testing::internal::CaptureStdout();
    device.stats();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "DTV_GetStatistic failed: 65\n");
    // A failed read does not keep the last values: strength and quality drop to 0, and the signal
    // is no longer present or good.
    EXPECT_EQ(device.signalStrength(), 0);
    EXPECT_EQ(device.signalQuality(), 0);
    EXPECT_FALSE(device.signalPresent());
    EXPECT_FALSE(device.good());
}

// Only the first RC packet queued on the channel counts.
TEST_F(RxDeviceTest, TheFirstQueuedPacketDecidesTheChannel)
{
    struct Case {
        const char* what;
        std::vector<Packet> packets;
        int txID; // 0: the channel is silent
    };
    // The first packet is final even when it is unusable. A valid packet from 466 behind a damaged
    // one, or behind id 0 or 0xFFFF, does not rescue the channel.
    const Case cases[] = {
        { "a transmitter", { rcPacket(466), rcPacket(0) }, 466 },
        { "id 0 first", { rcPacket(0), rcPacket(466) }, 0 },
        { "id 0xFFFF first", { rcPacket(0xFFFF), rcPacket(466) }, 0 },
        { "damaged first", { damaged(rcPacket(9)), rcPacket(466) }, 0 },
        { "transport error first", { withTransportError(rcPacket(9)), rcPacket(466) }, 0 },
        { "video only", { test::makePacket(test::on(0x111)) }, 0 },
    };
    RxDevice device(0);
    ASSERT_TRUE(openQuietly(device));
    for (const Case& c : cases) {
        // The same open receiver goes through all cases, so nothing left over from one broadcast
        // may affect the next.
        broadcastPackets(kChannel1KHz, c.packets);
        int channel = -1, strength = -1, txID = -1;
        EXPECT_EQ(device.testChannel(1, channel, strength, txID), c.txID != 0) << c.what;
        // The outputs are looked at only on success, because a failed test leaves them untouched.
        if (c.txID != 0) {
            EXPECT_EQ(txID, c.txID) << c.what;
            EXPECT_EQ(channel, 1);
            EXPECT_EQ(strength, 90);
            EXPECT_EQ(device.channel(), 1);
        }
        // Capture is stopped again after every test.
        EXPECT_FALSE(rx->state().capturing) << c.what;
    }
}

TEST_F(RxDeviceTest, ChannelsOutsideTheTableTune150MHz)
{
    broadcastPackets(150000, { rcPacket(42) });
    RxDevice device(0);
    ASSERT_TRUE(openQuietly(device));
    // 16 is the first index above the table and -1 lies below it. Both tune 150000 kHz with 6000
    // kHz bandwidth, yet the channel handed back is the index that was asked for, not a corrected
    // one.
    for (const int index : { 16, -1 }) {
        int channel = 0, strength = 0, txID = 0;
        ASSERT_TRUE(device.testChannel(index, channel, strength, txID)) << index;
        EXPECT_EQ(channel, index);
        EXPECT_EQ(txID, 42);
        EXPECT_EQ(rx->state().tuning.frequencyKHz, 150000u);
        EXPECT_EQ(rx->state().tuning.bandwidthKHz, 6000u);
    }
}

TEST_F(RxDeviceTest, AChannelWithoutLockOrGoodSignalIsNotListenedTo)
{
    RxDevice device(0);
    ASSERT_TRUE(openQuietly(device));
    // Full quality does not make up for strength: 70 is not above the minimum, so the waiting
    // packet from transmitter 7 is never read.
    broadcastPackets(kChannel1KHz, { rcPacket(7) }, sim::Signal { true, 100, 70, 0 });
    int channel = -1, strength = -1, txID = -1;
    const auto before = emulator().calls();
    EXPECT_FALSE(device.testChannel(1, channel, strength, txID)); // strength not above 70
    EXPECT_FALSE(device.testChannel(2, channel, strength, txID)); // nothing on the air
    // An unchanged read count shows that the receiver gave up before listening, not that it
    // listened and found nothing.
    EXPECT_EQ(emulator().calls().read, before.read);
    EXPECT_FALSE(rx->state().capturing);
}

// Receiver 3 streaming transmitter 466 found on channel 1, with a camera
// object bound.
class StreamingReceiver : public RxDeviceTest {
protected:
    void SetUp() override
    {
        // The base comes first, since the emulator and the air it sets up are used right below.
        RxDeviceTest::SetUp();
        // The node must exist before the device opens it, and the fixture keeps a hold on it so
        // that its state can still be read after the device is gone.
        node3 = emulator().addReceiver(3, air);
        broadcastPackets(kChannel1KHz, { rcPacket(466) });
        device = std::make_shared<RxDevice>(3);
        ASSERT_TRUE(openQuietly(*device));
        // As the search does it.
        int channel, strength, txID;
        ASSERT_TRUE(device->testChannel(1, channel, strength, txID));
        ::testing::internal::CaptureStdout();
        // The transmitter is claimed for receiver 3 before streaming starts, so that no second
        // receiver takes it in between.
        ASSERT_TRUE(rxSyncManager.lock(3, 466));
        ASSERT_TRUE(device->lockAndStart(1, 466));
        printed = ::testing::internal::GetCapturedStdout();
    }
    void TearDown() override
    {
        // The camera goes before the device it is bound to, and the device before the emulator.
        // The unlock keeps transmitter 466 from staying claimed in the global manager for the next
        // test; it also runs after tests whose shutdown has already released it.
        camera.reset();
        device.reset();
        rxSyncManager.unlock(466);
        RxDeviceTest::TearDown();
    }

    std::shared_ptr<sim::Receiver> node3;
    std::shared_ptr<RxDevice> device;
    std::unique_ptr<CameraManager> camera;
    std::string printed;
};

TEST_F(StreamingReceiver, StreamsFromTheTransmitterItFound)
{
    // The line comes from lockAndStart or the lock before it; both run inside the capture in
    // SetUp.
    EXPECT_EQ(printed, "[search] Rx 3; Found camera 466 FINAL\n");
    EXPECT_TRUE(device->hasCamera());
    ASSERT_TRUE(device->transmitter());
    EXPECT_EQ(device->transmitter()->txID(), 466);
    const sim::ReceiverState state = node3->state();
    EXPECT_EQ(state.tuning.frequencyKHz, kChannel1KHz);
    EXPECT_TRUE(state.capturing);
}

TEST_F(StreamingReceiver, TheCameraRecordNamesTransmitterReceiverAndFrequency)
{
    const qvcip::CameraInfo info = device->getCameraInfo();
    EXPECT_STREQ(info.modelName, "466");
    EXPECT_STREQ(info.uid, "466");
    EXPECT_STREQ(info.url, "localhost:466");
    // The three numbers are the receiver id, the transmitter id and the frequency in kHz, in that
    // order.
    EXPECT_STREQ(info.auxiliaryData, "3,466,189000");
    // Built up from a zeroed record, so the byte comparison also proves that no other field is set
    // and that nothing but zeros follows the texts.
    qvcip::CameraInfo expected = zeroRecord();
    std::strcpy(expected.modelName, "466");
    std::strcpy(expected.uid, "466");
    std::strcpy(expected.url, "localhost:466");
    std::strcpy(expected.auxiliaryData, "3,466,189000");
    EXPECT_EQ(std::memcmp(&info, &expected, sizeof info), 0);
}

// After shutdown the receiver is free for another search: transmitter, camera binding and claim
// are gone, but the device itself is not closed.
TEST_F(StreamingReceiver, ShutdownLetsTheTransmitterAndTheCameraGo)
{
    // Building the camera object binds it to the receiver in both directions, as the two pointer
    // checks below show.
    camera = std::make_unique<CameraManager>(device);
    EXPECT_EQ(camera->txID(), 466u);
    EXPECT_EQ(camera->rxDevice(), device);
    EXPECT_EQ(device->camera(), camera.get());

    device->shutdown();
    EXPECT_FALSE(device->hasCamera());
    EXPECT_FALSE(device->transmitter());
    EXPECT_EQ(device->camera(), nullptr);
    // -1 means that no receiver holds the transmitter any more.
    EXPECT_EQ(rxSyncManager.isLocked(466), -1);
    // The camera object lives on, unbound, with the record it was made with.
    EXPECT_EQ(camera->rxDevice(), nullptr);
    EXPECT_STREQ(camera->cameraInfo().auxiliaryData, "3,466,189000");
    // The chip stays open and tuned; only capture stopped.
    const sim::ReceiverState state = node3->state();
    EXPECT_FALSE(state.capturing);
    EXPECT_EQ(state.tuning.frequencyKHz, kChannel1KHz);
    EXPECT_NE(state.events.back().kind, sim::Event::Kind::Close);
    // Nothing is left to describe.
    const qvcip::CameraInfo info = device->getCameraInfo();
    const qvcip::CameraInfo zero = zeroRecord();
    EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
}

TEST_F(StreamingReceiver, DestructionClosesTheDevice)
{
    // No camera was made in this test, so the fixture holds the last reference and the reset runs
    // the destructor. The destructor must stop capture before it closes the device, which leaves
    // Close as the last event.
    device.reset();
    const sim::ReceiverState state = node3->state();
    EXPECT_FALSE(state.capturing);
    EXPECT_EQ(state.events.back().kind, sim::Event::Kind::Close);
}

} // namespace
