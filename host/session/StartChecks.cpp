#include "host/session/StartChecks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/base/ExitCode.h"
#include "host/session/ReceiverNodes.h"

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

namespace {

// For a folder that could not be made: which one the user must have made
// for them, as a run by hand before the service ever started needs.
std::string creationHint(const std::string& folder, const std::error_code& error)
{
    if (error != std::errc::permission_denied && error != std::errc::operation_not_permitted
        && error != std::errc::read_only_file_system)
        return {};
    std::filesystem::path missing = std::filesystem::absolute(folder).lexically_normal();
    std::error_code ec;
    while (missing.has_parent_path() && missing.parent_path() != missing
        && !std::filesystem::exists(missing.parent_path(), ec))
        missing = missing.parent_path();
    if (std::filesystem::exists(missing, ec))
        return {};
    const passwd* user = ::getpwuid(::geteuid());
    const std::string name = user ? user->pw_name : std::to_string(::geteuid());
    return "; user " + name + " may not create " + missing.string() + " in " + missing.parent_path().string()
        + ": have it made first (sudo install -d -o " + name + " -m 0750 " + missing.string()
        + "), as systemd does for the service";
}

// Makes the folder, then holds it; what refuses is said after "the NOUN FOLDER".
int prepareFolder(const char* noun, const std::string& folder, std::optional<FolderLock>& lock, int failure)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error && !std::filesystem::is_directory(folder, error))
        error = std::make_error_code(std::errc::not_a_directory);
    if (error) {
        std::fprintf(stderr, "qvhost: cannot write to the %s %s: %s%s\n", noun, folder.c_str(), error.message().c_str(),
            creationHint(folder, error).c_str());
        return failure;
    }
    std::string refused;
    lock = FolderLock::take(folder, refused);
    if (!lock) {
        std::fprintf(stderr, "qvhost: the %s %s %s\n", noun, folder.c_str(), refused.c_str());
        return failure;
    }
    return kExitOk;
}

} // namespace

int prepareOutputFolder(const std::string& folder, std::optional<FolderLock>& lock)
{
    if (const int code = prepareFolder("output folder", folder, lock, kExitOutput))
        return code;
    std::string probe = folder + "/.qvhost-probe-XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.c_str());
        return kExitOk;
    }
    std::fprintf(stderr, "qvhost: cannot write to the output folder %s: %s\n", folder.c_str(), std::strerror(errno));
    return kExitOutput;
}

int prepareStateFolder(const std::string& stateFile, const std::string& outDir, std::optional<FolderLock>& lock)
{
    const std::filesystem::path parent = std::filesystem::path(stateFile).parent_path();
    const std::string folder = parent.empty() ? std::string(".") : parent.string();
    struct stat state {
    }, out {};
    // The output folder is held already; a second hold of it would refuse.
    if (::stat(folder.c_str(), &state) == 0 && ::stat(outDir.c_str(), &out) == 0 && state.st_dev == out.st_dev
        && state.st_ino == out.st_ino)
        return kExitOk;
    return prepareFolder("state folder", folder, lock, kExitState);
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
