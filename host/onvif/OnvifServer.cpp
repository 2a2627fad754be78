#include "host/onvif/OnvifServer.h"

#include <httplib.h>

#include "host/base/ExclusiveBind.h"
#include "host/http/ByteRanges.h"
#include "host/http/GuardedHttpServer.h"
#include "host/onvif/DeviceService.h"
#include "host/onvif/EventService.h"
#include "host/onvif/MediaService.h"
#include "host/onvif/OnvifRecordings.h"
#include "host/onvif/OnvifScopes.h"
#include "host/onvif/RecordingSearchService.h"
#include "host/onvif/ReplayService.h"
#include "host/onvif/ServiceCapabilities.h"
#include "host/onvif/SoapEnvelope.h"
#include "host/onvif/SoapRequest.h"

namespace qvhost {

namespace {

void send(httplib::Response& response, const SoapEnvelope::Fault& fault)
{
    response.status = fault.httpStatus;
    response.set_content(SoapEnvelope::fault(fault), SoapEnvelope::kContentType);
}

SoapEnvelope::Fault tooLarge()
{
    SoapEnvelope::Fault fault = SoapEnvelope::sender("ter:InvalidArgs", "the request is too large");
    fault.httpStatus = 413;
    return fault;
}

bool wildcard(const std::string& address)
{
    return address == "0.0.0.0" || address == "::";
}

std::string hostPart(const std::string& address)
{
    return address.find(':') != std::string::npos ? "[" + address + "]" : address;
}

} // namespace

OnvifServer::OnvifServer(std::string address, int port, std::optional<AuthFile::Credentials> credentials,
    const OnvifDirectory& directory, std::shared_ptr<LoginThrottle> logins, UsernameTokenCheck::Replays replays,
    EventBroker* events, MediaControl* media)
    : address_(std::move(address))
    , port_(port)
    , user_(credentials ? credentials->user : std::string())
    , directory_(directory)
    , media_(media)
    , tokens_(credentials ? std::make_unique<UsernameTokenCheck>(*credentials, replays) : nullptr)
    , digests_(credentials ? std::make_unique<HttpDigestCheck>(*credentials) : nullptr)
    , logins_(logins ? std::move(logins) : std::make_shared<LoginThrottle>())
    , ownEvents_(events ? nullptr : std::make_unique<EventBroker>())
    , events_(events ? events : ownEvents_.get())
    // Every path under /onvif/ takes a SOAP body: an unknown service gets
    // its fault rather than a refused body.
    , limits_({ { "POST", "/onvif/.*", kMaxRequestBytes } })
{
}

OnvifServer::~OnvifServer()
{
    stop();
}

std::string OnvifServer::deviceUrl(const std::string& camera, const std::string& address) const
{
    return "http://" + hostPart(address.empty() ? address_ : address) + ":" + std::to_string(port_) + "/onvif/"
        + OnvifScopes::segment(camera) + "/device_service";
}

void OnvifServer::offerRecordings(RecordingIndex& index, ReplayUrl replayUrl)
{
    recordings_ = &index;
    replayUrl_ = std::move(replayUrl);
}

std::string OnvifServer::url() const
{
    return "http://" + hostPart(address_) + ":" + std::to_string(port_) + "/";
}

std::string OnvifServer::addressFor(const httplib::Request& request) const
{
    return wildcard(address_) && !request.local_addr.empty() ? request.local_addr : address_;
}

bool OnvifServer::start(std::string& error)
{
    // The console's server: a thread per connection under the guard's
    // bounds and deadline, bound exclusively (never with SO_REUSEPORT, with
    // which another process of the same user could take over clients).
    auto server = std::make_unique<GuardedHttpServer>(connections_);
    GuardedHttpServer& s = *server;
    s.set_pre_routing_handler([this](const httplib::Request& q, httplib::Response& r) {
        return admitted(q, r) ? httplib::Server::HandlerResponse::Unhandled : httplib::Server::HandlerResponse::Handled;
    });
    s.Post("/onvif/([^/]+)/(device_service|media_service|media2_service)",
        [this](const httplib::Request& q, httplib::Response& r) { serve(q, r); });
    if (recordings_)
        s.Post("/onvif/([^/]+)/(search_service|replay_service)",
            [this](const httplib::Request& q, httplib::Response& r) { serve(q, r); });
    // The event service, and its subscriptions below it.
    s.Post("/onvif/([^/]+)/(event_service)(?:/([^/]+))?",
        [this](const httplib::Request& q, httplib::Response& r) { serve(q, r); });
    // Everything else, an oversized body included, is answered with a fault.
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& r) {
        if (!r.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        const int status = RequestLimits::libraryStatus(r.status);
        send(r,
            status == 413       ? SoapEnvelope::sender("ter:InvalidArgs", "the request is too large")
                : status == 404 ? SoapEnvelope::sender("ter:InvalidArgVal", "no such service")
                                : SoapEnvelope::sender("ter:InvalidArgs", "the request is not a SOAP request"));
        r.status = status;
        return httplib::Server::HandlerResponse::Handled;
    }));
    s.set_exception_handler([](const httplib::Request&, httplib::Response& r, std::exception_ptr) {
        send(r, SoapEnvelope::receiver("", "internal error"));
    });
    const int bound = port_ ? (s.bindExclusive(address_, port_) ? port_ : -1) : s.bindExclusiveAnyPort(address_);
    if (bound <= 0) {
        error = "onvif: cannot listen on " + address_ + " port " + std::to_string(port_);
        return false;
    }
    port_ = bound;
    server_ = std::move(server);
    connections_.startWatch();
    thread_.start(*server_);
    return true;
}

