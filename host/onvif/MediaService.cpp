#include "host/onvif/MediaService.h"

#include <cmath>
#include <cstdlib>
#include <set>

#include "host/base/DisplayText.h"
#include "host/onvif/EncoderSettings.h"
#include "host/onvif/MediaXml.h"
#include "host/onvif/OsdSettings.h"
#include "host/onvif/XmlNames.h"
#include "platform/MutexLocker.h"

namespace qvhost {

namespace {

using Reply = SoapEnvelope::Reply;

Reply ok(std::string body)
{
    return { std::move(body), {} };
}

Reply invalid(const char* detail, const std::string& reason)
{
    return { {}, SoapEnvelope::sender("ter:InvalidArgVal", detail, reason) };
}

Reply noProfile()
{
    return invalid("ter:NoProfile", "no such profile");
}

Reply noConfig(const std::string& reason)
{
    return invalid("ter:NoConfig", reason);
}

Reply configModify(const std::string& reason)
{
    return invalid("ter:ConfigModify", reason);
}

Reply missing(const std::string& what)
{
    return { {}, SoapEnvelope::sender("ter:InvalidArgs", "ter:MissingAttr", "the request lacks " + what) };
}

Reply conflict(const std::string& reason)
{
    return { {}, SoapEnvelope::sender("ter:Action", "ter:ConfigurationConflict", reason) };
}

Reply noTransport()
{
    return { {}, SoapEnvelope::sender("ter:InvalidArgVal", "only RTP unicast over RTSP is served") };
}

Reply notSupported(const std::string& reason)
{
    return { {}, SoapEnvelope::receiver("ter:ActionNotSupported", reason) };
}

std::string empty(const std::string& prefix, const std::string& op)
{
    return "<" + prefix + ":" + op + "Response/>";
}

std::string wrapped(const std::string& prefix, const std::string& op, const std::string& body)
{
    const std::string response = prefix + ":" + op + "Response";
    return "<" + response + ">" + body + "</" + response + ">";
}

std::string uriResponse(const char* response, const std::string& uri)
{
    return std::string("<") + response + "><trt:MediaUri>" + MediaXml::element("tt:Uri", uri)
        + "<tt:InvalidAfterConnect>false</tt:InvalidAfterConnect><tt:InvalidAfterReboot>false</tt:InvalidAfterReboot>"
          "<tt:Timeout>PT0S</tt:Timeout></trt:MediaUri></"
        + response + ">";
}

std::string trimmed(const pugi::xml_node& node)
{
    std::string text = node.text().get();
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A decimal number (xs:int or xs:float) of a node's text or an attribute.
std::optional<double> numberOf(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<long> wholeOf(const std::string& text)
{
    const auto value = numberOf(text);
    if (!value || *value != std::floor(*value) || std::fabs(*value) > 1e9)
        return std::nullopt;
    return static_cast<long>(*value);
}

// ONVIF's ReferenceToken as these services accept one.
bool goodToken(const std::string& token)
{
    if (token.empty() || token.size() > MediaProfiles::kMaxText)
        return false;
    for (char c : token)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
                || c == '.'))
            return false;
    return true;
}

const char* osdList(const std::string& prefix)
{
    return prefix == "trt" ? "trt:OSDs" : "tr2:OSDs";
}

} // namespace

MediaService::MediaService(const OnvifCamera& camera, MediaControl* control)
    : camera_(camera)
    , control_(control)
{
    // What was set through the services stands until the camera reports
    // otherwise.
    if (control_)
        for (OnvifCamera::Profile& p : camera_.profiles) {
            const MediaControl::Applied applied = control_->applied(camera_.id, p.encoder);
            if (applied.frameRate)
                p.frameRate = *applied.frameRate;
            if (applied.bitrateKbps)
                p.bitrateKbps = *applied.bitrateKbps;
        }
}

std::string MediaService::profileToken(int encoder)
{
    return "profile_" + std::to_string(encoder);
}

SoapEnvelope::Reply MediaService::answer(const SoapRequest& request) const
{
    return request.operationNamespace() == kMedia2Namespace ? media2(request) : media1(request);
}

std::vector<MediaService::View> MediaService::views() const
{
    std::vector<View> list;
    for (const OnvifCamera::Profile& p : camera_.profiles)
        list.push_back({ profileToken(p.encoder), "encoder " + std::to_string(p.encoder), true, true, &p });
    if (control_)
        for (const MediaProfiles::Profile& made : control_->profiles().list(camera_.id))
            list.push_back({ made.token, made.name, false, made.videoSource,
                made.encoder >= 0 ? encoder(MediaXml::encoderToken(made.encoder)) : nullptr });
    return list;
}

std::optional<MediaService::View> MediaService::view(const std::string& token) const
{
    for (const View& v : views())
        if (v.token == token)
            return v;
    return std::nullopt;
}

const OnvifCamera::Profile* MediaService::encoder(const std::string& token) const
{
    for (const OnvifCamera::Profile& p : camera_.profiles)
        if (MediaXml::encoderToken(p.encoder) == token)
            return &p;
    return nullptr;
}

int MediaService::useCount(int encoderNumber) const
{
    int count = 0;
    for (const View& v : views())
        count += encoderNumber < 0 ? v.videoSource : v.encoder && v.encoder->encoder == encoderNumber;
    return count;
}

std::string MediaService::profile1(const char* name, const View& v) const
{
    std::string body = std::string("<") + name + " token=\"" + XmlNames::escape(v.token) + "\" fixed=\""
        + (v.fixed ? "true" : "false") + "\">" + MediaXml::element("tt:Name", v.name);
    if (v.videoSource)
        body += MediaXml::sourceConfiguration("tt:VideoSourceConfiguration", camera_, useCount(-1));
    if (v.encoder)
        body
            += MediaXml::encoderConfiguration("tt:VideoEncoderConfiguration", *v.encoder, useCount(v.encoder->encoder));
    return body + "</" + name + ">";
}

std::string MediaService::profile2(const View& v) const
{
    std::string body = "<tr2:Profiles token=\"" + XmlNames::escape(v.token) + "\" fixed=\""
        + (v.fixed ? "true" : "false") + "\">" + MediaXml::element("tr2:Name", v.name) + "<tr2:Configurations>";
    if (v.videoSource)
        body += MediaXml::sourceConfiguration("tr2:VideoSource", camera_, useCount(-1));
    if (v.encoder)
        body += MediaXml::encoder2Configuration("tr2:VideoEncoder", *v.encoder, useCount(v.encoder->encoder));
    return body + "</tr2:Configurations></tr2:Profiles>";
}

std::optional<SoapEnvelope::Reply> MediaService::unchangeable() const
{
    if (!control_ || !camera_.object)
        return notSupported("this camera cannot be changed now");
    return std::nullopt;
}

SoapEnvelope::Reply MediaService::streamUri(const SoapRequest& request, bool media2) const
{
    const auto v = view(request.argument("ProfileToken"));
    if (!v)
        return noProfile();
    if (!v->encoder)
        return { {},
            SoapEnvelope::receiver("ter:Action", "ter:IncompleteConfiguration", "the profile has no encoder") };
    if (media2) {
        const std::string protocol = request.argument("Protocol");
        if (protocol != "RTSP" && protocol != "RtspUnicast" && protocol != "RtspOverHttp")
            return noTransport();
        return ok("<tr2:GetStreamUriResponse>" + MediaXml::element("tr2:Uri", v->encoder->streamUri)
            + "</tr2:GetStreamUriResponse>");
    }
    const pugi::xml_node setup = XmlNames::child(request.operationNode(), "StreamSetup");
    const std::string stream = XmlNames::child(setup, "Stream").text().get();
    const std::string protocol = XmlNames::child(XmlNames::child(setup, "Transport"), "Protocol").text().get();
    if ((!stream.empty() && stream != "RTP-Unicast")
        || (protocol != "RTSP" && protocol != "UDP" && protocol != "TCP" && protocol != "HTTP"))
        return noTransport();
    return ok(uriResponse("trt:GetStreamUriResponse", v->encoder->streamUri));
}

SoapEnvelope::Reply MediaService::snapshot(const SoapRequest& request, const std::string& prefix) const
{
    const auto v = view(request.argument("ProfileToken"));
    if (!v)
        return noProfile();
    if (!v->encoder)
        return { {},
            SoapEnvelope::receiver("ter:Action", "ter:IncompleteConfiguration", "the profile has no encoder") };
    if (v->encoder->snapshotUri.empty())
        return notSupported("snapshots need the web console (--http)");
    if (prefix == "trt")
        return ok(uriResponse("trt:GetSnapshotUriResponse", v->encoder->snapshotUri));
    return ok("<tr2:GetSnapshotUriResponse>" + MediaXml::element("tr2:Uri", v->encoder->snapshotUri)
        + "</tr2:GetSnapshotUriResponse>");
}

SoapEnvelope::Reply MediaService::createProfile(const std::string& name, const std::string& token,
    const std::string& prefix, const std::function<std::string(const View&)>& body, std::string* created) const
{
    if (auto fault = unchangeable())
        return *fault;
    if (name.empty())
        return missing("the profile's Name");
    if (name.size() > MediaProfiles::kMaxText || !DisplayText::problem(name).empty())
        return invalid("ter:InvalidArgVal", "the profile's name is not a name of at most 64 characters");
    if (!token.empty() && !goodToken(token))
        return invalid("ter:InvalidArgVal", "the token is not a token of at most 64 letters, digits, _ - .");
    MediaProfiles::Profile made { token, name, false, -1 };
    std::set<std::string> fixed;
    for (const OnvifCamera::Profile& p : camera_.profiles)
        fixed.insert(profileToken(p.encoder));
    switch (control_->profiles().create(camera_.id, made, fixed)) {
    case MediaProfiles::Outcome::Exists:
        return invalid("ter:ProfileExists", "a profile has the token " + token);
    case MediaProfiles::Outcome::Full:
        return { {}, SoapEnvelope::receiver("ter:Action", "ter:MaxNVTProfiles", "the camera keeps no more profiles") };
    default:
        break;
    }
    control_->changed({ camera_.id, "Profile", made.token });
    if (created)
        *created = made.token;
    return ok(wrapped(prefix, "CreateProfile", body({ made.token, made.name, false, false, nullptr })));
}

SoapEnvelope::Reply MediaService::deleteProfile(const std::string& token, const std::string& prefix) const
{
    const auto v = view(token);
    if (!v)
        return noProfile();
    if (v->fixed)
        return { {}, SoapEnvelope::sender("ter:Action", "ter:DeletionOfFixedProfile", "a fixed profile stays") };
    if (auto fault = unchangeable())
        return *fault;
    if (control_->profiles().remove(camera_.id, token) != MediaProfiles::Outcome::Done)
        return noProfile();
    control_->changed({ camera_.id, "Profile", token });
    return ok(empty(prefix, "DeleteProfile"));
}

SoapEnvelope::Reply MediaService::configure(
    const std::string& profile, bool source, const std::string& token, bool add) const
{
    const auto v = view(profile);
    if (!v)
        return noProfile();
    const OnvifCamera::Profile* wanted = nullptr;
    if (add && source && token != MediaXml::kSourceConfigurationToken)
        return noConfig("no such video source configuration");
    if (add && !source && !(wanted = encoder(token)))
        return noConfig("no such encoder configuration");
    if (v->fixed) {
        // A fixed profile is its encoder's: it takes only what it holds.
        if (add && (source || wanted == v->encoder))
            return ok({});
        return conflict("a fixed profile keeps its video source and encoder");
    }
    if (auto fault = unchangeable())
        return *fault;
    MediaProfiles::Profile made { v->token, v->name, v->videoSource, v->encoder ? v->encoder->encoder : -1 };
    if (source)
        made.videoSource = add;
    else
        made.encoder = add ? wanted->encoder : -1;
    if (control_->profiles().update(camera_.id, made) != MediaProfiles::Outcome::Done)
        return noProfile();
    control_->changed({ camera_.id, "Profile", made.token });
    return ok({});
}

SoapEnvelope::Reply MediaService::configure2(const SoapRequest& request, bool add) const
{
    const std::string profile = request.argument("ProfileToken");
    const auto v = view(profile);
    if (!v)
        return noProfile();
    const pugi::xml_node op = request.operationNode();
    for (pugi::xml_node c = op.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element || XmlNames::localName(c) != "Configuration")
            continue;
        const std::string type = trimmed(XmlNames::child(c, "Type"));
        std::string token = trimmed(XmlNames::child(c, "Token"));
        if (type.empty())
            return missing("the configuration's Type");
        std::vector<std::pair<bool, std::string>> steps; // (source, token)
        if (type == "VideoSource" || (type == "All" && !add))
            steps.emplace_back(true, token.empty() ? MediaXml::kSourceConfigurationToken : token);
        if (type == "VideoEncoder" || (type == "All" && !add)) {
            if (add && token.empty())
                return missing("the encoder configuration's Token");
            steps.emplace_back(false, token);
        }
        if (steps.empty())
            return conflict("the camera has no configuration of type " + type);
        for (const auto& [source, t] : steps)
            if (Reply reply = configure(profile, source, t, add); reply.fault)
                return reply;
    }
    return ok(add ? "<tr2:AddConfigurationResponse/>" : "<tr2:RemoveConfigurationResponse/>");
}

