#pragma once
// What an event's command is given: the event's fields as environment
// variables (QVHOST_EVENT_ and the key in capitals, any other character than
// a letter or digit as "_") beside the host's own, and the event as one
// JSON line for its standard input.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qvhost {

class EventEnvironment {
public:
    static constexpr const char* kPrefix = "QVHOST_EVENT_";

    // "KEY=VALUE" entries: inherited without any QVHOST_EVENT_ one of its
    // own, then one per field of event (an object). A text field is its
    // text up to a zero character, a number or boolean as JSON writes it,
    // null empty, an object or array its compact JSON. Of two keys that
    // give the same name, the first in the event's order counts.
    static std::vector<std::string> variables(const nlohmann::json& event, const std::vector<std::string>& inherited);

    // The name of a key's variable; empty for an empty key.
    static std::string name(const std::string& key);

    // The event on one line with its newline; text that is not UTF-8 is
    // written with replacement characters.
    static std::string line(const nlohmann::json& event);

    // The process's environment now.
    static std::vector<std::string> current();
};

} // namespace qvhost
