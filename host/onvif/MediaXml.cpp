#include "host/onvif/MediaXml.h"

#include <cmath>
#include <cstdlib>

#include "host/onvif/XmlNames.h"

namespace qvhost {

namespace {

int wholeRate(float rate)
{
    return rate > 0.0f ? static_cast<int>(std::lround(rate)) : 25;
}

std::string open(const char* name, const std::string& attributes = {})
{
    return std::string("<") + name + attributes + ">";
}

std::string close(const char* name)
{
    return std::string("</") + name + ">";
}

std::string resolution(const OnvifCamera::Profile::Size& size)
{
    return MediaXml::number("tt:Width", size.width) + MediaXml::number("tt:Height", size.height);
}

std::string currentSize(const OnvifCamera::Profile& p)
{
    return "<tt:Resolution>" + resolution({ p.width, p.height }) + "</tt:Resolution>";
}

std::string range(const char* name, long min, long max)
{
    return open(name) + MediaXml::number("tt:Min", min) + MediaXml::number("tt:Max", max) + close(name);
}

std::string name(const OnvifCamera::Profile& p)
{
    std::string text = "encoder " + std::to_string(p.encoder);
    if (!p.h264Profile.empty())
        text += ", H.264 " + p.h264Profile + (p.level.empty() ? std::string() : " level " + p.level);
    return text;
}

std::string multicast()
{
    return "<tt:Multicast><tt:Address><tt:Type>IPv4</tt:Type><tt:IPv4Address>0.0.0.0</tt:IPv4Address></tt:Address>"
           "<tt:Port>0</tt:Port><tt:TTL>0</tt:TTL><tt:AutoStart>false</tt:AutoStart></tt:Multicast>";
}

// Position values 1 to 6 in the services' words; 2 and 5 have none and are
// placed by coordinates.
struct Place {
    const char* type;
    int x;
    int y;
};
constexpr Place kPlaces[OsdSettings::kPositions] = { { "UpperLeft", -1, 1 }, { "UpperLeft", -1, 1 },
    { "Custom", -1, 0 }, { "LowerLeft", -1, -1 }, { "UpperRight", 1, 1 }, { "Custom", 1, 0 }, { "LowerRight", 1, -1 } };

} // namespace

int MediaXml::frameRate(const OnvifCamera::Profile& p)
{
    return wholeRate(p.frameRate);
}

int MediaXml::maxFrameRate(const OnvifCamera::Profile& p)
{
    return wholeRate(p.maxFrameRate > 0.0f ? p.maxFrameRate : p.frameRate);
}

int MediaXml::maxBitrate(const OnvifCamera::Profile& p)
{
    return p.maxBitrateKbps > 0 ? p.maxBitrateKbps : p.bitrateKbps;
}

int MediaXml::gopLength(const OnvifCamera::Profile& p)
{
    return p.gopLength > 0 ? p.gopLength : wholeRate(p.frameRate);
}

std::string MediaXml::h264Profile(const OnvifCamera::Profile& p)
{
    return p.h264Profile.empty() ? std::string("Main") : p.h264Profile;
}

std::string MediaXml::encoderToken(int encoder)
{
    return "encoder_" + std::to_string(encoder);
}

std::string MediaXml::element(const char* name, const std::string& text)
{
    return open(name) + XmlNames::escape(text) + close(name);
}

std::string MediaXml::number(const char* name, long value)
{
    return element(name, std::to_string(value));
}

std::string MediaXml::sourceConfiguration(const char* name, const OnvifCamera& camera, int useCount)
{
    const OnvifCamera::Profile* first = camera.profiles.empty() ? nullptr : &camera.profiles.front();
    return open(name, std::string(" token=\"") + kSourceConfigurationToken + "\"") + "<tt:Name>video source</tt:Name>"
        + number("tt:UseCount", useCount) + element("tt:SourceToken", kSourceToken)
        + "<tt:Bounds x=\"0\" y=\"0\" width=\"" + std::to_string(first ? first->width : 0) + "\" height=\""
        + std::to_string(first ? first->height : 0) + "\"/>" + close(name);
}

std::string MediaXml::videoSource(const char* name, const OnvifCamera& camera)
{
    const OnvifCamera::Profile* first = camera.profiles.empty() ? nullptr : &camera.profiles.front();
    if (!first)
        return {};
    return open(name, std::string(" token=\"") + kSourceToken + "\"") + number("tt:Framerate", maxFrameRate(*first))
        + currentSize(*first) + close(name);
}

std::string MediaXml::encoderConfiguration(const char* element, const OnvifCamera::Profile& p, int useCount)
{
    const int rate = wholeRate(p.frameRate);
    return open(element, " token=\"" + encoderToken(p.encoder) + "\"") + MediaXml::element("tt:Name", name(p))
        + number("tt:UseCount", useCount) + "<tt:Encoding>H264</tt:Encoding>" + currentSize(p)
        + number("tt:Quality", kQuality) + "<tt:RateControl>" + number("tt:FrameRateLimit", rate)
        + "<tt:EncodingInterval>1</tt:EncodingInterval>" + number("tt:BitrateLimit", p.bitrateKbps)
        + "</tt:RateControl><tt:H264>" + number("tt:GovLength", gopLength(p))
        + MediaXml::element("tt:H264Profile", h264Profile(p)) + "</tt:H264>" + multicast()
        + "<tt:SessionTimeout>PT60S</tt:SessionTimeout>" + close(element);
}

std::string MediaXml::encoder2Configuration(const char* element, const OnvifCamera::Profile& p, int useCount)
{
    return open(element,
               " token=\"" + encoderToken(p.encoder) + "\" GovLength=\"" + std::to_string(gopLength(p))
                   + "\" Profile=\"" + h264Profile(p) + "\"")
        + MediaXml::element("tt:Name", name(p)) + number("tt:UseCount", useCount) + "<tt:Encoding>H264</tt:Encoding>"
        + currentSize(p) + "<tt:RateControl ConstantBitRate=\"false\">"
        + number("tt:FrameRateLimit", wholeRate(p.frameRate)) + number("tt:BitrateLimit", p.bitrateKbps)
        + "</tt:RateControl>" + multicast() + number("tt:Quality", kQuality) + close(element);
}

std::string MediaXml::encoderOptions(const char* name, const OnvifCamera::Profile& p)
{
    std::string sizes;
    for (const OnvifCamera::Profile::Size& size : p.resolutions)
        sizes += "<tt:ResolutionsAvailable>" + resolution(size) + "</tt:ResolutionsAvailable>";
    const std::string h264 = sizes + range("tt:GovLengthRange", gopLength(p), gopLength(p))
        + range("tt:FrameRateRange", 1, maxFrameRate(p)) + range("tt:EncodingIntervalRange", 1, 1)
        + element("tt:H264ProfilesSupported", h264Profile(p));
    return open(name) + range("tt:QualityRange", kQuality, kQuality) + "<tt:H264>" + h264
        + "</tt:H264><tt:Extension><tt:H264>" + h264 + range("tt:BitrateRange", 1, maxBitrate(p))
        + "</tt:H264></tt:Extension>" + close(name);
}

std::string MediaXml::encoder2Options(const char* name, const OnvifCamera::Profile& p)
{
    std::string rates;
    for (int rate = maxFrameRate(p); rate >= 1; --rate)
        rates += std::to_string(rate) + (rate > 1 ? " " : "");
    std::string sizes;
    for (const OnvifCamera::Profile::Size& size : p.resolutions)
        sizes += "<tt:ResolutionsAvailable>" + resolution(size) + "</tt:ResolutionsAvailable>";
    return open(name,
               " GovLengthRange=\"" + std::to_string(gopLength(p)) + " " + std::to_string(gopLength(p))
                   + "\" FrameRatesSupported=\"" + rates + "\" ProfilesSupported=\"" + h264Profile(p)
                   + "\" ConstantBitRateSupported=\"false\"")
        + "<tt:Encoding>H264</tt:Encoding><tt:QualityRange><tt:Min>" + std::to_string(kQuality) + "</tt:Min><tt:Max>"
        + std::to_string(kQuality) + "</tt:Max></tt:QualityRange>" + sizes + range("tt:BitrateRange", 1, maxBitrate(p))
        + close(name);
}

std::string MediaXml::osd(const char* name, const OsdSettings::Item& item)
{
    const Place& place = kPlaces[item.position > 0 && item.position < OsdSettings::kPositions ? item.position : 0];
    std::string position = std::string("<tt:Position><tt:Type>") + place.type + "</tt:Type>";
    if (std::string(place.type) == "Custom")
        position += "<tt:Pos x=\"" + std::to_string(place.x) + "\" y=\"" + std::to_string(place.y) + "\"/>";
    position += "</tt:Position>";
    std::string text;
    switch (item.kind) {
    case OsdSettings::Kind::Date:
        text = "<tt:Type>Date</tt:Type>"
            + element("tt:DateFormat",
                item.format >= 0 && static_cast<std::size_t>(item.format) < OsdSettings::dateFormats().size()
                    ? OsdSettings::dateFormats()[item.format]
                    : OsdSettings::dateFormats().front());
        break;
    case OsdSettings::Kind::Time:
        text = "<tt:Type>Time</tt:Type>"
            + element("tt:TimeFormat",
                item.format >= 0 && static_cast<std::size_t>(item.format) < OsdSettings::timeFormats().size()
                    ? OsdSettings::timeFormats()[item.format]
                    : OsdSettings::timeFormats().front());
        break;
    case OsdSettings::Kind::Text:
        text = "<tt:Type>Plain</tt:Type>" + element("tt:PlainText", item.text);
        break;
    }
    return open(name, std::string(" token=\"") + OsdSettings::token(item.kind) + "\"")
        + element("tt:VideoSourceConfigurationToken", kSourceConfigurationToken) + "<tt:Type>Text</tt:Type>" + position
        + "<tt:TextString>" + text + "</tt:TextString>" + close(name);
}

std::string MediaXml::osdOptions(const char* name)
{
    std::string text = "<tt:TextOption><tt:Type>Plain</tt:Type><tt:Type>Date</tt:Type><tt:Type>Time</tt:Type>";
    for (const std::string& format : OsdSettings::dateFormats())
        text += element("tt:DateFormat", format);
    for (const std::string& format : OsdSettings::timeFormats())
        text += element("tt:TimeFormat", format);
    text += "</tt:TextOption>";
    return open(name)
        + "<tt:MaximumNumberOfOSDs Total=\"3\" Image=\"0\" PlainText=\"1\" Date=\"1\" Time=\"1\" DateAndTime=\"0\"/>"
          "<tt:Type>Text</tt:Type><tt:PositionOption>UpperLeft</tt:PositionOption>"
          "<tt:PositionOption>LowerLeft</tt:PositionOption><tt:PositionOption>UpperRight</tt:PositionOption>"
          "<tt:PositionOption>LowerRight</tt:PositionOption><tt:PositionOption>Custom</tt:PositionOption>"
        + text + close(name);
}

std::optional<int> MediaXml::position(const pugi::xml_node& position)
{
    const std::string type = XmlNames::child(position, "Type").text().get();
    if (type == "UpperLeft")
        return 1;
    if (type == "LowerLeft")
        return 3;
    if (type == "UpperRight")
        return 4;
    if (type == "LowerRight")
        return 6;
    if (type != "Custom")
        return std::nullopt;
    const pugi::xml_node pos = XmlNames::child(position, "Pos");
    const char* x = pos.attribute("x").value();
    const char* y = pos.attribute("y").value();
    char* end = nullptr;
    const double fx = std::strtod(x, &end);
    if (!pos || end == x || *end)
        return std::nullopt;
    const double fy = std::strtod(y, &end);
    if (end == y || *end || fx < -1 || fx > 1 || fy < -1 || fy > 1)
        return std::nullopt;
    // Thirds of the picture: top, centre, bottom on either side.
    const int row = fy > 1.0 / 3 ? 0 : fy < -1.0 / 3 ? 2 : 1;
    return (fx < 0 ? 1 : 4) + row;
}

} // namespace qvhost
