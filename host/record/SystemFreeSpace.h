#pragma once
// The free space of a folder's file system as statvfs gives it.

#include "host/record/FreeSpace.h"

namespace qvhost {

class SystemFreeSpace : public FreeSpace {
public:
    std::optional<Figures> of(const std::string& folder) const override;
    // The one every run uses.
    static const SystemFreeSpace& instance();
};

} // namespace qvhost
