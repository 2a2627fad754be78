#pragma once
// Seeded chance for the faults, so that a run can be repeated exactly.

#include <cstdint>
#include <random>

namespace ite::sim {

class Dice {
public:
    explicit Dice(uint32_t seed)
        : engine_(seed)
    {
    }

    // True with the given chance (0 never, 1 always).
    bool roll(double chance)
    {
        if (chance <= 0)
            return false;
        return chance >= 1 || std::uniform_real_distribution<double>(0, 1)(engine_) < chance;
    }
    // 0 to n − 1.
    uint32_t below(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(engine_); }

private:
    std::minstd_rand engine_;
};

} // namespace ite::sim
