// Arbitrary bytes as the transport stream an emulated receiver delivers,
// read by the device reader on its own thread as in the field: realigning,
// sorting by PID, assembling frames and queueing RC packets must stay within
// the bytes and bounds whatever arrives. The first two bytes choose how
// short the device's reads are (0: whole chunks).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "driver/It930x.h"
#include "rc/RcPacketBuffer.h"
#include "sim/Emulator.h"
#include "sim/StaticAir.h"
#include "ts/DevReader.h"
#include "ts/TsPids.h"

namespace {

constexpr uint32_t kFrequencyKHz = 177000;
constexpr uint16_t kReceiverId = 3;
constexpr std::size_t kChunk = ite::DeviceBuffer::kReadSize;

// Attaching a device reads four chunks and keeps only the last, so the input
// comes after three chunks of null packets.
std::vector<uint8_t> afterPriming(const std::uint8_t* data, std::size_t size)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(3 * kChunk + size);
    while (bytes.size() < 3 * kChunk) {
        const uint8_t header[4] = { 0x47, 0x1F, 0xFF, 0x10 };
        bytes.insert(bytes.end(), header, header + 4);
        bytes.insert(bytes.end(), 184, 0xFF);
    }
    bytes.resize(3 * kChunk);
    bytes.insert(bytes.end(), data, data + size);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return std::freopen("/dev/null", "w", stdout) == nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t readLimit = static_cast<std::size_t>(data[0] << 8 | data[1]);

    ite::sim::Emulator& emulator = ite::sim::Emulator::instance();
    emulator.reset();
    auto air = std::make_shared<ite::sim::StaticAir>();
    ite::sim::StaticAir::Broadcast broadcast;
    broadcast.source = ite::sim::StaticAir::bytes(afterPriming(data + 2, size - 2));
    air->put(kFrequencyKHz, std::move(broadcast));
    const auto receiver = emulator.addReceiver(kReceiverId, air);
    if (readLimit) {
        ite::sim::Faults faults;
        faults.readLimit = readLimit;
        receiver->setFaults(faults);
    }
    {
        ite::It930x chip(kReceiverId);
        if (!chip.lockFrequency(kFrequencyKHz, 6000))
            std::abort();
        ite::DevReader reader;
        reader.subscribe(ite::kRcPid);
        reader.subscribe(ite::kVideoPid0);
        reader.subscribe(ite::kVideoPid1);
        reader.start(&chip, 0);
        // The thread ends by itself at the end of the stream.
        reader.wait();
        for (const uint16_t pid : { ite::kVideoPid0, ite::kVideoPid1 }) {
            while (const auto frame = reader.getPacket(pid, std::chrono::milliseconds(0))) {
                if (frame->data.size() > size)
                    std::abort(); // a frame holds nothing but input bytes
            }
        }
        ite::RcPacketBuffer rc;
        while (reader.getRcPacket(rc.bytes)) { }
    }
    emulator.reset();
    return 0;
}
