#pragma once
// The transport streams the ingest benchmark reads: the muxer-made test
// fixture repeated, and a synthetic stream at a camera's usual bit rate.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// The file's whole packets; empty when it cannot be read.
std::vector<uint8_t> wholeFile(const std::string& path);

// The file's packets over and over up to about `bytes` (whole packets).
std::vector<uint8_t> repeatedFile(const std::string& path, std::size_t bytes);

// 25 frames a second of 1280x720 video on 0x111 (60 KB key frames every
// second, 20 KB otherwise: 4.5 Mbit/s) and 640x360 on 0x131 (a quarter of
// that), each frame a PES with a PTS, the last packet of each padded by
// adaptation-field stuffing, a PCR in each 0x111 start, one RC packet per
// frame time and a PAT and PMT every ten frames.
std::vector<uint8_t> syntheticStream(std::size_t bytes);

} // namespace bench
