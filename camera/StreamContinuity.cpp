#include "camera/StreamContinuity.h"

namespace ite {

bool StreamContinuity::afterGap(uint64_t run)
{
    const uint64_t previous = last_.exchange(run);
    return previous != 0 && previous != run;
}

} // namespace ite
