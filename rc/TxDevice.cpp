#include "rc/TxDevice.h"

namespace ite {

namespace {

constexpr std::size_t kCommandReserve = 256;

} // namespace

TxDevice::TxDevice()
{
    outgoing_.reserve(kCommandReserve);
}

Security& TxDevice::rc_security()
{
    replySecurity_.userName.clear();
    replySecurity_.password.clear();
    return replySecurity_;
}

bool TxDevice::rc_checkSecurity(Security&)
{
    return true;
}

unsigned char* TxDevice::rc_getBuffer(unsigned int n)
{
    outgoing_.bytes().resize(n);
    return outgoing_.bytes().data();
}

unsigned int TxDevice::rc_command(unsigned char*, unsigned int n)
{
    outgoing_.bytes().resize(n);
    return 0;
}

} // namespace ite
