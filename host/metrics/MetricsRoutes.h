#pragma once
// GET /metrics: the run's figures in Prometheus's text format, for a
// monitoring system to scrape. Per camera and encoder the stream's counts
// and rates, per camera its signal, per stream its RTSP clients and live
// viewers, the recordings and the process. The figures are those of the
// console's latest tick, as /api/cameras gives them.

#include "host/http/HttpRoutes.h"
#include "host/metrics/StreamAudience.h"
#include "host/session/ConsoleModel.h"

namespace qvhost {

class PrometheusText;
class LoginThrottle;

class MetricsRoutes : public HttpRoutes {
public:
    // The servers may be null (not started), and so may the failed
    // logins (no credentials); they outlive the server.
    MetricsRoutes(const ConsoleModel& model, const StreamAudience* rtsp, const StreamAudience* live,
        const LoginThrottle* logins = nullptr);

    void route(httplib::Server& server) override;
    // The whole exposition.
    std::string text() const;

private:
    void streams(PrometheusText& out, const std::vector<ConsoleModel::Camera>& cameras) const;
    void recordings(PrometheusText& out, const std::vector<ConsoleModel::Camera>& cameras) const;

    const ConsoleModel& model_;
    const StreamAudience* rtsp_;
    const StreamAudience* live_;
    const LoginThrottle* logins_;
};

} // namespace qvhost
