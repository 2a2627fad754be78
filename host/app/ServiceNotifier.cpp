#include "host/app/ServiceNotifier.h"

#include <systemd/sd-daemon.h>

namespace qvhost {

ServiceNotifier::ServiceNotifier()
{
    uint64_t interval = 0;
    watchdog_ = sd_watchdog_enabled(0, &interval) > 0;
}

void ServiceNotifier::ready(const std::string& status)
{
    status_ = status;
    sd_notify(0, ("READY=1\nSTATUS=" + status).c_str());
}

void ServiceNotifier::status(const std::string& text)
{
    if (text == status_)
        return;
    status_ = text;
    sd_notify(0, ("STATUS=" + text).c_str());
}

void ServiceNotifier::alive()
{
    // The main loop comes round every second, well within any watchdog
    // period a unit sets.
    if (watchdog_)
        sd_notify(0, "WATCHDOG=1");
}

void ServiceNotifier::stopping()
{
    sd_notify(0, "STOPPING=1\nSTATUS=stopping");
}

} // namespace qvhost
