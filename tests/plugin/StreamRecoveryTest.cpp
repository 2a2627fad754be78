// A camera's video after an outage, as a host sees it that keeps pulling
// frames and binds the camera again whenever its encoder gives it no stream
// reader: how soon after a receiver has found the transmitter (again) the
// video flows, on the fast clock.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "camera/CameraManager.h"
#include "camera/VideoPacket.h"
#include "sdk/CameraMediaEncoder.h"
#include "sdk/MediaDataPacket.h"
#include "sdk/ResultCodes.h"
#include "sdk/StreamReader.h"
#include "sim/Faults.h"
#include "sim/Link.h"
#include "sim/Overlap.h"
#include "tests/plugin/DiscoveryFixture.h"
#include "ts/DevReader.h"

namespace {

using namespace ite;
using namespace std::chrono_literals;

constexpr uint16_t kTxID = 466;
// Video must flow this soon after a receiver has found the transmitter.
constexpr auto kVideoLimit = 3s;

// One host thread pulling encoder 0 of a camera as the reference host does:
// after three calls without a frame it asks for a new stream reader, and
// while the encoder gives it none it wants the camera bound again.
class HostStream {
public:
    struct Frame {
        std::chrono::steady_clock::time_point at;
        unsigned int flags;
    };

    // The camera is bound: the host keeps the encoder it gives for good.
    explicit HostStream(CameraManager& camera)
    {
        qvcip::CameraMediaEncoder* encoder = nullptr;
        EXPECT_EQ(camera.getEncoder(0, &encoder), qvcip::NoError);
        encoder_ = static_cast<qvcip::CameraMediaEncoder2*>(encoder);
        if (encoder_)
            thread_ = std::thread([this] { run(); });
    }
    ~HostStream()
    {
        stop_.store(true);
        while (thread_.joinable() && !finished_.load()) {
            {
                std::lock_guard lock(readerMutex_);
                if (reader_)
                    reader_->interrupt();
            }
            std::this_thread::sleep_for(1ms);
        }
        if (thread_.joinable())
            thread_.join();
        if (reader_)
            reader_->releaseRef();
        if (encoder_)
            encoder_->releaseRef();
    }
    HostStream(const HostStream&) = delete;
    HostStream& operator=(const HostStream&) = delete;

    bool wantsCamera() const { return wantsCamera_.load(); }
    // The first frame delivered after the clock's time since, if any; with
    // marked, the first that carries the mark that frames were lost.
    std::optional<Frame> firstAfter(std::chrono::steady_clock::time_point since, bool marked = false) const
    {
        std::lock_guard lock(framesMutex_);
        for (const Frame& frame : frames_) {
            if (frame.at > since && (!marked || (frame.flags & VideoPacket::kFlagAfterGap)))
                return frame;
        }
        return std::nullopt;
    }

private:
    static constexpr auto kMissPause = 100ms;
    static constexpr int kMissesBeforeReopen = 3;

    void run()
    {
        int misses = 0;
        while (!stop_.load()) {
            if (!reader_ && !openReader()) {
                Clock::get().sleepFor(kMissPause);
                continue;
            }
            qvcip::MediaDataPacket* packet = nullptr;
            if (reader_->getNextData(&packet) == qvcip::NoError && packet) {
                misses = 0;
                std::lock_guard lock(framesMutex_);
                frames_.push_back({ Clock::get().steadyNow(), packet->flags() });
                packet->releaseRef();
                continue;
            }
            if (++misses >= kMissesBeforeReopen) {
                misses = 0;
                std::lock_guard lock(readerMutex_);
                reader_->releaseRef();
                reader_ = nullptr;
            }
            Clock::get().sleepFor(kMissPause);
        }
        finished_.store(true);
    }
    bool openReader()
    {
        qvcip::StreamReader* reader = encoder_->getLiveStreamReader();
        wantsCamera_.store(reader == nullptr);
        std::lock_guard lock(readerMutex_);
        reader_ = reader;
        return reader != nullptr;
    }

    qvcip::CameraMediaEncoder2* encoder_ = nullptr;
    std::atomic<bool> stop_ { false };
    std::atomic<bool> finished_ { false };
    std::atomic<bool> wantsCamera_ { false };
    // Guards reader_ against the interrupts of the destructor; the stream
    // thread alone replaces it.
    std::mutex readerMutex_;
    qvcip::StreamReader* reader_ = nullptr;
    mutable std::mutex framesMutex_;
    std::vector<Frame> frames_;
    std::thread thread_;
};

class StreamRecovery : public test::DiscoveryFixture {
protected:
    // A transmitter with video, announcing itself often enough for every
    // channel test to hear it.
    std::shared_ptr<sim::Transmitter> sending(uint16_t id, int channel, const std::map<uint16_t, uint8_t>& heardBy)
    {
        auto tx = transmitter(id, channel, heardBy);
        tx->setRcPeriod(250ms);
        onAirIds_.push_back(id);
        return tx;
    }
    void TearDown() override
    {
        DiscoveryFixture::TearDown();
        for (const uint16_t id : onAirIds_)
            rxSyncManager.unlock(id);
    }

    // The receiver of the registry that streams txID, if any.
    std::shared_ptr<RxDevice> servingOf(uint16_t txID) const
    {
        for (const auto& [id, rx] : manager_->receivers()) {
            if (streamingFrom(rx, txID))
                return rx;
        }
        return nullptr;
    }

