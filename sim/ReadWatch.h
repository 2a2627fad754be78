#pragma once
// Told of every read the emulated receivers serve, on the reading thread,
// just before and just after it: a benchmark watches the plug-in's device
// reads this way, whichever way the plug-in reaches them.

#include <sys/types.h>

namespace ite::sim {

class ReadWatch {
public:
    virtual ~ReadWatch() = default;
    virtual void before() = 0;
    // result: the read's byte count, or -1 (errno set) on failure.
    virtual void after(int fd, const void* buffer, ssize_t result) = 0;
};

} // namespace ite::sim
