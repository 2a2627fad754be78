#include "host/session/StateStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "host/base/AtomicFile.h"
#include "host/base/RecordText.h"
#include "host/base/StoredFile.h"
#include "host/base/Uuid.h"

namespace qvhost {

namespace {

using nlohmann::json;

constexpr int kFormatVersion = 1;

template <std::size_t N> void putText(char (&field)[N], const std::string& text)
{
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}

// The seven texts under the host's names, in record order.
json toJson(const qvcip::CameraInfo& r)
{
    return json { { "modelName", recordText(r.modelName) }, { "firmware", recordText(r.firmware) },
        { "uid", recordText(r.uid) }, { "url", recordText(r.url) }, { "auxiliaryData", recordText(r.auxiliaryData) },
        { "login", recordText(r.login) }, { "password", recordText(r.password) } };
}

// Throws json's own exceptions on a wrong shape.
qvcip::CameraInfo fromJson(const json& j)
{
    qvcip::CameraInfo r;
    putText(r.modelName, j.value("modelName", std::string()));
    putText(r.firmware, j.value("firmware", std::string()));
    putText(r.uid, j.at("uid").get<std::string>());
    putText(r.url, j.value("url", std::string()));
    putText(r.auxiliaryData, j.value("auxiliaryData", std::string()));
    putText(r.login, j.value("login", std::string()));
    putText(r.password, j.value("password", std::string()));
    return r;
}

bool sameRecord(const qvcip::CameraInfo& a, const qvcip::CameraInfo& b)
{
    return toJson(a) == toJson(b);
}

} // namespace

StateStore::StateStore(std::string path)
    : path_(std::move(path))
{
}

StateStore::LoadResult StateStore::load()
{
    records_.clear();
    endpoints_.clear();
    mediaProfiles_.clear();
    desired_.clear();
    savedDesired_ = desired_.version();
    error_.clear();
    keptAs_.clear();
    std::string text;
    if (const StoredFile::Read read = StoredFile::read(path_, text, error_); read != StoredFile::Read::Done)
        return read == StoredFile::Read::Missing ? LoadResult::Missing : LoadResult::Unreadable;
    try {
        const json doc = json::parse(text);
        if (doc.at("version").get<int>() != kFormatVersion)
            throw std::runtime_error("unknown version " + doc.at("version").dump());
        for (const json& camera : doc.at("cameras")) {
            records_.push_back(fromJson(camera));
            // Older files have none; a wrong one is replaced by a new one.
            const std::string endpoint = camera.value("endpoint", std::string());
            if (Uuid::valid(endpoint))
                endpoints_[recordText(records_.back().uid)] = endpoint;
            // Older files have none either.
            if (const auto made = camera.find("mediaProfiles"); made != camera.end() && made->is_array())
                mediaProfiles_[recordText(records_.back().uid)] = *made;
            // Older files have none.
            if (const auto desired = camera.find("desired"); desired != camera.end())
                desired_.load(recordText(records_.back().uid), *desired);
        }
        savedDesired_ = desired_.version();
        return LoadResult::Loaded;
    } catch (const std::exception& e) {
        records_.clear();
        endpoints_.clear();
        mediaProfiles_.clear();
        desired_.clear();
        savedDesired_ = desired_.version();
        error_ = e.what();
    }
    keptAs_ = StoredFile::setAside(path_, error_);
    if (keptAs_.empty())
        return LoadResult::Unreadable;
    return LoadResult::Malformed;
}

std::size_t StateStore::indexOf(const std::string& uid) const
{
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (recordText(records_[i].uid) == uid)
            return i;
    return records_.size();
}

const qvcip::CameraInfo* StateStore::find(const std::string& uid) const
{
    const std::size_t i = indexOf(uid);
    return i < records_.size() ? &records_[i] : nullptr;
}

bool StateStore::put(const qvcip::CameraInfo& record)
{
    const std::size_t i = indexOf(recordText(record.uid));
    if (i == records_.size()) {
        records_.push_back(record);
        return true;
    }
    if (sameRecord(records_[i], record))
        return false;
    records_[i] = record;
    return true;
}

std::string StateStore::endpoint(const std::string& uid) const
{
    const auto found = endpoints_.find(uid);
    return found == endpoints_.end() ? std::string() : found->second;
}

nlohmann::json StateStore::mediaProfiles(const std::string& uid) const
{
    const auto found = mediaProfiles_.find(uid);
    return found == mediaProfiles_.end() ? json() : found->second;
}

bool StateStore::setMediaProfiles(const std::string& uid, const nlohmann::json& profiles)
{
    if (profiles.empty())
        return mediaProfiles_.erase(uid) > 0;
    if (mediaProfiles(uid) == profiles)
        return false;
    mediaProfiles_[uid] = profiles;
    return true;
}

bool StateStore::assignEndpoints()
{
    bool given = false;
    for (const qvcip::CameraInfo& record : records_) {
        std::string& id = endpoints_[recordText(record.uid)];
        if (id.empty()) {
            id = Uuid::random();
            given = true;
        }
    }
    return given;
}

bool StateStore::save()
{
    json doc { { "version", kFormatVersion }, { "cameras", json::array() } };
    const uint64_t desiredVersion = desired_.version();
    for (const qvcip::CameraInfo& record : records_) {
        json camera = toJson(record);
        if (const std::string id = endpoint(recordText(record.uid)); !id.empty())
            camera["endpoint"] = id;
        if (const auto made = mediaProfiles_.find(recordText(record.uid)); made != mediaProfiles_.end())
            camera["mediaProfiles"] = made->second;
        if (json desired = desired_.toJson(recordText(record.uid)); !desired.is_null())
            camera["desired"] = std::move(desired);
        doc["cameras"].push_back(camera);
    }
    const std::string text = doc.dump(2) + "\n";

    // The records may carry credentials: the file is for this user alone.
    if (!AtomicFile::write(path_, text, 0600, error_))
        return false;
    savedDesired_ = desiredVersion;
    return true;
}

} // namespace qvhost
