#pragma once
// Reads a recorded segment back as the frames it was made of: H.264 Annex B
// access units (keyframes with their parameter sets) in decode order, with
// the plug-in's timestamps again (microseconds since the Unix epoch) given
// the segment's first one. A segment still being written reads up to its
// last whole fragment. For cutting clips.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/record/FrameRing.h"

namespace qvhost {

class SegmentFrames {
public:
    using Frame = FrameRing::Frame;
    // Every frame whose timestamp is at or after fromUs, from the last
    // keyframe at or before it on; false when the file cannot be read.
    static bool read(const std::string& path, int64_t startUs, int64_t fromUs, std::vector<Frame>& frames);
};

} // namespace qvhost