SoapEnvelope::Reply MediaService::encoderOptions(const SoapRequest& request, const std::string& prefix) const
{
    const std::string configuration = request.argument("ConfigurationToken");
    const std::string profile = request.argument("ProfileToken");
    std::vector<const OnvifCamera::Profile*> list;
    if (!configuration.empty()) {
        const OnvifCamera::Profile* p = encoder(configuration);
        if (!p)
            return noConfig("no such encoder configuration");
        list.push_back(p);
    }
    if (!profile.empty()) {
        const auto v = view(profile);
        if (!v)
            return noProfile();
        if (v->encoder && list.empty())
            list.push_back(v->encoder);
        if (!list.empty() && v->fixed && list.front() != v->encoder)
            return conflict("the fixed profile holds another encoder");
    }
    if (list.empty())
        for (const OnvifCamera::Profile& p : camera_.profiles)
            list.push_back(&p);
    if (list.empty())
        return noConfig("the camera describes no encoder yet");
    if (prefix == "trt")
        return ok(wrapped(
            prefix, "GetVideoEncoderConfigurationOptions", MediaXml::encoderOptions("trt:Options", *list.front())));
    std::string body;
    for (const OnvifCamera::Profile* p : list)
        body += MediaXml::encoder2Options("tr2:Options", *p);
    return ok(wrapped(prefix, "GetVideoEncoderConfigurationOptions", body));
}

