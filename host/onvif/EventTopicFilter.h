#pragma once
// The topics a subscription asked for: the TopicExpressions of its Filter,
// in the concrete-set dialect ("tns1:VideoSource/SignalLoss|tns1:Media//."),
// their prefixes resolved where the request declared them. Without a topic
// expression every topic passes; a message-content filter is not applied.

#include <string>
#include <vector>

#include <pugixml.hpp>

namespace qvhost {

class EventTopicFilter {
public:
    // Every topic.
    EventTopicFilter() = default;
    // The Filter element of a request (null: every topic).
    static EventTopicFilter of(const pugi::xml_node& filter);

    // topic as the messages name it, "tns1:Media/ProfileChanged".
    bool passes(const std::string& topic) const;

private:
    struct Path {
        std::string topic; // normalised to the messages' prefixes
        bool descendants = false; // "//." at its end
    };
    bool all_ = true;
    std::vector<Path> paths_;
};

} // namespace qvhost
