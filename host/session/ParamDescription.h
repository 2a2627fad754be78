#pragma once
// A camera's advanced parameters as its description XML lists them: groups
// of parameters with their names, types, read-only marks and ranges.

#include <optional>
#include <string>
#include <vector>

namespace qvhost {

class ParamDescription {
public:
    struct Param {
        std::string id;
        std::string name;
        std::string dataType;
        bool readOnly = false;
        std::string range;
        // The choices of an enumeration, or the two bounds of a number.
        std::vector<std::string> rangeItems() const;
    };
    struct Group {
        std::string name;
        std::vector<Param> params;
    };

    // Parses the text; nothing (and *error) when it is not well-formed XML of
    // the expected shape.
    static std::optional<ParamDescription> parse(const char* xml, std::string* error = nullptr);

    const std::vector<Group>& groups() const { return groups_; }
    const Param* find(const std::string& id) const;

private:
    std::vector<Group> groups_;
};

} // namespace qvhost
