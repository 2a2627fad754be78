#include "host/session/DesiredSettings.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

using nlohmann::json;

json encoderJson(const DesiredSettings::Encoder& e)
{
    json j = json::object();
    if (e.width)
        j["width"] = *e.width;
    if (e.height)
        j["height"] = *e.height;
    if (e.framesPerSecond)
        j["framesPerSecond"] = *e.framesPerSecond;
    if (e.bitrateKbps)
        j["bitrateKbps"] = *e.bitrateKbps;
    return j;
}

template <typename T> void readOptional(const json& j, const char* key, std::optional<T>& field)
{
    if (const auto found = j.find(key); found != j.end())
        field = found->get<T>();
}

DesiredSettings::Encoder encoderFrom(const json& j)
{
    if (!j.is_object())
        throw std::runtime_error("a desired encoder is not an object");
    DesiredSettings::Encoder e;
    readOptional(j, "width", e.width);
    readOptional(j, "height", e.height);
    readOptional(j, "framesPerSecond", e.framesPerSecond);
    readOptional(j, "bitrateKbps", e.bitrateKbps);
    return e;
}

} // namespace

bool DesiredSettings::Camera::empty() const
{
    if (!params.empty())
        return false;
    for (const Encoder& encoder : encoders)
        if (!encoder.empty())
            return false;
    return true;
}

bool DesiredSettings::kept(const std::string& paramId)
{
    return paramId.rfind("osd", 0) == 0;
}

void DesiredSettings::recordParams(const std::string& camera, const Fields& fields)
{
    ite::MutexLocker lock(mutex_);
    bool changed = false;
    for (const auto& [id, value] : fields) {
        if (!kept(id))
            continue;
        std::string& stored = cameras_[camera].params[id];
        changed = changed || stored != value;
        stored = value;
    }
    if (changed)
        ++version_;
}

void DesiredSettings::recordEncoder(const std::string& camera, int encoder, const Encoder& values)
{
    if (encoder < 0 || encoder >= kEncoders || values.empty())
        return;
    ite::MutexLocker lock(mutex_);
    Encoder& stored = cameras_[camera].encoders[static_cast<std::size_t>(encoder)];
    const Encoder before = stored;
    if (values.width)
        stored.width = values.width;
    if (values.height)
        stored.height = values.height;
    if (values.framesPerSecond)
        stored.framesPerSecond = values.framesPerSecond;
    if (values.bitrateKbps)
        stored.bitrateKbps = values.bitrateKbps;
    if (!(stored == before))
        ++version_;
}

bool DesiredSettings::forget(const std::string& camera)
{
    ite::MutexLocker lock(mutex_);
    if (cameras_.erase(camera) == 0)
        return false;
    ++version_;
    return true;
}

std::optional<DesiredSettings::Camera> DesiredSettings::find(const std::string& camera) const
{
    ite::MutexLocker lock(mutex_);
    const auto found = cameras_.find(camera);
    if (found == cameras_.end() || found->second.empty())
        return std::nullopt;
    return found->second;
}

uint64_t DesiredSettings::version() const
{
    ite::MutexLocker lock(mutex_);
    return version_;
}

json DesiredSettings::toJson(const std::string& camera) const
{
    const std::optional<Camera> desired = find(camera);
    if (!desired)
        return nullptr;
    json entry = json::object();
    if (!desired->params.empty())
        entry["params"] = desired->params;
    bool anyEncoder = false;
    json encoders = json::array();
    for (const Encoder& encoder : desired->encoders) {
        encoders.push_back(encoderJson(encoder));
        anyEncoder = anyEncoder || !encoder.empty();
    }
    if (anyEncoder)
        entry["encoders"] = encoders;
    return entry;
}

void DesiredSettings::load(const std::string& camera, const json& entry)
{
    Camera desired;
    if (!entry.is_object())
        throw std::runtime_error("\"desired\" of camera " + camera + " is not an object");
    if (const auto params = entry.find("params"); params != entry.end())
        for (const auto& [id, value] : params->items())
            if (kept(id))
                desired.params[id] = value.get<std::string>();
    if (const auto encoders = entry.find("encoders"); encoders != entry.end()) {
        if (!encoders->is_array() || encoders->size() > kEncoders)
            throw std::runtime_error("\"encoders\" of camera " + camera + " is not a list of two at most");
        for (std::size_t i = 0; i < encoders->size(); ++i)
            desired.encoders[i] = encoderFrom((*encoders)[i]);
    }
    ite::MutexLocker lock(mutex_);
    cameras_[camera] = desired;
    ++version_;
}

void DesiredSettings::clear()
{
    ite::MutexLocker lock(mutex_);
    cameras_.clear();
    ++version_;
}

} // namespace qvhost
