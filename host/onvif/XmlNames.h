#pragma once
// Namespace-aware reading of pugixml nodes: the local name, the namespace a
// prefix stands for at a node, and the children of a given local name.

#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace qvhost {

class XmlNames {
public:
    // "Probe" of "d:Probe".
    static std::string_view localName(const pugi::xml_node& node);
    // The namespace of the node's own name, from the xmlns declarations on
    // it and its ancestors; empty when undeclared.
    static std::string namespaceOf(const pugi::xml_node& node);
    // The namespace that prefix (empty: the default) stands for at node.
    static std::string resolve(const pugi::xml_node& node, std::string_view prefix);
    // The first element child with this local name, whatever its prefix.
    static pugi::xml_node child(const pugi::xml_node& node, std::string_view local);
    // Text with &, <, >, " and ' escaped for element and attribute content.
    static std::string escape(std::string_view text);
};

} // namespace qvhost
