#pragma once
// Process-wide hints: per receiver, which transmitter the host last knew on
// which channel. A receiver's search tries its hints first, each at most once
// in the life of the process.

#include <map>
#include <vector>

#include "platform/Mutex.h"

namespace ite {

class RxHintManager {
public:
    struct HintInfo {
        HintInfo(int tx, int ch)
            : txID(tx)
            , channel(ch)
        {
        }

        int txID;
        int channel; // channel table index, or -1 when not in the table
        bool used = false;
    };

    // Moves an existing hint for the transmitter to the new channel (keeping
    // its used mark), or appends a new one.
    void addHint(int rxID, int txID, int channel);
    // Marks the receiver's hint for the transmitter used; false when there is
    // none, it names another channel, or it was used already.
    bool useHint(int rxID, int txID, int channel);
    std::vector<HintInfo> getHintsByRx(int rxID) const;

private:
    // Guards hints_. Innermost, like the scan-lock table's mutex.
    mutable Mutex mutex_;
    std::map<int, std::vector<HintInfo>> hints_ GUARDED_BY(mutex_);
};

extern RxHintManager rxHintManager;

} // namespace ite
