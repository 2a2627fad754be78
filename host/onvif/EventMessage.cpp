#include "host/onvif/EventMessage.h"

#include "host/onvif/EventTime.h"
#include "host/onvif/XmlNames.h"

namespace qvhost {

namespace {

const char* operationName(EventMessage::Operation operation)
{
    switch (operation) {
    case EventMessage::Operation::initialized:
        return "Initialized";
    case EventMessage::Operation::changed:
        return "Changed";
    case EventMessage::Operation::deleted:
        return "Deleted";
    case EventMessage::Operation::none:
        break;
    }
    return nullptr;
}

std::string items(const char* element, const std::vector<EventMessage::Item>& items)
{
    std::string xml = std::string("<") + element + ">";
    for (const EventMessage::Item& item : items)
        xml += "<tt:SimpleItem Name=\"" + XmlNames::escape(item.name) + "\" Value=\"" + XmlNames::escape(item.value)
            + "\"/>";
    return xml + "</" + element + ">";
}

} // namespace

const char* EventMessage::declarations()
{
    return " xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" xmlns:wsa=\"http://www.w3.org/2005/08/addressing\""
           " xmlns:tns1=\"http://www.onvif.org/ver10/topics\" xmlns:qvh=\"urn:qvhost:events:topics\"";
}

std::string EventMessage::xml(const std::string& producer) const
{
    std::string message = "<tt:Message UtcTime=\"" + EventTime::format(utcTime) + "\"";
    if (const char* name = operationName(operation))
        message += std::string(" PropertyOperation=\"") + name + "\"";
    message += ">" + items("tt:Source", source) + items("tt:Data", data) + "</tt:Message>";
    return "<wsnt:NotificationMessage><wsnt:Topic "
           "Dialect=\"http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet\">"
        + XmlNames::escape(topic) + "</wsnt:Topic><wsnt:ProducerReference><wsa:Address>" + XmlNames::escape(producer)
        + "</wsa:Address></wsnt:ProducerReference><wsnt:Message>" + message
        + "</wsnt:Message></wsnt:NotificationMessage>";
}

} // namespace qvhost
