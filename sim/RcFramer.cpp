/*
 * Builds commands as byte vectors, patches finished ones and cuts them into sealed packets. The
 * command helpers are static and keep no state; split() alone uses the transmitter id and advances
 * the sequence counter, which runs on from one command to the next.
 */
#include "sim/RcFramer.h"

#include <algorithm>
#include <cstring>

namespace ite::sim {

namespace {

constexpr std::size_t kCodeOffset = 4;
constexpr std::size_t kReturnCodeOffset = 6;

uint8_t sum(std::span<const uint8_t> bytes)
{
    unsigned total = 0;
    for (const uint8_t b : bytes)
        total += b;
    return static_cast<uint8_t>(total);
}

void put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

} // namespace

std::vector<uint8_t> RcFramer::command(uint16_t code, uint8_t returnCode, std::span<const uint8_t> body)
{
    return command(code, returnCode, {}, {}, body);
}

std::vector<uint8_t> RcFramer::command(uint16_t code, uint8_t returnCode, std::span<const uint8_t> userName,
    std::span<const uint8_t> password, std::span<const uint8_t> body)
{
    std::vector<uint8_t> out;
    // 16 is the fixed part: 4 length, 2 code, 1 return code, two 4-byte string counts and 1
    // checksum.
    out.reserve(16 + userName.size() + password.size() + body.size());
    put32(out, 0); // the length, once known
    out.push_back(static_cast<uint8_t>(code >> 8));
    out.push_back(static_cast<uint8_t>(code));
    out.push_back(returnCode);
    for (const auto text : { userName, password }) {
        put32(out, static_cast<uint32_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    out.insert(out.end(), body.begin(), body.end());
    // Taken before the checksum is appended, so it leaves that byte out: with empty strings and no
    // body it is 15, in a command of 16 bytes.
    const auto length = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
    // The sum covers the length field too, so the length must be filled in first.
    out.push_back(sum(out));
    return out;
}

uint16_t RcFramer::replyCode(uint16_t requestCode)
{
    // 0x0101 becomes 0x8101 and 0xE001 becomes 0xF001; 0xE000 already has bit 15 and stays as it
    // is.
    return static_cast<uint16_t>(requestCode <= 0xE000 ? requestCode | 0x8000 : requestCode | 0xF000);
}

void RcFramer::setReturnCode(std::vector<uint8_t>& command, uint8_t returnCode)
{
    // At seven bytes, offset 6 would be the checksum itself, so shorter or equal commands are left
    // untouched.
    if (command.size() <= kReturnCodeOffset + 1)
        return;
    command[kReturnCodeOffset] = returnCode;
    command.back() = sum({ command.data(), command.size() - 1 });
}

bool RcFramer::firstCode(const RcFrame& frame, uint16_t& code)
{
    const auto payload = frame.payload();
    if (frame.packetIndex() != 1 || payload.size() < kCodeOffset + 2)
        return false;
    code = static_cast<uint16_t>(payload[kCodeOffset] << 8 | payload[kCodeOffset + 1]);
    return true;
}

std::vector<RcFrame> RcFramer::split(std::span<const uint8_t> command, uint16_t receiverId)
{
    // Rounds up: 169 bytes make one packet, 170 make two, and an empty command makes none.
    const std::size_t count = (command.size() + RcFrame::kMaxPayload - 1) / RcFrame::kMaxPayload;
    std::vector<RcFrame> frames(count);
    for (std::size_t i = 0; i < count; ++i) {
        RcFrame& frame = frames[i];
        const std::size_t offset = i * RcFrame::kMaxPayload;
        const std::size_t n = std::min(RcFrame::kMaxPayload, command.size() - offset);
        frame.setField(RcFrame::kReceiverId, receiverId);
        frame.setField(RcFrame::kTransmitterId, transmitterId_);
        frame.setField(RcFrame::kPacketCount, static_cast<uint16_t>(count));
        frame.setField(RcFrame::kPacketIndex, static_cast<uint16_t>(i + 1));
        // Incremented before use, so the first packet carries 1; after 65535 it wraps to 0.
        frame.setField(RcFrame::kSequence, ++sequence_);
        frame.setField(RcFrame::kPayloadLength, static_cast<uint16_t>(n));
        std::memcpy(frame.bytes.data() + RcFrame::kPayload, command.data() + offset, n);
        // Must come last: the checksum is placed by the payload length and sums the fields and
        // payload set above.
        frame.seal();
    }
    return frames;
}

} // namespace ite::sim
