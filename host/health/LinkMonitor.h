#pragma once
// The link record of every camera: fed once a poll from what the host sees
// (the frames its encoders delivered, the signal figures it read from the
// advanced parameters, the recorders' state), it keeps each camera's 24 h
// history, runs the episode rules, writes their events and tells the
// subscribers. The history and the episodes' state survive a restart in the
// state folder. Every time is the injectable wall clock's.
//
// Threads: observe(), load(), save() and subscribe() on the host's main
// thread, which also calls the listeners, one event at a time, in order;
// settingsChanged() and the console's reads from any thread.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/health/EpisodeRules.h"
#include "host/health/EventLog.h"
#include "host/health/FrameCounter.h"
#include "host/health/LinkHistory.h"
#include "host/health/LinkThresholds.h"
#include "platform/Mutex.h"

namespace qvhost {

class CameraSession;

class LinkMonitor {
public:
    // Gets each event's JSON object, begin and end.
    using Listener = std::function<void(const nlohmann::json&)>;
    using WallClock = std::function<int64_t()>; // milliseconds since the Unix epoch
    // Whether the receiver with this id is plugged in; nothing where the
    // host cannot tell.
    using ReceiverPlugged = std::function<std::optional<bool>(int receiver)>;

    struct Options {
        // The state folder, which holds kHistoryName and kEventsName; empty:
        // nothing is kept on disk.
        std::string folder;
        LinkThresholds thresholds;
        uint64_t eventsBytes = 1024 * 1024;
        WallClock now = systemNow;
        ReceiverPlugged receiverPlugged;
        // The history file is written this often, and after every event.
        int64_t saveEveryMs = 60'000;
    };

    // What the host read of one camera at a poll: its signal as the
    // advanced parameters give it ("-" where they gave nothing).
    struct Observation {
        std::string camera;
        std::string present = "-";
        std::string strength = "-";
        std::string quality = "-";
        std::string channel = "-";
        std::string receiver = "-";
        bool recordingPaused = false;
    };

    static constexpr const char* kHistoryName = "link-history.bin";
    static constexpr const char* kEventsName = "link-events.jsonl";

    explicit LinkMonitor(Options options);

    // Reads the history file; a line for the host's output, empty when all
    // went well. An unreadable file is left alone and never overwritten.
    std::string load();
    // Where the encoders hand their frames.
    FrameSink& sink() { return frames_; }
    // Before the first observe().
    void subscribe(Listener listener) { listeners_.push_back(std::move(listener)); }

    // Once a poll, after the sessions' signals were read; missing names the
    // stored cameras that have no session (no receiver serves them), which
    // go offline as well.
    void observe(const std::vector<const CameraSession*>& sessions, const std::vector<std::string>& missing = {});
    void observe(const std::vector<Observation>& observations);
    // A change of the camera's settings was committed by source ("console",
    // "onvif"); its event goes out at the next observe().
    void settingsChanged(const std::string& camera, const std::string& source, const std::string& detail,
        nlohmann::json fields = nlohmann::json::object());
    // Writes the history file; false with error() when that failed.
    bool save();
    std::string error() const;

    // For the console. The camera's buckets of the last spanMs (the day's
    // merged five by five), or null for an unknown camera.
    nlohmann::json history(const std::string& camera, int64_t spanMs) const;
    std::vector<nlohmann::json> events(const EventLog::Filter& filter) const { return events_.recent(filter); }
    // Every camera's last frame per encoder, since when it is watched in
    // this run, and its open episodes.
    nlohmann::json summary() const;

    const LinkThresholds& thresholds() const { return options_.thresholds; }
    static int64_t systemNow();

private:
    struct Record {
        Record(const std::string& camera, const LinkThresholds& thresholds, int64_t started)
            : rules(camera, thresholds, started)
        {
        }
        EpisodeRules rules;
        LinkHistory history;
        std::array<std::optional<int64_t>, FrameCounter::kEncoders> lastFrameMs;
        // Seen in this run: a camera is watched from its first poll, not
        // from the host's start, so its search is no outage.
        bool observed = false;
        int64_t observedMs = 0;
    };

    Record& recordOf(const std::string& camera) REQUIRES(mutex_);
    LinkSample sampleOf(
        const Observation& observation, const Record& record, int64_t now, const FrameCounter::Counts& counts) const;
    void tell(const std::vector<LinkEvent>& events);

    const Options options_;
    const int64_t started_;
    const std::string historyPath_;
    FrameCounter frames_;
    EventLog events_;
    // The main thread's own.
    std::vector<Listener> listeners_;
    int64_t nextSave_ = 0;
    bool saveRefused_ = false; // the file could not be read: it stays as it is

    // Guards the records, the pending settings events and the last error.
    // Only the frame counter's mutex is taken inside it (to take a camera's
    // counts); the console's change mutex may be held outside it.
    mutable ite::Mutex mutex_;
    std::map<std::string, Record> records_ GUARDED_BY(mutex_);
    std::vector<LinkEvent> pending_ GUARDED_BY(mutex_);
    std::string error_ GUARDED_BY(mutex_);
};

} // namespace qvhost
