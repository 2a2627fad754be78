#pragma once
// The committed fixture's frames, looped with their presentation times as
// the plug-in would stamp them (microseconds since the Unix epoch), and what
// ffprobe says of a recorded segment.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/stream/FrameSink.h"
#include "tests/host/HostPaths.h"

namespace qvhost::test {

struct FixtureFrame {
    std::string bytes;
    int64_t pts90k;
};

inline std::vector<FixtureFrame> fixtureLoop(int pid)
{
    char base[32];
    std::snprintf(base, sizeof base, "/two-streams.0x%x", pid);
    const std::string es = contentOf(kTsFixtures + base + ".es");
    std::ifstream sizes(kTsFixtures + base + ".frames");
    std::vector<FixtureFrame> frames;
    std::size_t at = 0;
    long long pts = 0;
    std::size_t size = 0;
    while (sizes >> pts >> size) {
        frames.push_back({ es.substr(at, size), pts });
        at += size;
    }
    return frames;
}

// Hands the loop's frames to a sink-like callable, n frames from the loop's
// start, on a timeline starting at startUs.
class FixtureFeed {
public:
    explicit FixtureFeed(int pid, int64_t startUs = 1798200000000000)
        : frames_(fixtureLoop(pid))
        , startUs_(startUs)
    {
        const int64_t first = frames_.front().pts90k;
        int64_t last = first;
        for (const auto& f : frames_)
            last = std::max(last, f.pts90k);
        loopTicks_ = last - first + (frames_.size() > 1 ? (last - first) / int64_t(frames_.size() - 1) : 3600);
    }

    std::size_t loopSize() const { return frames_.size(); }
    double interval() const { return double(loopTicks_) / 90000.0 / double(frames_.size()); }

    // The i-th frame delivered (around the loop), with its timestamp.
    template <typename Deliver> void deliver(std::size_t i, bool afterGap, Deliver&& to) const
    {
        const FixtureFrame& f = frames_[i % frames_.size()];
        const int64_t ticks = f.pts90k - frames_.front().pts90k + int64_t(i / frames_.size()) * loopTicks_;
        static const std::string camera = "466";
        const DeliveredFrame frame { camera, 0, reinterpret_cast<const uint8_t*>(f.bytes.data()), f.bytes.size(),
            static_cast<uint64_t>(startUs_ + ticks * 100 / 9), afterGap, std::chrono::steady_clock::now() };
        to(frame);
    }

private:
    std::vector<FixtureFrame> frames_;
    int64_t startUs_;
    int64_t loopTicks_ = 0;
};

struct ProbedPacket {
    double pts;
    double dts;
    bool keyframe;
};

struct Probe {
    std::string codec;
    int width = 0;
    int height = 0;
    double duration = 0;
    double start = 0;
    std::vector<ProbedPacket> packets;
};

// Empty codec when ffprobe cannot read the file.
inline Probe ffprobe(const std::string& path)
{
    Probe probe;
    const std::string command = "'" + kFfprobe
        + "' -v error -select_streams v:0 -show_entries stream=codec_name,width,height:format=duration,start_time "
          "-show_entries packet=pts_time,dts_time,flags -of compact=p=0:nk=0 '"
        + path + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        return probe;
    char line[512];
    while (std::fgets(line, sizeof line, pipe.get())) {
        std::string text(line);
        auto field = [&](const std::string& key) -> std::string {
            const auto at = text.find(key + "=");
            if (at == std::string::npos)
                return {};
            const auto end = text.find_first_of("|\n", at);
            return text.substr(at + key.size() + 1, end - at - key.size() - 1);
        };
        if (text.find("pts_time=") != std::string::npos) {
            probe.packets.push_back({ std::stod(field("pts_time")), std::stod(field("dts_time")),
                field("flags").find('K') != std::string::npos });
        } else if (text.find("codec_name=") != std::string::npos) {
            probe.codec = field("codec_name");
            probe.width = std::stoi(field("width"));
            probe.height = std::stoi(field("height"));
        } else if (text.find("duration=") != std::string::npos) {
            probe.duration = std::stod(field("duration"));
            probe.start = std::stod(field("start_time"));
        }
    }
    return probe;
}

} // namespace qvhost::test
