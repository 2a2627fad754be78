#pragma once
// Tells the service manager how the run goes: ready once the plug-in is
// loaded and the servers listen, a status line with the cameras streaming,
// the watchdog's keep-alive from the main loop, and stopping. Outside a
// service (no NOTIFY_SOCKET) every call does nothing.

#include <string>

namespace qvhost {

class ServiceNotifier {
public:
    ServiceNotifier();

    void ready(const std::string& status);
    // Sends the status only when it changed.
    void status(const std::string& text);
    // Keeps the service manager's watchdog from ending the process; sent only
    // when the manager asked for it (WatchdogSec=).
    void alive();
    void stopping();

private:
    bool watchdog_ = false;
    std::string status_;
};

} // namespace qvhost
