#pragma once
// One emulated camera transmitter: an id, a channel of the table, a link to
// each receiver that hears it, two encoders' video (or a recording) as a
// transport stream, and a return channel on PID 0x201 driven by its RC
// engine. Every receiver that listens gets the whole stream; RC packets the
// transmitter sends reach every receiver listening on its channel.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Mutex.h"
#include "sim/Air.h"
#include "sim/Dice.h"
#include "sim/Link.h"
#include "sim/Pacing.h"
#include "sim/PacketFeed.h"
#include "sim/RcEngine.h"
#include "sim/RcInbox.h"
#include "sim/TransmitterFaults.h"
#include "sim/TsMuxer.h"

namespace ite::sim {

class Transmitter {
public:
    static constexpr std::chrono::nanoseconds kDefaultRcPeriod = std::chrono::seconds(1);

    // On a channel index (outside 0 to 15: 150000 kHz), heard by nobody yet,
    // without video, announcing itself every second and answering requests
    // with the default account (TransmitterRc).
    Transmitter(uint16_t id, int channel);

    Transmitter(const Transmitter&) = delete;
    Transmitter& operator=(const Transmitter&) = delete;

    uint16_t id() const { return id_; }

    int channel() const;
    uint32_t frequencyKHz() const;
    // The move takes effect after the delay on the process clock, so that a
    // reply sent just before still goes out on the old channel.
    void setChannel(int channel, std::chrono::nanoseconds delay = {});

    // Who hears it and how. A receiver without a link of its own hears it
    // with the others' link, or not at all when there is none.
    void setLink(uint16_t rxId, const Link& link);
    void removeLink(uint16_t rxId);
    void setOtherReceivers(std::optional<Link> link);
    // rxId's link as it is now (with fading); none when rxId does not hear it.
    std::optional<Link> link(uint16_t rxId) const;
    // Changes the strength of rxId's link evenly to strength over duration
    // on the process clock (at once for 0).
    void fade(uint16_t rxId, uint8_t strength, std::chrono::nanoseconds duration);
    // What rxId measures tuned like this: none when it hears nothing of this
    // transmitter there (other channel, gone, no link, strength 0).
    std::optional<Signal> signalFor(uint16_t rxId, uint32_t frequencyKHz, uint16_t bandwidthKHz) const;

    // The encoders' video; empty tracks are left out. Takes effect for the
    // receivers that start listening afterwards.
    void setVideo(std::vector<TsMuxer::Elementary> streams);
    // A recording played as the whole output instead (its own RC packets
    // included, none of the engine's); an empty path returns to the video.
    void setReplay(std::string path, bool loop);

    void setEngine(std::shared_ptr<RcEngine> engine);
    std::shared_ptr<RcEngine> engine() const;
    // The next unasked message goes out at once, then one every period;
    // 0: none.
    void setRcPeriod(std::chrono::nanoseconds period);
    // An RC packet receiver rxId sent where it hears this transmitter; one
    // that is valid and addressed to this id goes to the engine.
    void receiveRc(uint16_t rxId, const std::vector<uint8_t>& bytes);
    // Puts RC packets on the air now.
    void send(const std::vector<RcFrame>& frames);
    // Sends the unasked message when it is due; listeners call it as they
    // read.
    void poll();

    TransmitterFaults faults() const;
    void setFaults(const TransmitterFaults& faults);

    // Starts over as after a power cycle: its programme from the first
    // frame, with time stamps and continuity counters that jump from what
    // was sent before, and its unasked message at once. Listeners follow at
    // their next refresh.
    void reboot();
    // How often it has rebooted; a listener's feed is of one generation.
    uint32_t generation() const;
    // Per video PID, the access units sent on the air since it came up (in
    // real time, on the process clock; whoever hears them).
    std::map<uint16_t, uint64_t> framesSent() const;

    // For a listener tuned to frequencyKHz: its stream from the start time
    // it returns (90 kHz; in real time, where the transmitter is now), and
    // where the RC packets sent from now on arrive.
    std::unique_ptr<PacketFeed> feed(Pacing pacing, int64_t& startTime) const;
    std::shared_ptr<RcInbox> subscribe(uint32_t frequencyKHz);

private:
    struct Fade {
        uint8_t from;
        uint8_t to;
        std::chrono::steady_clock::time_point start;
        std::chrono::nanoseconds duration;
    };

    // Under mutex_.
    int channelAt(std::chrono::steady_clock::time_point now) const REQUIRES(mutex_);
    TsMuxer::Origin originLocked() const REQUIRES(mutex_);
    // The programme's timeline (90 kHz) at time since the last boot.
    int64_t ticksAt(std::chrono::steady_clock::time_point time) const REQUIRES(mutex_);
    std::optional<Link> linkAt(uint16_t rxId, std::chrono::steady_clock::time_point now) const REQUIRES(mutex_);

    const uint16_t id_;

    // Serialises the engine's calls; taken before mutex_, never while
    // mutex_ is held.
    Mutex engineMutex_ ACQUIRED_BEFORE(mutex_);
    // Guards everything below.
    mutable Mutex mutex_;
    std::chrono::steady_clock::time_point onAirSince_ GUARDED_BY(mutex_);
    uint32_t generation_ GUARDED_BY(mutex_) = 0;
    // Frames sent before the last reboot.
    std::map<uint16_t, uint64_t> framesBefore_ GUARDED_BY(mutex_);
    int channel_ GUARDED_BY(mutex_);
    std::optional<int> nextChannel_ GUARDED_BY(mutex_);
    std::chrono::steady_clock::time_point moveAt_ GUARDED_BY(mutex_) {};
    std::map<uint16_t, Link> links_ GUARDED_BY(mutex_);
    std::optional<Link> others_ GUARDED_BY(mutex_);
    std::map<uint16_t, Fade> fades_ GUARDED_BY(mutex_);
    std::vector<TsMuxer::Elementary> video_ GUARDED_BY(mutex_);
    std::string replay_ GUARDED_BY(mutex_);
    bool replayLoop_ GUARDED_BY(mutex_) = false;
    std::shared_ptr<RcEngine> engine_ GUARDED_BY(mutex_);
    std::chrono::nanoseconds rcPeriod_ GUARDED_BY(mutex_) = kDefaultRcPeriod;
    std::chrono::steady_clock::time_point nextUnsolicited_ GUARDED_BY(mutex_);
    TransmitterFaults faults_ GUARDED_BY(mutex_);
    Dice dice_ GUARDED_BY(mutex_);
    std::vector<std::weak_ptr<RcInbox>> inboxes_ GUARDED_BY(mutex_);
};

} // namespace ite::sim
