// Time to video as a host sees it: from createQVPluginInstance to the first
// frame that getNextData returns, for one receiver and one transmitter on a
// given channel, with the host's stored record of the camera (whose
// location gives the receiver a hint) or without one. The air runs in real
// time, so the channel test listens its full 2000 ms. The host polls the
// camera list every 10 ms, as a busy host would.
//
//   time_to_video_bench <channel> hint|nohint [video file]
//
// Prints "<name> <value>" lines (milliseconds): when the camera was first
// listed, when its camera object came, and when the first frame came.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "bench/HostSession.h"
#include "bench/Quiet.h"
#include "bench/SimSite.h"
#include "rc/ChannelTable.h"
#include "sdk/MediaDataPacket.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint16_t kTxID = 466;

// The record a host keeps of this camera from an earlier run: the identity
// is the transmitter id, the location "receiver,transmitter,frequency".
qvcip::CameraInfo storedRecord(int channel)
{
    qvcip::CameraInfo info {};
    const std::string id = std::to_string(kTxID);
    const std::string location = "0," + id + "," + std::to_string(ite::channelFrequencyKHz(channel));
    std::snprintf(info.modelName, sizeof info.modelName, "%s", id.c_str());
    std::snprintf(info.uid, sizeof info.uid, "%s", id.c_str());
    std::snprintf(info.url, sizeof info.url, "localhost:%s", id.c_str());
    std::snprintf(info.auxiliaryData, sizeof info.auxiliaryData, "%s", location.c_str());
    return info;
}

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <channel> hint|nohint [video file]\n", argv[0]);
        return 2;
    }
    const int channel = std::atoi(argv[1]);
    const bool hinted = std::strcmp(argv[2], "hint") == 0;
    const std::string video = argc > 3 ? argv[3] : std::string();

    bench::SimSite site(ite::sim::Pacing::RealTime);
    site.addReceivers(1);
    site.addTransmitter(kTxID, channel, { 0 }, video);

    double listed = -1, created = -1, firstFrame = -1;
    {
        bench::Quiet quiet;
        const auto start = Clock::now();
        bench::HostSession host;
        if (hinted && host.discovery().createCameraManager(storedRecord(channel)))
            return 1; // nothing can serve the camera yet
        qvcip::BaseCameraManager* camera = nullptr;
        const auto giveUp = start + 120s;
        while (!camera && Clock::now() < giveUp) {
            for (const qvcip::CameraInfo& info : host.findCameras()) {
                if (listed < 0)
                    listed = millisecondsSince(start);
                camera = host.discovery().createCameraManager(info);
            }
            if (!camera)
                std::this_thread::sleep_for(10ms);
        }
        if (camera) {
            created = millisecondsSince(start);
            qvcip::StreamReader* reader = nullptr;
            while (!(reader = bench::HostSession::liveReader(*camera, 0)) && Clock::now() < giveUp)
                std::this_thread::sleep_for(10ms);
            while (reader && firstFrame < 0 && Clock::now() < giveUp) {
                qvcip::MediaDataPacket* packet = nullptr;
                if (reader->getNextData(&packet) == 0 && packet) {
                    firstFrame = millisecondsSince(start);
                    packet->releaseRef();
                }
            }
            if (reader)
                reader->releaseRef();
            camera->releaseRef();
        }
    }
    std::printf("channel %d\nhint %d\nlisted_ms %.1f\ncamera_ms %.1f\nfirst_frame_ms %.1f\n", channel, hinted ? 1 : 0,
        listed, created, firstFrame);
    return firstFrame < 0 ? 1 : 0;
}
