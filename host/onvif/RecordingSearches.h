#pragma once
// The recording searches clients have open (FindRecordings, then
// GetRecordingSearchResults until EndSearch): their results, found at once,
// handed out a batch at a time. Bounded in number; each ends when its
// client has not asked for it within its keep-alive time. Shared by the
// server's threads.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Mutex.h"

namespace qvhost {

class RecordingSearches {
public:
    using Clock = std::chrono::system_clock;
    // Open searches in all; the oldest goes when another comes.
    static constexpr std::size_t kMaxSearches = 16;
    // The keep-alive time a search gets at most (and without one).
    static constexpr std::chrono::seconds kMaxKeepAlive { 60 };

    struct Batch {
        std::vector<std::string> results;
        bool completed = false; // nothing left after these
    };

    // A new search of the camera's with these results (as XML); its token.
    std::string start(const std::string& camera, std::vector<std::string> results, std::chrono::milliseconds keepAlive,
        Clock::time_point now);
    // The next results, at most max (0: all); nothing for a token the
    // camera has not open.
    std::optional<Batch> take(
        const std::string& camera, const std::string& token, std::size_t max, Clock::time_point now);
    // Ends the search; false for a token the camera has not open.
    bool end(const std::string& camera, const std::string& token, Clock::time_point now);

private:
    struct Search {
        std::string camera;
        std::vector<std::string> results;
        std::size_t next = 0;
        std::chrono::milliseconds keepAlive;
        Clock::time_point expires;
    };
    void expire(Clock::time_point now) REQUIRES(mutex_);

    // Guards what is below; nothing else is locked while it is held.
    ite::Mutex mutex_;
    std::map<std::string, Search> searches_ GUARDED_BY(mutex_);
    uint64_t counter_ GUARDED_BY(mutex_) = 0;
};

} // namespace qvhost
