/*
 * Ties capture on the owner's handle to this object's lifetime.
 */
#include "driver/DevStream.h"

#include "driver/DtvApi.h"
#include "driver/DtvCalls.h"
#include "driver/DtvException.h"
#include "driver/It930x.h"

namespace ite {

DevStream::DevStream(It930x& owner)
    : owner_(&owner)
{
    const DtvResult result = dtv::request([&] { return DTV_StartCapture(owner_->handle()); });
    // Throwing from the constructor skips the destructor, so a failed start sends no stop request.
    if (!result.ok())
        throw DtvException("DTV_StartCapture", static_cast<int>(result.code), result.error);
}

DevStream::~DevStream()
{
    DTV_StopCapture(owner_->handle());
}

} // namespace ite
