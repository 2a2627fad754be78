#include "host/onvif/EventService.h"

#include <cctype>

#include "host/onvif/EventLinkMessage.h"
#include "host/onvif/EventTime.h"
#include "host/onvif/EventTopicFilter.h"
#include "host/onvif/XmlNames.h"

namespace qvhost {

namespace {

constexpr const char* kEventsPrefix = " xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\"";
constexpr const char* kDroppedTopic = "qvh:Subscription/MessagesDropped";

// The opening tag of a response element with the prefixes the event
// messages use.
std::string open(const char* element)
{
    return std::string("<") + element + kEventsPrefix + EventMessage::declarations() + ">";
}

std::string element(const char* name, const std::string& text)
{
    return std::string("<") + name + ">" + XmlNames::escape(text) + "</" + name + ">";
}

SoapEnvelope::Reply fault(SoapEnvelope::Fault fault)
{
    return { {}, std::move(fault) };
}

SoapEnvelope::Reply noSubscription()
{
    return fault(SoapEnvelope::sender("ter:InvalidArgVal", "no such subscription"));
}

std::string trimmed(const std::string& text)
{
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && std::isspace(static_cast<unsigned char>(text[from])))
        ++from;
    while (to > from && std::isspace(static_cast<unsigned char>(text[to - 1])))
        --to;
    return text.substr(from, to - from);
}

// An item description of a message description.
std::string description(const char* name, const char* type)
{
    return std::string("<tt:SimpleItemDescription Name=\"") + name + "\" Type=\"" + type + "\"/>";
}

std::string topic(const std::string& name, bool property, const std::string& source, const std::string& data)
{
    return "<" + name + " wstop:topic=\"true\"><tt:MessageDescription IsProperty=\"" + (property ? "true" : "false")
        + "\"><tt:Source>" + source + "</tt:Source>" + (data.empty() ? "" : "<tt:Data>" + data + "</tt:Data>")
        + "</tt:MessageDescription></" + name + ">";
}

// An absent or nil termination time is the default one; an unreadable one,
// or one not in the future, is refused.
std::optional<SoapEnvelope::Fault> terminationTime(const pugi::xml_node& node,
    EventSubscriptions::Clock::time_point now, std::optional<EventSubscriptions::Clock::time_point>& termination)
{
    termination.reset();
    const std::string text = trimmed(node.text().get());
    if (!node || text.empty())
        return std::nullopt;
    termination = EventTime::absoluteOrRelative(text, now);
    if (!termination)
        return SoapEnvelope::sender("ter:InvalidArgVal", "the termination time is not a time: " + text);
    if (*termination <= now)
        return SoapEnvelope::sender("ter:InvalidArgVal", "the termination time has passed: " + text);
    return std::nullopt;
}

} // namespace

bool EventService::offers(const std::string& operationNamespace)
{
    return operationNamespace == kNamespace || operationNamespace == EventMessage::kNotificationNamespace;
}

EventService::EventService(EventBroker& broker, const OnvifCamera& camera, std::string serviceUrl)
    : broker_(broker)
    , camera_(camera)
    , url_(std::move(serviceUrl))
{
}

SoapEnvelope::Reply EventService::answer(const SoapRequest& request, const std::string& subscription) const
{
    const std::string& op = request.operation();
    const bool base = request.operationNamespace() == EventMessage::kNotificationNamespace;
    if (!base && op == "GetServiceCapabilities")
        return capabilities();
    if (!base && op == "GetEventProperties")
        return eventProperties();
    if (!base && op == "CreatePullPointSubscription")
        return createPullPoint(request);
    if (!base && op == "PullMessages")
        return pullMessages(request, subscription);
    if (!base && op == "SetSynchronizationPoint") {
        if (subscription.empty() || !broker_.synchronize(camera_.id, subscription))
            return noSubscription();
        return { "<tev:SetSynchronizationPointResponse" + std::string(kEventsPrefix) + "/>", {} };
    }
    if (base && op == "Renew")
        return renew(request, subscription);
    if (base && op == "Unsubscribe") {
        if (subscription.empty() || !broker_.subscriptions().unsubscribe(camera_.id, subscription))
            return noSubscription();
        return { "<wsnt:UnsubscribeResponse xmlns:wsnt=\"" + std::string(EventMessage::kNotificationNamespace) + "\"/>",
            {} };
    }
    // Notifications are pulled, never sent to the client (Subscribe), and
    // none are kept to seek in.
    return fault(SoapEnvelope::receiver("ter:ActionNotSupported", "the event service does not offer " + op));
}

