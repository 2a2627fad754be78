#include "host/stream/ReadDelaySink.h"

#include "host/base/StopSignal.h"

namespace qvhost {

void ReadDelaySink::frame(const DeliveredFrame&)
{
    StopSignal::waitFor(delay_);
}

} // namespace qvhost
