#pragma once
// The root of every object the host receives from a plug-in.

#include "sdk/Guid.h"

namespace qvpl {

class PluginInterface {
public:
    virtual ~PluginInterface() = default;

    // Returns this object with one more reference for a known id, else null.
    virtual void* queryInterface(const QV_GUID& interfaceID) = 0;
    virtual int addRef() = 0;
    virtual int releaseRef() = 0;
};

} // namespace qvpl