std::string EventService::capabilitiesElement(std::size_t pullPoints)
{
    return "<tev:Capabilities" + std::string(kEventsPrefix)
        + " WSSubscriptionPolicySupport=\"false\" WSPullPointSupport=\"true\""
          " WSPausableSubscriptionManagerInterfaceSupport=\"false\" MaxNotificationProducers=\"0\" MaxPullPoints=\""
        + std::to_string(pullPoints) + "\" PersistentNotificationStorage=\"false\"/>";
}

SoapEnvelope::Reply EventService::capabilities() const
{
    return { open("tev:GetServiceCapabilitiesResponse")
            + capabilitiesElement(broker_.subscriptions().limits().perCamera) + "</tev:GetServiceCapabilitiesResponse>",
        {} };
}

SoapEnvelope::Reply EventService::eventProperties()
{
    const std::string source = description("Source", "tt:ReferenceToken");
    const std::string token = description("Token", "tt:ReferenceToken");
    std::string link;
    for (const std::string& kind : EventLinkMessage::kinds()) {
        const std::string name = EventLinkMessage::topic(kind).substr(std::string("qvh:Link/").size());
        link += topic(name, true, source,
            description("State", "xs:boolean") + description("Start", "xs:dateTime") + description("End", "xs:dateTime")
                + description("Cause", "xs:string"));
    }
    return { open("tev:GetEventPropertiesResponse")
            + "<tev:TopicNamespaceLocation>http://www.onvif.org/onvif/ver10/topics/topicns.xml"
              "</tev:TopicNamespaceLocation><wsnt:FixedTopicSet>true</wsnt:FixedTopicSet>"
              "<wstop:TopicSet xmlns:wstop=\"http://docs.oasis-open.org/wsn/t-1\""
              " xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><tns1:VideoSource>"
            + topic("SignalLoss", true, source, description("State", "xs:boolean")) + "</tns1:VideoSource><tns1:Media>"
            + topic("ProfileChanged", false, token, "")
            + topic("ConfigurationChanged", false, token, description("Type", "xs:string")) + "</tns1:Media><qvh:Link>"
            + link + "</qvh:Link><qvh:Subscription>"
            + topic("MessagesDropped", false, "", description("Count", "xs:unsignedLong"))
            + "</qvh:Subscription></wstop:TopicSet>"
              "<wsnt:TopicExpressionDialect>http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet"
              "</wsnt:TopicExpressionDialect>"
              "<wsnt:TopicExpressionDialect>http://docs.oasis-open.org/wsn/t-1/TopicExpression/Concrete"
              "</wsnt:TopicExpressionDialect>"
              "<tev:MessageContentFilterDialect></tev:MessageContentFilterDialect>"
              "<tev:MessageContentSchemaLocation>http://www.onvif.org/onvif/ver10/schema/onvif.xsd"
              "</tev:MessageContentSchemaLocation></tev:GetEventPropertiesResponse>",
        {} };
}

