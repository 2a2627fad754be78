#pragma once
// The 16 channels transmitters can be put on, as the emulated air knows them:
// index 0 to 15, frequencies in kHz, every channel 6 MHz wide. Kept apart from
// the plug-in's own table, so that a slip on either side shows in a test.

#include <array>
#include <cstdint>
#include <optional>

namespace ite::sim::channels {

inline constexpr std::array<uint32_t, 16> kFrequencyKHz = { 177000, 189000, 201000, 213000, 225000, 237000, 249000,
    261000, 273000, 363000, 375000, 387000, 399000, 411000, 423000, 473000 };
inline constexpr uint16_t kBandwidthKHz = 6000;
// Where an index outside the table points.
inline constexpr uint32_t kOutsideKHz = 150000;

constexpr uint32_t frequencyKHz(int index)
{
    return index >= 0 && index < static_cast<int>(kFrequencyKHz.size()) ? kFrequencyKHz[static_cast<std::size_t>(index)]
                                                                        : kOutsideKHz;
}

constexpr std::optional<int> indexOf(uint32_t frequency)
{
    for (std::size_t i = 0; i < kFrequencyKHz.size(); ++i) {
        if (kFrequencyKHz[i] == frequency)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

} // namespace ite::sim::channels
