#include "host/session/ResultText.h"

#include "sdk/ResultCodes.h"

namespace qvhost {

const char* resultText(int code)
{
    switch (code) {
    case qvcip::NoError:
        return "ok";
    case qvcip::BadEncoderNumber:
        return "encoder number out of range";
    case qvcip::NotImplemented:
        return "not supported";
    case qvcip::BufferTooSmall:
        return "value longer than the buffer";
    case qvcip::NoData:
        return "no value";
    case qvcip::ParamReadOnly:
        return "parameter cannot be written";
    case qvcip::UnknownParam:
        return "unknown parameter";
    case qvcip::InvalidParams:
        return "invalid value";
    default:
        return "failure";
    }
}

} // namespace qvhost
