#pragma once
// Watches the plug-in's device reads in a benchmark process. The benchmark
// defines DTV_GetData itself; the plug-in library calls the device API
// through its dynamic symbol table, so its reads land here, and the probe
// calls the library's own DTV_GetData. Around each read it notes the CPU
// time the read took on the calling thread (the emulator's work, in the sim
// library) and the bytes it returned, and in the returned packets it notes,
// per video PID, when each frame became complete: at the payload unit start
// of the next frame, as the demultiplexer sees it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace bench::probe {

// True once a device read went through the probe.
bool active();
// CPU time of all reads so far, on whichever threads made them.
std::chrono::nanoseconds readCpuTime();
uint64_t bytesRead();

// When the read returned that completed the frame of this PID whose
// elementary-stream data begin with these bytes; none when unknown (a frame
// of fewer than 32 bytes in its first packet, or one the probe never saw).
std::optional<std::chrono::steady_clock::time_point> completedAt(uint16_t pid, const uint8_t* data, std::size_t size);

} // namespace bench::probe
