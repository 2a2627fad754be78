#pragma once
// The emulated site of the soak as a scenario file: receivers 0 to n-1, each
// hearing only its own transmitter, which sends the fixture's two videos in
// real time.

#include <cstdint>
#include <string>

namespace soak {

class SoakScenario {
public:
    // Transmitter k is heard by receiver k alone and sits on channel k of
    // the table (k % 16 beyond it).
    explicit SoakScenario(int receivers);

    static uint16_t transmitterId(int receiver) { return static_cast<uint16_t>(kFirstTransmitter + receiver); }
    std::string text() const;
    // Writes the text to path; false when it cannot.
    bool write(const std::string& path) const;

private:
    static constexpr int kFirstTransmitter = 500;
    static constexpr int kChannels = 16;

    int receivers_;
};

} // namespace soak
