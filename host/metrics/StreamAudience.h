#pragma once
// What the metrics read of a server that hands the streams on (the RTSP
// server, the live view): per stream its clients and the frames they missed.
// The run command adapts each server to it, so that metrics needs neither.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvhost {

class StreamAudience {
public:
    virtual ~StreamAudience() = default;
    virtual std::size_t clients(const std::string& camera, int encoder) const = 0;
    // Frames (or fragments) not sent to clients that were behind.
    virtual uint64_t dropped(const std::string& camera, int encoder) const = 0;
};

} // namespace qvhost
