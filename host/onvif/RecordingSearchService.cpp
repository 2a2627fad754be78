#include "host/onvif/RecordingSearchService.h"

#include <algorithm>
#include <charconv>

#include "host/base/UtcTime.h"
#include "host/onvif/EventTime.h"
#include "host/onvif/OnvifRecordings.h"
#include "host/onvif/XmlNames.h"

namespace qvhost {

namespace {

const std::string kDeclared = std::string(" xmlns:tse=\"") + RecordingSearchService::kNamespace + "\"";

std::string element(const char* name, const std::string& text)
{
    return std::string("<") + name + ">" + XmlNames::escape(text) + "</" + name + ">";
}

std::string response(const char* operation, const std::string& body)
{
    return std::string("<tse:") + operation + "Response" + kDeclared + ">" + body + "</tse:" + operation + "Response>";
}

SoapEnvelope::Fault invalid(const char* detail, const std::string& reason)
{
    return SoapEnvelope::sender("ter:InvalidArgVal", detail, reason);
}

// A non-negative xs:int argument; nothing when absent, false when malformed.
bool countOf(const std::string& text, std::optional<std::size_t>& count)
{
    if (text.empty())
        return true;
    std::size_t value = 0;
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || at != text.data() + text.size())
        return false;
    count = value;
    return true;
}

std::string information(const OnvifCamera& camera, const OnvifRecordings::Recording& r, const char* element)
{
    // A recording without video yet still says when it could start.
    const std::string from = UtcTime::format(r.fromUs.value_or(0));
    const std::string to = UtcTime::format(r.toUs.value_or(0));
    std::string xml = std::string("<") + element + ">" + ::qvhost::element("tt:RecordingToken", r.token) + "<tt:Source>"
        + ::qvhost::element("tt:SourceId", "urn:uuid:" + camera.endpoint) + ::qvhost::element("tt:Name", camera.id)
        + "<tt:Location></tt:Location>" + ::qvhost::element("tt:Description", "encoder " + std::to_string(r.encoder))
        + "<tt:Address></tt:Address>" + "</tt:Source>";
    if (r.fromUs)
        xml += ::qvhost::element("tt:EarliestRecording", from) + ::qvhost::element("tt:LatestRecording", to);
    xml += ::qvhost::element("tt:Content", "encoder " + std::to_string(r.encoder) + " of " + camera.id)
        + "<tt:Track><tt:TrackToken>video</tt:TrackToken><tt:TrackType>Video</tt:TrackType>"
          "<tt:Description>video</tt:Description>"
        + ::qvhost::element("tt:DataFrom", from) + ::qvhost::element("tt:DataTo", to) + "</tt:Track>"
        + ::qvhost::element("tt:RecordingStatus", r.recording ? "Recording" : "Stopped") + "</" + element + ">";
    return xml;
}

} // namespace

RecordingSearchService::RecordingSearchService(
    const OnvifCamera& camera, const OnvifRecordings& recordings, RecordingSearches& searches)
    : camera_(camera)
    , recordings_(recordings)
    , searches_(searches)
{
}

std::string RecordingSearchService::capabilitiesElement()
{
    return "<tse:Capabilities" + kDeclared + " MetadataSearch=\"false\" GeneralStartEvents=\"false\"/>";
}

SoapEnvelope::Reply RecordingSearchService::answer(
    const SoapRequest& request, std::chrono::system_clock::time_point now) const
{
    const std::string& op = request.operation();
    if (op == "FindRecordings")
        return find(request, now);
    if (op == "GetRecordingSearchResults")
        return results(request, now);
    if (op == "GetRecordingSummary")
        return summary();
    if (op == "GetRecordingInformation")
        return information(request);
    if (op == "EndSearch")
        return endSearch(request, now);
    return { {},
        SoapEnvelope::receiver("ter:ActionNotSupported", "the recording search service does not offer " + op) };
}

