#include "tools/it930x-tool/ListCommand.h"

#include <cstring>
#include <string>

#include <nlohmann/json.hpp>

#include "driver/IteDriverInfo.h"
#include "tools/it930x-tool/Console.h"
#include "tools/it930x-tool/ExitCode.h"
#include "tools/it930x-tool/ReceiverNodes.h"
#include "tools/it930x-tool/TextTable.h"
#include "tools/it930x-tool/ToolError.h"
#include "tools/it930x-tool/ToolReceiver.h"

namespace ite::tool {

namespace {

// A fixed-width driver text: it has no terminator when it fills its field.
template <std::size_t N> std::string text(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

struct Row {
    uint16_t id = 0;
    std::string status = "ok";
    IteDriverInfo info {};
};

Row inspect(uint16_t id)
{
    Row row;
    row.id = id;
    try {
        ToolReceiver receiver(id);
        row.info = receiver.device().rxInfo();
    } catch (const ToolError& error) {
        row.status = error.code() == ExitCode::Busy ? "busy" : error.what();
    }
    return row;
}

std::string firmware(const IteDriverInfo& info)
{
    return text(info.firmwareVersion1) + "-" + text(info.firmwareVersion2);
}

} // namespace

ExitCode ListCommand::run(const Options& options, Console& console)
{
    const std::vector<uint16_t> ids = ReceiverNodes::present();
    if (ids.empty())
        throw ToolError(ExitCode::NoReceiver, "no receiver: no usb-it930x node in /dev");

    std::vector<Row> rows;
    for (const uint16_t id : ids)
        rows.push_back(inspect(id));

    if (options.json) {
        nlohmann::json list = nlohmann::json::array();
        for (const Row& row : rows) {
            nlohmann::json entry { { "receiver", row.id }, { "node", ReceiverNodes::path(row.id) },
                { "status", row.status } };
            if (row.status == "ok") {
                entry["driverVersion"] = text(row.info.driverVersion);
                entry["apiVersion"] = text(row.info.apiVersion);
                entry["firmwareVersion"] = firmware(row.info);
                entry["company"] = text(row.info.company);
                entry["model"] = text(row.info.model);
            }
            list.push_back(entry);
        }
        std::fprintf(console.out(), "%s\n", list.dump(2).c_str());
        return ExitCode::Ok;
    }

    TextTable table({ "RX", "NODE", "STATUS", "DRIVER", "API", "FIRMWARE", "COMPANY", "MODEL" });
    for (const Row& row : rows) {
        const bool open = row.status == "ok";
        table.add({ std::to_string(row.id), ReceiverNodes::path(row.id), row.status,
            open ? text(row.info.driverVersion) : "", open ? text(row.info.apiVersion) : "",
            open ? firmware(row.info) : "", open ? text(row.info.company) : "", open ? text(row.info.model) : "" });
    }
    table.print(console.out());
    return ExitCode::Ok;
}

} // namespace ite::tool
