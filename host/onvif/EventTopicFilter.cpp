#include "host/onvif/EventTopicFilter.h"

#include <cctype>

#include "host/onvif/EventMessage.h"
#include "host/onvif/XmlNames.h"

namespace qvhost {

namespace {

std::string trimmed(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    std::size_t from = 0;
    while (from < text.size() && std::isspace(static_cast<unsigned char>(text[from])))
        ++from;
    return text.substr(from);
}

// The messages' prefix for the namespace of a topic's first step; empty for
// a namespace no topic of ours is in.
std::string prefixFor(const std::string& ns)
{
    if (ns == EventMessage::kOnvifTopics)
        return "tns1";
    if (ns == EventMessage::kGatewayTopics)
        return "qvh";
    return {};
}

} // namespace

EventTopicFilter EventTopicFilter::of(const pugi::xml_node& filter)
{
    EventTopicFilter result;
    if (!filter)
        return result;
    for (pugi::xml_node expression = filter.first_child(); expression; expression = expression.next_sibling()) {
        if (expression.type() != pugi::node_element || XmlNames::localName(expression) != "TopicExpression")
            continue;
        result.all_ = false;
        std::string text = expression.text().get();
        std::size_t start = 0;
        while (start <= text.size()) {
            const std::size_t bar = std::min(text.find('|', start), text.size());
            std::string one = trimmed(text.substr(start, bar - start));
            start = bar + 1;
            Path path;
            if (one.size() >= 3 && one.compare(one.size() - 3, 3, "//.") == 0) {
                path.descendants = true;
                one.resize(one.size() - 3);
            }
            // The first step's prefix names the namespace; later steps'
            // prefixes (some clients repeat it) are dropped.
            std::string normal;
            std::size_t step = 0;
            bool known = true;
            while (step <= one.size() && known) {
                const std::size_t slash = std::min(one.find('/', step), one.size());
                std::string name = one.substr(step, slash - step);
                const std::size_t colon = name.find(':');
                if (normal.empty()) {
                    const std::string prefix = prefixFor(XmlNames::resolve(expression,
                        colon == std::string::npos ? std::string_view() : std::string_view(name).substr(0, colon)));
                    known = !prefix.empty();
                    normal = prefix + ":" + name.substr(colon == std::string::npos ? 0 : colon + 1);
                } else {
                    normal += "/" + name.substr(colon == std::string::npos ? 0 : colon + 1);
                }
                step = slash + 1;
            }
            if (known && !one.empty()) {
                path.topic = normal;
                result.paths_.push_back(path);
            }
        }
    }
    return result;
}

bool EventTopicFilter::passes(const std::string& topic) const
{
    if (all_)
        return true;
    for (const Path& path : paths_) {
        if (topic == path.topic)
            return true;
        if (path.descendants && topic.size() > path.topic.size() && topic.compare(0, path.topic.size(), path.topic) == 0
            && topic[path.topic.size()] == '/')
            return true;
    }
    return false;
}

} // namespace qvhost
