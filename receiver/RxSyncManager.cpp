#include "receiver/RxSyncManager.h"

#include <algorithm>

#include "platform/MutexLocker.h"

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
    MutexLocker guard(mutex_);
    if (findTx(locks_, txID) != locks_.end())
        return false;
    locks_.emplace_back(rxID, txID);
    return true;
}

bool RxSyncManager::unlock(int txID)
{
    MutexLocker guard(mutex_);
    const auto it = findTx(locks_, txID);
    if (it == locks_.end())
        return false;
    locks_.erase(it);
    return true;
}

int RxSyncManager::isLocked(int txID) const
{
    MutexLocker guard(mutex_);
    const auto it = findTx(locks_, txID);
    return it == locks_.end() ? -1 : it->first;
}

} // namespace ite
