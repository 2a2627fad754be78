// Libraries that a host may be pointed at by mistake: one without the entry
// function, one whose entry object offers no discovery interface.

#include "sdk/PluginInterface.h"

#ifdef QVHOST_TEST_NO_INTERFACE

namespace {

class Stranger : public qvpl::PluginInterface {
public:
    void* queryInterface(const qvpl::QV_GUID&) override { return nullptr; }
    int addRef() override { return ++count_; }
    int releaseRef() override
    {
        const int left = --count_;
        if (left == 0)
            delete this;
        return left;
    }

private:
    int count_ = 1;
};

} // namespace

extern "C" qvpl::PluginInterface* createQVPluginInstance()
{
    return new Stranger;
}

#else

extern "C" int notTheEntryFunction()
{
    return 0;
}

#endif