    // The host's main loop: polls, and binds the camera again while its
    // stream wants it, until done holds or the test gives up.
    template <typename Done> bool host(HostStream& stream, const qvcip::CameraInfo& record, Done done)
    {
        return eventually([&] {
            if (done())
                return true;
            poll();
            if (stream.wantsCamera()) {
                if (qvcip::BaseCameraManager* again = manager().createCameraManager(record))
                    again->releaseRef();
            }
            pass(10ms);
            return done();
        });
    }

    // The record of txID, once cameras are listed.
    qvcip::CameraInfo recordOf(uint16_t txID, std::size_t cameras)
    {
        for (const qvcip::CameraInfo& info : pollFor(cameras)) {
            if (std::string(info.uid) == std::to_string(txID))
                return info;
        }
        ADD_FAILURE() << "no record of " << txID;
        return {};
    }

private:
    std::vector<uint16_t> onAirIds_;
};

// Each outage takes the camera's video away; once a receiver has found the
// transmitter again, its video reaches the host within the limit, and the
// first frame after the outage carries the mark that frames were lost.
TEST_F(StreamRecovery, AfterAnOutageVideoFlowsSoonAndItsFirstFrameIsMarked)
{
    enum class Outage { ReaderReplaced, ReceiverUnplugged, MoveOntoAnotherReceiversChannel };
    const struct {
        const char* name;
        Outage outage;
    } cases[] = {
        { "reader replaced: its reads ended, the same receiver reads again", Outage::ReaderReplaced },
        { "receiver changed: the serving one unplugged, another one hears the transmitter", Outage::ReceiverUnplugged },
        { "channel move onto the channel another receiver serves", Outage::MoveOntoAnotherReceiversChannel },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        emulator().reset();
        airspace = emulator().airspace();
        airspace->setPacing(sim::Pacing::RealTime);
        // Where two transmitters share a channel, the stronger one is heard.
        airspace->setOverlap(sim::Overlap::Strongest);
        std::shared_ptr<sim::Transmitter> tx;
        if (c.outage == Outage::ReaderReplaced) {
            // Only the serving receiver hears it, so that it is the one to
            // read again.
            tx = sending(kTxID, 2, { { 0, 90 } });
        } else if (c.outage == Outage::ReceiverUnplugged) {
            tx = sending(kTxID, 2, { { 0, 90 }, { 1, 80 } });
        } else {
            // Receiver 1 serves another transmitter on channel 5, which
            // receiver 0 does not hear.
            tx = sending(kTxID, 2, { { 0, 90 } });
            sending(467, 5, { { 1, 80 } });
        }
        plug(0);
        plug(1);
        const qvcip::CameraInfo record = recordOf(kTxID, c.outage == Outage::MoveOntoAnotherReceiversChannel ? 2 : 1);
        auto* camera = static_cast<CameraManager*>(manager().createCameraManager(record));
        ASSERT_NE(camera, nullptr);
        {
            HostStream stream(*camera);
            const auto started = Clock::get().steadyNow();
            ASSERT_TRUE(host(stream, record, [&] { return stream.firstAfter(started).has_value(); }));
            const std::shared_ptr<RxDevice> first = servingOf(kTxID);
            ASSERT_NE(first, nullptr);
            const uint64_t firstRun = first->reader()->run();

            // Forces the waiting side: the host's thread waits for a frame
            // on the receiver when it goes.
            ASSERT_TRUE(eventually([&] { return first->reader()->frameWaiters() > 0; }));
            const auto lost = Clock::get().steadyNow();
            if (c.outage == Outage::ReaderReplaced) {
                // Reads that deliver nothing end the reader's thread.
                sim::Faults nothing;
                nothing.readLimit = 0;
                emulator().receiver(first->rxID())->setFaults(nothing);
                ASSERT_TRUE(eventually([&] { return !first->reader()->isReading(); }));
                emulator().receiver(first->rxID())->setFaults({});
            } else if (c.outage == Outage::ReceiverUnplugged) {
                ::testing::internal::CaptureStderr();
                emulator().removeReceiver(first->rxID());
                ::testing::internal::GetCapturedStderr();
            } else {
                sim::Link heard;
                heard.strength = 90;
                tx->setLink(1, heard);
                tx->removeLink(0);
                tx->setChannel(5);
            }
            std::shared_ptr<RxDevice> next;
            ASSERT_TRUE(host(stream, record, [&] {
                next = servingOf(kTxID);
                return next && (next != first || next->reader()->run() != firstRun) && next->reader()->isReading();
            }));
            if (c.outage == Outage::ReaderReplaced)
                EXPECT_EQ(next, first);
            else
                EXPECT_NE(next, first);
            // The new source's first frame may reach the host before this
            // thread sees the source: the mark is looked for from the
            // outage on. Frames of the old source may still come after the
            // outage, unmarked; none of the new one comes before the mark.
            const auto found = Clock::get().steadyNow();
            ASSERT_TRUE(host(stream, record, [&] { return stream.firstAfter(found).has_value(); }));
            const std::optional<HostStream::Frame> video = stream.firstAfter(lost, true);
            ASSERT_TRUE(video.has_value());
            EXPECT_LE(video->at - found, kVideoLimit);
            EXPECT_EQ(video->flags, VideoPacket::kFlagAfterGap);
            EXPECT_LE(video->at, stream.firstAfter(found)->at);
            RecordProperty(std::string("videoAfterFoundSeconds ") + c.name,
                std::to_string(std::chrono::duration<double>(video->at - found).count()));
        }
        camera->releaseRef();
        release();
    }
}

} // namespace
