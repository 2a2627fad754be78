#pragma once
// Keeps the output folder's recordings within an age and a size: the oldest
// finished segments are removed first, one line each; a segment still being
// written (a temporary file) is never removed but counts towards the size.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "platform/Mutex.h"

namespace qvhost {

class Retention {
public:
    using Now = std::function<std::chrono::system_clock::time_point()>;
    struct Limits {
        std::optional<double> hours; // segments that ended longer ago go
        std::optional<double> gib; // the oldest go while all take more
    };

    Retention(std::string outDir, Limits limits, Now now = std::chrono::system_clock::now);

    bool active() const { return limits_.hours || limits_.gib; }
    // One pass over the folder; the number of segments removed. Safe to call
    // from several threads.
    int apply();
    // Segments removed, and their bytes, since the start; from any thread.
    uint64_t removedSegments() const { return removedSegments_.load(); }
    uint64_t removedBytes() const { return removedBytes_.load(); }

private:
    const std::string outDir_;
    const Limits limits_;
    const Now now_;
    // Guards the folder's files between listing and removal: one pass at a
    // time, so no two passes count or remove the same segment.
    ite::Mutex passMutex_;
    // The symbolic links passed over and said so.
    std::set<std::string> skipped_ GUARDED_BY(passMutex_);
    std::atomic<uint64_t> removedSegments_ { 0 };
    std::atomic<uint64_t> removedBytes_ { 0 };
};

} // namespace qvhost
