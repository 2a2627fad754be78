#pragma once
// The host's database of cameras: every camera record the plug-in listed,
// kept in a JSON file so that a restart can hand the records back. The file
// is replaced atomically; one that cannot be read back is never overwritten.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/session/DesiredSettings.h"
#include "sdk/CameraInfo.h"

namespace qvhost {

class StateStore {
public:
    enum class LoadResult { Loaded, Missing, Unreadable, Malformed };

    explicit StateStore(std::string path);

    // Reads the file. A missing file is an empty store. A malformed one is
    // renamed aside (keptAs() names the new name) and the store stays empty;
    // an unreadable one is left as it is. error() says why.
    LoadResult load();
    const std::string& error() const { return error_; }
    const std::string& keptAs() const { return keptAs_; }
    const std::string& path() const { return path_; }

    const std::vector<qvcip::CameraInfo>& records() const { return records_; }
    // The stored record of the camera with this identity text, or null.
    const qvcip::CameraInfo* find(const std::string& uid) const;
    // Adds the record, or replaces the stored one of the same camera (the
    // same identity text) when it differs. True when the store changed.
    bool put(const qvcip::CameraInfo& record);
    // The camera's endpoint reference for the network-camera services (a
    // UUID kept with its record across restarts), or empty.
    std::string endpoint(const std::string& uid) const;
    // Gives every record that has none a new endpoint reference; true when
    // any was given (the store then wants saving).
    bool assignEndpoints();
    // The media profiles a network-camera client made on the camera, as
    // the services keep them ("mediaProfiles"), or null.
    nlohmann::json mediaProfiles(const std::string& uid) const;
    // Keeps them (an empty list drops the entry); true when the store
    // changed.
    bool setMediaProfiles(const std::string& uid, const nlohmann::json& profiles);
    // What each camera is to keep (its entry "desired"); changed from any
    // thread, saved with the store.
    DesiredSettings& desired() { return desired_; }
    const DesiredSettings& desired() const { return desired_; }
    // True while the desired settings changed since the last load or save.
    bool unsaved() const { return desired_.version() != savedDesired_; }
    // Writes the store through a temporary file in the same folder and a
    // rename; false (and error()) when that fails.
    bool save();

private:
    // The index of the camera's record, or records_.size().
    std::size_t indexOf(const std::string& uid) const;

    std::string path_;
    std::vector<qvcip::CameraInfo> records_;
    // By identity text; not part of the host's record, so kept beside it.
    std::map<std::string, std::string> endpoints_;
    // By identity text, beside the record as the endpoints are.
    std::map<std::string, nlohmann::json> mediaProfiles_;
    DesiredSettings desired_;
    uint64_t savedDesired_ = 0;
    std::string error_;
    std::string keptAs_;
};

} // namespace qvhost
