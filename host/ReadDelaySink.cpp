#include "host/ReadDelaySink.h"

#include "host/StopSignal.h"

namespace qvhost {

void ReadDelaySink::frame(const DeliveredFrame&)
{
    StopSignal::waitFor(delay_);
}

} // namespace qvhost
