#pragma once
// Keeps a receiver's video frames back after a break in the stream that a
// change of transmitter on the channel would make, until the next RC packet
// says whose they are: the served transmitter's are handed on in order,
// another's are dropped, and without a word within the bound they are handed
// on too. A clean stream is never held.
//
// The signs, each seen on one frame: frames lost just before it (the
// continuity counters jumped, or a frame came without its start), a PTS
// step that its arrival does not account for, or parameter sets other than
// the PID's last ones. A new transmitter shows them on each PID only at that
// PID's next frame, and the counters can carry on by chance (one in
// sixteen), so a sign on one PID holds every PID.
//
// Not thread-safe: its owner serialises the calls.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ts/ContentPacket.h"
#include "ts/ParameterSets.h"

namespace ite {

class FrameHold {
public:
    using Frame = std::shared_ptr<ContentPacket>;
    using Time = std::chrono::steady_clock::time_point;

    // Frames held per PID; beyond it the oldest go, and the frame then
    // oldest carries ContentPacket::kFlagFramesDropped, as in a frame queue.
    static constexpr std::size_t kMaxHeldFrames = 32;
    // A PTS may run ahead of its arrival, or back (frames out of order), by
    // this much without a break: the stream's own discontinuity limit.
    static constexpr std::chrono::microseconds kMaxPtsStep { 700000 };

    enum class Outcome {
        // Nothing held, or still waiting.
        Waiting,
        // The frames were handed on.
        Released,
        // The frames were another transmitter's and are gone.
        Dropped,
    };

    // How long frames wait for an RC packet; 0 (the default) holds nothing.
    void setBound(std::chrono::milliseconds bound) { bound_ = bound; }
    std::chrono::milliseconds bound() const { return bound_; }

    // Looks at a frame of pid that arrived at arrival, servedHeard being the
    // count of RC packets of the served transmitter heard so far. True when
    // the hold keeps it: a hold is on, or the frame starts one. Call
    // settle() first, so that what is due goes before the frame.
    bool keep(uint16_t pid, Frame& frame, Time arrival, uint64_t servedHeard);
    // Ends a hold when its time has come: an RC packet of another
    // transmitter (foreignHeard) drops the frames, one of the served
    // transmitter after the hold began releases them, and so does the end of
    // the bound. Released frames are appended to released, each PID's in
    // order.
    using Released = std::vector<std::pair<uint16_t, Frame>>;
    Outcome settle(Time now, uint64_t servedHeard, bool foreignHeard, Released& released);
    bool holding() const { return holding_; }
    std::size_t held() const;

    // Forgets a PID, its held frames too: its stream starts again.
    void reset(uint16_t pid);
    // Forgets everything: another transmitter is served, or none.
    void reset();

private:
    // What the hold knows of one PID's stream.
    struct Stream {
        bool seen = false;
        uint32_t pts = 0;
        Time arrival {};
        ParameterSets parameterSets;
        std::deque<Frame> held;
    };

    // The frame shows a break: notes it in the PID's record either way.
    bool breaks(Stream& stream, const ContentPacket& frame, Time arrival);
    static void hold(Stream& stream, Frame& frame);

    std::chrono::milliseconds bound_ { 0 };
    std::map<uint16_t, Stream> streams_;
    bool holding_ = false;
    Time since_ {};
    uint64_t servedAtStart_ = 0;
};

} // namespace ite
