#pragma once
// The yardsticks of the ingest benchmark. MemoryFloor only walks the packets
// and counts PIDs. ReferenceDemux is the tightest sound demultiplexer for
// this stream: it copies each video payload straight into a per-PID frame
// buffer and cuts a frame at each payload unit start, skipping the PES header.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

struct MemoryFloor {
    std::array<uint64_t, 8192> packetsPerPid {};

    void run(const uint8_t* data, std::size_t size)
    {
        for (const uint8_t* p = data; p + 188 <= data + size; p += 188)
            ++packetsPerPid[(p[1] & 0x1F) << 8 | p[2]];
    }
};

class ReferenceDemux {
public:
    ReferenceDemux()
    {
        for (auto& frame : frames_)
            frame.reserve(1 << 20);
    }

    void run(const uint8_t* data, std::size_t size)
    {
        for (const uint8_t* p = data; p + 188 <= data + size; p += 188) {
            const unsigned pid = (p[1] & 0x1F) << 8 | p[2];
            // The video PIDs 0x111, 0x121, 0x131 and 0x141.
            if (p[0] != 0x47 || (pid & 0xF0F) != 0x101 || pid < 0x111 || pid > 0x141 || (p[1] & 0x80))
                continue;
            std::vector<uint8_t>& frame = frames_[(pid >> 4) - 0x11];
            std::size_t offset = (p[3] & 0x20) ? 5 + std::size_t { p[4] } : 4;
            if (!(p[3] & 0x10) || offset >= 188)
                continue;
            if (p[1] & 0x40) {
                if (!frame.empty()) {
                    ++frameCount;
                    frameBytes += frame.size();
                    frame.clear();
                }
                const uint8_t* pes = p + offset;
                if (188 - offset < 9 || pes[0] != 0 || pes[1] != 0 || pes[2] != 1)
                    continue;
                offset += 9 + std::size_t { pes[8] };
                if (offset >= 188)
                    continue;
            }
            frame.insert(frame.end(), p + offset, p + 188);
        }
    }

    uint64_t frameCount = 0;
    uint64_t frameBytes = 0;

private:
    std::array<std::vector<uint8_t>, 4> frames_;
};

} // namespace bench
