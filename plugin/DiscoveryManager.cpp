#include "plugin/DiscoveryManager.h"

#include <cstring>

#include "device/RxDevice.h"
#include "platform/Clock.h"
#include "plugin/SettingsLoader.h"
#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"

namespace ite {

DiscoveryManager* DiscoveryManager::Instance = nullptr;

DiscoveryManager::DiscoveryManager()
{
    Instance = this;
    loadSettings();
    lastScan_.store(Clock::get().systemNow());
    scanPending_.store(true);
}

DiscoveryManager::~DiscoveryManager()
{
    // Watchdogs reach their camera object when they give up a transmitter, so
    // every watchdog is stopped and joined before any camera is released.
    // Watchdogs never take the registry mutex, so joining under it is safe.
    {
        std::lock_guard<std::mutex> lock(registryMutex_);
        for (auto& [id, rx] : registry_)
            rx->requestStop();
        for (auto& [id, rx] : registry_)
            rx->stopWatchDog();
        for (qvcip::BaseCameraManager3* camera : cameras_)
            camera->releaseRef();
    }
    Instance = nullptr;
    registry_.clear();
    cameras_.clear();
}

void* DiscoveryManager::queryInterface(const qvpl::QV_GUID& interfaceID)
{
    if (interfaceID == qvcip::IID_CameraDiscoveryManager || interfaceID == qvpl::IID_PluginInterface) {
        addRef();
        return this;
    }
    return nullptr;
}

void DiscoveryManager::getVendorName(char* buf) const
{
    std::memcpy(buf, "it930x", 7);
}

bool DiscoveryManager::rescanDue() const
{
    if (scanPending_.load())
        return true;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::get().systemNow() -
                                                                               lastScan_.load());
    return elapsed > kRescanInterval;
}

int DiscoveryManager::findCameras(qvcip::CameraInfo* cameras, const char* /*localInterfaceIPAddr*/)
{
    if (rescanDue()) {
        scanPending_.store(false);
        scan_2();
        lastScan_.store(Clock::get().systemNow());
    }

    std::lock_guard<std::mutex> lock(registryMutex_);
    int count = 0;
    for (const auto& [id, rx] : registry_) {
        if (count == qvcip::kCameraArraySize)
            break;
        if (rx->hasCamera())
            cameras[count++] = rx->getCameraInfo();
    }
    return count;
}

int DiscoveryManager::checkHostAddress(qvcip::CameraInfo* cameras, const char* /*address*/,
                                       const char* /*login*/, const char* /*password*/)
{
    return findCameras(cameras, "HACK");
}

int DiscoveryManager::fromMDNSData(const char*, const unsigned char*, int, qvcip::CameraInfo*)
{
    return qvcip::NotImplemented;
}

int DiscoveryManager::fromUpnpData(const char*, int, qvcip::CameraInfo*)
{
    return qvcip::NotImplemented;
}

qvcip::BaseCameraManager* DiscoveryManager::createCameraManager(const qvcip::CameraInfo& /*info*/)
{
    // Camera objects come with the receivers that serve them.
    return nullptr;
}

int DiscoveryManager::getReservedModelList(char**, int*)
{
    return qvcip::NotImplemented;
}

std::chrono::system_clock::time_point DiscoveryManager::lastScanTime() const
{
    return lastScan_.load();
}

void DiscoveryManager::scan_2()
{
    // Receiver enumeration fills the registry here.
}

} // namespace ite
