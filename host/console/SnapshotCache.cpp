#include "host/console/SnapshotCache.h"

#include "host/console/KeyframePicture.h"
#include "platform/MutexLocker.h"

namespace qvhost {

SnapshotCache::SnapshotCache(const KeyframeStore& keyframes)
    : keyframes_(keyframes)
{
}

std::shared_ptr<const std::vector<uint8_t>> SnapshotCache::picture(const std::string& camera, int encoder)
{
    ite::MutexLocker lock(mutex_);
    const auto keyframe = keyframes_.latest(camera, encoder);
    if (!keyframe)
        return nullptr;
    Made& made = made_[{ camera, encoder }];
    if (made.sequence != keyframe->sequence) {
        made.sequence = keyframe->sequence;
        // A keyframe that does not decode leaves the previous picture shown.
        if (auto jpeg = KeyframePicture::jpeg(keyframe->data->data(), keyframe->data->size()))
            made.jpeg = std::make_shared<const std::vector<uint8_t>>(std::move(*jpeg));
    }
    return made.jpeg;
}

} // namespace qvhost
