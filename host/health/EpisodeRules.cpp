#include "host/health/EpisodeRules.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace qvhost {

namespace {

using Kind = LinkEvent::Kind;
using nlohmann::json;

constexpr int64_t kLossyWindowMs = 60'000;
// Samples come once a second; a faster caller still keeps no more than this.
constexpr std::size_t kMaxWindowSamples = 256;

std::size_t indexOf(Kind kind)
{
    return static_cast<std::size_t>(kind);
}

std::string secondsText(int64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g s", static_cast<double>(ms) / 1000.0);
    return text;
}

} // namespace

EpisodeRules::EpisodeRules(std::string camera, LinkThresholds thresholds, int64_t startedMs)
    : camera_(std::move(camera))
    , thresholds_(thresholds)
    , startedMs_(startedMs)
{
}

LinkEvent EpisodeRules::event(Kind kind, const Track& track, bool begin) const
{
    LinkEvent e;
    e.kind = kind;
    e.begin = begin;
    e.camera = camera_;
    e.startMs = track.startMs;
    if (!begin)
        e.endMs = track.clearSince;
    e.cause = track.cause;
    e.fields = track.fields;
    return e;
}

std::vector<LinkEvent> EpisodeRules::instant(
    Kind kind, const std::string& camera, int64_t atMs, std::string cause, json fields)
{
    LinkEvent begin;
    begin.kind = kind;
    begin.camera = camera;
    begin.startMs = atMs;
    begin.cause = std::move(cause);
    begin.fields = std::move(fields);
    LinkEvent end = begin;
    end.begin = false;
    end.endMs = atMs;
    return { std::move(begin), std::move(end) };
}

void EpisodeRules::step(
    Kind kind, int64_t now, const Verdict& verdict, int64_t hold, int64_t settle, std::vector<LinkEvent>& out)
{
    Track& track = tracks_[indexOf(kind)];
    if (!track.open) {
        if (!verdict.holds) {
            track.heldSince.reset();
            return;
        }
        if (!track.heldSince)
            track.heldSince = now;
        if (now - *track.heldSince < hold)
            return;
        track.open = true;
        track.startMs = *track.heldSince;
        track.cause = verdict.cause;
        track.fields = verdict.fields;
        track.heldSince.reset();
        track.clearSince.reset();
        out.push_back(event(kind, track, true));
        return;
    }
    if (!verdict.clear) {
        track.clearSince.reset();
        return;
    }
    if (!track.clearSince)
        track.clearSince = now;
    if (now - *track.clearSince < settle)
        return;
    out.push_back(event(kind, track, false));
    track = Track {};
}

void EpisodeRules::offline(const LinkSample& sample, std::vector<LinkEvent>& out)
{
    Track& track = tracks_[indexOf(Kind::Offline)];
    if (sample.anyFrame) {
        lastFrameMs_ = sample.atMs;
        if (track.open) {
            track.clearSince = sample.atMs;
            out.push_back(event(Kind::Offline, track, false));
            track = Track {};
        }
        return;
    }
    if (track.open)
        return;
    // Not before this run began: the host was not watching.
    const int64_t since = std::max(lastFrameMs_.value_or(startedMs_), startedMs_);
    if (sample.atMs - since < thresholds_.offlineMs)
        return;
    track.open = true;
    track.startMs = since;
    track.cause = "no frame for " + secondsText(thresholds_.offlineMs);
    track.fields = json::object();
    if (lastFrameMs_)
        track.fields["last_frame"] = LinkEvent::utcText(*lastFrameMs_);
    out.push_back(event(Kind::Offline, track, true));
}

EpisodeRules::Verdict EpisodeRules::signalLost(const LinkSample& sample)
{
    Verdict v;
    if (sample.present.value_or(false)) {
        signalSeen_ = true;
        v.clear = true;
        return v;
    }
    if (sample.present) {
        v.holds = true;
        v.cause = "the receiver reads no signal";
    } else if (signalSeen_) {
        v.holds = true;
        v.cause = "the camera gives no signal figures";
    }
    if (sample.receiver)
        v.fields["receiver"] = *sample.receiver;
    return v;
}

EpisodeRules::Verdict EpisodeRules::signalWeak(const LinkSample& sample) const
{
    Verdict v;
    if (!sample.present.value_or(false) || !sample.strength || !sample.quality)
        return v;
    const int strength = *sample.strength;
    const int quality = *sample.quality;
    v.fields = { { "strength", strength }, { "quality", quality } };
    if (strength < thresholds_.weakStrength) {
        v.holds = true;
        v.cause = "strength " + std::to_string(strength) + " below " + std::to_string(thresholds_.weakStrength);
    } else if (quality < thresholds_.weakQuality) {
        v.holds = true;
        v.cause = "quality " + std::to_string(quality) + " below " + std::to_string(thresholds_.weakQuality);
    }
    v.clear = strength >= thresholds_.weakStrength + thresholds_.weakMargin
        && quality >= thresholds_.weakQuality + thresholds_.weakMargin;
    return v;
}

