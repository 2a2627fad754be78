#pragma once
// What the servers of qvhost run need of GStreamer, element by element,
// with the Debian package that holds each: the RTSP gateway's pipelines and
// what the RTSP server builds around them, the console's live view, and
// GLib's TLS backend for RTSPS. The package depends on every package named
// here; qvhost checks at start that what a server it is asked for needs is
// there, and names what is missing instead of serving nothing.

#include <string>
#include <vector>

namespace qvhost {

class GStreamerNeeds {
public:
    struct Element {
        const char* name; // the element's factory ("rtph264pay")
        const char* package; // the Debian package that installs it
    };

    static const std::vector<Element>& rtsp();
    static const std::vector<Element>& liveView();
    // GLib's TLS backend, without which no certificate loads for RTSPS.
    static constexpr const char* kTlsPackage = "glib-networking";

    // The elements GStreamer does not know; initialises GStreamer.
    static std::vector<Element> missing(const std::vector<Element>& elements);
    static bool tlsAvailable();
};

} // namespace qvhost
