#pragma once
// The reference counting of the test plug-ins' objects, with a count of the
// objects alive, so that a plug-in can tell what the host failed to release.

#include <atomic>
#include <initializer_list>

#include "sdk/Guid.h"

namespace qvhost::test {

inline std::atomic<int> objectsAlive { 0 };

template <typename Interface> class CountedObject : public Interface {
public:
    CountedObject() { ++objectsAlive; }
    ~CountedObject() override { --objectsAlive; }
    int addRef() override { return ++count_; }
    int releaseRef() override
    {
        const int left = --count_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // This object with one more reference when id is one of ids.
    void* answer(const qvpl::QV_GUID& id, std::initializer_list<qvpl::QV_GUID> ids)
    {
        for (const qvpl::QV_GUID& known : ids)
            if (id == known) {
                addRef();
                return this;
            }
        return nullptr;
    }

private:
    std::atomic<int> count_ { 1 };
};

} // namespace qvhost::test
