#include "host/console/KeyframeStore.h"

#include "host/stream/H264Frame.h"
#include "platform/MutexLocker.h"

namespace qvhost {

void KeyframeStore::frame(const DeliveredFrame& frame)
{
    if (!H264Frame::isKeyframe(frame.data, frame.size) || !H264Frame::hasParameterSets(frame.data, frame.size))
        return;
    // The copy is made before the lock: a reader copies the pointer only.
    auto data = std::make_shared<const std::vector<uint8_t>>(frame.data, frame.data + frame.size);
    ite::MutexLocker lock(mutex_);
    Keyframe& stored = latest_[{ frame.camera, frame.encoder }];
    stored.data = std::move(data);
    ++stored.sequence;
}

std::optional<KeyframeStore::Keyframe> KeyframeStore::latest(const std::string& camera, int encoder) const
{
    ite::MutexLocker lock(mutex_);
    const auto found = latest_.find({ camera, encoder });
    if (found == latest_.end())
        return std::nullopt;
    return found->second;
}

} // namespace qvhost
