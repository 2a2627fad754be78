// Arbitrary bytes as a camera record that a host hands back: its identity
// and location texts may be anything, unterminated included. A record names
// at most one receiver to create; with no receiver node on the emulated
// machine that receiver's watchdog fails to open and ends, so every manager
// is released cleanly.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugin/DiscoveryManager.h"
#include "sim/Emulator.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    ite::sim::Emulator::instance().reset();
    // The settings lines are exercised, not read (the device-open lines on
    // standard error are muted by the fuzzer itself).
    return std::freopen("/dev/null", "w", stdout) == nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qvcip::CameraInfo info;
    std::memset(static_cast<void*>(&info), 0, sizeof info);
    std::memcpy(static_cast<void*>(&info), data, size < sizeof info ? size : sizeof info);

    auto* manager = new ite::DiscoveryManager();
    const std::size_t before = manager->receivers().size();
    if (manager->createCameraManager(info) != nullptr)
        std::abort(); // no receiver serves any transmitter here
    if (manager->receivers().size() > before + 1)
        std::abort();
    manager->releaseRef();
    return 0;
}