SoapEnvelope::Reply MediaService::setEncoder(const SoapRequest& request, const std::string& prefix) const
{
    const bool media2 = prefix == "tr2";
    const pugi::xml_node config = XmlNames::child(request.operationNode(), "Configuration");
    if (!config)
        return missing("the Configuration");
    const OnvifCamera::Profile* p = encoder(config.attribute("token").value());
    if (!p)
        return noConfig("no such encoder configuration");
    const std::string encoding = trimmed(XmlNames::child(config, "Encoding"));
    if (encoding.empty())
        return missing("the configuration's Encoding");
    if (encoding != "H264")
        return configModify("the encoder encodes H264 only");
    const pugi::xml_node size = XmlNames::child(config, "Resolution");
    if (!size)
        return missing("the configuration's Resolution");
    const auto width = wholeOf(trimmed(XmlNames::child(size, "Width")));
    const auto height = wholeOf(trimmed(XmlNames::child(size, "Height")));
    if (!width || !height)
        return invalid("ter:InvalidArgVal", "the resolution's Width and Height are not whole numbers");
    bool offered = false;
    for (const OnvifCamera::Profile::Size& s : p->resolutions)
        offered = offered || (s.width == *width && s.height == *height);
    if (!offered)
        return configModify(
            "the encoder offers no resolution " + std::to_string(*width) + "x" + std::to_string(*height));
    if (const pugi::xml_node quality = XmlNames::child(config, "Quality")) {
        const auto q = numberOf(trimmed(quality));
        if (!q)
            return invalid("ter:InvalidArgVal", "the Quality is not a number");
        if (*q != MediaXml::kQuality)
            return configModify("the quality is the transmitter's own (" + std::to_string(MediaXml::kQuality) + ")");
    }
    EncoderSettings::Wanted wanted { static_cast<int>(*width), static_cast<int>(*height), {}, {} };
    if (const pugi::xml_node rate = XmlNames::child(config, "RateControl")) {
        if (const pugi::xml_node limit = XmlNames::child(rate, "FrameRateLimit")) {
            const auto fps = numberOf(trimmed(limit));
            if (!fps)
                return invalid("ter:InvalidArgVal", "the FrameRateLimit is not a number");
            if (*fps < 1 || *fps > MediaXml::maxFrameRate(*p))
                return configModify("the frame rate is outside 1 to " + std::to_string(MediaXml::maxFrameRate(*p)));
            wanted.frameRate = static_cast<float>(*fps);
        }
        if (const pugi::xml_node limit = XmlNames::child(rate, "BitrateLimit")) {
            const auto kbps = wholeOf(trimmed(limit));
            if (!kbps)
                return invalid("ter:InvalidArgVal", "the BitrateLimit is not a whole number");
            if (*kbps < 1 || *kbps > MediaXml::maxBitrate(*p))
                return configModify(
                    "the bit rate is outside 1 to " + std::to_string(MediaXml::maxBitrate(*p)) + " kbit/s");
            wanted.bitrateKbps = static_cast<int>(*kbps);
        }
        if (const pugi::xml_node interval = XmlNames::child(rate, "EncodingInterval")) {
            const auto n = wholeOf(trimmed(interval));
            if (!n)
                return invalid("ter:InvalidArgVal", "the EncodingInterval is not a whole number");
            if (*n != 1)
                return configModify("the encoder encodes every frame (EncodingInterval 1)");
        }
    }
    const pugi::xml_node h264 = XmlNames::child(config, "H264");
    const std::string gop
        = media2 ? config.attribute("GovLength").value() : trimmed(XmlNames::child(h264, "GovLength"));
    const std::string profile
        = media2 ? config.attribute("Profile").value() : trimmed(XmlNames::child(h264, "H264Profile"));
    if (!gop.empty()) {
        const auto n = wholeOf(gop);
        if (!n)
            return invalid("ter:InvalidArgVal", "the GovLength is not a whole number");
        if (*n != MediaXml::gopLength(*p))
            return configModify(
                "the group length is the transmitter's own (" + std::to_string(MediaXml::gopLength(*p)) + ")");
    }
    if (!profile.empty() && profile != MediaXml::h264Profile(*p))
        return configModify("the stream's H.264 profile is " + MediaXml::h264Profile(*p));
    const std::string persistence = trimmed(XmlNames::child(request.operationNode(), "ForcePersistence"));
    if (!persistence.empty() && persistence != "true" && persistence != "false" && persistence != "1"
        && persistence != "0")
        return invalid("ter:InvalidArgVal", "ForcePersistence is not a boolean");
    if (auto fault = unchangeable())
        return *fault;

    EncoderSettings::Result result;
    {
        ite::MutexLocker lock(control_->changes(camera_.id));
        result = EncoderSettings::apply(*camera_.object, *p, wanted, control_->options());
        control_->applied(camera_.id, p->encoder, result.applied);
    }
    if (!result.refused.empty())
        return configModify(result.refused);
    control_->changed({ camera_.id, "VideoEncoderConfiguration", MediaXml::encoderToken(p->encoder),
        media2 || persistence.empty() || persistence == "true" || persistence == "1" });
    return ok(empty(prefix, "SetVideoEncoderConfiguration"));
}

