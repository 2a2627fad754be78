// The live stream reader over an emulated transmitter: the frames it hands
// out and the stream it reads per encoder, the frame-rate and frame-size
// watches that give the receiver up, interrupts, and the bound of one call.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "camera/StreamReader.h"
#include "camera/VideoPacket.h"
#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"
#include "tests/camera/StreamFixture.h"
#include "ts/TsPids.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;

constexpr char kNoData[] = "[stream] Cam: 466; no data\n";
// Longer than any wait the reader may make on its own, shorter than the
// 10 s wait an unanswered interrupt would cost.
constexpr auto kPrompt = 5s;

std::vector<uint8_t> bytesOf(const qvcip::MediaDataPacket& packet)
{
    const auto* data = static_cast<const uint8_t*>(packet.data());
    return { data, data + packet.dataSize() };
}

class StreamReaderTest : public test::StreamFixture {
protected:
    // The reader's next call, on a host thread of its own.
    std::future<std::pair<int, test::HostRef<qvcip::MediaDataPacket>>> nextAsync(StreamReader& reader)
    {
        return std::async(std::launch::async, [&reader] { return next(reader); });
    }
    using Call = std::future<std::pair<int, test::HostRef<qvcip::MediaDataPacket>>>;
    // A new reader of encoder 0 whose call waits for a frame on the
    // receiver, once it streams again and the camera is bound to it.
    std::pair<test::HostRef<StreamReader>, Call> waitingCall()
    {
        EXPECT_TRUE(eventually([&] { return streaming(); }));
        EXPECT_TRUE(camera->bind(rx));
        auto reader = this->reader(0);
        if (!reader)
            return {};
        auto call = nextAsync(*reader);
        // Nothing on the air: the call waits its 10 s unless woken.
        EXPECT_TRUE(callWaits());
        return { std::move(reader), std::move(call) };
    }
    bool cameraUnbound() const { return camera->rxDevice() == nullptr; }
    // Once a call waits for a frame on the receiver.
    bool callWaits()
    {
        return eventually([&] { return rx->reader()->frameWaiters() > 0; });
    }
    // How often a line was printed, once it has shown up at all: the
    // capture reads the output on a thread of its own.
    std::size_t printedTimes(const std::string& line)
    {
        out.waitFor(line, kPrompt);
        return out.count(line);
    }
    // A frame queued now is the reader's next packet.
    void expectNextQueuedDelivered(StreamReader& reader, std::size_t bytes)
    {
        const auto frame = queueFrame(kVideoPid0, bytes);
        const auto [result, packet] = next(reader);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(bytesOf(*packet), frame->data);
    }
};

TEST(StreamReaderPid, EncoderOneReadsPid0x131AndEveryOtherNumber0x111)
{
    const std::pair<int, uint16_t> cases[] = { { 0, 0x111 }, { 1, 0x131 }, { 2, 0x111 }, { -1, 0x111 } };
    for (const auto& [number, pid] : cases) {
        test::HostRef<StreamReader> reader(new StreamReader(nullptr, number));
        EXPECT_EQ(reader->pid(), pid) << "encoder " << number;
    }
}

TEST(StreamReaderInterfaces, AnswersTheStreamReaderAndThePluginBase)
{
    test::HostRef<StreamReader> reader(new StreamReader(nullptr, 0));
    for (const qvpl::QV_GUID* id : { &qvcip::IID_StreamReader, &qvpl::IID_PluginInterface }) {
        EXPECT_EQ(reader->queryInterface(*id), static_cast<void*>(reader.get()));
        EXPECT_EQ(reader->releaseRef(), 1);
    }
    for (const qvpl::QV_GUID* id :
        { &qvcip::IID_CameraMediaEncoder, &qvcip::IID_MediaDataPacket, &qvcip::IID_BaseCameraManager })
        EXPECT_EQ(reader->queryInterface(*id), nullptr);
}

TEST_F(StreamReaderTest, EachEncoderHandsOutItsOwnStreamsFrames)
{
    const auto main = synthetic(30, 3000, 1500);
    const auto second = synthetic(30, 3000, 400);
    stream({ { 0x111, main }, { 0x131, second } });
    for (const auto& [number, track] : { std::pair { 0, main }, std::pair { 1, second } }) {
        const auto reader = this->reader(number);
        ASSERT_TRUE(reader);
        for (int i = 0; i < 10; ++i) {
            const auto [result, packet] = next(*reader);
            ASSERT_EQ(result, 0) << "encoder " << number;
            const std::vector<uint8_t> data = bytesOf(*packet);
            const auto& units = track->units();
            EXPECT_NE(
                std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.data == data; }), units.end())
                << "encoder " << number << ", frame " << i;
        }
    }
}

