#pragma once
// One encoder of a camera, read on a thread of its own as a host does: it
// asks the encoder for a live stream reader, pulls frames with getNextData
// and records them; a reader that keeps answering without a frame is
// released and asked for again (the receiver may have been reloaded).

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/record/SegmentRecorder.h"
#include "host/session/StreamFigures.h"
#include "host/stream/FrameSink.h"
#include "host/stream/Recorder.h"
#include "platform/Mutex.h"
#include "sdk/CameraMediaEncoder.h"

namespace qvhost {

class EncoderStream {
public:
    // Takes over the caller's reference to encoder. label names the stream
    // in the host's lines ("camera 466 encoder 0"); the frames go to the raw
    // recording at recordingPath (none when empty) and to segments (none
    // when null), and every frame also to each of sinks, which must outlive
    // the stream.
    EncoderStream(qvcip::CameraMediaEncoder2* encoder, std::string cameraID, int number, std::string label,
        std::string recordingPath, StreamFigures::Clock::time_point runStart, std::vector<FrameSink*> sinks = {},
        std::unique_ptr<SegmentRecorder> segments = nullptr, RecordingPause::Listener onPause = {});
    // Stops the thread if it still runs, then releases the reader and the
    // encoder.
    ~EncoderStream();

    EncoderStream(const EncoderStream&) = delete;
    EncoderStream& operator=(const EncoderStream&) = delete;

    void start();
    // Asks the thread to end, interrupts its reader until it has, joins it
    // and releases the reader; the encoder is kept until destruction.
    void stop();
    // Interrupts the live reader's wait, as another host thread may; false
    // while the stream has no reader.
    bool interrupt();

    int number() const { return number_; }
    const StreamFigures& figures() const { return figures_; }
    const Recorder& recorder() const { return recorder_; }
    // The MP4 recorder, or null when the stream is not recorded as MP4.
    const SegmentRecorder* segments() const { return segments_.get(); }
    // True while the recording (either kind) is paused for a write that
    // failed; from any thread.
    bool recordingPaused() const;
    // True while the encoder hands out no reader: the camera is unbound and
    // the host should ask the discovery object for it again.
    bool wantsCamera() const { return wantsCamera_.load(); }

private:
    void run();
    void releaseReader();

    // A reader that answers this many times in a row without a frame is
    // released and asked for again.
    static constexpr int kMissesBeforeReopen = 3;

    qvcip::CameraMediaEncoder2* encoder_;
    const std::string cameraID_;
    const int number_;
    const std::string label_;
    const bool raw_; // before recorder_, which takes the path
    Recorder recorder_;
    std::atomic<bool> rawPaused_ { false };
    std::unique_ptr<SegmentRecorder> segments_;
    StreamFigures figures_;
    const std::vector<FrameSink*> sinks_;
    std::thread thread_;
    std::atomic<bool> stop_ { false };
    std::atomic<bool> wantsCamera_ { false };
    std::atomic<bool> running_ { false };
    // Guards reader_: the thread takes it to swap the reader, the stopping
    // thread to interrupt it, so that no interrupt reaches a released reader.
    // Never held while getNextData waits.
    ite::Mutex readerMutex_;
    qvcip::StreamReader* reader_ GUARDED_BY(readerMutex_) = nullptr;
};

} // namespace qvhost
