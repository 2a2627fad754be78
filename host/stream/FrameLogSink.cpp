#include "host/stream/FrameLogSink.h"

#include "host/base/FileNames.h"
#include "platform/MutexLocker.h"

namespace qvhost {

FrameLogSink::FrameLogSink(std::string outDir, std::chrono::steady_clock::time_point runStart)
    : outDir_(std::move(outDir))
    , runStart_(runStart)
{
}

FrameLog& FrameLogSink::logOf(const std::string& camera, int encoder)
{
    ite::MutexLocker lock(mutex_);
    auto& log = logs_[{ camera, encoder }];
    if (!log)
        log = std::make_unique<FrameLog>(streamFile(outDir_, safeFileID(camera), encoder, ".frames"));
    return *log;
}

void FrameLogSink::frame(const DeliveredFrame& frame)
{
    logOf(frame.camera, frame.encoder)
        .frame(std::chrono::duration<double>(frame.deliveredAt - runStart_).count(), frame.data, frame.size,
            frame.afterGap);
}

} // namespace qvhost
