// The cost of an RTSP client: the gateway against a plain GStreamer RTSP
// server relaying the same stream with shared media, in the same run. Each
// server runs in a process of its own on one core, fed the committed
// fixture's main stream in real time as an encoder thread feeds it; the
// clients (one thread, interleaved TCP, reading and discarding) run in this
// process on another core. For every count of clients and every round the
// two servers take turns.
//
//   rtsp_clients_bench [seconds] [rounds] [server cpu] [client cpu] [counts...]
//       (defaults: 10 3 12 13 0 1 10 50 150)
//   rtsp_clients_bench first-picture [joins] [server cpu]   (10 12; the
//       viewers and clients on the CPUs this process is given)
//   rtsp_clients_bench serve qvhost|relay     (one server, until its input closes)
//
// Prints one line per server and count: the medians over the rounds of the
// server process's CPU (% of one core), resident memory (MiB) and threads,
// and the least a client was sent in the window (kB/s; 0 means a client got
// nothing); then per added client against no client at all.
//
// first-picture: while ten clients play, a GStreamer viewer (jitter buffer
// 0 ms) joins again and again at different places in the group of pictures;
// the time from its start to its first decoded picture, median and max.

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gst/gst.h>

#include "bench/GstRtspRelay.h"
#include "bench/Percentiles.h"
#include "bench/RtspLoadClients.h"
#include "bench/RtspViewer.h"
#include "host/rtsp/RtspGateway.h"
#include "tests/host/rtsp/FixtureFeeder.h"

