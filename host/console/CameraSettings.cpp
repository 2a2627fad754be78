#include "host/console/CameraSettings.h"

#include <optional>
#include <set>

#include "host/console/ParamCheck.h"
#include "host/session/DesiredSettings.h"
#include "host/session/ParamDescription.h"
#include "host/session/ParamValue.h"
#include "host/session/ResultText.h"
#include "platform/MutexLocker.h"
#include "sdk/ResultCodes.h"

namespace qvhost {

namespace {

using nlohmann::json;

std::string codeText(int code)
{
    return std::string(resultText(code)) + " (" + std::to_string(code) + ")";
}

CameraSettings::Answer failure(int status, const std::string& message, const json& details = json::object())
{
    json body = details;
    body["error"] = message;
    return { status, body };
}

json paramJson(const qvcip::BaseCameraManager3& camera, const ParamDescription::Param& param)
{
    json entry
        = { { "id", param.id }, { "name", param.name }, { "type", param.dataType }, { "readOnly", param.readOnly } };
    const auto items = param.rangeItems();
    if (param.dataType == "Enumeration")
        entry["choices"] = items;
    else if (param.dataType == "Number" && items.size() == 2)
        entry["range"] = items;
    if (!param.readOnly && param.dataType == "String")
        entry["maxLength"] = ParamCheck::kMaxTextLength;
    int code = 0;
    const auto value = readParam(camera, param.id.c_str(), &code);
    entry["value"] = value ? json(*value) : json();
    entry["error"] = value ? json() : json(codeText(code));
    return entry;
}

} // namespace

CameraSettings::CameraSettings(std::string cameraID, qvcip::BaseCameraManager3& camera, DesiredSettings* desired)
    : id_(std::move(cameraID))
    , camera_(camera)
    , desired_(desired)
{
}

CameraSettings::Answer CameraSettings::describe() const
{
    std::string error;
    const auto description = ParamDescription::parse(camera_.getParametersDescriptionXML(), &error);
    if (!description)
        return failure(502, "the camera's parameter description cannot be read: " + error);
    json groups = json::array();
    for (const ParamDescription::Group& group : description->groups()) {
        json params = json::array();
        for (const ParamDescription::Param& param : group.params)
            params.push_back(paramJson(camera_, param));
        groups.push_back({ { "name", group.name }, { "params", params } });
    }
    return { 200, { { "camera", id_ }, { "groups", groups } } };
}

CameraSettings::Answer CameraSettings::apply(const Fields& fields)
{
    std::string error;
    const auto description = ParamDescription::parse(camera_.getParametersDescriptionXML(), &error);
    if (!description)
        return failure(502, "the camera's parameter description cannot be read: " + error);

    // Every field is checked before the first write: a bad one changes
    // nothing.
    Fields checked;
    std::set<std::string> seen;
    for (const auto& [id, value] : fields) {
        const ParamDescription::Param* param = description->find(id);
        if (!param)
            return failure(404, "unknown parameter", { { "param", id } });
        if (!seen.insert(id).second)
            return failure(400, "the parameter is given twice", { { "param", id } });
        const ParamCheck::Result result = ParamCheck::check(*param, value);
        if (!result.ok)
            return failure(400, result.problem, { { "param", id } });
        checked.emplace_back(id, result.value);
    }

    // No other door (the desired settings given again, ONVIF) writes and
    // commits this camera meanwhile.
    std::optional<ite::MutexLocker<>> changing;
    if (desired_)
        changing.emplace(desired_->changing());
    json results = json::object();
    bool written = false;
    bool refused = false;
    DesiredSettings::Fields took;
    for (const auto& [id, value] : checked) {
        // A value the camera already has is left alone: writing the channel
        // again would send the transmitter to where it is.
        if (readParam(camera_, id.c_str()) == std::optional<std::string>(value)) {
            results[id] = { { "ok", true }, { "message", "unchanged" } };
            took.emplace_back(id, value);
            continue;
        }
        const int code = camera_.setParamValue(id.c_str(), value.c_str());
        results[id] = { { "ok", code == qvcip::NoError }, { "message", codeText(code) } };
        if (code == qvcip::NoError)
            took.emplace_back(id, value);
        written = written || code == qvcip::NoError;
        refused = refused || code != qvcip::NoError;
    }
    json body = { { "camera", id_ }, { "results", results }, { "committed", false } };
    if (written) {
        // The host's commit request: an empty id with the value "}".
        const int code = camera_.setParamValue("", "}");
        body["committed"] = code == qvcip::NoError;
        if (code != qvcip::NoError) {
            body["error"] = "commit: " + codeText(code);
            refused = true;
            took.clear();
        }
    }
    if (desired_)
        desired_->recordParams(id_, took);
    if (refused && !body.contains("error"))
        body["error"] = "the camera refused a value";
    return { refused ? 409 : 200, body };
}

} // namespace qvhost
