#include "plugin/ConfigParser.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <strings.h>

#include "plugin/Settings.h"
#include "rc/RcCredentials.h"

namespace ite::aux {

const std::string ConfigParser::kMinStrengthKey = "minStrength";
const std::string ConfigParser::kMaxFramesPerSecKey = "maxFramesPerSecond";
const std::string ConfigParser::kRcUserNameKey = "rcUserName";
const std::string ConfigParser::kRcPasswordKey = "rcPassword";

namespace {

bool sameKey(const std::string& key, const std::string& name)
{
    return key.size() == name.size() && ::strncasecmp(key.c_str(), name.c_str(), key.size()) == 0;
}

} // namespace

ConfigParser::ConfigParser(const std::string& path)
{
    std::ifstream file(path);
    if (!file.is_open())
        return;
    hasFile_ = true;

    std::string line;
    while (std::getline(file, line))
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
    };
    for (const Entry& entry : entries) {
        if (!sameKey(key, entry.name))
            continue;
        const int before = parseCount_;
        parseIntVal(value, &entry.field);
        if (parseCount_ != before)
            std::cout << "REZ930_INFO: successfully parsed " << entry.name << " value: " << entry.field << std::endl;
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
        std::cout << "REZ930_ERROR: Failed to parse config value of " << name << std::endl;
        return false;
    }
    ++parseCount_;
    std::cout << "REZ930_INFO: successfully parsed " << name << std::endl;
    return true;
}

void ConfigParser::parseIntVal(const std::string& text, int* out)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        std::cout << "REZ930_ERROR: Failed to parse config value: " << text << std::endl;
        return;
    }
    *out = static_cast<int>(value);
    ++parseCount_;
}

} // namespace ite::aux
