#pragma once
// The link events: appended as JSON lines to a file in the state folder,
// which is renamed to "<file>.1" (replacing the older one) before it would
// grow past its limit, and the latest ones kept in memory for the console.
// The memory starts with the file's last lines, so the console shows what
// happened before a restart. Thread-safe.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/health/LinkEvent.h"
#include "platform/Mutex.h"

namespace qvhost {

class EventLog {
public:
    struct Filter {
        std::string camera; // empty: every camera
        std::optional<LinkEvent::Kind> kind;
        std::size_t limit = 500;
    };

    static constexpr std::size_t kKept = 2000;

    // maxBytes bounds the file (and so its older copy); an empty path keeps
    // the events in memory alone.
    EventLog(std::string path, uint64_t maxBytes);

    // Writes the event's line and keeps it; false (and error()) when the
    // line could not be written, which is kept in memory all the same.
    bool append(const LinkEvent& event);
    // Newest first.
    std::vector<nlohmann::json> recent(const Filter& filter) const;
    std::string error() const;
    const std::string& path() const { return path_; }

private:
    void readBack() REQUIRES(mutex_);
    bool write(const std::string& line) REQUIRES(mutex_);

    const std::string path_;
    const uint64_t maxBytes_;
    // Guards the kept events, the file's size and the last error.
    mutable ite::Mutex mutex_;
    std::deque<nlohmann::json> kept_ GUARDED_BY(mutex_);
    uint64_t size_ GUARDED_BY(mutex_) = 0;
    std::string error_ GUARDED_BY(mutex_);
};

} // namespace qvhost
