#pragma once
// The cameras of one run, by id, in the order they were first bound; the
// list owns them.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/session/CameraSession.h"

namespace qvhost {

class SessionList {
public:
    CameraSession* find(const std::string& id) const;
    void add(std::unique_ptr<CameraSession> session);
    const std::vector<std::unique_ptr<CameraSession>>& all() const { return ordered_; }
    std::vector<const CameraSession*> view() const;
    // Releases every camera: its readers, its encoders, its camera object.
    void clear();

private:
    std::map<std::string, CameraSession*> byID_;
    std::vector<std::unique_ptr<CameraSession>> ordered_;
};

} // namespace qvhost
