#pragma once
// One encoder of a soak camera, read on a thread of its own as a host does:
// getNextData in a loop, every frame counted in the stream's tally; a call
// that ends without a frame (after an interrupt, say) is simply made again.

#include <atomic>
#include <cstdint>
#include <thread>

#include "host/soak/FrameTally.h"
#include "platform/Mutex.h"
#include "sdk/CameraMediaEncoder.h"
#include "sdk/StreamReader.h"

namespace soak {

class SoakStream {
public:
    // Takes over the caller's reference to encoder.
    SoakStream(qvcip::CameraMediaEncoder2* encoder, const FixtureFrames& fixture);
    // Stops the thread, then releases the reader and the encoder.
    ~SoakStream();

    SoakStream(const SoakStream&) = delete;
    SoakStream& operator=(const SoakStream&) = delete;

    void start();
    void stop();
    // The host's interrupt of the live reader, as another host thread sends
    // it; false while the stream has no reader.
    bool interrupt();

    const FrameTally& tally() const { return tally_; }

private:
    void run();

    qvcip::CameraMediaEncoder2* encoder_;
    FrameTally tally_;
    std::thread thread_;
    std::atomic<bool> stop_ { false };
    std::atomic<bool> running_ { false };
    // Guards reader_ against release while another thread interrupts it.
    // Never held while getNextData waits.
    ite::Mutex readerMutex_;
    qvcip::StreamReader* reader_ GUARDED_BY(readerMutex_) = nullptr;
};

} // namespace soak
