/*
 * Reads a recording packet by packet and stamps each with now_, a clock that advanceClock() moves
 * by the differences between PCRs, so times keep rising across loops and jumps.
 */
#include "sim/ReplayFeed.h"

namespace ite::sim {

namespace {

constexpr int64_t kPcrWrap = int64_t { 1 } << 33;
// A larger step between two PCRs is a discontinuity, not elapsed time.
constexpr int64_t kMaxPcrStep = 10 * kTicksPerSecond;

} // namespace

ReplayFeed::ReplayFeed(const std::string& path, bool loop)
    : file_(path, std::ios::binary)
    , loop_(loop)
{
}

bool ReplayFeed::readPacket(TsPacket& packet)
{
    file_.read(reinterpret_cast<char*>(packet.bytes.data()), kTsPacketSize);
    return file_.gcount() == static_cast<std::streamsize>(kTsPacketSize);
}

std::optional<TimedPacket> ReplayFeed::next()
{
    TimedPacket timed;
    if (!file_.is_open())
        return std::nullopt;
    if (!readPacket(timed.packet)) {
        if (!loop_)
            return std::nullopt;
        // The failed read left error flags that would make the seek fail.
        file_.clear();
        file_.seekg(0);
        // The next pass starts a PCR step after the end of this one.
        now_ += lastStep_;
        // Otherwise the jump back to the file's start would be measured as a step.
        lastPcr_.reset();
        if (!readPacket(timed.packet))
            return std::nullopt;
    }
    advanceClock(timed.packet);
    timed.time = now_;
    return timed;
}

void ReplayFeed::advanceClock(const TsPacket& packet)
{
    if (packet.bytes[0] != kTsSyncByte)
        return;
    const auto pcr = packet.pcr();
    if (!pcr || (clockPid_ && *clockPid_ != packet.pid()))
        return;
    clockPid_ = packet.pid();
    const auto base = static_cast<int64_t>(*pcr / 300);
    if (lastPcr_) {
        // Handles the 33-bit wrap: from kPcrWrap - 100 to 200 is a step of 300. A small backward
        // jump turns into a huge step and is ignored below.
        const int64_t step = (base - *lastPcr_ + kPcrWrap) % kPcrWrap;
        if (step <= kMaxPcrStep) {
            now_ += step;
            lastStep_ = step;
        }
    }
    lastPcr_ = base;
}

} // namespace ite::sim
