#pragma once
// The JPEG picture of each encoder's latest keyframe, made when a client asks
// for it and kept until a newer keyframe arrives, so that each keyframe is
// decoded at most once however many browsers look.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/console/KeyframeStore.h"
#include "platform/Mutex.h"

namespace qvhost {

class SnapshotCache {
public:
    explicit SnapshotCache(const KeyframeStore& keyframes);

    // The picture, or null while the encoder has sent no keyframe that
    // decodes.
    std::shared_ptr<const std::vector<uint8_t>> picture(const std::string& camera, int encoder);

private:
    struct Made {
        uint64_t sequence = 0;
        std::shared_ptr<const std::vector<uint8_t>> jpeg;
    };

    const KeyframeStore& keyframes_;
    // Guards made_; held while a picture is made, so that concurrent
    // requests for the same keyframe wait for the one decoding. Taken on
    // the server's threads only, before the keyframe store's mutex.
    ite::Mutex mutex_;
    std::map<std::pair<std::string, int>, Made> made_ GUARDED_BY(mutex_);
};

} // namespace qvhost
