#pragma once
// How fast the air hands a capturing receiver its stream.

namespace ite::sim {

enum class Pacing {
    // As it is sent: by the stream's time stamps against the process clock.
    RealTime,
    // As fast as it is read, for benchmarks and most tests.
    Fast,
};

} // namespace ite::sim
