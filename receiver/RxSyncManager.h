#pragma once
// Process-wide scan locks: a transmitter is served by at most one receiver at
// a time. A receiver takes the transmitter's lock before streaming from it
// and gives it back when it lets the transmitter go.

#include <list>
#include <utility>

#include "platform/Mutex.h"

namespace ite {

class RxSyncManager {
public:
    // False when anyone, the same receiver included, holds the transmitter.
    bool lock(int rxID, int txID);
    bool unlock(int txID);
    // The receiver holding the transmitter, or -1.
    int isLocked(int txID) const;

private:
    // (receiver id, transmitter id) in the order the locks were taken.
    std::list<std::pair<int, int>> locks_ GUARDED_BY(mutex_);
    // Guards locks_. Innermost: may be taken under a receiver or the registry
    // mutex, never the other way round.
    mutable Mutex mutex_;
};

extern RxSyncManager rxSyncManager;

} // namespace ite
