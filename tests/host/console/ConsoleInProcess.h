#pragma once
// The console with every route qvhost run gives it, in this process.

#include <optional>
#include <string>

#include "host/app/LiveAudience.h"
#include "host/console/ConsoleServer.h"
#include "host/console/RecordingRoutes.h"
#include "host/live/LiveGateway.h"
#include "host/live/LiveRoutes.h"
#include "host/metrics/MetricsRoutes.h"
#include "tests/host/FreePort.h"
#include "tests/host/TempFolder.h"

namespace qvhost::test {

// On a free port, serving the recordings of folder.
class ConsoleInProcess {
public:
    explicit ConsoleInProcess(const TempFolder& folder)
        : port_(freeLoopbackPort())
        , server_("127.0.0.1", port_, std::nullopt)
        , liveRoutes_(live_)
        , liveAudience_(live_)
        , metrics_(server_.model(), nullptr, &liveAudience_)
        , recordings_(folder.path())
    {
        server_.add(liveRoutes_);
        server_.add(metrics_);
        server_.add(recordings_);
        std::string error;
        started_ = server_.start(&error);
    }
    ~ConsoleInProcess() { server_.stop(); }

    bool started() const { return started_; }
    int port() const { return port_; }

private:
    int port_;
    ConsoleServer server_;
    LiveGateway live_;
    LiveRoutes liveRoutes_;
    LiveAudience liveAudience_;
    MetricsRoutes metrics_;
    RecordingRoutes recordings_;
    bool started_ = false;
};

} // namespace qvhost::test
