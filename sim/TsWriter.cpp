/*
 * Lays PES packets, sections and ready payloads out as 188-byte packets. The three public methods
 * share header(), which writes the four header bytes and advances the PID's counter, so each call
 * uses up counter values and its packets have to be sent in call order. Only pes() writes
 * adaptation fields, for marks on the first packet and for stuffing wherever the payload falls
 * short.
 */
#include "sim/TsWriter.h"

#include <algorithm>
#include <cstring>

namespace ite::sim {

namespace {

constexpr uint8_t kPcrFlag = 0x10;
constexpr uint8_t kRandomAccessFlag = 0x40;
constexpr std::size_t kPcrSize = 6;

void writePcr(uint8_t* out, uint64_t pcr)
{
    // A 90 kHz base of 33 bits and a remainder of 0 to 299, with six 1 bits between them. 27000000
    // gives base 90000 and is written as 00 00 AF C8 7E 00 in hex.
    const uint64_t base = pcr / 300 & 0x1FFFFFFFFULL;
    const uint64_t extension = pcr % 300;
    out[0] = static_cast<uint8_t>(base >> 25);
    out[1] = static_cast<uint8_t>(base >> 17);
    out[2] = static_cast<uint8_t>(base >> 9);
    out[3] = static_cast<uint8_t>(base >> 1);
    out[4] = static_cast<uint8_t>((base & 1) << 7 | 0x7E | extension >> 8);
    out[5] = static_cast<uint8_t>(extension);
}

// Copies count bytes from offset onward of the concatenation of a and b.
void gather(std::span<const uint8_t> a, std::span<const uint8_t> b, std::size_t offset, uint8_t* out, std::size_t count)
{
    if (offset < a.size()) {
        const std::size_t n = std::min(count, a.size() - offset);
        std::memcpy(out, a.data() + offset, n);
        out += n;
        count -= n;
        // The rest of the copy starts at the first byte of b.
        offset = a.size();
    }
    if (count > 0)
        std::memcpy(out, b.data() + (offset - a.size()), count);
}

} // namespace

void TsWriter::header(TsPacket& packet, uint16_t pid, bool unitStart, bool adaptation)
{
    // Only a PID not seen before takes the start value; later calls find its running counter,
    // which wraps from 15 to 0.
    uint8_t& counter = continuity_.try_emplace(pid, firstCounter_).first->second;
    auto& b = packet.bytes;
    b[0] = kTsSyncByte;
    b[1] = static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8 & 0x1F));
    b[2] = static_cast<uint8_t>(pid);
    b[3] = static_cast<uint8_t>((adaptation ? 0x30 : 0x10) | counter);
    counter = (counter + 1) & 0x0F;
}

void TsWriter::pes(uint16_t pid, std::span<const uint8_t> header, std::span<const uint8_t> data, const Marks& marks,
    std::vector<TsPacket>& out)
{
    const std::size_t total = header.size() + data.size();
    std::size_t done = 0;
    // Runs once even when there are no bytes at all, so a call always yields a packet.
    for (bool first = true; first || done < total; first = false) {
        const bool marked = first && (marks.pcr || marks.randomAccess);
        // The flags byte and the PCR of a marked packet.
        const std::size_t markBytes = marked ? 1 + (marks.pcr ? kPcrSize : 0) : 0;
        // An unmarked packet has room for 184 bytes; a PCR leaves 176, a random-access mark alone
        // 182.
        const std::size_t room = kTsPayloadSize - (marked ? 1 + markBytes : 0);
        const std::size_t count = std::min(room, total - done);
        const std::size_t stuffing = room - count;
        const bool adaptation = marked || stuffing > 0;
        // Bytes of the adaptation field after its length byte; an unmarked
        // field spends its length byte on the stuffing too.
        const std::size_t fieldLength = marked ? markBytes + stuffing : stuffing > 0 ? stuffing - 1 : 0;

        TsPacket packet;
        this->header(packet, pid, first, adaptation);
        uint8_t* p = packet.bytes.data() + kTsHeaderSize;
        if (adaptation) {
            *p++ = static_cast<uint8_t>(fieldLength);
            // One byte of stuffing is the length byte alone, with value 0 and no flags. With 183
            // bytes left that is the case; with 100 left the length is 83: flags and 82 fill
            // bytes.
            if (fieldLength > 0) {
                uint8_t* const flags = p++;
                *flags = 0;
                if (marked && marks.randomAccess)
                    *flags |= kRandomAccessFlag;
                if (marked && marks.pcr) {
                    *flags |= kPcrFlag;
                    writePcr(p, *marks.pcr);
                    p += kPcrSize;
                }
                const std::size_t fill = packet.bytes.data() + kTsPacketSize - count - p;
                std::memset(p, 0xFF, fill);
                p += fill;
            }
        }
        gather(header, data, done, p, count);
        done += count;
        out.push_back(packet);
    }
}

TsPacket TsWriter::section(uint16_t pid, std::span<const uint8_t> section)
{
    TsPacket packet;
    header(packet, pid, true, false);
    auto* p = packet.bytes.data() + kTsHeaderSize;
    *p++ = 0; // pointer field: the section starts right here
    // There is no second packet: of a longer section only the first 183 bytes are written.
    const std::size_t n = std::min(section.size(), kTsPayloadSize - 1);
    std::memcpy(p, section.data(), n);
    std::memset(p + n, 0xFF, kTsPayloadSize - 1 - n);
    return packet;
}

TsPacket TsWriter::whole(uint16_t pid, std::span<const uint8_t, kTsPayloadSize> payload)
{
    TsPacket packet;
    // No adaptation field and no unit start: the payload fills the packet exactly.
    header(packet, pid, false, false);
    std::memcpy(packet.bytes.data() + kTsHeaderSize, payload.data(), kTsPayloadSize);
    return packet;
}

} // namespace ite::sim
