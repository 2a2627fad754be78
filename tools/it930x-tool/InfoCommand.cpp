#include "tools/it930x-tool/InfoCommand.h"

#include <cstdio>

#include "platform/MutexLocker.h"
#include "rc/TxDevice.h"
#include "tools/it930x-tool/Console.h"
#include "tools/it930x-tool/ExitCode.h"
#include "tools/it930x-tool/TextTable.h"
#include "tools/it930x-tool/TransmitterSession.h"

namespace ite::tool {

namespace {

std::string text(const RCString& string)
{
    return std::string(string.view());
}

} // namespace

ExitCode InfoCommand::run(const Options& options, Console& console)
{
    TransmitterSession session(options.receiver, options.channel, options.txID);
    session.configure();

    TxDevice& tx = session.transmitter();
    TextTable table({ "FIELD", "VALUE" });
    {
        // The stream reader's drain may still parse an unasked message.
        MutexLocker lock(tx.responseMutex());
        const auto& information = tx.system.information;
        table.add({ "manufacturer", text(information.manufactureName) });
        table.add({ "model", text(information.modelName) });
        table.add({ "firmware", text(information.firmwareVersion) });
        table.add({ "serial number", text(information.serialNumber) });
        table.add({ "hardware id", text(information.hardwareId) });
        table.add({ "OSD text", text(tx.system.osd.text) });
    }
    std::fflush(stdout);
    std::fprintf(console.out(), "%s: %s: configured, %u replies\n", session.receiver().name().c_str(),
        session.name().c_str(), tx.responsesCount());
    table.print(console.out(), 2);
    return ExitCode::Ok;
}

} // namespace ite::tool
