#pragma once
// Hand-made transport-stream packets for tests: a header with the fields
// ingestion reads, an optional adaptation field, and a payload of numbered
// bytes (or a PES start), so that a test can see which bytes went where.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "ts/TsPids.h"

namespace ite::test {

using Packet = std::array<uint8_t, 188>;

// Built fluently: on(0x111).start().adaptation(7).
struct Header {
    uint16_t pid = 0x111;
    bool isStart = false;
    bool isError = false;
    // Adaptation field length; none without a value.
    std::optional<uint8_t> adaptationLength;
    bool hasPayload = true;

    Header& start()
    {
        isStart = true;
        return *this;
    }
    Header& error()
    {
        isError = true;
        return *this;
    }
    Header& adaptation(uint8_t length)
    {
        adaptationLength = length;
        return *this;
    }
    Header& noPayload()
    {
        hasPayload = false;
        return *this;
    }
};

inline Header on(uint16_t pid)
{
    Header h;
    h.pid = pid;
    return h;
}

inline std::size_t payloadOffset(const Header& h)
{
    return h.adaptationLength ? 5 + std::size_t { *h.adaptationLength } : 4;
}

// Header and adaptation field (stuffed with 0xFF); the payload bytes count
// up from `first`.
inline Packet makePacket(const Header& h, uint8_t first = 0)
{
    Packet p {};
    p[0] = 0x47;
    p[1] = static_cast<uint8_t>((h.isError ? 0x80 : 0) | (h.isStart ? 0x40 : 0) | (h.pid >> 8 & 0x1F));
    p[2] = static_cast<uint8_t>(h.pid & 0xFF);
    p[3] = static_cast<uint8_t>((h.adaptationLength ? 0x20 : 0) | (h.hasPayload ? 0x10 : 0));
    const std::size_t offset = payloadOffset(h);
    if (h.adaptationLength) {
        p[4] = *h.adaptationLength;
        for (std::size_t i = 5; i < offset && i < p.size(); ++i)
            p[i] = 0xFF;
        if (*h.adaptationLength > 0)
            p[5] = 0x00; // no adaptation flags
    }
    for (std::size_t i = offset; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>(first + (i - offset));
    return p;
}

// The 5-byte PTS field ('0010' prefix, marker bits set).
inline void writePts(uint8_t* out, uint64_t pts)
{
    out[0] = static_cast<uint8_t>(0x21 | (pts >> 29 & 0x0E));
    out[1] = static_cast<uint8_t>(pts >> 22);
    out[2] = static_cast<uint8_t>(0x01 | (pts >> 14 & 0xFE));
    out[3] = static_cast<uint8_t>(pts >> 7);
    out[4] = static_cast<uint8_t>(0x01 | (pts << 1 & 0xFE));
}

// Built fluently: pes().pts(900).streamId(0xBE).
struct Pes {
    uint8_t id = 0xE0;
    // Written with the PTS flag; none leaves the flag clear.
    std::optional<uint64_t> stamp;
    // Written after the PTS with the DTS flag, when there is a PTS.
    std::optional<uint64_t> decodeStamp;
    // PES header data length (byte 8); 5 holds exactly the PTS.
    uint8_t dataLength = 5;

    Pes& streamId(uint8_t value)
    {
        id = value;
        return *this;
    }
    Pes& pts(uint64_t value)
    {
        stamp = value;
        return *this;
    }
    // Also makes the header data length 10, room for both stamps.
    Pes& dts(uint64_t value)
    {
        decodeStamp = value;
        dataLength = 10;
        return *this;
    }
    Pes& headerDataLength(uint8_t value)
    {
        dataLength = value;
        return *this;
    }
};

inline Pes pes()
{
    return {};
}

// A start packet with a PES header at the start of its payload; the bytes
// after the header count up from `first`.
inline Packet makePesStart(Header h, const Pes& pes, uint8_t first = 0)
{
    h.start();
    Packet p = makePacket(h, 0);
    const std::size_t offset = payloadOffset(h);
    uint8_t header[19] = { 0x00, 0x00, 0x01, pes.id, 0x00, 0x00, 0x80, 0x00, pes.dataLength };
    std::size_t written = 14;
    if (pes.stamp) {
        header[7] = 0x80;
        writePts(header + 9, *pes.stamp);
        if (pes.decodeStamp) {
            header[7] = 0xC0;
            writePts(header + 14, *pes.decodeStamp);
            written = 19;
        }
    }
    const std::size_t headerSize = std::min<std::size_t>(written, p.size() - std::min(offset, p.size()));
    std::memcpy(p.data() + offset, header, headerSize);
    const std::size_t dataOffset = offset + 9 + pes.dataLength;
    for (std::size_t i = offset + written; i < dataOffset && i < p.size(); ++i)
        p[i] = 0xFF;
    for (std::size_t i = dataOffset; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>(first + (i - dataOffset));
    return p;
}

// Continuity counters as a multiplexer writes them on the video PIDs, whose
// counters the reader follows: each PID's packets with a payload count up
// from 0, wrapping at 16. Other packets are left as made.
class Counters {
public:
    Packet operator()(Packet p)
    {
        const uint16_t pid = static_cast<uint16_t>((p[1] & 0x1F) << 8 | p[2]);
        if (isVideoPid(pid) && (p[3] & 0x10) != 0) {
            uint8_t& next = next_[pid];
            p[3] = static_cast<uint8_t>((p[3] & 0xF0) | next);
            next = (next + 1) & 0x0F;
        }
        return p;
    }

private:
    std::map<uint16_t, uint8_t> next_;
};

// The packets one after the other, counted as one stream goes on.
inline std::vector<uint8_t> concat(const std::vector<Packet>& packets, Counters& counters)
{
    std::vector<uint8_t> bytes;
    for (const Packet& p : packets) {
        const Packet counted = counters(p);
        bytes.insert(bytes.end(), counted.begin(), counted.end());
    }
    return bytes;
}

// The packets as a stream of their own.
inline std::vector<uint8_t> concat(const std::vector<Packet>& packets)
{
    Counters counters;
    return concat(packets, counters);
}

// The packets with the counters they were made with.
inline std::vector<uint8_t> concatAsIs(const std::vector<Packet>& packets)
{
    std::vector<uint8_t> bytes;
    for (const Packet& p : packets)
        bytes.insert(bytes.end(), p.begin(), p.end());
    return bytes;
}

} // namespace ite::test
