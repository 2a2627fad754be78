#include "plugin/DiscoveryManager.h"

#include <cctype>
#include <climits>
#include <cstring>
#include <string>
#include <string_view>

#include "camera/CameraManager.h"
#include "driver/RxDevNames.h"
#include "platform/Clock.h"
#include "platform/HostCall.h"
#include "platform/MutexLocker.h"
#include "plugin/SettingsLoader.h"
#include "rc/ChannelTable.h"
#include "rc/TxDevice.h"
#include "receiver/RxDevice.h"
#include "receiver/RxHintManager.h"
#include "sdk/InterfaceIds.h"
#include "sdk/ResultCodes.h"

namespace ite {

namespace {

// A text field of a host record, which the host may hand back without its
// terminating zero.
template <std::size_t Capacity> std::string_view fieldText(const char (&field)[Capacity])
{
    return std::string_view(field, ::strnlen(field, Capacity));
}

// Reads the whole numbers of a location text one after the other: each
// starts at the next decimal digit (anything else separates, a minus sign
// included); the end of the text or a number beyond int fails this and every
// later read, giving -1.
class LocationReader {
public:
    explicit LocationReader(std::string_view text)
        : text_(text)
    {
    }

    int next()
    {
        while (!failed_ && pos_ < text_.size() && !std::isdigit(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        if (failed_ || pos_ == text_.size()) {
            failed_ = true;
            return -1;
        }
        long long value = 0;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
            value = value * 10 + (text_[pos_++] - '0');
            if (value > INT_MAX) {
                failed_ = true;
                return -1;
            }
        }
        return static_cast<int>(value);
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    bool failed_ = false;
};

} // namespace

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
        MutexLocker lock(registryMutex_);
        for (auto& [id, rx] : registry_)
            rx->requestStop();
        for (auto& [id, rx] : registry_)
            rx->stopWatchDog();
        for (CameraManager* camera : cameras_)
            camera->releaseRef();
    }
    Instance = nullptr;
    registry_.clear();
    cameras_.clear();
}

void* DiscoveryManager::queryInterface(const qvpl::QV_GUID& interfaceID)
{
    return answerQuery(interfaceID, { &qvcip::IID_CameraDiscoveryManager, &qvpl::IID_PluginInterface });
}

void DiscoveryManager::getVendorName(char* buf) const
{
    std::memcpy(buf, "it930x", 7);
}

bool DiscoveryManager::rescanDue() const
{
    if (scanPending_.load())
        return true;
    const auto elapsed
        = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::get().systemNow() - lastScan_.load());
    return elapsed > kRescanInterval;
}

int DiscoveryManager::findCameras(qvcip::CameraInfo* cameras, const char* /*localInterfaceIPAddr*/)
{
    return hostCall("findCameras", 0, [&]() -> int {
        if (rescanDue()) {
            scanPending_.store(false);
            scan_2();
            lastScan_.store(Clock::get().systemNow());
        }

        MutexLocker lock(registryMutex_);
        int count = 0;
        for (const auto& [id, rx] : registry_) {
            if (count == qvcip::kCameraArraySize)
                break;
            if (rx->hasCamera())
                cameras[count++] = rx->getCameraInfo();
        }
        return count;
    });
}

int DiscoveryManager::checkHostAddress(
    qvcip::CameraInfo* cameras, const char* /*address*/, const char* /*login*/, const char* /*password*/)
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

qvcip::BaseCameraManager* DiscoveryManager::createCameraManager(const qvcip::CameraInfo& info)
{
    return hostCall(
        "createCameraManager", static_cast<qvcip::BaseCameraManager*>(nullptr), [&]() -> qvcip::BaseCameraManager* {
            MutexLocker lock(registryMutex_);
            const auto txID = static_cast<uint16_t>(RxDevice::str2id(std::string(fieldText(info.uid))));

            CameraManager* camera = nullptr;
            for (CameraManager* candidate : cameras_) {
                if (candidate->txID() == txID) {
                    camera = candidate;
                    break;
                }
            }
            std::shared_ptr<RxDevice> serving;
            for (const auto& [id, rx] : registry_) {
                if (const std::shared_ptr<TxDevice> tx = rx->transmitter(); tx && tx->txID() == txID) {
                    serving = rx;
                    break;
                }
            }

            if (!serving) {
                makeHint(info);
                if (camera)
                    camera->detach();
                return nullptr;
            }
            // The receiver was chosen without its mutex; a camera is bound only to
            // one that still serves the transmitter once the mutex is held, and the
            // host asks again otherwise.
            if (!camera) {
                auto* created = new CameraManager(serving);
                if (!created->servedBy(serving)) {
                    created->detach();
                    created->releaseRef();
                    return nullptr;
                }
                camera = created;
                cameras_.push_back(camera);
            } else if (!camera->bind(serving)) {
                return nullptr;
            }
            camera->addRef();
            return camera;
        });
}

void DiscoveryManager::makeHint(const qvcip::CameraInfo& info)
{
    LocationReader location(fieldText(info.auxiliaryData));
    const int rxID = location.next();
    const int txID = location.next();
    const int frequency = location.next();
    if (rxID == -1 || txID == -1 || frequency == -1)
        return;
    rxHintManager.addHint(rxID, txID, channelIndex(static_cast<uint32_t>(frequency)));
    if (!registry_.contains(rxID))
        addReceiver(static_cast<unsigned int>(rxID));
}

void DiscoveryManager::addReceiver(unsigned int rxID)
{
    auto rx = std::make_shared<RxDevice>(rxID);
    rx->startWatchDog();
    registry_.emplace(static_cast<int>(rxID), std::move(rx));
}

int DiscoveryManager::getReservedModelList(char**, int*)
{
    return qvcip::NotImplemented;
}

std::map<int, std::shared_ptr<RxDevice>> DiscoveryManager::receivers() const
{
    MutexLocker lock(registryMutex_);
    return registry_;
}

std::chrono::system_clock::time_point DiscoveryManager::lastScanTime() const
{
    return lastScan_.load();
}

void DiscoveryManager::scan_2()
{
    std::vector<std::string> names;
    getRxDevNames(names);
    for (const std::string& name : names) {
        const unsigned int id = RxDevice::dev2id(name);
        // Per name, so that findCameras on another thread can list cameras
        // between two names.
        MutexLocker lock(registryMutex_);
        const auto found = registry_.find(static_cast<int>(id));
        if (found == registry_.end()) {
            addReceiver(id);
        } else if (const std::shared_ptr<RxDevice>& rx = found->second;
                   !rx->watchDogRunning() && !rx->stopRequested()) {
            // Its device failed to open: a new attempt.
            rx->startWatchDog();
        }
    }
}

} // namespace ite
