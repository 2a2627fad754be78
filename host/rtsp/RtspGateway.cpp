#include "host/rtsp/RtspGateway.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

#include "host/base/DescriptorBudget.h"
#include "host/base/FileNames.h"
#include "host/base/MachineAddresses.h"
#include "host/rtsp/ReplayMounts.h"
#include "host/rtsp/RtspAuthGate.h"
#include "host/rtsp/StreamMount.h"
#include "host/stream/SharedFrame.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

// How often expired sessions are looked for.
constexpr guint kSessionCheckSeconds = 1;

// The server ends no session by itself: a player gone without a word (its
// connection left open) would keep its pipeline running for ever. The
// pool's own watch is not used: it sleeps while no session exists and is
// not woken when one comes, as clients are served on threads of their own.
gboolean endExpiredSessions(gpointer pool)
{
    gst_rtsp_session_pool_cleanup(GST_RTSP_SESSION_POOL(pool));
    return G_SOURCE_CONTINUE;
}

void onNewSession(GstRTSPClient*, GstRTSPSession* session, gpointer timeoutSeconds)
{
    gst_rtsp_session_set_timeout(session, GPOINTER_TO_UINT(timeoutSeconds));
}

} // namespace

void RtspGateway::onClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer self)
{
    auto* gateway = static_cast<RtspGateway*>(self);
    {
        GstRTSPConnection* connection = gst_rtsp_client_get_connection(client);
        const gchar* address = connection ? gst_rtsp_connection_get_ip(connection) : nullptr;
        // The connection bounds count connections; a session and its media
        // take descriptors of their own, and GLib aborts the process when it
        // finds none for a thread's wake-up: the reserve is kept whatever
        // the count.
        GSocket* socket = connection ? gst_rtsp_connection_get_read_socket(connection) : nullptr;
        const int fd = socket ? g_socket_get_fd(socket) : -1;
        ite::MutexLocker lock(gateway->connectionsMutex_);
        if ((fd >= 0 && !DescriptorBudget::allows(fd)) || !gateway->guard_->admit(client, address ? address : "")) {
            // Refused at once, so that its descriptor is free again.
            hangUp(client);
            return;
        }
        g_object_ref(client);
    }
    g_signal_connect(client, "closed", G_CALLBACK(onClientClosed), self);
    g_signal_connect(
        client, "new-session", G_CALLBACK(onNewSession), GUINT_TO_POINTER(gateway->options_.sessionTimeoutSeconds));
    // An expired session takes its connection with it at once; otherwise
    // the player's connection stayed open for good.
    g_object_set(client, "post-session-timeout", 0, nullptr);
    g_signal_connect(client, "send-message", G_CALLBACK(onSendMessage), self);
    g_signal_connect(client, "play-request", G_CALLBACK(onPlayRequest), self);
    g_signal_connect(client, "pause-request", G_CALLBACK(onPauseRequest), self);
    g_signal_connect(client, "teardown-request", G_CALLBACK(onTeardownRequest), self);
    if (gateway->replays_) {
        // After the server's own check, which knows no requirement at all.
        g_signal_connect_after(
            client, "check-requirements", G_CALLBACK(ReplayMounts::onCheckRequirements), gateway->replays_.get());
        g_signal_connect(client, "pre-play-request", G_CALLBACK(ReplayMounts::onPrePlay), gateway->replays_.get());
    }
}

void RtspGateway::onClientClosed(GstRTSPClient* client, gpointer self)
{
    auto* gateway = static_cast<RtspGateway*>(self);
    {
        ite::MutexLocker lock(gateway->connectionsMutex_);
        if (!gateway->guard_ || gateway->guard_->count() == 0)
            return;
        const std::size_t before = gateway->guard_->count();
        gateway->guard_->closed(client);
        if (gateway->guard_->count() == before)
            return;
    }
    g_object_unref(client);
}

GstRTSPFilterResult RtspGateway::closeClient(GstRTSPServer*, GstRTSPClient* client, gpointer self)
{
    // A client ends on a thread of its own, after the gateway may be gone:
    // none of its signals may reach the gateway from here on.
    auto* gateway = static_cast<RtspGateway*>(self);
    g_signal_handlers_disconnect_by_data(client, gateway);
    if (gateway->replays_)
        g_signal_handlers_disconnect_by_data(client, gateway->replays_.get());
    return GST_RTSP_FILTER_REMOVE;
}

