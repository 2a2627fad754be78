#pragma once
// The media profiles a client made on a camera beside its two fixed ones:
// each with a token, a name, and the video source and encoder
// configurations added to it. Changed on the servers' threads, kept in the
// state file by the main thread (the cameras' "mediaProfiles").

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Mutex.h"

namespace qvhost {

class MediaProfiles {
public:
    // Made profiles a camera keeps at most.
    static constexpr std::size_t kMaxPerCamera = 8;
    // The longest token and name a client may give (ONVIF's
    // ReferenceToken and Name).
    static constexpr std::size_t kMaxText = 64;

    struct Profile {
        std::string token;
        std::string name;
        bool videoSource = false; // the camera's one video source configuration is added
        int encoder = -1; // the encoder configuration added, or -1
        bool operator==(const Profile&) const = default;
    };

    enum class Outcome { Done, NoProfile, Exists, Full };

    // The stored profiles of a camera this store does not know yet (the
    // state's entry, null for none); nothing for one it knows.
    void adopt(const std::string& camera, const nlohmann::json& stored);
    std::vector<Profile> list(const std::string& camera) const;
    std::optional<Profile> find(const std::string& camera, const std::string& token) const;
    // Adds the profile (its token given, or "profile_made_<n>" when empty).
    // taken: tokens that are not free (the fixed profiles').
    Outcome create(const std::string& camera, Profile& profile, const std::set<std::string>& taken);
    Outcome remove(const std::string& camera, const std::string& token);
    // Replaces the stored profile of the same token.
    Outcome update(const std::string& camera, const Profile& profile);

    // The cameras whose profiles changed since the last call, with what the
    // state should keep for each.
    std::map<std::string, nlohmann::json> takeChanges();

    static nlohmann::json toJson(const std::vector<Profile>& profiles);
    // Entries of a wrong shape are left out.
    static std::vector<Profile> fromJson(const nlohmann::json& stored);

private:
    // Guards profiles_ and changed_; nothing else is locked while it is held.
    mutable ite::Mutex mutex_;
    std::map<std::string, std::vector<Profile>> profiles_ GUARDED_BY(mutex_);
    std::set<std::string> changed_ GUARDED_BY(mutex_);
};

} // namespace qvhost
