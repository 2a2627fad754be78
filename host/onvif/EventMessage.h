#pragma once
// One notification of the event service: its topic, when it happened, the
// property operation when its topic is a property, and the source and data
// items that say which instance it is and what it holds.

#include <chrono>
#include <string>
#include <vector>

namespace qvhost {

class EventMessage {
public:
    enum class Operation { none, initialized, changed, deleted };

    struct Item {
        std::string name;
        std::string value;
        bool operator==(const Item&) const = default;
    };

    // The namespaces of the topics' prefixes: ONVIF's own and this gateway's.
    static constexpr const char* kOnvifTopics = "http://www.onvif.org/ver10/topics";
    static constexpr const char* kGatewayTopics = "urn:qvhost:events:topics";
    static constexpr const char* kNotificationNamespace = "http://docs.oasis-open.org/wsn/b-2";
    // The namespace declarations a NotificationMessage needs beyond the
    // envelope's (tt): wsnt, wsa, tns1 and qvh.
    static const char* declarations();

    std::string topic; // "tns1:VideoSource/SignalLoss"
    std::chrono::system_clock::time_point utcTime;
    Operation operation = Operation::none;
    std::vector<Item> source;
    std::vector<Item> data;

    // The same property instance: topic and source.
    bool sameInstance(const EventMessage& other) const { return topic == other.topic && source == other.source; }

    // The wsnt:NotificationMessage element; producer is the address of the
    // service that raised it.
    std::string xml(const std::string& producer) const;
};

} // namespace qvhost
