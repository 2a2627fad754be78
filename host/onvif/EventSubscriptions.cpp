#include "host/onvif/EventSubscriptions.h"

#include <openssl/rand.h>

#include <stdexcept>

#include "platform/MutexLocker.h"

namespace qvhost {

EventSubscriptions::EventSubscriptions()
    : EventSubscriptions(Limits {})
{
}

EventSubscriptions::EventSubscriptions(Limits limits, Now now)
    : limits_(limits)
    , now_(std::move(now))
{
}

std::string EventSubscriptions::newId()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        throw std::runtime_error("no random bytes for a subscription");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char b : bytes) {
        id += kHex[b >> 4];
        id += kHex[b & 0x0f];
    }
    return id;
}

EventSubscriptions::Clock::time_point EventSubscriptions::bounded(
    Clock::time_point now, std::optional<Clock::time_point> asked) const
{
    const Clock::time_point longest = now + limits_.longestLifetime;
    if (!asked)
        return now + limits_.defaultLifetime;
    return std::min(*asked, longest);
}

void EventSubscriptions::expire(Clock::time_point now)
{
    bool ended = false;
    for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
        if (it->second.termination <= now && it->second.waiting == 0) {
            it = subscriptions_.erase(it);
            ended = true;
        } else {
            ++it;
        }
    }
    if (ended)
        changed_.notifyAll();
}

EventSubscriptions::Subscription* EventSubscriptions::find(const std::string& camera, const std::string& id)
{
    const auto it = subscriptions_.find(id);
    // Another camera's reference is no reference here.
    return it == subscriptions_.end() || it->second.camera != camera ? nullptr : &it->second;
}

void EventSubscriptions::queue(Subscription& subscription, const EventMessage& message)
{
    if (!subscription.filter.passes(message.topic))
        return;
    if (subscription.changedOnly && message.operation != EventMessage::Operation::changed
        && message.operation != EventMessage::Operation::none)
        return;
    if (limits_.queue == 0) {
        ++subscription.dropped;
        return;
    }
    while (subscription.queue.size() >= limits_.queue) {
        subscription.queue.pop_front();
        ++subscription.dropped;
    }
    subscription.queue.push_back(message);
}

std::optional<EventSubscriptions::Created> EventSubscriptions::create(const std::string& camera,
    std::optional<Clock::time_point> termination, EventTopicFilter filter, const std::vector<EventMessage>& initial,
    bool changedOnly)
{
    const Clock::time_point now = now_();
    ite::MutexLocker lock(mutex_);
    expire(now);
    std::size_t held = 0;
    for (const auto& [id, s] : subscriptions_)
        held += s.camera == camera;
    if (held >= limits_.perCamera)
        return std::nullopt;
    Subscription subscription;
    subscription.camera = camera;
    subscription.filter = std::move(filter);
    subscription.changedOnly = changedOnly;
    subscription.termination = bounded(now, termination);
    subscription.lifetime = subscription.termination - now;
    for (const EventMessage& message : initial)
        queue(subscription, message);
    const std::string id = newId();
    const Created created { id, now, subscription.termination };
    subscriptions_.emplace(id, std::move(subscription));
    return created;
}

std::optional<EventSubscriptions::Clock::time_point> EventSubscriptions::renew(
    const std::string& camera, const std::string& id, std::optional<Clock::time_point> termination)
{
    const Clock::time_point now = now_();
    ite::MutexLocker lock(mutex_);
    expire(now);
    Subscription* subscription = find(camera, id);
    if (!subscription)
        return std::nullopt;
    subscription->termination = termination ? bounded(now, termination) : now + subscription->lifetime;
    subscription->lifetime = subscription->termination - now;
    return subscription->termination;
}

bool EventSubscriptions::unsubscribe(const std::string& camera, const std::string& id)
{
    ite::MutexLocker lock(mutex_);
    expire(now_());
    if (!find(camera, id))
        return false;
    subscriptions_.erase(id);
    changed_.notifyAll();
    return true;
}

bool EventSubscriptions::append(
    const std::string& camera, const std::string& id, const std::vector<EventMessage>& messages)
{
    ite::MutexLocker lock(mutex_);
    expire(now_());
    Subscription* subscription = find(camera, id);
    if (!subscription)
        return false;
    for (const EventMessage& message : messages)
        queue(*subscription, message);
    changed_.notifyAll();
    return true;
}

void EventSubscriptions::publish(const std::string& camera, const EventMessage& message)
{
    ite::MutexLocker lock(mutex_);
    expire(now_());
    for (auto& [id, subscription] : subscriptions_)
        if (subscription.camera == camera)
            queue(subscription, message);
    changed_.notifyAll();
}

std::optional<EventSubscriptions::Pulled> EventSubscriptions::pull(
    const std::string& camera, const std::string& id, std::chrono::milliseconds timeout, int limit)
{
    ite::MutexLocker lock(mutex_);
    expire(now_());
    Subscription* subscription = find(camera, id);
    if (!subscription)
        return std::nullopt;
    // A pull keeps its subscription alive, through its wait as well.
    subscription->termination = std::max(subscription->termination, now_() + subscription->lifetime);
    const std::uint64_t mine = ++subscription->pulls;
    // The pull before this one stops waiting: its client has given up on it.
    changed_.notifyAll();
    timeout = std::min<std::chrono::milliseconds>(timeout, limits_.longestTimeout);
    if (subscription->queue.empty() && timeout.count() > 0 && !interrupted_ && waiting_ < limits_.waitingPulls) {
        ++waiting_;
        // A subscription does not expire under a waiting pull: the wait is
        // the client's activity, and the pull renews it when it ends.
        ++subscription->waiting;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while ((subscription = find(camera, id)) && subscription->queue.empty() && subscription->pulls == mine
            && !interrupted_ && std::chrono::steady_clock::now() < deadline)
            changed_.waitUntil(mutex_, deadline);
        --waiting_;
        if (!subscription)
            return std::nullopt;
        --subscription->waiting;
    }
    const Clock::time_point now = now_();
    subscription->termination = std::max(subscription->termination, now + subscription->lifetime);
    Pulled pulled;
    pulled.current = now;
    pulled.termination = subscription->termination;
    const std::size_t most = static_cast<std::size_t>(std::clamp(limit, 1, std::max(1, limits_.mostMessages)));
    while (!subscription->queue.empty() && pulled.messages.size() < most) {
        pulled.messages.push_back(std::move(subscription->queue.front()));
        subscription->queue.pop_front();
    }
    pulled.dropped = subscription->dropped;
    subscription->dropped = 0;
    return pulled;
}

void EventSubscriptions::interrupt()
{
    ite::MutexLocker lock(mutex_);
    interrupted_ = true;
    changed_.notifyAll();
}

std::size_t EventSubscriptions::count(const std::string& camera) const
{
    ite::MutexLocker lock(mutex_);
    std::size_t n = 0;
    for (const auto& [id, s] : subscriptions_)
        n += s.camera == camera && (s.termination > now_() || s.waiting > 0);
    return n;
}

std::size_t EventSubscriptions::waiting() const
{
    ite::MutexLocker lock(mutex_);
    return waiting_;
}

} // namespace qvhost
