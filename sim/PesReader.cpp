/*
 * Gathers the payloads of one PID in pes_ and turns each finished PES packet into an access unit
 * with time stamps and a key flag. A unit ends when the next packet with a unit start arrives, or
 * in finish(), so finish() belongs after the last feed(). An open unit carries over between feed()
 * calls, but a packet cut in two by them does not.
 */
#include "sim/PesReader.h"

#include "sim/TsPacket.h"

#include <cstring>

namespace ite::sim {

namespace {

constexpr std::size_t kPesFixedHeader = 9;
constexpr uint8_t kNalIdr = 5;

// Joins the 33 bits spread over five bytes as 3, 15 and 15, shifting out the marker bits: 21 00 05
// BF 21 (hex) gives 65536 + 24448 + 16 = 90000.
int64_t timestamp(const uint8_t* p)
{
    return static_cast<int64_t>(p[0] >> 1 & 0x07) << 30 | static_cast<int64_t>(p[1]) << 22
        | static_cast<int64_t>(p[2] >> 1) << 15 | static_cast<int64_t>(p[3]) << 7 | p[4] >> 1;
}

// Whether the byte stream holds an IDR slice.
bool hasIdr(const std::vector<uint8_t>& data)
{
    for (std::size_t i = 0; i + 3 < data.size(); ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0x1F) == kNalIdr)
            return true;
    }
    return false;
}

} // namespace

void PesReader::feed(std::span<const uint8_t> stream)
{
    std::size_t i = 0;
    while (i + kTsPacketSize <= stream.size()) {
        if (stream[i] != kTsSyncByte) {
            ++i;
            continue;
        }
        TsPacket packet;
        std::memcpy(packet.bytes.data(), stream.data() + i, kTsPacketSize);
        i += kTsPacketSize;
        if (packet.pid() != pid_)
            continue;
        if (packet.unitStart()) {
            // Judges the old unit by its own damaged_ flag, so the flag is cleared only
            // afterwards.
            complete();
            damaged_ = false;
        }
        if (packet.transportError())
            damaged_ = true;
        const std::size_t offset = packet.payloadOffset();
        if (offset < kTsPacketSize && !damaged_)
            pes_.insert(pes_.end(), packet.bytes.begin() + static_cast<long>(offset), packet.bytes.end());
    }
}

std::vector<AccessUnit> PesReader::finish()
{
    complete();
    return std::move(units_);
}

void PesReader::complete()
{
    std::vector<uint8_t> pes;
    pes.swap(pes_);
    if (damaged_ || pes.size() < kPesFixedHeader || pes[0] != 0 || pes[1] != 0 || pes[2] != 1)
        return;
    const std::size_t headerSize = kPesFixedHeader + pes[8];
    const uint8_t flags = pes[7];
    // A PTS is required; its five bytes follow the nine fixed ones.
    if (headerSize > pes.size() || !(flags & 0x80) || headerSize < kPesFixedHeader + 5)
        return;
    AccessUnit unit;
    unit.pts = timestamp(&pes[9]);
    unit.dts = (flags & 0x40) && headerSize >= kPesFixedHeader + 10 ? timestamp(&pes[14]) : unit.pts;
    unit.data.assign(pes.begin() + static_cast<long>(headerSize), pes.end());
    unit.key = hasIdr(unit.data);
    units_.push_back(std::move(unit));
}

} // namespace ite::sim
