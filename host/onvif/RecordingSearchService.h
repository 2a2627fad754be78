#pragma once
// A camera's recording search service: its recordings (one per encoder
// with segments) found, summed up and described, the times each covers
// from the time index. Searches are answered at once; their results wait
// in searches until fetched or ended. Metadata and event searches are not
// offered.

#include <chrono>
#include <string>

#include "host/onvif/OnvifCamera.h"
#include "host/onvif/RecordingSearches.h"
#include "host/onvif/SoapEnvelope.h"
#include "host/onvif/SoapRequest.h"

namespace qvhost {

class OnvifRecordings;

class RecordingSearchService {
public:
    static constexpr const char* kNamespace = "http://www.onvif.org/ver10/search/wsdl";
    // The most results one search keeps (a camera has a recording per
    // encoder, so this is never reached in practice).
    static constexpr std::size_t kMaxMatches = 64;

    RecordingSearchService(const OnvifCamera& camera, const OnvifRecordings& recordings, RecordingSearches& searches);

    SoapEnvelope::Reply answer(const SoapRequest& request, std::chrono::system_clock::time_point now) const;

    // The capabilities element, namespace declared.
    static std::string capabilitiesElement();

private:
    SoapEnvelope::Reply find(const SoapRequest& request, std::chrono::system_clock::time_point now) const;
    SoapEnvelope::Reply results(const SoapRequest& request, std::chrono::system_clock::time_point now) const;
    SoapEnvelope::Reply summary() const;
    SoapEnvelope::Reply information(const SoapRequest& request) const;
    SoapEnvelope::Reply endSearch(const SoapRequest& request, std::chrono::system_clock::time_point now) const;

    const OnvifCamera& camera_;
    const OnvifRecordings& recordings_;
    RecordingSearches& searches_;
};

} // namespace qvhost