void OnvifServer::stop()
{
    if (!server_)
        return;
    // Long polls end now rather than at their timeout.
    events_->subscriptions().interrupt();
    connections_.closeAll();
    thread_.stop();
    connections_.stopWatch();
    server_.reset();
}

bool OnvifServer::admitted(const httplib::Request& request, httplib::Response& response)
{
    ByteRanges::ignore(request);
    RequestLimits::Verdict verdict = RequestLimits::hosts(request);
    if (verdict.passed())
        verdict = limits_.check(request);
    if (verdict.passed())
        return true;
    send(response, verdict.status == 413 ? tooLarge() : SoapEnvelope::sender("ter:InvalidArgs", verdict.message));
    response.status = verdict.status;
    return false;
}

void OnvifServer::serve(const httplib::Request& request, httplib::Response& response)
{
    connections_.served(ConnectionGuard::current());
    if (limits_.oversized(request))
        return send(response, tooLarge());
    // Credentials come before the body is parsed: a digest is checked from
    // the headers, and a request with neither a digest nor a body (a
    // client's first, to get the challenge) is challenged at once.
    bool authenticated = !tokens_;
    if (tokens_ && request.has_header("Authorization")) {
        if (!digestAccepted(request, response))
            return;
        authenticated = true;
    } else if (tokens_ && request.body.find_first_not_of(" \t\r\n") == std::string::npos) {
        return challenge(response, "the request carries no credentials");
    }
    std::string error;
    const std::optional<SoapRequest> soap = SoapRequest::parse(request.body, error);
    if (!soap)
        return send(response, SoapEnvelope::sender("ter:InvalidArgs", error));
    const std::string service = request.matches[2];
    const std::string expected = service == "device_service" ? DeviceService::kNamespace
        : service == "media_service"                         ? MediaService::kNamespace
        : service == "search_service"                        ? RecordingSearchService::kNamespace
        : service == "replay_service"                        ? ReplayService::kNamespace
                                                             : MediaService::kMedia2Namespace;
    // Clients learn the device's time, services and capabilities before
    // they can make a token for it; a token they send with these is not
    // looked at (nor its nonce used up).
    const bool open = DeviceService::preAuthentication(*soap);
    if (!authenticated && !open) {
        if (!soap->token())
            return challenge(response, "the request carries no credentials");
        if (!tokenAccepted(request, *soap->token(), response))
            return;
    }
    std::optional<OnvifCamera> camera = directory_.camera(request.matches[1]);
    if (!camera)
        return send(response, SoapEnvelope::sender("ter:InvalidArgVal", "no such camera"));
    const bool events = service == "event_service";
    if (events ? !EventService::offers(soap->operationNamespace()) : soap->operationNamespace() != expected)
        return send(response,
            SoapEnvelope::receiver("ter:ActionNotSupported", "this service does not offer " + soap->operation()));
    const std::string address = addressFor(request);
    // The gateway's addresses name the wildcard when it listens on every
    // address: the client gets the one it reached.
    if (address != address_)
        for (OnvifCamera::Profile& profile : camera->profiles)
            for (std::string* uri : { &profile.streamUri, &profile.snapshotUri })
                if (const std::string from = "://" + hostPart(address_) + ":"; uri->find(from) != std::string::npos)
                    uri->replace(uri->find(from), from.size(), "://" + hostPart(address) + ":");
    const std::string root = "http://" + hostPart(address) + ":" + std::to_string(port_) + "/onvif/"
        + OnvifScopes::segment(camera->id) + "/";
    // Every other service's capabilities come from one place, which the
    // device service's GetCapabilities and GetServices read too.
    SoapEnvelope::Reply reply;
    if (events)
        reply = EventService(*events_, *camera, root + "event_service")
                    .answer(*soap, request.matches.size() > 3 ? std::string(request.matches[3]) : std::string());
    else if (const auto capabilities = soap->operation() == "GetServiceCapabilities"
            ? ServiceCapabilities(*camera, tokens_ != nullptr).response(expected)
            : std::nullopt)
        reply.body = *capabilities;
    else if (service == "device_service")
        reply = DeviceService(*camera, root, address, { user_, discoverable_, recordings_ != nullptr })
                    .answer(*soap, std::chrono::system_clock::now());
    else if (service == "search_service")
        reply = RecordingSearchService(*camera, OnvifRecordings(*recordings_, camera->id), searches_)
                    .answer(*soap, std::chrono::system_clock::now());
    else if (service == "replay_service")
        reply = ReplayService(OnvifRecordings(*recordings_, camera->id), [&](int encoder) {
            std::string uri = replayUrl_(camera->id, encoder);
            if (const std::string from = "://" + hostPart(address_) + ":";
                address != address_ && uri.find(from) != std::string::npos)
                uri.replace(uri.find(from), from.size(), "://" + hostPart(address) + ":");
            return uri;
        }).answer(*soap);
    else
        reply = MediaService(*camera, media_).answer(*soap);
    if (reply.fault)
        return send(response, *reply.fault);
    response.set_content(SoapEnvelope::wrap(reply.body), SoapEnvelope::kContentType);
}

