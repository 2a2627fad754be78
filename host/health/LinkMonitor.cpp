#include "host/health/LinkMonitor.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "host/base/AtomicFile.h"
#include "host/health/LinkHistoryFile.h"
#include "host/session/CameraSession.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

using nlohmann::json;

constexpr int64_t kMinuteMs = 60'000;
constexpr int64_t kDayMs = 24 * 60 * kMinuteMs;
// The day is drawn in five-minute steps, the hour in minutes.
constexpr int kDayMerge = 5;

// The leading decimal number of a parameter's text ("3 (213/6 MHz)" is 3).
std::optional<int> leadingNumber(const std::string& text)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return std::nullopt;
    return std::atoi(text.c_str());
}

std::optional<bool> presence(const std::string& text)
{
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    return std::nullopt;
}

std::string folderFile(const std::string& folder, const char* name)
{
    return folder.empty() ? std::string() : folder + "/" + name;
}

// One point of the chart from merged buckets; the samples come once a
// second, so their count is the seconds they cover.
json point(const std::vector<LinkHistory::Bucket>& merged, int64_t startMs, int minutes)
{
    uint64_t frames = 0, bytes = 0, drops = 0, keyframes = 0, samples = 0, signal = 0, present = 0, sSum = 0, qSum = 0;
    int sMin = 100, sMax = 0, qMin = 100, qMax = 0;
    for (const LinkHistory::Bucket& b : merged) {
        frames += b.frames;
        bytes += b.bytes;
        drops += b.dropMarks;
        keyframes += b.keyframes;
        samples += b.samples;
        present += b.presentSamples;
        if (b.signalSamples == 0)
            continue;
        signal += b.signalSamples;
        sSum += b.strengthSum;
        qSum += b.qualitySum;
        sMin = std::min<int>(sMin, b.strengthMin);
        sMax = std::max<int>(sMax, b.strengthMax);
        qMin = std::min<int>(qMin, b.qualityMin);
        qMax = std::max<int>(qMax, b.qualityMax);
    }
    const double seconds = static_cast<double>(std::max<uint64_t>(samples, 1));
    json p = { { "t", startMs }, { "minutes", minutes }, { "samples", samples },
        { "fps", static_cast<double>(frames) / seconds },
        { "kbps", static_cast<double>(bytes) * 8.0 / 1000.0 / seconds }, { "drops", drops },
        { "present", samples ? static_cast<double>(present) / static_cast<double>(samples) : 0.0 },
        { "strength", nullptr }, { "quality", nullptr }, { "keyframeInterval", nullptr } };
    if (signal > 0) {
        const double n = static_cast<double>(signal);
        p["strength"] = { sMin, static_cast<double>(sSum) / n, sMax };
        p["quality"] = { qMin, static_cast<double>(qSum) / n, qMax };
    }
    if (keyframes > 0)
        p["keyframeInterval"] = static_cast<double>(frames) / static_cast<double>(keyframes);
    return p;
}

} // namespace

int64_t LinkMonitor::systemNow()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

LinkMonitor::LinkMonitor(Options options)
    : options_(std::move(options))
    , started_(options_.now())
    , historyPath_(folderFile(options_.folder, kHistoryName))
    , events_(folderFile(options_.folder, kEventsName), options_.eventsBytes)
{
    nextSave_ = started_ + options_.saveEveryMs;
}

std::string LinkMonitor::load()
{
    if (historyPath_.empty())
        return {};
    LinkHistoryFile file(historyPath_);
    LinkHistoryFile::Records saved;
    const LinkHistoryFile::LoadResult result = file.load(saved);
    if (result == LinkHistoryFile::LoadResult::Unreadable) {
        saveRefused_ = true;
        return "cannot read the link history " + historyPath_ + ": " + file.error() + "; it is left as it is";
    }
    ite::MutexLocker lock(mutex_);
    records_.clear();
    for (auto& [camera, record] : saved) {
        Record& r = recordOf(camera);
        r.history = record.history;
        r.rules.restore(record.state);
    }
    if (result == LinkHistoryFile::LoadResult::Malformed)
        return "the link history " + historyPath_ + " is malformed (" + file.error() + "); kept as " + file.keptAs()
            + ", starting a new one";
    return {};
}

LinkMonitor::Record& LinkMonitor::recordOf(const std::string& camera)
{
    auto found = records_.find(camera);
    if (found == records_.end())
        found = records_.try_emplace(camera, camera, options_.thresholds, started_).first;
    return found->second;
}

LinkSample LinkMonitor::sampleOf(
    const Observation& o, const Record& record, int64_t now, const FrameCounter::Counts& counts) const
{
    LinkSample s;
    s.atMs = now;
    s.present = presence(o.present);
    s.strength = leadingNumber(o.strength);
    s.quality = leadingNumber(o.quality);
    s.channel = leadingNumber(o.channel);
    s.receiver = leadingNumber(o.receiver);
    if (options_.receiverPlugged)
        if (const std::optional<int> rx = s.receiver ? s.receiver : record.rules.receiver())
            s.receiverPlugged = options_.receiverPlugged(*rx);
    s.frames = counts.frames[0];
    s.bytes = counts.bytes;
    s.keyframes = counts.keyframes;
    s.dropMarks = counts.dropMarks;
    s.anyFrame = counts.frames[0] + counts.frames[1] > 0;
    s.recordingPaused = o.recordingPaused;
    return s;
}

