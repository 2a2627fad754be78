/*
 * Builds a Scenario from fixed defaults or from text. load() opens the file and hands it to
 * parse(), which feeds a ScenarioParser line by line; if it cannot be opened, the caller still
 * gets a usable scenario, with the reason in errors.
 */
#include "sim/Scenario.h"

#include <filesystem>
#include <fstream>

#include "sim/ScenarioParser.h"

namespace ite::sim {

namespace {

#ifndef IT930X_SIM_DATA_DIR
// Relative to the working directory unless the build defines the path.
#define IT930X_SIM_DATA_DIR "tests/data"
#endif

// Both encoders of one committed recording.
constexpr const char* kDefaultVideoFile = IT930X_SIM_DATA_DIR "/ts/two-streams.ts";

Scenario::TransmitterSpec heardByBoth(uint16_t id, int channel, uint8_t strength0, uint8_t strength1)
{
    Scenario::TransmitterSpec entry;
    entry.id = id;
    entry.channel = channel;
    // The keys are receiver ids; others stays unset, so no third receiver hears this transmitter.
    entry.links[0].strength = strength0;
    entry.links[1].strength = strength1;
    entry.video = Scenario::defaultVideo();
    return entry;
}

} // namespace

std::vector<Scenario::Video> Scenario::defaultVideo()
{
    return { { 0x111, kDefaultVideoFile }, { 0x131, kDefaultVideoFile } };
}

Scenario Scenario::builtIn()
{
    Scenario scenario;
    scenario.receivers = { { 0, {} }, { 1, {} } };
    scenario.transmitters = { heardByBoth(466, 0, 90, 75), heardByBoth(467, 1, 80, 95) };
    return scenario;
}

Scenario Scenario::parse(std::istream& in, const std::string& baseDir)
{
    ScenarioParser parser(baseDir);
    for (std::string line; std::getline(in, line);)
        parser.line(line);
    return parser.take();
}

Scenario Scenario::load(const std::string& path)
{
    std::ifstream in(path);
    if (!in.is_open()) {
        Scenario scenario = builtIn();
        scenario.errors.push_back("cannot be read; using the built-in scenario");
        return scenario;
    }
    // File names inside the scenario are resolved from its own directory: for "a/b.txt" the base
    // is "a".
    return parse(in, std::filesystem::path(path).parent_path().string());
}

} // namespace ite::sim
