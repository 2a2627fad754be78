#pragma once
// A camera bound to receiver 0, which streams from transmitter 466 on
// channel 2 sending the video a test gives, on the fast clock; and the host's
// references to encoders and readers, released when they go.

#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "camera/CameraManager.h"
#include "camera/MediaEncoder.h"
#include "camera/StreamReader.h"
#include "receiver/Settings.h"
#include "sdk/MediaDataPacket.h"
#include "tests/support/ReceiverFixture.h"
#include "ts/ContentPacket.h"
#include "ts/DevReader.h"

namespace ite::test {

// What the host holds: one reference, given back at the end.
template <typename T> struct HostRelease {
    void operator()(T* object) const
    {
        if (object)
            object->releaseRef();
    }
};
template <typename T> using HostRef = std::unique_ptr<T, HostRelease<T>>;

class StreamFixture : public ReceiverFixture {
protected:
    static constexpr uint16_t kTxID = 466;
    static constexpr int kChannel = 2;

    // After the receivers' threads have ended, which read the settings.
    void TearDown() override
    {
        ReceiverFixture::TearDown();
        settings.maxFramesPerSecond = savedLimit_;
    }

    explicit StreamFixture(int clockFactor = kClockFactor)
        : ReceiverFixture(clockFactor)
    {
    }

    // Streams the tracks (PID → track), or no video at all, and binds a
    // camera to the receiver.
    void stream(const std::vector<sim::TsMuxer::Elementary>& video, int channel = kChannel)
    {
        tx = beacon(kTxID, channel, { { 0, 90 } });
        if (!video.empty())
            tx->setVideo(video);
        rx = watched(0);
        ASSERT_TRUE(eventually([&] { return streaming(); }));
        camera = &bind(rx);
    }

    // The receiver has found the transmitter and its reader thread runs
    // (it registers itself a moment after the search has ended).
    bool streaming() const { return streamingFrom(rx, kTxID) && rx->reader()->isReading(); }

    HostRef<MediaEncoder> encoder(int number)
    {
        qvcip::CameraMediaEncoder* raw = nullptr;
        EXPECT_EQ(camera->getEncoder(number, &raw), 0);
        return HostRef<MediaEncoder>(static_cast<MediaEncoder*>(raw));
    }
    HostRef<StreamReader> reader(int number)
    {
        const auto enc = encoder(number);
        return HostRef<StreamReader>(enc ? static_cast<StreamReader*>(enc->getLiveStreamReader()) : nullptr);
    }
    // The next packet the reader hands out, with the host's result code.
    static std::pair<int, HostRef<qvcip::MediaDataPacket>> next(StreamReader& reader)
    {
        qvcip::MediaDataPacket* raw = nullptr;
        const int result = reader.getNextData(&raw);
        return { result, HostRef<qvcip::MediaDataPacket>(raw) };
    }

    // Puts a frame on the receiver's frame queue of pid as frame assembly
    // would, for frames of megabytes (which the emulated stream would take
    // long to carry) or with flags assembly sets only under load.
    std::shared_ptr<ContentPacket> queueFrame(
        uint16_t pid, std::size_t bytes, uint32_t flags = 0, int64_t timestamp = kTimestamp)
    {
        auto frame = std::make_shared<ContentPacket>();
        frame->data.resize(bytes);
        for (std::size_t i = 0; i < bytes; ++i)
            frame->data[i] = static_cast<uint8_t>(i * 7 + bytes);
        frame->flags = flags;
        frame->timestamp = timestamp;
        rx->reader()->queueFrame(pid, frame);
        return frame;
    }
    static constexpr int64_t kTimestamp = 1767225600123456;

    std::shared_ptr<sim::Transmitter> tx;
    std::shared_ptr<RxDevice> rx;
    CameraManager* camera = nullptr;

private:
    const int32_t savedLimit_ = settings.maxFramesPerSecond;
};

} // namespace ite::test
