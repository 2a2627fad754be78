// How long a well-behaved client waits for the console while others hold
// connections open: slow ones (a request's first line, then a header line
// every few seconds) or idle ones (connected, silent); each opens its
// connection again at its next line once it was cut. The console runs in-process on loopback without cameras; the
// client asks for /api/cameras every 200 ms.
//
//   console_slow_clients_bench [CONNECTIONS=200] [SECONDS=30] [LINE_INTERVAL_S=4]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <httplib.h>

#include "bench/Percentiles.h"
#include "host/console/ConsoleServer.h"
#include "tests/host/FreePort.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Holder {
    int fd = -1;
    Clock::time_point nextLine;
    long reconnects = 0;
};

// Opens and keeps the connections until the end; a cut one is opened again.
void hold(int port, std::size_t count, bool slow, std::chrono::seconds interval, Clock::time_point end, long& cuts)
{
    std::vector<Holder> holders(count);
    const std::string first = "GET /api/cameras HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    while (Clock::now() < end) {
        const auto now = Clock::now();
        for (Holder& h : holders) {
            if (h.fd >= 0) {
                pollfd entry { h.fd, POLLIN, 0 };
                char byte;
                if (::poll(&entry, 1, 0) == 1 && ::recv(h.fd, &byte, 1, MSG_DONTWAIT) <= 0) {
                    ::close(h.fd);
                    h.fd = -1;
                    ++cuts;
                    h.nextLine = now + interval;
                }
            }
            if (h.fd < 0 && now >= h.nextLine) {
                h.fd = qvhost::test::connectToLoopback(port);
                if (h.fd >= 0 && slow)
                    ::send(h.fd, first.data(), first.size(), MSG_NOSIGNAL);
                h.nextLine = now + interval;
            } else if (slow && now >= h.nextLine) {
                static const std::string kLine = "X-Slow: 1\r\n";
                ::send(h.fd, kLine.data(), kLine.size(), MSG_NOSIGNAL);
                h.nextLine = now + interval;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (Holder& h : holders)
        if (h.fd >= 0)
            ::close(h.fd);
}

void run(const char* name, std::size_t connections, bool slow, int seconds, std::chrono::seconds interval)
{
    const int port = qvhost::test::freeLoopbackPort();
    qvhost::ConsoleServer console("127.0.0.1", port, std::nullopt);
    std::string error;
    if (!console.start(&error)) {
        std::fprintf(stderr, "console_slow_clients_bench: %s\n", error.c_str());
        std::exit(1);
    }
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    long cuts = 0;
    std::thread holders(hold, port, connections, slow, interval, end, std::ref(cuts));
    // Let the burst arrive first.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    bench::Percentiles waits;
    long failed = 0;
    while (Clock::now() < end) {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(10);
        client.set_read_timeout(60);
        const auto start = Clock::now();
        const auto result = client.Get("/api/cameras");
        if (result && result->status == 200)
            waits.add(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        else
            ++failed;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    holders.join();
    console.stop();
    std::printf(
        "%-6s %5zu connections: %4zu requests answered, %ld failed; wait median %.1f ms, p99 %.1f ms, max %.1f ms; "
        "%ld held connections cut\n",
        name, connections, waits.count(), failed, waits.at(0.5), waits.at(0.99), waits.max(), cuts);
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t connections = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 30;
    const std::chrono::seconds interval(argc > 3 ? std::atoi(argv[3]) : 4);
    run("slow", connections, true, seconds, interval);
    run("idle", connections, false, seconds, interval);
    return 0;
}
