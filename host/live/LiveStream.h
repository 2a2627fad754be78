#pragma once
// One stream's live view (a camera's encoder): while it has viewers, its
// frames muxed once into fragmented MP4, the fragments of the current group
// of pictures kept so that a new viewer starts at the latest keyframe, and
// at most maxViewers viewers fed without waiting for any. Without viewers
// only the group of pictures is kept: the first viewer starts the muxer
// with it, the last one's leaving stops it. When the stream's parameter
// sets change or the muxer fails, the viewers are closed: a player starts
// again, with the new header.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/live/LiveTimeline.h"
#include "host/live/LiveViewer.h"
#include "host/live/Mp4Fragmenter.h"
#include "host/stream/GopCache.h"
#include "host/stream/SharedFrame.h"
#include "host/stream/TimestampGap.h"
#include "platform/ConditionVariable.h"
#include "platform/Mutex.h"

namespace qvhost {

class LiveStream {
public:
    // A group longer than this is not kept: a viewer that comes during it
    // waits for the next keyframe.
    static constexpr std::size_t kMaxGroupFragments = 300;
    // How long a first viewer waits for the muxer's header.
    static constexpr std::chrono::seconds kHeaderWait { 2 };

    explicit LiveStream(std::size_t maxViewers);
    ~LiveStream();
    LiveStream(const LiveStream&) = delete;
    LiveStream& operator=(const LiveStream&) = delete;

    // On the encoder's thread.
    void frame(const SharedFrame& frame);

    enum class Refusal { none, noVideo, full };
    // A new viewer, or null with the reason.
    std::shared_ptr<LiveViewer> open(Refusal& refusal);
    // The viewer's connection has ended.
    void leave(const std::shared_ptr<LiveViewer>& viewer);

    // The MP4 codecs parameter ("avc1.64001f") of the running muxer.
    std::string codecs() const;
    // The wall-clock time, in microseconds since the epoch, at which a frame
    // of media time 0 would have been delivered, by the promptest frame of
    // the current line: a viewer holds a frame's presentation against it.
    int64_t originMicros() const { return originMicros_.load(); }
    std::size_t viewerCount() const;
    // Fragments not sent to a viewer that was behind, since the start.
    uint64_t droppedFragments() const;
    // Ends every viewer; frames after it are dropped.
    void stop();

private:
    void header(Mp4Fragmenter::Bytes bytes);
    void fragment(Mp4Fragmenter::Bytes bytes, bool keyframe);
    // Under muxMutex_: a muxer fed with the cached group of pictures.
    bool startMuxer() REQUIRES(muxMutex_);
    // Under muxMutex_: the muxer stopped, its viewers closed.
    void stopMuxer() REQUIRES(muxMutex_);
    void push(const SharedFrame& frame) REQUIRES(muxMutex_);

    const std::size_t maxViewers_;

    // Guards cache_, muxer_, timeline_, gap_, waitForKeyframe_,
    // parameterSets_ and stopped_: the encoder's thread, the first and the
    // last viewer, stop(). Taken before mutex_; the muxer's thread never
    // takes it, so the muxer can be stopped under it.
    ite::Mutex muxMutex_ ACQUIRED_BEFORE(mutex_);
    GopCache cache_ GUARDED_BY(muxMutex_);
    std::unique_ptr<Mp4Fragmenter> muxer_ GUARDED_BY(muxMutex_);
    LiveTimeline timeline_ GUARDED_BY(muxMutex_);
    TimestampGap gap_ GUARDED_BY(muxMutex_);
    // After a drop mark or a hole, until the next keyframe.
    bool waitForKeyframe_ GUARDED_BY(muxMutex_) = false;
    std::vector<uint8_t> parameterSets_ GUARDED_BY(muxMutex_);
    bool stopped_ GUARDED_BY(muxMutex_) = false;
    std::atomic<int64_t> originMicros_ { 0 };

    // Guards header_, group_, viewers_, codecs_ and dropped_: the muxer's
    // thread and the viewers' connections.
    mutable ite::Mutex mutex_;
    ite::ConditionVariable headerReady_;
    Mp4Fragmenter::Bytes header_ GUARDED_BY(mutex_);
    std::vector<Mp4Fragmenter::Bytes> group_ GUARDED_BY(mutex_);
    std::vector<std::shared_ptr<LiveViewer>> viewers_ GUARDED_BY(mutex_);
    std::string codecs_ GUARDED_BY(mutex_);
    uint64_t dropped_ GUARDED_BY(mutex_) = 0;
};

} // namespace qvhost
