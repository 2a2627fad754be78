#pragma once
// What a site asked each camera to keep: its on-screen display parameters
// and each encoder's resolution, frame rate and bit rate, as changed through
// the console, qvhost params or ONVIF. Kept with the camera's record in the
// state file, so that a transmitter that comes back with other settings
// (after a power cycle, a move, another receiver) gets them again.
//
// Every door that changes a camera records here what the camera took, and
// holds changing() while it writes and commits, so that two changes never
// interleave on one camera's return channel: the console and qvhost params
// record the parameters they wrote and committed (recordParams); ONVIF's
// SetOSD records the same way the parameters it wrote, and its
// SetVideoEncoderConfiguration, once the transmitter's reply says the change
// took, the encoder's values (recordEncoder). Values are kept as the camera
// reads them back (a choice's whole label); a bare number still matches.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"

namespace qvhost {

class DesiredSettings {
public:
    static constexpr int kEncoders = 2;

    struct Encoder {
        std::optional<int> width;
        std::optional<int> height;
        std::optional<double> framesPerSecond;
        std::optional<int> bitrateKbps;

        bool empty() const { return !width && !height && !framesPerSecond && !bitrateKbps; }
        bool operator==(const Encoder&) const = default;
    };
    struct Camera {
        // Advanced parameter id to value (kept() ids only), in id order.
        std::map<std::string, std::string> params;
        std::array<Encoder, kEncoders> encoders;

        bool empty() const;
        bool operator==(const Camera&) const = default;
    };
    using Fields = std::vector<std::pair<std::string, std::string>>;

    // Whether a parameter is one kept: the on-screen display's ("osd...").
    // The channel is not: a transmitter found on another channel was moved
    // there.
    static bool kept(const std::string& paramId);

    // Parameter writes the camera took (and committed); the kept ones are
    // recorded, replacing what was there.
    void recordParams(const std::string& camera, const Fields& fields) EXCLUDES(mutex_);
    // An encoder change the transmitter took: the values given replace the
    // recorded ones, the others stay.
    void recordEncoder(const std::string& camera, int encoder, const Encoder& values) EXCLUDES(mutex_);
    // Drops everything recorded for the camera; false when there was none.
    bool forget(const std::string& camera) EXCLUDES(mutex_);
    std::optional<Camera> find(const std::string& camera) const EXCLUDES(mutex_);
    // Goes up with every change.
    uint64_t version() const EXCLUDES(mutex_);

    // The camera's entry for the state file; null when nothing is recorded.
    nlohmann::json toJson(const std::string& camera) const EXCLUDES(mutex_);
    // Replaces the camera's entry with one read from the state file; throws
    // nlohmann::json's exceptions, or std::runtime_error, on a wrong shape.
    void load(const std::string& camera, const nlohmann::json& entry) EXCLUDES(mutex_);
    void clear() EXCLUDES(mutex_);

    // Held by whoever writes and commits a camera's settings.
    ite::Mutex& changing() RETURN_CAPABILITY(changing_) { return changing_; }

private:
    ite::Mutex changing_;
    mutable ite::Mutex mutex_; // guards cameras_ and version_
    std::map<std::string, Camera> cameras_ GUARDED_BY(mutex_);
    uint64_t version_ GUARDED_BY(mutex_) = 0;
};

} // namespace qvhost
