#include "driver/DevStream.h"

#include "driver/DtvApi.h"
#include "driver/DtvException.h"
#include "driver/It930x.h"

namespace ite {

DevStream::DevStream(It930x& owner)
    : owner_(&owner)
{
    const unsigned long result = DTV_StartCapture(owner_->handle());
    if (result != kDtvSuccess)
        throw DtvException("DTV_StartCapture", static_cast<int>(result));
}

DevStream::~DevStream()
{
    DTV_StopCapture(owner_->handle());
}

} // namespace ite
