#include "host/app/ServerList.h"

namespace qvhost {

void ServerList::add(Server server)
{
    servers_.push_back(std::move(server));
}

bool ServerList::start(std::string& error)
{
    for (; started_ < servers_.size(); ++started_)
        if (!servers_[started_].start(error))
            return false;
    return true;
}

void ServerList::stop()
{
    while (started_ > 0)
        servers_[--started_].stop();
}

} // namespace qvhost
