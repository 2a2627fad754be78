// The plug-in's own ingestion over an emulated transmitter: its chip wrapper
// tunes, its reader thread sorts the stream, and what comes out is the
// transmitter's: whole frames of the committed fixture with their time
// stamps, and RC packets with the transmitter's id, while other threads send
// RC requests and change the air.

#include <atomic>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "driver/DtvApi.h"
#include "driver/It930x.h"
#include "sim/ChannelTable.h"
#include "sim/Emulator.h"
#include "sim/RcFrame.h"
#include "sim/RcFramer.h"
#include "sim/Scenario.h"
#include "sim/Track.h"
#include "tests/support/Eventually.h"
#include "ts/DevReader.h"

namespace {

constexpr uint16_t kRxId = 0;
constexpr uint16_t kTxId = 466;
constexpr int kChannel = 2;

class PluginIngest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& emulator = ite::sim::Emulator::instance();
        emulator.reset();
        airspace = emulator.airspace();
        airspace->setPacing(ite::sim::Pacing::Fast);
        tx = std::make_shared<ite::sim::Transmitter>(kTxId, kChannel);
        tx->setLink(kRxId, {});
        std::vector<ite::sim::TsMuxer::Elementary> video;
        for (const auto& source : ite::sim::Scenario::defaultVideo()) {
            tracks[source.pid] = ite::sim::Track::load(source.file, source.pid);
            ASSERT_TRUE(tracks[source.pid]);
            video.push_back({ source.pid, tracks[source.pid] });
        }
        tx->setVideo(video);
        tx->setRcPeriod(std::chrono::milliseconds(20));
        airspace->add(tx);
        emulator.addReceiver(kRxId, airspace->airFor(kRxId));
        ::testing::internal::CaptureStderr();
        chip = std::make_unique<ite::It930x>(kRxId);
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(chip->lockFrequency(ite::sim::channels::frequencyKHz(kChannel), 6000));
    }
    void TearDown() override
    {
        reader.reset();
        chip.reset();
        ite::sim::Emulator::instance().reset();
    }

    // The RC packets queued now, as the search and the watchdog take them.
    std::vector<ite::sim::RcFrame> queuedRc()
    {
        std::vector<ite::sim::RcFrame> frames;
        std::array<uint8_t, 188> packet {};
        while (reader->getRcPacket(packet)) {
            ite::sim::RcFrame frame;
            std::copy(packet.begin() + 4, packet.end(), frame.bytes.begin());
            frames.push_back(frame);
        }
        return frames;
    }

    std::shared_ptr<ite::sim::Airspace> airspace;
    std::shared_ptr<ite::sim::Transmitter> tx;
    std::map<uint16_t, std::shared_ptr<const ite::sim::Track>> tracks;
    std::unique_ptr<ite::It930x> chip;
    std::unique_ptr<ite::DevReader> reader = std::make_unique<ite::DevReader>();
};

TEST_F(PluginIngest, AChannelTestHearsTheTransmittersId)
{
    ASSERT_TRUE(reader->subscribe(0x201));
    reader->start(chip.get(), 300);
    reader->wait();
    const auto frames = queuedRc();
    ASSERT_FALSE(frames.empty());
    for (const auto& frame : frames) {
        EXPECT_TRUE(frame.valid());
        EXPECT_EQ(frame.transmitterId(), kTxId);
    }
}

TEST_F(PluginIngest, FramesAndRcArriveWhileTheAirChanges)
{
    for (const uint16_t pid : { 0x111, 0x131, 0x201 })
        ASSERT_TRUE(reader->subscribe(pid));
    reader->start(chip.get(), 0);

    // Meanwhile: requests sent as the plug-in sends them, and a fading link.
    std::atomic<bool> done { false };
    std::thread meddler([&] {
        ite::sim::RcFramer framer(kTxId);
        for (int i = 0; !done; ++i) {
            const auto request = framer.split(ite::sim::RcFramer::command(0x0002, 0xFF), kRxId).front();
            {
                std::lock_guard lock(chip->mutex());
                DTV_SendRC(chip->handle(), request.bytes.data(), 184);
            }
            tx->fade(kRxId, static_cast<uint8_t>(60 + i % 30), std::chrono::milliseconds(5));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    std::map<uint16_t, int> whole;
    for (int i = 0; i < 40; ++i) {
        for (const uint16_t pid : { 0x111, 0x131 }) {
            const auto frame = reader->getPacket(pid, std::chrono::milliseconds(2000));
            ASSERT_TRUE(frame) << "pid " << pid << ", frame " << i;
            // Some frame of the source, one pass or more later.
            const auto& units = tracks[pid]->units();
            const auto unit
                = std::find_if(units.begin(), units.end(), [&](const auto& u) { return u.data == frame->data; });
            ASSERT_NE(unit, units.end()) << "pid " << pid << ", frame " << i;
            EXPECT_EQ((frame->pts - static_cast<uint32_t>(unit->pts)) % tracks[pid]->duration(), 0u);
            ++whole[pid];
        }
    }
    done = true;
    meddler.join();
    EXPECT_EQ(whole[0x111], 40);
    EXPECT_EQ(whole[0x131], 40);
    // Announced every 20 ms; the first went with the reader's priming.
    std::vector<ite::sim::RcFrame> rc;
    EXPECT_TRUE(ite::test::eventually([&] { return !(rc = queuedRc()).empty(); }));
    for (const auto& frame : rc)
        EXPECT_EQ(frame.transmitterId(), kTxId);
    reader->stop();
}

} // namespace
