#pragma once
// The process-wide discovery object the host talks to: owns the receiver
// registry and every camera object, and lists the receivers that serve a
// camera.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "camera/DefaultRefCounter.h"
#include "platform/Mutex.h"
#include "receiver/RxCameraBinding.h"
#include "sdk/BaseCameraManager.h"
#include "sdk/CameraDiscoveryManager.h"

namespace ite {

class CameraManager;
class RxDevice;

class DiscoveryManager : public DefaultRefCounter<qvcip::CameraDiscoveryManager> {
public:
    static constexpr std::chrono::milliseconds kRescanInterval { 120000 };

    static DiscoveryManager* Instance;

    DiscoveryManager();
    ~DiscoveryManager() override;

    void* queryInterface(const qvpl::QV_GUID& interfaceID) override;
    void getVendorName(char* buf) const override;
    int findCameras(qvcip::CameraInfo* cameras, const char* localInterfaceIPAddr) override;
    int checkHostAddress(
        qvcip::CameraInfo* cameras, const char* address, const char* login, const char* password) override;
    int fromMDNSData(const char* discoveredAddress, const unsigned char* mdnsResponsePacket, int mdnsResponsePacketSize,
        qvcip::CameraInfo* cameraInfo) override;
    int fromUpnpData(const char* upnpXMLData, int upnpXMLDataSize, qvcip::CameraInfo* cameraInfo) override;
    qvcip::BaseCameraManager* createCameraManager(const qvcip::CameraInfo& info) override;
    int getReservedModelList(char** modelList, int* count) override;

    // A copy of the receiver registry, in ascending receiver id.
    std::map<int, std::shared_ptr<RxDevice>> receivers() const;

    // End of the last receiver scan, on the process clock.
    std::chrono::system_clock::time_point lastScanTime() const;

    // Brings the receiver registry up to date with the device folder.
    void scan_2();

private:
    bool rescanDue() const;
    // Records the hint a stored camera record carries and makes sure the
    // receiver it names exists. Called with the registry mutex held.
    void makeHint(const qvcip::CameraInfo& info) REQUIRES(registryMutex_);
    // A registered receiver with its watchdog started; under the registry
    // mutex.
    void addReceiver(unsigned int rxID) REQUIRES(registryMutex_);

    // Guards registry_ and cameras_. Outermost lock of the plug-in: taken
    // before any receiver mutex.
    mutable Mutex registryMutex_ ACQUIRED_BEFORE(RxCameraBinding::mutex_);
    std::atomic<bool> scanPending_ { false };
    // Every camera object created for the host, in creation order, each with
    // the one reference it was born with.
    std::vector<CameraManager*> cameras_ GUARDED_BY(registryMutex_);
    std::atomic<std::chrono::system_clock::time_point> lastScan_;
    std::map<int, std::shared_ptr<RxDevice>> registry_ GUARDED_BY(registryMutex_);
};

} // namespace ite
