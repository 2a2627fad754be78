/*
 * Cuts the capture into 188-byte packets and does all the checking in the constructor; the
 * accessors just hand out what was collected. Each packet's header is checked and counted, then
 * its payload goes by PID to the RC list, the table readers or the PES reader. The tables build on
 * each other: the PAT gives the PMT's PID and the PMT gives the PCR's, so neither is recognised
 * before its table has been read. A fault does not end the analysis, but only the first one is
 * kept.
 */
#pragma once
// Checks a captured transport stream the way a receiving demultiplexer sees
// it: sync bytes, continuity counters, the PSI sections with their CRC, PES
// time stamps and the RC payloads. Written apart from the emulator's muxer,
// so that a slip in either shows.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/Crc32.h"

namespace ite::test {

class TsAnalyzer {
public:
    explicit TsAnalyzer(const std::vector<uint8_t>& stream)
    {
        if (stream.size() % 188 != 0)
            note("length " + std::to_string(stream.size()) + " is not whole packets");
        // A trailing partial packet is left out: 400 bytes give packets at 0 and 188, and the last
        // 24 bytes are only noted.
        for (std::size_t offset = 0; offset + 188 <= stream.size(); offset += 188)
            packet(&stream[offset], offset);
    }

    // The first fault found, empty when there is none.
    const std::string& fault() const { return fault_; }
    // Damaged packets are included, as the count is taken before the error bit is looked at.
    std::size_t packets(uint16_t pid) const { return count_.count(pid) ? count_.at(pid) : 0; }
    std::size_t packets() const { return total_; }
    // PTS of every PES start on the PID, unwrapped across the 33-bit limit.
    std::vector<int64_t> pts(uint16_t pid) const { return pts_.count(pid) ? pts_.at(pid) : std::vector<int64_t> {}; }
    // Sizes of the completed PES packets (header included) on the PID.
    std::vector<std::size_t> pesSizes(uint16_t pid) const
    {
        return pesSizes_.count(pid) ? pesSizes_.at(pid) : std::vector<std::size_t> {};
    }
    // Payloads of the packets on PID 0x201.
    const std::vector<std::array<uint8_t, 184>>& rc() const { return rc_; }
    // The streams the PMT lists, by PID with their stream type, after the
    // PAT led to it; empty without a valid PAT and PMT.
    std::map<uint16_t, uint8_t> programStreams() const { return streams_; }
    std::optional<uint16_t> pcrPid() const { return pcrPid_; }
    std::size_t pcrs() const { return pcrs_; }
    std::size_t damaged() const { return damaged_; }

private:
    void note(const std::string& what)
    {
        if (fault_.empty())
            fault_ = what;
    }

    void packet(const uint8_t* p, std::size_t offset)
    {
        ++total_;
        // Such a packet counts in the total but for no PID, since its header cannot be relied on.
        if (p[0] != 0x47)
            return note("no sync byte at " + std::to_string(offset));
        // The PID has 13 bits, so the flags above them are masked off: bytes 0x42 0x01 give 0x201
        // with the start flag set.
        const uint16_t pid = static_cast<uint16_t>((p[1] & 0x1F) << 8 | p[2]);
        ++count_[pid];
        // The transport error bit is set. Leaving here keeps the packet's counter out of cc_, so
        // the next one on this PID is compared with the last undamaged one.
        if (p[1] & 0x80) {
            ++damaged_;
            return;
        }
        const bool start = p[1] & 0x40;
        const bool adaptation = p[3] & 0x20;
        const bool payload = p[3] & 0x10;
        const uint8_t cc = p[3] & 0x0F;
        // The counter advances only on packets with a payload. The first one on a PID may have any
        // value; after that 15 must be followed by 0, and a repeated value is a fault.
        if (payload) {
            const auto last = cc_.find(pid);
            if (last != cc_.end() && cc != ((last->second + 1) & 0x0F))
                note("continuity " + std::to_string(cc) + " after " + std::to_string(last->second) + " on PID "
                    + std::to_string(pid) + " at " + std::to_string(offset));
            cc_[pid] = cc;
        }
        std::size_t begin = 4;
        if (adaptation) {
            // The flags byte exists only when the field's length is above zero. 0xFFFF is beyond
            // any 13-bit PID, so nothing matches until a PMT has named the PCR PID.
            if (p[4] > 0 && (p[5] & 0x10) && pid == pcrPid_.value_or(0xFFFF))
                ++pcrs_;
            begin = 5 + p[4];
        }
        if (!payload || begin >= 188)
            return;
        const std::vector<uint8_t> bytes(p + begin, p + 188);
        if (pid == 0x201) {
            std::array<uint8_t, 184> rc {};
            // A payload shortened by an adaptation field is set against the end, with zeros in
            // front: 100 bytes start at index 84.
            std::copy(bytes.begin(), bytes.end(), rc.begin() + (184 - bytes.size()));
            rc_.push_back(rc);
        } else if (pid == 0 && start) {
            pat(bytes);
        } else if (pmtPid_ && pid == *pmtPid_ && start) {
            pmt(bytes);
        } else {
            // Whatever else arrives is taken as PES, so a start on any other PID must carry a PTS.
            pes(pid, start, bytes);
        }
    }