SoapEnvelope::Reply MediaService::osds(const SoapRequest& request, const std::string& prefix) const
{
    const std::string configuration = request.argument("ConfigurationToken");
    if (!configuration.empty() && configuration != MediaXml::kSourceConfigurationToken)
        return noConfig("no such video source configuration");
    const std::string only = request.argument("OSDToken");
    if (!only.empty() && !OsdSettings::kind(only))
        return noConfig("no such on-screen text");
    std::string body;
    const auto items = camera_.parameters ? OsdSettings::read(*camera_.parameters) : std::nullopt;
    if (items)
        for (const OsdSettings::Item& item : *items)
            if (item.position > 0 && (only.empty() || only == OsdSettings::token(item.kind)))
                body += MediaXml::osd(osdList(prefix), item);
    return ok(wrapped(prefix, "GetOSDs", body));
}

// The OSD element of SetOSD and CreateOSD as one of the transmitter's texts;
// the fault when it is none.
namespace {

std::optional<Reply> readOsd(const pugi::xml_node& osd, OsdSettings::Item& item)
{
    if (!osd)
        return missing("the OSD");
    const std::string source = trimmed(XmlNames::child(osd, "VideoSourceConfigurationToken"));
    if (!source.empty() && source != MediaXml::kSourceConfigurationToken)
        return noConfig("no such video source configuration");
    if (trimmed(XmlNames::child(osd, "Type")) != "Text")
        return { { {}, SoapEnvelope::receiver("ter:Action", "ter:MaxOSDs", "the transmitter shows texts only") } };
    const pugi::xml_node text = XmlNames::child(osd, "TextString");
    const std::string type = trimmed(XmlNames::child(text, "Type"));
    if (type == "Date")
        item.kind = OsdSettings::Kind::Date;
    else if (type == "Time")
        item.kind = OsdSettings::Kind::Time;
    else if (type == "Plain")
        item.kind = OsdSettings::Kind::Text;
    else
        return { { {},
            SoapEnvelope::receiver("ter:Action", "ter:MaxOSDs",
                "the transmitter shows a date, a time and a plain text, not " + (type.empty() ? "this" : type)) } };
    if (const pugi::xml_node position = XmlNames::child(osd, "Position")) {
        const auto n = MediaXml::position(position);
        if (!n)
            return invalid("ter:InvalidArgVal", "the transmitter has no such position");
        item.position = *n;
    }
    auto format = [&](const char* element, const std::vector<std::string>& formats) -> std::optional<Reply> {
        const pugi::xml_node node = XmlNames::child(text, element);
        if (!node)
            return std::nullopt;
        for (std::size_t i = 0; i < formats.size(); ++i)
            if (trimmed(node) == formats[i]) {
                item.format = static_cast<int>(i);
                return std::nullopt;
            }
        return invalid("ter:InvalidArgVal", std::string("the transmitter has no such ") + element);
    };
    if (item.kind == OsdSettings::Kind::Date)
        return format("DateFormat", OsdSettings::dateFormats());
    if (item.kind == OsdSettings::Kind::Time)
        return format("TimeFormat", OsdSettings::timeFormats());
    if (const pugi::xml_node plain = XmlNames::child(text, "PlainText"))
        item.text = plain.text().get();
    if (std::string problem = OsdSettings::problem(item); !problem.empty())
        return invalid("ter:InvalidArgVal", problem);
    return std::nullopt;
}

} // namespace

