#include "host/session/ParamDescription.h"

#include <sstream>

#include <pugixml.hpp>

namespace qvhost {

std::vector<std::string> ParamDescription::Param::rangeItems() const
{
    std::vector<std::string> items;
    if (range.empty())
        return items;
    std::stringstream text(range);
    std::string item;
    while (std::getline(text, item, ','))
        items.push_back(item);
    return items;
}

std::optional<ParamDescription> ParamDescription::parse(const char* xml, std::string* error)
{
    if (!xml) {
        if (error)
            *error = "no description";
        return std::nullopt;
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_string(xml);
    if (!parsed) {
        if (error)
            *error = std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset);
        return std::nullopt;
    }
    const pugi::xml_node parameters = doc.child("plugin").child("parameters");
    if (!parameters) {
        if (error)
            *error = "no <plugin><parameters> element";
        return std::nullopt;
    }
    ParamDescription description;
    for (const pugi::xml_node group : parameters.children("group")) {
        Group entry { group.attribute("name").value(), {} };
        for (const pugi::xml_node param : group.children("param")) {
            entry.params.push_back(
                { param.attribute("id").value(), param.attribute("name").value(), param.attribute("dataType").value(),
                    std::string(param.attribute("readOnly").value()) == "true", param.attribute("range").value() });
        }
        description.groups_.push_back(std::move(entry));
    }
    return description;
}

const ParamDescription::Param* ParamDescription::find(const std::string& id) const
{
    for (const Group& group : groups_)
        for (const Param& param : group.params)
            if (param.id == id)
                return &param;
    return nullptr;
}

} // namespace qvhost
