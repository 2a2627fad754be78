#pragma once
// What the media services share across requests and cameras: the profiles
// clients made, the encoder settings applied through them, and the cameras'
// change locks, so that at most one sequence of changes goes to a
// transmitter at a time.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host/onvif/MediaProfiles.h"
#include "host/session/CameraChangeLocks.h"
#include "platform/Mutex.h"

namespace qvhost {

class MediaControl {
public:
    // A change a client made: kind "VideoEncoderConfiguration", "OSD" or
    // "Profile", with the token of what changed; persist: the client asked
    // for it to survive a restart (ForcePersistence, true where the
    // operation has none).
    struct Change {
        std::string camera;
        std::string kind;
        std::string token;
        bool persist = true;
        // The advanced parameters it wrote and committed (on-screen texts).
        std::vector<std::pair<std::string, std::string>> params {};
    };

    struct Options {
        // Told of every change that took effect, on the server's thread
        // that made it, several at once (for the events and the desired
        // settings); no lock of the services is held.
        std::function<void(const Change&)> onChange {};
        // How long a change waits for the camera to report it, and how
        // often it looks.
        std::chrono::milliseconds confirmWithin { 10000 };
        std::chrono::milliseconds pollEvery { 100 };
        // The cameras' change locks, shared with the other front ends that
        // change cameras (null: the services' own).
        std::shared_ptr<CameraChangeLocks> locks {};
    };

    // The frame and bit rate last applied to an encoder.
    struct Applied {
        std::optional<float> frameRate;
        std::optional<int> bitrateKbps;
    };

    MediaControl()
        : MediaControl(Options {})
    {
    }
    explicit MediaControl(Options options)
        : options_(std::move(options))
        , locks_(options_.locks ? options_.locks : std::make_shared<CameraChangeLocks>())
    {
    }

    const Options& options() const { return options_; }
    void changed(const Change& change) const
    {
        if (options_.onChange)
            options_.onChange(change);
    }
    MediaProfiles& profiles() { return profiles_; }
    const MediaProfiles& profiles() const { return profiles_; }

    // The camera's change lock, held for a whole change.
    ite::Mutex& changes(const std::string& camera) { return locks_->of(camera); }

    void applied(const std::string& camera, int encoder, const Applied& applied);
    Applied applied(const std::string& camera, int encoder) const;

private:
    const Options options_;
    const std::shared_ptr<CameraChangeLocks> locks_;
    MediaProfiles profiles_;
    // Guards applied_; held only to look it up.
    mutable ite::Mutex mutex_;
    std::map<std::pair<std::string, int>, Applied> applied_ GUARDED_BY(mutex_);
};

} // namespace qvhost
