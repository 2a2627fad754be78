#include "plugin/ConfigParser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Diagnostics.h"
#include "rc/RcCredentials.h"
#include "receiver/Settings.h"

namespace ite::aux {

const std::string ConfigParser::kMinStrengthKey = "minStrength";
const std::string ConfigParser::kMaxFramesPerSecKey = "maxFramesPerSecond";
const std::string ConfigParser::kIdentityHoldMsKey = "identityHoldMs";
const std::string ConfigParser::kRcUserNameKey = "rcUserName";
const std::string ConfigParser::kRcPasswordKey = "rcPassword";

namespace {

// A value as the log shows it: whole up to kMaxEchoedValue bytes, else cut
// there and marked.
std::string echoed(const std::string& value)
{
    if (value.size() <= ConfigParser::kMaxEchoedValue)
        return value;
    return value.substr(0, ConfigParser::kMaxEchoedValue) + "...";
}

bool sameKey(const std::string& key, const std::string& name)
{
    return key.size() == name.size() && ::strncasecmp(key.c_str(), name.c_str(), key.size()) == 0;
}

} // namespace

// Only a regular file is read: opening a FIFO waits for a writer and reading
// a device may never end, and either would hold up the host's call that
// creates the plug-in. Such a path counts as a file that cannot be read.
ConfigParser::ConfigParser(const std::string& path)
{
    struct stat status { };
    if (::stat(path.c_str(), &status) != 0)
        return;
    hasFile_ = true;
    if (!S_ISREG(status.st_mode))
        return;
    // Not blocking, and checked again once open, in case the path changed
    // in between.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        hasFile_ = false;
        return;
    }
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode))
        readLines(fd);
    ::close(fd);
}

// Line by line, keeping at most kMaxLineLength bytes of a line: a longer one
// is skipped whole, so that a file of one huge line costs no more memory
// than one of short lines.
void ConfigParser::readLines(int fd)
{
    std::string line;
    bool overlong = false;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (const char* p = chunk; p != chunk + n;) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(chunk + n - p)));
            const char* end = newline ? newline : chunk + n;
            const auto length = static_cast<size_t>(end - p);
            if (!overlong && line.size() + length <= kMaxLineLength)
                line.append(p, length);
            else
                overlong = true;
            if (!newline)
                break;
            if (!overlong)
                parseLine(line);
            line.clear();
            overlong = false;
            p = newline + 1;
        }
    }
    if (!overlong && !line.empty())
        parseLine(line);
}

void ConfigParser::parseLine(const std::string& line)
{
    // Nothing is trimmed: blanks belong to the key, a carriage return to the
    // value (where the integer conversion ignores it).
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq + 1 == line.size())
        return;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);

    struct Entry {
        const std::string& name;
        int32_t& field;
    };
    const Entry entries[] = {
        { kMinStrengthKey, settings.minStrength },
        { kMaxFramesPerSecKey, settings.maxFramesPerSecond },
        { kIdentityHoldMsKey, settings.identityHoldMs },
    };
    for (const Entry& entry : entries) {
        if (!sameKey(key, entry.name))
            continue;
        const int before = parseCount_;
        parseIntVal(value, &entry.field);
        if (parseCount_ != before)
            Diagnostics::rez(Diagnostics::Level::Info,
                "successfully parsed " + entry.name + " value: " + std::to_string(entry.field));
        return;
    }

    if (sameKey(key, kRcUserNameKey))
        parseCredential(kRcUserNameKey, value, &RcCredentials::setUserName);
    else if (sameKey(key, kRcPasswordKey))
        setPassword_ |= parseCredential(kRcPasswordKey, value, &RcCredentials::setPassword);
}

bool ConfigParser::parseCredential(
    const std::string& name, std::string value, bool (RcCredentials::*set)(std::string_view))
{
    // A credential is a text, where a carriage return of a CRLF file would
    // otherwise be sent to the transmitter. Its value is never printed.
    if (!value.empty() && value.back() == '\r')
        value.pop_back();
    if (!(rcCredentials.*set)(value)) {
        Diagnostics::rez(Diagnostics::Level::Error, "Failed to parse config value of " + name);
        return false;
    }
    ++parseCount_;
    Diagnostics::rez(Diagnostics::Level::Info, "successfully parsed " + name);
    return true;
}

void ConfigParser::parseIntVal(const std::string& text, int* out)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        Diagnostics::rez(Diagnostics::Level::Error, "Failed to parse config value: " + echoed(text));
        return;
    }
    *out = static_cast<int>(value);
    ++parseCount_;
}

} // namespace ite::aux
