#pragma once
// GET /metrics: the run's figures in Prometheus's text format, for a
// monitoring system to scrape. Per camera and encoder the stream's counts
// and rates, per camera its signal, whether it is up and its episodes, per
// stream its RTSP clients and live viewers, the recordings, the retention,
// the output folder's file system and the process. The figures are those of
// the console's latest tick, as /api/cameras gives them. Every camera the
// console shows keeps every series: what cannot be read reads 0 (no signal)
// or NaN (no value), never a missing series.

#include <chrono>
#include <string>

#include "host/http/HttpRoutes.h"
#include "host/metrics/StreamAudience.h"
#include "host/session/ConsoleModel.h"
#include "platform/Mutex.h"

namespace qvhost {

class EpisodeCounts;
class LoginThrottle;
class PrometheusText;
class Retention;

class MetricsRoutes : public HttpRoutes {
public:
    struct Extras {
        // A camera is up while a frame came within this time.
        std::chrono::duration<double> offlineAfter = std::chrono::seconds(10);
        const EpisodeCounts* episodes = nullptr; // none counted when null
        const Retention* retention = nullptr; // no removals when null
        std::string outDir; // whose file system is shown; none when empty
    };

    // The servers may be null (not started), and so may the failed
    // logins (no credentials); they and what extras names outlive the
    // server.
    MetricsRoutes(const ConsoleModel& model, const StreamAudience* rtsp, const StreamAudience* live,
        const LoginThrottle* logins, Extras extras);
    MetricsRoutes(const ConsoleModel& model, const StreamAudience* rtsp, const StreamAudience* live,
        const LoginThrottle* logins = nullptr);

    // The cameras the host has stored: those it has not bound yet show as
    // offline, with every series. From the host's main thread.
    void know(std::vector<std::string> cameras);

    void route(httplib::Server& server) override;
    // The whole exposition.
    std::string text() const;

private:
    void cameras(PrometheusText& out, const ConsoleModel::Tick& tick) const;
    void encoders(PrometheusText& out, const std::vector<ConsoleModel::Camera>& cameras) const;
    void streams(PrometheusText& out, const std::vector<ConsoleModel::Camera>& cameras) const;
    void recordings(PrometheusText& out, const std::vector<ConsoleModel::Camera>& cameras) const;
    void episodes(PrometheusText& out, const std::vector<ConsoleModel::Camera>& cameras) const;
    void host(PrometheusText& out) const;

    const ConsoleModel& model_;
    const StreamAudience* rtsp_;
    const StreamAudience* live_;
    const LoginThrottle* logins_;
    const Extras extras_;
    // Guards known_: written by the main thread, read by the server's.
    mutable ite::Mutex knownMutex_;
    std::vector<std::string> known_ GUARDED_BY(knownMutex_);
};

} // namespace qvhost
