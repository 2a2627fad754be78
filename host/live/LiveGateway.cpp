#include "host/live/LiveGateway.h"

#include "host/stream/SharedFrame.h"
#include "platform/MutexLocker.h"

namespace qvhost {

LiveGateway::LiveGateway(std::size_t maxViewersPerStream)
    : maxViewers_(maxViewersPerStream)
{
}

LiveGateway::~LiveGateway()
{
    stop();
}

void LiveGateway::stop()
{
    running_ = false;
    std::map<std::pair<std::string, int>, std::shared_ptr<LiveStream>> streams;
    {
        ite::MutexLocker lock(streamsMutex_);
        streams = streams_;
    }
    for (const auto& [key, stream] : streams)
        stream->stop();
}

std::shared_ptr<LiveStream> LiveGateway::stream(const std::string& camera, int encoder) const
{
    ite::MutexLocker lock(streamsMutex_);
    const auto found = streams_.find({ camera, encoder });
    return found == streams_.end() ? nullptr : found->second;
}

void LiveGateway::frame(const DeliveredFrame& frame)
{
    if (!running_.load())
        return;
    std::shared_ptr<LiveStream> stream;
    {
        ite::MutexLocker lock(streamsMutex_);
        auto& slot = streams_[{ frame.camera, frame.encoder }];
        if (!slot)
            slot = std::make_shared<LiveStream>(maxViewers_);
        stream = slot;
    }
    stream->frame(SharedFrame::copyOf(frame));
}

} // namespace qvhost
