// The console's resident memory while clients flood it with chunked request
// bodies: each of CONNECTIONS clients sends one request after another, each
// with up to 64 MiB of body in 64 KiB chunks, to the settings form (which
// takes a small body) and to a route that takes none, for SECONDS. The
// console runs in-process on loopback without cameras; the process's VmRSS
// is sampled every 100 ms.
//
//   console_chunked_flood_bench [CONNECTIONS=32] [SECONDS=20]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "host/console/ConsoleServer.h"
#include "tests/host/console/ChunkedFlood.h"

int main(int argc, char** argv)
{
    using Clock = std::chrono::steady_clock;
    const int connections = argc > 1 ? std::atoi(argv[1]) : 32;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    const int port = qvhost::test::freeLoopbackPort();
    qvhost::ConsoleServer console("127.0.0.1", port, std::nullopt);
    std::string error;
    if (!console.start(&error)) {
        std::fprintf(stderr, "console_chunked_flood_bench: %s\n", error.c_str());
        return 1;
    }
    const long before = qvhost::test::residentKib();
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::atomic<long> requests { 0 };
    std::atomic<long> refused { 0 };
    std::vector<std::thread> clients;
    for (int i = 0; i < connections; ++i)
        clients.emplace_back([&, i] {
            const char* path = i % 2 ? "/api/cameras" : "/api/cameras/466/params";
            while (Clock::now() < end) {
                const int status = qvhost::test::floodChunked(port, "POST", path, 64u << 20);
                ++requests;
                refused += status == 413;
            }
        });
    long peak = before;
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        peak = std::max(peak, qvhost::test::residentKib());
    }
    for (std::thread& client : clients)
        client.join();
    const long after = qvhost::test::residentKib();
    console.stop();
    std::printf("%d connections, %d s: %ld requests, %ld refused with 413; VmRSS %ld KiB before, peak %ld KiB "
                "(+%ld), %ld KiB after\n",
        connections, seconds, requests.load(), refused.load(), before, peak, peak - before, after);
    return 0;
}
