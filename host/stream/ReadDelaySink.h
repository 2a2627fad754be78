#pragma once
// A host slower than the stream: holds each encoder's thread for a while
// after every frame before it asks for the next one. A stop ends the pause.

#include <chrono>

#include "host/stream/FrameSink.h"

namespace qvhost {

class ReadDelaySink final : public FrameSink {
public:
    explicit ReadDelaySink(std::chrono::milliseconds delay)
        : delay_(delay)
    {
    }

    void frame(const DeliveredFrame& frame) override;

private:
    const std::chrono::milliseconds delay_;
};

} // namespace qvhost
