#pragma once
// Reference counting shared by every object handed to the host: the object is
// born with one reference and deletes itself when the last one is released.

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "sdk/Guid.h"

namespace ite {

template <typename T> class DefaultRefCounter : public T {
public:
    int addRef() override { return static_cast<int>(refCount_.fetch_add(1) + 1); }

    int releaseRef() override
    {
        const int64_t remaining = refCount_.fetch_sub(1) - 1;
        if (remaining == 0)
            delete this;
        return static_cast<int>(remaining);
    }

protected:
    DefaultRefCounter() = default;

    // queryInterface's answer: this object with a reference added when
    // interfaceID is one of ids (compared in order), else null.
    void* answerQuery(const qvpl::QV_GUID& interfaceID, std::initializer_list<const qvpl::QV_GUID*> ids)
    {
        for (const qvpl::QV_GUID* id : ids) {
            if (interfaceID == *id) {
                addRef();
                return static_cast<T*>(this);
            }
        }
        return nullptr;
    }

private:
    std::atomic<int64_t> refCount_ { 1 };
};

} // namespace ite
