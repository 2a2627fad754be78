#pragma once
// A discovery manager over emulated receivers and transmitters on the fast
// clock, as a host sees it: the test plugs receivers in, puts transmitters
// on the air and polls. The manager is released before the air is cleared;
// the scan locks its receivers took are given back, so the tests of one
// process do not see each other's transmitters as taken.

#include <memory>
#include <set>
#include <vector>

#include "plugin/DiscoveryManager.h"
#include "receiver/RxDevice.h"
#include "receiver/RxSyncManager.h"
#include "sdk/CameraInfo.h"
#include "tests/support/ReceiverFixture.h"

namespace ite::test {

class DiscoveryFixture : public ReceiverFixture {
protected:
    void TearDown() override
    {
        release();
        for (const uint16_t txID : onAir_)
            rxSyncManager.unlock(txID);
        ReceiverFixture::TearDown();
    }

    // Created on first use, after the test has set up the air.
    DiscoveryManager& manager()
    {
        if (!manager_)
            manager_ = new DiscoveryManager();
        return *manager_;
    }
    // Released as the host releases it.
    void release()
    {
        if (manager_)
            manager_->releaseRef();
        manager_ = nullptr;
    }

    // A transmitter without video that announces itself, as the receivers'
    // search needs.
    std::shared_ptr<sim::Transmitter> onAir(uint16_t id, int channel, const std::map<uint16_t, uint8_t>& heardBy)
    {
        onAir_.insert(id);
        return beacon(id, channel, heardBy);
    }

    // One poll of the host: the records listed.
    std::vector<qvcip::CameraInfo> poll()
    {
        const int n = manager().findCameras(cameras_.get(), "0.0.0.0");
        return std::vector<qvcip::CameraInfo>(cameras_.get(), cameras_.get() + n);
    }
    // Polls until n cameras are listed.
    std::vector<qvcip::CameraInfo> pollFor(std::size_t n)
    {
        std::vector<qvcip::CameraInfo> listed;
        eventually([&] { return (listed = poll()).size() == n; });
        return listed;
    }

    std::shared_ptr<RxDevice> registered(int rxID) const
    {
        const auto receivers = manager_->receivers();
        const auto found = receivers.find(rxID);
        return found == receivers.end() ? nullptr : found->second;
    }

    static qvcip::CameraInfo record(const char* identity, const char* location)
    {
        qvcip::CameraInfo info;
        std::snprintf(info.uid, sizeof info.uid, "%s", identity);
        std::snprintf(info.auxiliaryData, sizeof info.auxiliaryData, "%s", location);
        return info;
    }

    DiscoveryManager* manager_ = nullptr;

private:
    std::set<uint16_t> onAir_;
    std::unique_ptr<qvcip::CameraInfo[]> cameras_ = std::make_unique<qvcip::CameraInfo[]>(qvcip::kCameraArraySize);
};

} // namespace ite::test
