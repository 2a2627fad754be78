#pragma once
// The console's page, script and style sheet, built into the binary from
// host/console/page/.

#include <string_view>

namespace qvhost {

class ConsolePage {
public:
    // The page; "{{token}}" stands where the run's request token goes.
    static std::string_view html();
    static std::string_view script();
    static std::string_view style();
};

} // namespace qvhost
