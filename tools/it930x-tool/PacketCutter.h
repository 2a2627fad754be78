#pragma once
// Cuts the receiver's byte stream into whole 188-byte packets, whatever the
// size of each read: it waits for four sync bytes a packet apart before the
// first packet, keeps a partial packet for the next chunk, and looks for the
// sync again when a packet does not start with one.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace ite::tool {

class PacketCutter {
public:
    // Gets runs of whole packets, in stream order.
    using Sink = std::function<void(std::span<const uint8_t> packets)>;

    explicit PacketCutter(Sink sink);

    void push(std::span<const uint8_t> bytes);

    // Times the stream lost its packet alignment after having had it.
    unsigned long syncLosses() const { return syncLosses_; }
    // Bytes thrown away while looking for the alignment.
    unsigned long long skippedBytes() const { return skipped_; }

private:
    // Hands on the whole packets at the front of pending_; false when it
    // stopped at a packet without sync.
    bool drain();
    // Drops pending_ up to the first offset with four sync bytes a packet
    // apart; false when there are too few bytes to tell yet.
    bool align();

    Sink sink_;
    std::vector<uint8_t> pending_;
    bool aligned_ = false;
    unsigned long syncLosses_ = 0;
    unsigned long long skipped_ = 0;
};

} // namespace ite::tool
