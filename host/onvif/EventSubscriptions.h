#pragma once
// The pull-point subscriptions of every camera: each with its own bounded
// queue of messages, its termination time on an injectable clock, and its
// topic filter. A subscription belongs to one camera and sees only that
// camera's messages; its reference is 128 random bits. Pulls wait for a
// message up to their timeout on the servers' threads, at most so many at
// once in all, so that long polls never take the room other requests need.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/onvif/EventMessage.h"
#include "host/onvif/EventTopicFilter.h"
#include "platform/ConditionVariable.h"
#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"

namespace qvhost {

class EventSubscriptions {
public:
    using Clock = std::chrono::system_clock;
    using Now = std::function<Clock::time_point()>;

    struct Limits {
        std::size_t perCamera = 4;
        // Messages a subscription holds before it drops its oldest.
        std::size_t queue = 100;
        // Pulls that may wait at once, across every camera; the HTTP server
        // allows 32 connections per client address.
        std::size_t waitingPulls = 16;
        // Without an InitialTerminationTime, and at most.
        std::chrono::seconds defaultLifetime { 60 };
        std::chrono::seconds longestLifetime { 3600 };
        // A longer Timeout or larger MessageLimit is cut to these.
        std::chrono::seconds longestTimeout { 60 };
        int mostMessages = 100;
    };

    struct Created {
        std::string id;
        Clock::time_point current;
        Clock::time_point termination;
    };

    struct Pulled {
        std::vector<EventMessage> messages;
        // Messages dropped from the full queue since the last pull.
        std::uint64_t dropped = 0;
        Clock::time_point current;
        Clock::time_point termination;
    };

    EventSubscriptions();
    explicit EventSubscriptions(Limits limits, Now now = Clock::now);

    const Limits& limits() const { return limits_; }
    // The time on the subscriptions' clock.
    Clock::time_point now() const { return now_(); }

    // A new subscription of camera whose queue starts with initial; nothing
    // when the camera has limits().perCamera already. termination: asked
    // for (nothing: the default lifetime), at most the longest lifetime
    // from now. changedOnly: no Initialized or Deleted property messages.
    std::optional<Created> create(const std::string& camera, std::optional<Clock::time_point> termination,
        EventTopicFilter filter, const std::vector<EventMessage>& initial, bool changedOnly = false);
    // The new termination time, or nothing for no such subscription of
    // camera.
    std::optional<Clock::time_point> renew(
        const std::string& camera, const std::string& id, std::optional<Clock::time_point> termination);
    bool unsubscribe(const std::string& camera, const std::string& id);
    // Queues messages (the current state of every property) behind what the
    // subscription holds; false for no such subscription.
    bool append(const std::string& camera, const std::string& id, const std::vector<EventMessage>& messages);
    // Queues message for every subscription of camera whose filter passes it.
    void publish(const std::string& camera, const EventMessage& message);

    // Up to limit messages, waiting up to timeout (real time) for the first
    // when none is queued; nothing for no such subscription (or one that
    // ended while the pull waited). A pull extends the subscription's life
    // by its lifetime. A second pull of the same subscription ends the
    // first's wait; past limits().waitingPulls a pull answers at once.
    std::optional<Pulled> pull(
        const std::string& camera, const std::string& id, std::chrono::milliseconds timeout, int limit);

    // Ends every waiting pull now, and every later pull's wait (the server
    // stops).
    void interrupt();

    std::size_t count(const std::string& camera) const;
    std::size_t waiting() const;

private:
    struct Subscription {
        std::string camera;
        EventTopicFilter filter;
        bool changedOnly = false;
        Clock::duration lifetime;
        Clock::time_point termination;
        std::deque<EventMessage> queue;
        std::uint64_t dropped = 0;
        // Counts the pulls; a waiting pull ends when another starts.
        std::uint64_t pulls = 0;
        // Pulls waiting now.
        int waiting = 0;
    };

    // Removes the subscriptions whose time has come.
    void expire(Clock::time_point now) REQUIRES(mutex_);
    Subscription* find(const std::string& camera, const std::string& id) REQUIRES(mutex_);
    void queue(Subscription& subscription, const EventMessage& message) REQUIRES(mutex_);
    Clock::time_point bounded(Clock::time_point now, std::optional<Clock::time_point> asked) const;
    static std::string newId();

    const Limits limits_;
    const Now now_;
    // Guards subscriptions_, waiting_, interrupted_; innermost.
    mutable ite::Mutex mutex_;
    ite::ConditionVariable changed_;
    std::map<std::string, Subscription> subscriptions_ GUARDED_BY(mutex_);
    std::size_t waiting_ GUARDED_BY(mutex_) = 0;
    bool interrupted_ GUARDED_BY(mutex_) = false;
};

} // namespace qvhost