SoapEnvelope::Reply MediaService::setOsd(const SoapRequest& request, const std::string& prefix) const
{
    const pugi::xml_node osd = XmlNames::child(request.operationNode(), "OSD");
    if (!osd)
        return missing("the OSD");
    const auto kind = OsdSettings::kind(osd.attribute("token").value());
    if (!kind)
        return noConfig("no such on-screen text");
    if (auto fault = unchangeable())
        return *fault;
    if (!camera_.parameters)
        return notSupported("the camera has no on-screen text");
    ite::MutexLocker lock(control_->changes(camera_.id));
    const auto items = OsdSettings::read(*camera_.parameters);
    if (!items)
        return notSupported("the camera gives no on-screen text now");
    OsdSettings::Item wanted = (*items)[static_cast<std::size_t>(*kind)];
    const OsdSettings::Item now = wanted;
    if (now.position == 0)
        return noConfig("the on-screen text is not shown");
    if (auto fault = readOsd(osd, wanted))
        return *fault;
    if (wanted.kind != now.kind)
        return configModify("the token names another kind of text");
    if (wanted.position == 0)
        wanted.position = now.position;
    MediaControl::Change change { camera_.id, "OSD", OsdSettings::token(wanted.kind) };
    if (std::string refused = OsdSettings::write(*camera_.parameters, now, wanted, &change.params); !refused.empty())
        return configModify(refused);
    control_->changed(change);
    return ok(empty(prefix, "SetOSD"));
}

