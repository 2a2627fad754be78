#pragma once
// What happens to the cameras, as the event service tells it: the
// properties of every camera (the signal of its video source, its link
// episodes) with their current state, and the media's changes, handed to
// the camera's subscriptions. Fed by the main thread (the published
// cameras), the media service's Set operations and the link events; read by
// the servers' threads.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "host/onvif/EventMessage.h"
#include "host/onvif/EventSubscriptions.h"
#include "host/onvif/OnvifCamera.h"
#include "platform/Mutex.h"
#include "platform/ThreadAnnotations.h"

namespace qvhost {

class EventBroker {
public:
    // The token of every camera's one video source, as the media service
    // names it.
    static constexpr const char* kVideoSource = "video_source";

    EventBroker();
    explicit EventBroker(
        EventSubscriptions::Limits limits, EventSubscriptions::Now now = EventSubscriptions::Clock::now);

    // The cameras as published: tns1:VideoSource/SignalLoss of each
    // camera's video source, true unless its signal is present; a camera
    // no longer published has its properties deleted.
    void cameras(const std::vector<OnvifCamera>& cameras);
    // For the media service's Set operations: tns1:Media/ConfigurationChanged
    // of a configuration (token, and its type such as "VideoEncoder"), and
    // tns1:Media/ProfileChanged of a profile.
    void configurationChanged(const std::string& camera, const std::string& token, const std::string& type);
    void profileChanged(const std::string& camera, const std::string& profile);
    // A link event (begin or end of an episode); false when it is not one.
    bool linkEvent(const nlohmann::json& event);

    // A subscription whose queue starts with the camera's properties
    // (Initialized) unless changedOnly; nothing when the camera has as many
    // as it may.
    std::optional<EventSubscriptions::Created> subscribe(const std::string& camera,
        std::optional<EventSubscriptions::Clock::time_point> termination, EventTopicFilter filter,
        bool changedOnly = false);
    // The current state of every property of the camera again, queued for
    // the subscription; false for no such subscription.
    bool synchronize(const std::string& camera, const std::string& id);

    // Every property of the camera now, Initialized.
    std::vector<EventMessage> properties(const std::string& camera) const;

    EventSubscriptions& subscriptions() { return subscriptions_; }

private:
    // Sets one property instance, queuing Initialized or Changed when it is
    // new or different (always, when always is set).
    void set(const std::string& camera, EventMessage message, bool always) REQUIRES(mutex_);
    std::vector<EventMessage> current(const std::string& camera) const REQUIRES(mutex_);

    const EventSubscriptions::Now now_;
    EventSubscriptions subscriptions_;
    // Guards properties_; held while the subscriptions' mutex is taken, so
    // that a new subscription starts from exactly the state before the
    // changes it is sent.
    mutable ite::Mutex mutex_;
    std::map<std::string, std::vector<EventMessage>> properties_ GUARDED_BY(mutex_);
};

} // namespace qvhost