TEST_F(StreamReaderTest, AQueuedFrameBecomesAPacketWithItsBytesTimeAndGapFlag)
{
    stream({});
    const auto reader = this->reader(0);
    ASSERT_TRUE(reader);
    const std::pair<uint32_t, unsigned int> cases[] = { { 0, 0 }, { ContentPacket::kFlagFramesDropped, 0x10 } };
    for (const auto& [frameFlags, packetFlags] : cases) {
        const auto frame = queueFrame(kVideoPid0, 777, frameFlags);
        const auto [result, packet] = next(*reader);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(bytesOf(*packet), frame->data);
        EXPECT_EQ(packet->timestamp(), static_cast<uint64_t>(kTimestamp));
        EXPECT_EQ(packet->flags(), packetFlags) << "frame flags " << frameFlags;
    }
}

TEST_F(StreamReaderTest, AFrameAbove2097151BytesIsRefusedAndTheReceiverGivenUp)
{
    struct Case {
        std::size_t bytes;
        bool delivered;
    };
    for (const Case& c : { Case { 2097151, true }, Case { 2097152, false } }) {
        SCOPED_TRACE(c.bytes);
        if (!camera) {
            stream({});
        } else {
            ASSERT_TRUE(eventually([&] { return streaming(); }));
            camera->bind(rx);
        }
        const auto reader = this->reader(0);
        ASSERT_TRUE(reader);
        queueFrame(kVideoPid0, c.bytes);
        const auto [result, packet] = next(*reader);
        const std::string line
            = "REZ930_WARNING: Large frame (" + std::to_string(c.bytes) + ") detected. Rx Device will be reloaded: \n";
        if (c.delivered) {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(packet->dataSize(), c.bytes);
            EXPECT_EQ(out.count("Large frame"), 0u);
        } else {
            EXPECT_EQ(result, qvcip::NoData);
            EXPECT_EQ(packet, nullptr);
            EXPECT_EQ(printedTimes(line), 1u);
            EXPECT_EQ(printedTimes(kNoData), 1u);
            EXPECT_TRUE(cameraUnbound());
        }
    }
}

namespace {
void* refuse(std::size_t) noexcept
{
    return nullptr;
}
} // namespace

TEST_F(StreamReaderTest, AFrameWithoutMemoryIsAMissingFrameWithOneWarning)
{
    stream({});
    const auto reader = this->reader(0);
    ASSERT_TRUE(reader);
    queueFrame(kVideoPid0, 5000);
    const VideoPacket::Allocator saved = VideoPacket::setAllocator(&refuse);
    const auto [result, packet] = next(*reader);
    VideoPacket::setAllocator(saved);
    EXPECT_EQ(result, qvcip::NoData);
    EXPECT_EQ(packet, nullptr);
    EXPECT_EQ(printedTimes("REZ930_WARNING: "), 1u);
    EXPECT_EQ(printedTimes(kNoData), 1u);
    // The stream goes on.
    expectNextQueuedDelivered(*reader, 5000);
}

TEST_F(StreamReaderTest, AnInterruptEndsTheWaitAndIsThenForgotten)
{
    stream({});
    const auto reader = this->reader(0);
    ASSERT_TRUE(reader);
    auto call = nextAsync(*reader);
    // Nothing on the air: without the interrupt the call waits 10 s.
    ASSERT_TRUE(callWaits());
    reader->interrupt();
    ASSERT_EQ(call.wait_for(kPrompt), std::future_status::ready);
    const auto [result, packet] = call.get();
    EXPECT_EQ(result, qvcip::NoData);
    EXPECT_EQ(packet, nullptr);
    EXPECT_EQ(printedTimes(kNoData), 1u);
    expectNextQueuedDelivered(*reader, 100);
}

