/*
 * Merges the packets of several listeners into one byte stream, earliest release time first. Each
 * round of read() admits newcomers, refreshes the listeners and lets fill() copy what it can; in
 * real time it sleeps and tries again while nothing came out. A packet cut by a short read stays
 * in cut_ and cutSent_ between calls, so successive reads join without a gap.
 */
#include "sim/Reception.h"

#include <algorithm>
#include <cstring>

#include "platform/Clock.h"

namespace ite::sim {

Reception::Reception(std::vector<std::unique_ptr<Listener>> listeners, Pacing pacing, Arrivals arrivals)
    : listeners_(std::move(listeners))
    , pacing_(pacing)
    , arrivals_(std::move(arrivals))
{
}

void Reception::admitArrivals()
{
    if (!arrivals_)
        return;
    // The ids are gathered anew on each round, so a transmitter that already has a listener is not
    // given a second one.
    std::vector<uint16_t> known;
    for (const auto& listener : listeners_)
        known.push_back(listener->transmitterId());
    for (auto& listener : arrivals_(known))
        listeners_.push_back(std::move(listener));
}

std::size_t Reception::read(uint8_t* buffer, std::size_t count)
{
    Clock& clock = Clock::get();
    const auto begin = clock.steadyNow();
    for (;;) {
        const auto now = clock.steadyNow();
        admitArrivals();
        if (listeners_.empty())
            return 0; // nothing on the channel: no wait
        for (const auto& listener : listeners_)
            listener->refresh();
        const std::size_t done = fill(buffer, count, now);
        const auto deadline = begin + kMaxWait;
        if (done > 0 || count == 0 || pacing_ == Pacing::Fast || now >= deadline)
            return done;
        const auto next = nextRelease(now);
        // With the next packet due in 3 ms this sleeps 13 ms; with none due, 10 ms. At 245 ms into
        // the read the deadline cuts the sleep to 5 ms.
        const auto until = std::min(std::max(next.value_or(now), now) + kChunk, deadline);
        clock.sleepFor(until - now);
    }
}

std::optional<Listener::TimePoint> Reception::nextRelease(Listener::TimePoint now)
{
    std::optional<Listener::TimePoint> earliest;
    for (const auto& listener : listeners_) {
        const auto release = listener->nextRelease(now);
        if (release && (!earliest || *release < *earliest))
            earliest = release;
    }
    return earliest;
}

std::size_t Reception::fill(uint8_t* buffer, std::size_t count, Listener::TimePoint now)
{
    // The rest of a cut packet goes out first; when cutSent_ equals kTsPacketSize nothing is left
    // over and this copies zero bytes.
    std::size_t done = std::min(count, kTsPacketSize - cutSent_);
    std::memcpy(buffer, cut_.bytes.data() + cutSent_, done);
    cutSent_ += done;
    // Bounded, so that a path losing everything cannot hold a fast read.
    for (std::size_t attempts = 2 * (count / kTsPacketSize) + 8; done < count && attempts > 0; --attempts) {
        Listener* earliest = nullptr;
        Listener::TimePoint time;
        for (const auto& listener : listeners_) {
            const auto release = listener->nextRelease(now);
            // Fast mode also accepts packets due in the future.
            if (!release || (pacing_ == Pacing::RealTime && *release > now))
                continue;
            // On equal times the listener earlier in the list wins.
            if (!earliest || *release < time) {
                earliest = listener.get();
                time = *release;
            }
        }
        if (!earliest)
            break;
        const auto packet = earliest->take();
        if (!packet)
            continue;
        const std::size_t n = std::min(kTsPacketSize, count - done);
        std::memcpy(buffer + done, packet->bytes.data(), n);
        done += n;
        if (n < kTsPacketSize) {
            cut_ = *packet;
            cutSent_ = n;
        }
    }
    return done;
}

} // namespace ite::sim
