#pragma once
// The host's entry object into a camera plug-in.

#include "sdk/CameraInfo.h"
#include "sdk/PluginInterface.h"

namespace qvcip {

class BaseCameraManager;

// Capacity of the camera array the host passes to findCameras.
inline constexpr int kCameraArraySize = 256;

class CameraDiscoveryManager : public qvpl::PluginInterface {
public:
    virtual void getVendorName(char* buf) const = 0;
    virtual int findCameras(CameraInfo* cameras, const char* localInterfaceIPAddr) = 0;
    virtual int checkHostAddress(CameraInfo* cameras, const char* address, const char* login, const char* password) = 0;
    virtual int fromMDNSData(const char* discoveredAddress, const unsigned char* mdnsResponsePacket,
        int mdnsResponsePacketSize, CameraInfo* cameraInfo)
        = 0;
    virtual int fromUpnpData(const char* upnpXMLData, int upnpXMLDataSize, CameraInfo* cameraInfo) = 0;
    virtual BaseCameraManager* createCameraManager(const CameraInfo& info) = 0;
    virtual int getReservedModelList(char** modelList, int* count) = 0;
};

} // namespace qvcip