bool OnvifServer::held(const httplib::Request& request, const std::string& user, httplib::Response& response)
{
    const auto wait = logins_->wait(request.remote_addr, user);
    if (wait.count() == 0)
        return false;
    SoapEnvelope::Fault fault = SoapEnvelope::sender("ter:NotAuthorized",
        "Sender not authorized: too many failed logins; retry in " + std::to_string(wait.count()) + " s");
    fault.httpStatus = 429;
    send(response, fault);
    response.set_header("Retry-After", std::to_string(wait.count()));
    return true;
}

void OnvifServer::challenge(httplib::Response& response, const std::string& why)
{
    send(response, SoapEnvelope::sender("ter:NotAuthorized", "Sender not authorized: " + why));
    response.status = 401;
    response.set_header("WWW-Authenticate", digests_->challenge(std::chrono::system_clock::now()));
}

bool OnvifServer::digestAccepted(const httplib::Request& request, httplib::Response& response)
{
    const std::string authorization = request.get_header_value("Authorization");
    const std::string user = HttpDigestCheck::user(authorization);
    if (held(request, user, response))
        return false;
    std::string why;
    if (!digests_->accept(authorization, request.method, request.target, std::chrono::system_clock::now(), why)) {
        if (why == HttpDigestCheck::kWrongCredentials)
            logins_->failed(request.remote_addr, user, LoginThrottle::Door::onvif);
        // A new challenge with the fault.
        challenge(response, why);
        return false;
    }
    logins_->succeeded(request.remote_addr, user);
    return true;
}

bool OnvifServer::tokenAccepted(
    const httplib::Request& request, const SoapRequest::UsernameToken& token, httplib::Response& response)
{
    if (held(request, token.username, response))
        return false;
    std::string why;
    if (!tokens_->accept(token, std::chrono::system_clock::now(), why)) {
        if (why == UsernameTokenCheck::kWrongCredentials)
            logins_->failed(request.remote_addr, token.username, LoginThrottle::Door::onvif);
        send(response, SoapEnvelope::sender("ter:NotAuthorized", "Sender not authorized: " + why));
        return false;
    }
    logins_->succeeded(request.remote_addr, token.username);
    return true;
}

} // namespace qvhost