SoapEnvelope::Reply EventService::createPullPoint(const SoapRequest& request) const
{
    const auto now = broker_.subscriptions().now();
    std::optional<EventSubscriptions::Clock::time_point> termination;
    if (auto refused
        = terminationTime(XmlNames::child(request.operationNode(), "InitialTerminationTime"), now, termination))
        return fault(*refused);
    const EventTopicFilter filter = EventTopicFilter::of(XmlNames::child(request.operationNode(), "Filter"));
    // The policy's ChangedOnly: the client wants no property's
    // Initialized or Deleted.
    const bool changedOnly
        = XmlNames::child(XmlNames::child(request.operationNode(), "SubscriptionPolicy"), "ChangedOnly");
    const std::optional<EventSubscriptions::Created> created
        = broker_.subscribe(camera_.id, termination, filter, changedOnly);
    if (!created)
        return fault(SoapEnvelope::receiver("ter:Action",
            "the camera has " + std::to_string(broker_.subscriptions().limits().perCamera)
                + " subscriptions, as many as it keeps"));
    return { open("tev:CreatePullPointSubscriptionResponse") + "<tev:SubscriptionReference>"
            + element("wsa:Address", url_ + "/" + created->id) + "</tev:SubscriptionReference>"
            + element("wsnt:CurrentTime", EventTime::format(created->current))
            + element("wsnt:TerminationTime", EventTime::format(created->termination))
            + "</tev:CreatePullPointSubscriptionResponse>",
        {} };
}

SoapEnvelope::Reply EventService::pullMessages(const SoapRequest& request, const std::string& subscription) const
{
    if (subscription.empty())
        return noSubscription();
    const std::string timeoutText = trimmed(request.argument("Timeout"));
    const std::string limitText = trimmed(request.argument("MessageLimit"));
    const std::optional<std::chrono::milliseconds> timeout = EventTime::duration(timeoutText);
    if (!timeout)
        return fault(SoapEnvelope::sender("ter:InvalidArgVal", "the Timeout is not a duration: " + timeoutText));
    int limit = 0;
    if (limitText.empty() || limitText.size() > 9 || limitText.find_first_not_of("0123456789") != std::string::npos
        || (limit = std::stoi(limitText)) < 1)
        return fault(
            SoapEnvelope::sender("ter:InvalidArgVal", "the MessageLimit is not a positive number: " + limitText));
    const std::optional<EventSubscriptions::Pulled> pulled
        = broker_.subscriptions().pull(camera_.id, subscription, *timeout, limit);
    if (!pulled)
        return noSubscription();
    std::string body = open("tev:PullMessagesResponse") + element("tev:CurrentTime", EventTime::format(pulled->current))
        + element("tev:TerminationTime", EventTime::format(pulled->termination));
    const std::string producer = url_ + "/" + subscription;
    // The client learns that it missed messages, and can ask for the state
    // again with a synchronisation point.
    if (pulled->dropped) {
        EventMessage dropped;
        dropped.topic = kDroppedTopic;
        dropped.utcTime = pulled->current;
        dropped.data = { { "Count", std::to_string(pulled->dropped) } };
        body += dropped.xml(producer);
    }
    for (const EventMessage& message : pulled->messages)
        body += message.xml(producer);
    return { body + "</tev:PullMessagesResponse>", {} };
}

SoapEnvelope::Reply EventService::renew(const SoapRequest& request, const std::string& subscription) const
{
    if (subscription.empty())
        return noSubscription();
    const auto now = broker_.subscriptions().now();
    std::optional<EventSubscriptions::Clock::time_point> termination;
    if (auto refused = terminationTime(XmlNames::child(request.operationNode(), "TerminationTime"), now, termination))
        return fault(*refused);
    const auto renewed = broker_.subscriptions().renew(camera_.id, subscription, termination);
    if (!renewed)
        return noSubscription();
    return { "<wsnt:RenewResponse xmlns:wsnt=\"" + std::string(EventMessage::kNotificationNamespace) + "\">"
            + element("wsnt:TerminationTime", EventTime::format(*renewed))
            + element("wsnt:CurrentTime", EventTime::format(now)) + "</wsnt:RenewResponse>",
        {} };
}

} // namespace qvhost
