#include "host/onvif/MediaProfiles.h"

#include <algorithm>

#include "platform/MutexLocker.h"

namespace qvhost {

using nlohmann::json;

void MediaProfiles::adopt(const std::string& camera, const json& stored)
{
    ite::MutexLocker lock(mutex_);
    if (!profiles_.count(camera))
        profiles_[camera] = fromJson(stored);
}

std::vector<MediaProfiles::Profile> MediaProfiles::list(const std::string& camera) const
{
    ite::MutexLocker lock(mutex_);
    const auto found = profiles_.find(camera);
    return found == profiles_.end() ? std::vector<Profile>() : found->second;
}

std::optional<MediaProfiles::Profile> MediaProfiles::find(const std::string& camera, const std::string& token) const
{
    for (const Profile& p : list(camera))
        if (p.token == token)
            return p;
    return std::nullopt;
}

MediaProfiles::Outcome MediaProfiles::create(
    const std::string& camera, Profile& profile, const std::set<std::string>& taken)
{
    ite::MutexLocker lock(mutex_);
    std::vector<Profile>& made = profiles_[camera];
    auto used = [&](const std::string& token) {
        return taken.count(token)
            || std::any_of(made.begin(), made.end(), [&](const Profile& p) { return p.token == token; });
    };
    if (!profile.token.empty() && used(profile.token))
        return Outcome::Exists;
    if (made.size() >= kMaxPerCamera)
        return Outcome::Full;
    for (int n = 1; profile.token.empty(); ++n)
        if (const std::string token = "profile_made_" + std::to_string(n); !used(token))
            profile.token = token;
    made.push_back(profile);
    changed_.insert(camera);
    return Outcome::Done;
}

MediaProfiles::Outcome MediaProfiles::remove(const std::string& camera, const std::string& token)
{
    ite::MutexLocker lock(mutex_);
    std::vector<Profile>& made = profiles_[camera];
    const auto found = std::find_if(made.begin(), made.end(), [&](const Profile& p) { return p.token == token; });
    if (found == made.end())
        return Outcome::NoProfile;
    made.erase(found);
    changed_.insert(camera);
    return Outcome::Done;
}

MediaProfiles::Outcome MediaProfiles::update(const std::string& camera, const Profile& profile)
{
    ite::MutexLocker lock(mutex_);
    for (Profile& p : profiles_[camera])
        if (p.token == profile.token) {
            if (!(p == profile))
                changed_.insert(camera);
            p = profile;
            return Outcome::Done;
        }
    return Outcome::NoProfile;
}

std::map<std::string, json> MediaProfiles::takeChanges()
{
    ite::MutexLocker lock(mutex_);
    std::map<std::string, json> changes;
    for (const std::string& camera : changed_)
        changes[camera] = toJson(profiles_[camera]);
    changed_.clear();
    return changes;
}

json MediaProfiles::toJson(const std::vector<Profile>& profiles)
{
    json list = json::array();
    for (const Profile& p : profiles) {
        json entry = { { "token", p.token }, { "name", p.name }, { "videoSource", p.videoSource } };
        if (p.encoder >= 0)
            entry["encoder"] = p.encoder;
        list.push_back(entry);
    }
    return list;
}

std::vector<MediaProfiles::Profile> MediaProfiles::fromJson(const json& stored)
{
    std::vector<Profile> profiles;
    if (!stored.is_array())
        return profiles;
    for (const json& entry : stored) {
        if (!entry.is_object() || !entry.contains("token") || !entry["token"].is_string())
            continue;
        Profile p;
        p.token = entry["token"].get<std::string>();
        if (p.token.empty() || p.token.size() > kMaxText || profiles.size() >= kMaxPerCamera)
            continue;
        if (entry.contains("name") && entry["name"].is_string())
            p.name = entry["name"].get<std::string>();
        if (entry.contains("videoSource") && entry["videoSource"].is_boolean())
            p.videoSource = entry["videoSource"].get<bool>();
        if (entry.contains("encoder") && entry["encoder"].is_number_integer())
            p.encoder = entry["encoder"].get<int>();
        profiles.push_back(p);
    }
    return profiles;
}

} // namespace qvhost
