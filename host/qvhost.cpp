// qvhost: the reference host. It loads a camera plug-in the way a server does
// and polls it for cameras.
//
//   qvhost run [--plugin PATH] [--polls N] [--interval-ms N]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include "host/PluginLibrary.h"

namespace {

struct Options {
    std::string plugin;
    int polls = 3;
    int intervalMs = 1000;
};

void usage()
{
    std::fprintf(stderr, "usage: qvhost run [--plugin PATH] [--polls N] [--interval-ms N]\n");
}

// The sim library beside this executable: <bin>/../lib/libit930x_sim.so.
std::string defaultPlugin()
{
    char exe[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string("./qvhost");
    dir = dir.substr(0, dir.rfind('/') + 1);
    return dir + "../lib/libit930x_sim.so";
}

bool parse(int argc, char** argv, Options& options)
{
    if (argc < 2 || std::strcmp(argv[1], "run") != 0)
        return false;
    options.plugin = defaultPlugin();
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        if (arg == "--plugin")
            options.plugin = value;
        else if (arg == "--polls")
            options.polls = std::atoi(value);
        else if (arg == "--interval-ms")
            options.intervalMs = std::atoi(value);
        else
            return false;
    }
    return options.polls > 0 && options.intervalMs >= 0;
}

int run(const Options& options)
{
    qvhost::PluginLibrary library(options.plugin);
    if (!library.discovery()) {
        std::fprintf(stderr, "qvhost: cannot load %s: %s\n", options.plugin.c_str(), library.error().c_str());
        return 1;
    }
    qvcip::CameraDiscoveryManager* discovery = library.discovery();

    char vendor[256] = {};
    discovery->getVendorName(vendor);
    std::printf("qvhost: plug-in %s, vendor \"%s\"\n", options.plugin.c_str(), vendor);

    auto cameras = std::make_unique<qvcip::CameraInfo[]>(qvcip::kCameraArraySize);
    for (int poll = 1; poll <= options.polls; ++poll) {
        const int found = discovery->findCameras(cameras.get(), "0.0.0.0");
        std::printf("qvhost: poll %d: %d camera(s)\n", poll, found);
        for (int i = 0; i < found; ++i)
            std::printf("qvhost:   camera %s at %s (%s)\n", cameras[i].uid, cameras[i].url, cameras[i].auxiliaryData);
        std::fflush(stdout);
        if (poll < options.polls)
            std::this_thread::sleep_for(std::chrono::milliseconds(options.intervalMs));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        usage();
        return 2;
    }
    return run(options);
}
