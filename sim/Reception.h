#pragma once
// What one capturing receiver gets from the transmitters it hears on its
// channel: their listeners' packets merged in order of arrival.
//
// In real time a read returns what has arrived by now. When nothing has, it
// waits until shortly after the next packet is due (so a paced stream comes
// in chunks of about kChunk), but never longer than kMaxWait in all; then it
// may return 0. In fast mode it never waits. A read shorter than a packet
// cuts it, and the next read continues it. A transmitter that comes onto the
// channel while the capture runs is heard from then on.

#include <functional>
#include <memory>
#include <vector>

#include "sim/Listener.h"
#include "sim/StreamSource.h"

namespace ite::sim {

class Reception final : public StreamSource {
public:
    static constexpr std::chrono::milliseconds kMaxWait { 250 };
    static constexpr std::chrono::milliseconds kChunk { 10 };

    // Listeners for the transmitters heard now that are not among those with
    // the given ids.
    using Arrivals = std::function<std::vector<std::unique_ptr<Listener>>(const std::vector<uint16_t>& known)>;

    Reception(std::vector<std::unique_ptr<Listener>> listeners, Pacing pacing, Arrivals arrivals = {});

    std::size_t read(uint8_t* buffer, std::size_t count) override;

private:
    std::size_t fill(uint8_t* buffer, std::size_t count, Listener::TimePoint now);
    std::optional<Listener::TimePoint> nextRelease(Listener::TimePoint now);

    void admitArrivals();

    std::vector<std::unique_ptr<Listener>> listeners_;
    Pacing pacing_;
    Arrivals arrivals_;
    // The packet a short read cut, and how much of it went out.
    TsPacket cut_;
    std::size_t cutSent_ = kTsPacketSize;
};

} // namespace ite::sim