// Landing before the call (or between its check of the flag and its wait),
// the interrupt still ends the call's first fetch, but costs no frame.
TEST_F(StreamReaderTest, AnInterruptWithoutAWaiterEndsTheNextFetchAndKeepsItsFrame)
{
    stream({});
    const auto reader = this->reader(0);
    ASSERT_TRUE(reader);

    // A queued frame is taken by the interrupted call and handed out by the
    // next one, before the frames queued after it.
    const auto taken = queueFrame(kVideoPid0, 100);
    reader->interrupt();
    EXPECT_EQ(next(*reader).first, qvcip::NoData);
    const auto later = queueFrame(kVideoPid0, 150);
    for (const auto& frame : { taken, later }) {
        const auto [result, packet] = next(*reader);
        ASSERT_EQ(result, 0);
        EXPECT_EQ(bytesOf(*packet), frame->data);
    }
    // Interrupted again while it holds the frame, a call still loses nothing.
    queueFrame(kVideoPid0, 170);
    reader->interrupt();
    EXPECT_EQ(next(*reader).first, qvcip::NoData);
    reader->interrupt();
    EXPECT_EQ(next(*reader).first, qvcip::NoData);
    const auto [result, packet] = next(*reader);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(packet->dataSize(), 170u);
    expectNextQueuedDelivered(*reader, 200);

    // With nothing queued, the fetch does not wait.
    reader->interrupt();
    auto call = nextAsync(*reader);
    ASSERT_EQ(call.wait_for(kPrompt), std::future_status::ready);
    EXPECT_EQ(call.get().first, qvcip::NoData);
    expectNextQueuedDelivered(*reader, 300);
}

// A receiver that lets the camera go while a call waits may go on to stream
// another transmitter: what it queues then is not this camera's.
TEST_F(StreamReaderTest, AFrameQueuedOnceTheReceiverLetTheCameraGoIsNotHandedOut)
{
    stream({});
    const auto reader = this->reader(0);
    ASSERT_TRUE(reader);
    auto call = nextAsync(*reader);
    ASSERT_TRUE(callWaits());
    rx->shutdown();
    queueFrame(kVideoPid0, 100);
    ASSERT_EQ(call.wait_for(kPrompt), std::future_status::ready);
    const auto [result, packet] = call.get();
    EXPECT_EQ(result, qvcip::NoData);
    EXPECT_EQ(packet, nullptr);
}

TEST_F(StreamReaderTest, AnInterruptOnAnUnboundCameraChangesNothing)
{
    stream({});
    const auto reader = this->reader(0);
    ASSERT_TRUE(reader);
    camera->detach();
    reader->interrupt();
    EXPECT_EQ(next(*reader).first, qvcip::NoData);
    EXPECT_EQ(printedTimes(kNoData), 1u);

    camera->bind(rx);
    expectNextQueuedDelivered(*reader, 100);
}

// A call waits on the receiver it found bound; once the camera has lost it
// (unbound, or the receiver gave its transmitter up), an interrupt still ends
// that wait.
TEST_F(StreamReaderTest, AnInterruptEndsAWaitOnAReceiverTheCameraHasLost)
{
    const struct {
        const char* name;
        void (*lose)(CameraManager&, RxDevice&);
    } cases[] = {
        { "camera unbound", [](CameraManager& bound, RxDevice&) { bound.detach(); } },
        { "receiver shut down", [](CameraManager&, RxDevice& receiver) { receiver.shutdown(); } },
    };
    stream({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [reader, call] = waitingCall();
        ASSERT_TRUE(reader);
        c.lose(*camera, *rx);
        ASSERT_TRUE(cameraUnbound());
        reader->interrupt();
        ASSERT_EQ(call.wait_for(kPrompt), std::future_status::ready);
        EXPECT_EQ(call.get().first, qvcip::NoData);
    }
}

// A call that waits for a frame on its receiver when that receiver goes
// (its reader stopped, the receiver shut down, the device unplugged) returns
// at once, without an interrupt; when the camera is bound to another
// receiver meanwhile, the same call goes on waiting there and hands out that
// receiver's frame. The device goes last: it stays unplugged.
TEST_F(StreamReaderTest, AWaitOnAReceiverThatGoesEndsAtOnce)
{
    const struct {
        const char* name;
        // Makes the receiver go; a receiver the camera is bound to instead,
        // if any.
        std::function<std::shared_ptr<RxDevice>()> lose;
    } cases[] = {
        { "reader stopped",
            [&] {
                rx->reader()->stop();
                return std::shared_ptr<RxDevice>();
            } },
        { "receiver shut down",
            [&] {
                rx->shutdown();
                return std::shared_ptr<RxDevice>();
            } },
        { "camera bound to another receiver",
            [&] {
                sim::Link heard;
                heard.strength = 90;
                tx->setLink(1, heard);
                auto other = receiver(1);
                EXPECT_TRUE(other->open());
                other->lockAndStart(kChannel, kTxID);
                EXPECT_TRUE(eventually([&] { return other->reader()->isReading(); }));
                // A receiver that has not found the camera yet ends the
                // call rather than taking the wait over.
                EXPECT_TRUE(eventually([&] { return other->hasCamera(); }));
                EXPECT_TRUE(camera->bind(other));
                return other;
            } },
        { "device unplugged",
            [&] {
                ::testing::internal::CaptureStderr();
                emulator().removeReceiver(0);
                ::testing::internal::GetCapturedStderr();
                return std::shared_ptr<RxDevice>();
            } },
    };
    stream({});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [reader, call] = waitingCall();
        ASSERT_TRUE(reader);
        const std::shared_ptr<RxDevice> other = c.lose();
        if (other) {
            ASSERT_TRUE(eventually([&] { return other->reader()->frameWaiters() > 0; }));
            auto frame = std::make_shared<ContentPacket>();
            frame->data.assign(321, 7);
            other->reader()->queueFrame(kVideoPid0, frame);
        }
        const bool ended = call.wait_for(kPrompt) == std::future_status::ready;
        if (!ended)
            reader->interrupt();
        ASSERT_TRUE(ended);
        const auto [result, packet] = call.get();
        if (other) {
            ASSERT_EQ(result, 0);
            EXPECT_EQ(packet->dataSize(), 321u);
        } else {
            EXPECT_EQ(result, qvcip::NoData);
        }
    }
}

