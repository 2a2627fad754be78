#pragma once
// The muxer of an emulated transmitter: its encoders' frames as PES packets
// on their PIDs, looped with time stamps that keep growing at 90 kHz, PAT and
// PMT every 100 ms, a PCR with every frame of the first stream, and the RC
// packets handed to it on PID 0x201.
//
// The timeline starts when the first frame of the sources goes out; each
// frame's packets are spread evenly until the next frame of its stream, and
// arrive a fixed 100 ms before their decode time.

#include <deque>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "sim/PacketFeed.h"
#include "sim/ProgramTables.h"
#include "sim/Track.h"
#include "sim/TsWriter.h"

namespace ite::sim {

inline constexpr uint16_t kRcPid = 0x201;

class TsMuxer final : public PacketFeed {
public:
    struct Elementary {
        uint16_t pid;
        std::shared_ptr<const Track> track;
    };

    // Where a transmitter's time stamps and continuity counters start: a
    // rebooted transmitter starts on other values than before.
    struct Origin {
        int64_t timestampBase = 0; // 90 kHz, added to every PTS, DTS and PCR
        uint8_t firstCounter = 0;
    };

    // Starts at startTime of the programme's timeline (90 kHz), with the
    // first frame of each stream that is due then or later. Empty tracks are
    // left out.
    TsMuxer(uint16_t transportStreamId, std::vector<Elementary> streams, int64_t startTime, Origin origin);
    TsMuxer(uint16_t transportStreamId, std::vector<Elementary> streams, int64_t startTime = 0)
        : TsMuxer(transportStreamId, std::move(streams), startTime, Origin {})
    {
    }

    // Never ends.
    std::optional<TimedPacket> next() override;
    // An RC packet of 184 bytes, sent before anything else that is due.
    void sendRc(std::span<const uint8_t, kTsPayloadSize> packet);

    // One pass of the sources on the timeline.
    int64_t loopDuration() const { return loop_; }
    // Per PID, the access units whose first packet is due before time on
    // the timeline (90 kHz from its start).
    std::map<uint16_t, uint64_t> unitsBefore(int64_t time) const;

private:
    struct Cursor {
        uint16_t pid;
        std::shared_ptr<const Track> track;
        int64_t pass = 0;
        std::size_t index = 0;
        // The current frame's packets, their times spread from start to end.
        std::vector<TsPacket> packets;
        std::size_t sent = 0;
        int64_t start = 0;
        int64_t end = 0;
    };

    int64_t sendTime(const Cursor& cursor, int64_t pass, std::size_t index) const;
    void seek(Cursor& cursor, int64_t time) const;
    // Cuts the cursor's current frame into packets and moves it on.
    void packetize(Cursor& cursor, bool carriesPcr);
    int64_t due(Cursor& cursor, bool carriesPcr);

    TsWriter writer_;
    ProgramTables tables_;
    std::vector<Cursor> cursors_;
    // Decode time of the sources' first frame, and one pass.
    int64_t origin_ = 0;
    int64_t loop_ = 0;
    int64_t nextTables_ = 0;
    int64_t timestampBase_ = 0;
    int64_t now_ = 0;
    std::deque<TsPacket> urgent_;
};

} // namespace ite::sim
