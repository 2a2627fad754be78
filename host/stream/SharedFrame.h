#pragma once
// One delivered frame as the gateway keeps it: the bytes copied once and
// shared by the stream's cache and every client's queue.

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace qvhost {

struct DeliveredFrame;

struct SharedFrame {
    // Copies the delivered frame's bytes and notes what a decoder needs.
    static SharedFrame copyOf(const DeliveredFrame& frame);

    std::shared_ptr<const std::vector<uint8_t>> bytes; // H.264 access unit, Annex B
    uint64_t timestamp = 0; // the plug-in's timestamp: microseconds since the Unix epoch
    std::chrono::steady_clock::time_point deliveredAt;
    bool keyframe = false;
    bool parameterSets = false;
    bool afterGap = false;
};

} // namespace qvhost