// The other stream's frames wake the wait again and again; the call ends
// once 10 s have passed on the monotonic clock, whatever the system clock
// does meanwhile.
TEST_F(StreamReaderTest, ACallEndsAfterTenSecondsEvenWhenTheSystemClockIsSetBack)
{
    stream({ { 0x111, synthetic(30, 3000, 300) } });
    const auto reader = this->reader(1);
    ASSERT_TRUE(reader);
    const auto start = fastClock.steadyNow();
    auto call = nextAsync(*reader);
    ASSERT_TRUE(callWaits());
    fastClock.shiftSystemClock(-1h);
    // An hour of the fast clock is three real minutes: a call still running
    // after 30 is ended so that the test can fail.
    const bool ended = call.wait_for(30s) == std::future_status::ready;
    const auto elapsed = fastClock.steadyNow() - start;
    if (!ended)
        reader->interrupt();
    ASSERT_TRUE(ended);
    const auto [result, packet] = call.get();
    EXPECT_EQ(result, qvcip::NoData);
    EXPECT_EQ(packet, nullptr);
    EXPECT_GE(elapsed, 10s);
    EXPECT_LT(elapsed, 1h);
    EXPECT_EQ(printedTimes(kNoData), 1u);
}

TEST_F(StreamReaderTest, WithTheWatchOffNoRateIsEverReported)
{
    settings.maxFramesPerSecond = -1;
    stream({ { 0x111, synthetic(150, 600, 200) } });
    const auto reader = this->reader(0);
    ASSERT_TRUE(reader);
    // Over two seconds of frames at 150 a second.
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(next(*reader).first, 0) << "frame " << i;
    EXPECT_EQ(out.count("Frames per second"), 0u);
}

TEST_F(StreamReaderTest, AStreamAboveTheRateLimitGivesTheReceiverUpForTheReadersLife)
{
    settings.maxFramesPerSecond = 100;
    stream({ { 0x111, synthetic(150, 600, 200) } });
    const auto reader = this->reader(0);
    ASSERT_TRUE(reader);
    int delivered = 0;
    while (next(*reader).first == 0 && delivered < 1000)
        ++delivered;
    // Refused once the first full second has been counted.
    EXPECT_GE(delivered, 100);
    EXPECT_LT(delivered, 1000);
    out.waitFor("Frames per second overflow detected: ");
    const std::string text = out.text();
    EXPECT_TRUE(std::regex_search(text,
        std::regex("REZ930_WARNING: Frames per second overflow detected: "
                   "(1[0-9][0-9]|[2-9][0-9][0-9])\n")))
        << text;
    EXPECT_TRUE(cameraUnbound());

    // Found again and bound again: this reader still refuses, a new one
    // streams.
    ASSERT_TRUE(eventually([&] { return streaming(); }));
    camera->bind(rx);
    EXPECT_EQ(next(*reader).first, qvcip::NoData);
    EXPECT_TRUE(cameraUnbound());
    ASSERT_TRUE(eventually([&] { return streaming(); }));
    camera->bind(rx);
    const auto fresh = this->reader(0);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(next(*fresh).first, 0);
}

} // namespace