SoapEnvelope::Reply MediaService::createOsd(const SoapRequest& request, const std::string& prefix) const
{
    if (auto fault = unchangeable())
        return *fault;
    if (!camera_.parameters)
        return notSupported("the camera has no on-screen text");
    OsdSettings::Item wanted;
    wanted.position = 1;
    if (auto fault = readOsd(XmlNames::child(request.operationNode(), "OSD"), wanted))
        return *fault;
    ite::MutexLocker lock(control_->changes(camera_.id));
    const auto items = OsdSettings::read(*camera_.parameters);
    if (!items)
        return notSupported("the camera gives no on-screen text now");
    const OsdSettings::Item now = (*items)[static_cast<std::size_t>(wanted.kind)];
    if (now.position != 0)
        return { {}, SoapEnvelope::receiver("ter:Action", "ter:MaxOSDs", "the transmitter shows this text already") };
    // A date or time keeps its format unless one was given.
    if (wanted.kind != OsdSettings::Kind::Text
        && !XmlNames::child(XmlNames::child(XmlNames::child(request.operationNode(), "OSD"), "TextString"),
            wanted.kind == OsdSettings::Kind::Date ? "DateFormat" : "TimeFormat"))
        wanted.format = now.format;
    MediaControl::Change change { camera_.id, "OSD", OsdSettings::token(wanted.kind) };
    if (std::string refused = OsdSettings::write(*camera_.parameters, now, wanted, &change.params); !refused.empty())
        return configModify(refused);
    control_->changed(change);
    return ok(wrapped(prefix, "CreateOSD",
        MediaXml::element(prefix == "trt" ? "trt:OSDToken" : "tr2:OSDToken", OsdSettings::token(wanted.kind))));
}

SoapEnvelope::Reply MediaService::deleteOsd(const SoapRequest& request, const std::string& prefix) const
{
    const auto kind = OsdSettings::kind(request.argument("OSDToken"));
    if (!kind)
        return noConfig("no such on-screen text");
    if (auto fault = unchangeable())
        return *fault;
    if (!camera_.parameters)
        return notSupported("the camera has no on-screen text");
    ite::MutexLocker lock(control_->changes(camera_.id));
    const auto items = OsdSettings::read(*camera_.parameters);
    if (!items)
        return notSupported("the camera gives no on-screen text now");
    const OsdSettings::Item now = (*items)[static_cast<std::size_t>(*kind)];
    if (now.position == 0)
        return noConfig("the on-screen text is not shown");
    OsdSettings::Item wanted = now;
    wanted.position = 0;
    MediaControl::Change change { camera_.id, "OSD", OsdSettings::token(*kind) };
    if (std::string refused = OsdSettings::write(*camera_.parameters, now, wanted, &change.params); !refused.empty())
        return configModify(refused);
    control_->changed(change);
    return ok(empty(prefix, "DeleteOSD"));
}

