#include "host/rtsp/RtspAuthGate.h"

#include <string>

#include "host/http/BasicAuth.h"
#include "host/http/LoginThrottle.h"

namespace {

struct GatedAuth {
    GstRTSPAuth parent;
    // Owned: made in create(), deleted in finalize.
    std::shared_ptr<qvhost::LoginThrottle>* logins;
};

struct GatedAuthClass {
    GstRTSPAuthClass parent;
};

G_DEFINE_TYPE(GatedAuth, gated_auth, GST_TYPE_RTSP_AUTH)

// Sends the answer a refused request gets: the server sends nothing more
// once a check fails.
void refuse(GstRTSPAuth* auth, GstRTSPContext* ctx, GstRTSPStatusCode code, long retryAfter)
{
    if (!ctx->response || !ctx->request)
        return;
    gst_rtsp_message_init_response(ctx->response, code, gst_rtsp_status_as_text(code), ctx->request);
    if (code == GST_RTSP_STS_UNAUTHORIZED)
        GST_RTSP_AUTH_CLASS(gated_auth_parent_class)->generate_authenticate_header(auth, ctx);
    else
        gst_rtsp_message_add_header(ctx->response, GST_RTSP_HDR_RETRY_AFTER, std::to_string(retryAfter).c_str());
    gst_rtsp_client_send_message(ctx->client, ctx->session, ctx->response);
}

gboolean gatedCheck(GstRTSPAuth* auth, GstRTSPContext* ctx, const gchar* check)
{
    GstRTSPAuthClass* base = GST_RTSP_AUTH_CLASS(gated_auth_parent_class);
    if (g_str_equal(check, GST_RTSP_AUTH_CHECK_URL) && !ctx->token) {
        qvhost::LoginThrottle& logins = **reinterpret_cast<GatedAuth*>(auth)->logins;
        gchar* authorization = nullptr;
        if (ctx->request)
            gst_rtsp_message_get_header(ctx->request, GST_RTSP_HDR_AUTHORIZATION, &authorization, 0);
        const std::string user = authorization ? qvhost::BasicAuth::user(authorization) : std::string();
        GstRTSPConnection* connection = ctx->client ? gst_rtsp_client_get_connection(ctx->client) : nullptr;
        const gchar* ip = connection ? gst_rtsp_connection_get_ip(connection) : nullptr;
        const std::string address = ip ? ip : "";
        if (const auto wait = logins.wait(address, user); wait.count() > 0) {
            refuse(auth, ctx, GST_RTSP_STS_SERVICE_UNAVAILABLE, static_cast<long>(wait.count()));
            return FALSE;
        }
        base->authenticate(auth, ctx);
        if (!ctx->token) {
            // A player asks without credentials first: only a wrong try
            // counts.
            if (authorization)
                logins.failed(address, user, qvhost::LoginThrottle::Door::rtsp);
            refuse(auth, ctx, GST_RTSP_STS_UNAUTHORIZED, 0);
            return FALSE;
        }
        logins.succeeded(address, user);
    }
    return base->check(auth, ctx, check);
}

void gatedFinalize(GObject* object)
{
    delete reinterpret_cast<GatedAuth*>(object)->logins;
    G_OBJECT_CLASS(gated_auth_parent_class)->finalize(object);
}

void gated_auth_class_init(GatedAuthClass* type)
{
    GST_RTSP_AUTH_CLASS(type)->check = gatedCheck;
    G_OBJECT_CLASS(type)->finalize = gatedFinalize;
}

void gated_auth_init(GatedAuth* self)
{
    self->logins = nullptr;
}

} // namespace

namespace qvhost {

GstRTSPAuth* RtspAuthGate::create(std::shared_ptr<LoginThrottle> logins)
{
    GatedAuth* auth = reinterpret_cast<GatedAuth*>(g_object_new(gated_auth_get_type(), nullptr));
    auth->logins = new std::shared_ptr<LoginThrottle>(logins ? std::move(logins) : std::make_shared<LoginThrottle>());
    return GST_RTSP_AUTH(auth);
}

} // namespace qvhost
