/*
 * Keeps one hint per transmitter in each receiver's list, all behind one mutex; a used hint stays
 * used, since nothing here clears or removes it.
 */
#include "receiver/RxHintManager.h"

#include <algorithm>

#include "platform/MutexLocker.h"

namespace ite {

RxHintManager rxHintManager;

namespace {

// The result points into the vector, so it holds only under the caller's lock and until the next
// append.
RxHintManager::HintInfo* findTx(std::vector<RxHintManager::HintInfo>& hints, int txID)
{
    const auto it = std::find_if(hints.begin(), hints.end(), [txID](const auto& hint) { return hint.txID == txID; });
    return it == hints.end() ? nullptr : &*it;
}

} // namespace

void RxHintManager::addHint(int rxID, int txID, int channel)
{
    MutexLocker guard(mutex_);
    std::vector<HintInfo>& hints = hints_[rxID];
    if (HintInfo* hint = findTx(hints, txID))
        hint->channel = channel;
    else
        hints.emplace_back(txID, channel);
}

bool RxHintManager::useHint(int rxID, int txID, int channel)
{
    MutexLocker guard(mutex_);
    HintInfo* hint = findTx(hints_[rxID], txID);
    // Check and mark share one lock, so two callers racing for a hint cannot both get true.
    if (!hint || hint->channel != channel || hint->used)
        return false;
    hint->used = true;
    return true;
}

std::vector<RxHintManager::HintInfo> RxHintManager::getHintsByRx(int rxID) const
{
    MutexLocker guard(mutex_);
    const auto it = hints_.find(rxID);
    return it == hints_.end() ? std::vector<HintInfo> {} : it->second;
}

} // namespace ite