void LinkMonitor::observe(const std::vector<const CameraSession*>& sessions, const std::vector<std::string>& missing)
{
    std::vector<Observation> list;
    list.reserve(sessions.size());
    for (const CameraSession* session : sessions) {
        const CameraSession::Signal& signal = session->signal();
        Observation o { session->id(), signal.present, signal.strength, signal.quality, signal.channel,
            signal.receiver };
        for (int n = 0; n < CameraSession::kEncoders; ++n)
            if (const EncoderStream* stream = session->stream(n))
                if (const SegmentRecorder* segments = stream->segments())
                    o.recordingPaused = o.recordingPaused || segments->figures().paused;
        list.push_back(std::move(o));
    }
    for (const std::string& camera : missing)
        list.push_back(Observation { camera });
    observe(list);
}

void LinkMonitor::observe(const std::vector<Observation>& observations)
{
    const int64_t now = options_.now();
    std::vector<LinkEvent> events;
    {
        ite::MutexLocker lock(mutex_);
        for (const Observation& o : observations) {
            Record& record = recordOf(o.camera);
            if (!record.observed) {
                record.rules.watchFrom(now);
                record.observedMs = now;
                record.observed = true;
            }
            const FrameCounter::Counts counts = frames_.take(o.camera);
            const LinkSample sample = sampleOf(o, record, now, counts);
            for (std::size_t n = 0; n < counts.frames.size(); ++n)
                if (counts.frames[n] > 0)
                    record.lastFrameMs[n] = now;
            record.history.add(sample);
            for (LinkEvent& e : record.rules.observe(sample))
                events.push_back(std::move(e));
        }
        for (LinkEvent& e : pending_)
            events.push_back(std::move(e));
        pending_.clear();
    }
    tell(events);
    if (!events.empty() || now >= nextSave_) {
        nextSave_ = now + options_.saveEveryMs;
        save();
    }
}

void LinkMonitor::tell(const std::vector<LinkEvent>& events)
{
    for (const LinkEvent& e : events) {
        if (!events_.append(e)) {
            ite::MutexLocker lock(mutex_);
            error_ = events_.error();
        }
        const json j = e.toJson();
        for (const Listener& listener : listeners_)
            listener(j);
    }
}

void LinkMonitor::settingsChanged(
    const std::string& camera, const std::string& source, const std::string& detail, json fields)
{
    fields["source"] = source;
    std::vector<LinkEvent> pair = EpisodeRules::instant(LinkEvent::Kind::SettingsChanged, camera, options_.now(),
        "changed through the " + source + (detail.empty() ? "" : ": " + detail), std::move(fields));
    ite::MutexLocker lock(mutex_);
    for (LinkEvent& e : pair)
        pending_.push_back(std::move(e));
}

bool LinkMonitor::save()
{
    if (historyPath_.empty() || saveRefused_)
        return true;
    std::string bytes;
    {
        ite::MutexLocker lock(mutex_);
        LinkHistoryFile::Records saved;
        for (const auto& [camera, record] : records_)
            saved[camera] = { record.history, record.rules.state() };
        bytes = LinkHistoryFile::serialize(saved);
    }
    std::string error;
    if (AtomicFile::write(historyPath_, bytes, 0640, error))
        return true;
    ite::MutexLocker lock(mutex_);
    error_ = error;
    return false;
}

std::string LinkMonitor::error() const
{
    ite::MutexLocker lock(mutex_);
    return error_;
}

json LinkMonitor::history(const std::string& camera, int64_t spanMs) const
{
    const int64_t now = options_.now();
    const int64_t span = std::clamp<int64_t>(spanMs, kMinuteMs, kDayMs);
    const int merge = span > 2 * 60 * kMinuteMs ? kDayMerge : 1;
    std::vector<LinkHistory::Bucket> buckets;
    {
        ite::MutexLocker lock(mutex_);
        const auto found = records_.find(camera);
        if (found == records_.end())
            return nullptr;
        buckets = found->second.history.range(now - span + 1, now);
    }
    json points = json::array();
    std::vector<LinkHistory::Bucket> group;
    int64_t groupStart = -1;
    for (const LinkHistory::Bucket& b : buckets) {
        const int64_t start = static_cast<int64_t>(b.minute / merge * merge) * kMinuteMs;
        if (start != groupStart && !group.empty()) {
            points.push_back(point(group, groupStart, merge));
            group.clear();
        }
        groupStart = start;
        group.push_back(b);
    }
    if (!group.empty())
        points.push_back(point(group, groupStart, merge));
    return { { "camera", camera }, { "from", LinkEvent::utcText(now - span) }, { "to", LinkEvent::utcText(now) },
        { "fromMs", now - span }, { "toMs", now }, { "points", points } };
}

json LinkMonitor::summary() const
{
    const int64_t now = options_.now();
    json cameras = json::array();
    ite::MutexLocker lock(mutex_);
    for (const auto& [camera, record] : records_) {
        json last = json::array();
        for (const std::optional<int64_t>& at : record.lastFrameMs)
            last.push_back(at ? json(*at) : json());
        json open = json::array();
        for (const LinkEvent& e : record.rules.open())
            open.push_back(e.toJson());
        cameras.push_back({ { "id", camera }, { "lastFrameMs", last },
            { "watchedSinceMs", record.observed ? json(record.observedMs) : json() }, { "open", open } });
    }
    return { { "nowMs", now }, { "cameras", cameras } };
}

} // namespace qvhost
