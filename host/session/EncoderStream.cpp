#include "host/session/EncoderStream.h"

#include <chrono>
#include <cstdio>

#include "host/base/StopSignal.h"
#include "platform/MutexLocker.h"
#include "sdk/ResultCodes.h"

namespace qvhost {

namespace {

// The video packet flag for frames of the stream dropped just before.
constexpr unsigned int kDroppedBeforeFlag = 0x10;
constexpr auto kNoReaderPause = std::chrono::milliseconds(1000);
constexpr auto kMissPause = std::chrono::milliseconds(100);
constexpr auto kInterruptPeriod = std::chrono::milliseconds(100);

} // namespace

EncoderStream::EncoderStream(qvcip::CameraMediaEncoder2* encoder, std::string cameraID, int number, std::string label,
    std::string recordingPath, StreamFigures::Clock::time_point runStart, std::vector<FrameSink*> sinks,
    std::unique_ptr<SegmentRecorder> segments, RecordingPause::Listener onPause)
    : encoder_(encoder)
    , cameraID_(std::move(cameraID))
    , number_(number)
    , label_(std::move(label))
    , raw_(!recordingPath.empty())
    , recorder_(std::move(recordingPath), Recorder::Options { label_, std::move(onPause), cameraID_, number_ })
    , segments_(std::move(segments))
    , figures_(runStart)
    , sinks_(std::move(sinks))
{
}

EncoderStream::~EncoderStream()
{
    stop();
    if (encoder_)
        encoder_->releaseRef();
}

void EncoderStream::start()
{
    running_.store(true);
    thread_ = std::thread([this] { run(); });
}

void EncoderStream::stop()
{
    stop_.store(true);
    // An interrupt that comes while no call waits is kept by the reader for
    // its next call, so repeating it until the thread ends reaches every
    // wait, however the thread is placed.
    while (running_.load()) {
        interrupt();
        std::this_thread::sleep_for(kInterruptPeriod);
    }
    if (thread_.joinable())
        thread_.join();
    releaseReader();
    recorder_.close();
    if (segments_)
        segments_->close();
}

bool EncoderStream::recordingPaused() const
{
    return segments_ ? segments_->figures().paused : rawPaused_.load();
}

bool EncoderStream::interrupt()
{
    ite::MutexLocker lock(readerMutex_);
    if (!reader_)
        return false;
    reader_->interrupt();
    return true;
}

void EncoderStream::releaseReader()
{
    qvcip::StreamReader* released = nullptr;
    {
        ite::MutexLocker lock(readerMutex_);
        std::swap(released, reader_);
    }
    if (released)
        released->releaseRef();
}

void EncoderStream::run()
{
    int misses = 0;
    bool hadReader = false;
    bool replaced = false;
    while (!stop_.load() && !StopSignal::requested()) {
        qvcip::StreamReader* reader = nullptr;
        {
            ite::MutexLocker lock(readerMutex_);
            if (!reader_) {
                reader_ = encoder_->getLiveStreamReader();
                replaced = reader_ && hadReader;
                hadReader = hadReader || reader_;
            }
            reader = reader_;
        }
        wantsCamera_.store(reader == nullptr);
        if (!reader) {
            StopSignal::waitFor(kNoReaderPause);
            continue;
        }

        qvcip::MediaDataPacket* packet = nullptr;
        const int result = reader->getNextData(&packet);
        if (result == qvcip::NoError && packet) {
            misses = 0;
            const uint64_t size = packet->dataSize();
            const bool afterGap = (packet->flags() & kDroppedBeforeFlag) != 0;
            // The first frame of a reader that replaced another follows what
            // the old one lost: the sinks take it as marked.
            const DeliveredFrame frame { cameraID_, number_, static_cast<const uint8_t*>(packet->data()), size,
                packet->timestamp(), afterGap || replaced, std::chrono::steady_clock::now() };
            replaced = false;
            for (FrameSink* sink : sinks_)
                sink->frame(frame);
            if (segments_)
                segments_->frame(frame);
            // A raw recording that cannot be written pauses (its lines are the
            // recorder's); the stream goes on.
            if (raw_) {
                recorder_.write(packet->data(), size);
                rawPaused_.store(recorder_.paused());
            }
            if (figures_.frame(size, afterGap)) {
                const auto after = figures_.snapshot().firstFrameAfter.value_or(StreamFigures::Clock::duration {});
                std::printf("qvhost: %s: first frame after %.2f s\n", label_.c_str(),
                    std::chrono::duration<double>(after).count());
            }
            packet->releaseRef();
            continue;
        }
        if (packet)
            packet->releaseRef();
        figures_.missed();
        if (++misses >= kMissesBeforeReopen && !stop_.load()) {
            misses = 0;
            releaseReader();
            figures_.readerReopened();
            std::printf("qvhost: %s: no frames, asking for a new stream reader\n", label_.c_str());
        }
        StopSignal::waitFor(kMissPause);
    }
    running_.store(false);
}

} // namespace qvhost
