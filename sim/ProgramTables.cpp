#include "sim/ProgramTables.h"

#include "sim/Crc32.h"

namespace ite::sim {

namespace {

void put16(std::vector<uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Table id, the long-form header with version 0, the body and the CRC; the
// section length counts from after its own field to the end of the CRC.
std::vector<uint8_t> longSection(uint8_t tableId, uint16_t idExtension, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> out { tableId };
    put16(out, 0xB000 | (5 + body.size() + 4)); // syntax bit, '0', reserved '11'
    put16(out, idExtension);
    out.push_back(0xC1); // reserved '11', version 0, current
    out.push_back(0); // section number
    out.push_back(0); // last section number
    out.insert(out.end(), body.begin(), body.end());
    const uint32_t crc = crc32Mpeg(out.data(), out.size());
    put16(out, crc >> 16);
    put16(out, crc & 0xFFFF);
    return out;
}

} // namespace

std::vector<uint8_t> ProgramTables::pat() const
{
    std::vector<uint8_t> body;
    put16(body, kProgramNumber);
    put16(body, 0xE000 | kPmtPid);
    return longSection(0x00, transportStreamId, body);
}

std::vector<uint8_t> ProgramTables::pmt() const
{
    std::vector<uint8_t> body;
    put16(body, 0xE000 | pcrPid);
    put16(body, 0xF000); // no programme descriptors
    for (const auto& stream : streams) {
        body.push_back(stream.type);
        put16(body, 0xE000 | stream.pid);
        put16(body, 0xF000); // no stream descriptors
    }
    return longSection(0x02, kProgramNumber, body);
}

} // namespace ite::sim
