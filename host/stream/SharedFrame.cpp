#include "host/stream/SharedFrame.h"

#include "host/stream/FrameSink.h"
#include "host/stream/H264Frame.h"

namespace qvhost {

SharedFrame SharedFrame::copyOf(const DeliveredFrame& frame)
{
    SharedFrame shared;
    shared.bytes = std::make_shared<const std::vector<uint8_t>>(frame.data, frame.data + frame.size);
    shared.timestamp = frame.timestamp;
    shared.deliveredAt = frame.deliveredAt;
    shared.keyframe = H264Frame::isKeyframe(frame.data, frame.size);
    shared.parameterSets = H264Frame::hasParameterSets(frame.data, frame.size);
    shared.afterGap = frame.afterGap;
    return shared;
}

} // namespace qvhost
