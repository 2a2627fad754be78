#include "host/app/GStreamerNeeds.h"

#include <gio/gio.h>
#include <gst/gst.h>

namespace qvhost {

const std::vector<GStreamerNeeds::Element>& GStreamerNeeds::rtsp()
{
    // The gateway's pipeline (appsrc ! rtph264pay), and what the RTSP server
    // adds for each client: the RTP session, the UDP ports, and the TCP
    // interleaving through appsink and appsrc.
    static const std::vector<Element> elements = {
        { "appsrc", "gstreamer1.0-plugins-base" },
        { "appsink", "gstreamer1.0-plugins-base" },
        { "rtph264pay", "gstreamer1.0-plugins-good" },
        { "rtpbin", "gstreamer1.0-plugins-good" },
        { "udpsrc", "gstreamer1.0-plugins-good" },
        { "multiudpsink", "gstreamer1.0-plugins-good" },
        { "funnel", "libgstreamer1.0-0" },
        { "queue", "libgstreamer1.0-0" },
    };
    return elements;
}

const std::vector<GStreamerNeeds::Element>& GStreamerNeeds::liveView()
{
    // appsrc ! h264parse ! mp4mux ! appsink
    static const std::vector<Element> elements = {
        { "appsrc", "gstreamer1.0-plugins-base" },
        { "h264parse", "gstreamer1.0-plugins-bad" },
        { "mp4mux", "gstreamer1.0-plugins-good" },
        { "appsink", "gstreamer1.0-plugins-base" },
    };
    return elements;
}

std::vector<GStreamerNeeds::Element> GStreamerNeeds::missing(const std::vector<Element>& elements)
{
    gst_init(nullptr, nullptr);
    std::vector<Element> absent;
    for (const Element& element : elements) {
        GstElementFactory* factory = gst_element_factory_find(element.name);
        if (factory)
            gst_object_unref(factory);
        else
            absent.push_back(element);
    }
    return absent;
}

bool GStreamerNeeds::tlsAvailable()
{
    return g_tls_backend_supports_tls(g_tls_backend_get_default());
}

} // namespace qvhost
