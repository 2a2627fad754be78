#include "host/soak/HostCallLoops.h"

#include "host/session/ParamValue.h"
#include "platform/MutexLocker.h"
#include "sdk/BaseCameraManager.h"
#include "sdk/ResultCodes.h"

namespace soak {

HostCallLoops::HostCallLoops(qvcip::CameraDiscoveryManager& discovery, Cameras cameras, std::chrono::milliseconds pause,
    std::chrono::milliseconds interruptPeriod)
    : discovery_(discovery)
    , cameras_(std::move(cameras))
    , pause_(pause)
    , interruptPeriod_(interruptPeriod)
{
}

HostCallLoops::~HostCallLoops()
{
    stop();
}

void HostCallLoops::start()
{
    threads_.emplace_back([this] { discoveryLoop(); });
    threads_.emplace_back([this] { parameterLoop(); });
    threads_.emplace_back([this] { interruptLoop(); });
}

void HostCallLoops::stop()
{
    {
        ite::MutexLocker lock(stopMutex_);
        stop_.store(true);
    }
    stopping_.notifyAll();
    for (auto& thread : threads_)
        if (thread.joinable())
            thread.join();
    threads_.clear();
}

void HostCallLoops::rest(std::chrono::milliseconds pause)
{
    ite::MutexLocker lock(stopMutex_);
    const auto deadline = std::chrono::steady_clock::now() + pause;
    while (!stop_.load())
        if (stopping_.waitUntil(stopMutex_, deadline) == std::cv_status::timeout)
            break;
}

HostCallLoops::Counts HostCallLoops::counts() const
{
    Counts c;
    c.findCameras = findCameras_.load();
    c.camerasFound = camerasFound_.load();
    c.createCameraManager = createCameraManager_.load();
    c.createdNull = createdNull_.load();
    c.getParamValue = getParamValue_.load();
    c.getFailed = getFailed_.load();
    c.setParamValue = setParamValue_.load();
    c.setRefused = setRefused_.load();
    c.interrupts = interrupts_.load();
    return c;
}

void HostCallLoops::discoveryLoop()
{
    std::vector<qvcip::CameraInfo> records(qvcip::kCameraArraySize);
    while (!stop_.load()) {
        const int found = discovery_.findCameras(records.data(), "");
        ++findCameras_;
        for (int i = 0; i < found && !stop_.load(); ++i) {
            ++camerasFound_;
            qvcip::BaseCameraManager* camera = discovery_.createCameraManager(records[static_cast<std::size_t>(i)]);
            ++createCameraManager_;
            if (camera)
                camera->releaseRef();
            else
                ++createdNull_;
        }
        rest(pause_);
    }
}

void HostCallLoops::parameterLoop()
{
    while (!stop_.load()) {
        for (const auto& camera : cameras_()) {
            qvcip::BaseCameraManager3* params = camera->session().parameters();
            if (!params)
                continue;
            for (const std::string& id : camera->paramIds()) {
                int code = 0;
                qvhost::readParam(*params, id.c_str(), &code);
                ++getParamValue_;
                if (code != qvcip::NoError)
                    ++getFailed_;
            }
            // The value just read, written back: without a commit nothing
            // goes to the camera, and a commit would change nothing.
            for (const std::string& id : camera->writableIds()) {
                const auto value = qvhost::readParam(*params, id.c_str());
                ++getParamValue_;
                if (!value)
                    continue;
                ++setParamValue_;
                if (params->setParamValue(id.c_str(), value->c_str()) != qvcip::NoError)
                    ++setRefused_;
            }
            if (stop_.load())
                return;
        }
        rest(pause_);
    }
}

void HostCallLoops::interruptLoop()
{
    std::size_t next = 0;
    while (!stop_.load()) {
        rest(interruptPeriod_);
        const auto cameras = cameras_();
        if (cameras.empty())
            continue;
        // One stream per period, in turn over every camera's encoders.
        const std::size_t streams = cameras.size() * TalliedCamera::kEncoders;
        next %= streams;
        qvhost::EncoderStream* stream = cameras[next / TalliedCamera::kEncoders]->session().stream(
            static_cast<int>(next % TalliedCamera::kEncoders));
        ++next;
        if (stream && stream->interrupt())
            ++interrupts_;
    }
}

} // namespace soak