    // A section behind its pointer field, when its CRC holds.
    std::optional<std::vector<uint8_t>> section(const std::vector<uint8_t>& payload)
    {
        // The first payload byte tells how many bytes to skip before the section; 0 puts it at
        // index 1.
        const std::size_t at = 1 + payload[0];
        if (at + 3 > payload.size())
            return std::nullopt;
        // The 12-bit length counts what follows the first three bytes, so a field of 13 means 16
        // in all. The section must end within this packet. Running the CRC over a section
        // including its own CRC leaves 0 when it is intact.
        const std::size_t length = 3 + ((payload[at + 1] & 0x0F) << 8 | payload[at + 2]);
        if (at + length > payload.size() || sim::crc32Mpeg(&payload[at], length) != 0) {
            note("bad section CRC");
            return std::nullopt;
        }
        return std::vector<uint8_t>(
            payload.begin() + static_cast<long>(at), payload.begin() + static_cast<long>(at + length));
    }

    void pat(const std::vector<uint8_t>& payload)
    {
        const auto s = section(payload);
        // Sixteen bytes are eight of header, one four-byte program entry and the CRC, so the PID
        // at 10 and 11 is there to read. Only the first entry is used.
        if (!s || (*s)[0] != 0x00 || s->size() < 16)
            return note("bad PAT");
        pmtPid_ = static_cast<uint16_t>(((*s)[10] & 0x1F) << 8 | (*s)[11]);
    }

    void pmt(const std::vector<uint8_t>& payload)
    {
        const auto s = section(payload);
        if (!s || (*s)[0] != 0x02 || s->size() < 16)
            return note("bad PMT");
        pcrPid_ = static_cast<uint16_t>(((*s)[8] & 0x1F) << 8 | (*s)[9]);
        // Skips the program descriptors, whose length is in bytes 10 and 11, to reach the first
        // stream entry.
        std::size_t i = 12 + (((*s)[10] & 0x0F) << 8 | (*s)[11]);
        streams_.clear();
        // Entries must end before the four CRC bytes: a 26-byte section without descriptors has
        // entries at 12 and 17, and the loop stops at 22.
        while (i + 5 <= s->size() - 4) {
            streams_[static_cast<uint16_t>(((*s)[i + 1] & 0x1F) << 8 | (*s)[i + 2])] = (*s)[i];
            i += 5 + (((*s)[i + 3] & 0x0F) << 8 | (*s)[i + 4]);
        }
    }

    void pes(uint16_t pid, bool start, const std::vector<uint8_t>& bytes)
    {
        auto& open = open_[pid];
        if (start) {
            // A packet's size is known only when the next one starts, so the last on each PID is
            // never listed.
            if (!open.empty())
                pesSizes_[pid].push_back(open.size());
            open.clear();
            if (bytes.size() < 14 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1 || !(bytes[7] & 0x80))
                return note("PES start without PTS on PID " + std::to_string(pid));
            // Joins 3, 8, 7, 8 and 7 bits into 33, shifting the marker bits out. For 900 the last
            // two bytes are 7 and 9: 7 * 128 + 4.
            const int64_t t = static_cast<int64_t>(bytes[9] >> 1 & 7) << 30 | bytes[10] << 22 | (bytes[11] >> 1) << 15
                | bytes[12] << 7 | bytes[13] >> 1;
            auto& list = pts_[pid];
            int64_t unwrapped = t;
            if (!list.empty()) {
                const int64_t wrap = int64_t { 1 } << 33;
                // Only a drop of more than half the range counts as a wrap, so stamps slightly out
                // of order stay as they are. After 2^33 - 100, a 50 becomes 2^33 + 50.
                while (unwrapped < list.back() - wrap / 2)
                    unwrapped += wrap;
            }
            list.push_back(unwrapped);
        }
        open.insert(open.end(), bytes.begin(), bytes.end());
    }

    std::string fault_;
    std::size_t total_ = 0;
    std::size_t damaged_ = 0;
    std::size_t pcrs_ = 0;
    std::map<uint16_t, std::size_t> count_;
    // Last counter seen on each PID, from packets with a payload only.
    std::map<uint16_t, uint8_t> cc_;
    std::optional<uint16_t> pmtPid_;
    std::optional<uint16_t> pcrPid_;
    std::map<uint16_t, uint8_t> streams_;
    std::map<uint16_t, std::vector<int64_t>> pts_;
    // Bytes gathered since the latest PES start on each PID.
    std::map<uint16_t, std::vector<uint8_t>> open_;
    std::map<uint16_t, std::vector<std::size_t>> pesSizes_;
    std::vector<std::array<uint8_t, 184>> rc_;
};

} // namespace ite::test
