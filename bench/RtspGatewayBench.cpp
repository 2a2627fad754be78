// The RTSP gateway as a viewer meets it: the gateway in this process, fed
// the committed fixture in real time as an encoder thread feeds it, and
// GStreamer clients (rtspsrc, depayloader, libav's H.264 decoder) over
// loopback TCP.
//
//   rtsp_gateway_bench [connections]   (default 10)
//
// Prints "<name> <value>" lines: the time from starting a client (its
// DESCRIBE) to its first decoded frame, with the client's jitter buffer at 0
// and at 200 ms, over connections made at different places in the group of
// pictures; and the gateway's own latency per frame (delivery to the frame's
// last RTP packet leaving the payloader) while two clients watch each of two
// streams for 10 s.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gst/gst.h>

#include "bench/Percentiles.h"
#include "bench/RtspViewer.h"
#include "host/rtsp/RtspGateway.h"
#include "tests/host/rtsp/FixtureFeeder.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

} // namespace

int main(int argc, char** argv)
{
    const int connections = argc > 1 ? std::atoi(argv[1]) : 10;
    gst_init(&argc, &argv);
    qvhost::RtspGateway gateway({ "127.0.0.1", 0, std::nullopt, false });
    std::string error;
    if (!gateway.start(error)) {
        std::fprintf(stderr, "rtsp_gateway_bench: %s\n", error.c_str());
        return 1;
    }
    using qvhost::test::FixtureFeeder;
    FixtureFeeder main(gateway, "466", 0, FixtureFeeder::load(IT930X_TS_DATA_DIR, "0x111"));
    FixtureFeeder second(gateway, "466", 1, FixtureFeeder::load(IT930X_TS_DATA_DIR, "0x131"));
    main.start();
    second.start();
    std::this_thread::sleep_for(1s);

    for (const int latency : { 0, 200 }) {
        bench::FirstPictures first = bench::firstPictures(gateway.url("466", 0), latency, connections);
        const std::string name = "first_picture_ms_jitter" + std::to_string(latency);
        std::printf("%s_median %.1f\n%s_max %.1f\n%s_failed %d\n", name.c_str(), first.ms.at(0.5), name.c_str(),
            first.ms.max(), name.c_str(), first.failed);
    }

    // The gateway's own latency while four clients watch, once they play.
    {
        std::vector<std::unique_ptr<bench::RtspViewer>> viewers;
        for (int encoder : { 0, 0, 1, 1 })
            viewers.push_back(std::make_unique<bench::RtspViewer>(gateway.url("466", encoder), 200));
        std::this_thread::sleep_for(1s);
        gateway.latency().clear();
        std::this_thread::sleep_for(10s);
        long pictures = 0;
        for (const auto& viewer : viewers)
            pictures += viewer->pictures();
        std::printf("pictures_decoded_by_4_clients_in_11s %ld\n", pictures);
    }
    const qvhost::LatencyLog::Summary latency = gateway.latency().summary();
    std::printf("gateway_latency_frames %zu\ngateway_latency_ms_median %.3f\ngateway_latency_ms_p99 %.3f\n",
        latency.count, latency.medianMs, latency.p99Ms);
    main.pause();
    second.pause();
    return 0;
}
