#pragma once
// The pair of strings that begins every command: the credentials of a request
// or the strings a transmitter put into its reply.

#include "rc/RCString.h"

struct Security {
    RCString userName;
    RCString password;
};

namespace rc {

template <class V> void describe(V& v, Security& s)
{
    v.string("userName", s.userName);
    v.string("password", s.password);
}

} // namespace rc
