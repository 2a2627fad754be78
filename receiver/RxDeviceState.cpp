#include "receiver/RxDeviceState.h"

#include <cerrno>

#include "driver/DtvApi.h"
#include "driver/DtvResult.h"
#include "driver/It930x.h"
#include "rc/TxDevice.h"

namespace ite {

RxDeviceState::RxDeviceState(DevReader& deviceReader)
    : reader(deviceReader)
{
}

RxDeviceState::~RxDeviceState() = default;

// The system call's errno tells a handle that is gone from one that failed
// once.
void RxDeviceState::noteStatisticsFailure(const DtvResult& result)
{
    if (result.code != kDtvIoctlFailed) {
        // The driver answered, with an error of its own: the handle works.
        statisticsFailures.store(0);
    } else if (result.error == ENODEV) {
        statisticsFailures.store(kLostAfterFailures);
    } else {
        statisticsFailures.fetch_add(1);
    }
}

} // namespace ite
