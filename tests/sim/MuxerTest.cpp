// The emulated transmitter's muxer as bytes: the section CRC, PAT and PMT,
// PES packets cut into transport packets with their adaptation fields, and
// the committed fixture read back into the frames ffmpeg reported for it.

#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "sim/Crc32.h"
#include "sim/PesReader.h"
#include "sim/ProgramTables.h"
#include "sim/Track.h"
#include "sim/TsMuxer.h"
#include "sim/TsWriter.h"

namespace {

using ite::sim::TsPacket;
using ite::sim::TsWriter;
using Bytes = std::vector<uint8_t>;

const std::string kFixtures = IT930X_TEST_DATA_DIR "/ts/two-streams";

// A file that cannot be opened yields an empty vector, not an error, so a missing reference file
// shows up as a failed comparison in the caller.
Bytes fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Muxer, SectionCrcIsTheMpegOne)
{
    // This is the customary check input for CRCs. The reflected CRC-32 of zip and Ethernet gives
    // 0xCBF43926 for it, so the expected value tells the two variants apart.
    const std::string check = "123456789";
    EXPECT_EQ(ite::sim::crc32Mpeg(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x0376E6E7u);
}

TEST(Muxer, PatAndPmtOfOneProgramme)
{
    ite::sim::ProgramTables tables;
    tables.transportStreamId = 466;
    tables.pcrPid = 0x111;
    tables.streams = { { 0x1B, 0x111 }, { 0x1B, 0x131 } };
    // 466 is 0x01D2, bytes 3 and 4. The length byte 0x0D counts the 13 bytes after it, the last
    // four being the CRC, so the section has 16 bytes in all.
    EXPECT_EQ(tables.pat(),
        (Bytes { 0x00, 0xB0, 0x0D, 0x01, 0xD2, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xF0, 0x00, 0x5E, 0x6B, 0x9D, 0x30 }));
    // The length 0x17 is 23: nine fixed bytes, five for each of the two streams and four of CRC.
    // Three set bits stand above each PID, so 0x111 reads E1 11.
    EXPECT_EQ(tables.pmt(),
        (Bytes { 0x02, 0xB0, 0x17, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xE1, 0x11, 0xF0, 0x00, 0x1B, 0xE1, 0x11, 0xF0, 0x00,
            0x1B, 0xE1, 0x31, 0xF0, 0x00, 0x02, 0xEB, 0x81, 0xDA }));

    TsWriter writer;
    const TsPacket packet = writer.section(0, tables.pat());
    EXPECT_EQ(Bytes(packet.bytes.begin(), packet.bytes.begin() + 5), (Bytes { 0x47, 0x40, 0x00, 0x10, 0x00 }))
        << "unit start, payload only, pointer field 0";
    EXPECT_EQ(packet.bytes[5 + 16], 0xFF) << "filled after the section";
    EXPECT_EQ(packet.bytes[187], 0xFF);
}

TEST(Muxer, PesPacketsFillTheirLastPacketWithAdaptationStuffing)
{
    // A packet has 184 bytes after its header, and the field's length byte is not counted in its
    // length. 183 bytes leave room for that byte alone, hence 0; 185 leave one byte for a second
    // packet, filled up by 1 + 182. A PCR needs a field of 7, so only 176 bytes fit beside it.
    const struct {
        std::size_t size;
        bool pcr;
        std::vector<int> adaptation; // per packet: field length, or -1 for none
    } cases[] = {
        { 184, false, { -1 } },
        { 183, false, { 0 } },
        { 182, false, { 1 } },
        { 185, false, { -1, 182 } },
        { 368, false, { -1, -1 } },
        { 176, true, { 7 } },
        { 170, true, { 13 } },
        { 177, true, { 7, 182 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << (c.pcr ? " with PCR" : ""));
        Bytes pes(c.size);
        // Steps of 7 modulo 256 repeat only after 256 bytes, so a lost or doubled byte shows when
        // the payloads are joined again.
        for (std::size_t i = 0; i < pes.size(); ++i)
            pes[i] = static_cast<uint8_t>(i * 7 + 1);
        TsWriter writer;
        TsWriter::Marks marks;
        // The PCR counts 27 MHz ticks as base times 300 plus extension: 90000 * 300 + 5.
        if (c.pcr)
            marks.pcr = 27000000 + 5;
        std::vector<TsPacket> packets;
        writer.pes(0x131, Bytes(pes.begin(), pes.begin() + 10), Bytes(pes.begin() + 10, pes.end()), marks, packets);
        ASSERT_EQ(packets.size(), c.adaptation.size());
        Bytes joined;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const auto& b = packets[i].bytes;
            EXPECT_EQ(b[0], 0x47);
            EXPECT_EQ(b[1], i == 0 ? 0x41 : 0x01) << "unit start on the first only";
            EXPECT_EQ(b[2], 0x31);
            EXPECT_EQ(b[3] & 0x0F, i) << "continuity";
            const int field = (b[3] & 0x20) ? b[4] : -1;
            EXPECT_EQ(field, c.adaptation[i]) << "packet " << i;
            // A field of length 0 has no flags byte, so b[5] is payload there. The packet with the
            // PCR has its flag set and is checked further down.
            if (field > 0 && !(c.pcr && i == 0)) {
                EXPECT_EQ(b[5], 0x00) << "no flags";
                for (int k = 6; k < 5 + field; ++k)
                    ASSERT_EQ(b[static_cast<std::size_t>(k)], 0xFF);
            }
            // Skips the header, and the length byte plus the field if there is one: with a length
            // of 182 the payload starts at 187 and is one byte.
            joined.insert(joined.end(), b.begin() + 4 + (field >= 0 ? 1 + field : 0), b.end());
        }
        EXPECT_EQ(joined, pes);
        if (c.pcr) {
            const auto& b = packets[0].bytes;
            EXPECT_EQ(Bytes(b.begin() + 5, b.begin() + 12), (Bytes { 0x10, 0x00, 0x00, 0xAF, 0xC8, 0x7E, 0x05 }))
                << "PCR flag, base 90000, extension 5";
        }
    }
}

TEST(Muxer, TheFixtureReadsBackAsTheFramesFfmpegReported)
{
    for (const uint16_t pid : { 0x111, 0x131 }) {
        SCOPED_TRACE(pid);
        std::ostringstream name;
        name << kFixtures << ".0x" << std::hex << pid;
        const auto track = ite::sim::Track::load(kFixtures + ".ts", pid);
        ASSERT_TRUE(track);
        std::ifstream frames(name.str() + ".frames");
        Bytes es;
        std::size_t i = 0;
        // Reading stops at the first pair that fails, so an absent list leaves i at 0 for the
        // count check after the loop.
        for (int64_t pts = 0, size = 0; frames >> pts >> size; ++i) {
            ASSERT_LT(i, track->units().size());
            const auto& unit = track->units()[i];
            EXPECT_EQ(unit.pts, pts) << "frame " << i;
            EXPECT_EQ(unit.data.size(), static_cast<std::size_t>(size)) << "frame " << i;
            es.insert(es.end(), unit.data.begin(), unit.data.end());
        }
        EXPECT_EQ(i, track->units().size());
        EXPECT_EQ(es, fileBytes(name.str() + ".es"));
        EXPECT_TRUE(track->units().front().key);
        EXPECT_EQ(track->frameDuration(), 3600) << "25 frames a second";
        EXPECT_EQ(track->duration(), 30 * 3600);
    }
    EXPECT_FALSE(ite::sim::Track::load(kFixtures + ".ts", 0x141)) << "no such stream";
    EXPECT_FALSE(ite::sim::Track::load("/nonexistent/x.ts", 0x111));
}

TEST(Muxer, MuxedFramesComeBackWholeWithTheLoopAddedToTheirTimeStamps)
{
    const auto video = ite::sim::Track::load(kFixtures + ".ts", 0x111);
    const auto small = ite::sim::Track::load(kFixtures + ".ts", 0x131);
    ASSERT_TRUE(video && small);
    ite::sim::TsMuxer muxer(466, { { 0x111, video }, { 0x131, small } });
    EXPECT_EQ(muxer.loopDuration(), 30 * 3600);
    Bytes stream;
    int64_t last = 0;
    // Goes 9000 ticks, two and a half frames, past two loops of 108000, so that the end of frame
    // 59 is in the stream as well.
    while (last < 2 * muxer.loopDuration() + 9000) {
        const auto timed = muxer.next();
        ASSERT_TRUE(timed);
        ASSERT_GE(timed->time, last) << "never back in time";
        last = timed->time;
        stream.insert(stream.end(), timed->packet.bytes.begin(), timed->packet.bytes.end());
    }
    for (const auto& [pid, track] :
        { std::pair { uint16_t { 0x111 }, video }, std::pair { uint16_t { 0x131 }, small } }) {
        SCOPED_TRACE(pid);
        ite::sim::PesReader reader(pid);
        reader.feed(stream);
        const auto units = reader.finish();
        ASSERT_GE(units.size(), 60u);
        // Frame 30 is source frame 0 again, 108000 ticks later: both time stamps move, the data
        // must not.
        for (std::size_t i = 0; i < 60; ++i) {
            const auto& source = track->units()[i % 30];
            const int64_t offset = i < 30 ? 0 : 30 * 3600;
            ASSERT_EQ(units[i].pts, source.pts + offset) << i;
            ASSERT_EQ(units[i].dts, source.dts + offset) << i;
            ASSERT_EQ(units[i].data, source.data) << i;
        }
    }
}

} // namespace
