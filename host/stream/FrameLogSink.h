#pragma once
// Writes each encoder's frame log (FrameLog.h) beside its recording,
// OUT/<camera file id>-<encoder>.frames, for checking the delivered frames
// against what was sent.

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "host/stream/FrameLog.h"
#include "host/stream/FrameSink.h"
#include "platform/Mutex.h"

namespace qvhost {

class FrameLogSink final : public FrameSink {
public:
    // Times in the logs count from runStart.
    FrameLogSink(std::string outDir, std::chrono::steady_clock::time_point runStart);

    void frame(const DeliveredFrame& frame) override;

private:
    FrameLog& logOf(const std::string& camera, int encoder);

    const std::string outDir_;
    const std::chrono::steady_clock::time_point runStart_;
    // Guards logs_; a log itself is written by its own encoder's thread only,
    // without it.
    ite::Mutex mutex_;
    std::map<std::pair<std::string, int>, std::unique_ptr<FrameLog>> logs_ GUARDED_BY(mutex_);
};

} // namespace qvhost
