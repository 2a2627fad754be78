#pragma once
// The fixed PIDs of the transmitters' streams and the bounds of their queues.
// Nothing is learned from PAT or PMT: every other PID is dropped.

#include <array>
#include <cstddef>
#include <cstdint>

namespace ite {

// Return-channel packets.
inline constexpr uint16_t kRcPid = 0x201;
// Video of encoder 0 and encoder 1; 0x121 and 0x141 are queued but not read.
inline constexpr uint16_t kVideoPid0 = 0x111;
inline constexpr uint16_t kVideoPid1 = 0x131;
inline constexpr std::array<uint16_t, 4> kVideoPids { 0x111, 0x121, 0x131, 0x141 };

inline constexpr unsigned int kRcQueueLimit = 64;
// Video packets are not queued but go into their PID's frame, which is
// bounded in bytes (Demux::kMaxFrameBytes): a bound in packets, for callers
// that give one, that lets a frame of that size through in full packets.
inline constexpr unsigned int kVideoQueueLimit = 0x7FFFFF / 184 + 2;

inline constexpr bool isVideoPid(uint16_t pid) noexcept
{
    for (const uint16_t video : kVideoPids) {
        if (pid == video)
            return true;
    }
    return false;
}

} // namespace ite
