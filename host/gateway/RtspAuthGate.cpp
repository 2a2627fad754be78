#include "host/gateway/RtspAuthGate.h"

namespace {

struct GatedAuth {
    GstRTSPAuth parent;
};

struct GatedAuthClass {
    GstRTSPAuthClass parent;
};

G_DEFINE_TYPE(GatedAuth, gated_auth, GST_TYPE_RTSP_AUTH)

gboolean gatedCheck(GstRTSPAuth* auth, GstRTSPContext* ctx, const gchar* check)
{
    GstRTSPAuthClass* base = GST_RTSP_AUTH_CLASS(gated_auth_parent_class);
    if (g_str_equal(check, GST_RTSP_AUTH_CHECK_URL) && !ctx->token) {
        base->authenticate(auth, ctx);
        if (!ctx->token) {
            // As the server answers a refused access itself: the challenge,
            // sent here, since a failed check sends nothing more.
            if (ctx->response && ctx->request) {
                gst_rtsp_message_init_response(ctx->response, GST_RTSP_STS_UNAUTHORIZED,
                    gst_rtsp_status_as_text(GST_RTSP_STS_UNAUTHORIZED), ctx->request);
                base->generate_authenticate_header(auth, ctx);
                gst_rtsp_client_send_message(ctx->client, ctx->session, ctx->response);
            }
            return FALSE;
        }
    }
    return base->check(auth, ctx, check);
}

void gated_auth_class_init(GatedAuthClass* type)
{
    GST_RTSP_AUTH_CLASS(type)->check = gatedCheck;
}

void gated_auth_init(GatedAuth*) { }

} // namespace

namespace qvhost {

GstRTSPAuth* RtspAuthGate::create()
{
    return GST_RTSP_AUTH(g_object_new(gated_auth_get_type(), nullptr));
}

} // namespace qvhost
