#pragma once
// An exposition read back: every sample by its name and labels as written
// ("qvhost_camera_up{camera=\"466\"}"), its value as text.

#include <map>
#include <sstream>
#include <string>

namespace qvhost::test {

inline std::map<std::string, std::string> samplesOf(const std::string& text)
{
    std::map<std::string, std::string> samples;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        const auto space = line.rfind(' ');
        samples[line.substr(0, space)] = line.substr(space + 1);
    }
    return samples;
}

} // namespace qvhost::test
