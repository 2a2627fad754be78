#pragma once
// Reads an RTSP stream with ffprobe for a few seconds, as a viewer's player
// would, and reports what it decoded.

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"

namespace qvhost::test {

struct RtspProbe {
    std::optional<int> exitCode;
    std::string codec;
    int width = 0;
    int height = 0;
    long long frames = 0;
    std::string output;

    bool decoded() const { return exitCode == 0 && codec == "h264" && frames > 0; }

    // Over TCP, stopping after seconds of stream; ends within limit.
    static RtspProbe read(
        const std::string& url, int seconds = 2, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        HostProcess probe(kFfprobe,
            { "-v", "error", "-rtsp_transport", "tcp", "-read_intervals", "%+" + std::to_string(seconds),
                "-count_frames", "-select_streams", "v", "-show_entries",
                "stream=codec_name,width,height,nb_read_frames", "-of", "default=noprint_wrappers=1", url });
        RtspProbe result;
        result.exitCode = probe.wait(limit);
        result.output = probe.output();
        std::istringstream lines(result.output);
        std::string line;
        while (std::getline(lines, line)) {
            const auto value = [&](const char* key) -> std::optional<std::string> {
                const std::string prefix = std::string(key) + "=";
                if (line.rfind(prefix, 0) != 0)
                    return std::nullopt;
                return line.substr(prefix.size());
            };
            if (auto v = value("codec_name"))
                result.codec = *v;
            else if (auto w = value("width"))
                result.width = std::atoi(w->c_str());
            else if (auto h = value("height"))
                result.height = std::atoi(h->c_str());
            else if (auto f = value("nb_read_frames"))
                result.frames = std::atoll(f->c_str());
        }
        return result;
    }
};

} // namespace qvhost::test
