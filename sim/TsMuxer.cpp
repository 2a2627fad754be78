/*
 * Merges looped video tracks, the programme tables and queued RC packets into one sequence of
 * timed packets, pulled one by one through next(). Each stream's cursor holds its current frame
 * already cut into packets; the next frame is cut only when these are used up. next() empties the
 * urgent queue first, then sends whatever is due earliest, a cursor's packet or the tables. One
 * writer numbers all packets per PID as they are made, so those of a PID must leave in that order.
 */
#include "sim/TsMuxer.h"

#include <algorithm>

namespace ite::sim {

namespace {

// How long before its decode time a frame arrives.
constexpr int64_t kMuxDelay = kTicksPerSecond / 10;
constexpr int64_t kTablesPeriod = kTicksPerSecond / 10;
constexpr int64_t kTimestampWrap = int64_t { 1 } << 33;
constexpr uint8_t kVideoStreamId = 0xE0;
constexpr std::size_t kMaxPesLength = 0xFFFF;

// C++ gives a negative remainder for a negative number, hence the addition and second modulo. With
// a first DTS and base of 0, the first PCR needs wrap(-9000), which is 8589925592.
int64_t wrap(int64_t timestamp)
{
    return (timestamp % kTimestampWrap + kTimestampWrap) % kTimestampWrap;
}

// A 33-bit time stamp in its five bytes with marker bits, after a 4-bit
// prefix.
void putTimestamp(std::vector<uint8_t>& out, uint8_t prefix, int64_t timestamp)
{
    // The 33 bits go out in groups of 3, 15 and 15, each closed by a 1 bit. With prefix 2, 90000
    // becomes 21 00 05 BF 21 in hex.
    const auto t = static_cast<uint64_t>(wrap(timestamp));
    out.push_back(static_cast<uint8_t>(prefix << 4 | (t >> 29 & 0x0E) | 1));
    out.push_back(static_cast<uint8_t>(t >> 22));
    out.push_back(static_cast<uint8_t>((t >> 14 & 0xFE) | 1));
    out.push_back(static_cast<uint8_t>(t >> 7));
    out.push_back(static_cast<uint8_t>((t << 1 & 0xFE) | 1));
}

std::vector<uint8_t> pesHeader(const AccessUnit& unit, int64_t offset)
{
    const bool withDts = unit.dts != unit.pts;
    const std::size_t headerData = withDts ? 10 : 5;
    // Counts what follows the length field: two flag bytes, the header-data length byte, the time
    // stamps and the frame. A 1000-byte frame with PTS alone gives 1008.
    const std::size_t length = 3 + headerData + unit.data.size();
    std::vector<uint8_t> header { 0x00, 0x00, 0x01, kVideoStreamId };
    // Video may leave the length open when it does not fit.
    const std::size_t field = length <= kMaxPesLength ? length : 0;
    header.push_back(static_cast<uint8_t>(field >> 8));
    header.push_back(static_cast<uint8_t>(field));
    header.push_back(0x84); // marker bits, data aligned
    header.push_back(withDts ? 0xC0 : 0x80);
    header.push_back(static_cast<uint8_t>(headerData));
    putTimestamp(header, withDts ? 0x3 : 0x2, unit.pts + offset);
    if (withDts)
        putTimestamp(header, 0x1, unit.dts + offset);
    return header;
}

} // namespace

TsMuxer::TsMuxer(uint16_t transportStreamId, std::vector<Elementary> streams, int64_t startTime, Origin origin)
    : writer_(origin.firstCounter)
    , timestampBase_(origin.timestampBase)
{
    tables_.transportStreamId = transportStreamId;
    for (auto& stream : streams) {
        if (!stream.track || stream.track->empty())
            continue;
        // The first stream sets the origin outright; a minimum with the initial 0 would ignore any
        // positive DTS.
        origin_ = cursors_.empty() ? stream.track->firstDts() : std::min(origin_, stream.track->firstDts());
        loop_ = std::max(loop_, stream.track->duration());
        tables_.streams.push_back({ kStreamTypeH264, stream.pid });
        Cursor cursor;
        cursor.pid = stream.pid;
        cursor.track = std::move(stream.track);
        cursors_.push_back(std::move(cursor));
    }
    // 0x1FFF: a programme without a clock reference.
    tables_.pcrPid = cursors_.empty() ? 0x1FFF : cursors_.front().pid;
    startTime = std::max<int64_t>(startTime, 0);
    now_ = startTime;
    // Rounds up to a multiple of the period: a start at 10000 puts the first tables at 18000.
    nextTables_ = (startTime + kTablesPeriod - 1) / kTablesPeriod * kTablesPeriod;
    for (auto& cursor : cursors_)
        seek(cursor, startTime);
}

int64_t TsMuxer::sendTime(const Cursor& cursor, int64_t pass, std::size_t index) const
{
    return cursor.track->units()[index].dts + pass * loop_ - origin_;
}

std::map<uint16_t, uint64_t> TsMuxer::unitsBefore(int64_t time) const
{
    std::map<uint16_t, uint64_t> counts;
    for (const Cursor& cursor : cursors_) {
        uint64_t& count = counts[cursor.pid];
        if (time <= 0 || loop_ <= 0)
            continue;
        const auto& units = cursor.track->units();
        const int64_t rest = time % loop_;
        // Whole passes count in full, then the units of the begun pass. With units at 0, 3000 and
        // 6000 and a loop of 9000, time 12001 gives 3 + 2.
        count = static_cast<uint64_t>(time / loop_) * units.size();
        for (std::size_t i = 0; i < units.size() && sendTime(cursor, 0, i) < rest; ++i)
            ++count;
    }
    return counts;
}

void TsMuxer::seek(Cursor& cursor, int64_t time) const
{
    cursor.pass = time / loop_;
    const auto& units = cursor.track->units();
    cursor.index = 0;
    while (cursor.index < units.size() && sendTime(cursor, cursor.pass, cursor.index) < time)
        ++cursor.index;
    if (cursor.index == units.size()) {
        ++cursor.pass;
        cursor.index = 0;
    }
}

void TsMuxer::packetize(Cursor& cursor, bool carriesPcr)
{
    const AccessUnit& unit = cursor.track->units()[cursor.index];
    const int64_t offset = cursor.pass * loop_ + timestampBase_;
    cursor.start = sendTime(cursor, cursor.pass, cursor.index);
    // From here the cursor points at the following frame while its packets are still this one's,
    // so offset and start must be taken before.
    if (++cursor.index == cursor.track->units().size()) {
        ++cursor.pass;
        cursor.index = 0;
    }
    cursor.end = sendTime(cursor, cursor.pass, cursor.index);

    TsWriter::Marks marks;
    marks.randomAccess = unit.key;
    if (carriesPcr)
        marks.pcr = static_cast<uint64_t>(wrap(cursor.start + origin_ + timestampBase_ - kMuxDelay)) * 300;
    cursor.packets.clear();
    cursor.sent = 0;
    writer_.pes(cursor.pid, pesHeader(unit, offset), unit.data, marks, cursor.packets);
}

int64_t TsMuxer::due(Cursor& cursor, bool carriesPcr)
{
    if (cursor.sent == cursor.packets.size())
        packetize(cursor, carriesPcr);
    const auto n = static_cast<int64_t>(cursor.packets.size());
    // Four packets between 0 and 3000 are due at 0, 750, 1500 and 2250. pes() yields at least one
    // packet, so n is not zero.
    return cursor.start + (cursor.end - cursor.start) * static_cast<int64_t>(cursor.sent) / n;
}

std::optional<TimedPacket> TsMuxer::next()
{
    if (urgent_.empty()) {
        Cursor* earliest = nullptr;
        int64_t time = nextTables_;
        for (std::size_t i = 0; i < cursors_.size(); ++i) {
            const int64_t t = due(cursors_[i], i == 0);
            // Strictly earlier, so the tables win a tie and go out before a frame due at the same
            // moment.
            if (t < time) {
                time = t;
                earliest = &cursors_[i];
            }
        }
        now_ = std::max(now_, time);
        if (earliest)
            return TimedPacket { earliest->packets[earliest->sent++], now_ };
        // Pushed in reverse: the PAT leaves in this call, the PMT in the next, ahead of RC packets
        // queued in between.
        urgent_.push_front(writer_.section(kPmtPid, tables_.pmt()));
        urgent_.push_front(writer_.section(kPatPid, tables_.pat()));
        nextTables_ += kTablesPeriod;
    }
    TimedPacket packet { urgent_.front(), now_ };
    urgent_.pop_front();
    return packet;
}

void TsMuxer::sendRc(std::span<const uint8_t, kTsPayloadSize> packet)
{
    urgent_.push_back(writer_.whole(kRcPid, packet));
}

} // namespace ite::sim
