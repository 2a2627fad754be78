#pragma once
// The host's pull interface to the live video of one encoder of one camera:
// each call hands over the next frame, and meanwhile watches the stream's
// health (frame rate, frame size) and gives the return channel its turn.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "camera/DefaultRefCounter.h"
#include "camera/FramesFrequencyWatcher.h"
#include "platform/Mutex.h"
#include "sdk/StreamReader.h"

namespace ite {

class CameraManager;
class RxDevice;
struct ContentPacket;

class StreamReader : public DefaultRefCounter<qvcip::StreamReader> {
public:
    // Larger frames mean a broken stream.
    static constexpr std::size_t kMaxFrameSize = 0x1FFFFF;
    // One wait for a frame, and the time after which no new wait starts.
    static constexpr std::chrono::milliseconds kFrameWait { 10000 };
    static constexpr std::chrono::nanoseconds kCallLimit { 9'999'999'999 };

    // Called under the camera mutex.
    StreamReader(CameraManager* camera, int encoderNumber);
    ~StreamReader() override;

    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    void* queryInterface(const qvpl::QV_GUID& interfaceID) override;

    int getNextData(qvcip::MediaDataPacket** packet) override;
    void interrupt() override;

    // The encoder's next frame, or null after about 10 s, an interrupt, a
    // lost receiver or a stream found broken.
    std::shared_ptr<ContentPacket> nextPacket();
    // Counts a frame; true once the stream has run too fast.
    bool framesTooOften() const;

    uint16_t pid() const;

private:
    // Gives the receiver up after a broken stream; the watchdog finds the
    // transmitter again.
    void shutdownReceiver();

    // The reader runs a frame may come from: the one seen before it was
    // taken and the one after (which differ when the reader was restarted
    // meanwhile).
    struct Runs {
        uint64_t before = 0;
        uint64_t after = 0;
    };
    // The frame of runs follows an outage of the encoder's stream.
    bool afterOutage(Runs runs);

    // Notes the bound receiver as the one the call is about to wait on, and
    // returns it; waitDone() forgets it again.
    std::shared_ptr<RxDevice> waitTarget();
    void waitDone();

    CameraManager* camera_;
    int encoderNumber_;
    // Guards waitingOn_. Taken before the camera mutex, so that an interrupt
    // sees either the call's receiver or the binding the call will see.
    Mutex waitMutex_;
    std::shared_ptr<RxDevice> waitingOn_ GUARDED_BY(waitMutex_);
    std::atomic<bool> interrupted_ { false };
    std::unique_ptr<aux::FramesFrequencyWatcher> watcher_;
    // A frame an interrupted call had already taken from its queue: the
    // next call hands it out first, so that an interrupt costs no frame.
    // Only the host's stream thread (one per reader) touches it.
    std::shared_ptr<ContentPacket> held_;
    Runs heldRuns_;
    // Of the frame nextPacket() returned last.
    Runs frameRuns_;
};

} // namespace ite