EpisodeRules::Verdict EpisodeRules::lossy(const LinkSample& sample)
{
    drops_.emplace_back(sample.atMs, sample.dropMarks);
    dropsInWindow_ += sample.dropMarks;
    while (!drops_.empty()
        && (drops_.front().first <= sample.atMs - kLossyWindowMs || drops_.size() > kMaxWindowSamples)) {
        dropsInWindow_ -= drops_.front().second;
        drops_.pop_front();
    }
    Verdict v;
    const auto limit = static_cast<uint64_t>(std::max(thresholds_.lossyDropsPerMinute, 1));
    v.holds = dropsInWindow_ >= limit;
    // Only a whole minute watched tells that the losses have eased.
    v.clear = dropsInWindow_ * 2 < limit && sample.atMs - startedMs_ >= kLossyWindowMs;
    v.cause = std::to_string(dropsInWindow_) + " drop marks in the last minute";
    v.fields = { { "drop_marks", dropsInWindow_ } };
    return v;
}

void EpisodeRules::moved(const LinkSample& sample, std::vector<LinkEvent>& out)
{
    json fields = json::object();
    std::string cause;
    if (sample.channel && channel_ && *sample.channel != *channel_) {
        cause = "channel " + std::to_string(*channel_) + " to " + std::to_string(*sample.channel);
        fields["from_channel"] = *channel_;
        fields["to_channel"] = *sample.channel;
    }
    if (sample.receiver && receiver_ && *sample.receiver != *receiver_) {
        cause += std::string(cause.empty() ? "" : ", ") + "receiver " + std::to_string(*receiver_) + " to "
            + std::to_string(*sample.receiver);
        fields["from_receiver"] = *receiver_;
        fields["to_receiver"] = *sample.receiver;
    }
    if (sample.channel)
        channel_ = sample.channel;
    if (sample.receiver)
        receiver_ = sample.receiver;
    if (cause.empty())
        return;
    for (LinkEvent& e : instant(Kind::Moved, camera_, sample.atMs, "moved from " + cause, std::move(fields)))
        out.push_back(std::move(e));
}

std::vector<LinkEvent> EpisodeRules::observe(const LinkSample& sample)
{
    std::vector<LinkEvent> out;
    const int64_t now = sample.atMs;
    offline(sample, out);
    step(Kind::SignalLost, now, signalLost(sample), thresholds_.signalLostMs, thresholds_.settleMs, out);
    step(Kind::SignalWeak, now, signalWeak(sample), thresholds_.weakMs, thresholds_.settleMs, out);
    step(Kind::LossyLink, now, lossy(sample), 0, thresholds_.settleMs, out);
    moved(sample, out);
    Verdict gone;
    if (sample.receiverPlugged) {
        gone.holds = !*sample.receiverPlugged;
        gone.clear = *sample.receiverPlugged;
        gone.cause = "the receiver's device is gone";
        if (receiver_)
            gone.fields["receiver"] = *receiver_;
    }
    step(Kind::ReceiverGone, now, gone, 0, thresholds_.settleMs, out);
    Verdict paused;
    paused.holds = sample.recordingPaused;
    paused.clear = !sample.recordingPaused;
    paused.cause = "the recording cannot be written";
    // The recorder retries on its own period: no flapping to settle.
    step(Kind::RecordingPaused, now, paused, 0, 0, out);
    return out;
}

std::vector<LinkEvent> EpisodeRules::open() const
{
    std::vector<LinkEvent> list;
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        if (tracks_[i].open)
            list.push_back(event(static_cast<Kind>(i), tracks_[i], true));
    return list;
}

json EpisodeRules::state() const
{
    json episodes = json::array();
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        if (tracks_[i].open)
            episodes.push_back({ { "kind", LinkEvent::kindName(static_cast<Kind>(i)) }, { "start", tracks_[i].startMs },
                { "cause", tracks_[i].cause }, { "fields", tracks_[i].fields } });
    json s = { { "open", episodes } };
    if (lastFrameMs_)
        s["last_frame"] = *lastFrameMs_;
    if (channel_)
        s["channel"] = *channel_;
    if (receiver_)
        s["receiver"] = *receiver_;
    return s;
}

void EpisodeRules::restore(const json& state)
{
    if (!state.is_object())
        throw std::runtime_error("the episode state is not an object");
    std::array<Track, LinkEvent::kKinds> tracks;
    for (const json& episode : state.at("open")) {
        const auto kind = LinkEvent::kindNamed(episode.at("kind").get<std::string>());
        if (!kind || tracks[indexOf(*kind)].open)
            throw std::runtime_error("unknown or repeated episode kind " + episode.at("kind").dump());
        Track& track = tracks[indexOf(*kind)];
        track.open = true;
        track.startMs = episode.at("start").get<int64_t>();
        track.cause = episode.at("cause").get<std::string>();
        track.fields = episode.value("fields", json::object());
        if (!track.fields.is_object())
            throw std::runtime_error("episode fields are not an object");
    }
    const auto optionalNumber = [&state](const char* key) -> std::optional<int64_t> {
        if (!state.contains(key))
            return std::nullopt;
        return state.at(key).get<int64_t>();
    };
    const std::optional<int64_t> lastFrame = optionalNumber("last_frame");
    const std::optional<int64_t> channel = optionalNumber("channel");
    const std::optional<int64_t> receiver = optionalNumber("receiver");
    tracks_ = std::move(tracks);
    lastFrameMs_ = lastFrame;
    channel_ = channel ? std::optional<int>(static_cast<int>(*channel)) : std::nullopt;
    receiver_ = receiver ? std::optional<int>(static_cast<int>(*receiver)) : std::nullopt;
}

} // namespace qvhost
