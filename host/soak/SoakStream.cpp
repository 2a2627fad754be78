#include "host/soak/SoakStream.h"

#include <chrono>

#include "platform/MutexLocker.h"
#include "sdk/ResultCodes.h"

namespace soak {

namespace {

// The video packet flag for frames of the stream dropped just before.
constexpr unsigned int kDroppedBeforeFlag = 0x10;
constexpr auto kNoReaderPause = std::chrono::milliseconds(200);
constexpr auto kStopInterruptPeriod = std::chrono::milliseconds(20);

} // namespace

SoakStream::SoakStream(qvcip::CameraMediaEncoder2* encoder, const FixtureFrames& fixture)
    : encoder_(encoder)
    , tally_(fixture)
{
}

SoakStream::~SoakStream()
{
    stop();
    if (reader_)
        reader_->releaseRef();
    encoder_->releaseRef();
}

void SoakStream::start()
{
    running_.store(true);
    thread_ = std::thread([this] { run(); });
}

void SoakStream::stop()
{
    stop_.store(true);
    // An interrupt that lands between two calls is kept for the next one:
    // repeating it until the thread ends reaches every wait.
    while (running_.load()) {
        interrupt();
        std::this_thread::sleep_for(kStopInterruptPeriod);
    }
    if (thread_.joinable())
        thread_.join();
}

bool SoakStream::interrupt()
{
    ite::MutexLocker lock(readerMutex_);
    if (!reader_)
        return false;
    reader_->interrupt();
    return true;
}

void SoakStream::run()
{
    while (!stop_.load()) {
        qvcip::StreamReader* reader = nullptr;
        {
            ite::MutexLocker lock(readerMutex_);
            if (!reader_)
                reader_ = encoder_->getLiveStreamReader();
            reader = reader_;
        }
        if (!reader) {
            std::this_thread::sleep_for(kNoReaderPause);
            continue;
        }
        qvcip::MediaDataPacket* packet = nullptr;
        if (reader->getNextData(&packet) == qvcip::NoError && packet) {
            tally_.frame(static_cast<const uint8_t*>(packet->data()), packet->dataSize(), packet->timestamp(),
                (packet->flags() & kDroppedBeforeFlag) != 0, FrameTally::Clock::now());
            packet->releaseRef();
            continue;
        }
        if (packet)
            packet->releaseRef();
        tally_.noData();
    }
    running_.store(false);
}

} // namespace soak
