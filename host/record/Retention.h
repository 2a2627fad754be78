#pragma once
// Keeps the output folder's recordings within an age, a size and the free
// space of its file system: the oldest finished segments are removed first,
// one line each; a segment still being written (a temporary file) is never
// removed but counts towards the size, and is bounded (segmentLimit()) so
// that it can become one that may be removed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "platform/Mutex.h"

namespace qvhost {

class FreeSpace;

class Retention {
public:
    using Now = std::function<std::chrono::system_clock::time_point()>;
    struct Limits {
        std::optional<double> hours; // segments that ended longer ago go
        std::optional<double> gib; // the oldest go while all take more
        // The oldest go while the file system has less free, whatever fills
        // it: GiB, and percent of its size (the larger of both holds).
        std::optional<double> freeGib = {};
        std::optional<double> freePercent = {};
    };
    static constexpr uint64_t kUnbounded = std::numeric_limits<uint64_t>::max();

    // space: the file system's figures (null: the system's, statvfs).
    Retention(
        std::string outDir, Limits limits, Now now = std::chrono::system_clock::now, const FreeSpace* space = nullptr);

    bool active() const { return limits_.hours || bySpace(); }
    // One pass over the folder; the number of segments removed. keep names
    // a segment this pass leaves alone (the one a pause has just finished).
    // Safe to call from several threads.
    int apply(const std::string& keep = {});
    // Segments removed, and their bytes, since the start; from any thread.
    uint64_t removedSegments() const { return removedSegments_.load(); }
    uint64_t removedBytes() const { return removedBytes_.load(); }
    // The size at which a segment being written should end, so that the
    // segments being written never take more than half of what the limits
    // and the disk leave for recordings; kUnbounded without a size limit.
    // Set by each pass.
    uint64_t segmentLimit() const { return segmentLimit_.load(); }
    // True when the file system has less free than the last pass kept
    // (asked of the file system alone, cheap): a pass is due.
    bool shortOfSpace() const;

private:
    // A limit that needs the segments' sizes or the file system's figures.
    bool bySpace() const { return limits_.gib || limits_.freeGib || limits_.freePercent; }

    const std::string outDir_;
    const Limits limits_;
    const Now now_;
    const FreeSpace& space_;
    std::atomic<uint64_t> segmentLimit_ { kUnbounded };
    // The free space the last pass kept: the free limit and the room for the
    // segments being written.
    std::atomic<uint64_t> keptFree_ { 0 };
    // Guards the folder's files between listing and removal: one pass at a
    // time, so no two passes count or remove the same segment.
    ite::Mutex passMutex_;
    // The symbolic links passed over and said so.
    std::set<std::string> skipped_ GUARDED_BY(passMutex_);
    std::atomic<uint64_t> removedSegments_ { 0 };
    std::atomic<uint64_t> removedBytes_ { 0 };
};

} // namespace qvhost
