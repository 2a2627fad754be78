#pragma once
// What each encoder's stream really is, learnt from the frames the host
// delivers: the H.264 profile and level of its sequence parameter set, the
// length of its groups of pictures, and its frame and bit rates over the
// last whole groups. The media services describe the encoders with it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "host/stream/FrameSink.h"
#include "platform/Mutex.h"

namespace qvhost {

class StreamFacts : public FrameSink {
public:
    // The rates are measured over whole groups of pictures spanning at
    // least this many microseconds of the stream's time stamps.
    static constexpr uint64_t kWindowMicros = 2'000'000;

    struct Facts {
        int profileIdc = 0; // 0 until a sequence parameter set was seen
        int levelIdc = 0;
        // The longest run of frames from one IDR to the next in the last
        // window (so far, before the first); 0 until two IDRs were seen.
        int gopLength = 0;
        double framesPerSecond = 0.0; // 0 until a window was complete
        double kbitPerSecond = 0.0;
    };

    void frame(const DeliveredFrame& frame) override;
    // What is known of the stream, or nothing before its first frame.
    std::optional<Facts> facts(const std::string& camera, int encoder) const;

    // The profile's name in the services' terms ("Baseline", "Main",
    // "Extended", "High"), or empty for one they have no name for.
    static std::string profileName(int profileIdc);
    // "4.1" of level_idc 41; "1b" of 9.
    static std::string levelName(int levelIdc);

private:
    struct Track {
        Facts facts;
        bool keySeen = false;
        int sinceKey = 0; // frames since the last IDR, that one included
        // The window: from an IDR's time stamp, its frames and bytes.
        bool windowOpen = false;
        uint64_t windowStart = 0;
        uint64_t windowFrames = 0;
        uint64_t windowBytes = 0;
        int windowLongest = 0; // the longest group that ended in the window
        bool windowDone = false; // a window was complete
    };

    static void keyframe(Track& track, const DeliveredFrame& frame);

    // Guards tracks_; nothing else is locked while it is held.
    mutable ite::Mutex mutex_;
    std::map<std::pair<std::string, int>, Track> tracks_ GUARDED_BY(mutex_);
};

} // namespace qvhost
