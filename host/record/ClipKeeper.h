#pragma once
// Clips around events: for each request (an episode of the link events, an
// ONVIF or console trigger, a VMS's POST), a file per encoder from `before`
// seconds before the event's time to `after` seconds after it, cut at
// keyframes, in DIR/clips/<camera>/<encoder>/<UTC start>.mp4, where the
// segments' retention never looks; clips go after keepDays (injectable
// clock).
// The pre-roll comes from the recorded segments (SegmentHistory) and a few
// seconds kept in memory that may not have reached them yet; with recording
// off, from a ring buffer of the last `before` seconds per encoder (at most
// kMaxRingBytes each). The rest comes as the frames do: the keeper is a
// frame sink, and a request is taken up by the encoder's own thread at its
// next frame.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/record/FrameRing.h"
#include "host/stream/FrameSink.h"
#include "platform/Mutex.h"

namespace qvhost {

class SegmentHistory;
class SegmentRecorder;

class ClipKeeper : public FrameSink {
public:
    using Now = std::function<std::chrono::system_clock::time_point()>;
    struct Options {
        std::string outDir;
        std::chrono::seconds before { 10 };
        std::chrono::seconds after { 10 };
        std::optional<double> keepDays = {}; // none: clips are kept
        // The recorded segments for the pre-roll; null: recording is off and
        // the ring buffer holds it.
        const SegmentHistory* history = nullptr;
        int encoders = 2; // of each camera, for requests for all of them
        Now now = std::chrono::system_clock::now;
    };
    static constexpr int kAllEncoders = -1;
    // The most one encoder's ring buffer holds, whatever `before` says.
    static constexpr std::size_t kMaxRingBytes = 64u * 1024 * 1024;
    // With recording on, the last frames kept in memory: more than a
    // fragment the recorder has not written yet.
    static constexpr std::chrono::seconds kTail { 5 };

    explicit ClipKeeper(Options options);
    ~ClipKeeper() override;

    // A clip of the camera's encoder (or all of them) around the time.
    void request(const std::string& camera, int encoder, std::chrono::system_clock::time_point at);
    void frame(const DeliveredFrame& frame) override;
    // Finishes the clips being written with what they have; call once the
    // streams have stopped.
    void close();
    // Removes the clips older than keepDays (by their last write), one line
    // each; the number removed.
    int expire();

    // DIR/clips.
    static std::string folder(const std::string& outDir);
    // The clips written so far, by path (for the host's lines and tests).
    std::vector<std::string> written() const;

private:
    struct Clip;
    struct Encoder;

    Encoder& encoderOf(const std::string& camera, int encoder);
    void start(Encoder& state, const DeliveredFrame& frame, int64_t atUs);
    // The pre-roll from the segments and the tail, in decode order.
    std::vector<FrameRing::Frame> preRoll(const Encoder& state, const DeliveredFrame& frame, int64_t fromUs) const;
    void finish(Clip& clip);

    const Options options_;
    // Guards the encoders' list, their pending requests and written_; the
    // rest of an encoder's state is its thread's.
    mutable ite::Mutex mutex_;
    std::map<std::pair<std::string, int>, std::unique_ptr<Encoder>> encoders_ GUARDED_BY(mutex_);
    std::map<std::pair<std::string, int>, std::vector<int64_t>> pending_ GUARDED_BY(mutex_);
    std::vector<std::string> written_ GUARDED_BY(mutex_);
};

} // namespace qvhost
