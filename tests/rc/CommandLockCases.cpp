// Compiled by the CommandLockAnalysis tests with clang's lock analysis as
// errors, never linked: as it stands it builds and sends commands the way the
// receiver and the field tool do and must compile clean; each FAULT_ macro
// leaves out one lock that the analysis must then ask for.

#include <cstdint>
#include <memory>

#include "platform/MutexLocker.h"
#include "rc/CommandBuilder.h"
#include "rc/TxDevice.h"

namespace {

[[maybe_unused]] bool changeChannel(ite::TxDevice& tx, unsigned int channel)
{
#ifndef FAULT_BuildWithoutCommandMutex
    ite::MutexLocker commandLock(tx.commandMutex());
#endif
    return tx.mkSetChannel(channel) != nullptr;
}

// The receiver reaches its transmitter through a shared pointer.
[[maybe_unused]] bool updateOsd(const std::shared_ptr<ite::TxDevice>& tx)
{
#ifndef FAULT_BuildThroughPointerWithoutCommandMutex
    ite::MutexLocker commandLock(tx->commandMutex());
#endif
    const ite::RcCommand* command = tx->mkSetOSD(0);
    return command && tx->mkRcCmd(0x0001) && tx->mkSetEncoderParams(0, 25, 4000);
}

[[maybe_unused]] std::size_t buildDirectly(ite::TxDevice& tx)
{
    ite::MutexLocker commandLock(tx.commandMutex());
    {
#ifndef FAULT_BuilderWithoutResponseMutex
        ite::MutexLocker responseLock(tx.responseMutex());
#endif
        makeRcCommand(&tx, 0x0001);
    }
#ifdef FAULT_ReadOutgoingWithoutCommandMutex
    commandLock.unlock();
#endif
    return tx.outgoingCommand().size();
}

} // namespace