void RtspGateway::hangUp(GstRTSPClient* client)
{
    // Shut down rather than closed here: the client sees the end of its
    // connection on its own loop and closes as when a player leaves.
    GstRTSPConnection* connection = gst_rtsp_client_get_connection(client);
    if (GSocket* socket = connection ? gst_rtsp_connection_get_read_socket(connection) : nullptr)
        g_socket_shutdown(socket, TRUE, TRUE, nullptr);
}

gboolean RtspGateway::closeLateConnections(gpointer self)
{
    auto* gateway = static_cast<RtspGateway*>(self);
    std::vector<GstRTSPClient*> late;
    {
        ite::MutexLocker lock(gateway->connectionsMutex_);
        const auto hasSession = [](const void* connection) {
            auto* client = const_cast<GstRTSPClient*>(static_cast<const GstRTSPClient*>(connection));
            GList* sessions = gst_rtsp_client_session_filter(client, nullptr, nullptr);
            const bool any = sessions != nullptr;
            g_list_free_full(sessions, g_object_unref);
            return any;
        };
        for (const void* connection : gateway->guard_->expired(hasSession))
            late.push_back(GST_RTSP_CLIENT(g_object_ref(const_cast<void*>(connection))));
    }
    for (GstRTSPClient* client : late) {
        hangUp(client);
        g_object_unref(client);
    }
    return G_SOURCE_CONTINUE;
}

void RtspGateway::releaseConnections()
{
    ite::MutexLocker lock(connectionsMutex_);
    if (!guard_)
        return;
    for (const void* connection : guard_->all()) {
        auto* client = static_cast<GstRTSPClient*>(const_cast<void*>(connection));
        g_signal_handlers_disconnect_by_data(client, this);
        if (replays_)
            g_signal_handlers_disconnect_by_data(client, replays_.get());
        g_object_unref(client);
    }
    guard_.reset();
}

void RtspGateway::onSendMessage(GstRTSPClient* client, GstRTSPSession*, GstRTSPMessage* message, gpointer self)
{
    {
        auto* gateway = static_cast<RtspGateway*>(self);
        ite::MutexLocker lock(gateway->connectionsMutex_);
        if (gateway->guard_)
            gateway->guard_->answered(client);
    }
    const GstRTSPContext* context = gst_rtsp_context_get_current();
    if (!context || !context->request || !context->session || !context->sessmedia)
        return;
    GstRTSPMethod method = GST_RTSP_INVALID;
    if (gst_rtsp_message_parse_request(context->request, &method, nullptr, nullptr) != GST_RTSP_OK
        || method != GST_RTSP_PLAY)
        return;
    if (const auto mount = static_cast<RtspGateway*>(self)->mountServing(context->sessmedia))
        mount->answeringPlay(context->session, context->sessmedia, message);
    else if (static_cast<RtspGateway*>(self)->replays_)
        ReplayMounts::answeringPlay(context->sessmedia, message);
}

void RtspGateway::onPlayRequest(GstRTSPClient*, GstRTSPContext* context, gpointer self)
{
    if (!context->session || !context->sessmedia)
        return;
    if (const auto mount = static_cast<RtspGateway*>(self)->mountServing(context->sessmedia))
        mount->playing(context->session, context->sessmedia);
}

void RtspGateway::onPauseRequest(GstRTSPClient*, GstRTSPContext* context, gpointer self)
{
    if (!context->sessmedia)
        return;
    if (const auto mount = static_cast<RtspGateway*>(self)->mountServing(context->sessmedia))
        mount->paused(context->sessmedia);
}

void RtspGateway::onTeardownRequest(GstRTSPClient*, GstRTSPContext* context, gpointer self)
{
    if (context->session)
        static_cast<RtspGateway*>(self)->sessionEnded(context->session);
}

void RtspGateway::onSessionRemoved(GstRTSPSessionPool*, GstRTSPSession* session, gpointer self)
{
    static_cast<RtspGateway*>(self)->sessionEnded(session);
}

std::shared_ptr<StreamMount> RtspGateway::mountServing(GstRTSPSessionMedia* media) const
{
    const GstRTSPMedia* served = gst_rtsp_session_media_get_media(media);
    ite::MutexLocker lock(mountsMutex_);
    for (const auto& [key, mount] : mounts_)
        if (mount->serves(served))
            return mount;
    return nullptr;
}

