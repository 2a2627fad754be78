#pragma once
// What the host saw of one camera's link at one poll: the signal figures of
// its advanced parameters, the frames of its encoders since the previous
// poll, and the state of its receiver and recording.

#include <cstdint>
#include <optional>

namespace qvhost {

struct LinkSample {
    int64_t atMs = 0; // wall clock, milliseconds since the Unix epoch
    // Nothing where the camera gave no value (unbound, no parameters).
    std::optional<bool> present;
    std::optional<int> strength;
    std::optional<int> quality;
    std::optional<int> channel; // index 0 to 15
    std::optional<int> receiver; // the receiver id
    // False when the receiver node that served the camera is missing;
    // nothing where the host cannot tell.
    std::optional<bool> receiverPlugged;
    // Since the previous sample: frames, bytes and keyframes of the main
    // encoder (0), drop marks of both.
    uint32_t frames = 0;
    uint64_t bytes = 0;
    uint32_t keyframes = 0;
    uint32_t dropMarks = 0;
    // Any frame of either encoder since the previous sample.
    bool anyFrame = false;
    bool recordingPaused = false;
};

} // namespace qvhost
