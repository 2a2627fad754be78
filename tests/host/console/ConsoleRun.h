#pragma once
// qvhost run with the web console on a free loopback port, over the sim
// library and the host tests' air, with an HTTP client to it and a way to
// wait for what the console shows.

#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tests/host/FreePort.h"
#include "tests/host/HostPaths.h"
#include "tests/host/HostProcess.h"
#include "tests/host/TempFolder.h"
#include "tests/support/Eventually.h"

namespace qvhost::test {

class ConsoleRun {
public:
    explicit ConsoleRun(const TempFolder& folder, std::vector<std::string> extra = {})
        : port_(freeLoopbackPort())
        , report_(folder / "report.txt")
    {
        std::vector<std::string> args { "run", "--plugin", kSimPlugin, "--out", folder / "out", "--http",
            std::to_string(port_) };
        args.insert(args.end(), extra.begin(), extra.end());
        host_ = std::make_unique<HostProcess>(kQvhost, args, simEnvironment(report_));
        client_ = std::make_unique<httplib::Client>("127.0.0.1", port_);
        client_->set_connection_timeout(5);
        client_->set_read_timeout(20);
    }

    // True when qvhost printed the console's address.
    bool listening() { return host_->waitForOutput("qvhost: console at " + url(), std::chrono::seconds(30)); }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    httplib::Client& client() { return *client_; }
    HostProcess& host() { return *host_; }
    const std::string& report() const { return report_; }

    // Polls the camera table until it satisfies ready or the time is up;
    // the last table read.
    nlohmann::json waitForTable(const std::function<bool(const nlohmann::json&)>& ready, std::chrono::seconds limit)
    {
        nlohmann::json table;
        ite::test::eventually(
            [&] {
                const auto result = client_->Get("/api/cameras");
                if (!result || result->status != 200)
                    return false;
                table = nlohmann::json::parse(result->body, nullptr, false);
                return !table.is_discarded() && ready(table);
            },
            limit, std::chrono::milliseconds(250));
        return table;
    }

    // Interrupts qvhost and waits for its end: its exit code.
    std::optional<int> stop()
    {
        host_->signal(SIGINT);
        return host_->wait(std::chrono::seconds(30));
    }

private:
    int port_;
    std::string report_;
    std::unique_ptr<HostProcess> host_;
    std::unique_ptr<httplib::Client> client_;
};

// The table's camera of this id, or null.
inline const nlohmann::json* tableCamera(const nlohmann::json& table, const std::string& id)
{
    if (!table.contains("cameras"))
        return nullptr;
    for (const nlohmann::json& camera : table["cameras"])
        if (camera["id"] == id)
            return &camera;
    return nullptr;
}

// True when every encoder of the camera has delivered frames over the last
// second.
inline bool streaming(const nlohmann::json& table, const std::string& id)
{
    const nlohmann::json* camera = tableCamera(table, id);
    if (!camera)
        return false;
    for (const nlohmann::json& encoder : (*camera)["encoders"])
        if (encoder["framesPerSecond"].get<double>() <= 0.0)
            return false;
    return true;
}

} // namespace qvhost::test
