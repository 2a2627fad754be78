#include "host/onvif/EventBroker.h"

#include <set>

#include <nlohmann/json.hpp>

#include "host/onvif/EventLinkMessage.h"
#include "platform/MutexLocker.h"

namespace qvhost {

EventBroker::EventBroker()
    : EventBroker(EventSubscriptions::Limits {})
{
}

EventBroker::EventBroker(EventSubscriptions::Limits limits, EventSubscriptions::Now now)
    : now_(now)
    , subscriptions_(limits, std::move(now))
{
}

void EventBroker::set(const std::string& camera, EventMessage message, bool always)
{
    std::vector<EventMessage>& held = properties_[camera];
    auto it = std::find_if(held.begin(), held.end(), [&](const EventMessage& m) { return m.sameInstance(message); });
    if (it == held.end()) {
        message.operation = EventMessage::Operation::initialized;
        held.push_back(message);
    } else {
        if (!always && it->data == message.data)
            return;
        message.operation = EventMessage::Operation::changed;
        *it = message;
    }
    subscriptions_.publish(camera, message);
}

void EventBroker::cameras(const std::vector<OnvifCamera>& cameras)
{
    const auto now = now_();
    ite::MutexLocker lock(mutex_);
    std::set<std::string> present;
    for (const OnvifCamera& camera : cameras) {
        present.insert(camera.id);
        EventMessage signal;
        signal.topic = "tns1:VideoSource/SignalLoss";
        signal.utcTime = now;
        signal.source = { { "Source", kVideoSource } };
        signal.data = { { "State", camera.signalPresent == "true" ? "false" : "true" } };
        set(camera.id, signal, false);
    }
    for (auto it = properties_.begin(); it != properties_.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        for (EventMessage message : it->second) {
            message.operation = EventMessage::Operation::deleted;
            message.utcTime = now;
            subscriptions_.publish(it->first, message);
        }
        it = properties_.erase(it);
    }
}

void EventBroker::configurationChanged(const std::string& camera, const std::string& token, const std::string& type)
{
    EventMessage message;
    message.topic = "tns1:Media/ConfigurationChanged";
    message.utcTime = now_();
    message.source = { { "Token", token } };
    message.data = { { "Type", type } };
    subscriptions_.publish(camera, message);
}

void EventBroker::profileChanged(const std::string& camera, const std::string& profile)
{
    EventMessage message;
    message.topic = "tns1:Media/ProfileChanged";
    message.utcTime = now_();
    message.source = { { "Token", profile } };
    subscriptions_.publish(camera, message);
}

bool EventBroker::linkEvent(const nlohmann::json& event)
{
    std::optional<EventLinkMessage::Mapped> mapped = EventLinkMessage::of(event, now_());
    if (!mapped)
        return false;
    ite::MutexLocker lock(mutex_);
    // Every begin and end is told, even one that repeats the state.
    set(mapped->camera, std::move(mapped->message), true);
    return true;
}

std::vector<EventMessage> EventBroker::current(const std::string& camera) const
{
    const auto it = properties_.find(camera);
    if (it == properties_.end())
        return {};
    std::vector<EventMessage> messages = it->second;
    const auto now = now_();
    for (EventMessage& m : messages) {
        m.operation = EventMessage::Operation::initialized;
        m.utcTime = now;
    }
    return messages;
}

std::vector<EventMessage> EventBroker::properties(const std::string& camera) const
{
    ite::MutexLocker lock(mutex_);
    return current(camera);
}

std::optional<EventSubscriptions::Created> EventBroker::subscribe(const std::string& camera,
    std::optional<EventSubscriptions::Clock::time_point> termination, EventTopicFilter filter, bool changedOnly)
{
    ite::MutexLocker lock(mutex_);
    return subscriptions_.create(camera, termination, std::move(filter), current(camera), changedOnly);
}

bool EventBroker::synchronize(const std::string& camera, const std::string& id)
{
    ite::MutexLocker lock(mutex_);
    return subscriptions_.append(camera, id, current(camera));
}

} // namespace qvhost
