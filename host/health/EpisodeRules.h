#pragma once
// The episode rules of one camera: from the samples of its link, the
// begins and ends of its episodes, each once. An episode begins when its
// condition has held for its hold time and ends when the condition has
// been clear for the settle time (offline ends at the first frame), so a
// figure that wavers around a threshold neither begins nor ends one with
// every sample. No clock of its own: time is the samples'. The state can
// be saved and restored, so that a restart in the middle of an episode
// neither loses nor repeats it.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/health/LinkEvent.h"
#include "host/health/LinkSample.h"
#include "host/health/LinkThresholds.h"

namespace qvhost {

class EpisodeRules {
public:
    // startedMs: when watching began; an outage is not dated before it.
    EpisodeRules(std::string camera, LinkThresholds thresholds, int64_t startedMs);
    // Watching begins (again) now: the camera appeared in this run.
    void watchFrom(int64_t ms) { startedMs_ = ms; }

    // The events this sample gives, in kind order.
    std::vector<LinkEvent> observe(const LinkSample& sample);
    // An episode without duration (a settings change): its begin and end.
    static std::vector<LinkEvent> instant(
        LinkEvent::Kind kind, const std::string& camera, int64_t atMs, std::string cause, nlohmann::json fields);

    // The episodes open now, as their begin events.
    std::vector<LinkEvent> open() const;
    // The last frame seen, if any.
    std::optional<int64_t> lastFrameMs() const { return lastFrameMs_; }
    // The receiver that served the camera last, if known.
    std::optional<int> receiver() const { return receiver_; }

    // What must survive a restart: the open episodes, the last frame, the
    // last channel and receiver.
    nlohmann::json state() const;
    // Takes a saved state; throws std::exception on a wrong shape and then
    // changes nothing.
    void restore(const nlohmann::json& state);

private:
    // An episode kind with a duration.
    struct Track {
        bool open = false;
        int64_t startMs = 0;
        std::string cause;
        nlohmann::json fields = nlohmann::json::object();
        std::optional<int64_t> heldSince; // the condition, while not open
        std::optional<int64_t> clearSince; // clear, while open
    };
    // What a kind's condition says of one sample.
    struct Verdict {
        bool holds = false;
        bool clear = false;
        std::string cause;
        nlohmann::json fields = nlohmann::json::object();
    };

    void step(LinkEvent::Kind kind, int64_t now, const Verdict& verdict, int64_t hold, int64_t settle,
        std::vector<LinkEvent>& out);
    void offline(const LinkSample& sample, std::vector<LinkEvent>& out);
    void moved(const LinkSample& sample, std::vector<LinkEvent>& out);
    Verdict signalLost(const LinkSample& sample);
    Verdict signalWeak(const LinkSample& sample) const;
    Verdict lossy(const LinkSample& sample);
    LinkEvent event(LinkEvent::Kind kind, const Track& track, bool begin) const;

    const std::string camera_;
    const LinkThresholds thresholds_;
    int64_t startedMs_;
    std::array<Track, LinkEvent::kKinds> tracks_;
    std::optional<int64_t> lastFrameMs_;
    std::optional<int> channel_;
    std::optional<int> receiver_;
    // Signal figures were seen in this run: afterwards, none means lost.
    bool signalSeen_ = false;
    // The drop marks of the last minute, by sample; bounded by the poll rate.
    std::deque<std::pair<int64_t, uint32_t>> drops_;
    uint64_t dropsInWindow_ = 0;
};

} // namespace qvhost
