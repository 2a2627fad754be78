#include "host/onvif/OnvifRecordings.h"

#include <charconv>

#include "host/base/FileNames.h"
#include "host/record/RecordingIndex.h"

namespace qvhost {

namespace {
constexpr std::string_view kPrefix = "recording_";
}

OnvifRecordings::OnvifRecordings(RecordingIndex& index, const std::string& camera)
    : index_(index)
    , folder_(safeFileID(camera))
{
}

std::string OnvifRecordings::tokenOf(int encoder)
{
    return std::string(kPrefix) + std::to_string(encoder);
}

std::optional<int> OnvifRecordings::encoderOf(const std::string& token)
{
    if (token.size() <= kPrefix.size() || token.size() > kPrefix.size() + 3 || !token.starts_with(kPrefix))
        return std::nullopt;
    int encoder = 0;
    const char* begin = token.data() + kPrefix.size();
    const char* end = token.data() + token.size();
    const auto [at, error] = std::from_chars(begin, end, encoder);
    if (error != std::errc() || at != end || std::to_string(encoder) != std::string(begin, end))
        return std::nullopt;
    return encoder;
}

OnvifRecordings::Recording OnvifRecordings::describe(int encoder) const
{
    Recording r;
    r.token = tokenOf(encoder);
    r.encoder = encoder;
    const std::string number = std::to_string(encoder);
    if (const auto spans = index_.spans(folder_, number, 0, INT64_MAX); spans && !spans->empty()) {
        r.fromUs = spans->front().startUs;
        r.toUs = spans->back().endUs;
        if (const auto last = index_.segments(folder_, number, *r.toUs - 1, INT64_MAX))
            for (const RecordingIndex::Segment& s : *last)
                r.recording |= s.entry.open;
    }
    return r;
}

std::vector<OnvifRecordings::Recording> OnvifRecordings::all() const
{
    std::vector<Recording> found;
    for (const auto& [camera, encoder] : index_.encoders())
        if (camera == folder_)
            found.push_back(describe(encoder));
    return found;
}

std::optional<OnvifRecordings::Recording> OnvifRecordings::find(const std::string& token) const
{
    const auto encoder = encoderOf(token);
    if (!encoder)
        return std::nullopt;
    for (const auto& [camera, e] : index_.encoders())
        if (camera == folder_ && e == *encoder)
            return describe(e);
    return std::nullopt;
}

} // namespace qvhost
