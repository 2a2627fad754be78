#pragma once
// How the status view and the summary word the camera's signal presence,
// the same in both: "yes" and "no" for the parameter's "true" and "false".

#include <string>

namespace qvhost {

struct PresenceText {
    static std::string of(const std::string& present)
    {
        return present == "true" ? "yes" : present == "false" ? "no" : present;
    }
};

} // namespace qvhost
