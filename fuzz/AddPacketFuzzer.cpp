// Arbitrary bytes as a run of received return-channel packets: after one
// byte of options, 184 bytes a packet, and a shorter view for what is left.
// With option bit 0 set, each packet's markers and checksum are repaired
// before it is added, so the reassembly is explored beyond the validity test.
// Every command completed is parsed, as the transmitter object does.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "rc/RcCommand.h"
#include "rc/RcPacket.h"
#include "rc/ReplyParser.h"
#include "rc/TxDevice.h"

namespace {

using ite::RcPacket;

void repair(std::vector<unsigned char>& p)
{
    p[0] = RcPacket::kStartMarker;
    p[RcPacket::kSize - 1] = RcPacket::kEndMarker;
    const unsigned n = static_cast<unsigned>(p[11] << 8 | p[12]);
    if (n <= RcPacket::kMaxPayload)
        p[RcPacket::kHeaderSize + n] = static_cast<unsigned char>(RcPacket::checksum(p.data() + 3, 10 + n));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return std::freopen("/dev/null", "w", stdout) == nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool repairing = (data[0] & 1) != 0;
    ite::TxDevice device;
    ite::RcCommand incoming;
    for (std::size_t offset = 1; offset < size; offset += RcPacket::kSize) {
        const std::size_t n = std::min<std::size_t>(RcPacket::kSize, size - offset);
        // A buffer of the packet's own size, so that a read past it shows.
        std::vector<unsigned char> packet(data + offset, data + offset + n);
        if (repairing && n == RcPacket::kSize)
            repair(packet);
        const RcPacket view(packet.data(), static_cast<std::uint8_t>(n));
        const bool taken = incoming.addPacket(view);
        if (taken && view.packetIndex() == view.packetCount()) {
            if (!incoming.isWellFormed())
                std::abort();
            const auto code = static_cast<std::uint16_t>(incoming.data()[4] << 8 | incoming.data()[5]);
            parseRC(&device, code, incoming.data(), static_cast<unsigned int>(incoming.size()));
        }
    }
    return 0;
}
