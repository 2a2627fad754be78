#pragma once
// Reference counting shared by every object handed to the host: the object is
// born with one reference and deletes itself when the last one is released.

#include <atomic>
#include <cstdint>

namespace ite {

template <typename T>
class DefaultRefCounter : public T {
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

private:
    std::atomic<int64_t> refCount_{1};
};

} // namespace ite
