#pragma once
// The emulated site of the whole-plug-in benchmarks: receivers 0 to n-1 and
// the transmitters they hear, on the emulator's shared air, each transmitter
// sending the video of a transport-stream file (the emulator's default
// video, the test fixture, when none is given).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/Pacing.h"
#include "sim/Transmitter.h"

namespace bench {

class SimSite {
public:
    // An empty air with this pacing; the emulator is reset.
    explicit SimSite(ite::sim::Pacing pacing);
    ~SimSite();
    SimSite(const SimSite&) = delete;
    SimSite& operator=(const SimSite&) = delete;

    void addReceivers(int count);
    // A transmitter on a channel, heard at strength 90 by the receivers
    // named; video from the file's PIDs 0x111 and 0x131 unless empty.
    std::shared_ptr<ite::sim::Transmitter> addTransmitter(
        uint16_t id, int channel, const std::vector<uint16_t>& heardBy, const std::string& videoFile = {});

private:
    std::vector<std::shared_ptr<ite::sim::Transmitter>> transmitters_;
};

} // namespace bench
