#include "host/StartChecks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "host/ExitCode.h"
#include "host/ReceiverNodes.h"

namespace qvhost {

int loadState(StateStore& state)
{
    switch (state.load()) {
    case StateStore::LoadResult::Loaded:
    case StateStore::LoadResult::Missing:
        return kExitOk;
    case StateStore::LoadResult::Unreadable:
        std::fprintf(
            stderr, "qvhost: cannot read the state file %s: %s\n", state.path().c_str(), state.error().c_str());
        return kExitState;
    case StateStore::LoadResult::Malformed:
        std::fprintf(stderr,
            "qvhost: the state file %s is malformed (%s); it was kept as %s, and the next run starts "
            "without stored cameras\n",
            state.path().c_str(), state.error().c_str(), state.keptAs().c_str());
        return kExitState;
    }
    return kExitState;
}

int prepareOutputFolder(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error && !std::filesystem::is_directory(folder, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (!error) {
        std::string probe = folder + "/.qvhost-probe-XXXXXX";
        const int fd = ::mkstemp(probe.data());
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return kExitOk;
        }
        error = std::error_code(errno, std::generic_category());
    }
    std::fprintf(stderr, "qvhost: cannot write to the output folder %s: %s\n", folder.c_str(), error.message().c_str());
    return kExitOutput;
}

int openPlugin(const std::string& path, std::unique_ptr<PluginLibrary>& library)
{
    library = std::make_unique<PluginLibrary>(path);
    if (!library->discovery()) {
        std::fprintf(stderr, "qvhost: %s\n", library->error().c_str());
        return kExitLibrary;
    }
    if (library->emulated() || !receiverNodes().empty())
        return kExitOk;
    std::fprintf(stderr,
        "qvhost: no receiver nodes (%s*) in %s: plug in a receiver and check that its kernel driver is "
        "loaded\n",
        kReceiverNodePrefix, kDeviceFolder);
    return kExitNoReceivers;
}

} // namespace qvhost
