#include "host/app/ParamsCommand.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include <CLI/CLI.hpp>

#include "host/base/DisplayText.h"
#include "host/base/ExitCode.h"
#include "host/base/RecordText.h"
#include "host/base/StopSignal.h"
#include "host/session/ParamDescription.h"
#include "host/session/ParamValue.h"
#include "host/session/PluginLibrary.h"
#include "host/session/ResultText.h"
#include "host/session/StartChecks.h"
#include "host/session/StateStore.h"
#include "sdk/BaseCameraManager.h"
#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"

namespace qvhost {

namespace {

using SteadyClock = std::chrono::steady_clock;

bool sameCamera(const qvcip::CameraInfo& record, const std::string& id)
{
    return recordText(record.uid) == id;
}

void show(const qvcip::BaseCameraManager3& camera, const ParamDescription& description)
{
    for (const ParamDescription::Group& group : description.groups()) {
        std::printf("[%s]\n", group.name.c_str());
        for (const ParamDescription::Param& param : group.params) {
            int code = 0;
            const auto value = readParam(camera, param.id.c_str(), &code);
            const std::string shown = value ? "\"" + *value + "\"" : "(" + std::string(resultText(code)) + ")";
            std::printf("  %-12s %-18s %-11s %s%s\n", param.id.c_str(), param.name.c_str(), param.dataType.c_str(),
                shown.c_str(), param.readOnly ? "  read-only" : "");
            const auto items = param.rangeItems();
            if (param.dataType == "Enumeration" && !items.empty()) {
                std::string choices;
                for (const std::string& item : items)
                    choices += (choices.empty() ? "" : " | ") + item;
                std::printf("  %-12s choices: %s\n", "", choices.c_str());
            } else if (param.dataType == "Number" && items.size() == 2) {
                std::printf("  %-12s range: %s to %s\n", "", items[0].c_str(), items[1].c_str());
            }
        }
    }
}

// What the camera took, kept as desired with its record.
void keep(StateStore& state, const qvcip::CameraInfo& record, const DesiredSettings::Fields& took)
{
    const std::string id = recordText(record.uid);
    const uint64_t before = state.desired().version();
    state.desired().recordParams(id, took);
    if (state.desired().version() == before)
        return;
    state.put(record);
    state.assignEndpoints();
    if (!state.save()) {
        std::fprintf(stderr, "qvhost: %s\n", state.error().c_str());
        return;
    }
    std::string kept;
    const std::optional<DesiredSettings::Camera> desired = state.desired().find(id);
    for (const auto& [param, value] : desired->params)
        kept += (kept.empty() ? "" : ", ") + param + " \"" + value + "\"";
    std::printf("qvhost: camera %s keeps in %s: %s\n", id.c_str(), state.path().c_str(), kept.c_str());
}

} // namespace

CLI::App* ParamsCommand::declare(CLI::App& app, Options& params)
{
    CLI::App* command = app.add_subcommand("params", "show and change a camera's advanced parameters");
    command->add_option("--plugin", params.plugin, "plug-in library (default: the sim library beside qvhost)");
    command->add_option("--camera", params.camera, "the camera id")->required();
    command->add_option("--set", params.sets, "write a parameter, KEY=VALUE (repeatable)");
    command->add_flag("--commit", params.commit, "send the written values to the camera");
    command->add_option("--wait", params.waitSeconds, "seconds to wait for the camera")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    command
        ->add_option("--settle", params.settleSeconds,
            "seconds to let the plug-in read the camera's configuration before showing it")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    CLI::Option* state = command->add_option("--state", params.stateFile,
        "stored camera records, for hints; with --commit the on-screen settings the camera took are kept there");
    command
        ->add_flag("--forget", params.forget,
            "drop the settings kept for the camera from the state file (needs --state), and nothing else")
        ->needs(state)
        ->excludes(command->get_option("--set"))
        ->excludes(command->get_option("--commit"));
    return command;
}

ParamsCommand::ParamsCommand(Options options)
    : options_(std::move(options))
{
}

int ParamsCommand::forget()
{
    std::optional<FolderLock> lock;
    if (const int code = prepareStateFolder(options_.stateFile, {}, lock))
        return code;
    StateStore state(options_.stateFile);
    if (const int code = loadState(state))
        return code;
    if (!state.desired().forget(options_.camera)) {
        std::printf(
            "qvhost: camera %s: no desired settings kept in %s\n", options_.camera.c_str(), options_.stateFile.c_str());
        return kExitOk;
    }
    if (!state.save()) {
        std::fprintf(stderr, "qvhost: %s\n", state.error().c_str());
        return kExitState;
    }
    std::printf("qvhost: camera %s: the desired settings are forgotten; a transmitter that comes back keeps its own\n",
        options_.camera.c_str());
    return kExitOk;
}

int ParamsCommand::run()
{
    if (options_.forget)
        return forget();
    const SteadyClock::time_point start = SteadyClock::now();
    // The same rule as the console's for every value written, before any
    // camera is asked.
    for (const std::string& set : options_.sets) {
        const auto equals = set.find('=');
        const std::string problem = DisplayText::problem(
            equals == std::string::npos ? std::string_view() : std::string_view(set).substr(equals + 1));
        if (!problem.empty()) {
            std::fprintf(stderr, "qvhost: --set %s: %s\n", set.substr(0, equals).c_str(), problem.c_str());
            return kExitUsage;
        }
    }
    StopSignal::install();
    // What a commit keeps is written there: the folder is held first, as
    // run holds it.
    std::optional<FolderLock> stateLock;
    if (!options_.stateFile.empty() && options_.commit)
        if (const int code = prepareStateFolder(options_.stateFile, {}, stateLock))
            return code;
    StateStore state(options_.stateFile);
    if (!options_.stateFile.empty())
        if (const int code = loadState(state))
            return code;
    std::unique_ptr<PluginLibrary> library;
    if (const int code = openPlugin(options_.plugin, library))
        return code;
    qvcip::CameraDiscoveryManager* discovery = library->discovery();

    // A stored record of the camera makes its receiver look there first.
    qvcip::BaseCameraManager* camera = nullptr;
    qvcip::CameraInfo found {};
    for (const qvcip::CameraInfo& record : state.records())
        if (!camera && sameCamera(record, options_.camera))
            if ((camera = discovery->createCameraManager(record)))
                found = record;

    const auto deadline = start + std::chrono::seconds(options_.waitSeconds);
    auto listed = std::make_unique<qvcip::CameraInfo[]>(qvcip::kCameraArraySize);
    while (!camera && SteadyClock::now() < deadline && !StopSignal::requested()) {
        const int count = std::min(discovery->findCameras(listed.get(), "0.0.0.0"), qvcip::kCameraArraySize);
        for (int i = 0; i < count && !camera; ++i)
            if (sameCamera(listed[i], options_.camera))
                if ((camera = discovery->createCameraManager(listed[i])))
                    found = listed[i];
        if (!camera)
            StopSignal::waitFor(std::chrono::seconds(1));
    }
    if (!camera) {
        std::fprintf(
            stderr, "qvhost: camera %s did not appear within %d s\n", options_.camera.c_str(), options_.waitSeconds);
        return StopSignal::requested() ? kExitOk : kExitCameraNotFound;
    }
    auto* camera3 = static_cast<qvcip::BaseCameraManager3*>(camera->queryInterface(qvcip::IID_BaseCameraManager3));
    camera->releaseRef();
    if (!camera3) {
        std::fprintf(stderr, "qvhost: the camera object of %s has no parameter interface\n", options_.camera.c_str());
        return kExitLibrary;
    }
    // The host interfaces do not tell when the plug-in has finished reading
    // the camera's configuration; until then it shows defaults and sends
    // nothing on a commit, though the commit answers 0.
    StopSignal::waitFor(std::chrono::seconds(options_.settleSeconds));
    std::printf("qvhost: camera %s after %.2f s\n", options_.camera.c_str(),
        std::chrono::duration<double>(SteadyClock::now() - start).count());

    int exitCode = kExitOk;
    std::string error;
    const auto description = ParamDescription::parse(camera3->getParametersDescriptionXML(), &error);
    if (description)
        show(*camera3, *description);
    else
        std::fprintf(stderr, "qvhost: the camera's parameter description cannot be read: %s\n", error.c_str());

    DesiredSettings::Fields took;
    for (const std::string& set : options_.sets) {
        const auto equals = set.find('=');
        const std::string key = set.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : set.substr(equals + 1);
        const int code = camera3->setParamValue(key.c_str(), value.c_str());
        std::printf("qvhost: set %s = \"%s\": %s (%d)\n", key.c_str(), value.c_str(), resultText(code), code);
        if (code != qvcip::NoError)
            exitCode = kExitParamRefused;
        else
            // Kept as the camera reads it back: "5" is "5 Right-Center".
            took.emplace_back(key, readParam(*camera3, key.c_str()).value_or(value));
    }
    if (options_.commit) {
        // The host's commit request: an empty id with the value "}".
        const int code = camera3->setParamValue("", "}");
        std::printf("qvhost: commit: %s (%d)\n", resultText(code), code);
        if (code != qvcip::NoError)
            exitCode = kExitParamRefused;
        else if (!options_.stateFile.empty())
            keep(state, found, took);
    }
    if ((!options_.sets.empty() || options_.commit) && description) {
        // A committed change takes the camera a moment; a new channel takes
        // it off the air until its receiver finds it again.
        if (options_.commit)
            StopSignal::waitFor(std::chrono::seconds(options_.settleSeconds));
        std::printf("qvhost: after the changes:\n");
        show(*camera3, *description);
    }
    camera3->releaseRef();
    library->releaseDiscovery();
    return exitCode;
}

} // namespace qvhost
