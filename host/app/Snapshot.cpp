#include "host/app/Snapshot.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/base/AtomicFile.h"
#include "host/base/FileMode.h"

extern char** environ;

namespace qvhost {

std::optional<std::string> Snapshot::findFfmpeg()
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/ffmpeg";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

bool Snapshot::make(const std::string& ffmpeg, const std::string& recording, const std::string& picture)
{
    // ffmpeg writes beside the picture; only a whole picture takes its name.
    std::string error;
    const std::string temporary = AtomicFile::temporaryBeside(picture, error);
    if (temporary.empty())
        return false;
    std::vector<std::string> args { ffmpeg, "-nostdin", "-v", "error", "-y", "-i", recording, "-frames:v", "1",
        "-update", "1", temporary };
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // ffmpeg's own complaints about a stream that starts between key frames
    // would only interleave with the host's lines.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    bool reaped = false;
    if (spawned == 0)
        while (!(reaped = ::waitpid(child, &status, 0) == child) && errno == EINTR) { }
    if (!reaped || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The temporary file was made private; the picture is a recording's.
    ::chmod(temporary.c_str(), FileMode::get());
    return AtomicFile::commit(temporary, picture);
}

} // namespace qvhost
