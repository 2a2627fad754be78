#include "host/hook/EventCommand.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace qvhost {

namespace {

// Empty when path names an executable regular file, else why not.
std::string unusable(const std::string& path)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return std::strerror(errno);
    if (!S_ISREG(info.st_mode))
        return "not a regular file";
    if (::access(path.c_str(), X_OK) != 0)
        return "not executable";
    return {};
}

} // namespace

EventCommand::EventCommand(std::string program, std::vector<std::string> arguments)
    : program_(std::move(program))
{
    argv_.push_back(program_);
    argv_.insert(argv_.end(), arguments.begin(), arguments.end());
}

std::string EventCommand::resolve(const std::string& program, const char* path, std::string& error)
{
    if (program.empty()) {
        error = "no program named";
        return {};
    }
    if (program.find('/') != std::string::npos) {
        error = unusable(program);
        return error.empty() ? program : std::string();
    }
    // As execvp looks, but once, before anything runs: a name that is not
    // there is refused at the start rather than at the first event.
    const std::string folders = path ? path : "";
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = folders.find(':', begin);
        std::string folder = folders.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (folder.empty())
            folder = ".";
        const std::string candidate = folder + "/" + program;
        if (!folders.empty() && unusable(candidate).empty())
            return candidate;
        if (end == std::string::npos)
            break;
        begin = end + 1;
    }
    error = "not found in PATH";
    return {};
}

} // namespace qvhost
