#pragma once
// Result codes of the host's camera operations.

namespace qvcip {

enum ResultCode : int {
    NoError = 0,
    BadEncoderNumber = -2, // encoder number out of range
    NotImplemented = -21, // operation not supported
    BufferTooSmall = -23, // value longer than the caller's buffer
    NoData = -24, // no receiver, no frame or no value
    ParamReadOnly = -40, // parameter cannot be written
    UnknownParam = -41, // unknown parameter
    InvalidParams = -42, // invalid argument or value
    OtherError = -100, // any other failure
};

} // namespace qvcip
