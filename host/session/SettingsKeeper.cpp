#include "host/session/SettingsKeeper.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "host/session/CameraEncoder.h"
#include "host/session/CameraSession.h"
#include "host/session/ParamValue.h"
#include "host/session/ResultText.h"
#include "platform/MutexLocker.h"
#include "sdk/ResultCodes.h"
#include "sdk/StreamRecords.h"

namespace qvhost {

namespace {

// What an encoder reports before the plug-in has read the transmitter's
// configuration: its built-in geometry.
struct Geometry {
    int width = 0;
    int height = 0;
    float framesPerSecond = 0;
};
constexpr Geometry kBuiltIn[DesiredSettings::kEncoders] = { { 1920, 1080, 30 }, { 640, 360, 30 } };

std::optional<Geometry> reported(qvcip::CameraMediaEncoder& encoder)
{
    qvcip::ResolutionInfo list[4] {};
    int count = 4;
    if (encoder.getResolutionList(list, &count) != qvcip::NoError || count < 1)
        return std::nullopt;
    return Geometry { list[0].width, list[0].height, list[0].maxFps };
}

// An encoder object for one call, released with the holder.
class HeldEncoder {
public:
    HeldEncoder(CameraSession& session, int n)
        : encoder_(cameraEncoder(session.camera(), n))
    {
    }
    ~HeldEncoder()
    {
        if (encoder_)
            encoder_->releaseRef();
    }
    HeldEncoder(const HeldEncoder&) = delete;
    HeldEncoder& operator=(const HeldEncoder&) = delete;
    qvcip::CameraMediaEncoder2* get() const { return encoder_; }

private:
    qvcip::CameraMediaEncoder2* encoder_;
};

bool reportsItsOwnGeometry(CameraSession& session)
{
    for (int n = 0; n < DesiredSettings::kEncoders; ++n) {
        const HeldEncoder encoder(session, n);
        if (!encoder.get())
            continue;
        const auto geometry = reported(*encoder.get());
        const Geometry& builtIn = kBuiltIn[n];
        if (geometry
            && (geometry->width != builtIn.width || geometry->height != builtIn.height
                || std::fabs(geometry->framesPerSecond - builtIn.framesPerSecond) > 0.01f))
            return true;
    }
    return false;
}

// A value as the camera reads it against a desired one: a choice may be
// kept as its number alone ("5" for "5 Right-Center").
bool sameValue(const std::optional<std::string>& now, const std::string& desired)
{
    if (!now)
        return false;
    if (*now == desired)
        return true;
    return !desired.empty() && desired.find_first_not_of("0123456789") == std::string::npos
        && now->rfind(desired + " ", 0) == 0;
}

std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string codeText(int code)
{
    return std::string(resultText(code)) + " (" + std::to_string(code) + ")";
}

void printLine(const std::string& line)
{
    std::printf("qvhost: %s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

SettingsKeeper::SettingsKeeper(DesiredSettings& desired, Events events, Log log)
    : desired_(desired)
    , events_(std::move(events))
    , log_(log ? std::move(log) : Log(printLine))
{
}

void SettingsKeeper::check(CameraSession& session, Clock::time_point now)
{
    qvcip::BaseCameraManager3* parameters = session.parameters();
    if (!parameters)
        return;
    Watch& watch = watches_[session.id()];
    // Without a transmitter the parameters answer so.
    if (!readParam(*parameters, "txID")) {
        watch.away = true;
        return;
    }
    const bool configured = reportsItsOwnGeometry(session);
    // A transmitter object made anew starts over from the built-in values.
    if (watch.away || (watch.configured && !configured))
        watch = Watch { false, configured, now, false };
    watch.configured = watch.configured || configured;
    if (watch.done || (!configured && now - watch.since < kSettle))
        return;
    watch.done = true;
    if (const std::optional<DesiredSettings::Camera> desired = desired_.find(session.id()))
        compareAndApply(session, *desired);
}

void SettingsKeeper::compareAndApply(CameraSession& session, const DesiredSettings::Camera& desired)
{
    qvcip::BaseCameraManager3& parameters = *session.parameters();
    const std::string& id = session.id();
    ite::MutexLocker changing(desired_.changing());
    std::string changed;
    std::string applied;
    std::string refused;
    const auto note = [](std::string& list, const std::string& item) { list += (list.empty() ? "" : ", ") + item; };

    bool written = false;
    for (const auto& [param, value] : desired.params) {
        const std::optional<std::string> now = readParam(parameters, param.c_str());
        if (sameValue(now, value))
            continue;
        note(changed, param);
        const int code = parameters.setParamValue(param.c_str(), value.c_str());
        if (code == qvcip::NoError) {
            written = true;
            note(applied, param + " \"" + value + "\" (was \"" + now.value_or("") + "\")");
        } else {
            note(refused, param + " \"" + value + "\": " + codeText(code));
        }
    }
    if (written) {
        // The host's commit request: an empty id with the value "}".
        if (const int code = parameters.setParamValue("", "}"); code != qvcip::NoError) {
            note(refused, "the commit: " + codeText(code));
            applied.clear();
        }
    }

    for (int n = 0; n < DesiredSettings::kEncoders; ++n) {
        const DesiredSettings::Encoder& wanted = desired.encoders[static_cast<std::size_t>(n)];
        if (wanted.empty())
            continue;
        const HeldEncoder encoder(session, n);
        const auto geometry = encoder.get() ? reported(*encoder.get()) : std::nullopt;
        if (!geometry)
            continue;
        const std::string name = "encoder " + std::to_string(n);
        const bool resolution
            = wanted.width && wanted.height && (*wanted.width != geometry->width || *wanted.height != geometry->height);
        const bool rate
            = wanted.framesPerSecond && std::fabs(*wanted.framesPerSecond - geometry->framesPerSecond) > 0.01;
        // The host interfaces report no bit rate: it goes again with a
        // change that shows.
        if (!resolution && !rate)
            continue;
        note(changed, name);
        const auto outcome = [&](const std::string& what, int code) {
            if (code == qvcip::NoError)
                note(applied, name + " " + what);
            else
                note(refused, name + " " + what + ": " + codeText(code));
        };
        if (resolution) {
            qvcip::Resolution size { *wanted.width, *wanted.height };
            outcome(std::to_string(*wanted.width) + "x" + std::to_string(*wanted.height),
                encoder.get()->setResolution(size));
        }
        if (wanted.framesPerSecond) {
            float selected = 0;
            char text[32];
            std::snprintf(text, sizeof text, "%g fps", *wanted.framesPerSecond);
            outcome(text, encoder.get()->setFps(static_cast<float>(*wanted.framesPerSecond), &selected));
        }
        if (wanted.bitrateKbps) {
            int selected = 0;
            outcome(std::to_string(*wanted.bitrateKbps) + " kbit/s",
                encoder.get()->setBitrate(*wanted.bitrateKbps, &selected));
        }
    }

    if (changed.empty())
        return;
    if (!applied.empty())
        log_("camera " + id + ": the transmitter came back with other settings; the desired ones again: " + applied);
    if (!refused.empty())
        log_("camera " + id
            + ": the desired settings were refused, not tried again until the transmitter comes back: " + refused);
    const std::string outcome = applied.empty() ? "the camera refused the desired ones"
        : refused.empty()                       ? "the desired ones applied again"
                                                : "the desired ones applied again, some refused";
    emit(id, "the transmitter came back with other settings: " + outcome, changed);
}

void SettingsKeeper::emit(const std::string& camera, const std::string& cause, const std::string& changed)
{
    if (!events_)
        return;
    const std::string now = utcNow();
    nlohmann::json event = { { "kind", "settings_changed" }, { "phase", "begin" }, { "camera", camera },
        { "start", now }, { "cause", cause }, { "settings", changed } };
    events_(event);
    event["phase"] = "end";
    event["end"] = now;
    events_(event);
}

} // namespace qvhost
