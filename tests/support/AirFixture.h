#pragma once
// Receivers and transmitters on one shared air, unpaced unless a test says
// otherwise, on a clock that moves only when the test moves it, with what a
// test needs to capture through the device API.

#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "driver/DtvApi.h"
#include "sim/ChannelTable.h"
#include "sim/Emulator.h"
#include "sim/Track.h"
#include "sim/Transmitter.h"
#include "tests/support/ManualClock.h"

namespace ite::test {

class AirFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        emulator().reset();
        airspace = emulator().airspace();
        airspace->setPacing(sim::Pacing::Fast);
    }
    void TearDown() override { emulator().reset(); }

    static sim::Emulator& emulator() { return sim::Emulator::instance(); }

    // Receiver id plugged in on the shared air.
    std::shared_ptr<sim::Receiver> plug(uint16_t id) { return emulator().addReceiver(id, airspace->airFor(id)); }

    // A transmitter on a channel, heard by the given receivers at the given
    // strengths, sending video of two small synthetic encoders.
    std::shared_ptr<sim::Transmitter> transmitter(
        uint16_t id, int channel, const std::map<uint16_t, uint8_t>& heardBy, bool withVideo = true)
    {
        auto tx = std::make_shared<sim::Transmitter>(id, channel);
        for (const auto& [rxId, strength] : heardBy) {
            sim::Link link;
            link.strength = strength;
            tx->setLink(rxId, link);
        }
        if (withVideo)
            tx->setVideo({ { 0x111, synthetic(30, 3000, 1500) }, { 0x131, synthetic(30, 3000, 400) } });
        airspace->add(tx);
        return tx;
    }

    // Frames of a made-up H.264 stream: an access unit delimiter, then one
    // IDR slice every ten frames and plain slices between, time stamps at a
    // fixed step from 1.4 s on, the presentation one frame after decoding.
    static std::shared_ptr<const sim::Track> synthetic(int frames, int64_t step, std::size_t bytes)
    {
        std::vector<sim::AccessUnit> units;
        for (int i = 0; i < frames; ++i) {
            sim::AccessUnit unit;
            unit.dts = 126000 + i * step;
            unit.pts = unit.dts + step;
            unit.key = i % 10 == 0;
            unit.data = { 0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, static_cast<uint8_t>(unit.key ? 0x65 : 0x41) };
            for (std::size_t b = 0; b < bytes; ++b)
                unit.data.push_back(static_cast<uint8_t>(1 + (b + static_cast<std::size_t>(i)) % 250));
            units.push_back(std::move(unit));
        }
        return std::make_shared<const sim::Track>(std::move(units));
    }

    // Opens receiver rxId and starts capturing on a channel; the handle.
    static int capture(uint16_t rxId, int channel)
    {
        ::testing::internal::CaptureStderr();
        const int fd = DTV_DeviceOpen(kDtvTypeIt930x, rxId);
        ::testing::internal::GetCapturedStderr();
        EXPECT_GT(fd, 0);
        tune(fd, channel);
        EXPECT_EQ(DTV_StartCapture(fd), kDtvSuccess);
        return fd;
    }
    static void tune(int fd, int channel)
    {
        EXPECT_EQ(DTV_AcquireChannel(fd, sim::channels::frequencyKHz(channel), 6000), kDtvSuccess);
    }
    static bool locked(int fd)
    {
        int lock = -1;
        EXPECT_EQ(DTV_IsLocked(fd, &lock), kDtvSuccess);
        return lock != 0;
    }

    // Up to n bytes, in reads of the device reader's size; fewer when the
    // stream stops.
    static std::vector<uint8_t> read(int fd, std::size_t n)
    {
        std::vector<uint8_t> all;
        std::vector<char> buffer(153408);
        while (all.size() < n) {
            const int got = DTV_GetData(fd, static_cast<int>(std::min(buffer.size(), n - all.size())), buffer.data());
            if (got <= 0)
                break;
            all.insert(all.end(), buffer.begin(), buffer.begin() + got);
        }
        return all;
    }

    // Installed before anything of the test exists.
    ManualClock clock;
    std::shared_ptr<sim::Airspace> airspace;
};

} // namespace ite::test
