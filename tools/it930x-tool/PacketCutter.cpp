#include "tools/it930x-tool/PacketCutter.h"

#include "ts/TsPacket.h"

namespace ite::tool {

namespace {

// Sync bytes that must line up before a position counts as aligned.
constexpr std::size_t kSyncRun = 4;

bool syncRunAt(const std::vector<uint8_t>& bytes, std::size_t at)
{
    for (std::size_t k = 0; k < kSyncRun; ++k) {
        if (bytes[at + k * kTsPacketSize] != kTsSyncByte)
            return false;
    }
    return true;
}

} // namespace

PacketCutter::PacketCutter(Sink sink)
    : sink_(std::move(sink))
{
}

void PacketCutter::push(std::span<const uint8_t> bytes)
{
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    for (;;) {
        if (!aligned_ && !align())
            return;
        aligned_ = true;
        if (drain())
            return;
        aligned_ = false;
        ++syncLosses_;
    }
}

bool PacketCutter::drain()
{
    std::size_t whole = 0;
    bool inSync = true;
    while (whole + kTsPacketSize <= pending_.size()) {
        if (pending_[whole] != kTsSyncByte) {
            inSync = false;
            break;
        }
        whole += kTsPacketSize;
    }
    if (whole > 0)
        sink_(std::span<const uint8_t>(pending_.data(), whole));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(whole));
    return inSync;
}

bool PacketCutter::align()
{
    const std::size_t needed = (kSyncRun - 1) * kTsPacketSize + 1;
    std::size_t at = 0;
    for (; at + needed <= pending_.size(); ++at) {
        if (syncRunAt(pending_, at))
            break;
    }
    const bool found = at + needed <= pending_.size();
    // Without a run, keep what could still start one.
    const std::size_t drop = found ? at : (pending_.size() >= needed ? pending_.size() - needed + 1 : 0);
    skipped_ += drop;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(drop));
    return found;
}

} // namespace ite::tool
