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
#include "plugin/Settings.h"
#include "sdk/MediaDataPacket.h"
#include "tests/device/ReceiverFixture.h"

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

    void TearDown() override
    {
        settings = savedSettings_;
        ReceiverFixture::TearDown();
    }

    // Streams the tracks (PID → track) and binds a camera to the receiver.
    void stream(const std::vector<sim::TsMuxer::Elementary>& video)
    {
        tx = beacon(kTxID, kChannel, {{0, 90}});
        tx->setVideo(video);
        rx = watched(0);
        ASSERT_TRUE(eventually([&] { return streamingFrom(rx, kTxID); }));
        camera = &bind(rx);
    }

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
        return {result, HostRef<qvcip::MediaDataPacket>(raw)};
    }

    std::shared_ptr<sim::Transmitter> tx;
    std::shared_ptr<RxDevice> rx;
    CameraManager* camera = nullptr;

private:
    const Settings savedSettings_ = settings;
};

} // namespace ite::test
