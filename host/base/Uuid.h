#pragma once
// Random (version 4) UUIDs, as the endpoint references of the cameras that
// the gateway announces.

#include <string>

namespace qvhost {

class Uuid {
public:
    // "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" in lower case, from the
    // system's random source.
    static std::string random();
    // True for the 8-4-4-4-12 hexadecimal form.
    static bool valid(const std::string& text);
};

} // namespace qvhost
