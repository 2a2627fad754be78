#pragma once
// The fixed table of 16 channels the receivers search and the transmitters
// are moved between: all 6 MHz wide, frequencies in kHz.

#include <array>
#include <cstdint>

namespace ite {

// clang-format off
inline constexpr std::array<std::uint32_t, 16> kChannelFrequenciesKHz{
    177000, 189000, 201000, 213000, 225000, 237000, 249000, 261000,
    273000, 363000, 375000, 387000, 399000, 411000, 423000, 473000,
};
// clang-format on
inline constexpr unsigned int kChannelCount = kChannelFrequenciesKHz.size();
inline constexpr std::uint16_t kChannelBandwidthKHz = 6000;
// What an index outside the table turns into.
inline constexpr std::uint32_t kNoChannelFrequencyKHz = 150000;

constexpr std::uint32_t channelFrequencyKHz(unsigned int index)
{
    return index < kChannelCount ? kChannelFrequenciesKHz[index] : kNoChannelFrequencyKHz;
}

// The table index of a frequency, or -1 when it is not in the table.
constexpr int channelIndex(std::uint32_t frequencyKHz)
{
    for (unsigned int i = 0; i < kChannelCount; ++i)
        if (kChannelFrequenciesKHz[i] == frequencyKHz)
            return static_cast<int>(i);
    return -1;
}

} // namespace ite
