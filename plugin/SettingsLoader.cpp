#include "plugin/SettingsLoader.h"

#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Diagnostics.h"
#include "plugin/ConfigParser.h"

namespace ite {
namespace {

constexpr const char* kConfigFileName = "it930.conf";

// readlink does not say when it truncated, so a result that fills the buffer
// is read again with a larger one.
std::optional<std::string> executablePath()
{
    for (size_t size = 512; size <= (1u << 20); size *= 2) {
        std::vector<char> buffer(size, 0);
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
    }
    return std::nullopt;
}

} // namespace

std::string configPathBeside(const std::string& exePath)
{
    const size_t slash = exePath.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : exePath.substr(0, slash + 1);
    return directory + kConfigFileName;
}

void loadSettings()
{
    const std::optional<std::string> exe = executablePath();
    if (!exe) {
        Diagnostics::rez(Diagnostics::Level::Warning, "Failed to get exe path");
        return;
    }

    const std::string path = configPathBeside(*exe);
    Diagnostics::rez(Diagnostics::Level::Info, "trying to use config file: " + path);

    const aux::ConfigParser parser(path);
    if (parser.hasFile() && parser.parseCount() == 0)
        Diagnostics::rez(Diagnostics::Level::Warning, "No config settings have been parsed");
    // As a service that reads a secret from a file would: the file is named,
    // the value never.
    struct stat status { };
    if (parser.setPassword() && ::stat(path.c_str(), &status) == 0 && (status.st_mode & S_IROTH))
        Diagnostics::rez(
            Diagnostics::Level::Warning, path + " holds the return-channel password and is readable by every user");
}

} // namespace ite
