/*
 * Keeps a mutex-guarded list of receiver and transmitter id pairs in which a transmitter id
 * appears at most once, so one receiver at a time can claim it.
 */
#include "plugin/RxSyncManager.h"

#include <algorithm>

namespace ite {

RxSyncManager rxSyncManager;

namespace {

auto findTx(auto& locks, int txID)
{
    return std::find_if(locks.begin(), locks.end(), [txID](const auto& entry) { return entry.second == txID; });
}

} // namespace

bool RxSyncManager::lock(int rxID, int txID)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Search and insertion share one hold of the mutex, so of two competing claims only the first
    // succeeds; a repeated claim by the holder fails too.
    if (findTx(locks_, txID) != locks_.end())
        return false;
    locks_.emplace_back(rxID, txID);
    return true;
}

bool RxSyncManager::unlock(int txID)
{
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = findTx(locks_, txID);
    if (it == locks_.end())
        return false;
    locks_.erase(it);
    return true;
}

int RxSyncManager::isLocked(int txID) const
{
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = findTx(locks_, txID);
    return it == locks_.end() ? -1 : it->first;
}

} // namespace ite
