#pragma once
// The XML of the media services' configurations, in the forms of both
// versions: the video source, the H.264 encoder configurations and their
// options, and the on-screen texts with theirs.

#include <optional>
#include <string>

#include <pugixml.hpp>

#include "host/onvif/OnvifCamera.h"
#include "host/onvif/OsdSettings.h"

namespace qvhost {

class MediaXml {
public:
    static constexpr const char* kSourceToken = "video_source";
    static constexpr const char* kSourceConfigurationToken = "video_source_config";

    // "encoder_<n>".
    static std::string encoderToken(int encoder);

    // <name>text</name>, the text escaped.
    static std::string element(const char* name, const std::string& text);
    static std::string number(const char* name, long value);

    // The camera's one video source configuration; useCount: the profiles
    // that hold it.
    static std::string sourceConfiguration(const char* name, const OnvifCamera& camera, int useCount);
    static std::string videoSource(const char* name, const OnvifCamera& camera);
    // The encoder's configuration as the first version (tt:VideoEncoderConfiguration)
    // and Media2 (tt:VideoEncoder2Configuration) give it.
    static std::string encoderConfiguration(const char* name, const OnvifCamera::Profile& p, int useCount);
    static std::string encoder2Configuration(const char* name, const OnvifCamera::Profile& p, int useCount);
    // What a client may set: the sizes, frame rates and bit rates the encoder
    // takes, and the group length, profile and quality it keeps.
    static std::string encoderOptions(const char* name, const OnvifCamera::Profile& p);
    static std::string encoder2Options(const char* name, const OnvifCamera::Profile& p);
    // The quality every configuration reports; the transmitter's own.
    static constexpr int kQuality = 5;

    // The values the configurations and options name: the whole frame rate
    // (25 when unknown), the highest one, the highest bit rate, the group
    // length (the frame rate until measured) and the H.264 profile ("Main"
    // until the stream named it).
    static int frameRate(const OnvifCamera::Profile& p);
    static int maxFrameRate(const OnvifCamera::Profile& p);
    static int maxBitrate(const OnvifCamera::Profile& p);
    static int gopLength(const OnvifCamera::Profile& p);
    static std::string h264Profile(const OnvifCamera::Profile& p);

    // An on-screen text as tt:OSDConfiguration, and what can be set of them.
    static std::string osd(const char* name, const OsdSettings::Item& item);
    static std::string osdOptions(const char* name);
    // The transmitter's position of a tt:OSDPosConfiguration, or nothing
    // for one it has no place for.
    static std::optional<int> position(const pugi::xml_node& position);
};

} // namespace qvhost
