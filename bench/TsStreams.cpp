/*
 * Makes transport streams in memory, either from a file cut to whole packets or by synthesis. The
 * synthetic path runs frame by frame: syntheticStream picks sizes and timestamps, and StreamWriter
 * cuts them into 188-byte packets appended to one shared vector.
 */
#include "bench/TsStreams.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>

namespace bench {

namespace {

constexpr std::size_t kPacket = 188;

class StreamWriter {
public:
    explicit StreamWriter(std::vector<uint8_t>& out)
        : out_(out)
    {
    }

    // One PES: the start packet (with a PCR when asked), full continuation
    // packets and a last packet padded by stuffing.
    void frame(uint16_t pid, std::size_t size, uint64_t pts, bool pcr)
    {
        uint8_t header[14] = { 0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, 0x80, 0x05 };
        // The 33-bit PTS is spread over five bytes in groups of 3, 15 and 15 bits, with a marker
        // bit of 1 after each group. For 126000 the bytes are 21 00 07 D8 61.
        header[9] = static_cast<uint8_t>(0x21 | (pts >> 29 & 0x0E));
        header[10] = static_cast<uint8_t>(pts >> 22);
        header[11] = static_cast<uint8_t>(0x01 | (pts >> 14 & 0xFE));
        header[12] = static_cast<uint8_t>(pts >> 7);
        header[13] = static_cast<uint8_t>(0x01 | (pts << 1 & 0xFE));
        std::vector<uint8_t> pes(header, header + sizeof header);
        for (std::size_t i = 0; i < size; ++i)
            pes.push_back(static_cast<uint8_t>(random_()));

        std::size_t done = 0;
        bool first = true;
        while (done < pes.size()) {
            const std::size_t adaptation = first && pcr ? 8 : 0;
            const std::size_t room = kPacket - 4 - adaptation;
            const std::size_t take = std::min(room, pes.size() - done);
            // A short last packet grows its adaptation field to fill up.
            const std::size_t stuffing = room - take;
            packet(pid, first, adaptation + stuffing, pes.data() + done, take);
            done += take;
            first = false;
        }
    }

    void table(uint16_t pid)
    {
        const uint8_t section[] = { 0x00, 0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00 };
        packet(pid, true, 0, section, sizeof section, 0xFF);
    }

    void rc()
    {
        uint8_t body[184] = { '#' };
        // The body fills the 184 payload bytes exactly, so no stuffing is needed.
        body[183] = 0x0D;
        packet(0x201, false, 0, body, sizeof body);
    }

private:
    // adaptation: bytes of the whole adaptation field (length byte included).
    void packet(
        uint16_t pid, bool start, std::size_t adaptation, const uint8_t* payload, std::size_t size, uint8_t fill = 0xFF)
    {
        const std::size_t at = out_.size();
        out_.resize(at + kPacket, fill);
        // Taken after the resize, which may move the buffer.
        uint8_t* p = out_.data() + at;
        p[0] = 0x47;
        p[1] = static_cast<uint8_t>((start ? 0x40 : 0) | (pid >> 8 & 0x1F));
        p[2] = static_cast<uint8_t>(pid);
        // 0x30 announces an adaptation field and payload, 0x10 payload only; the low four bits
        // count this PID's packets modulo 16.
        p[3] = static_cast<uint8_t>((adaptation ? 0x30 : 0x10) | (continuity_[pid]++ & 0x0F));
        std::size_t offset = 4;
        if (adaptation) {
            // The length byte does not count itself. A field of one byte is therefore just a zero
            // length, with no flags byte after it.
            p[4] = static_cast<uint8_t>(adaptation - 1);
            if (adaptation > 1)
                p[5] = 0x00;
            offset += adaptation;
        }
        std::copy(payload, payload + std::min(size, kPacket - offset), p + offset);
    }

    std::vector<uint8_t>& out_;
    // The fixed seed gives the same bytes in every run.
    std::minstd_rand random_ { 930 };
    // Per PID, as a multiplexer counts.
    std::map<uint16_t, uint8_t> continuity_;
};

} // namespace

std::vector<uint8_t> wholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::vector<uint8_t> file(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // Drops a partial packet at the end: 1000 bytes read become 940, five packets.
    file.resize(static_cast<std::size_t>(in.gcount()) / kPacket * kPacket);
    return file;
}

std::vector<uint8_t> repeatedFile(const std::string& path, std::size_t bytes)
{
    std::vector<uint8_t> file = wholeFile(path);
    std::vector<uint8_t> out;
    // An empty file would never let the loop below end.
    if (file.empty())
        return out;
    out.reserve(bytes + file.size());
    // Whole copies are appended, so the result can pass the wanted size by nearly one file.
    while (out.size() < bytes)
        out.insert(out.end(), file.begin(), file.end());
    return out;
}

std::vector<uint8_t> syntheticStream(std::size_t bytes)
{
    std::vector<uint8_t> out;
    // The slack holds the largest frame time, about 77 KB with a key frame, so the vector does not
    // reallocate.
    out.reserve(bytes + 128 * 1024);
    StreamWriter writer(out);
    for (uint64_t frame = 0; out.size() < bytes; ++frame) {
        const bool key = frame % 25 == 0;
        // PTS counts at 90 kHz, so a step of 3600 is 40 ms, or 25 frames a second.
        const uint64_t pts = 126000 + frame * 3600;
        if (frame % 10 == 0) {
            writer.table(0x0000);
            writer.table(0x1000);
        }
        writer.frame(0x111, key ? 60000 : 20000, pts, true);
        writer.frame(0x131, key ? 15000 : 5000, pts, false);
        writer.rc();
    }
    return out;
}

} // namespace bench
