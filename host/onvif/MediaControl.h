#pragma once
// What the media services share across requests and cameras: the profiles
// clients made, the encoder settings applied through them, and one lock per
// camera, so that at most one sequence of changes goes to a transmitter at
// a time.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host/onvif/MediaProfiles.h"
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
    };

    // The frame and bit rate last applied to an encoder.
    struct Applied {
        std::optional<float> frameRate;
        std::optional<int> bitrateKbps;
    };

    MediaControl() = default;
    explicit MediaControl(Options options)
        : options_(options)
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

    // The camera's own lock, held for a whole change: taken before any of
    // the camera's calls, never while another camera's is held.
    ite::Mutex& changes(const std::string& camera);

    void applied(const std::string& camera, int encoder, const Applied& applied);
    Applied applied(const std::string& camera, int encoder) const;

private:
    const Options options_ {};
    MediaProfiles profiles_;
    // Guards locks_ and applied_; held only to look them up.
    mutable ite::Mutex mutex_;
    std::map<std::string, std::unique_ptr<ite::Mutex>> locks_ GUARDED_BY(mutex_);
    std::map<std::pair<std::string, int>, Applied> applied_ GUARDED_BY(mutex_);
};

} // namespace qvhost
