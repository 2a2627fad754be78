#include "driver/IteDriverInfo.h"

#include <cstring>

#include "driver/DtvApi.h"
#include "driver/DtvRequests.h"

namespace ite {

namespace {

template <std::size_t Width> void copyText(char (&field)[Width], const DtvDriverInformation& record, dtv::Text text)
{
    // Up to the driver's terminator or the field's end; the rest stays zero.
    const char* source = reinterpret_cast<const char*>(record.bytes) + text.offset;
    std::memcpy(field, source, ::strnlen(source, Width));
}

} // namespace

void IteDriverInfo::assign(const DtvDriverInformation& record)
{
    using Info = dtv::GetDriverInformation;
    static_assert(Info::driverVersion.width == sizeof driverVersion);
    static_assert(Info::apiVersion.width == sizeof apiVersion);
    static_assert(Info::firmwareVersion1.width == sizeof firmwareVersion1);
    static_assert(Info::firmwareVersion2.width == sizeof firmwareVersion2);
    static_assert(Info::company.width == sizeof company);
    static_assert(Info::model.width == sizeof model);

    *this = IteDriverInfo {};
    copyText(driverVersion, record, Info::driverVersion);
    copyText(apiVersion, record, Info::apiVersion);
    copyText(firmwareVersion1, record, Info::firmwareVersion1);
    copyText(firmwareVersion2, record, Info::firmwareVersion2);
    copyText(company, record, Info::company);
    copyText(model, record, Info::model);
}

} // namespace ite
