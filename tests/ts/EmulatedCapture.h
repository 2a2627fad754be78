#pragma once
// One emulated receiver, opened and capturing a given stream, so that the
// reader runs through the real device path: chip wrapper, device API, OS
// port, emulated driver.

#include <cstdint>
#include <memory>
#include <vector>

#include "driver/It930x.h"
#include "sim/Emulator.h"
#include "sim/StaticAir.h"

namespace ite::test {

class EmulatedCapture {
public:
    static constexpr uint32_t kFrequencyKHz = 177000;
    static constexpr uint16_t kReceiverId = 3;

    explicit EmulatedCapture(std::vector<uint8_t> stream, bool loop = false)
        : EmulatedCapture(airWith(sim::StaticAir::bytes(std::move(stream), loop)))
    {
    }
    // On an air a test made; it broadcasts on kFrequencyKHz.
    explicit EmulatedCapture(std::shared_ptr<sim::Air> air)
    {
        sim::Emulator& emulator = sim::Emulator::instance();
        emulator.reset();
        receiver_ = emulator.addReceiver(kReceiverId, std::move(air));
        chip_ = std::make_unique<It930x>(kReceiverId);
        capturing_ = chip_->lockFrequency(kFrequencyKHz, 6000);
    }
    ~EmulatedCapture()
    {
        chip_.reset();
        sim::Emulator::instance().reset();
    }
    EmulatedCapture(const EmulatedCapture&) = delete;
    EmulatedCapture& operator=(const EmulatedCapture&) = delete;

    bool capturing() const { return capturing_; }
    It930x* chip() { return chip_.get(); }
    sim::Receiver& receiver() { return *receiver_; }

private:
    static std::shared_ptr<sim::Air> airWith(sim::StaticAir::SourceFactory source)
    {
        auto air = std::make_shared<sim::StaticAir>();
        sim::StaticAir::Broadcast broadcast;
        broadcast.source = std::move(source);
        air->put(kFrequencyKHz, std::move(broadcast));
        return air;
    }

    std::shared_ptr<sim::Receiver> receiver_;
    std::unique_ptr<It930x> chip_;
    bool capturing_ = false;
};

// Attaching a device reads four chunks and keeps only the last: a stream
// behind three chunks of null packets (the last one cut short when chunks
// are not whole packets) starts right after the priming.
inline std::vector<uint8_t> afterPriming(const std::vector<uint8_t>& stream, std::size_t chunk = 153408)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(3 * chunk + 188 + stream.size());
    while (bytes.size() < 3 * chunk) {
        const uint8_t header[4] = { 0x47, 0x1F, 0xFF, 0x10 };
        bytes.insert(bytes.end(), header, header + 4);
        bytes.insert(bytes.end(), 184, 0xFF);
    }
    bytes.resize(3 * chunk);
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    return bytes;
}

} // namespace ite::test
