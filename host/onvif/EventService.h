#pragma once
// A camera's event service: its topics and capabilities, pull-point
// subscriptions at ".../event_service/<reference>", and their pulls,
// renewals, ends and synchronisation points.

#include <string>

#include "host/onvif/EventBroker.h"
#include "host/onvif/OnvifCamera.h"
#include "host/onvif/SoapEnvelope.h"
#include "host/onvif/SoapRequest.h"

namespace qvhost {

class EventService {
public:
    static constexpr const char* kNamespace = "http://www.onvif.org/ver10/events/wsdl";
    // Renew and Unsubscribe come in WS-BaseNotification's namespace.
    static bool offers(const std::string& operationNamespace);
    // The service's capabilities element, for GetServiceCapabilities and the
    // device service's GetServices.
    static std::string capabilitiesElement(std::size_t pullPoints);

    // serviceUrl: "http://ADDRESS:PORT/onvif/<camera>/event_service".
    EventService(EventBroker& broker, const OnvifCamera& camera, std::string serviceUrl);

    // subscription: the reference the request was sent to, empty for the
    // service itself. A pull waits here for up to its Timeout.
    SoapEnvelope::Reply answer(const SoapRequest& request, const std::string& subscription) const;

private:
    SoapEnvelope::Reply capabilities() const;
    static SoapEnvelope::Reply eventProperties();
    SoapEnvelope::Reply createPullPoint(const SoapRequest& request) const;
    SoapEnvelope::Reply pullMessages(const SoapRequest& request, const std::string& subscription) const;
    SoapEnvelope::Reply renew(const SoapRequest& request, const std::string& subscription) const;

    EventBroker& broker_;
    const OnvifCamera& camera_;
    const std::string url_;
};

} // namespace qvhost