void RtspGateway::sessionEnded(const GstRTSPSession* session) const
{
    std::vector<std::shared_ptr<StreamMount>> mounts;
    {
        ite::MutexLocker lock(mountsMutex_);
        for (const auto& [key, mount] : mounts_)
            mounts.push_back(mount);
    }
    for (const auto& mount : mounts)
        mount->ended(session);
}

RtspGateway::RtspGateway(Options options)
    : options_(std::move(options))
    , latency_(std::make_shared<LatencyLog>())
{
}

RtspGateway::~RtspGateway()
{
    stop();
    ite::MutexLocker lock(mountsMutex_);
    mounts_.clear();
}

bool RtspGateway::start(std::string& error)
{
    gst_init(nullptr, nullptr);
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    server_ = gst_rtsp_server_new();
    gst_rtsp_server_set_address(server_, options_.address.c_str());
    gst_rtsp_server_set_service(server_, std::to_string(options_.port).c_str());
    const bool tls = !options_.tlsCertificate.empty();
    if (options_.credentials || tls) {
        GstRTSPAuth* auth = options_.credentials ? RtspAuthGate::create(options_.logins) : gst_rtsp_auth_new();
        if (tls) {
            GError* failure = nullptr;
            GTlsCertificate* certificate
                = g_tls_certificate_new_from_files(options_.tlsCertificate.c_str(), options_.tlsKey.c_str(), &failure);
            if (!certificate) {
                error = "cannot use the certificate " + options_.tlsCertificate + " with the key " + options_.tlsKey
                    + ": " + (failure ? failure->message : "unknown error");
                if (failure)
                    g_error_free(failure);
                g_object_unref(auth);
                return false;
            }
            gst_rtsp_auth_set_tls_certificate(auth, certificate);
            g_object_unref(certificate);
        }
        if (!options_.credentials) {
            // TLS alone: everyone may watch, as without it.
            GstRTSPToken* anyone = gst_rtsp_token_new(
                GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, StreamMount::kViewerRole, nullptr);
            gst_rtsp_auth_set_default_token(auth, anyone);
            gst_rtsp_token_unref(anyone);
        }
        gst_rtsp_server_set_auth(server_, auth);
        g_object_unref(auth);
    }
    if (options_.credentials) {
        GstRTSPAuth* auth = gst_rtsp_server_get_auth(server_);
        GstRTSPToken* token
            = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, StreamMount::kViewerRole, nullptr);
        gchar* basic
            = gst_rtsp_auth_make_basic(options_.credentials->user.c_str(), options_.credentials->password.c_str());
        gst_rtsp_auth_add_basic(auth, basic, token);
        g_free(basic);
        gst_rtsp_token_unref(token);
        g_object_unref(auth);
    }
    GError* failure = nullptr;
    GSource* source = gst_rtsp_server_create_source(server_, nullptr, &failure);
    if (!source) {
        error = "cannot serve RTSP on " + options_.address + " port " + std::to_string(options_.port) + ": "
            + (failure ? failure->message : "unknown error");
        if (failure)
            g_error_free(failure);
        return false;
    }
    g_source_attach(source, context_);
    g_source_unref(source);
    {
        RtspConnectionGuard::Limits limits = options_.connections;
        rlimit descriptors {};
        if (getrlimit(RLIMIT_NOFILE, &descriptors) == 0 && descriptors.rlim_cur != RLIM_INFINITY)
            limits.total = RtspConnectionGuard::totalFor(limits.total, descriptors.rlim_cur);
        ite::MutexLocker lock(connectionsMutex_);
        guard_ = std::make_unique<RtspConnectionGuard>(limits);
    }
    // Late connections are looked for a few times within their deadline.
    const auto deadline = static_cast<guint>(options_.connections.requestDeadline.count());
    GSource* late = g_timeout_source_new(std::clamp<guint>(deadline / 4, 10, 1000));
    g_source_set_callback(late, closeLateConnections, this, nullptr);
    g_source_attach(late, context_);
    g_source_unref(late);
    if (options_.recordings) {
        replays_ = std::make_unique<ReplayMounts>(
            *options_.recordings, options_.credentials || !options_.tlsCertificate.empty());
        GstRTSPMountPoints* points = gst_rtsp_server_get_mount_points(server_);
        replays_->mountRecorded(points);
        g_object_unref(points);
    }
    g_signal_connect(server_, "client-connected", G_CALLBACK(onClientConnected), this);
    GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(server_);
    g_signal_connect(pool, "session-removed", G_CALLBACK(onSessionRemoved), this);
    GSource* expiry = g_timeout_source_new_seconds(kSessionCheckSeconds);
    g_source_set_callback(expiry, endExpiredSessions, pool, g_object_unref);
    g_source_attach(expiry, context_);
    g_source_unref(expiry);
    port_ = gst_rtsp_server_get_bound_port(server_);
    running_.store(true);
    loopThread_ = std::thread([this] {
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
    return true;
}

void RtspGateway::stop()
{
    if (running_.exchange(false)) {
        gst_rtsp_server_client_filter(server_, closeClient, this);
        g_main_loop_quit(loop_);
        loopThread_.join();
    }
    GstRTSPServer* server = nullptr;
    {
        // A frame() that is still running adds no stream after this.
        ite::MutexLocker lock(mountsMutex_);
        std::swap(server, server_);
    }
    if (server) {
        // The listening socket's source holds the server: destroying it
        // closes the socket.
        while (GSource* source = g_main_context_find_source_by_user_data(context_, server))
            g_source_destroy(source);
        g_object_unref(server);
    }
    releaseConnections();
    if (loop_) {
        g_main_loop_unref(loop_);
        loop_ = nullptr;
    }
    if (context_) {
        g_main_context_unref(context_);
        context_ = nullptr;
    }
}

std::string RtspGateway::pathOf(const std::string& camera, int encoder) const
{
    return "/" + safeFileID(camera) + "/" + std::to_string(encoder);
}

std::string RtspGateway::url(const std::string& camera, int encoder) const
{
    const bool ipv6 = options_.address.find(':') != std::string::npos;
    const std::string host = ipv6 ? "[" + options_.address + "]" : options_.address;
    return std::string(options_.tlsCertificate.empty() ? "rtsp://" : "rtsps://") + host + ":" + std::to_string(port_)
        + pathOf(camera, encoder);
}

std::string RtspGateway::replayUrl(const std::string& camera, int encoder) const
{
    const std::string live = url(camera, encoder);
    return live.substr(0, live.size() - pathOf(camera, encoder).size())
        + ReplayMounts::pathOf(safeFileID(camera), encoder);
}

std::shared_ptr<StreamMount> RtspGateway::mountFor(const std::string& camera, int encoder)
{
    ite::MutexLocker lock(mountsMutex_);
    if (!server_)
        return nullptr;
    auto& mount = mounts_[{ camera, encoder }];
    if (!mount) {
        mount = std::make_shared<StreamMount>(
            pathOf(camera, encoder), options_.credentials || !options_.tlsCertificate.empty(), latency_);
        GstRTSPMountPoints* points = gst_rtsp_server_get_mount_points(server_);
        gst_rtsp_mount_points_add_factory(
            points, mount->path().c_str(), GST_RTSP_MEDIA_FACTORY(g_object_ref(mount->factory())));
        // Its recordings replay from now on too.
        if (replays_)
            replays_->mount(points, safeFileID(camera), encoder);
        g_object_unref(points);
        if (options_.printUrls)
            for (const std::string& reachable : MachineAddresses::urlsFor(url(camera, encoder)))
                std::printf("qvhost: %s\n", reachable.c_str());
    }
    return mount;
}

std::shared_ptr<StreamMount> RtspGateway::findMount(const std::string& camera, int encoder) const
{
    ite::MutexLocker lock(mountsMutex_);
    const auto found = mounts_.find({ camera, encoder });
    return found == mounts_.end() ? nullptr : found->second;
}

std::size_t RtspGateway::clientCount(const std::string& camera, int encoder) const
{
    const auto mount = findMount(camera, encoder);
    return mount ? mount->clientCount() : 0;
}

uint64_t RtspGateway::droppedFrames(const std::string& camera, int encoder) const
{
    const auto mount = findMount(camera, encoder);
    return mount ? mount->droppedFrames() : 0;
}

void RtspGateway::frame(const DeliveredFrame& frame)
{
    if (!running_.load())
        return;
    if (const auto mount = mountFor(frame.camera, frame.encoder))
        mount->frame(SharedFrame::copyOf(frame));
}

} // namespace qvhost
