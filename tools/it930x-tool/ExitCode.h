#pragma once
// What the diagnostics tool's exit status says: one code per cause, so that
// a script can tell a missing receiver from a silent channel.

namespace ite::tool {

enum class ExitCode : int {
    Ok = 0,
    DeviceError = 1, // a receiver request or stream read failed
    Usage = 2, // the command line is wrong
    NoReceiver = 3, // no such receiver node
    NoLock = 4, // the tuner did not lock on the channel
    NoTransmitter = 5, // no transmitter heard on the channel
    NoReply = 6, // the transmitter did not answer
    Busy = 7, // the receiver is open in another process
    Refused = 8, // the transmitter refused a change
    FileError = 9, // the output file could not be written
};

inline int toInt(ExitCode code)
{
    return static_cast<int>(code);
}

} // namespace ite::tool
