#pragma once
// Where an encoder's thread hands every frame it delivered, besides the
// recording: the RTSP gateway and the web console. frame() is called on the
// encoder's own thread, one call at a time per encoder but from several
// encoders at once, so a sink guards what it shares and never waits long:
// the next getNextData waits for it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qvhost {

struct DeliveredFrame {
    const std::string& camera; // the camera id
    int encoder;
    const uint8_t* data; // the frame as the plug-in gave it (H.264, Annex B)
    std::size_t size;
    uint64_t timestamp; // the plug-in's timestamp: microseconds since the Unix epoch
    bool afterGap; // frames of the stream were dropped just before this one
    std::chrono::steady_clock::time_point deliveredAt; // when getNextData returned it
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual void frame(const DeliveredFrame& frame) = 0;
};

} // namespace qvhost
