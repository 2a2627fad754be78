#pragma once
// Where the host tests find qvhost, the plug-in libraries and their data,
// and the emulated world they run qvhost in.

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace qvhost::test {

inline const std::string kQvhost = QVHOST_PATH;
inline const std::string kProductionPlugin = IT930X_PLUGIN_PATH;
inline const std::string kSimPlugin = IT930X_SIM_PLUGIN_PATH;
inline const std::string kNoEntryPlugin = QVHOST_NO_ENTRY_PLUGIN;
inline const std::string kNoInterfacePlugin = QVHOST_NO_INTERFACE_PLUGIN;
inline const std::string kScriptedPlugin = QVHOST_SCRIPTED_PLUGIN;
inline const std::string kHostData = QVHOST_TEST_DATA;
inline const std::string kTsFixtures = IT930X_TS_FIXTURES;
// Empty when ffprobe is not installed.
inline const std::string kFfprobe = QVHOST_FFPROBE;

inline std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines qvhost wrote itself ("qvhost: ..."), without what a sanitizer
// adds at the end.
inline std::string qvhostLines(const std::string& output)
{
    std::string lines;
    for (std::size_t at = 0; at < output.size();) {
        const std::size_t end = std::min(output.find('\n', at), output.size());
        if (output.compare(at, 8, "qvhost: ") == 0)
            lines += output.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return lines;
}

// The emulated air of the host tests, and where the emulator reports what
// its receivers were asked.
inline std::map<std::string, std::string> simEnvironment(const std::string& report)
{
    return { { "IT930X_SIM_SCENARIO", kHostData + "/two-cameras.scenario" }, { "IT930X_SIM_REPORT", report } };
}

} // namespace qvhost::test
