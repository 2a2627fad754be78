#include "host/onvif/StreamFacts.h"

#include <algorithm>
#include <vector>

#include "host/stream/H264Frame.h"
#include "platform/MutexLocker.h"

namespace qvhost {

void StreamFacts::keyframe(Track& track, const DeliveredFrame& frame)
{
    // Encoders that vary their groups (a scene change, a pattern of two
    // lengths) are described by the longest, which stays put.
    if (track.keySeen) {
        track.windowLongest = std::max(track.windowLongest, track.sinceKey);
        if (!track.windowDone)
            track.facts.gopLength = std::max(track.facts.gopLength, track.sinceKey);
    }
    track.keySeen = true;
    track.sinceKey = 0;
    // A window closes at an IDR once it spans enough time, so that it
    // holds whole groups only.
    if (track.windowOpen && frame.timestamp > track.windowStart
        && frame.timestamp - track.windowStart >= kWindowMicros) {
        const double seconds = static_cast<double>(frame.timestamp - track.windowStart) / 1e6;
        track.facts.framesPerSecond = static_cast<double>(track.windowFrames) / seconds;
        track.facts.kbitPerSecond = static_cast<double>(track.windowBytes) * 8.0 / 1000.0 / seconds;
        if (track.windowLongest > 0)
            track.facts.gopLength = track.windowLongest;
        track.windowDone = true;
        track.windowOpen = false;
    }
    if (!track.windowOpen) {
        track.windowOpen = true;
        track.windowStart = frame.timestamp;
        track.windowFrames = 0;
        track.windowBytes = 0;
        track.windowLongest = 0;
    }
}

void StreamFacts::frame(const DeliveredFrame& frame)
{
    const bool key = H264Frame::isKeyframe(frame.data, frame.size);
    const std::vector<uint8_t> sps = key || H264Frame::hasParameterSets(frame.data, frame.size)
        ? H264Frame::sequenceParameterSet(frame.data, frame.size)
        : std::vector<uint8_t>();
    ite::MutexLocker lock(mutex_);
    Track& track = tracks_[{ frame.camera, frame.encoder }];
    // Header byte, profile_idc, the constraint flags, level_idc.
    if (sps.size() >= 4) {
        track.facts.profileIdc = sps[1];
        track.facts.levelIdc = sps[3];
    }
    if (frame.afterGap) {
        // What was dropped would count neither in the group nor the rates.
        track.keySeen = false;
        track.windowOpen = false;
    }
    if (key)
        keyframe(track, frame);
    ++track.sinceKey;
    if (track.windowOpen) {
        ++track.windowFrames;
        track.windowBytes += frame.size;
    }
}

std::optional<StreamFacts::Facts> StreamFacts::facts(const std::string& camera, int encoder) const
{
    ite::MutexLocker lock(mutex_);
    const auto found = tracks_.find({ camera, encoder });
    if (found == tracks_.end())
        return std::nullopt;
    return found->second.facts;
}

std::string StreamFacts::profileName(int profileIdc)
{
    switch (profileIdc) {
    case 66:
        return "Baseline";
    case 77:
        return "Main";
    case 88:
        return "Extended";
    case 100:
        return "High";
    default:
        return {};
    }
}

std::string StreamFacts::levelName(int levelIdc)
{
    if (levelIdc == 9)
        return "1b";
    return std::to_string(levelIdc / 10) + "." + std::to_string(levelIdc % 10);
}

} // namespace qvhost