SoapEnvelope::Reply RecordingSearchService::find(
    const SoapRequest& request, std::chrono::system_clock::time_point now) const
{
    std::optional<std::size_t> maxMatches;
    if (!countOf(request.argument("MaxMatches"), maxMatches))
        return { {}, SoapEnvelope::sender("ter:InvalidArgVal", "MaxMatches is not a count") };
    const std::string keepAliveText = request.argument("KeepAliveTime");
    const auto keepAlive = keepAliveText.empty()
        ? std::optional<std::chrono::milliseconds>(RecordingSearches::kMaxKeepAlive)
        : EventTime::duration(keepAliveText);
    if (!keepAlive)
        return { {}, SoapEnvelope::sender("ter:InvalidArgVal", "KeepAliveTime is not a duration") };
    // The scope's recordings, when it names any; every track is video, so
    // a filter on the recordings' information passes them all.
    std::vector<std::string> wanted;
    if (const pugi::xml_node scope = XmlNames::child(request.operationNode(), "Scope"))
        for (pugi::xml_node n = scope.first_child(); n; n = n.next_sibling())
            if (n.type() == pugi::node_element && XmlNames::localName(n) == "IncludedRecordings")
                wanted.emplace_back(n.text().get());
    std::vector<std::string> results;
    for (const OnvifRecordings::Recording& r : recordings_.all()) {
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), r.token) == wanted.end())
            continue;
        if (results.size() >= std::min(maxMatches.value_or(kMaxMatches), kMaxMatches))
            break;
        results.push_back(::qvhost::information(camera_, r, "tt:RecordingInformation"));
    }
    const std::string token = searches_.start(camera_.id, std::move(results), *keepAlive, now);
    return { response("FindRecordings", element("tse:SearchToken", token)), {} };
}

SoapEnvelope::Reply RecordingSearchService::results(
    const SoapRequest& request, std::chrono::system_clock::time_point now) const
{
    std::optional<std::size_t> maxResults, minResults;
    if (!countOf(request.argument("MaxResults"), maxResults) || !countOf(request.argument("MinResults"), minResults))
        return { {}, SoapEnvelope::sender("ter:InvalidArgVal", "MinResults or MaxResults is not a count") };
    if (!request.argument("WaitTime").empty() && !EventTime::duration(request.argument("WaitTime")))
        return { {}, SoapEnvelope::sender("ter:InvalidArgVal", "WaitTime is not a duration") };
    // The results are all there at once: nothing is waited for.
    const auto batch = searches_.take(camera_.id, request.argument("SearchToken"), maxResults.value_or(0), now);
    if (!batch)
        return { {}, invalid("ter:InvalidToken", "no such search") };
    std::string list = element("tt:SearchState", batch->completed ? "Completed" : "Searching");
    for (const std::string& r : batch->results)
        list += r;
    return { response("GetRecordingSearchResults", "<tse:ResultList>" + list + "</tse:ResultList>"), {} };
}

SoapEnvelope::Reply RecordingSearchService::summary() const
{
    std::optional<int64_t> from, until;
    const auto all = recordings_.all();
    for (const OnvifRecordings::Recording& r : all) {
        if (!r.fromUs)
            continue;
        from = from ? std::min(*from, *r.fromUs) : *r.fromUs;
        until = until ? std::max(*until, *r.toUs) : *r.toUs;
    }
    return { response("GetRecordingSummary",
                 "<tse:Summary>" + element("tt:DataFrom", UtcTime::format(from.value_or(0)))
                     + element("tt:DataUntil", UtcTime::format(until.value_or(0)))
                     + element("tt:NumberRecordings", std::to_string(all.size())) + "</tse:Summary>"),
        {} };
}

SoapEnvelope::Reply RecordingSearchService::information(const SoapRequest& request) const
{
    const auto found = recordings_.find(request.argument("RecordingToken"));
    if (!found)
        return { {}, invalid("ter:NoRecording", "no such recording") };
    return { response("GetRecordingInformation", ::qvhost::information(camera_, *found, "tse:RecordingInformation")),
        {} };
}

SoapEnvelope::Reply RecordingSearchService::endSearch(
    const SoapRequest& request, std::chrono::system_clock::time_point now) const
{
    if (!searches_.end(camera_.id, request.argument("SearchToken"), now))
        return { {}, invalid("ter:InvalidToken", "no such search") };
    return { response("EndSearch", element("tse:Endpoint", EventTime::format(now))), {} };
}

} // namespace qvhost
