/*
 * Prepares the process-wide emulator for a benchmark and clears it afterwards. The constructor
 * resets it and sets the pacing, receivers and transmitters are then added to its airspace, and
 * the destructor resets it again. Since the emulator is shared, two sites alive at once would wipe
 * each other's state.
 */
#include "bench/SimSite.h"

#include "sim/Emulator.h"
#include "sim/Scenario.h"
#include "sim/Track.h"

namespace bench {

SimSite::SimSite(ite::sim::Pacing pacing)
{
    ite::sim::Emulator& emulator = ite::sim::Emulator::instance();
    emulator.reset();
    emulator.airspace()->setPacing(pacing);
}

SimSite::~SimSite()
{
    ite::sim::Emulator::instance().reset();
}

void SimSite::addReceivers(int count)
{
    ite::sim::Emulator& emulator = ite::sim::Emulator::instance();
    for (int i = 0; i < count; ++i) {
        const auto id = static_cast<uint16_t>(i);
        emulator.addReceiver(id, emulator.airspace()->airFor(id));
    }
}

std::shared_ptr<ite::sim::Transmitter> SimSite::addTransmitter(
    uint16_t id, int channel, const std::vector<uint16_t>& heardBy, const std::string& videoFile)
{
    auto tx = std::make_shared<ite::sim::Transmitter>(id, channel);
    for (const uint16_t rx : heardBy)
        tx->setLink(rx, ite::sim::Link {});
    std::vector<ite::sim::TsMuxer::Elementary> video;
    for (const ite::sim::Scenario::Video& source : ite::sim::Scenario::defaultVideo()) {
        // A given file replaces the file of every default source but keeps that source's PID; a
        // track that does not load is left out.
        if (auto track = ite::sim::Track::load(videoFile.empty() ? source.file : videoFile, source.pid))
            video.push_back({ source.pid, std::move(track) });
    }
    tx->setVideo(std::move(video));
    ite::sim::Emulator::instance().airspace()->add(tx);
    transmitters_.push_back(tx);
    return tx;
}

} // namespace bench