namespace {

using namespace std::chrono_literals;

void pin(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// Feeds the sink the fixture's main stream and tells the port and path on
// standard output, until standard input closes.
void feedUntilTold(qvhost::FrameSink& sink, int port, const char* path)
{
    using qvhost::test::FixtureFeeder;
    FixtureFeeder feeder(sink, "466", 0, FixtureFeeder::load(IT930X_TS_DATA_DIR, "0x111"));
    feeder.start();
    std::printf("%d %s\n", port, path);
    std::fflush(stdout);
    char ignored[64];
    while (::read(STDIN_FILENO, ignored, sizeof ignored) > 0) { }
    feeder.pause();
}

int serve(const std::string& kind)
{
    gst_init(nullptr, nullptr);
    if (kind == "qvhost") {
        qvhost::RtspGateway gateway({ "127.0.0.1", 0, std::nullopt, false });
        std::string error;
        if (!gateway.start(error))
            return 1;
        feedUntilTold(gateway, gateway.port(), "/466/0");
        gateway.stop();
        return 0;
    }
    bench::GstRtspRelay relay;
    if (!relay.start())
        return 1;
    feedUntilTold(relay, relay.port(), "/relay");
    return 0;
}

struct Server {
    pid_t pid = -1;
    int input = -1;
    std::string url;
};

Server spawn(const char* self, const std::string& kind, int cpu)
{
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        std::exit(1);
    Server server;
    server.pid = ::fork();
    if (server.pid == 0) {
        pin(cpu);
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::close(in[1]);
        ::close(out[0]);
        ::execl(self, self, "serve", kind.c_str(), nullptr);
        std::_Exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    server.input = in[1];
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    std::istringstream words(line);
    int port = 0;
    std::string path;
    words >> port >> path;
    server.url = "rtsp://127.0.0.1:" + std::to_string(port) + path;
    return server;
}

void end(Server& server)
{
    ::close(server.input);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (::waitpid(server.pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(server.pid, SIGKILL);
            ::waitpid(server.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
}

// Time on a CPU of every thread of the process, in seconds (the kernel's
// nanosecond count, finer than utime and stime's ticks).
double cpuSeconds(pid_t pid)
{
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream stat(task.path() / "schedstat");
        double nanoseconds = 0;
        if (stat >> nanoseconds)
            total += nanoseconds / 1e9;
    }
    return total;
}

// A field of /proc/PID/status (kB for VmRSS).
double status(pid_t pid, const std::string& key)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::atof(line.c_str() + key.size() + 1);
    return 0;
}

struct Sample {
    double cpuPercent = 0;
    double rssMiB = 0;
    double threads = 0;
    double leastKBps = 0;
    int playing = 0;
};

Sample measure(const char* self, const std::string& kind, int count, int seconds, int serverCpu)
{
    Server server = spawn(self, kind, serverCpu);
    std::this_thread::sleep_for(1s);
    bench::RtspLoadClients clients;
    Sample sample;
    sample.playing = clients.start(server.url, count);
    std::this_thread::sleep_for(2s);
    clients.leastBytesSinceLast();
    const double before = cpuSeconds(server.pid);
    const auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double spent = cpuSeconds(server.pid) - before;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    sample.cpuPercent = spent / elapsed * 100;
    sample.rssMiB = status(server.pid, "VmRSS") / 1024;
    sample.threads = status(server.pid, "Threads");
    sample.leastKBps = count ? static_cast<double>(clients.leastBytesSinceLast()) / 1000 / elapsed : 0;
    clients.stop();
    end(server);
    return sample;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int firstPicture(const char* self, int joins, int serverCpu)
{
    gst_init(nullptr, nullptr);
    std::printf("%-8s %9s %14s %14s %7s\n", "server", "joins", "median ms", "max ms", "failed");
    for (const std::string kind : { "qvhost", "relay" }) {
        Server server = spawn(self, kind, serverCpu);
        std::this_thread::sleep_for(1s);
        bench::RtspLoadClients clients;
        clients.start(server.url, 10);
        std::this_thread::sleep_for(2s);
        bench::FirstPictures first = bench::firstPictures(server.url, 0, joins);
        std::printf(
            "%-8s %9d %14.1f %14.1f %7d\n", kind.c_str(), joins, first.ms.at(0.5), first.ms.max(), first.failed);
        clients.stop();
        end(server);
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "serve")
        return serve(argv[2]);
    if (argc >= 2 && std::string(argv[1]) == "first-picture")
        return firstPicture(argv[0], argc > 2 ? std::atoi(argv[2]) : 10, argc > 3 ? std::atoi(argv[3]) : 12);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int serverCpu = argc > 3 ? std::atoi(argv[3]) : 12;
    const int clientCpu = argc > 4 ? std::atoi(argv[4]) : 13;
    std::vector<int> counts;
    for (int i = 5; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = { 0, 1, 10, 50, 150 };
    pin(clientCpu);
    ::signal(SIGPIPE, SIG_IGN);

    const std::vector<std::string> kinds = { "qvhost", "relay" };
    // [kind][count] -> samples of every round
    std::map<std::string, std::map<int, std::vector<Sample>>> samples;
    for (int round = 0; round < rounds; ++round)
        for (const int count : counts)
            for (const std::string& kind : kinds)
                samples[kind][count].push_back(measure(argv[0], kind, count, seconds, serverCpu));

    const auto of = [&](const std::string& kind, int count, double Sample::*field) {
        std::vector<double> values;
        for (const Sample& s : samples[kind][count])
            values.push_back(s.*field);
        return median(values);
    };
    std::printf(
        "%-8s %7s %8s %9s %8s %10s %8s\n", "server", "clients", "playing", "cpu %", "RSS MiB", "threads", "least kB/s");
    for (const int count : counts)
        for (const std::string& kind : kinds) {
            int playing = count;
            for (const Sample& s : samples[kind][count])
                playing = std::min(playing, s.playing);
            std::printf("%-8s %7d %8d %9.2f %8.2f %10.0f %8.1f\n", kind.c_str(), count, playing,
                of(kind, count, &Sample::cpuPercent), of(kind, count, &Sample::rssMiB),
                of(kind, count, &Sample::threads), of(kind, count, &Sample::leastKBps));
        }
    if (std::find(counts.begin(), counts.end(), 0) != counts.end()) {
        std::printf("\nper added client, against no client (medians of the rounds)\n");
        std::printf("%-8s %7s %12s %12s %12s\n", "server", "clients", "cpu %", "RSS KiB", "threads");
        for (const int count : counts) {
            if (count == 0)
                continue;
            for (const std::string& kind : kinds)
                std::printf("%-8s %7d %12.4f %12.1f %12.3f\n", kind.c_str(), count,
                    (of(kind, count, &Sample::cpuPercent) - of(kind, 0, &Sample::cpuPercent)) / count,
                    (of(kind, count, &Sample::rssMiB) - of(kind, 0, &Sample::rssMiB)) * 1024 / count,
                    (of(kind, count, &Sample::threads) - of(kind, 0, &Sample::threads)) / count);
        }
    }
    return 0;
}
