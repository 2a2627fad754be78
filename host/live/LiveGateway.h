#pragma once
// The console's live video: every encoder of every camera muxed into
// fragmented MP4 for browsers (Media Source Extensions), fed by the frames
// the host delivers. A stream appears with its first frame and stays for
// the gateway's life, so a camera whose receiver is reloaded resumes there.

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "host/live/LiveStream.h"
#include "host/stream/FrameSink.h"
#include "platform/Mutex.h"

namespace qvhost {

class LiveGateway : public FrameSink {
public:
    static constexpr std::size_t kDefaultMaxViewers = 16;

    explicit LiveGateway(std::size_t maxViewersPerStream = kDefaultMaxViewers);
    ~LiveGateway() override;
    LiveGateway(const LiveGateway&) = delete;
    LiveGateway& operator=(const LiveGateway&) = delete;

    std::size_t maxViewers() const { return maxViewers_; }
    // The stream, or null before its first frame.
    std::shared_ptr<LiveStream> stream(const std::string& camera, int encoder) const;
    // Ends every viewer; frames after it are dropped.
    void stop();

    void frame(const DeliveredFrame& frame) override;

private:
    const std::size_t maxViewers_;
    std::atomic<bool> running_ { true };
    mutable ite::Mutex streamsMutex_; // guards streams_
    std::map<std::pair<std::string, int>, std::shared_ptr<LiveStream>> streams_ GUARDED_BY(streamsMutex_);
};

} // namespace qvhost
