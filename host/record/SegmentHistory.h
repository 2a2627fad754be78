#pragma once
// The latest segments of every encoder of this run with the exact time of
// their first frame (a segment's name keeps only the second): where a clip
// finds its pre-roll on disk. The recorders tell it, the clip keeper asks it,
// from any thread.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/Mutex.h"

namespace qvhost {

class SegmentHistory {
public:
    struct Segment {
        std::string path; // the temporary name while it is written, then the final one
        int64_t startUs; // its first frame's timestamp
    };
    static constexpr std::size_t kKept = 32; // per encoder, the latest

    void begun(const std::string& camera, int encoder, const std::string& path, int64_t startUs);
    void renamed(const std::string& camera, int encoder, const std::string& from, const std::string& to);
    // Oldest first.
    std::vector<Segment> recent(const std::string& camera, int encoder) const;

private:
    // Guards segments_.
    mutable ite::Mutex mutex_;
    std::map<std::pair<std::string, int>, std::deque<Segment>> segments_ GUARDED_BY(mutex_);
};

} // namespace qvhost
