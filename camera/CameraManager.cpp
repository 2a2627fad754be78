#include "camera/CameraManager.h"

#include <optional>
#include <utility>

#include "camera/AdvancedSettings.h"
#include "camera/MediaEncoder.h"
#include "platform/HostCall.h"
#include "platform/MutexLocker.h"
#include "rc/TxDevice.h"
#include "receiver/RxDevice.h"
#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"
#include "ts/DevReader.h"

namespace ite {

namespace {

// The settings view over the bound receiver and its current transmitter
// object, both counted and taken under the camera mutex; none while unbound.
std::optional<AdvancedSettings> settingsView(const CameraManager& camera)
{
    MutexLocker lock(camera.mutex());
    const std::shared_ptr<RxDevice>& rx = camera.rxLocked();
    if (!rx)
        return std::nullopt;
    return AdvancedSettings(rx->transmitter(), rx);
}

} // namespace

namespace {

// The receiver's transmitter changes only under its mutex, which the caller
// holds: the search may have let the transmitter go, and found another,
// since the caller chose this receiver.
bool serves(const RxDevice& rx, uint32_t txID)
{
    const std::shared_ptr<TxDevice> tx = rx.transmitter();
    return tx && tx->txID() == txID;
}

} // namespace

CameraManager::CameraManager(const std::shared_ptr<RxDevice>& rx)
    : rx_(rx)
{
    if (const std::shared_ptr<TxDevice> tx = rx->transmitter())
        txID_ = tx->txID();
    {
        MutexLocker lock(rx->mutex());
        rx->setCamera(this);
    }
    cameraInfo_ = rx->getCameraInfo();
}

bool CameraManager::servedBy(const std::shared_ptr<RxDevice>& rx) const
{
    MutexLocker rxLock(rx->mutex());
    MutexLocker lock(mutex_);
    return rx_ == rx && serves(*rx, txID_);
}

// The receiver's link is not touched: the discovery manager releases its
// cameras only after every watchdog that could follow the link has ended.
CameraManager::~CameraManager() = default;

void* CameraManager::queryInterface(const qvpl::QV_GUID& interfaceID)
{
    return answerQuery(interfaceID,
        { &qvcip::IID_BaseCameraManager, &qvcip::IID_BaseCameraManager2, &qvcip::IID_BaseCameraManager3,
            &qvpl::IID_PluginInterface });
}

int CameraManager::getEncoderCount(int* encoderCount) const
{
    *encoderCount = kEncoderCount;
    return qvcip::NoError;
}

int CameraManager::getEncoder(int encoderIndex, qvcip::CameraMediaEncoder** encoderPtr)
{
    return hostCall("getEncoder", static_cast<int>(qvcip::OtherError), [&]() -> int {
        MutexLocker lock(mutex_);
        if (!rx_ || !rx_->hasCamera())
            return qvcip::NoData;
        if (static_cast<unsigned int>(encoderIndex) >= kEncoderCount)
            return qvcip::BadEncoderNumber;
        *encoderPtr = new MediaEncoder(this, encoderIndex);
        return qvcip::NoError;
    });
}

int CameraManager::getCameraInfo(qvcip::CameraInfo* info) const
{
    *info = cameraInfo_;
    return qvcip::NoError;
}

int CameraManager::getCameraCapabilities(unsigned int* capabilitiesMask) const
{
    *capabilitiesMask = kCapabilities;
    return qvcip::NoError;
}

int CameraManager::setCredentials(const char*, const char*)
{
    return qvcip::NoError;
}

int CameraManager::setAudioEnabled(int)
{
    return qvcip::NoError;
}

qvcip::CameraPtzManager* CameraManager::getPtzManager() const
{
    return nullptr;
}

qvcip::CameraMotionDataProvider* CameraManager::getCameraMotionDataProvider() const
{
    return nullptr;
}

qvcip::CameraRelayIOManager* CameraManager::getCameraRelayIOManager() const
{
    return nullptr;
}

void CameraManager::getLastErrorString(char* errorString) const
{
    // The camera keeps no error text.
    if (errorString)
        errorString[0] = '\0';
}

int CameraManager::createDtsArchiveReader(qvcip::DtsArchiveReader**) const
{
    return qvcip::NotImplemented;
}

int CameraManager::find(qvcip::ArchiveSearchOptions*, qvcip::TimePeriods**) const
{
    return qvcip::NotImplemented;
}

int CameraManager::setMotionMask(qvcip::Picture*)
{
    return qvcip::NotImplemented;
}

const char* CameraManager::getParametersDescriptionXML() const
{
    return AdvancedSettings::getDescriptionXML();
}

// Unbound, there is no receiver to read from or commit to.
int CameraManager::getParamValue(const char* paramName, char* valueBuf, int* valueBufSize) const
{
    return hostCall("getParamValue", static_cast<int>(qvcip::OtherError), [&]() -> int {
        const std::optional<AdvancedSettings> settings = settingsView(*this);
        if (!settings)
            return qvcip::NoData;
        return settings->getParamValue(paramName, valueBuf, valueBufSize);
    });
}

int CameraManager::setParamValue(const char* paramName, const char* value)
{
    return hostCall("setParamValue", static_cast<int>(qvcip::OtherError), [&]() -> int {
        std::optional<AdvancedSettings> settings = settingsView(*this);
        if (!settings)
            return qvcip::NoData;
        return settings->setParamValue(*this, paramName, value);
    });
}

void CameraManager::needUpdate(unsigned int group)
{
    MutexLocker lock(pendingMutex_);
    pendingChanges_[static_cast<uint8_t>(group)] = true;
}

void CameraManager::setWantedChannel(uint32_t channel)
{
    MutexLocker lock(pendingMutex_);
    wantedChannel_ = channel;
}

bool CameraManager::takePending(uint8_t group)
{
    MutexLocker lock(pendingMutex_);
    return std::exchange(pendingChanges_[group], false);
}

void CameraManager::updateSettings()
{
    // Without the camera mutex from here on: the receiver's own locks come
    // first in the lock order.
    const std::shared_ptr<RxDevice> rx = rxDevice();
    if (!rx)
        return;
    if (takePending(kOsdGroup))
        rx->updateOSD();
    if (takePending(kChannelGroup)) {
        uint32_t wanted;
        {
            MutexLocker lock(pendingMutex_);
            wanted = wantedChannel_;
        }
        if (wanted != rx->channel())
            rx->changeChannel(wanted);
    }
}

std::shared_ptr<RxDevice> CameraManager::rxDevice() const
{
    MutexLocker lock(mutex_);
    return rx_;
}

bool CameraManager::bind(const std::shared_ptr<RxDevice>& rx)
{
    const std::shared_ptr<RxDevice> previous = rxDevice();
    if (previous == rx)
        return true;
    // So that the old receiver's later shutdown cannot unbind the camera
    // from its new one.
    detach();
    MutexLocker rxLock(rx->mutex());
    if (!serves(*rx, txID_))
        return false;
    MutexLocker lock(mutex_);
    rx_ = rx;
    rx->setCamera(this);
    return true;
}

void CameraManager::detach()
{
    const std::shared_ptr<RxDevice> previous = rxDevice();
    if (!previous)
        return;
    // Dropped after both locks: previous keeps the receiver alive till then.
    std::shared_ptr<RxDevice> dropped;
    {
        MutexLocker rxLock(previous->mutex());
        if (previous->camera() == this)
            previous->setCamera(nullptr);
        MutexLocker lock(mutex_);
        if (rx_ == previous)
            dropped = std::move(rx_);
    }
    // The host threads waiting there for this camera's frames go on to its
    // next receiver, or give up.
    if (DevReader* reader = previous->reader())
        reader->releaseWaiters();
}

std::shared_ptr<RxDevice> CameraManager::unbind(const RxDevice& rx)
{
    MutexLocker lock(mutex_);
    if (rx_.get() != &rx)
        return nullptr;
    return std::move(rx_);
}

} // namespace ite
