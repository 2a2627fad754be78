// Arbitrary bytes as a scenario file of the emulator: bad lines are reported
// and skipped, never trusted.

#include <cstdint>
#include <sstream>
#include <string>

#include "sim/Scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const ite::sim::Scenario scenario = ite::sim::Scenario::parse(in, "/nonexistent");
    (void)scenario;
    return 0;
}