std::optional<SoapEnvelope::Reply> MediaService::common(const SoapRequest& request, const std::string& prefix) const
{
    const std::string& op = request.operation();
    if (op == "GetVideoSourceConfigurations")
        return ok(wrapped(
            prefix, op, MediaXml::sourceConfiguration((prefix + ":Configurations").c_str(), camera_, useCount(-1))));
    if (op == "GetVideoEncoderConfigurations") {
        const std::string list = prefix + ":Configurations";
        const std::string only = request.argument("ConfigurationToken");
        if (!only.empty() && !encoder(only))
            return noConfig("no such encoder configuration");
        std::string body;
        for (const OnvifCamera::Profile& p : camera_.profiles)
            if (only.empty() || only == MediaXml::encoderToken(p.encoder))
                body += prefix == "trt" ? MediaXml::encoderConfiguration(list.c_str(), p, useCount(p.encoder))
                                        : MediaXml::encoder2Configuration(list.c_str(), p, useCount(p.encoder));
        return ok(wrapped(prefix, op, body));
    }
    if (op == "GetVideoEncoderConfigurationOptions")
        return encoderOptions(request, prefix);
    if (op == "SetVideoEncoderConfiguration")
        return setEncoder(request, prefix);
    if (op == "GetSnapshotUri")
        return snapshot(request, prefix);
    if (op == "GetOSDs")
        return osds(request, prefix);
    if (op == "GetOSDOptions") {
        const std::string configuration = request.argument("ConfigurationToken");
        if (configuration != MediaXml::kSourceConfigurationToken)
            return noConfig("no such video source configuration");
        return ok(wrapped(prefix, op, MediaXml::osdOptions((prefix + ":OSDOptions").c_str())));
    }
    if (op == "SetOSD")
        return setOsd(request, prefix);
    if (op == "CreateOSD")
        return createOsd(request, prefix);
    if (op == "DeleteOSD")
        return deleteOsd(request, prefix);
    if (op == "SetSynchronizationPoint") {
        // A new client gets a keyframe at once from the gateway's cached
        // group of pictures; there is nothing to ask of the transmitter.
        if (!view(request.argument("ProfileToken")))
            return noProfile();
        return ok(empty(prefix, op));
    }
    return std::nullopt;
}

