// Libraries that a host may be pointed at by mistake: one without the entry
// function, one whose entry object offers no discovery interface.

#include "sdk/PluginInterface.h"
#include "tests/host/CountedObject.h"

#ifdef QVHOST_TEST_NO_INTERFACE

namespace {

class Stranger : public qvhost::test::CountedObject<qvpl::PluginInterface> {
public:
    void* queryInterface(const qvpl::QV_GUID&) override { return nullptr; }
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
