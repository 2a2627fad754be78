#include "host/session/SessionList.h"

namespace qvhost {

CameraSession* SessionList::find(const std::string& id) const
{
    const auto it = byID_.find(id);
    return it == byID_.end() ? nullptr : it->second;
}

void SessionList::add(std::unique_ptr<CameraSession> session)
{
    byID_[session->id()] = session.get();
    ordered_.push_back(std::move(session));
}

std::vector<const CameraSession*> SessionList::view() const
{
    std::vector<const CameraSession*> list;
    for (const auto& session : ordered_)
        list.push_back(session.get());
    return list;
}

void SessionList::clear()
{
    byID_.clear();
    ordered_.clear();
}

} // namespace qvhost