SoapEnvelope::Reply MediaService::media1(const SoapRequest& request) const
{
    const std::string& op = request.operation();
    if (op == "GetProfiles") {
        std::string body;
        for (const View& v : views())
            body += profile1("trt:Profiles", v);
        return ok(wrapped("trt", op, body));
    }
    if (op == "GetProfile") {
        const auto v = view(request.argument("ProfileToken"));
        if (!v)
            return noProfile();
        return ok(wrapped("trt", op, profile1("trt:Profile", *v)));
    }
    if (op == "CreateProfile")
        return createProfile(request.argument("Name"), request.argument("Token"), "trt",
            [this](const View& v) { return profile1("trt:Profile", v); });
    if (op == "DeleteProfile")
        return deleteProfile(request.argument("ProfileToken"), "trt");
    for (const bool source : { true, false })
        for (const bool add : { true, false }) {
            const std::string name = std::string(add ? "Add" : "Remove")
                + (source ? "VideoSourceConfiguration" : "VideoEncoderConfiguration");
            if (op != name)
                continue;
            const std::string profile = request.argument("ProfileToken");
            const std::string token = request.argument("ConfigurationToken");
            if (profile.empty())
                return missing("the ProfileToken");
            if (add && token.empty())
                return missing("the ConfigurationToken");
            Reply reply = configure(profile, source, token, add);
            return reply.fault ? reply : ok(empty("trt", op));
        }
    if (op == "GetVideoSources")
        return ok(wrapped("trt", op, MediaXml::videoSource("trt:VideoSources", camera_)));
    if (op == "GetVideoSourceConfiguration") {
        if (request.argument("ConfigurationToken") != MediaXml::kSourceConfigurationToken)
            return noConfig("no such video source configuration");
        return ok(wrapped("trt", op, MediaXml::sourceConfiguration("trt:Configuration", camera_, useCount(-1))));
    }
    if (op == "GetVideoEncoderConfiguration") {
        const OnvifCamera::Profile* p = encoder(request.argument("ConfigurationToken"));
        if (!p)
            return noConfig("no such encoder configuration");
        return ok(wrapped("trt", op, MediaXml::encoderConfiguration("trt:Configuration", *p, useCount(p->encoder))));
    }
    if (op == "GetCompatibleVideoEncoderConfigurations" || op == "GetCompatibleVideoSourceConfigurations") {
        const auto v = view(request.argument("ProfileToken"));
        if (!v)
            return noProfile();
        if (op == "GetCompatibleVideoSourceConfigurations")
            return ok(wrapped("trt", op, MediaXml::sourceConfiguration("trt:Configurations", camera_, useCount(-1))));
        std::string body;
        for (const OnvifCamera::Profile& p : camera_.profiles)
            if (!v->fixed || &p == v->encoder)
                body += MediaXml::encoderConfiguration("trt:Configurations", p, useCount(p.encoder));
        return ok(wrapped("trt", op, body));
    }
    if (op == "GetGuaranteedNumberOfVideoEncoderInstances") {
        if (request.argument("ConfigurationToken") != MediaXml::kSourceConfigurationToken)
            return noConfig("no such video source configuration");
        const std::string n = std::to_string(camera_.profiles.size());
        return ok(wrapped("trt", op, "<trt:TotalNumber>" + n + "</trt:TotalNumber><trt:H264>" + n + "</trt:H264>"));
    }
    if (op == "GetOSD") {
        const std::string token = request.argument("OSDToken");
        const auto kind = OsdSettings::kind(token);
        const auto items = camera_.parameters ? OsdSettings::read(*camera_.parameters) : std::nullopt;
        if (!kind || !items || (*items)[static_cast<std::size_t>(*kind)].position == 0)
            return noConfig("no such on-screen text");
        return ok(wrapped("trt", op, MediaXml::osd("trt:OSD", (*items)[static_cast<std::size_t>(*kind)])));
    }
    if (op == "GetStreamUri")
        return streamUri(request, false);
    if (auto reply = common(request, "trt"))
        return *reply;
    return notSupported("the media service does not offer " + op);
}

SoapEnvelope::Reply MediaService::media2(const SoapRequest& request) const
{
    const std::string& op = request.operation();
    if (op == "GetProfiles") {
        const std::string token = request.argument("Token");
        std::string body;
        for (const View& v : views())
            if (token.empty() || token == v.token)
                body += profile2(v);
        return ok(wrapped("tr2", op, body));
    }
    if (op == "CreateProfile") {
        std::string token;
        Reply reply = createProfile(
            request.argument("Name"), {}, "tr2", [](const View& v) { return MediaXml::element("tr2:Token", v.token); },
            &token);
        if (reply.fault)
            return reply;
        // The configurations it names are added at once; a refusal takes
        // the new profile back.
        for (pugi::xml_node c = request.operationNode().first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || XmlNames::localName(c) != "Configuration")
                continue;
            const std::string type = trimmed(XmlNames::child(c, "Type"));
            const std::string t = trimmed(XmlNames::child(c, "Token"));
            Reply step = type == "VideoSource"
                ? configure(token, true, t.empty() ? MediaXml::kSourceConfigurationToken : t, true)
                : type == "VideoEncoder" ? configure(token, false, t, true)
                                         : conflict("the camera has no configuration of type " + type);
            if (step.fault) {
                control_->profiles().remove(camera_.id, token);
                return step;
            }
        }
        return reply;
    }
    if (op == "DeleteProfile")
        return deleteProfile(request.argument("Token"), "tr2");
    if (op == "AddConfiguration" || op == "RemoveConfiguration")
        return configure2(request, op == "AddConfiguration");
    if (op == "GetVideoEncoderInstances") {
        if (request.argument("ConfigurationToken") != MediaXml::kSourceConfigurationToken)
            return noConfig("no such video source configuration");
        const std::string n = std::to_string(camera_.profiles.size());
        return ok(wrapped("tr2", op,
            "<tr2:Info><tr2:Codec><tr2:Encoding>H264</tr2:Encoding><tr2:Number>" + n
                + "</tr2:Number></tr2:Codec><tr2:Total>" + n + "</tr2:Total></tr2:Info>"));
    }
    if (op == "GetStreamUri")
        return streamUri(request, true);
    if (auto reply = common(request, "tr2"))
        return *reply;
    return notSupported("the media2 service does not offer " + op);
}

} // namespace qvhost
